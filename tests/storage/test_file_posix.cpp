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

using namespace norvala::storage;

namespace {

constexpr uint64_t kLockBase = 0x80000000ull;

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
        auto f = fs().open(p, mode, &e);
        EXPECT_TRUE(f) << p << " errno " << e;
        return f;
    }

    static FileSystem& fs() { return posixFileSystem(); }

    // Runs body in a child process and returns its exit code.
    static int inChild(const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

}  // namespace

TEST_F(PosixFileTest, ReadWriteSizeTruncateSync) {
    auto f = open(path("a.qbf"), OpenMode{true, true, false});
    ASSERT_TRUE(f);
    const std::string data = "hello, file";
    ASSERT_EQ(0, f->write(100, data.data(), data.size()));
    uint64_t sz = 0;
    ASSERT_EQ(0, f->size(&sz));
    EXPECT_EQ(sz, 111u);
    char buf[64] = {};
    size_t got = 0;
    ASSERT_EQ(0, f->read(100, buf, sizeof buf, &got));
    EXPECT_EQ(got, data.size()) << "short read at the end of the file";
    EXPECT_EQ(std::string(buf, got), data);
    ASSERT_EQ(0, f->read(0, buf, 4, &got));
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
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
    EXPECT_FALSE(fs().open(dir_, OpenMode{}, &e));
    EXPECT_EQ(e, EISDIR);
    {
        auto f = open(path("m"), OpenMode{true, true, false});
        ASSERT_EQ(0, f->write(0, "abc", 3));
    }
    {
        auto ro = open(path("m"), OpenMode{});
        ASSERT_TRUE(ro);
        EXPECT_EQ(EBADF, ro->write(0, "x", 1));
        EXPECT_EQ(EBADF, ro->truncate(0));
        char c;
        size_t got;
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
    EXPECT_EQ(0, fs().syncDirectory(path("one")));
    EXPECT_EQ(0, fs().rename(path("one"), path("two")));
    EXPECT_FALSE(fs().exists(path("one")));
    EXPECT_TRUE(fs().exists(path("two")));
    EXPECT_EQ(ENOENT, fs().rename(path("one"), path("three")));
    EXPECT_EQ(0, fs().remove(path("two")));
    EXPECT_EQ(ENOENT, fs().remove(path("two")));
    EXPECT_EQ(ENOENT, fs().syncDirectory(dir_ + "/missing/x"));
    EXPECT_EQ(0, fs().syncDirectory("relative-name-in-cwd"));
}

TEST_F(PosixFileTest, FileWithoutWritePermissionOpensForReading) {
    { open(path("ro"), OpenMode{true, true, false})->write(0, "z", 1); }
    ASSERT_EQ(0, ::chmod(path("ro").c_str(), 0444));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    const std::string p = path("ro");
    // Run as an ordinary user: root may write any file.
    const int rc = inChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 9;
        int e = 0;
        if (posixFileSystem().open(p, OpenMode{true, false, false}, &e) || e != EACCES) return 1;
        auto f = posixFileSystem().open(p, OpenMode{}, &e);
        if (!f) return 2;
        char c = 0;
        size_t got = 0;
        if (f->read(0, &c, 1, &got) != 0 || got != 1 || c != 'z') return 3;
        if (!f->lock(kLockBase, 1, false)) return 4;  // shared locks only on such a file
        if (f->lock(kLockBase + 1, 1, true)) return 5;
        return 0;
    });
    if (rc == 9) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(rc, 0);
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
    EXPECT_FALSE(a->lock(kLockBase, 1023, true)) << "b's reader slot blocks all slots";
    b->unlock(kLockBase + 5, 1);
    EXPECT_TRUE(a->lock(kLockBase, 1023, true));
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

    mine->unlock(kLockBase + 1023, 1);
    EXPECT_EQ(0, inChild([&] {
        int e = 0;
        auto f = posixFileSystem().open(p, OpenMode{true, false, false}, &e);
        return f && f->lock(kLockBase + 1023, 1, true) ? 0 : 1;
    }));
}
