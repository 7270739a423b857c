// Views over a real file: key and record order, both directions, paging
// from rows, key values and records, filters over fields and program
// variables and bound names, range limits, re-reading after changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "base/codepage.h"
#include "base/values.h"
#include "platform/files/data_file.h"
#include "platform/files/globals.h"
#include "platform/files/view.h"
#include "storage/definition.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
using namespace norvala::files;
namespace st = norvala::storage;

// EMP: NUM DECIMAL(5,0) @0, NAME STRING(20) @3, DEPT DECIMAL(5,0) @23,
// DAY DATE @26. Keys: 1 NUM (unique), 2 NAME, 3 DEPT+NAME.
constexpr uint16_t kSize = 30;

// Builds the EMP definition in code, so the tests need no dictionary. Key components are indexes
// into the field list, which makes the order of d.fields part of the definition.
st::TableDef table() {
    st::TableDef d;
    d.recordSize = kSize;
    auto field = [](st::FieldType t, uint16_t off, uint16_t size, const char* label) {
        st::FieldDef f;
        f.type = t;
        f.offset = off;
        f.size = size;
        f.label = label;
        f.depth = 1;
        // Text carries its length and packed decimals their byte count in separate members, so
        // each is filled only for its own type.
        if (t == st::FieldType::String) f.elementLength = size;
        if (t == st::FieldType::Decimal) f.elementSize = uint8_t(size);
        return f;
    };
    d.fields = {field(st::FieldType::Decimal, 0, 3, "EMP:NUM"), field(st::FieldType::String, 3, 20, "EMP:NAME"),
                field(st::FieldType::Decimal, 23, 3, "EMP:DEPT"), field(st::FieldType::Date, 26, 4, "EMP:DAY")};
    auto key = [](const char* label, uint8_t attr, std::vector<uint16_t> comps) {
        st::KeyDef k;
        k.label = label;
        k.attributes = attr;
        for (uint16_t c : comps) k.components.push_back({c, false});
        return k;
    };
    // The component order decides the sorting: {2, 1} sorts by DEPT first and by NAME within one
    // DEPT.
    d.keys = {key("EMP:NUM_KEY", 0x16, {0}), key("EMP:NAME_KEY", 0x07, {1}), key("EMP:DEPT_KEY", 0x07, {2, 1})};
    st::completeDeclaredLayout(d);
    return d;
}

class ViewTest : public ::testing::Test {
protected:
    // Each test starts with an empty EMP file in a folder of its own and with program variables
    // reset, since a filter may read them.
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("view");
        dir_ = tmp_->path();
        file_ = std::make_unique<DataFile>((dir_ / "EMP.QBF").string(), table(),
                                           st::file_attr::Create | st::file_attr::Oem);
        ASSERT_EQ(0, file_->create());
        ASSERT_EQ(0, file_->open(st::access_mode::ReadWrite | st::access_mode::DenyNone));
        globals::resetProgramVariables();
    }
    void TearDown() override {
        // The file object goes before the folder that holds its file on disk.
        file_.reset();
        globals::resetProgramVariables();
        tmp_.reset();
    }

    // Builds a whole record without touching the file's buffer. It serves both as data to add and
    // as a carrier of key values, where only the components of the key in question count.
    static std::vector<uint8_t> image(int num, const std::string& name, int dept = 0, int32_t day = 0) {
        std::vector<uint8_t> r(kSize, 0);
        packed::encode(r.data(), 5, num);
        std::memset(r.data() + 3, ' ', 20);
        // A name longer than 20 characters is cut, otherwise it would run into DEPT at offset 23.
        // A shorter one keeps the blanks set above.
        std::memcpy(r.data() + 3, name.data(), std::min<std::size_t>(20, name.size()));
        packed::encode(r.data() + 23, 5, dept);
        writeDate(r.data() + 26, day);
        return r;
    }
    // Adds a record; its record number.
    int64_t add(int num, const std::string& name, int dept = 0, int32_t day = 0) {
        auto r = image(num, name, dept, day);
        // add() stores what is in the file's own buffer, so the image has to be copied there
        // first.
        std::memcpy(file_->buffer(), r.data(), kSize);
        EXPECT_EQ(0, file_->add());
        return file_->pointer();
    }
    static int num(const ViewRow& r) { return int(packed::decode(r.image.data(), 5)); }
    static std::vector<int> nums(const std::vector<ViewRow>& rows) {
        std::vector<int> out;
        for (const auto& r : rows) out.push_back(num(r));
        return out;
    }
    // Ten records: numbers 1..10, names in reverse order, depts 1..3.
    void ten() {
        const char* names[] = {"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"};
        // Number 1 gets dept 1 and day 14, number 2 dept 2 and day 24, number 4 dept 1 again,
        // number 10 dept 1 and day 104. recnos_[i - 1] is the record number of number i.
        for (int i = 1; i <= 10; ++i) recnos_.push_back(add(i, names[i - 1], (i - 1) % 3 + 1, 4 + i * 10));
    }

    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::unique_ptr<DataFile> file_;
    std::vector<int64_t> recnos_;
};

using V = std::vector<int>;

TEST_F(ViewTest, PagesForwardAndBackwardInKeyOrder) {
    ten();
    View v(*file_, 2);  // by name: a (10) .. j (1)
    auto page = v.forward(View::start(), 4);
    EXPECT_EQ((V{10, 9, 8, 7}), nums(page));
    // A position taken after a row excludes that row: the page ended at 7, so this one begins with
    // 6.
    auto more = v.forward(View::after(page.back()), 4);
    EXPECT_EQ((V{6, 5, 4, 3}), nums(more));
    EXPECT_EQ((V{2, 1}), nums(v.forward(View::after(more.back()), 4)));
    // Backward reading returns rows in the order they are met, not in display order: from before 6
    // it meets 7 first and 10 last.
    EXPECT_EQ((V{7, 8, 9, 10}), nums(v.backward(View::before(more.front()), 10)));
    EXPECT_EQ((V{1, 2, 3}), nums(v.backward(View::end(), 3)));
    // Nothing lies before the start or after the end. Neither call reads a row, so the buffer
    // keeps number 3 from the read above.
    EXPECT_TRUE(v.backward(View::start(), 3).empty());
    EXPECT_TRUE(v.forward(View::end(), 3).empty());
    // The buffer holds the row read last.
    EXPECT_EQ(3, int(packed::decode(file_->buffer(), 5)));
}

TEST_F(ViewTest, PagesInRecordOrderAlsoFromADeletedRow) {
    ten();
    View v(*file_, 0);
    auto page = v.forward(View::start(), 3);
    EXPECT_EQ((V{1, 2, 3}), nums(page));
    // remove() works on the current record, so the row is fetched by its record number first.
    ASSERT_EQ(0, file_->getAt(page.back().recno));
    ASSERT_EQ(0, file_->remove());
    // The copied row still marks its place after number 3 is deleted: 4 follows it and 2 precedes
    // it.
    EXPECT_EQ((V{4, 5}), nums(v.forward(View::after(page.back()), 2)));
    EXPECT_EQ((V{2, 1}), nums(v.backward(View::before(page.back()), 5)));
    EXPECT_EQ((V{10, 9}), nums(v.backward(View::end(), 2)));
    // After the last record there is nothing, even when it is gone.
    auto last = v.backward(View::end(), 1);
    ASSERT_EQ(0, file_->getAt(last[0].recno));
    ASSERT_EQ(0, file_->remove());
    EXPECT_TRUE(v.forward(View::after(last[0]), 5).empty());
}

TEST_F(ViewTest, ReadsAgainAfterChangesFromTheFirstRowShown) {
    ten();
    View v(*file_, 1);
    auto page = v.forward(View::start(), 4);
    ASSERT_EQ(0, file_->getAt(page[1].recno));
    ASSERT_EQ(0, file_->remove());
    // Reading from a row includes that row, unlike reading after it, so number 1 comes back and
    // only the deleted 2 is missing.
    EXPECT_EQ((V{1, 3, 4, 5}), nums(v.forward(View::from(page.front()), 4)));
    // The first row itself gone: the page starts at the next one.
    ASSERT_EQ(0, file_->getAt(page[0].recno));
    ASSERT_EQ(0, file_->remove());
    EXPECT_EQ((V{3, 4}), nums(v.forward(View::from(page.front()), 2)));
}

TEST_F(ViewTest, PositionsAtAKeyValueAndAtARecord) {
    ten();
    View v(*file_, 2);
    // Key 2 holds the name alone, so the number 0 in the image plays no part. "E" finds e, number
    // 6, and f, number 5, follows.
    EXPECT_EQ((V{6, 5}), nums(v.forward(View::atKeyValue(image(0, "E")), 2)));  // case ignored
    // No name equals "dz". It falls between d and e, so reading backward begins at d, number 7.
    EXPECT_EQ((V{7, 8}), nums(v.backward(View::atKeyValue(image(0, "dz")), 2)));  // d, c
    View::Position at = v.atRecord(recnos_[6]);  // number 7, name d
    EXPECT_EQ((V{7, 6, 5}), nums(v.forward(at, 3)));
    EXPECT_EQ((V{7, 8}), nums(v.backward(at, 2)));
    // An unknown record number gives the start of the view instead of a failure.
    EXPECT_EQ(View::Position::Kind::Start, v.atRecord(99999).kind);
}

TEST_F(ViewTest, CursorTurnsAroundAtTheRowReadLast) {
    ten();
    View v(*file_, 1);
    v.rewind();
    ASSERT_TRUE(v.next());
    ASSERT_TRUE(v.next());
    ASSERT_TRUE(v.next());
    EXPECT_EQ(3, num(v.row()));
    // The cursor stands on 3, the row read last, so turning back gives 2 and not 3 once more.
    ASSERT_TRUE(v.previous());
    EXPECT_EQ(2, num(v.row()));
    ASSERT_TRUE(v.next());
    EXPECT_EQ(3, num(v.row()));
    v.rewind(View::end());
    ASSERT_TRUE(v.previous());
    EXPECT_EQ(10, num(v.row()));
    // Number 10 is the last row. Running out of rows is not an error, as the zero below shows.
    EXPECT_FALSE(v.next());
    EXPECT_EQ(0, v.error());
}

TEST_F(ViewTest, FilterOverFieldsProgramVariablesAndBoundNames) {
    ten();
    View v(*file_, 1);
    globals::numg.set(2);
    ASSERT_TRUE(v.setFilter("(emp:DEPT=NUMG)"));
    EXPECT_TRUE(v.filtered());
    EXPECT_EQ((V{2, 5, 8}), nums(v.forward(View::start(), 10)));
    // The variable is read at each evaluation.
    globals::numg.set(3);
    EXPECT_EQ((V{9, 6, 3}), nums(v.backward(View::end(), 10)));

    View w(*file_, 0);
    // Day 54 belongs to number 5, so numbers 1 to 5 pass. The name b belongs to number 9, whose
    // day 94 is already too late; the name condition is tried through accepts() below.
    int32_t d = 4 + 50;
    w.bindings().bind("d", [&d] { return FilterValue::ofDate(d); });
    ASSERT_TRUE(w.setFilter("(EMP:day<=d and EMP:name<>'b')"));
    EXPECT_EQ((V{1, 2, 3, 4, 5}), nums(w.forward(View::start(), 10)));
    d = 4 + 20;
    EXPECT_EQ((V{1, 2}), nums(w.forward(View::start(), 10)));
    // accepts() judges an image that is not in the file. Day 14 is within the limit of 24, so only
    // the name decides between these two.
    EXPECT_TRUE(w.accepts(image(1, "x", 0, 4 + 10)));
    EXPECT_FALSE(w.accepts(image(1, "b", 0, 4 + 10)));
}

TEST_F(ViewTest, MalformedFilterLeavesTheViewUnfiltered) {
    ten();
    View v(*file_, 1);
    // In turn: a comparison without its right side, a name nobody knows, one closing bracket too
    // many, and a text that is not closed.
    const char* bad[] = {"(EMP:num=", "EMP:nosuch=1", "(EMP:num=1))", "'open"};
    for (const char* f : bad) {
        std::string error;
        EXPECT_FALSE(v.setFilter(f, &error)) << f;
        EXPECT_FALSE(error.empty()) << f;
        EXPECT_EQ(error, v.filterError());
        EXPECT_FALSE(v.filtered());
        EXPECT_EQ(10u, v.forward(View::start(), 20).size()) << f;
    }
    // An empty filter is valid and also clears the message left by the last bad one.
    EXPECT_TRUE(v.setFilter(""));
    EXPECT_TRUE(v.filterError().empty());
}

TEST_F(ViewTest, RangeLimitsBoundTheReadingInKeyOrderAndFilterInRecordOrder) {
    ten();
    View v(*file_, 3);  // DEPT, NAME
    // The 1 limits only the first component, DEPT, so the empty name does not count. DEPT 2 holds
    // the names c, f and i, which are numbers 8, 5 and 2.
    v.setRangeValue(image(0, "", 2), 1);
    EXPECT_EQ((V{8, 5, 2}), nums(v.forward(View::start(), 10)));  // names b, e, h
    EXPECT_EQ((V{2, 5, 8}), nums(v.backward(View::end(), 10)));
    // Both limits are included: three records of DEPT 2 and three of DEPT 3.
    v.setRange(image(0, "", 2), image(0, "", 3), 1);
    EXPECT_EQ(6u, v.forward(View::start(), 10).size());
    v.clearRange();
    EXPECT_EQ(10u, v.forward(View::start(), 20).size());

    View p(*file_, 0);
    // Record order has no key of its own, so the view must be told whose components the limits
    // describe. The rows still come in record order.
    p.setRangeKey(3);
    p.setRangeValue(image(0, "", 1), 1);
    EXPECT_EQ((V{1, 4, 7, 10}), nums(p.forward(View::start(), 10)));
}

TEST_F(ViewTest, TextRangesFollowTheKeyOrderOfCyrillicLetters) {
    // In code page 1251 the letter Ё lies outside the block from А to я, so comparing plain byte
    // values would not place it between Е and Ж.
    const std::string yo = base::utf8ToCp1251("ёж"), ye = base::utf8ToCp1251("Еда"), zhe = base::utf8ToCp1251("жук");
    add(1, zhe);
    add(2, yo);
    add(3, ye);
    View v(*file_, 2);
    EXPECT_EQ((V{3, 2, 1}), nums(v.forward(View::start(), 10)));  // Е, Ё, Ж
    // The upper limit ЁЯ still admits ёж because Ж comes before Я, while жук begins with a later
    // letter and stays out.
    v.setRange(image(0, base::utf8ToCp1251("е")), image(0, base::utf8ToCp1251("ЁЯ")), 1);
    EXPECT_EQ((V{3, 2}), nums(v.forward(View::start(), 10)));
    EXPECT_EQ((V{2, 3}), nums(v.backward(View::end(), 10)));
}

TEST_F(ViewTest, EmptyKeyValuesAreNotInKeyOrder) {
    // A record whose name is blank has no entry in the name key: reading by name misses it and
    // reading in record order finds it. upperBound() differs accordingly, 1 against 2.
    add(1, "");
    add(2, "x");
    View byName(*file_, 2);
    EXPECT_EQ((V{2}), nums(byName.forward(View::start(), 10)));
    EXPECT_EQ(1, byName.upperBound());
    View all(*file_, 0);
    EXPECT_EQ((V{1, 2}), nums(all.forward(View::start(), 10)));
    EXPECT_EQ(2, all.upperBound());
}

TEST_F(ViewTest, StatementsReportTheDriversErrors) {
    EXPECT_EQ(0, file_->records());
    file_->setFile();
    EXPECT_EQ(st::err::RecordNotAvailable, file_->next());
    EXPECT_EQ("Record Not Available", file_->errorText());
    add(1, "x");
    // The same number with another name: only key 1 is unique, so that key alone refuses the
    // record.
    auto dup = image(1, "y");
    std::memcpy(file_->buffer(), dup.data(), kSize);
    EXPECT_EQ(st::err::DuplicateKey, file_->add());
    EXPECT_EQ(1, file_->records());
    // Without a current record the buffer is checked against every record.
    EXPECT_EQ(st::err::RecordNotFound, file_->getAt(12345));
    std::memcpy(file_->buffer(), dup.data(), kSize);
    // Number 1 is taken by the stored record, while the name y is not in the file.
    EXPECT_TRUE(file_->duplicates(1));
    EXPECT_FALSE(file_->duplicates(2));
    EXPECT_EQ(0, file_->close());
    EXPECT_FALSE(file_->isOpen());
    EXPECT_EQ(st::err::FileNotOpen, file_->next());
}

}  // namespace
