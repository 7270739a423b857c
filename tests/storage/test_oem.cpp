// OEM conversion of record images by field type.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/oem.h"

using namespace norvala::storage;

namespace {

// 'А' in 1251 is 0xC0, in 866 0x80; 'я' 0xFF / 0xEF.
constexpr uint8_t A = 0xC0, A_OEM = 0x80, YA = 0xFF, YA_OEM = 0xEF;

std::vector<uint8_t> image(std::initializer_list<int> v) {
    std::vector<uint8_t> r;
    for (int c : v) r.push_back(uint8_t(c));
    return r;
}

}  // namespace

TEST(Oem, ConvertsEachTextTypeOverItsExtent) {
    struct Case {
        const char* name;
        OemField field;
        std::vector<uint8_t> before, after;
    };
    const Case cases[] = {
        {"STRING over its whole length", {OemFieldKind::String, 1, 3}, image({A, A, 0, YA, A}),
         image({A, A_OEM, 0, YA_OEM, A})},
        {"CSTRING up to its zero", {OemFieldKind::CString, 0, 4}, image({A, YA, 0, A, A}),
         image({A_OEM, YA_OEM, 0, A, A})},
        {"CSTRING without zero: its declared length", {OemFieldKind::CString, 0, 2}, image({A, A, A}),
         image({A_OEM, A_OEM, A})},
        {"PSTRING over its length byte", {OemFieldKind::PString, 0, 4}, image({2, A, YA, A, A}),
         image({2, A_OEM, YA_OEM, A, A})},
        {"PSTRING with a damaged length", {OemFieldKind::PString, 0, 3}, image({0xC0, A, A, A}),
         image({0xC0, A_OEM, A_OEM, A})},
        {"overlaying field skipped", {OemFieldKind::String, 0, 2, true}, image({A, A}), image({A, A})},
        {"other types untouched", {OemFieldKind::Other, 0, 2}, image({A, A}), image({A, A})},
        {"array of CSTRINGs", {OemFieldKind::CString, 0, 4, false, 2}, image({A, 0, A, A}),
         image({A_OEM, 0, A_OEM, A_OEM})},
        {"field past the image", {OemFieldKind::String, 1, 10}, image({A, A, A}), image({A, A_OEM, A_OEM})},
        {"field starting past the image", {OemFieldKind::String, 9, 2}, image({A}), image({A})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rec = c.before;
        recordToOem(rec.data(), rec.size(), {c.field});
        EXPECT_EQ(rec, c.after) << c.name;
        recordFromOem(rec.data(), rec.size(), {c.field});
        EXPECT_EQ(rec, c.before) << c.name << " (back)";
    }
}

// Neighbouring STRING fields convert as one stretch; the stretch ends at a
// gap, at another kind of field, at an overlaying one and at the image's end.
TEST(Oem, NeighbouringStringsAndTheirBreaks) {
    const std::vector<OemField> fields = {
        {OemFieldKind::String, 0, 3},          // 0-2
        {OemFieldKind::String, 3, 2},          // 3-4, next to it
        {OemFieldKind::String, 6, 2},          // 6-7, after a gap at 5
        {OemFieldKind::CString, 8, 3},         // 8-10, up to its zero
        {OemFieldKind::String, 11, 2, true},   // 11-12 overlays: left alone
        {OemFieldKind::String, 13, 2},         // 13-14
        {OemFieldKind::String, 15, 9},         // 15-17, past the image
    };
    std::vector<uint8_t> rec(18, A);
    rec[9] = 0;
    std::vector<uint8_t> want(18, A_OEM);
    want[5] = A;
    want[9] = 0;
    want[10] = A;
    want[11] = want[12] = A;
    std::vector<uint8_t> got = rec;
    recordToOem(got.data(), got.size(), fields);
    EXPECT_EQ(want, got);
    recordFromOem(got.data(), got.size(), fields);
    EXPECT_EQ(rec, got);
}

TEST(Oem, FieldsFromATableDefinition) {
    TableDef t;
    auto field = [&](FieldType type, uint16_t off, uint16_t size, uint16_t depth, bool overlay = false) {
        FieldDef f;
        f.type = type;
        f.offset = off;
        f.size = size;
        f.depth = depth;
        f.overlay = overlay;
        t.fields.push_back(f);
    };
    field(FieldType::String, 0, 4, 1);          // FAM
    field(FieldType::Long, 4, 4, 1);            // NUM
    field(FieldType::Group, 0, 4, 1, true);     // a group over FAM
    field(FieldType::String, 0, 2, 2);          //   inside the overlay group
    field(FieldType::CString, 8, 3, 1);         // after the group
    const auto fields = oemFields(t);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_FALSE(fields[0].overlays);
    EXPECT_TRUE(fields[1].overlays) << "inside a group that overlays";
    EXPECT_EQ(fields[2].kind, OemFieldKind::CString);
    EXPECT_FALSE(fields[2].overlays);

    // Converting the record touches every byte once only.
    std::vector<uint8_t> rec = image({A, A, A, A, A, A, A, A, A, 0, 0});
    recordToOem(rec.data(), rec.size(), fields);
    EXPECT_EQ(rec, image({A_OEM, A_OEM, A_OEM, A_OEM, A, A, A, A, A_OEM, 0, 0}));
}
