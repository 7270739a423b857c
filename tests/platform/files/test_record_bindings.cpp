// The names a filter over a record buffer may use, and the values it sees.
#include <gtest/gtest.h>

#include <cstring>

#include "base/values.h"
#include "platform/files/globals.h"
#include "platform/files/record_bindings.h"
#include "storage/definition.h"
#include "tests/support/table_def.h"

namespace {

using namespace norvala;
using namespace norvala::files;
namespace st = norvala::storage;

using norvala::testing::field;


// REC: NUM DECIMAL(5,0) @0, SUM DECIMAL(7,2) @3, NAME STRING(6) @7,
// DAY DATE @13, FLAGS BYTE DIM(2) @17, CNT LONG @19.
struct Fixture {
    // Describes the REC layout to the bindings; its offsets must agree with the bytes the
    // constructor writes into rec.
    st::TableDef def;
    std::vector<uint8_t> rec = std::vector<uint8_t>(23, 0);
    Fixture() {
        def.recordSize = 23;
        def.fields = {field(st::FieldType::Decimal, 0, 3, "REC:NUM"),
                      field(st::FieldType::Decimal, 3, 4, "REC:SUM", 1, 2),
                      field(st::FieldType::String, 7, 6, "REC:NAME"),
                      field(st::FieldType::Date, 13, 4, "REC:DAY"),
                      field(st::FieldType::Byte, 17, 2, "REC:FLAGS", 2),
                      field(st::FieldType::Long, 19, 4, "REC:CNT")};
        // Packed values carry no decimal point: five digits fill the 3 bytes of NUM, and -1250 in
        // SUM, which has two decimal places, reads as -12.50.
        packed::encode(rec.data(), 5, 42);
        packed::encode(rec.data() + 3, 7, -1250);
        // Blanks fill all six bytes, and the value read back is "Ab" without them.
        std::memcpy(rec.data() + 7, "Ab    ", 6);
        writeDate(rec.data() + 13, 1000);
        rec[17] = 1;
        rec[18] = 9;
        const int32_t cnt = -7;
        // Offset 19 is not a multiple of four, so the number is copied bytewise rather than stored
        // through an int32_t pointer.
        std::memcpy(rec.data() + 19, &cnt, 4);
    }
};

TEST(RecordBindings, FieldValuesByType) {
    Fixture fx;
    const uint8_t* r = fx.rec.data();
    EXPECT_EQ(42, fieldValue(fx.def.fields[0], r).number);
    EXPECT_DOUBLE_EQ(-12.5, fieldValue(fx.def.fields[1], r).number);
    EXPECT_EQ("Ab", fieldValue(fx.def.fields[2], r).text);
    EXPECT_EQ(FilterValue::Kind::Date, fieldValue(fx.def.fields[3], r).kind);
    EXPECT_EQ(1000, fieldValue(fx.def.fields[3], r).number);
    // Elements are counted from 0, one byte each, so index 1 reads offset 18. Index 2 would fall
    // on offset 19, the first byte of CNT, and yields an empty text instead.
    EXPECT_EQ(1, fieldValue(fx.def.fields[4], r, 0).number);
    EXPECT_EQ(9, fieldValue(fx.def.fields[4], r, 1).number);
    EXPECT_EQ("", fieldValue(fx.def.fields[4], r, 2).text);  // outside the array
    EXPECT_EQ(-7, fieldValue(fx.def.fields[5], r).number);
}

TEST(RecordBindings, NamesResolveWithoutRegardToCase) {
    Fixture fx;
    RecordBindings b(fx.def, [&fx] { return fx.rec.data(); });
    struct Case {
        const char* name;
        bool known;
    };
    // A field answers to its bare name as well as to the prefixed one. "d" is unknown only until
    // it is bound further down.
    const Case cases[] = {{"REC:NUM", true}, {"rec:num", true}, {"Rec:Name", true}, {"name", true},
                          {"numg", true},    {"NUMO", true},    {"REC:NOPE", false}, {"d", false},
                          {"REC:", false}};
    for (const Case& c : cases) EXPECT_EQ(c.known, b.resolve(c.name) >= 0) << c.name;
    EXPECT_NE(b.resolve("numg"), b.resolve("numo"));

    globals::numg.set(1234567);
    EXPECT_EQ(1234567, b.value(b.resolve("NUMG")).number);
    globals::resetProgramVariables();

    int d = 5;
    b.bind("d", [&d] { return FilterValue::ofDate(d); });
    const int slot = b.resolve("D");
    ASSERT_GE(slot, 0);
    // The slot was resolved while d was 5. The getter runs when the value is asked for, so the
    // same slot now gives 77.
    d = 77;
    EXPECT_EQ(77, b.value(slot).number);
    // A bound name shadows a field of that bare name.
    b.bind("name", [] { return FilterValue::ofText("bound"); });
    EXPECT_EQ("bound", b.value(b.resolve("name")).text);
    EXPECT_EQ("Ab", b.value(b.resolve("REC:NAME")).text);
}

TEST(RecordBindings, FilterFollowsTheBufferAndComparesKeysIgnoringCase) {
    Fixture fx;
    RecordBindings b(fx.def, [&fx] { return fx.rec.data(); });
    Filter f;
    ASSERT_TRUE(f.compile("(REC:num=42 and rec:sum<0 and REC:name='Ab')", b, nullptr));
    EXPECT_TRUE(f.evaluate(b));
    // The filter is not compiled again: it reads the changed buffer, finds 43 where 42 is asked
    // for, and fails.
    packed::encode(fx.rec.data(), 5, 43);
    EXPECT_FALSE(f.evaluate(b));

    std::vector<uint8_t> other = fx.rec;
    std::memcpy(other.data() + 7, "AB    ", 6);
    EXPECT_EQ(0, compareFieldValues(fx.def.fields[2], fx.rec.data(), other.data()));
    packed::encode(other.data(), 5, 50);
    // NUM is 43 here since the change above, against 50 in the copy, hence a negative result.
    EXPECT_LT(compareFieldValues(fx.def.fields[0], fx.rec.data(), other.data()), 0);
}

}  // namespace
