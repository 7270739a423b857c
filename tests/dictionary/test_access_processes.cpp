// Two processes numbering cards in the same files at the same time.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "test_access_fixture.h"

using namespace access_test;

namespace {

// Races two forked children that add cards to one file, then holds another file open in a child
// that denies writing to everyone else. The parent always drops its context and tears the
// dictionary down before it forks, so files are opened separately on each side. Pipes set the
// order of the steps. A child reports through its exit status, because a test expectation that
// failed inside it would not reach the parent.
constexpr int kPerProcess = 25;

// Primes and writes kPerProcess cards; the number of failures.
int primeCards(const char* name) {
    // The child makes its own context, since the fixture's was dropped before the fork.
    files::ThreadContext c("Child");
    FileAccess& k = access(FileId::Karta);
    k.open(c);
    int failures = 0;
    for (int i = 0; i < kPerProcess; ++i) {
        // A failed priming leaves nothing to update, so the round ends here. A round adds at most
        // one failure, which keeps the result within 0 to 25 and so fit for an exit status.
        if (k.primeForInsert(c) != Level::Benign) {
            ++failures;
            continue;
        }
        setFieldText(layout(FileId::Karta), k.buffer(c), "KAR:FAM", name);
        if (k.update(c) != Level::Benign) ++failures;
    }
    k.close(c);
    return failures;
}

TEST_F(AccessTest, TwoProcessesPrimingCardsNeverGetTheSameNumber) {
    // The file exists before the race starts.
    access(FileId::Karta).open(ctx());
    ASSERT_EQ(Level::Benign, access(FileId::Karta).use(ctx()));
    access(FileId::Karta).close(ctx());
    ctx_.reset();
    dict::tearDown();

    int pipes[2];
    ASSERT_EQ(0, ::pipe(pipes));
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            char go = 0;
            ::close(pipes[1]);
            // Blocks until the parent writes. If the parent is gone, the read returns 0 and the
            // child leaves with 100, a value no failure count reaches.
            if (::read(pipes[0], &go, 1) != 1) ::_exit(100);
            dict::setUp();
            const int failures = primeCards(i == 0 ? "first" : "second");
            // _exit runs no destructors or exit handlers, so the files are closed explicitly
            // first.
            dict::tearDown();
            ::_exit(failures);
        }
    }
    ::close(pipes[0]);
    // Both start at once.
    const char go[2] = {1, 1};
    // One byte for each child, as each reads exactly one.
    ASSERT_EQ(2, ::write(pipes[1], go, 2));
    ::close(pipes[1]);
    for (pid_t p : children) {
        int status = 0;
        ASSERT_EQ(p, ::waitpid(p, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }

    dict::setUp();
    ctx_ = std::make_unique<files::ThreadContext>("Test");
    const auto numbers = column(FileId::Karta, 1, "KAR:NUM");
    const auto names = column(FileId::Karta, 0, "KAR:FAM");
    ASSERT_EQ(std::size_t(2 * kPerProcess), numbers.size());
    std::set<int> unique;
    for (const auto& n : numbers) unique.insert(std::stoi(n));
    // 50 records with 50 different numbers, the lowest 1 and the highest 50, mean that each number
    // from 1 to 50 was given once, without gaps.
    EXPECT_EQ(std::size_t(2 * kPerProcess), unique.size());
    EXPECT_EQ(1, *unique.begin());
    EXPECT_EQ(2 * kPerProcess, *unique.rbegin());
    EXPECT_EQ(kPerProcess, std::count(names.begin(), names.end(), "first"));
    EXPECT_EQ(kPerProcess, std::count(names.begin(), names.end(), "second"));
    dict::tearDown();
    EXPECT_EQ(std::vector<std::string>{}, verifyFile("KARTA.QBF"));
}

}  // namespace

namespace {

// Another station holding the file open with others denied writing.
TEST_F(AccessTest, FileWhoseWritingAnotherStationDeniesOpensReadOnlyAfterMessage2) {
    access(FileId::Gragd).open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "X"}});
    access(FileId::Gragd).close(ctx());
    ctx_.reset();
    dict::tearDown();

    int ready[2], done[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(done));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        files::DataFile f("GRAGD.QBF", fileTable(FileId::Gragd), FileAccess::kAttributes);
        const char ok = f.open(storage::access_mode::ReadWrite | storage::access_mode::DenyWrite) == 0 ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
        char go = 0;
        // Keeps the file open, with writing denied, until the parent has done its checks.
        if (::read(done[0], &go, 1) != 1) ::_exit(3);
        f.close();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ASSERT_EQ(1, ok) << "the other station could not open the file";

    dict::setUp();
    ctx_ = std::make_unique<files::ThreadContext>("Test");
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    // The fallback to read-only still counts as success; message 2 and readOnly() are what reveal
    // it.
    EXPECT_EQ(Level::Benign, g.use(ctx()));
    EXPECT_EQ(std::vector<int>{2}, sink_.numbers());
    EXPECT_EQ("Could not get write access to gragd so trying read-only.", sink_.shown.at(0).text);
    EXPECT_TRUE(g.readOnly(ctx()));
    EXPECT_EQ(std::vector<std::string>{"X"}, column(FileId::Gragd, 1, "GRA:GRAGD"));
    // Writing is refused with the insert's message.
    clearRecord(layout(FileId::Gragd), g.buffer(ctx()));
    EXPECT_EQ(Level::Notify, g.insert(ctx()));
    EXPECT_EQ((std::vector<int>{2, 4}), sink_.numbers());
    g.close(ctx());

    const char go = 1;
    ASSERT_EQ(1, ::write(done[1], &go, 1));
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
