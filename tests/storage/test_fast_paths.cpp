// The engine's fast paths keep the behaviour of the plain ones: the
// writer's commit drains the readers slot by slot, and gives back every
// slot it took when it cannot finish; readers go on while the commit
// writes its commit area and are kept out only from its commit point until
// the re-stamped header is written; BUILD of an OEM table converts only
// the key's text per record and still leaves the last record in full; a
// key-order walk that steps a cursor and reuses the record it checked
// still sees every change, its own and another station's; a payload
// replaced in place leaves the same tree as a delete and an insert; BUILD
// of a table over one scan leaves what the builds key by key leave.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "storage/errors.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"
#include "test_driver_fixture.h"
#include "tests/support/temp_dir.h"

namespace fsys = std::filesystem;
using namespace norvala::storage;
using treetest::keyOf;

namespace {

struct TempDir : norvala::testing::TempDir {
    TempDir() : norvala::testing::TempDir("fast") {}
    // Another spelling of the same file: a handle of its own, as a second
    // station would have.
    std::string alias(const std::string& name, int n) const {
        fsys::path p = path();
        for (int i = 0; i < n; ++i) p /= ".";
        return (p / name).string();
    }
};

}  // namespace

TEST(ReaderDrain, FailedCommitGivesBackEverySlotItTook) {
    TempDir dir;
    PhysicalFile* w = treetest::openFile(posixFileSystem(), dir.file("d.qbf"));
    PhysicalFile* r = treetest::openFile(posixFileSystem(), dir.alias("d.qbf", 1));
    PhysicalFile* late = treetest::openFile(posixFileSystem(), dir.alias("d.qbf", 2));
    ASSERT_TRUE(w && r && late);
    w->setLockWait(20);
    late->setLockWait(0);
    ASSERT_EQ(0, r->beginSpan());  // a reader inside its span
    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(1), "x"}));
    EXPECT_EQ(w->endWriting(), err::AccessDenied);
    // The writer took the free slots one by one before it gave up: they
    // are free again for any other station.
    ASSERT_EQ(0, late->beginSpan());
    std::optional<Entry> e;
    ASSERT_EQ(0, late->findExact(keyOf(1), e));
    EXPECT_FALSE(e);
    ASSERT_EQ(0, late->endSpan());
    ASSERT_EQ(0, r->endSpan());
    EXPECT_EQ(0, late->close());
    EXPECT_EQ(0, r->close());
    EXPECT_EQ(0, w->close());
}

TEST(ReaderDrain, WaitingWriterKeepsNewReadersOutAndCommitsWhenTheLastLeaves) {
    TempDir dir;
    PhysicalFile* w = treetest::openFile(posixFileSystem(), dir.file("d.qbf"));
    PhysicalFile* r = treetest::openFile(posixFileSystem(), dir.alias("d.qbf", 1));
    PhysicalFile* late = treetest::openFile(posixFileSystem(), dir.alias("d.qbf", 2));
    ASSERT_TRUE(w && r && late);
    late->setLockWait(0);
    ASSERT_EQ(0, r->beginSpan());
    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(7), "seven"}));
    std::atomic<int> committed{-1};
    std::thread writer([&] { committed = w->endWriting(); });  // waits without limit
    // Once the writer holds every free slot, a reader arriving now is
    // refused instead of slipping in ahead of the commit.
    bool refused = false;
    for (int attempt = 0; attempt < 1000000 && !refused; ++attempt) {
        int rc = late->beginSpan();
        if (rc == err::AccessDenied) {
            refused = true;
        } else {
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(0, late->endSpan());
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(committed.load(), -1);  // still waiting for the reader inside
    ASSERT_EQ(0, r->endSpan());
    writer.join();
    EXPECT_EQ(committed.load(), 0);
    ASSERT_EQ(0, late->beginSpan());
    std::optional<Entry> e;
    ASSERT_EQ(0, late->findExact(keyOf(7), e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, "seven");
    ASSERT_EQ(0, late->endSpan());
    EXPECT_EQ(0, late->close());
    EXPECT_EQ(0, r->close());
    EXPECT_EQ(0, w->close());
}

namespace {

// The real file system with a hook that runs before every write: the test
// acts as another station at chosen moments of a commit. Being a file
// system object of its own, it also gives the writer a handle of its own.
class HookedFileSystem : public FileSystem {
public:
    std::function<void(uint64_t off, size_t len)> beforeWrite;
    std::function<void()> beforeSync;

    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        auto inner = posixFileSystem().open(path, mode, error);
        if (!inner) return nullptr;
        return std::make_unique<Hooked>(std::move(inner), *this);
    }
    int remove(const std::string& path) override { return posixFileSystem().remove(path); }
    int rename(const std::string& from, const std::string& to) override {
        return posixFileSystem().rename(from, to);
    }
    bool exists(const std::string& path) override { return posixFileSystem().exists(path); }
    int syncDirectory(const std::string& path) override { return posixFileSystem().syncDirectory(path); }

private:
    struct Hooked : File {
        std::unique_ptr<File> inner;
        HookedFileSystem& fs;
        Hooked(std::unique_ptr<File> f, HookedFileSystem& owner) : inner(std::move(f)), fs(owner) {}
        int read(uint64_t off, void* buf, size_t len, size_t* got) override { return inner->read(off, buf, len, got); }
        int write(uint64_t off, const void* buf, size_t len) override {
            if (fs.beforeWrite) fs.beforeWrite(off, len);
            return inner->write(off, buf, len);
        }
        int size(uint64_t* out) override { return inner->size(out); }
        int truncate(uint64_t len) override { return inner->truncate(len); }
        int sync() override {
            if (fs.beforeSync) fs.beforeSync();
            return inner->sync();
        }
        bool lock(uint64_t off, uint64_t len, bool exclusive) override { return inner->lock(off, len, exclusive); }
        void unlock(uint64_t off, uint64_t len) override { inner->unlock(off, len); }
    };
};

}  // namespace

TEST(ReaderDrain, ReadersAreKeptOutOnlyFromTheCommitPointToTheReStamp) {
    TempDir dir;
    HookedFileSystem hooked;
    PhysicalFile* w = treetest::openFile(hooked, dir.file("d.qbf"));
    PhysicalFile* r = treetest::openFile(posixFileSystem(), dir.file("d.qbf"));
    ASSERT_TRUE(w && r);
    ASSERT_NE(w, r);
    r->setLockWait(0);
    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(1), "old"}));
    ASSERT_EQ(0, w->endWriting());

    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(2), "new"}));
    int areaWrites = 0, areaReads = 0, headerWrites = 0, refusedAtHeader = 0;
    hooked.beforeWrite = [&](uint64_t off, size_t) {
        if (off == 0) {
            // The commit point and what follows: no reader comes in.
            ++headerWrites;
            if (r->beginSpan() == err::AccessDenied) ++refusedAtHeader;
            else r->endSpan();
            return;
        }
        if (headerWrites > 0) return;
        // The commit area: a reader comes in and sees the last commit.
        ++areaWrites;
        if (r->beginSpan() != 0) return;
        std::optional<Entry> one, two;
        if (r->findExact(keyOf(1), one) == 0 && r->findExact(keyOf(2), two) == 0 && one &&
            one->payload == "old" && !two)
            ++areaReads;
        r->endSpan();
    };
    // At each flush: whether a reader comes in, and what it sees.
    std::string atFlushes;
    hooked.beforeSync = [&] {
        if (r->beginSpan() != 0) {
            atFlushes += "-";
            return;
        }
        std::optional<Entry> two;
        atFlushes += r->findExact(keyOf(2), two) != 0 ? "?" : two ? "N" : "O";
        r->endSpan();
    };
    ASSERT_EQ(0, w->endWriting());
    hooked.beforeWrite = nullptr;
    hooked.beforeSync = nullptr;
    EXPECT_GT(areaWrites, 0);
    EXPECT_EQ(areaReads, areaWrites);
    EXPECT_GE(headerWrites, 2);  // the commit point, the new header, the re-stamp
    EXPECT_EQ(refusedAtHeader, headerWrites);
    // Before the commit point the old state; kept out while the header and
    // the pages in place are written; the new state while the re-stamped
    // header is flushed.
    EXPECT_EQ(atFlushes, "O--N");

    ASSERT_EQ(0, r->beginSpan());
    std::optional<Entry> e;
    ASSERT_EQ(0, r->findExact(keyOf(2), e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, "new");
    ASSERT_EQ(0, r->endSpan());
    EXPECT_TRUE(verifyTree(*r).ok());
    EXPECT_EQ(0, r->close());
    EXPECT_EQ(0, w->close());
}

namespace {

class OemBuild : public driver_test::DriverTest {};

}  // namespace

TEST_F(OemBuild, KeysComeFromConvertedTextAndTheBufferHoldsTheLastRecordInFull) {
    using driver_test::kNameKey;
    using driver_test::kNumKey;
    FileObject& f = created(path("O.QBF"));
    // Code page 1251: Яков, Абель, Иванов. APPEND leaves the keys to BUILD.
    const std::string names[] = {"\xDF\xEA\xEE\xE2", "\xC0\xE1\xE5\xEB\xFC", "\xC8\xE2\xE0\xED\xEE\xE2"};
    for (int i = 0; i < 3; ++i) {
        set(f, i + 1, names[i], 10 + i);
        call(f, op::APPEND);
        ASSERT_EQ(f.error(), 0);
    }
    const std::vector<uint8_t> lastImage = f.record;
    struct Case {
        int key;
        std::vector<int32_t> order;
    };
    // NUM_KEY holds no text (the name is converted for the buffer only);
    // NAME_KEY is built from the names in the program's code page.
    const Case cases[] = {{kNumKey, {1, 2, 3}}, {kNameKey, {2, 3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        set(f, 0, "");
        call(f, op::BUILDkey, key(c.key));
        ASSERT_EQ(f.error(), 0);
        EXPECT_EQ(f.record, lastImage);  // the last record scanned, as the program wrote it
        call(f, op::SETkey, key(c.key));
        EXPECT_EQ(readAll(f), c.order);
    }
    // The built key finds a name however it is written, as one ADD would.
    set(f, 0, "\xC8\xC2\xC0\xCD\xCE\xC2");  // ИВАНОВ
    call(f, op::GETfilekey, key(kNameKey));
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(numOf(f), 3);
    EXPECT_EQ(nameOf(f), names[2]);
}

TEST_F(OemBuild, KeyWalkSeesChangesMadeBetweenItsSteps) {
    using driver_test::kNumKey;
    FileObject& a = created(path("W.QBF"));
    uint32_t rec[5] = {};
    for (int i = 1; i <= 4; ++i) rec[i] = add(a, i, "name" + std::to_string(i));
    FileObject& b = opened((dir_ / "." / "W.QBF").string());  // another station
    call(a, op::SETkey, key(kNumKey));
    call(a, op::NEXT);
    ASSERT_EQ(a.error(), 0);
    EXPECT_EQ(numOf(a), 1);
    // Another station rewrites record 1 and deletes record 2.
    call(b, op::GETfileptr, ptr(rec[1]));
    ASSERT_EQ(b.error(), 0);
    set(b, 1, "changed");
    call(b, op::PUT);
    ASSERT_EQ(b.error(), 0);
    call(b, op::GETfileptr, ptr(rec[2]));
    call(b, op::DELETE);
    ASSERT_EQ(b.error(), 0);
    // The record the walk checked and read last is read as stored now.
    call(a, op::GETfileptr, ptr(rec[1]));
    ASSERT_EQ(a.error(), 0);
    EXPECT_EQ(nameOf(a), "changed");
    // The walk goes on from its position and skips the deleted record.
    call(a, op::NEXT);
    ASSERT_EQ(a.error(), 0);
    EXPECT_EQ(numOf(a), 3);
    // Its own change between two reads of one record.
    call(a, op::GETfileptr, ptr(rec[1]));
    set(a, 1, "mine");
    call(a, op::PUT);
    ASSERT_EQ(a.error(), 0);
    call(a, op::GETfileptr, ptr(rec[1]));
    EXPECT_EQ(nameOf(a), "mine");
    call(a, op::SETkey, key(kNumKey));
    EXPECT_EQ(readAll(a), (std::vector<int32_t>{1, 3, 4}));
    call(a, op::SETkey, key(kNumKey));
    EXPECT_EQ(readAll(a, op::PREVIOUS), (std::vector<int32_t>{4, 3, 1}));
}

TEST(StoreInPlace, ReplacesInsertsAndSplitsLikeDeleteAndInsert) {
    TempDir dir;
    PhysicalFile* f = treetest::openFile(posixFileSystem(), dir.file("s.qbf"));
    ASSERT_TRUE(f);
    ASSERT_EQ(0, f->beginWriting());
    std::map<Bytes, Bytes> want;
    for (uint32_t i = 0; i < 60; ++i) {
        ASSERT_EQ(0, f->insert(Entry{keyOf(i), Bytes(100, 'a')}));
        want[keyOf(i)] = Bytes(100, 'a');
    }
    ASSERT_EQ(0, f->endWriting());
    // An equal payload changes nothing, so nothing is left to commit.
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->store(Entry{keyOf(5), Bytes(100, 'a')}));
    EXPECT_FALSE(f->hasChanges());
    struct Case {
        uint32_t key;
        size_t size;
        char fill;
    };
    // Same size, shorter, a missing key (inserted), and payloads large
    // enough that their pages must split.
    const Case cases[] = {{5, 100, 'b'}, {6, 3, 'c'}, {1000, 50, 'd'}, {7, 9000, 'e'}, {8, 9000, 'f'},
                          {9, 9000, 'g'}, {0, 12000, 'h'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(0, f->store(Entry{keyOf(c.key), Bytes(c.size, c.fill)}));
        want[keyOf(c.key)] = Bytes(c.size, c.fill);
    }
    EXPECT_EQ(f->store(Entry{keyOf(1), Bytes(kMaxEntryBytes, 'x')}), ierr::EntryTooLong);
    EXPECT_EQ(treetest::contents(*f), want);
    ASSERT_EQ(0, f->endWriting());
    EXPECT_TRUE(verify(*f).empty());
    EXPECT_EQ(treetest::contents(*f), want);
    ASSERT_EQ(0, f->endSpan());
    // Not writing: refused like an insert.
    EXPECT_EQ(f->store(Entry{keyOf(2), "z"}), ierr::InsertNotWriting);
    EXPECT_EQ(0, f->close());
}

TEST_F(OemBuild, TableBuildInOneScanLeavesWhatKeyByKeyBuildsLeave) {
    using driver_test::kDeptKey;
    using driver_test::kNameKey;
    using driver_test::kNumKey;
    FileObject& whole = created(path("WHOLE.QBF"));
    FileObject& each = created(path("EACH.QBF"));
    // Cards added with their keys, then appended ones (keys left to BUILD),
    // one of them repeating a number of the unique NUM_KEY.
    const struct {
        int32_t num;
        const char* name;
        int32_t dept;
        bool append;
    } rows[] = {{5, "\xC8\xE2\xE0\xED\xEE\xE2", 2, false}, {3, "\xC0\xE1\xE5\xEB\xFC", 1, false},
                {9, "\xDF\xEA\xEE\xE2", 2, true},         {1, "\xE1\xE5\xEB\xFB\xE9", 3, true},
                {3, "Smith", 1, true},                      {7, "\xC0\xE1\xE5\xEB\xFC", 0, true}};
    for (FileObject* f : {&whole, &each}) {
        for (const auto& r : rows) {
            set(*f, r.num, r.name, r.dept);
            call(*f, r.append ? op::APPEND : op::ADD);
            ASSERT_EQ(f->error(), 0);
        }
        set(*f, 0, "");
    }
    call(whole, op::BUILDfile);
    const int wholeError = whole.error();
    int eachError = 0;
    for (int k : {kNumKey, kNameKey, kDeptKey}) {
        call(each, op::BUILDkey, key(k));
        if (each.error() != 0 && eachError == 0) eachError = each.error();
    }
    EXPECT_EQ(wholeError, err::DuplicateKey);
    EXPECT_EQ(wholeError, eachError);
    EXPECT_EQ(whole.record, each.record);  // the last record scanned
    EXPECT_EQ(nameOf(whole), "\xC0\xE1\xE5\xEB\xFC");
    EXPECT_EQ(call(whole, op::RECORDSkey, key(kNameKey)), 6);
    EXPECT_EQ(call(whole, op::RECORDSkey, key(kNumKey)), 5);  // one number twice
    for (int k : {kNumKey, kNameKey, kDeptKey}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(call(whole, op::RECORDSkey, key(k)), call(each, op::RECORDSkey, key(k)));
        call(whole, op::SETkey, key(k));
        call(each, op::SETkey, key(k));
        EXPECT_EQ(readAll(whole), readAll(each));
    }
    // The conflict stays the unique key's rebuild point on both: a second
    // BUILD reports it again.
    call(whole, op::BUILDfile);
    EXPECT_EQ(whole.error(), err::DuplicateKey);
}
