// The crash matrix: a scripted history of commits (inserts, deletes, page
// splits, pages changing size class) on the fault file system. Power is lost
// at every write and sync of every commit, and again at every write and sync
// of the recovery that follows; after each loss the file must hold exactly
// the state before or after the interrupted commit, and verify clean. Also
// checks the order of a commit's writes through the observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "storage/cipher.h"
#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"

using namespace norvala::storage;
using treetest::keyOf;

namespace {

using State = std::map<Bytes, Bytes>;
const char* const kName = "matrix.qbf";

struct Op {
    bool insert;
    Bytes key, payload;
};
using Batch = std::vector<Op>;

// The scripted history: batches of changes, each committed at once.
std::vector<Batch> script(int commits) {
    std::mt19937 rng(2026);
    std::vector<Batch> out;
    State model;
    auto payload = [&]() {
        size_t n = rng() % 8 == 0 ? 1500 + rng() % 2500 : rng() % 300;
        Bytes p(n, ' ');
        int kind = rng() % 3;
        for (auto& c : p) c = kind == 0 ? 'r' : char(kind == 1 ? 'a' + rng() % 3 : rng());
        return p;
    };
    for (int c = 0; c < commits; ++c) {
        Batch b;
        if (c % 12 == 11 && model.size() > 40) {
            // Clear a whole run of keys: whole leaves go.
            auto it = model.begin();
            std::advance(it, rng() % (model.size() / 2));
            for (int i = 0; i < 30 && it != model.end(); ++i) {
                b.push_back(Op{false, it->first, {}});
                it = model.erase(it);
            }
        } else {
            int n = 3 + int(rng() % 12);
            for (int i = 0; i < n; ++i) {
                Bytes key = keyOf(rng() % 3000);
                if (model.count(key)) {
                    if (rng() % 3 == 0) continue;
                    b.push_back(Op{false, key, {}});
                    model.erase(key);
                } else {
                    Op op{true, key, payload()};
                    model[key] = op.payload;
                    b.push_back(op);
                }
            }
        }
        out.push_back(std::move(b));
    }
    return out;
}

int apply(PhysicalFile& f, const Batch& b) {
    int rc = f.beginWriting();
    for (const auto& op : b) {
        if (rc) break;
        rc = op.insert ? f.insert(Entry{op.key, op.payload}) : f.remove(op.key);
    }
    return rc;
}

struct Outcome {
    bool opened = false;
    State state;
    std::vector<std::string> problems;
};

// Opens the file after a reboot, lets a writer recover it, reads it back.
Outcome reopen(FaultFileSystem& fs, const std::string& owner) {
    Outcome o;
    PhysicalFile* f = treetest::openFile(fs, kName, treetest::kSharedCreate, owner);
    if (!f) return o;
    o.opened = f->beginWriting() == 0 && f->endWriting() == 0;
    o.state = treetest::contents(*f);
    o.problems = verify(*f);
    f->endSpan();
    f->close();
    return o;
}

// Long sweeps: NORVALA_TREE_CRASH_COMMITS commits (56 by default) and every
// NORVALA_TREE_CRASH_RECOVERY_STRIDE-th interrupted commit (6) cut again
// during its recovery.
long envLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

bool pendingCommit(const Bytes& file, const std::string& owner) {
    if (file.size() < 512) return false;
    Bytes header = file.substr(0, 512);
    if (!owner.empty()) BlockCipher(owner).decipherBuffer(reinterpret_cast<uint8_t*>(header.data()), header.size());
    return header.substr(6, 4) != header.substr(10, 4);
}

void everyWriteAndSyncOfEveryCommit(const std::string& owner);

}  // namespace

TEST(CrashMatrix, EveryWriteAndSyncOfEveryCommit) { everyWriteAndSyncOfEveryCommit(""); }

// The same history in a file with an owner string: every block it writes,
// the recovery's included, goes through the cipher.
TEST(CrashMatrix, EveryWriteAndSyncOfEveryCommitOfAnEncipheredFile) { everyWriteAndSyncOfEveryCommit("Owner"); }

namespace {

void everyWriteAndSyncOfEveryCommit(const std::string& owner) {
    const int kCommits = int(std::max(50L, envLong("NORVALA_TREE_CRASH_COMMITS", 56)));
    const long kRecoveryStride = std::max(1L, envLong("NORVALA_TREE_CRASH_RECOVERY_STRIDE", 6));
    const std::vector<Batch> batches = script(kCommits);

    // The reference run: the file after each commit and the number of
    // operations each commit issues.
    std::vector<Bytes> images{Bytes()};
    std::vector<State> states{State()};
    std::vector<uint64_t> opsOf;
    int splits = 0, classChanges = 0;
    {
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, kName, treetest::kSharedCreate, owner);
        ASSERT_TRUE(f);
        size_t pagesBefore = 0;
        for (const auto& b : batches) {
            ASSERT_EQ(0, apply(*f, b));
            uint64_t before = fs.operationCount();
            ASSERT_EQ(0, f->endWriting());
            opsOf.push_back(fs.operationCount() - before);
            states.push_back(treetest::contents(*f));
            VerifyReport r = verifyTree(*f);
            ASSERT_TRUE(r.ok());
            if (r.pages.size() > pagesBefore) ++splits;
            pagesBefore = r.pages.size();
            std::set<int> cls;
            for (const auto& p : r.pages) cls.insert(p.cls);
            classChanges += int(cls.size());
            f->endSpan();
            images.push_back(fs.durableContents(kName));
        }
        EXPECT_EQ(0, f->close());
    }
    EXPECT_GE(splits, 10);
    EXPECT_GT(states.back().size(), 100u);

    const FaultFileSystem::CrashOptions variants[] = {
        {FaultFileSystem::Survivors::None, 0, false},
        {FaultFileSystem::Survivors::Random, 0, false},
        {FaultFileSystem::Survivors::Random, 0, true},
    };
    int passed = 0, failed = 0, recoveryPoints = 0, pendingPoints = 0, sawBefore = 0, sawAfter = 0;
    auto judge = [&](const Outcome& o, size_t k, const std::string& where) {
        bool ok = o.opened && o.problems.empty() && (o.state == states[k - 1] || o.state == states[k]);
        if (ok) {
            ++passed;
            ++(o.state == states[k] ? sawAfter : sawBefore);
        } else {
            ++failed;
            ADD_FAILURE() << where << ": opened " << o.opened << ", " << o.problems.size() << " problems"
                          << (o.problems.empty() ? "" : ": " + o.problems.front()) << ", " << o.state.size()
                          << " entries (before " << states[k - 1].size() << ", after " << states[k].size() << ")";
        }
        return ok;
    };

    for (size_t k = 1; k <= batches.size(); ++k) {
        for (uint64_t cut = 0; cut < opsOf[k - 1]; ++cut) {
            const auto& variant = variants[(k + cut) % 3];
            FaultFileSystem fs;
            if (!images[k - 1].empty()) fs.setContents(kName, images[k - 1]);
            PhysicalFile* f = treetest::openFile(fs, kName, treetest::kSharedCreate, owner);
            ASSERT_TRUE(f);
            ASSERT_EQ(0, apply(*f, batches[k - 1]));
            fs.powerLossAfter(fs.operationCount() + cut);
            f->endWriting();
            auto options = variant;
            options.seed = k * 1000 + cut;
            fs.crash(options);
            f->discard();
            f->close();
            fs.reboot();
            Bytes crashed = fs.contents(kName);
            std::string where = "commit " + std::to_string(k) + ", power lost after operation " + std::to_string(cut);
            Outcome o = reopen(fs, owner);
            if (!judge(o, k, where) || !pendingCommit(crashed, owner)) continue;
            // Cut the recovery too, for a sample of the interrupted commits
            // that need one.
            if (++pendingPoints % kRecoveryStride != 1 % kRecoveryStride) continue;

            // Lose the power again at every operation of the recovery.
            uint64_t recoveryOps = 0;
            {
                FaultFileSystem probe;
                probe.setContents(kName, crashed);
                PhysicalFile* p = treetest::openFile(probe, kName, treetest::kSharedCreate, owner);
                ASSERT_TRUE(p);
                uint64_t base = probe.operationCount();
                ASSERT_EQ(0, p->beginWriting());
                recoveryOps = probe.operationCount() - base;
                p->discard();
                p->close();
            }
            for (uint64_t rcut = 0; rcut < recoveryOps; ++rcut) {
                FaultFileSystem again;
                again.setContents(kName, crashed);
                PhysicalFile* p = treetest::openFile(again, kName, treetest::kSharedCreate, owner);
                ASSERT_TRUE(p);
                again.powerLossAfter(again.operationCount() + rcut);
                p->beginWriting();
                FaultFileSystem::CrashOptions ro = variants[rcut % 3];
                ro.seed = rcut;
                again.crash(ro);
                p->discard();
                p->close();
                again.reboot();
                Outcome o2 = reopen(again, owner);
                // The recovery's result does not depend on where it was cut.
                ++recoveryPoints;
                if (judge(o2, k, where + ", recovery cut after " + std::to_string(rcut)) && o2.state != o.state) {
                    ++failed;
                    ADD_FAILURE() << where << ": an interrupted recovery gave another state";
                }
            }
        }
    }
    std::printf("%d passed, %d failed (%d of them cut a recovery)\n", passed, failed, recoveryPoints);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(passed, 600);
    EXPECT_GT(recoveryPoints, 50);
    // Both outcomes occur: cuts before the commit point and after it.
    EXPECT_GT(sawBefore, 100);
    EXPECT_GT(sawAfter, 100);
}

}  // namespace

TEST(CrashMatrix, NothingIsOverwrittenBeforeTheCommitAreaIsDurable) {
    const std::vector<Batch> batches = script(30);
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, kName);
    ASSERT_TRUE(f);
    struct Event {
        bool sync;
        uint64_t offset;
        size_t length;
    };
    std::vector<Event> events;
    fs.setObserver([&](const FaultFileSystem::Operation& op) {
        if (op.kind == FaultFileSystem::Op::Write) events.push_back({false, op.offset, op.length});
        if (op.kind == FaultFileSystem::Op::Sync) events.push_back({true, 0, 0});
    });
    int overwritingCommits = 0;
    for (const auto& b : batches) {
        ASSERT_EQ(0, apply(*f, b));
        Bytes before = fs.contents(kName);
        const uint64_t oldEnd =
            before.size() < 512 ? 512 : FileHeader::decode(reinterpret_cast<const uint8_t*>(before.data())).endOfData();
        events.clear();
        ASSERT_EQ(0, f->endWriting());
        // The commit point: the first write at offset 0 after the first
        // write behind the old data.
        size_t firstBehind = events.size(), point = events.size(), firstOver = events.size();
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            if (e.sync) continue;
            if (e.offset >= oldEnd && firstBehind == events.size()) firstBehind = i;
            if (e.offset == 0 && firstBehind < i && point == events.size()) point = i;
            if (e.offset >= 512 && e.offset < oldEnd && firstOver == events.size()) firstOver = i;
        }
        ASSERT_LT(point, events.size());
        // Everything behind the old data precedes a sync that precedes the
        // commit point; the commit point is synced before any old byte is
        // overwritten.
        size_t lastBehind = 0;
        for (size_t i = 0; i < point; ++i)
            if (!events[i].sync && events[i].offset >= oldEnd) lastBehind = i;
        bool syncedArea = false;
        for (size_t i = lastBehind; i < point; ++i) syncedArea |= events[i].sync;
        EXPECT_TRUE(syncedArea);
        for (size_t i = 0; i < point; ++i)
            EXPECT_FALSE(!events[i].sync && events[i].offset > 0 && events[i].offset < oldEnd)
                << "old data overwritten before the commit point";
        if (firstOver < events.size()) {
            ++overwritingCommits;
            bool syncedPoint = false;
            for (size_t i = point; i < firstOver; ++i) syncedPoint |= events[i].sync;
            EXPECT_TRUE(syncedPoint);
        }
    }
    EXPECT_GT(overwritingCommits, 10);
    fs.setObserver(nullptr);
    EXPECT_EQ(0, f->close());
}
