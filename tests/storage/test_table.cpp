/*
 * Runs Table through creation, opening, record and key operations, memos, EMPTY, COPY, RENAME and
 * REMOVE on files in a temporary directory. A shared layout is declared at create and again at
 * open, record images are built to match it, and key probes are images with just the key's fields
 * filled in. Where the public calls would hide the stored form, tests read or damage raw entries
 * through file(). Handles are mostly closed and reopened before the stored result is judged. One
 * test runs on a simulated disk that loses power at a chosen operation.
 */
#include "storage/table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <memory>

#include "storage/collation.h"
#include "storage/definition.h"
#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/keys.h"
#include "tests/support/table_def.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

// Record: NUM LONG @0, NAME STRING(20) @4, DEPT LONG @24, CODE CSTRING(8) @28.
constexpr uint16_t kSize = 36;

using norvala::testing::field;


// The tests address fields, memos and keys by their place in these lists: key 0 is unique, key 1
// ignores case and allows duplicates, key 2 is descending and leaves out records whose DEPT is
// zero. A component is a field index and a descending flag, so {2, true} is DEPT downwards.
// Changing the order or the offsets changes what the tests mean.
TableDef layout() {
    TableDef d;
    d.recordSize = kSize;
    d.fields = {field(FieldType::Long, 0, 4, "EMP:NUM"), field(FieldType::String, 4, 20, "EMP:NAME"),
                field(FieldType::Long, 24, 4, "EMP:DEPT"), field(FieldType::CString, 28, 8, "EMP:CODE")};
    MemoDef notes;
    notes.label = "EMP:NOTES";
    notes.size = 600;
    MemoDef photo;
    photo.label = "EMP:PHOTO";
    photo.attributes = memo_attr::Blob | memo_attr::Binary;
    d.memos = {notes, photo};
    KeyDef num;
    num.label = "EMP:NUM_KEY";
    num.attributes = key_attr::Primary;
    num.components = {{0, false}};
    KeyDef name;
    name.label = "EMP:NAME_KEY";
    name.attributes = key_attr::Dup | key_attr::NoCase;
    name.components = {{1, false}};
    KeyDef dept;
    dept.label = "EMP:DEPT_KEY";
    dept.attributes = key_attr::Dup | key_attr::Opt;
    dept.components = {{2, true}};
    d.keys = {num, name, dept};
    return d;
}

// A raw record image. The fields are copied in and out as bytes, so alignment and compiler padding
// play no part.
struct Rec {
    uint8_t b[kSize];
};

// Builds an image as the layout lays it out: the name is cut to 20 bytes or padded with blanks,
// and the code is cut to 7 so that the zero from the memset still ends it. Every byte is set,
// which lets tests compare whole images with memcmp.
Rec rec(int32_t num, const std::string& name, int32_t dept = 0, const std::string& code = "") {
    Rec r;
    std::memset(r.b, 0, kSize);
    std::memcpy(r.b, &num, 4);
    std::memset(r.b + 4, ' ', 20);
    std::memcpy(r.b + 4, name.data(), std::min<size_t>(20, name.size()));
    std::memcpy(r.b + 24, &dept, 4);
    std::memcpy(r.b + 28, code.data(), std::min<size_t>(7, code.size()));
    return r;
}

int32_t numOf(const uint8_t* b) {
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// Gives each test an empty directory. file_ carries no extension; the file on disk is file_ plus
// .QBF.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("table");
        dir_ = tmp_->path();
        file_ = (dir_ / "EMP").string();
    }
    void TearDown() override { tmp_.reset(); }

    // The oem flag goes to create alone; the open that follows declares false. A handle that
    // reports OEM therefore got it from the stored table.
    std::unique_ptr<Table> create(const std::string& name, bool oem = false) {
        EXPECT_EQ(Table::create(name, "", layout(), oem), 0);
        return openDeclared(name);
    }
    // Opens with DenyNone, so two handles can have the same file open at once. EXPECT does not
    // stop the test, so t can come back null after a failed open; assert on it before use where
    // that matters.
    std::unique_ptr<Table> openDeclared(const std::string& name) {
        std::unique_ptr<Table> t;
        TableDef d = layout();
        EXPECT_EQ(Table::open(name, "", open_mode::ReadWrite | open_mode::DenyNone, &d, false, &t), 0);
        return t;
    }
    // The record numbers of a key walk, forwards or backwards.
    std::vector<int32_t> walkKey(Table& t, size_t key, bool forward) {
        std::vector<int32_t> nums;
        KeyHit hit;
        // An empty position starts before the first entry going forwards and after the last going
        // backwards. Each hit's position then serves as the exclusive start of the next step.
        std::string pos;
        // Any nonzero result ends the walk, so an error in the middle shows up as a list that is
        // too short.
        while ((forward ? t.nextInKey(key, pos, &hit) : t.previousInKey(key, pos, &hit)) == 0) {
            std::vector<uint8_t> img(t.recordSize());
            EXPECT_EQ(t.readImage(hit.record, img.data()), 0);
            nums.push_back(numOf(img.data()));
            pos = hit.position;
        }
        return nums;
    }

    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::string file_;
};

}  // namespace

TEST_F(TableTest, CreateOpenAndDeclarationCheck) {
    // The part after the backslash and exclamation mark names a table inside the file. It is
    // created as staff and opened as STAFF and Staff, so table names match whatever their case.
    ASSERT_EQ(Table::create(file_ + "\\!staff", "", layout(), false), 0);
    EXPECT_TRUE(fs::exists(file_ + ".QBF"));
    const uint32_t rw = open_mode::ReadWrite | open_mode::DenyNone;
    struct Case {
        const char* what;
        std::function<void(TableDef&)> change;
        int expected;
    };
    // Each row changes one thing in the declaration. Field names may differ from the stored ones;
    // offsets and key attributes may not, and a type the storage cannot handle has its own error.
    const Case cases[] = {
        {"as created", [](TableDef&) {}, 0},
        {"other field names", [](TableDef& d) { d.fields[1].label = "X:OTHER"; }, 0},
        {"other offset", [](TableDef& d) { d.fields[3].offset = 27; }, err::InvalidRecordDeclaration},
        {"other key attributes", [](TableDef& d) { d.keys[1].attributes = 0; }, err::InvalidRecordDeclaration},
        {"unsupported type", [](TableDef& d) { d.fields[2].type = FieldType::PDecimal; }, err::UnsupportedDataType},
        {"not a group", [](TableDef& d) { d.recordIsGroup = false; }, err::InvalidFieldType},
    };
    for (const auto& c : cases) {
        // Starts from a fresh layout, so one row's change does not reach the next.
        TableDef d = layout();
        c.change(d);
        std::unique_ptr<Table> t;
        EXPECT_EQ(Table::open(file_ + "\\!STAFF", "", rw, &d, false, &t), c.expected) << c.what;
    }
    // Without a declaration the stored layout is taken.
    std::unique_ptr<Table> t;
    ASSERT_EQ(Table::open(file_ + "\\!Staff", "", rw, nullptr, false, &t), 0);
    EXPECT_EQ(t->def().recordSize, kSize);
    ASSERT_EQ(t->def().fields.size(), 4u);
    // The declaration gave the name as a label; it comes back from the stored definition as name.
    EXPECT_EQ(t->def().fields[1].name, "EMP:NAME");
    EXPECT_EQ(t->def().fields[3].type, FieldType::CString);
    ASSERT_EQ(t->def().memos.size(), 2u);
    EXPECT_TRUE(t->def().memos[1].isBlob());
    ASSERT_EQ(t->def().keys.size(), 3u);
    EXPECT_TRUE(t->def().keys[2].components[0].descending);
    EXPECT_EQ(t->collation(), currentCollation());
    // Closed before the removal below, which expects that no handle still has the file.
    EXPECT_EQ(t->close(), 0);

    // A table or file that is not there.
    EXPECT_EQ(Table::open(file_ + "\\!other", "", rw, nullptr, false, &t), err::FileNotFound);
    EXPECT_EQ(Table::open(file_ + "_missing", "", rw, nullptr, false, &t), err::FileNotFound);
    EXPECT_EQ(Table::open("", "", rw, nullptr, false, &t), err::InvalidFilename);
    // Every refused open released the file: removing its only table removes it.
    ASSERT_EQ(Table::remove(file_ + "\\!staff", ""), 0);
    EXPECT_FALSE(fs::exists(file_ + ".QBF"));
}

TEST_F(TableTest, RecordOperationsKeysAndMemos) {
    auto t = create(file_);
    uint32_t r1 = 0, r2 = 0, r3 = 0;
    // Memo values are set on the table first and stored by the add that follows. The two calls
    // count differently: the text memo is 0 here, while the blob is 2 although the layout has just
    // two memos.
    t->memos().setMemo(0, std::string(300, 'n'));
    ASSERT_EQ(t->memos().setBlobContents(2, Bytes(300, 'p')), 0);
    ASSERT_EQ(t->add(rec(10, "Smith", 1).b, &r1), 0);
    // Drops the values set for r1, so that r2 and r3 are stored without memos.
    t->memos().clear();
    ASSERT_EQ(t->add(rec(20, "jones", 2).b, &r2), 0);
    ASSERT_EQ(t->add(rec(30, "SMITH", 0).b, &r3), 0);
    // Record numbers lie above the table's own number and rise with each add.
    EXPECT_LT(t->number(), r1);
    EXPECT_LT(r1, r2);
    ASSERT_EQ(t->endOperation(), 0);

    // A duplicate of the unique key: nothing changes, the number stays used.
    uint32_t r4 = 0;
    // NUM 20 belongs to r2. The refused add still hands back a number in r4, but neither the
    // record nor entries in the other two keys may remain, which the counts below confirm.
    EXPECT_EQ(t->add(rec(20, "Brown", 5).b, &r4), err::DuplicateKey);
    EXPECT_FALSE(t->exists(r4));
    uint32_t n = 0;
    ASSERT_EQ(t->recordCount(&n), 0);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(t->keyCount(1, &n), 0);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(t->keyCount(2, &n), 0);
    EXPECT_EQ(n, 2u);  // OPT: the record with DEPT 0 has no entry
    ASSERT_EQ(t->endOperation(), 0);

    // GET with memos.
    Rec got;
    ASSERT_EQ(t->get(r1, got.b), 0);
    EXPECT_EQ(std::memcmp(got.b, rec(10, "Smith", 1).b, kSize), 0);
    // A text memo reads back padded to its declared 600 bytes, so the test compares just the 300
    // that were set.
    EXPECT_EQ(t->memos().memo(0).substr(0, 300), std::string(300, 'n'));
    uint64_t bs = 0;
    ASSERT_EQ(t->memos().blobSize(2, bs), 0);
    EXPECT_EQ(bs, 300u);
    ASSERT_EQ(t->get(r2, got.b), 0);
    // r2 has no memo: it must read as 600 blanks and an empty blob, not as what the previous get
    // left behind.
    EXPECT_EQ(t->memos().memo(0), std::string(600, ' '));
    ASSERT_EQ(t->memos().blobSize(2, bs), 0);
    EXPECT_EQ(bs, 0u);
    EXPECT_EQ(t->get(999999, got.b), err::RecordNotFound);

    // GET by key: NOCASE DUP key finds the lowest record number.
    uint32_t found = 0;
    // Key 1 takes its value from NAME, so the zero NUM in the probe has no effect.
    ASSERT_EQ(t->findByKey(1, rec(0, "smith").b, &found), 0);
    EXPECT_EQ(found, r1);
    ASSERT_EQ(t->findByKey(0, rec(30, "").b, &found), 0);
    EXPECT_EQ(found, r3);
    EXPECT_EQ(t->findByKey(0, rec(31, "").b, &found), err::RecordNotFound);

    // PUT: key change, memos untouched when asked (NOMEMO), duplicate refused.
    ASSERT_EQ(t->get(r1, got.b, false), 0);
    EXPECT_FALSE(t->memos().memosRead());
    ASSERT_EQ(t->put(r1, rec(11, "Adams", 1).b), 0);  // memos not read: left as stored
    // NUM 20 is still r2's, so this put fails. The checks below find 11, the value of the
    // successful put before it, and the memo as first stored.
    EXPECT_EQ(t->put(r1, rec(20, "Adams", 1).b), err::DuplicateKey);
    ASSERT_EQ(t->endOperation(), 0);
    ASSERT_EQ(t->get(r1, got.b), 0);
    EXPECT_EQ(numOf(got.b), 11);
    EXPECT_EQ(t->memos().memo(0).substr(0, 300), std::string(300, 'n'));
    ASSERT_EQ(t->findByKey(0, rec(11, "").b, &found), 0);
    EXPECT_EQ(found, r1);
    // The entry for the old value 10 must go when the record moves to 11; otherwise a search would
    // still lead to r1.
    EXPECT_EQ(t->findByKey(0, rec(10, "").b, &found), err::RecordNotFound);

    // DELETE removes the record, its key entries and its memos.
    ASSERT_EQ(t->erase(r1), 0);
    // Changing a record that is gone gives RecordNotAvailable, unlike get on an unknown number
    // above, which gives RecordNotFound.
    EXPECT_EQ(t->erase(r1), err::RecordNotAvailable);
    EXPECT_EQ(t->put(r1, rec(12, "x").b), err::RecordNotAvailable);
    ASSERT_EQ(t->endOperation(), 0);
    ASSERT_EQ(t->recordCount(&n), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(walkKey(*t, 0, true), (std::vector<int32_t>{20, 30}));
    std::optional<Entry> chunk;
    // Looks in the raw entries for a memo chunk of the erased record. The search may land on
    // whatever entry follows, so a hit counts as a leftover only if its first nine bytes equal the
    // record's prefix.
    ASSERT_EQ(t->file().findNext(recordMemoPrefix(t->number(), r1), chunk), 0);
    EXPECT_TRUE(!chunk || chunk->key.compare(0, 9, recordMemoPrefix(t->number(), r1)) != 0);
    EXPECT_EQ(t->close(), 0);
}

TEST_F(TableTest, WalksInRecordAndKeyOrder) {
    auto t = create(file_);
    const struct {
        int32_t num;
        const char* name;
        int32_t dept;
    } rows[] = {{5, "delta", 3}, {1, "Alpha", 1}, {4, "charlie", 0}, {2, "BRAVO", 3}, {3, "alpha", 2}};
    // recs[i] is the record number of rows[i]: recs[1] holds NUM 1, recs[2] NUM 4, recs[3] NUM 2
    // and recs[4] NUM 3. The position checks below depend on this.
    std::vector<uint32_t> recs;
    for (const auto& r : rows) {
        uint32_t id = 0;
        ASSERT_EQ(t->add(rec(r.num, r.name, r.dept).b, &id), 0);
        recs.push_back(id);
    }
    ASSERT_EQ(t->endOperation(), 0);
    std::vector<uint32_t> order;
    // Zero is no record's number: nextRecord takes it as before the first record and
    // previousRecord as after the last. The same variable is passed as start and result to step
    // along.
    for (uint32_t r = 0; t->nextRecord(r, &r) == 0;) order.push_back(r);
    EXPECT_EQ(order, recs);
    order.clear();
    for (uint32_t r = 0; t->previousRecord(r, &r) == 0;) order.push_back(r);
    EXPECT_EQ(order, std::vector<uint32_t>(recs.rbegin(), recs.rend()));

    EXPECT_EQ(walkKey(*t, 0, true), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(walkKey(*t, 0, false), (std::vector<int32_t>{5, 4, 3, 2, 1}));
    // NOCASE DUP: "Alpha" and "alpha" are equal, ordered by record number.
    EXPECT_EQ(walkKey(*t, 1, true), (std::vector<int32_t>{1, 3, 2, 4, 5}));
    // Descending OPT DUP key: 3, 3, 2, 1; the record with 0 has no entry.
    EXPECT_EQ(walkKey(*t, 2, true), (std::vector<int32_t>{5, 2, 3, 1}));

    // From a position in the middle.
    KeyHit hit;
    Rec three = rec(3, "alpha", 2);
    // The position is that of NUM 3's own entry and is left out by default, so the neighbours are
    // NUM 4 (recs[2]) forwards and NUM 2 (recs[3]) backwards.
    ASSERT_EQ(t->nextInKey(0, t->keyPosition(0, three.b, recs[4]), &hit), 0);
    EXPECT_EQ(hit.record, recs[2]);
    ASSERT_EQ(t->previousInKey(0, t->keyPosition(0, three.b, recs[4]), &hit), 0);
    EXPECT_EQ(hit.record, recs[3]);
    // Inclusive: the entry at the position itself, else the nearest one.
    ASSERT_EQ(t->nextInKey(0, t->keyPosition(0, three.b, recs[4]), &hit, true), 0);
    EXPECT_EQ(hit.record, recs[4]);
    ASSERT_EQ(t->previousInKey(0, t->keyPosition(0, three.b, recs[4]), &hit, true), 0);
    EXPECT_EQ(hit.record, recs[4]);
    Rec between = rec(0, "");  // no NUM 0: the nearest entry in each direction
    // NUM 0 sorts below the entries present, so the nearest one forwards is NUM 1 and there is
    // none backwards.
    ASSERT_EQ(t->nextInKey(0, t->keyPosition(0, between.b, 0), &hit, true), 0);
    EXPECT_EQ(hit.record, recs[1]);
    EXPECT_EQ(t->previousInKey(0, t->keyPosition(0, between.b, 0), &hit, true), err::RecordNotAvailable);
    // A DUP key from a value with record number 0: its first duplicate.
    Rec alpha = rec(0, "ALPHA");
    // Record number 0 is lower than any real one, so the position falls just before the first of
    // the equal names: NUM 1 (recs[1]), not NUM 3.
    ASSERT_EQ(t->nextInKey(1, t->keyPosition(1, alpha.b, 0), &hit, true), 0);
    EXPECT_EQ(hit.record, recs[1]);
    ASSERT_EQ(t->endOperation(), 0);

    // An empty table.
    ASSERT_EQ(t->empty(), 0);
    ASSERT_EQ(t->endOperation(), 0);
    uint32_t r = 0;
    EXPECT_EQ(t->nextRecord(0, &r), err::RecordNotAvailable);
    EXPECT_EQ(t->previousRecord(0, &r), err::RecordNotAvailable);
    // With no entries left, the empty start position gives the same error as running off the end.
    EXPECT_EQ(t->nextInKey(1, "", &hit), err::RecordNotAvailable);
    EXPECT_EQ(t->close(), 0);
}

TEST_F(TableTest, OemTableStoresOemTextsAndReadsThemBack) {
    auto t = create(file_, true);
    EXPECT_TRUE(t->oem());
    // "Иванов" in code page 1251; the CSTRING "№1" stops at its zero byte.
    const std::string name = "\xC8\xE2\xE0\xED\xEE\xE2";
    uint32_t r = 0;
    t->memos().setMemo(0, "\xEF\xF0\xE8\xEC\xE5\xF0");  // "пример"
    // The literal is split because a hex escape takes in each hex digit that follows; unsplit, the
    // 1 would become part of the escape.
    ASSERT_EQ(t->add(rec(1, name, 1, "\xB9" "1").b, &r), 0);
    ASSERT_EQ(t->endOperation(), 0);
    std::optional<Entry> e;
    // Reads the stored entry directly, since get would convert the text back and hide the form on
    // disk.
    ASSERT_EQ(t->file().findExact(recordKey(t->number(), r), e), 0);
    ASSERT_TRUE(e);
    // The payload has the record's own layout, so NAME starts at 4 and CODE at 28 as in the image.
    EXPECT_EQ(e->payload.substr(4, 6), "\x88\xA2\xA0\xAD\xAE\xA2");  // the same word in OEM
    // The explicit length 3 brings the closing zero into the comparison.
    EXPECT_EQ(e->payload.substr(28, 3), Bytes("\xFC" "1\0", 3));
    ASSERT_EQ(t->file().findExact(memoChunkKey(t->number(), r, 0, 0), e), 0);
    ASSERT_TRUE(e);
    // The chunk holds just the six bytes of text: the padding up to the declared size is not
    // stored but added on reading, as the blank in the seventh place below shows.
    EXPECT_EQ(e->payload, "\xAF\xE0\xA8\xAC\xA5\xE0");
    ASSERT_EQ(t->endOperation(), 0);
    ASSERT_EQ(t->close(), 0);

    // The stored OEM flag wins over the declaration at open.
    t = openDeclared(file_);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->oem());
    Rec got;
    ASSERT_EQ(t->get(r, got.b), 0);
    EXPECT_EQ(std::memcmp(got.b, rec(1, name, 1, "\xB9" "1").b, kSize), 0);
    EXPECT_EQ(t->memos().memo(0).substr(0, 7), "\xEF\xF0\xE8\xEC\xE5\xF0 ");
    // A key built from the program's text finds it.
    uint32_t found = 0;
    // The probe goes through the same conversion and case folding as the stored name did, so
    // program text in lower case meets the OEM entry.
    ASSERT_EQ(t->findByKey(1, rec(0, "\xE8\xE2\xE0\xED\xEE\xE2").b, &found), 0);  // lower case
    EXPECT_EQ(found, r);
    EXPECT_EQ(t->close(), 0);
}

TEST_F(TableTest, SeveralTablesRemoveAndRecreate) {
    // Two tables in one file, both open at the same time.
    auto a = create(file_ + "\\!a");
    auto b = create(file_ + "\\!b");
    uint32_t r = 0;
    ASSERT_EQ(a->add(rec(1, "in a").b, &r), 0);
    ASSERT_EQ(b->add(rec(1, "in b").b, &r), 0);
    ASSERT_EQ(a->close(), 0);
    ASSERT_EQ(b->close(), 0);
    // Re-creating a replaces it with an empty table; b keeps its record.
    ASSERT_EQ(Table::create(file_ + "\\!a", "", layout(), false), 0);
    a = openDeclared(file_ + "\\!a");
    // Starts at 9, so a call that succeeded without writing the count could not pass as zero.
    uint32_t n = 9;
    ASSERT_EQ(a->recordCount(&n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(a->nextRecord(0, &r), err::RecordNotAvailable);
    ASSERT_EQ(a->close(), 0);

    ASSERT_EQ(Table::remove(file_ + "\\!a", ""), 0);
    EXPECT_EQ(Table::remove(file_ + "\\!a", ""), err::FileNotFound);
    // The file has to stay while table b is still in it.
    EXPECT_TRUE(fs::exists(file_ + ".QBF"));
    b = openDeclared(file_ + "\\!b");
    ASSERT_EQ(b->recordCount(&n), 0);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(b->close(), 0);
    std::unique_ptr<Table> t;
    EXPECT_EQ(Table::open(file_ + "\\!a", "", open_mode::ReadWrite, nullptr, false, &t), err::FileNotFound);
    // Removing the last table removes the file.
    ASSERT_EQ(Table::remove(file_ + "\\!b", ""), 0);
    EXPECT_FALSE(fs::exists(file_ + ".QBF"));
}

// The collation entry of a table, if it has one.
static bool hasCollationEntry(Table& t) {
    std::optional<Entry> e;
    EXPECT_EQ(t.file().findExact(collationEntryKey(t.number()), e), 0);
    return e.has_value();
}

// EMPTY removes the collation entry with the rest and does not write it
// again; the handle then weighs and converts as a reopen will, so what it
// adds after EMPTY reads back alike.
TEST_F(TableTest, EmptyKeepsDefinitionAndDropsTheCollationEntry) {
    // The current collation is shared by the whole test program. It is changed just for the
    // create, so that the table's collation differs from the current one and the switch after
    // EMPTY can be seen, and restored at once so that later tests are not affected.
    const CollationBlock saved = currentCollation();
    setCurrentCollation(latinCollation());
    auto t = create(file_, true);
    setCurrentCollation(saved);
    ASSERT_TRUE(t);
    ASSERT_TRUE(hasCollationEntry(*t));
    EXPECT_TRUE(t->oem());  // the stored flag, over the declaration's
    EXPECT_TRUE(t->collation() == latinCollation());
    uint32_t r = 0;
    t->memos().setMemo(0, "note");
    for (int i = 1; i <= 50; ++i) ASSERT_EQ(t->add(rec(i, "x", i).b, &r), 0);
    // Done on the open handle, which must change over to the declared OEM setting and the current
    // collation without a reopen.
    ASSERT_EQ(t->empty(), 0);
    ASSERT_EQ(t->endOperation(), 0);
    uint32_t n = 9;
    ASSERT_EQ(t->recordCount(&n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(t->keyCount(0, &n), 0);
    EXPECT_EQ(n, 0u);
    std::optional<Entry> e;
    // Record number 0 lies below the real ones, so the search lands on the table's first memo
    // entry if one is left. Byte 4 of the key tells the kind of entry.
    ASSERT_EQ(t->file().findNext(recordMemoPrefix(t->number(), 0), e), 0);
    EXPECT_TRUE(!e || static_cast<uint8_t>(e->key[4]) != kMemoKind);
    EXPECT_FALSE(hasCollationEntry(*t));
    EXPECT_FALSE(t->oem());  // as declared
    EXPECT_TRUE(t->collation() == currentCollation());
    const std::string cyrillic = "\xC8\xE2\xE0\xED";  // a name in code page 1251
    // Added through the handle that did the EMPTY. Had it kept the old conversion or weights, the
    // reopened table would build a different key for the same name and findByKey below would miss
    // the record.
    ASSERT_EQ(t->add(rec(7, cyrillic).b, &r), 0);
    ASSERT_EQ(t->close(), 0);

    auto back = openDeclared(file_);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->oem());
    ASSERT_EQ(back->recordCount(&n), 0);
    EXPECT_EQ(n, 1u);
    uint32_t found = 0;
    ASSERT_EQ(back->findByKey(1, rec(0, cyrillic).b, &found), 0);
    Rec got;
    ASSERT_EQ(back->get(found, got.b), 0);
    // NAME starts at offset 4, and its first four bytes must come back unconverted.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.b) + 4, 4), cyrillic);
    EXPECT_EQ(back->close(), 0);
}

// RENAME deletes the table's collation entry, within its file and into
// another; COPY takes it along.
TEST_F(TableTest, RenameLeavesTheCollationEntryBehindAndCopyTakesItAlong) {
    const CollationBlock saved = currentCollation();
    setCurrentCollation(latinCollation());
    auto t = create(file_ + "\\!src", true);
    setCurrentCollation(saved);
    ASSERT_TRUE(t);
    uint32_t r = 0;
    ASSERT_EQ(t->add(rec(1, "one", 1).b, &r), 0);
    ASSERT_EQ(t->close(), 0);
    const std::string far = (dir_ / "OTHER").string();
    // The order matters: this copy is taken while src still has its collation entry, so the rename
    // of it below has an entry to drop on the way into another file. The last copy is made from
    // moved, which has already lost its own.
    ASSERT_EQ(Table::copy(file_ + "\\!src", file_ + "\\!copy", ""), 0);
    ASSERT_EQ(Table::rename(file_ + "\\!src", file_ + "\\!moved", ""), 0);
    ASSERT_EQ(Table::rename(file_ + "\\!copy", far + "\\!away", ""), 0);
    ASSERT_EQ(Table::copy(file_ + "\\!moved", far + "\\!copied", ""), 0);
    // The copy was made of a renamed table, which no longer had its entry.
    for (const std::string& name : {file_ + "\\!moved", far + "\\!away", far + "\\!copied"}) {
        SCOPED_TRACE(name);
        auto m = openDeclared(name);
        ASSERT_TRUE(m);
        EXPECT_FALSE(hasCollationEntry(*m));
        // Without the entry nothing marks the table as OEM, so it follows the false given at open,
        // although it was created with true.
        EXPECT_FALSE(m->oem());
        EXPECT_TRUE(m->collation() == currentCollation());
        uint32_t n = 0;
        ASSERT_EQ(m->recordCount(&n), 0);
        EXPECT_EQ(n, 1u);
        ASSERT_EQ(m->close(), 0);
    }
    // A copy of a table that has its entry keeps it.
    setCurrentCollation(latinCollation());
    create(far + "\\!latin", true)->close();
    // Restored before the copy and the open, so the Latin collation found below must come from the
    // source's entry and not from the current setting.
    setCurrentCollation(saved);
    ASSERT_EQ(Table::copy(far + "\\!latin", file_ + "\\!latin2", ""), 0);
    auto c = openDeclared(file_ + "\\!latin2");
    ASSERT_TRUE(c);
    EXPECT_TRUE(hasCollationEntry(*c));
    EXPECT_TRUE(c->oem());
    EXPECT_TRUE(c->collation() == latinCollation());
    ASSERT_EQ(c->close(), 0);
}

TEST_F(TableTest, CopyAndRename) {
    auto t = create(file_ + "\\!src");
    uint32_t r = 0;
    t->memos().setMemo(0, std::string(400, 'm'));
    ASSERT_EQ(t->add(rec(1, "one", 1).b, &r), 0);
    t->memos().clear();
    ASSERT_EQ(t->add(rec(2, "two", 2).b, &r), 0);
    ASSERT_EQ(t->append(rec(3, "three", 3).b, &r), 0);  // keys point at record 3 for rebuild
    ASSERT_EQ(t->close(), 0);
    auto other = create(file_ + "\\!taken");
    ASSERT_EQ(other->close(), 0);

    // RENAME onto an existing table: 5. COPY replaces it.
    EXPECT_EQ(Table::rename(file_ + "\\!src", file_ + "\\!taken", ""), err::AccessDenied);
    ASSERT_EQ(Table::copy(file_ + "\\!src", file_ + "\\!taken", ""), 0);
    const std::string far = (dir_ / "OTHER").string();
    // The target file does not exist yet; COPY creates it with the one table.
    ASSERT_EQ(Table::copy(file_ + "\\!src", far + "\\!copy", ""), 0);
    // Comes last because src is gone afterwards.
    ASSERT_EQ(Table::rename(file_ + "\\!src", file_ + "\\!moved", ""), 0);

    // Three ways to arrive, put through the same checks: over an existing table, into a new file,
    // and under a new name in the same file.
    for (const std::string& name : {file_ + "\\!taken", far + "\\!copy", file_ + "\\!moved"}) {
        SCOPED_TRACE(name);
        auto c = openDeclared(name);
        ASSERT_TRUE(c);
        uint32_t n = 0;
        ASSERT_EQ(c->recordCount(&n), 0);
        EXPECT_EQ(n, 3u);
        // Keys of the copied records work and the appended record is still
        // waiting for its BUILD.
        EXPECT_EQ(walkKey(*c, 0, true), (std::vector<int32_t>{1, 2}));
        KeyScope s = c->scope();
        // The default options do not ask for a full build, and that is enough to bring the
        // appended record into the keys.
        ASSERT_EQ(buildTable(c->file(), s, BuildOptions{}), 0);
        EXPECT_EQ(walkKey(*c, 0, true), (std::vector<int32_t>{1, 2, 3}));
        uint32_t found = 0;
        ASSERT_EQ(c->findByKey(0, rec(1, "").b, &found), 0);
        Rec got;
        ASSERT_EQ(c->get(found, got.b), 0);
        EXPECT_EQ(c->memos().memo(0).substr(0, 400), std::string(400, 'm'));
        // New records get numbers above every copied one.
        uint32_t fresh = 0;
        ASSERT_EQ(c->add(rec(4, "four").b, &fresh), 0);
        EXPECT_GT(fresh, found);
        ASSERT_EQ(c->close(), 0);
    }
    std::unique_ptr<Table> gone;
    EXPECT_EQ(Table::open(file_ + "\\!src", "", open_mode::ReadWrite, nullptr, false, &gone), err::FileNotFound);

    // Names without a table part copy and rename the whole file.
    ASSERT_EQ(Table::copy(far, (dir_ / "THIRD").string(), ""), 0);
    EXPECT_TRUE(fs::exists(dir_ / "THIRD.QBF"));
    EXPECT_EQ(Table::rename((dir_ / "THIRD").string(), far, ""), err::AccessDenied);
    ASSERT_EQ(Table::rename((dir_ / "THIRD").string(), (dir_ / "FOURTH").string(), ""), 0);
    // The table inside keeps its name through the copy and the rename of the whole file.
    auto c = openDeclared((dir_ / "FOURTH").string() + "\\!copy");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->close(), 0);
}

TEST_F(TableTest, DamagedDefinitionIsAnErrorNotACrash) {
    ASSERT_EQ(Table::create(file_, "", layout(), false), 0);
    auto t = openDeclared(file_);
    ASSERT_TRUE(t);
    const uint32_t number = t->number();
    // Cut the definition stream to half its first chunk.
    ASSERT_EQ(t->file().beginWriting(), 0);
    std::optional<Entry> chunk;
    ASSERT_EQ(t->file().findExact(definitionChunkKey(number, 0), chunk), 0);
    ASSERT_TRUE(chunk);
    // The chunk is replaced under its own key: the old entry is taken out first, then the
    // shortened one goes in.
    ASSERT_EQ(t->file().remove(chunk->key), 0);
    ASSERT_EQ(t->file().insert({chunk->key, chunk->payload.substr(0, chunk->payload.size() / 2)}), 0);
    ASSERT_EQ(t->close(), 0);
    std::unique_ptr<Table> back;
    EXPECT_EQ(Table::open(file_, "", open_mode::ReadWrite, nullptr, false, &back), err::InvalidDataFile);
    TableDef d = layout();
    // A complete declaration does not stand in for the stored one; the damage is reported either
    // way.
    EXPECT_EQ(Table::open(file_, "", open_mode::ReadWrite, &d, false, &back), err::InvalidDataFile);
}

TEST_F(TableTest, WatchSeesAMemoChangedThroughAnotherHandle) {
    auto a = create(file_);
    uint32_t r = 0;
    a->memos().setMemo(0, "first text");
    ASSERT_EQ(a->add(rec(1, "w").b, &r), 0);
    ASSERT_EQ(a->endOperation(), 0);
    auto b = openDeclared(file_);
    ASSERT_TRUE(b);
    Rec got;
    // The last two arguments ask for the memos to be read and watched, which gives memosChanged
    // something to compare with later.
    ASSERT_EQ(a->get(r, got.b, true, true), 0);
    EXPECT_FALSE(a->memosChanged(r));
    // b reads the record first, so that its put writes the same image back and the memo is the
    // sole difference.
    ASSERT_EQ(b->get(r, got.b), 0);
    b->memos().setMemo(0, "second text");
    ASSERT_EQ(b->put(r, got.b), 0);  // the record is unchanged, the memo is not
    ASSERT_EQ(b->endOperation(), 0);
    // a still holds the values from its watched get; the comparison has to be made with what b has
    // stored since.
    EXPECT_TRUE(a->memosChanged(r));
    ASSERT_EQ(a->get(r, got.b), 0);
    EXPECT_EQ(a->memos().memo(0).substr(0, 11), "second text");
    EXPECT_FALSE(a->memosChanged(r));  // read without watch: nothing to compare
    EXPECT_EQ(b->close(), 0);
    EXPECT_EQ(a->close(), 0);
}

TEST_F(TableTest, ReadOnlyOpenRefusesChangesAndDamagedRecordsAreReported) {
    auto t = create(file_);
    uint32_t r = 0;
    ASSERT_EQ(t->add(rec(1, "one").b, &r), 0);
    // A record entry of the wrong size (a damaged file) is an error, not a crash.
    ASSERT_EQ(t->file().insert({recordKey(t->number(), r + 100), Bytes(5, 'x')}), 0);
    ASSERT_EQ(t->close(), 0);

    std::unique_ptr<Table> ro;
    TableDef d = layout();
    ASSERT_EQ(Table::open(file_, "", open_mode::ReadOnly | open_mode::DenyNone, &d, false, &ro), 0);
    Rec got;
    ASSERT_EQ(ro->get(r, got.b), 0);
    // One bad record does not spoil the table: the open and the get of r both succeed, and the
    // size is checked when this record is read.
    EXPECT_EQ(ro->get(r + 100, got.b), err::InvalidDataFile);
    uint32_t r2 = 0;
    EXPECT_NE(ro->add(rec(2, "two").b, &r2), 0);
    // Drops what the refused add began before the handle is closed.
    ro->discard();
    EXPECT_EQ(ro->close(), 0);
    t = openDeclared(file_);
    uint32_t n = 0;
    ASSERT_EQ(t->recordCount(&n), 0);
    // Still 1: the raw insert went past the record counter, and the refused add left no trace.
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(t->close(), 0);
}

// A record and its memos change in one commit: a power loss at any write of
// that commit leaves either both old or both new.
TEST(TableCrash, RecordAndMemoChangeTogether) {
    const std::string name = "CRASH.QBF";
    // Used once to make the starting file; each round of the sweep then gets a file system of its
    // own.
    FaultFileSystem base;
    ASSERT_EQ(Table::create(name, "", layout(), false, &base), 0);
    uint32_t r = 0;
    {
        std::unique_ptr<Table> t;
        TableDef d = layout();
        ASSERT_EQ(Table::open(name, "", open_mode::ReadWrite, &d, false, &t, &base), 0);
        t->memos().setMemo(0, std::string(500, 'o'));
        ASSERT_EQ(t->add(rec(1, "old").b, &r), 0);
        ASSERT_EQ(t->close(), 0);
    }
    const Bytes start = base.durableContents(name);
    bool completed = false;
    int sawOld = 0, sawNew = 0;
    // Moves the power loss one operation later each round until a change gets through untouched.
    // The cap of 200 stops a sweep that does not get there, and the check on completed after the
    // loop reports it.
    for (uint64_t n = 0; n < 200 && !completed; ++n) {
        SCOPED_TRACE("power lost after operation " + std::to_string(n));
        FaultFileSystem fsys;
        // Each round begins from the same durable bytes, so rounds do not build on one another.
        fsys.setContents(name, start);
        {
            std::unique_ptr<Table> t;
            TableDef d = layout();
            ASSERT_EQ(Table::open(name, "", open_mode::ReadWrite, &d, false, &t, &fsys), 0);
            t->file().setLockWait(0);  // a lost disk refuses locks too: fail, do not wait
            Rec got;
            ASSERT_EQ(t->get(r, got.b), 0);
            ASSERT_EQ(t->endOperation(), 0);
            // Counted from here, so the operations of the open and the get are left out and n
            // covers just the change itself.
            fsys.powerLossAfter(fsys.operationCount() + n);
            // Shorter than the old memo of 500, so a mixture of the two can be told from either.
            t->memos().setMemo(0, std::string(300, 'n'));
            int rc = t->put(r, rec(1, "new").b);
            if (rc == 0) rc = t->endOperation();
            // The change counts as complete if it reported success and the power was still on.
            completed = rc == 0 && !fsys.powerLost();
            if (rc) t->discard();
            // The result is not checked, since a close on a lost disk may fail.
            t->close();
        }
        fsys.crash();
        fsys.reboot();
        std::unique_ptr<Table> t;
        TableDef d = layout();
        ASSERT_EQ(Table::open(name, "", open_mode::ReadWrite, &d, false, &t, &fsys), 0);
        Rec got;
        ASSERT_EQ(t->get(r, got.b), 0);
        // The record decides which side of the commit the file is on, and the memo must agree with
        // it.
        const bool isNew = std::memcmp(got.b, rec(1, "new").b, kSize) == 0;
        if (!isNew) {
            EXPECT_EQ(std::memcmp(got.b, rec(1, "old").b, kSize), 0);
        }
        const std::string memo = t->memos().memo(0);
        // The new memo is 300 n and then blanks. A piece of the old one left behind would show as
        // o between 300 and 499.
        EXPECT_EQ(memo.substr(0, 500), isNew ? std::string(300, 'n') + std::string(200, ' ') : std::string(500, 'o'));
        if (completed) {
            EXPECT_TRUE(isNew);
        }
        (isNew ? sawNew : sawOld)++;
        EXPECT_EQ(t->close(), 0);
    }
    EXPECT_TRUE(completed);
    // The sweep met power losses before and after the commit point.
    EXPECT_GT(sawOld, 0);
    // The completed round accounts for one new result, so a second means that a loss after the
    // commit point kept the change.
    EXPECT_GT(sawNew, 1);
}

TEST_F(TableTest, ManyRecordsAndALongDefinition) {
    // A layout whose definition stream spans several 512-byte chunks.
    TableDef wide = layout();
    // 36 bytes for the base fields and 2 for each of 120 SHORTs make 276; the last one sits at 36
    // + 2 * 119 = 274.
    wide.recordSize = 36 + 120 * 2;
    for (int i = 0; i < 120; ++i) {
        std::string label = "EMP:EXTRA_FIELD_NUMBER_" + std::to_string(i);
        wide.fields.push_back(field(FieldType::Short, static_cast<uint16_t>(36 + 2 * i), 2, label.c_str()));
    }
    ASSERT_GT(encodeDefinition(wide).size(), 2 * kDefinitionChunkSize);
    ASSERT_EQ(Table::create(file_ + "\\!wide", "", wide, false), 0);
    std::unique_ptr<Table> t;
    ASSERT_EQ(Table::open(file_ + "\\!wide", "", open_mode::ReadWrite, nullptr, false, &t), 0);
    // 4 base fields and 120 extra ones, so index 123 is the extra field numbered 119.
    ASSERT_EQ(t->def().fields.size(), 124u);
    EXPECT_EQ(t->def().fields[123].name, "EMP:EXTRA_FIELD_NUMBER_119");

    // Enough records (with memos) for many pages; then COPY, EMPTY and REMOVE.
    std::vector<uint8_t> img(wide.recordSize, 0);
    // The work is ended every 200 records, and close finishes the last 100. The memo length is i %
    // 400, so it runs from empty (400, 800, 1200) to 399.
    for (int i = 1; i <= 1500; ++i) {
        Rec r = rec(i, "name" + std::to_string(i % 97), i % 5);
        std::memcpy(img.data(), r.b, kSize);
        t->memos().setMemo(0, std::string(static_cast<size_t>(i % 400), 'm'));
        uint32_t id = 0;
        ASSERT_EQ(t->add(img.data(), &id), 0);
        if (i % 200 == 0) {
            ASSERT_EQ(t->endOperation(), 0);
        }
    }
    ASSERT_EQ(t->close(), 0);
    ASSERT_EQ(Table::copy(file_ + "\\!wide", file_ + "\\!wide2", ""), 0);
    // The source is emptied while its copy waits; finding 1500 records in wide2 below shows that
    // the two share nothing.
    ASSERT_EQ(Table::open(file_ + "\\!wide", "", open_mode::ReadWrite, nullptr, false, &t), 0);
    ASSERT_EQ(t->empty(), 0);
    ASSERT_EQ(t->endOperation(), 0);
    uint32_t n = 1;
    ASSERT_EQ(t->recordCount(&n), 0);
    EXPECT_EQ(n, 0u);
    uint32_t r = 0;
    EXPECT_EQ(t->nextRecord(0, &r), err::RecordNotAvailable);
    ASSERT_EQ(t->close(), 0);

    ASSERT_EQ(Table::open(file_ + "\\!wide2", "", open_mode::ReadWrite, nullptr, false, &t), 0);
    ASSERT_EQ(t->recordCount(&n), 0);
    EXPECT_EQ(n, 1500u);
    std::vector<int32_t> nums = walkKey(*t, 0, true);
    ASSERT_EQ(nums.size(), 1500u);
    EXPECT_TRUE(std::is_sorted(nums.begin(), nums.end()));
    uint32_t found = 0;
    // Just the first 36 bytes of img are replaced, which is enough because key 0 reads NUM alone.
    Rec probe = rec(777, "");
    std::memcpy(img.data(), probe.b, kSize);
    ASSERT_EQ(t->findByKey(0, img.data(), &found), 0);
    ASSERT_EQ(t->get(found, img.data()), 0);
    // 777 % 400 = 377, so the memo is 377 m and then padding; the 378th character is the first
    // blank.
    EXPECT_EQ(t->memos().memo(0).substr(0, 378), std::string(377, 'm') + " ");
    ASSERT_EQ(t->close(), 0);

    ASSERT_EQ(Table::remove(file_ + "\\!wide2", ""), 0);
    ASSERT_EQ(Table::remove(file_ + "\\!wide", ""), 0);
    EXPECT_FALSE(fs::exists(file_ + ".QBF"));
}

TEST_F(TableTest, OwnerStringEnciphersTheFile) {
    TableDef d = layout();
    ASSERT_EQ(Table::create(file_, "Owner1", d, false), 0);
    std::unique_ptr<Table> t;
    ASSERT_EQ(Table::open(file_, "Owner1", open_mode::ReadWrite, &d, false, &t), 0);
    uint32_t r = 0;
    ASSERT_EQ(t->add(rec(1, "hidden text").b, &r), 0);
    ASSERT_EQ(t->close(), 0);
    // The text is not in the file in the clear, and another owner string cannot open it.
    std::ifstream in(file_ + ".QBF", std::ios::binary);
    // Searches the raw file, since the table itself would give the text back deciphered.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("hidden text"), std::string::npos);
    // A wrong owner string gives the same error as a damaged file, so the caller cannot tell the
    // two apart.
    EXPECT_EQ(Table::open(file_, "Other", open_mode::ReadWrite, &d, false, &t), err::InvalidDataFile);
    EXPECT_EQ(Table::open(file_, "", open_mode::ReadWrite, &d, false, &t), err::InvalidDataFile);
    // The refused opens must leave the file as it was: the right string still opens it and the
    // record reads back whole.
    ASSERT_EQ(Table::open(file_, "Owner1", open_mode::ReadWrite, &d, false, &t), 0);
    Rec got;
    ASSERT_EQ(t->get(r, got.b), 0);
    EXPECT_EQ(std::memcmp(got.b, rec(1, "hidden text").b, kSize), 0);
    EXPECT_EQ(t->close(), 0);
}

// --- definitions longer than one chunk run.
namespace {


class LongDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("long_definition");
        dir_ = tmp_->path();
    }
    void TearDown() override { tmp_.reset(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
};

// A record of n one-byte fields with long names, so that its definition
// stream needs many 512-byte chunks.
TableDef wideLayout(uint16_t n) {
    TableDef d;
    d.recordSize = n;
    for (uint16_t i = 0; i < n; ++i) {
        FieldDef f;
        f.type = FieldType::Byte;
        f.offset = i;
        f.size = 1;
        f.depth = 1;
        f.label = "WIDE:FIELD_WITH_A_LONG_NAME_" + std::to_string(i);
        d.fields.push_back(f);
    }
    KeyDef k;
    k.label = "WIDE:FIRST_KEY";
    k.components = {{0, false}};
    d.keys = {k};
    completeDeclaredLayout(d);
    return d;
}

}  // namespace

// Chunk numbers are little-endian in their keys, so from chunk 256 on the
// key order is not the chunk order: the definition is still read whole.
TEST_F(LongDefinitionTest, DefinitionOfMoreThan256ChunksIsReadWhole) {
    const TableDef wide = wideLayout(4000);
    // 300 chunks are 153,600 bytes, about 38 for each of the 4000 fields, well past chunk 256
    // where the order changes: as little-endian bytes 256 begins 00 01 and sorts before 1, which
    // begins 01 00. A reader that followed the key order would join the chunks wrongly.
    ASSERT_GT(encodeDefinition(wide).size(), 300 * kDefinitionChunkSize);
    const std::string name = path("WIDE");
    ASSERT_EQ(Table::create(name, "", wide, false), 0);
    const uint32_t rw = open_mode::ReadWrite | open_mode::DenyNone;
    {
        std::unique_ptr<Table> t;
        // With a declaration the stored definition is compared with it, so a chunk out of place
        // would refuse the open.
        ASSERT_EQ(Table::open(name, "", rw, &wide, false, &t), 0);
        EXPECT_EQ(t->def().fields.size(), 4000u);
    }
    {
        std::unique_ptr<Table> t;
        ASSERT_EQ(Table::open(name, "", rw, nullptr, false, &t), 0);
        ASSERT_EQ(t->def().fields.size(), 4000u);
        // The last field lies near the end of the stream, so its name comes out right only if the
        // chunks before it were joined in order.
        EXPECT_EQ(t->def().fields[3999].name, "WIDE:FIELD_WITH_A_LONG_NAME_3999");
    }
}
