// The POSIX file layer: I/O, names, and open-file-description locks between
// processes and between handles of one process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "storage/file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

using namespace norvala::storage;

namespace {

// The lock offsets start at 2 GiB, far past the few bytes these tests write. POSIX allows locks
// beyond the end of a file, so the locked bytes and the data never meet.
constexpr uint64_t kLockBase = 0x80000000ull;

// Each test works in a temporary directory of its own. open() reports a failed open with its errno
// but still returns the null pointer, so a test that goes on to use the handle must check it
// first.
class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("posix");
        dir_ = tmp_->path().string();
    }
    void TearDown() override { tmp_.reset(); }
    std::unique_ptr<norvala::testing::TempDir> tmp_;

    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::unique_ptr<File> open(const std::string& p, OpenMode mode) {
        int e = -1;
        // The errno variable starts at -1, so the failure message shows when open gave no error
        // code.
        auto f = fs().open(p, mode, &e);
        EXPECT_TRUE(f) << p << " errno " << e;
        return f;
    }

    static FileSystem& fs() { return posixFileSystem(); }

    // Runs body in a child process and returns its exit code.
    static int inChild(const std::function<int()>& body) {
        // The child leaves through _exit, which skips atexit handlers and the destructors of the
        // copied fixture. Otherwise the child could remove the temporary directory that the parent
        // still uses. Handles local to body are closed before that, when body returns.
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal gives -1, which no exit code can equal, so a crash is not
        // mistaken for a failed check.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

}  // namespace

TEST_F(PosixFileTest, ReadWriteSizeTruncateSync) {
    // The three flags act as write, create and truncate; an empty OpenMode{} opens for reading.
    auto f = open(path("a.qbf"), OpenMode{true, true, false});
    ASSERT_TRUE(f);
    const std::string data = "hello, file";
    // Writing 11 bytes at offset 100 of an empty file leaves a hole before them, so the size
    // becomes 100 + 11 = 111.
    ASSERT_EQ(0, f->write(100, data.data(), data.size()));
    uint64_t sz = 0;
    ASSERT_EQ(0, f->size(&sz));
    EXPECT_EQ(sz, 111u);
    char buf[64] = {};
    size_t got = 0;
    ASSERT_EQ(0, f->read(100, buf, sizeof buf, &got));
    EXPECT_EQ(got, data.size()) << "short read at the end of the file";
    EXPECT_EQ(std::string(buf, got), data);
    // The hole reads back as zero bytes.
    ASSERT_EQ(0, f->read(0, buf, 4, &got));
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    // A read wholly past the end succeeds with a count of 0, so callers must look at got and not
    // just at the return value.
    ASSERT_EQ(0, f->read(5000, buf, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(0, f->sync());
    ASSERT_EQ(0, f->truncate(102));
    ASSERT_EQ(0, f->size(&sz));
    EXPECT_EQ(sz, 102u);
}

TEST_F(PosixFileTest, OpenModes) {
    int e = 0;
    EXPECT_FALSE(fs().open(path("none"), OpenMode{true, false, false}, &e));
    EXPECT_EQ(e, ENOENT);
    EXPECT_FALSE(fs().open(dir_ + "/no/such/dir/x", OpenMode{true, true, false}, &e));
    EXPECT_EQ(e, ENOENT);
    // A directory is refused even for reading.
    EXPECT_FALSE(fs().open(dir_, OpenMode{}, &e));
    EXPECT_EQ(e, EISDIR);
    {
        auto f = open(path("m"), OpenMode{true, true, false});
        ASSERT_EQ(0, f->write(0, "abc", 3));
    }
    {
        auto ro = open(path("m"), OpenMode{});
        ASSERT_TRUE(ro);
        // The refusal has to follow the mode asked for: a read handle on a file the user may write
        // can still take exclusive locks, so its descriptor alone would not stop a write.
        EXPECT_EQ(EBADF, ro->write(0, "x", 1));
        EXPECT_EQ(EBADF, ro->truncate(0));
        char c;
        size_t got;
        // The last of the three bytes is still there, so the refused write and truncate changed
        // nothing.
        EXPECT_EQ(0, ro->read(2, &c, 1, &got));
        EXPECT_EQ(c, 'c');
    }
    auto again = open(path("m"), OpenMode{true, true, false});
    uint64_t sz = 0;
    again->size(&sz);
    EXPECT_EQ(sz, 3u) << "create keeps an existing file";
    auto fresh = open(path("m"), OpenMode{true, true, true});
    fresh->size(&sz);
    EXPECT_EQ(sz, 0u) << "truncate recreates it empty";
}

TEST_F(PosixFileTest, NamesRenameRemoveAndDirectorySync) {
    { open(path("one"), OpenMode{true, true, false}); }
    EXPECT_TRUE(fs().exists(path("one")));
    // The argument names an entry, and the directory that holds it is synced. The entry itself
    // need not exist, as the bare relative name below shows; a missing directory gives ENOENT.
    EXPECT_EQ(0, fs().syncDirectory(path("one")));
    EXPECT_EQ(0, fs().rename(path("one"), path("two")));
    EXPECT_FALSE(fs().exists(path("one")));
    EXPECT_TRUE(fs().exists(path("two")));
    EXPECT_EQ(ENOENT, fs().rename(path("one"), path("three")));
    EXPECT_EQ(0, fs().remove(path("two")));
    EXPECT_EQ(ENOENT, fs().remove(path("two")));
    EXPECT_EQ(ENOENT, fs().syncDirectory(dir_ + "/missing/x"));
    // A name without a slash has no directory part and stands for the current directory.
    EXPECT_EQ(0, fs().syncDirectory("relative-name-in-cwd"));
}

TEST_F(PosixFileTest, FileWithoutWritePermissionOpensForReadingWithSharedLocksOnly) {
    { open(path("ro"), OpenMode{true, true, false})->write(0, "z", 1); }
    ASSERT_EQ(0, ::chmod(path("ro").c_str(), 0444));
    // The other user must be able to pass through the directory, or the opens would fail there and
    // not on the mode of the file.
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    const std::string p = path("ro");
    // An ordinary user, whom the permissions bind.
    const std::string failed = norvala::test::asOrdinaryUser([&]() -> std::string {
        int e = 0;
        if (posixFileSystem().open(p, OpenMode{true, false, false}, &e) || e != EACCES)
            return "a write open gave errno " + std::to_string(e);
        auto f = posixFileSystem().open(p, OpenMode{}, &e);
        if (!f) return "the read open failed: " + std::to_string(e);
        std::string out;
        char c = 0;
        size_t got = 0;
        if (f->read(0, &c, 1, &got) != 0 || got != 1 || c != 'z') out += "not read; ";
        // A POSIX write lock needs a descriptor open for writing, which this user cannot get on a
        // 0444 file.
        if (f->exclusiveLocks()) out += "claims write locks; ";
        if (f->tryLock(kLockBase, 1, false) != 0) out += "no shared lock; ";
        // Refused because the descriptor cannot hold it: not "held elsewhere".
        if (f->tryLock(kLockBase + 1, 1, true) != EBADF) out += "a write lock is not EBADF; ";
        return out;
    });
    EXPECT_EQ("", failed);
}

TEST_F(PosixFileTest, TryLockTellsAConflictFromAFailure) {
    { open(path("t"), OpenMode{true, true, false}); }
    auto a = open(path("t"), OpenMode{true, false, false});
    auto b = open(path("t"), OpenMode{});
    EXPECT_TRUE(b->exclusiveLocks()) << "a file it may write opens for both even to read";
    ASSERT_EQ(0, a->tryLock(kLockBase + 1023, 1, true));
    // An exclusive lock held elsewhere blocks exclusive and shared requests alike, with EAGAIN.
    // The byte next to it stays free.
    EXPECT_EQ(EAGAIN, b->tryLock(kLockBase + 1023, 1, true));
    EXPECT_EQ(EAGAIN, b->tryLock(kLockBase + 1023, 1, false));
    EXPECT_EQ(0, b->tryLock(kLockBase + 1022, 1, false));
    // The offset is one more than a signed 64-bit file offset can hold, so it must be refused and
    // not wrap to a negative value.
    EXPECT_EQ(EINVAL, b->tryLock(uint64_t(INT64_MAX) + 1, 1, true));
}

TEST_F(PosixFileTest, AppendingHandlesNeverOverwriteEachOther) {
    OpenMode append{true, true, false};
    append.append = true;
    auto a = open(path("log"), append);
    auto b = open(path("log"), append);
    // Both think the file is empty; each write still lands at the end.
    ASSERT_EQ(0, a->write(0, "first\n", 6));
    // The offset 0 is ignored for appending: this write lands at byte 6 and the next at 13, giving
    // 19 bytes in total. Reads still honour their offset.
    ASSERT_EQ(0, b->write(0, "second\n", 7));
    ASSERT_EQ(0, a->write(0, "third\n", 6));
    char buf[64] = {};
    size_t got = 0;
    ASSERT_EQ(0, a->read(0, buf, sizeof buf, &got));
    EXPECT_EQ("first\nsecond\nthird\n", std::string(buf, got));
}

TEST_F(PosixFileTest, NewFileCreationRefusesAnExistingNameOrLink) {
    OpenMode fresh{true, true, false};
    fresh.createNew = true;
    int e = 0;
    auto f = fs().open(path("new"), fresh, &e);
    ASSERT_TRUE(f) << e;
    struct stat st {};
    ASSERT_EQ(0, ::stat(path("new").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << "only its owner may read it";
    EXPECT_FALSE(fs().open(path("new"), fresh, &e));
    EXPECT_EQ(EEXIST, e);
    { open(path("victim"), OpenMode{true, true, false})->write(0, "keep", 4); }
    // Exclusive creation must fail on the link itself. Following it would open the victim file, or
    // for the dangling link create its target.
    ASSERT_EQ(0, ::symlink(path("victim").c_str(), path("link").c_str()));
    EXPECT_FALSE(fs().open(path("link"), fresh, &e));
    EXPECT_EQ(EEXIST, e);
    ASSERT_EQ(0, ::symlink(path("nowhere").c_str(), path("dangling").c_str()));
    EXPECT_FALSE(fs().open(path("dangling"), fresh, &e)) << "a dangling link is not followed";
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
    uint64_t sz = 0;
    // The four bytes written earlier are intact, so the refused open did not truncate through the
    // link.
    open(path("victim"), OpenMode{})->size(&sz);
    EXPECT_EQ(4u, sz);
}

TEST_F(PosixFileTest, TwoHandlesOfOneProcessConflict) {
    { open(path("l"), OpenMode{true, true, false}); }
    auto a = open(path("l"), OpenMode{true, false, false});
    auto b = open(path("l"), OpenMode{});  // read-only handles take exclusive slots too
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->lock(kLockBase + 1023, 1, true));
    EXPECT_FALSE(b->lock(kLockBase + 1023, 1, true));
    EXPECT_FALSE(b->lock(kLockBase + 1023, 1, false));
    EXPECT_TRUE(b->lock(kLockBase + 5, 1, true));
    // The range covers slots 0 to 1022, and one conflicting byte, slot 5, refuses the whole
    // request. Slot 1023 lies outside it and is already held by a.
    EXPECT_FALSE(a->lock(kLockBase, 1023, true)) << "b's reader slot blocks all slots";
    b->unlock(kLockBase + 5, 1);
    EXPECT_TRUE(a->lock(kLockBase, 1023, true));
    // One call releases both of a's locks, slots 0 to 1022 and slot 1023, though they were taken
    // separately.
    a->unlock(kLockBase, 1024);
    EXPECT_TRUE(b->lock(kLockBase + 1023, 1, true));
}

TEST_F(PosixFileTest, ClosingOneHandleKeepsTheOthersLocks) {
    { open(path("c"), OpenMode{true, true, false}); }
    auto holder = open(path("c"), OpenMode{true, false, false});
    ASSERT_TRUE(holder->lock(kLockBase + 1024 + 7, 1, true));
    {
        // With process-owned locks this close would drop holder's lock.
        auto other = open(path("c"), OpenMode{});
        EXPECT_FALSE(other->lock(kLockBase + 1024 + 7, 1, true));
    }
    auto probe = open(path("c"), OpenMode{});
    // Even a shared request is refused, which shows that the holder's exclusive lock outlived the
    // closing of the other handle.
    EXPECT_FALSE(probe->lock(kLockBase + 1024 + 7, 1, false));
    holder.reset();
    EXPECT_TRUE(probe->lock(kLockBase + 1024 + 7, 1, true)) << "closing the holder releases its lock";
}

TEST_F(PosixFileTest, LocksBetweenProcesses) {
    { open(path("p"), OpenMode{true, true, false}); }
    const std::string p = path("p");
    auto mine = open(p, OpenMode{true, false, false});
    ASSERT_TRUE(mine->lock(kLockBase + 1023, 1, true));
    ASSERT_TRUE(mine->lock(kLockBase + 3, 1, false));

    // Exit codes: 0 as expected, 1 to 9 for the failing check.
    const int rc = inChild([&] {
        int e = 0;
        auto f = posixFileSystem().open(p, OpenMode{}, &e);
        if (!f) return 1;
        if (f->lock(kLockBase + 1023, 1, true)) return 2;  // writer byte taken
        if (f->lock(kLockBase + 3, 1, true)) return 3;     // shared held elsewhere
        if (!f->lock(kLockBase + 3, 1, false)) return 4;   // shared with shared
        if (!f->lock(kLockBase + 4, 1, true)) return 5;    // a free slot
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // The child's locks died with it.
    EXPECT_TRUE(mine->lock(kLockBase + 4, 1, true));

    // Just the writer byte is released. The second child, with a fresh handle, can now take it
    // although the parent's other locks remain.
    mine->unlock(kLockBase + 1023, 1);
    EXPECT_EQ(0, inChild([&] {
        int e = 0;
        auto f = posixFileSystem().open(p, OpenMode{true, false, false}, &e);
        return f && f->lock(kLockBase + 1023, 1, true) ? 0 : 1;
    }));
}
