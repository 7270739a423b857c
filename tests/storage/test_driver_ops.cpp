// The driver's operations through its entry point: sequences, reads,
// changes, whole-table operations, unknown codes.
#include <limits>
#include <thread>

#include "storage/physical_file.h"
#include "storage/table.h"
#include "test_driver_fixture.h"
#include "tests/support/child_process.h"

using namespace driver_test;

TEST_F(DriverTest, NextOnAnEmptyTableAndItsEnds) {
    FileObject& f = created(path("EMPTY"));
    call(f, op::SETfile);
    EXPECT_EQ(call(f, op::BOF), 1);
    EXPECT_EQ(call(f, op::EOF_), 1);
    call(f, op::NEXT);
    EXPECT_EQ(f.error(), err::RecordNotAvailable);
    call(f, op::PREVIOUS);
    EXPECT_EQ(f.error(), err::RecordNotAvailable);
    EXPECT_EQ(call(f, op::RECORDSfile), 0);
}

TEST_F(DriverTest, RecordOrderFromEitherEndAndFromARecordNumber) {
    FileObject& f = created(path("T"));
    uint32_t r[5];
    for (int i = 0; i < 5; ++i) r[i] = add(f, 10 + i, "N" + std::to_string(i));
    call(f, op::SETfile);
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{10, 11, 12, 13, 14}));
    call(f, op::SETfile);
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{14, 13, 12, 11, 10}));
    call(f, op::SETfileptr, ptr(r[2]));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{12, 13, 14}));
    // Past the last record: the last record is read.
    call(f, op::SETfileptr, ptr(r[4] + 1000));
    call(f, op::NEXT);
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(numOf(f), 14);
    // Below 1: from the first record.
    call(f, op::SETfileptr, ptr(0));
    call(f, op::NEXT);
    EXPECT_EQ(numOf(f), 10);
    // A deleted record: the nearest in the direction of travel.
    call(f, op::GETfileptr, ptr(r[2]));
    call(f, op::DELETE);
    ASSERT_EQ(f.error(), 0);
    call(f, op::SETfileptr, ptr(r[2]));
    call(f, op::NEXT);
    EXPECT_EQ(numOf(f), 13);
    call(f, op::SETfileptr, ptr(r[2]));
    call(f, op::PREVIOUS);
    EXPECT_EQ(numOf(f), 11);
    EXPECT_EQ(call(f, op::QUERY_KEY), 0);
}

TEST_F(DriverTest, KeyOrderAndTheKeyedStarts) {
    FileObject& f = created(path("T"));
    add(f, 1, "delta");
    add(f, 2, "Alpha");
    add(f, 3, "charlie");
    uint32_t bravo1 = add(f, 4, "bravo");
    uint32_t bravo2 = add(f, 5, "BRAVO");
    call(f, op::SETkey, key(kNameKey));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{2, 4, 5, 3, 1}));
    EXPECT_EQ(call(f, op::QUERY_KEY), kNameKey);
    call(f, op::SETkey, key(kNameKey));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{1, 3, 5, 4, 2}));
    // From a key value (DUP key: its lowest record number forwards, the
    // highest backwards).
    set(f, 0, "Bravo");
    call(f, op::SETkeykey, key(kNameKey));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{4, 5, 3, 1}));
    set(f, 0, "bravo");
    call(f, op::SETkeykey, key(kNameKey));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{5, 4, 2}));
    // A value that is not there: the nearest entry.
    set(f, 0, "c");
    call(f, op::SETkeykey, key(kNameKey));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{3, 1}));
    // Key value and record number.
    set(f, 0, "bravo");
    call(f, op::SETkeykeyptr, key(kNameKey, bravo2));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{5, 3, 1}));
    // From a record in key order.
    call(f, op::SETkeyptr, key(kNameKey, bravo1));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{4, 5, 3, 1}));
    // Key value, then record order.
    set(f, 0, "charlie");
    call(f, op::SETfilekey, key(kNameKey));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{3, 4, 5}));
    // A unique key: the exact entry, else the nearest.
    set(f, 3, "");
    call(f, op::SETkeykey, key(kNumKey));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{3, 4, 5}));
    set(f, 0, "");
    call(f, op::SETkeykey, key(kNumKey));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{}));
}

TEST_F(DriverTest, GetByDupKeyFindsTheLowestRecordNumber) {
    FileObject& f = created(path("T"));
    add(f, 1, "other", 7);
    uint32_t first = add(f, 2, "same", 5);
    add(f, 3, "same", 5);
    add(f, 4, "same", 5);
    set(f, 0, "SAME");
    call(f, op::GETfilekey, key(kNameKey));
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(numOf(f), 2);
    EXPECT_EQ(uint32_t(call(f, op::POINTERfile)), first);
    set(f, 0, "absent");
    call(f, op::GETfilekey, key(kNameKey));
    EXPECT_EQ(f.error(), err::RecordNotFound);
    EXPECT_FALSE(f.has(file_state::CurrentRecord));
    set(f, 4, "");
    call(f, op::GETfilekey, key(kNumKey));
    EXPECT_EQ(nameOf(f), "same");
}

TEST_F(DriverTest, SkipBofEofPositionResetAndReget) {
    FileObject& f = created(path("T"));
    for (int i = 1; i <= 5; ++i) add(f, i, "n" + std::to_string(i));
    call(f, op::SETfile);
    call(f, op::SKIP, num(2));
    call(f, op::NEXT);
    EXPECT_EQ(numOf(f), 3);
    EXPECT_EQ(call(f, op::BOF), 0);
    EXPECT_EQ(call(f, op::EOF_), 0);
    call(f, op::SKIP, num(100));  // ends quietly at the end
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(call(f, op::EOF_), 1);
    call(f, op::SKIP, num(-1));
    call(f, op::PREVIOUS);
    EXPECT_EQ(numOf(f), 3);

    call(f, op::POSITIONkey, key(kNameKey));
    std::string pos = f.popString();
    EXPECT_EQ(pos.size(), 4u + 20u);
    call(f, op::POSITIONfile);
    std::string filePos = f.popString();
    EXPECT_EQ(filePos.size(), 4u);
    call(f, op::SETfile);
    call(f, op::NEXT);
    f.pushString(pos);
    call(f, op::REGETkey, key(kNameKey));
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(numOf(f), 3);
    f.pushString(filePos);
    call(f, op::RESETfile);
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{3, 4, 5}));
    f.pushString(pos);
    call(f, op::RESETkey, key(kNameKey));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{3, 2, 1}));
    std::string wrong = pos;
    wrong[3] = char(wrong[3] + 1);  // another record number with that value
    f.pushString(wrong);
    call(f, op::REGETkey, key(kNameKey));
    EXPECT_EQ(f.error(), err::RecordNotFound);
    f.pushString(std::string("\0\0\0\x63", 4));
    call(f, op::REGETfile);
    EXPECT_EQ(f.error(), err::RecordNotFound);
}

TEST_F(DriverTest, ChangesAndTheirErrors) {
    FileObject& f = created(path("T"));
    add(f, 1, "one");
    add(f, 2, "two");
    // ADD of a duplicate unique value.
    set(f, 1, "again");
    call(f, op::ADD);
    EXPECT_EQ(f.error(), err::DuplicateKey);
    EXPECT_EQ(call(f, op::RECORDSfile), 2);
    EXPECT_EQ(call(f, op::DUPLICATE), 1);
    EXPECT_EQ(call(f, op::DUPLICATEkey, key(kNumKey)), 1);
    EXPECT_EQ(call(f, op::DUPLICATEkey, key(kNameKey)), 0);
    // PUT and DELETE without a current record.
    call(f, op::CLOSE);
    FileObject& g = opened(path("T"));
    set(g, 9, "x");
    call(g, op::PUT);
    EXPECT_EQ(g.error(), err::RecordNotAvailable);
    call(g, op::DELETE);
    EXPECT_EQ(g.error(), err::RecordNotAvailable);
    // PUT: the record changes and its keys with it.
    set(g, 2, "");
    call(g, op::GETfilekey, key(kNumKey));
    ASSERT_EQ(g.error(), 0);
    std::memcpy(g.record.data() + 4, "deux                ", 20);
    call(g, op::PUT);
    EXPECT_EQ(g.error(), 0);
    set(g, 0, "DEUX");
    call(g, op::GETfilekey, key(kNameKey));
    EXPECT_EQ(numOf(g), 2);
    // PUT onto another record's unique value.
    set(g, 1, "deux");
    call(g, op::PUT);
    EXPECT_EQ(g.error(), err::DuplicateKey);
    // BYTES with and without a current record.
    EXPECT_EQ(call(g, op::BYTES), kSize);
    call(g, op::DELETE);
    EXPECT_EQ(g.error(), 0);
    EXPECT_EQ(call(g, op::BYTES), kSize * 1);
    EXPECT_EQ(call(g, op::RECORDSkey, key(kNameKey)), 1);
    // PUTfileptr rewrites a record given by its number.
    set(g, 1, "");
    call(g, op::GETfilekey, key(kNumKey));
    uint32_t rec = uint32_t(call(g, op::POINTERfile));
    call(g, op::SETfile);
    set(g, 1, "uno");
    call(g, op::PUTfileptr, ptr(rec));
    EXPECT_EQ(g.error(), 0);
    call(g, op::GETfileptr, ptr(rec));
    EXPECT_EQ(nameOf(g), "uno");
}

TEST_F(DriverTest, MemosAndClear) {
    FileObject& f = created(path("T"));
    set(f, 1, "one");
    ASSERT_NE(f.memos(), nullptr);
    CallArgs memo;
    memo.property = 31744;
    memo.value = -1;
    f.pushString("a note");
    call(f, op::SET_PROPERTY, memo);
    call(f, op::ADD);
    ASSERT_EQ(f.error(), 0);
    const uint32_t rec = uint32_t(call(f, op::POINTERfile));
    call(f, op::CLEAR, num(0));
    EXPECT_EQ(numOf(f), 0);
    EXPECT_EQ(nameOf(f), "");
    call(f, op::GET_PROPERTY, memo);
    EXPECT_EQ(f.popString(), "");
    call(f, op::GETfileptr, ptr(rec));
    call(f, op::GET_PROPERTY, memo);
    EXPECT_EQ(f.popString(), "a note");
    // NOMEMO: the memo stays unread and a PUT keeps the stored one.
    call(f, op::CLEAR, num(0));
    call(f, op::NOMEMO);
    call(f, op::GETfileptr, ptr(rec));
    call(f, op::GET_PROPERTY, memo);
    EXPECT_EQ(f.popString(), "");
    call(f, op::PUT);
    EXPECT_EQ(f.error(), 0);
    call(f, op::GETfileptr, ptr(rec));
    call(f, op::GET_PROPERTY, memo);
    EXPECT_EQ(f.popString(), "a note");
}

TEST_F(DriverTest, AppendThenBuild) {
    FileObject& f = created(path("T"));
    for (int i = 1; i <= 1000; ++i) {
        set(f, i, "name" + std::to_string(i % 37), i % 7);
        call(f, op::APPEND);
        ASSERT_EQ(f.error(), 0);
    }
    EXPECT_EQ(call(f, op::RECORDSfile), 1000);
    set(f, 500, "");
    call(f, op::GETfilekey, key(kNumKey));
    EXPECT_EQ(f.error(), err::RecordNotFound);  // the keys miss the appended records
    call(f, op::BUILDfile);
    ASSERT_EQ(f.error(), 0);
    set(f, 500, "");
    call(f, op::GETfilekey, key(kNumKey));
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(numOf(f), 500);
    EXPECT_EQ(call(f, op::RECORDSkey, key(kNumKey)), 1000);
    EXPECT_EQ(call(f, op::RECORDSkey, key(kDeptKey)), 1000);
    call(f, op::SETkey, key(kNumKey));
    std::vector<int32_t> all = readAll(f);
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST_F(DriverTest, RenameOntoAnExistingTableFailsWhileCopyReplacesIt) {
    const std::string a = path("MULTI\\!A"), b = path("MULTI\\!B");
    FileObject& fa = created(a);
    add(fa, 1, "from a");
    call(fa, op::CLOSE);
    FileObject& fb = created(b);
    add(fb, 7, "from b");
    call(fb, op::CLOSE);

    FileObject& ra = file(a);
    ra.pushString(b);
    call(ra, op::RENAME);
    EXPECT_EQ(ra.error(), err::AccessDenied);
    FileObject& ca = file(a);
    ca.pushString(b);
    call(ca, op::COPY);
    EXPECT_EQ(ca.error(), 0);
    FileObject& check = opened(b);
    call(check, op::SETfile);
    EXPECT_EQ(readAll(check), (std::vector<int32_t>{1}));
    call(check, op::CLOSE);
    // A RENAME to a free name moves the table.
    FileObject& rn = file(a);
    rn.pushString(path("MULTI\\!C"));
    call(rn, op::RENAME);
    EXPECT_EQ(rn.error(), 0);
    FileObject& gone = file(a);
    call(gone, op::OPEN, num(0x42));
    EXPECT_EQ(gone.error(), err::FileNotFound);
    FileObject& moved = opened(path("MULTI\\!C"));
    EXPECT_EQ(call(moved, op::RECORDSfile), 1);
}

TEST_F(DriverTest, WholeFileCopyAndRename) {
    FileObject& f = created(path("SRC"));
    add(f, 1, "x");
    call(f, op::CLOSE);
    FileObject& c = file(path("SRC"));
    c.pushString(path("DST"));
    call(c, op::COPY);
    ASSERT_EQ(c.error(), 0);
    EXPECT_TRUE(fs::exists(path("DST.QBF")));
    FileObject& r = file(path("DST"));
    r.pushString(path("MOVED"));
    call(r, op::RENAME);
    ASSERT_EQ(r.error(), 0);
    EXPECT_FALSE(fs::exists(path("DST.QBF")));
    FileObject& m = opened(path("MOVED"));
    EXPECT_EQ(call(m, op::RECORDSfile), 1);
}

TEST_F(DriverTest, RemoveOfTheLastTableDeletesTheFile) {
    FileObject& a = created(path("TWO\\!A"));
    call(a, op::CLOSE);
    FileObject& b = created(path("TWO\\!B"));
    call(b, op::CLOSE);
    FileObject& ra = file(path("TWO\\!A"));
    call(ra, op::REMOVE);
    EXPECT_EQ(ra.error(), 0);
    EXPECT_TRUE(fs::exists(path("TWO.QBF")));
    FileObject& rb = file(path("TWO\\!B"));
    call(rb, op::REMOVE);
    EXPECT_EQ(rb.error(), 0);
    EXPECT_FALSE(fs::exists(path("TWO.QBF")));
}

TEST_F(DriverTest, RemoveWhileAnotherHandleHasTheFileOpenIsASharingViolation) {
    FileObject& a = created(path("TWO\\!A"));
    call(a, op::CLOSE);
    FileObject& b = created(path("TWO\\!B"));
    add(b, 1, "kept");
    // Another table of the file is open: neither table nor file may go.
    for (const char* table : {"TWO\\!A", "TWO\\!B"}) {
        SCOPED_TRACE(table);
        FileObject& r = file(path(table));
        call(r, op::REMOVE);
        EXPECT_EQ(r.error(), err::AccessDenied);
    }
    EXPECT_EQ(call(b, op::RECORDSfile), 1);
    add(b, 2, "later");
    call(b, op::CLOSE);
    FileObject& ra = file(path("TWO\\!A"));
    call(ra, op::REMOVE);
    EXPECT_EQ(ra.error(), 0) << "nobody has it open now";
    FileObject& ob = opened(path("TWO\\!B"));
    EXPECT_EQ(call(ob, op::RECORDSfile), 2);
    FileObject& gone = file(path("TWO\\!A"));
    call(gone, op::OPEN, num(0x42));
    EXPECT_EQ(gone.error(), err::FileNotFound);
}

TEST_F(DriverTest, RemoveWhileAnotherStationHasTheFileOpenIsASharingViolation) {
    {
        FileObject& f = created(path("SHARED"));
        add(f, 1, "one");
        call(f, op::CLOSE);
    }
    int ready[2], go[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(go));
    // The other station opens the file, waits, then writes through it.
    norvala::test::Child station([&]() -> std::string {
        ::close(ready[0]);
        ::close(go[1]);
        FileObject& f = file(path("SHARED"));
        call(f, op::OPEN, num(0x42));
        const char c = f.error() == 0 ? 'o' : 'x';
        if (::write(ready[1], &c, 1) != 1) return "no signal";
        char w;
        if (::read(go[0], &w, 1) != 1) return "no go";
        set(f, 2, "two");
        call(f, op::ADD);
        std::string out = f.error() == 0 ? "" : "ADD gave " + std::to_string(f.error());
        call(f, op::CLOSE);
        return out;
    });
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    ASSERT_EQ('o', c);
    FileObject& r = file(path("SHARED"));
    call(r, op::REMOVE);
    EXPECT_EQ(r.error(), err::AccessDenied);
    EXPECT_TRUE(fs::exists(path("SHARED.QBF")));
    ASSERT_EQ(1, ::write(go[1], "g", 1));
    EXPECT_EQ("", station.wait());
    ::close(ready[0]);
    ::close(go[1]);
    // The station's record is in the file that stayed.
    FileObject& o = opened(path("SHARED"));
    EXPECT_EQ(call(o, op::RECORDSfile), 2);
    call(o, op::CLOSE);
    FileObject& again = file(path("SHARED"));
    call(again, op::REMOVE);
    EXPECT_EQ(again.error(), 0);
    EXPECT_FALSE(fs::exists(path("SHARED.QBF")));
}

TEST_F(DriverTest, EveryCloseCutsTheFileAtItsEndOfData) {
    FileObject& keep = created(path("CUT"));  // stays open meanwhile
    FileObject& w = opened(path("CUT"));
    for (int i = 1; i <= 200; ++i) add(w, i, "name " + std::to_string(i));
    // Every commit leaves what is left of its commit area behind the data.
    const auto before = fs::file_size(path("CUT.QBF"));
    call(w, op::CLOSE);
    ASSERT_EQ(w.error(), 0);
    const auto cut = fs::file_size(path("CUT.QBF"));
    EXPECT_LT(cut, before) << "a CLOSE that is not the last user's cuts too";
    call(keep, op::CLOSE);
    EXPECT_EQ(fs::file_size(path("CUT.QBF")), cut) << "the last user's CLOSE finds nothing more to cut";
    FileObject& r = opened(path("CUT"));
    EXPECT_EQ(call(r, op::RECORDSfile), 200);
}

TEST_F(DriverTest, CloseLeavesTheFileUncutWhileAnotherStationIsInsideIt) {
    FileObject& w = created(path("BUSY"));
    for (int i = 1; i <= 50; ++i) add(w, i, "n");
    const auto before = fs::file_size(path("BUSY.QBF"));
    int ready[2], go[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(go));
    // A reader of another station inside its access span. The child has
    // the parent's open files too, sharing their locks: it opens the file
    // under another spelling of its name, which gives it a file of its own.
    const std::string other = (dir_ / "." / "BUSY.QBF").string();
    norvala::test::Child reader([&]() -> std::string {
        ::close(ready[0]);
        ::close(go[1]);
        PhysicalFile* f = nullptr;
        if (PhysicalFile::open(other, open_mode::ReadOnly | open_mode::DenyNone, "", &f) != 0)
            return "open failed";
        int entries = 0;
        f->forEachFrom("", PhysicalFile::Direction::Forward, true, [&](const Entry&) { return ++entries, true; });
        if (::write(ready[1], "r", 1) != 1) return "no signal";
        char c;
        if (::read(go[0], &c, 1) != 1) return "no go";
        // Still inside the same span: the same entries, read from the file.
        int again = 0;
        const int rc = f->forEachFrom("", PhysicalFile::Direction::Forward, true,
                                      [&](const Entry&) { return ++again, true; });
        f->endSpan();
        f->close();
        if (rc != 0 || again != entries) return "read " + std::to_string(again) + " of " + std::to_string(entries);
        return "";
    });
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    call(w, op::CLOSE);
    EXPECT_EQ(w.error(), 0);
    EXPECT_EQ(fs::file_size(path("BUSY.QBF")), before) << "cut under a reader";
    ASSERT_EQ(1, ::write(go[1], "g", 1));
    EXPECT_EQ("", reader.wait());
    ::close(ready[0]);
    ::close(go[1]);
    FileObject& again = opened(path("BUSY"));
    call(again, op::CLOSE);
    EXPECT_LT(fs::file_size(path("BUSY.QBF")), before) << "the next CLOSE cuts";
}

TEST_F(DriverTest, EmptyNeedsExclusiveAccess) {
    FileObject& shared = created(path("T"));
    add(shared, 1, "a");
    call(shared, op::EMPTY);
    EXPECT_EQ(shared.error(), 63);
    call(shared, op::CLOSE);
    FileObject& own = opened(path("T"), access_mode::ReadWrite | access_mode::DenyAll);
    call(own, op::EMPTY);
    EXPECT_EQ(own.error(), 0);
    EXPECT_EQ(call(own, op::RECORDSfile), 0);
    add(own, 1, "again");
    EXPECT_EQ(call(own, op::RECORDSfile), 1);
}

TEST_F(DriverTest, UnknownCodesGive80) {
    FileObject& f = created(path("T"));
    for (int code : {0, 35, 39, 51, 53, 55, 59, 68, 69, 70, 80, 81, 83, 87, 94, 200, -3}) {
        call(f, code);
        EXPECT_EQ(f.error(), err::UnsupportedFunction) << code;
    }
    EXPECT_EQ(call(f, op::QUERY_VIEW), 0);
    EXPECT_EQ(f.error(), 0);
}

TEST_F(DriverTest, StateChecksAndNames) {
    FileObject& f = file(path("T\\!cards"));
    call(f, op::NEXT);
    EXPECT_EQ(f.error(), err::FileNotOpen);
    call(f, op::NAME);
    EXPECT_EQ(f.popString(), path("T\\!cards"));
    call(f, op::OPEN, num(0x42));
    EXPECT_EQ(f.error(), err::FileNotFound);
    FileObject& nc = file(path("T"), 0);
    call(nc, op::CREATE);
    EXPECT_EQ(nc.error(), err::NoCreateAttribute);
    FileObject& unnamed = file("");
    call(unnamed, op::OPEN, num(0x42));
    EXPECT_EQ(unnamed.error(), err::InvalidFilename);
    call(f, op::CREATE);
    call(f, op::OPEN, num(0x42));
    ASSERT_EQ(f.error(), 0);
    call(f, op::NAME);
    EXPECT_EQ(f.popString(), path("T.QBF") + "\\!CARDS");
    call(f, op::OPEN, num(0x42));
    EXPECT_EQ(f.error(), 52);
    // A declaration that differs from the stored layout.
    FileObject& other = file(path("T\\!cards"));
    other.layout.fields[2].offset = 23;
    call(other, op::OPEN, num(0x42));
    EXPECT_NE(other.error(), 0);
}

// --- a WATCHed PUT checks the record as the writer; a dynamic INDEX is walked
// backwards over all its values; copies and renames onto files; extreme counts.
namespace {

// NUM LONG @0, CODE CSTRING(24) @4; keys: 1 NUM_KEY (unique), 2 DYN (dynamic INDEX).
constexpr uint16_t kCodeSize = 28;

TableDef codeLayout() {
    return norvala::testing::TableBuilder()
        .field(FieldType::Long, 4, "R:NUM")
        .field(FieldType::CString, 24, "R:CODE")
        .key("R:NUM_KEY", {"R:NUM"}, 0)
        .key("R:DYN", {}, key_attr::DynamicIndex | key_attr::Dup)
        .build(kCodeSize);
}

constexpr int kDyn = 2;

void codeRow(FileObject& f, int32_t n, const std::string& code) {
    f.record.assign(kCodeSize, 0);
    std::memcpy(f.record.data(), &n, 4);
    std::memcpy(f.record.data() + 4, code.data(), std::min<size_t>(23, code.size()));
}

}  // namespace

// A descending component over an empty CSTRING encodes as bytes 0xFF only;
// reading the index backwards from its end must still meet those entries.
TEST_F(DriverTest, DynamicIndexReadBackwardsIncludesTheHighestValues) {
    FileObject& f = file(path("CODES"));
    f.layout = codeLayout();
    call(f, op::CREATE);
    ASSERT_EQ(f.error(), 0);
    call(f, op::OPEN, num(0x42));
    ASSERT_EQ(f.error(), 0);
    const char* codes[] = {"b", "", "a", "c"};
    for (int i = 0; i < 4; ++i) {
        codeRow(f, i + 1, codes[i]);
        call(f, op::ADD);
        ASSERT_EQ(f.error(), 0);
    }
    f.pushString("-R:CODE");
    call(f, op::BUILDdyn, key(kDyn));
    ASSERT_EQ(f.error(), 0);
    // Descending: c, b, a, then the empty code last.
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{4, 1, 3, 2}));
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{2, 3, 1, 4}));
    EXPECT_EQ(call(f, op::RECORDSkey, key(kDyn)), 4);
}

// Station A reads a record under WATCH while another station (a second open
// file description of the same file) has already changed it in its cache and
// waits to commit until A's reader leaves. A's PUT must see the change once
// it is the writer, and refuse with 89 instead of writing over it.
TEST_F(DriverTest, WatchedPutChecksTheRecordOnceItIsTheWriter) {
    const std::string name = path("W");
    FileObject& a = created(name);
    const uint32_t rec = add(a, 1, "original");
    call(a, op::CLOSE);
    ASSERT_EQ(a.error(), 0);
    const std::string other = path("W_LINK.QBF");
    fs::create_hard_link(name + ".QBF", other);

    FileObject& w = opened(name);
    call(w, op::STREAM);  // keeps the reading access span of the GET open
    call(w, op::WATCH);
    call(w, op::GETfileptr, ptr(rec));
    ASSERT_EQ(w.error(), 0);

    std::unique_ptr<Table> b;
    ASSERT_EQ(Table::open(other, "", open_mode::ReadWrite | open_mode::DenyNone, nullptr, false, &b), 0);
    std::vector<uint8_t> image(b->recordSize());
    ASSERT_EQ(b->get(rec, image.data()), 0);
    std::memcpy(image.data() + 4, "changed by B        ", 20);
    ASSERT_EQ(b->put(rec, image.data()), 0);  // B holds the writer byte now
    int committed = -1;
    std::thread commitB([&] { committed = b->endOperation(); });  // waits for A's reader slot

    set(w, 1, "written by A");
    call(w, op::PUT);
    const int putResult = w.error();
    commitB.join();
    ASSERT_EQ(committed, 0);
    EXPECT_EQ(putResult, err::RecordChanged);
    call(w, op::FLUSH);
    b.reset();

    FileObject& check = opened(name);
    call(check, op::GETfileptr, ptr(rec));
    ASSERT_EQ(check.error(), 0);
    EXPECT_EQ(nameOf(check), "changed by B");
}

// Whole-file COPY onto its own name must not empty the file, and a whole-file
// RENAME onto the name of another file must not destroy that file.
TEST_F(DriverTest, WholeFileCopyOntoItselfAndRenameOntoAnotherFileLoseNothing) {
    FileObject& f = created(path("ONE"));
    add(f, 1, "kept");
    call(f, op::CLOSE);
    FileObject& g = created(path("TWO"));
    add(g, 2, "also kept");
    add(g, 3, "also kept");
    call(g, op::CLOSE);

    for (const std::string& same : {path("ONE"), (dir_ / "." / "ONE").string()}) {
        FileObject& self = file(path("ONE"));
        self.pushString(same);
        call(self, op::COPY);
        EXPECT_EQ(self.error(), 0) << same;
    }

    FileObject& r = file(path("ONE"));
    r.pushString(path("TWO"));
    call(r, op::RENAME);
    EXPECT_EQ(r.error(), err::AccessDenied);

    FileObject& one = opened(path("ONE"));
    EXPECT_EQ(call(one, op::RECORDSfile), 1);
    FileObject& two = opened(path("TWO"));
    EXPECT_EQ(call(two, op::RECORDSfile), 2);
}

// SKIP backwards by the most negative count moves as far as any other count
// that passes the start (its magnitude does not fit the count's type).
TEST_F(DriverTest, SkipByTheMostNegativeCountEndsQuietlyAtTheStart) {
    FileObject& f = created(path("SK"));
    for (int i = 1; i <= 3; ++i) add(f, i, "n" + std::to_string(i));
    std::vector<int32_t> after;
    for (int64_t count : {int64_t(-1000), std::numeric_limits<int64_t>::min()}) {
        call(f, op::SETfile);
        call(f, op::SKIP, num(count));
        EXPECT_EQ(f.error(), 0);
        call(f, op::NEXT);
        ASSERT_EQ(f.error(), 0) << count;
        after.push_back(numOf(f));
    }
    EXPECT_EQ(after[0], after[1]);
}

// Property indexes name fields (positive) and MEMOs (negative); the most
// negative index names nothing and must not be negated.
TEST_F(DriverTest, PropertyOfTheMostNegativeMemoIndexNamesNothing) {
    FileObject& f = created(path("PR"));
    for (int64_t index : {int64_t(-1), int64_t(-2), std::numeric_limits<int64_t>::min()}) {
        CallArgs a;
        a.property = 31929;  // size
        a.value = index;
        call(f, op::GET_PROPERTY, a);
        EXPECT_EQ(f.error(), 0) << index;
        EXPECT_EQ(f.popString(), index == -1 ? "100" : "") << index;
    }
}
