// The engine's fast paths keep the behaviour of the plain ones: the
// writer's commit drains the readers slot by slot, and gives back every
// slot it took when it cannot finish.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "storage/errors.h"
#include "storage/physical_file.h"
#include "support_tree_util.h"

namespace fsys = std::filesystem;
using namespace norvala::storage;
using treetest::keyOf;

namespace {

struct TempDir {
    fsys::path path;
    TempDir() {
        std::string tmpl = (fsys::temp_directory_path() / "norvala-fast-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fsys::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // Another spelling of the same file: a handle of its own, as a second
    // station would have.
    std::string alias(const std::string& name, int n) const {
        fsys::path p = path;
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
