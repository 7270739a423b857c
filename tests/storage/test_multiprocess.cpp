// Several processes share one file on the real file system through its
// lock bytes: writers take turns, readers run beside them and always see a
// committed state, and no commit is lost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;
namespace fsys = std::filesystem;

namespace {

constexpr int kWriters = 3;
constexpr int kReaders = 2;
constexpr int kCommits = 25;

Bytes number(uint32_t n) { return std::to_string(n); }

// One commit of a writer: a new entry and the counter raised by one, so a
// committed state always has exactly `count` entries under "w".
int writeOnce(PhysicalFile& f, int writer, int i) {
    int rc = f.beginWriting();
    if (rc) return rc;
    std::optional<Entry> count;
    rc = f.findExact("count", count);
    if (rc) return rc;
    uint32_t n = count ? uint32_t(std::stoul(count->payload)) : 0;
    if (count && (rc = f.remove("count"))) return rc;
    if ((rc = f.insert(Entry{"count", number(n + 1)}))) return rc;
    Bytes filler(200 + (i * 37) % 900, char('a' + writer));
    if ((rc = f.insert(Entry{"w" + std::to_string(writer) + "-" + treetest::keyOf(uint32_t(i)), filler}))) return rc;
    return f.endWriting();
}

// A reader's look: the counter and the entries agree.
int readOnce(PhysicalFile& f, uint32_t* seen) {
    std::optional<Entry> count;
    int rc = f.findExact("count", count);
    if (rc) return rc;
    uint32_t entries = 0;
    rc = f.forEachFrom("w", PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        if (e.key[0] != 'w') return false;
        ++entries;
        return true;
    });
    if (rc) return rc;
    f.endSpan();
    uint32_t n = count ? uint32_t(std::stoul(count->payload)) : 0;
    if (n != entries) return 1000;
    if (n < *seen) return 1001;  // a committed state never goes back
    *seen = n;
    return 0;
}

int child(const std::string& name, int role) {
    PhysicalFile* f = nullptr;
    int rc = PhysicalFile::open(name, treetest::kSharedCreate, "", &f);
    if (rc) return 100;
    if (role < kWriters) {
        for (int i = 0; i < kCommits; ++i)
            if ((rc = writeOnce(*f, role, i))) return 101;
    } else {
        uint32_t seen = 0;
        for (int i = 0; i < 150 && seen < kWriters * kCommits; ++i) {
            if ((rc = readOnce(*f, &seen))) return rc == 1000 ? 102 : rc == 1001 ? 103 : 104;
            usleep(500);
        }
    }
    return f->close() == 0 ? 0 : 105;
}

}  // namespace

TEST(MultiProcess, ReadersSeeCommittedStatesAndNoCommitIsLost) {
    norvala::testing::TempDir tmp("multiprocess");
    const fsys::path dir = tmp.path();
    const std::string name = (dir / "shared.qbf").string();
    {
        PhysicalFile* f = treetest::openFile(posixFileSystem(), name);
        ASSERT_TRUE(f);
        ASSERT_EQ(0, f->beginWriting());
        ASSERT_EQ(0, f->insert(Entry{"count", "0"}));
        ASSERT_EQ(0, f->endWriting());
        ASSERT_EQ(0, f->close());  // no handle of the parent crosses the fork
    }
    std::vector<pid_t> kids;
    for (int role = 0; role < kWriters + kReaders; ++role) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(child(name, role));
        kids.push_back(pid);
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(kids[i], &status, 0), kids[i]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (i < size_t(kWriters) ? "writer " : "reader ") << i;
    }
    PhysicalFile* f = treetest::openFile(posixFileSystem(), name);
    ASSERT_TRUE(f);
    auto all = treetest::contents(*f);
    EXPECT_EQ(all["count"], number(kWriters * kCommits));
    EXPECT_EQ(all.size(), size_t(kWriters * kCommits + 1));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kCommits; ++i)
            EXPECT_TRUE(all.count("w" + std::to_string(w) + "-" + treetest::keyOf(uint32_t(i))));
    for (const auto& p : verify(*f)) ADD_FAILURE() << p;
    f->endSpan();
    EXPECT_EQ(0, f->close());
}
