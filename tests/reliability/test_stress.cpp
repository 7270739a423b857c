// Stress between processes on real files: eight worker processes share two
// files in two directories and run random transfers between them (a
// transaction over both), additions and deletions of empty accounts, holds
// with a change, and WATCHed changes. Every few seconds one of them is
// killed with SIGKILL and started again; at the end of each round all of
// them are killed and a checker process verifies the invariants:
//   - the sum of AMOUNT over both files is what it was at the start;
//   - every key of each table covers exactly its records;
//   - every file verifies clean (tree walk);
//   - the holds, table locks, reader slots and writer byte of killed
//     processes are free again.
// A worker that gets an error a sound file cannot give (90, or any code
// outside the expected ones) reports it as a violation as well.
//
// Scale: NORVALA_STRESS_SECONDS (default 12; `make stress` runs 1800),
// NORVALA_STRESS_WORKERS (default 8).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "storage/errors.h"
#include "storage/memo.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_workload.h"
#include "tests/support/temp_dir.h"

using namespace reliability;
namespace stdfs = std::filesystem;

namespace {

constexpr int kAccounts = 16;
constexpr int32_t kStart = 100;
constexpr int32_t kTotal = 2 * kAccounts * kStart;
constexpr uint32_t kShared = access_mode::ReadWrite | access_mode::DenyNone;

int32_t amountOf(const FileObject& f) {
    int32_t v;
    std::memcpy(&v, f.record.data() + 24, 4);
    return v;
}
void setAmount(FileObject& f, int32_t v) { std::memcpy(f.record.data() + 24, &v, 4); }
void setNum(FileObject& f, int32_t n) {
    f.record.assign(kRecordSize, 0);
    std::memcpy(f.record.data(), &n, 4);
    std::memset(f.record.data() + 4, ' ', 20);
}
CallArgs keyArg(int k) {
    CallArgs a;
    a.key = k;
    return a;
}
CallArgs valueArg(int64_t v) {
    CallArgs a;
    a.value = v;
    return a;
}

void appendLine(const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
}

// --- the worker -------------------------------------------------------------

volatile sig_atomic_t gStop = 0;
void onTerm(int) { gStop = 1; }

[[noreturn]] void worker(const std::string& root, const std::string& log, uint32_t seed) {
    std::mt19937 rng(seed);
    signal(SIGTERM, onTerm);
    auto a = fileObject(root, Acc);
    auto b = fileObject(root, Ledger);
    driverCall(op::OPEN, *a, valueArg(kShared));
    driverCall(op::OPEN, *b, valueArg(kShared));
    if (a->error() || b->error()) {
        appendLine(log, "OPEN failed: " + std::to_string(a->error()) + " " + std::to_string(b->error()));
        _exit(3);
    }
    static const std::set<int> expected = {0, err::AccessDenied, err::FileAlreadyLocked, err::RecordNotAvailable,
                                           err::RecordNotFound, err::DuplicateKey, err::RecordHeld,
                                           err::RecordChanged};
    auto check = [&](FileObject& f, const char* what) {
        if (!expected.count(f.error())) {
            appendLine(log, std::string(what) + ": error " + std::to_string(f.error()) + " (" + f.fileErrorCode() +
                                ")");
            _exit(4);
        }
        return f.error() == 0;
    };
    auto getBy = [&](FileObject& f, int32_t n) {
        setNum(f, n);
        driverCall(op::GETfilekey, f, keyArg(kNumKey));
        return check(f, "GET");
    };
    int32_t serial = 0;
    const int32_t base = int32_t(1000 + (seed % 20000) * 100);
    for (;;) {
        if (gStop) {
            driverCall(op::CLOSE, *a);
            driverCall(op::CLOSE, *b);
            _exit(0);
        }
        const int r = int(rng() % 100) < 50 ? int(rng() % 45) : 86 + int(rng() % 14);
        if (r < 45) {
            // Transfer between the two files, in one transaction.
            const int32_t x = int32_t(rng() % 10) + 1;
            driverCall(op::LOGOUT, *a);
            check(*a, "LOGOUT");
            driverCall(op::LOGOUT, *b);
            check(*b, "LOGOUT");
            bool ok = getBy(*a, 1 + int32_t(rng() % kAccounts));
            if (ok) {
                setAmount(*a, amountOf(*a) - x);
                driverCall(op::PUT, *a);
                ok = check(*a, "PUT in a transaction");
            }
            ok = ok && getBy(*b, 1 + int32_t(rng() % kAccounts));
            if (ok) {
                setAmount(*b, amountOf(*b) + x);
                driverCall(op::PUT, *b);
                ok = check(*b, "PUT in a transaction");
            }
            if (ok && rng() % 10 != 0) {
                driverCall(op::COMMIT, *a);
                check(*a, "COMMIT");
            } else {
                driverCall(op::ROLLBACK, *a);
                check(*a, "ROLLBACK");
            }
        } else if (r < 60) {
            // An empty account of this worker's own numbers.
            FileObject& f = rng() % 2 ? *a : *b;
            setNum(f, base + (serial++ % 100));
            std::memcpy(f.record.data() + 4, "spare", 5);
            f.memos()->setMemo(0, std::string(rng() % 600, char('a' + rng() % 26)));
            driverCall(op::ADD, f);
            check(f, "ADD");
        } else if (r < 72) {
            // Delete an empty account (held, so nobody changes it meanwhile).
            FileObject& f = rng() % 2 ? *a : *b;
            setNum(f, base + int32_t(rng() % 100));
            driverCall(op::HOLDfilesec, f, valueArg(1));
            driverCall(op::GETfilekey, f, keyArg(kNumKey));
            if (check(f, "held GET") && amountOf(f) == 0) {
                driverCall(op::DELETE, f);
                check(f, "DELETE");
            }
            driverCall(op::RELEASE, f);
        } else if (r < 86) {
            // Hold an account a moment, then rename it. A transfer's PUT
            // does not keep the record's lock until its COMMIT, so the
            // held image may be stale by then: WATCH tells.
            FileObject& f = rng() % 2 ? *a : *b;
            setNum(f, 1 + int32_t(rng() % kAccounts));
            driverCall(op::HOLDfilesec, f, valueArg(1));
            driverCall(op::WATCH, f);
            driverCall(op::GETfilekey, f, keyArg(kNumKey));
            if (check(f, "held GET")) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
                std::snprintf(reinterpret_cast<char*>(f.record.data()) + 4, 20, "held%-15u", unsigned(rng() % 1000));
                driverCall(op::PUT, f);
                check(f, "PUT of a held record");
            }
            driverCall(op::RELEASE, f);
        } else {
            // Optimistic change under WATCH; 89 when another got there first.
            FileObject& f = rng() % 2 ? *a : *b;
            setNum(f, 1 + int32_t(rng() % kAccounts));
            driverCall(op::WATCH, f);
            driverCall(op::GETfilekey, f, keyArg(kNumKey));
            if (check(f, "watched GET")) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1000));
                std::snprintf(reinterpret_cast<char*>(f.record.data()) + 4, 20, "seen%-15u", unsigned(rng() % 1000));
                f.memos()->setMemo(0, std::string(rng() % 200, 'w'));
                driverCall(op::PUT, f);
                check(f, "watched PUT");
            }
        }
        if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    }
}

// --- set-up and checker (each in a process of its own) -----------------------

[[noreturn]] void setUpFiles(const std::string& root, const std::string& log) {
    if (createTables(root) != 0) {
        appendLine(log, "tables not created");
        _exit(1);
    }
    for (int t : {Acc, Ledger}) {
        auto f = fileObject(root, t);
        driverCall(op::OPEN, *f, valueArg(kShared));
        for (int32_t n = 1; n <= kAccounts; ++n) {
            setNum(*f, n);
            std::memcpy(f->record.data() + 4, "account", 7);
            setAmount(*f, kStart);
            driverCall(op::ADD, *f);
            if (f->error()) {
                appendLine(log, "ADD failed: " + std::to_string(f->error()));
                _exit(1);
            }
        }
        driverCall(op::CLOSE, *f);
    }
    _exit(0);
}

[[noreturn]] void checker(const std::string& root, const std::string& log) {
    int bad = 0;
    auto fail = [&](const std::string& s) {
        appendLine(log, s);
        ++bad;
    };
    // Locks of the dead: reader slots and writer byte free, seen from a
    // descriptor of our own before the engine opens anything.
    for (int t : {Acc, Ledger}) {
        int e = 0;
        auto raw = posixFileSystem().open(tableFile(root, t), OpenMode{}, &e);
        if (!raw) {
            fail("cannot open " + tableFile(root, t));
            continue;
        }
        if (!raw->lock(0x80000000ull, 1024, true)) fail(tableFile(root, t) + ": reader slots or writer byte still taken");
        else raw->unlock(0x80000000ull, 1024);
    }
    World w;
    std::string problem;
    // Only the two shared tables exist in this set; read them as the
    // workload's reader does, then check the sum, holds and locks.
    int64_t sum = 0;
    for (int t : {Acc, Ledger}) {
        auto f = fileObject(root, t);
        driverCall(op::OPEN, *f, valueArg(kShared));
        if (f->error()) {
            fail("OPEN " + std::to_string(f->error()));
            continue;
        }
        std::map<int32_t, std::string> records;
        driverCall(op::SETfile, *f);
        for (int guard = 0; guard < 100000; ++guard) {
            driverCall(op::NEXT, *f);
            if (f->error()) break;
            int32_t n;
            std::memcpy(&n, f->record.data(), 4);
            records[n] = std::string(reinterpret_cast<const char*>(f->record.data()), kRecordSize);
            sum += amountOf(*f);
        }
        if (f->error() != err::RecordNotAvailable) fail("NEXT ended with " + std::to_string(f->error()));
        for (int k = 1; k <= 3; ++k) {
            size_t seen = 0;
            driverCall(op::SETkey, *f, keyArg(k));
            for (int guard = 0; guard < 100000; ++guard) {
                driverCall(op::NEXT, *f);
                if (f->error()) break;
                int32_t n;
                std::memcpy(&n, f->record.data(), 4);
                auto it = records.find(n);
                if (it == records.end() ||
                    it->second != std::string(reinterpret_cast<const char*>(f->record.data()), kRecordSize))
                    fail("key " + std::to_string(k) + " reads a record that is not in the table");
                ++seen;
            }
            if (seen != records.size())
                fail("key " + std::to_string(k) + ": " + std::to_string(seen) + " entries for " +
                     std::to_string(records.size()) + " records");
        }
        // Holds of the dead are free: every record can be held at once.
        for (const auto& [n, image] : records) {
            setNum(*f, n);
            driverCall(op::HOLDfilesec, *f, valueArg(0));
            driverCall(op::GETfilekey, *f, keyArg(kNumKey));
            if (f->error()) fail("record " + std::to_string(n) + " cannot be held: " + std::to_string(f->error()));
            driverCall(op::RELEASE, *f);
        }
        driverCall(op::LOCKfilesec, *f, valueArg(1));
        if (f->error()) fail("table cannot be locked: " + std::to_string(f->error()));
        driverCall(op::UNLOCK, *f);
        driverCall(op::CLOSE, *f);
    }
    if (sum != kTotal) fail("the sum over both files is " + std::to_string(sum) + ", not " + std::to_string(kTotal));
    for (int t : {Acc, Ledger}) {
        PhysicalFile* p = nullptr;
        if (PhysicalFile::open(tableFile(root, t), open_mode::ReadWrite | open_mode::DenyNone, "", &p) != 0) {
            fail("verifier cannot open " + tableFile(root, t));
            continue;
        }
        if (p->beginSpan() == 0) {
            for (const auto& s : verify(*p)) fail(tableFile(root, t) + ": " + s);
            p->endSpan();
        }
        p->close();
    }
    _exit(bad ? 1 : 0);
}

int runChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Stress, KilledWorkersLeaveConsistentFilesAndNoLocks) {
    const long seconds = envLong("NORVALA_STRESS_SECONDS", 12);
    const int workers = int(envLong("NORVALA_STRESS_WORKERS", 8));
    norvala::testing::TempDir tmp("stress");
    const stdfs::path dir = tmp.path();
    stdfs::create_directories(dir / "d1");
    stdfs::create_directories(dir / "d2");
    const std::string root = dir.string();
    const std::string log = (dir / "problems.log").string();
    setDriverFileSystem(nullptr);

    ASSERT_EQ(runChild([&] { setUpFiles(root, log); }), 0) << slurp(log);

    std::mt19937 rng(7);
    std::vector<pid_t> pids(size_t(workers), 0);
    long kills = 0, rounds = 0, checks = 0, badChecks = 0, deadWorkers = 0;
    auto start = [&](size_t i) {
        std::fflush(nullptr);
        const uint32_t seed = uint32_t(rng());
        const pid_t pid = fork();
        if (pid == 0) worker(root, log, seed);
        pids[i] = pid;
    };
    auto reap = [&](size_t i, bool killed) {
        if (pids[i] <= 0) return;
        kill(pids[i], killed ? SIGKILL : SIGTERM);
        int status = 0;
        waitpid(pids[i], &status, 0);
        // A worker ends on its own only when it found a violation.
        // (A worker asked to stop before it set up its handler dies of it.)
        const bool expected = killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                     : (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                                           (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        if (!expected) ++deadWorkers;
        pids[i] = 0;
    };
    const bool randomKills = envLong("NORVALA_STRESS_KILLS", 1) != 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        ++rounds;
        for (size_t i = 0; i < pids.size(); ++i) start(i);
        // A round of about four seconds with a kill every 0.3 to 1.5 s.
        const auto roundEnd = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(4));
        while (std::chrono::steady_clock::now() < roundEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 1200));
            const size_t i = rng() % pids.size();
            if (randomKills) {
                reap(i, true);
                ++kills;
                start(i);
            }
            // A worker that stopped on its own reported a violation.
            for (size_t j = 0; j < pids.size(); ++j) {
                int status = 0;
                if (pids[j] > 0 && waitpid(pids[j], &status, WNOHANG) == pids[j]) {
                    ++deadWorkers;
                    pids[j] = 0;
                    start(j);
                }
            }
        }
        // End the round: every other round by SIGKILL, else by a stop request.
        for (size_t i = 0; i < pids.size(); ++i) reap(i, !randomKills ? false : rounds % 2 == 1);
        ++checks;
        if (runChild([&] { checker(root, log); }) != 0) ++badChecks;
    }
    const std::string problems = slurp(log);
    std::printf("stress: %ld s, %d workers, %ld rounds, %ld kills, %ld checks\n", seconds, workers, rounds, kills,
                checks);
    std::printf("%ld passed, %ld failed\n", checks - badChecks, badChecks + deadWorkers);
    EXPECT_EQ(badChecks, 0) << problems;
    EXPECT_EQ(deadWorkers, 0) << problems;
    if (randomKills) {
        EXPECT_GT(kills, 2);
    }
}

// A WATCHed PUT that has to wait for the writer lock while another process
// commits a change of the same record must answer 89 and write nothing: the
// watched image has to be compared with the record as it stands once this
// process is the writer, not as it stood before the wait.
// (The PUT once read the stored image for the check in a reading access
// span and began writing only afterwards, so the other process's commit
// landed between the check and the write and was overwritten.)
TEST(Stress, WatchedPutSeesAChangeCommittedWhileItWaitsForTheWriter) {
    norvala::testing::TempDir tmp("watch");
    const stdfs::path dir = tmp.path();
    stdfs::create_directories(dir / "d1");
    stdfs::create_directories(dir / "d2");
    const std::string root = dir.string();
    const std::string log = (dir / "problems.log").string();
    setDriverFileSystem(nullptr);
    ASSERT_EQ(runChild([&] { setUpFiles(root, log); }), 0) << slurp(log);

    int toWatcher[2], toWriter[2];
    ASSERT_EQ(pipe(toWatcher), 0);
    ASSERT_EQ(pipe(toWriter), 0);
    std::fflush(nullptr);
    const pid_t watcher = fork();
    if (watcher == 0) {
        auto f = fileObject(root, Acc);
        driverCall(op::OPEN, *f, valueArg(kShared));
        setNum(*f, 1);
        driverCall(op::WATCH, *f);
        driverCall(op::GETfilekey, *f, keyArg(kNumKey));
        char c = 'r';
        if (write(toWriter[1], &c, 1) != 1 || read(toWatcher[0], &c, 1) != 1) _exit(100);
        std::memcpy(f->record.data() + 4, "renamed", 7);
        driverCall(op::PUT, *f);
        const int e = f->error();
        driverCall(op::CLOSE, *f);
        _exit(e);
    }
    // The writer: change record 1 in a transaction, let the watcher start
    // its PUT (which waits for the writer lock), then commit.
    char c = 0;
    ASSERT_EQ(read(toWriter[0], &c, 1), 1);
    const int writerStatus = runChild([&] {
        auto f = fileObject(root, Acc);
        driverCall(op::OPEN, *f, valueArg(kShared));
        driverCall(op::LOGOUT, *f);
        setNum(*f, 1);
        driverCall(op::GETfilekey, *f, keyArg(kNumKey));
        setAmount(*f, amountOf(*f) - 7);
        driverCall(op::PUT, *f);
        char go = 'p';
        if (write(toWatcher[1], &go, 1) != 1) _exit(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        driverCall(op::COMMIT, *f);
        const int e = f->error();
        driverCall(op::CLOSE, *f);
        _exit(e);
    });
    int status = 0;
    waitpid(watcher, &status, 0);
    EXPECT_EQ(writerStatus, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), err::RecordChanged);
    // The transfer's change survived.
    const int amountStatus = runChild([&] {
        auto f = fileObject(root, Acc);
        driverCall(op::OPEN, *f, valueArg(kShared));
        setNum(*f, 1);
        driverCall(op::GETfilekey, *f, keyArg(kNumKey));
        _exit(f->error() == 0 && amountOf(*f) == kStart - 7 ? 0 : 1);
    });
    EXPECT_EQ(amountStatus, 0) << "the committed change was overwritten";
    for (int fd : {toWatcher[0], toWatcher[1], toWriter[0], toWriter[1]}) close(fd);
}
