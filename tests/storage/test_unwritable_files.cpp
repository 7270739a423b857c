// A data file the user may not write, and locks the file system cannot
// give: a reader opens such a file for reading with shared locks only, a
// write open is refused as access denied, and a lock that fails for any
// reason but another holder is an error at once, never a wait.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "test_driver_fixture.h"
#include "tests/support/child_process.h"

using namespace driver_test;
using norvala::test::asOrdinaryUser;
using norvala::test::inChild;

namespace {

constexpr uint32_t kReadShared = open_mode::ReadOnly | open_mode::DenyNone;
constexpr uint32_t kWriteShared = open_mode::ReadWrite | open_mode::DenyNone;

Bytes keyOf(int i) { return "k" + std::to_string(1000 + i); }

// A file with `n` entries k1000... through the physical layer.
int fill(const std::string& name, int n, FileSystem* fs = nullptr) {
    PhysicalFile* f = nullptr;
    if (int rc = PhysicalFile::open(name, kWriteShared | open_mode::Create, "", &f, fs)) return rc;
    int rc = f->beginWriting();
    for (int i = 0; i < n && rc == 0; ++i) rc = f->insert(Entry{keyOf(i), "v" + std::to_string(i)});
    if (rc == 0) rc = f->endWriting();
    f->close();
    return rc;
}

class UnwritableFileTest : public DriverTest {};

TEST_F(UnwritableFileTest, ReaderOpensForReadingAndAWriteOpenIsAccessDenied) {
    const std::string name = path("RO.QBF");
    ASSERT_EQ(0, fill(name, 50));
    ASSERT_EQ(0, ::chmod(name.c_str(), 0444));
    const std::string failed = asOrdinaryUser([&]() -> std::string {
        std::string out;
        PhysicalFile* f = nullptr;
        int rc = PhysicalFile::open(name, kWriteShared, "", &f);
        if (rc != err::AccessDenied) out += "write open gave " + std::to_string(rc) + "; ";
        if (f) f->close();
        f = nullptr;
        rc = PhysicalFile::open(name, kReadShared, "", &f);
        if (rc != 0) return out + "read open gave " + std::to_string(rc);
        for (int i = 0; i < 50; i += 7) {
            std::optional<Entry> e;
            if (f->findExact(keyOf(i), e) != 0 || !e || e->payload != "v" + std::to_string(i))
                out += "entry " + std::to_string(i) + " not read; ";
        }
        f->endSpan();
        if (f->beginWriting() != err::AccessDenied) out += "writing was begun; ";
        if (f->close() != 0) out += "close failed; ";
        return out;
    });
    EXPECT_EQ("", failed);
}

// The reader's slot, taken shared on its read-only descriptor, still keeps
// a writer's commit out while the reader is inside its access span.
TEST_F(UnwritableFileTest, SharedReaderSlotKeepsAWritersCommitOut) {
    const std::string name = path("SLOT.QBF");
    ASSERT_EQ(0, fill(name, 5));
    ASSERT_EQ(0, ::chmod(name.c_str(), 0444));
    int ready[2], go[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(go));
    norvala::test::Child child(
        [&]() -> std::string {
            ::close(ready[0]);
            ::close(go[1]);
            PhysicalFile* f = nullptr;
            if (int rc = PhysicalFile::open(name, kReadShared, "", &f)) return "open gave " + std::to_string(rc);
            std::optional<Entry> e;
            const int rc = f->findExact(keyOf(1), e);  // the span begins and stays
            const char c = rc == 0 && e ? 'r' : 'x';
            if (::write(ready[1], &c, 1) != 1) return "no signal";
            char w;
            if (::read(go[0], &w, 1) != 1) return "no go";
            f->endSpan();
            f->close();
            return c == 'r' ? "" : "the reader read nothing";
        },
        {true, 60});
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    EXPECT_EQ('r', c);
    // The writer may write the file again (the reader keeps its descriptor).
    ASSERT_EQ(0, ::chmod(name.c_str(), 0644));
    PhysicalFile* w = nullptr;
    ASSERT_EQ(0, PhysicalFile::open(name, kWriteShared, "", &w));
    w->setLockWait(300);
    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(100), "late"}));
    EXPECT_EQ(err::AccessDenied, w->endWriting()) << "committed while a reader was inside its span";
    ASSERT_EQ(1, ::write(go[1], "g", 1));
    EXPECT_EQ("", child.wait());
    w->setLockWait(-1);
    ASSERT_EQ(0, w->beginWriting());
    ASSERT_EQ(0, w->insert(Entry{keyOf(100), "late"}));
    EXPECT_EQ(0, w->endWriting());
    std::optional<Entry> e;
    ASSERT_EQ(0, w->findExact(keyOf(100), e));
    EXPECT_TRUE(e.has_value());
    w->endSpan();
    w->close();
    ::close(ready[0]);
    ::close(go[1]);
}

TEST_F(UnwritableFileTest, DriverOpenOfAFileItMayNotWrite) {
    {
        FileObject& f = created(path("CARS"));
        add(f, 1, "one");
        add(f, 2, "two");
        call(f, op::CLOSE);
    }
    ASSERT_EQ(0, ::chmod(path("CARS.QBF").c_str(), 0444));
    const std::string failed = asOrdinaryUser([&]() -> std::string {
        std::string out;
        FileObject& w = file(path("CARS"));
        call(w, op::OPEN, num(access_mode::ReadWrite | access_mode::DenyNone));
        if (w.error() != err::AccessDenied) out += "write open gave " + std::to_string(w.error()) + "; ";
        FileObject& r = file(path("CARS"));
        call(r, op::OPEN, num(access_mode::ReadOnly | access_mode::DenyNone));
        if (r.error() != 0) return out + "read open gave " + std::to_string(r.error());
        if (call(r, op::RECORDSfile) != 2) out += "record count wrong; ";
        call(r, op::SETkey, key(kNumKey));
        call(r, op::NEXT);
        if (r.error() != 0 || numOf(r) != 1) out += "first record not read; ";
        // A hold on a file it may only read: granted (shared), then released.
        call(r, op::HOLDfilesec, num(1));
        call(r, op::NEXT);
        if (r.error() != 0 || numOf(r) != 2) out += "held read gave " + std::to_string(r.error()) + "; ";
        call(r, op::RELEASE);
        // Denying others cannot be promised on such a file.
        FileObject& x = file(path("CARS"));
        call(r, op::CLOSE);
        call(x, op::OPEN, num(access_mode::ReadOnly | access_mode::DenyAll));
        if (x.error() != err::AccessDenied) out += "exclusive open gave " + std::to_string(x.error()) + "; ";
        return out;
    });
    EXPECT_EQ("", failed);
}

// A lock the file system cannot give (no lock support, a broken handle)
// ends the open, the read and the hold with that error at once.
TEST_F(UnwritableFileTest, LockThatCannotBeTakenIsAnErrorAtOnce) {
    FaultFileSystem fs;
    ASSERT_EQ(0, fill("L.QBF", 10, &fs));
    // Run in a child with a time limit: a wait for a lock that never comes
    // ends there as a failure.
    const std::string failed = inChild(
        [&]() -> std::string {
            std::string out;
            fs.failLocks("L.QBF", ENOLCK);
            PhysicalFile* f = nullptr;
            int rc = PhysicalFile::open("L.QBF", kReadShared, "", &f, &fs);
            if (rc != ENOLCK) out += "open gave " + std::to_string(rc) + "; ";
            if (f) f->close();
            f = nullptr;
            fs.failLocks("L.QBF", 0);
            if ((rc = PhysicalFile::open("L.QBF", kWriteShared, "", &f, &fs)) != 0)
                return out + "open without the fault gave " + std::to_string(rc);
            fs.failLocks("L.QBF", EINVAL);
            std::optional<Entry> e;
            if ((rc = f->findExact(keyOf(1), e)) != EINVAL) out += "read gave " + std::to_string(rc) + "; ";
            if ((rc = f->beginWriting()) != EINVAL) out += "writing gave " + std::to_string(rc) + "; ";
            int error = 0;
            if (f->lockIdentifiers(7, 1, &error) || error != EINVAL)
                out += "identifier lock gave " + std::to_string(error) + "; ";
            fs.failLocks("L.QBF", 0);
            f->discard();
            if (f->findExact(keyOf(1), e) != 0 || !e) out += "not read once locks work again; ";
            f->endSpan();
            f->close();
            return out;
        },
        {false, 20});
    EXPECT_EQ("", failed);
}

TEST_F(UnwritableFileTest, HoldAndLockWithoutWorkingLocksFailAtOnce) {
    FaultFileSystem fs;
    setDriverFileSystem(&fs);
    {
        FileObject& f = created("H");
        add(f, 1, "one");
        call(f, op::CLOSE);
    }
    const std::string failed = inChild(
        [&]() -> std::string {
            std::string out;
            FileObject& f = opened("H");
            call(f, op::SETkey, key(kNumKey));
            // The access spans work; the record and table lock bytes fail.
            fs.failLocks("H.QBF", ENOLCK, 0x80000000ull + 1024);
            // Without a limit, a hold that took this for another holder
            // would wait for ever.
            call(f, op::HOLDfile);
            call(f, op::NEXT);
            if (f.error() != ENOLCK) out += "held read gave " + std::to_string(f.error()) + "; ";
            call(f, op::LOCKfile);
            if (f.error() != ENOLCK) out += "LOCK gave " + std::to_string(f.error()) + "; ";
            fs.failLocks("H.QBF", 0);
            call(f, op::CLOSE);
            return out;
        },
        {false, 20});
    setDriverFileSystem(nullptr);
    EXPECT_EQ("", failed);
}

TEST_F(UnwritableFileTest, FaultFileSystemModelsAFileThatMayNotBeWritten) {
    FaultFileSystem fs;
    ASSERT_EQ(0, fill("P.QBF", 3, &fs));
    fs.setWritable("P.QBF", false);
    int e = 0;
    EXPECT_FALSE(fs.open("P.QBF", OpenMode{true, false, false}, &e));
    EXPECT_EQ(EACCES, e);
    auto h = fs.open("P.QBF", OpenMode{}, &e);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->exclusiveLocks());
    EXPECT_EQ(EBADF, h->tryLock(0x80000000ull, 1, true));
    EXPECT_EQ(0, h->tryLock(0x80000000ull, 1, false));
    h.reset();
    PhysicalFile* f = nullptr;
    EXPECT_EQ(err::AccessDenied, PhysicalFile::open("P.QBF", kWriteShared, "", &f, &fs));
    ASSERT_EQ(0, PhysicalFile::open("P.QBF", kReadShared, "", &f, &fs));
    std::optional<Entry> got;
    EXPECT_EQ(0, f->findExact(keyOf(2), got));
    EXPECT_TRUE(got.has_value());
    EXPECT_TRUE(f->lockIdentifiers(5)) << "a reader holds its records shared";
    f->endSpan();
    EXPECT_EQ(0, f->close());
    fs.setWritable("P.QBF", true);
    ASSERT_EQ(0, PhysicalFile::open("P.QBF", kWriteShared, "", &f, &fs)) << "writable again";
    f->close();
}

}  // namespace
