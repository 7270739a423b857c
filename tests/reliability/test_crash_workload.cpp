// Crash matrix over the driver: a scripted history of units (single records,
// multi-file transfers, cascading deletes, batches under LOGOUT, BUILD,
// memos) over four tables in three files of two directories, control files
// included. Power is lost after every numbered operation (write, sync,
// truncate, create, rename, directory sync) of every unit, with unsynced
// changes dropped, with the last write torn at 512 bytes, and with seeded
// subsets of the unsynced changes surviving. After each loss the file set
// must show exactly the state after the unit or, when the unit was not
// acknowledged, the state before it; every file verifies clean. The write
// order of the whole history is checked on the way. The second suite cuts
// the power again at every operation of the recovery of each interrupted
// commit.
//
// Scale (environment): NORVALA_CRASH_UNITS units (default 40, 12 under the
// sanitizers),
// NORVALA_CRASH_SEEDS surviving subsets per point (default 2; `make crash`
// runs 220 units with 20), NORVALA_CRASH_STRIDE: every n-th point gets the
// seeded subsets (default 3; 1 in `make crash`). Both suites run again over
// a history whose data files have an owner string (12 units by default, 6
// under the sanitizers, NORVALA_CRASH_UNITS when given).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "support_history.h"

using namespace reliability;

namespace {

const History& reference() {
    static History ref = recordHistory(int(scale("NORVALA_CRASH_UNITS", 40, 12)), 2026);
    return ref;
}

// The same workload on enciphered data files (an owner string): shorter
// unless a scale is asked for (`make crash` asks for the full one).
const char* const kOwner = "Owner of the ledger";
const History& encipheredReference() {
    static History ref = [] {
        setWorkloadOwner(kOwner);
        return recordHistory(int(scale("NORVALA_CRASH_UNITS", 12, 6)), 2027);
    }();
    return ref;
}

FaultFileSystem::CrashOptions variant(int v) {
    FaultFileSystem::CrashOptions o;
    if (v == 1) o.tornLastWrite = true;
    if (v >= 2) {
        o.survivors = FaultFileSystem::Survivors::Random;
        o.seed = uint64_t(v) * 7919;
    }
    return o;
}

class CrashWorkload : public ::testing::Test {
protected:
    void TearDown() override {
        setDriverFileSystem(nullptr);
        setWorkloadOwner("");
    }
    void powerLossEverywhere(const History& ref);
    void powerLossDuringRecovery(const History& ref);
};

}  // namespace

TEST_F(CrashWorkload, PowerLossAtEveryOperationOfEveryUnit) { powerLossEverywhere(reference()); }
TEST_F(CrashWorkload, PowerLossAtEveryOperationOfTheRecovery) { powerLossDuringRecovery(reference()); }

TEST_F(CrashWorkload, PowerLossAtEveryOperationOfEveryUnitOfEncipheredFiles) {
    setWorkloadOwner(kOwner);
    powerLossEverywhere(encipheredReference());
}
TEST_F(CrashWorkload, PowerLossAtEveryOperationOfTheRecoveryOfEncipheredFiles) {
    setWorkloadOwner(kOwner);
    powerLossDuringRecovery(encipheredReference());
}

void CrashWorkload::powerLossEverywhere(const History& ref) {
    ASSERT_EQ(ref.failure, "");
    const int seeds = int(envLong("NORVALA_CRASH_SEEDS", 2));
    const long stride = std::max(1L, envLong("NORVALA_CRASH_STRIDE", 3));

    // A history of twenty units or more covers every kind of unit and grows
    // past single pages.
    std::set<int> kinds;
    for (const auto& u : ref.units) kinds.insert(u.kind);
    if (ref.units.size() >= 20) {
        EXPECT_EQ(kinds.size(), 7u);
        EXPECT_GT(ref.worlds.back().records(), 20u);
    }

    // R7: nothing overwritten in place before its commit area is durable.
    EXPECT_GT(ref.inPlace, 0u) << "the history never overwrote live data";
    for (const auto& v : ref.orderViolations) ADD_FAILURE() << v;

    long passed = 0, failed = 0, lostAck = 0, torn = 0, points = 0, orderViolations = 0;
    uint64_t recoveryWrites = 0;
    for (size_t k = 0; k < ref.units.size(); ++k) {
        for (uint64_t cut = 0; cut <= ref.ops[k]; ++cut, ++points) {
            const int variants = (points % stride == 0) ? 2 + seeds : 2;
            for (int v = 0; v < variants; ++v) {
                auto fs = ref.before[k]->clone();
                setDriverFileSystem(fs.get());
                fs->powerLossAfter(cut);
                const UnitResult res = runUnit(kRoot, ref.units[k]);
                fs->crash(variant(v));
                fs->reboot();
                // Everything written after the reboot (the repairs) keeps
                // the write order too.
                WriteOrderChecker order(*fs);
                Outcome o = inspect(*fs);
                // The reader path (through the recovery mapping) and the
                // writer's repair must show the same state.
                if (o.read) {
                    recoverFiles(*fs, kRoot);
                    Outcome repaired = inspect(*fs);
                    if (!repaired.read || !(repaired.world == o.world)) {
                        o.read = false;
                        o.problem = repaired.read ? "the repaired files show another state" : repaired.problem;
                    }
                }
                recoveryWrites += order.writes();
                for (const auto& x : order.violations()) {
                    ++orderViolations;
                    ADD_FAILURE() << "after unit " << k << ": " << x;
                }
                const bool after = o.read && o.world == ref.worlds[k + 1];
                const bool beforeState = o.read && o.world == ref.worlds[k];
                const bool ok = after || (beforeState && !res.acknowledged);
                if (ok) {
                    ++passed;
                    continue;
                }
                ++failed;
                if (beforeState) ++lostAck;
                else if (o.read) ++torn;
                if (failed <= 20)
                    ADD_FAILURE() << "unit " << k << " (" << ref.units[k].describe() << "), power lost after operation "
                                  << cut << " of " << ref.ops[k] << ", variant " << v << ": "
                                  << (!o.read ? o.problem
                                      : beforeState ? "an acknowledged commit was lost"
                                                    : "the files show neither state");
            }
        }
    }
    std::printf("crash matrix: %zu units, %ld points, %lu writes (%lu in place, %zu out of order), %lu writes of "
                "recoveries (%ld out of order), %ld lost acknowledged commits, %ld half-visible or mixed states\n",
                ref.units.size(), points, (unsigned long)ref.writes, (unsigned long)ref.inPlace,
                ref.orderViolations.size(), (unsigned long)recoveryWrites, orderViolations, lostAck, torn);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(orderViolations, 0);
}

void CrashWorkload::powerLossDuringRecovery(const History& ref) {
    ASSERT_EQ(ref.failure, "");
    const long stride = std::max(1L, envLong("NORVALA_CRASH_STRIDE", 3));
    long passed = 0, failed = 0, interrupted = 0, points = 0;
    for (size_t k = 0; k < ref.units.size(); ++k) {
        for (uint64_t cut = 0; cut <= ref.ops[k]; ++cut) {
            if (points++ % stride != 0) continue;
            auto crashed = ref.before[k]->clone();
            setDriverFileSystem(crashed.get());
            crashed->powerLossAfter(cut);
            runUnit(kRoot, ref.units[k]);
            crashed->crash(variant(int(cut % 3)));
            crashed->reboot();
            if (!anyPendingCommit(*crashed, kRoot)) continue;
            ++interrupted;
            // The uninterrupted recovery: its result and its operations.
            uint64_t recoveryOps = 0;
            World expected;
            {
                auto probe = crashed->clone();
                setDriverFileSystem(probe.get());
                recoverFiles(*probe, kRoot);
                recoveryOps = probe->operationCount();
                Outcome o = inspect(*probe);
                ASSERT_TRUE(o.read) << o.problem;
                ASSERT_TRUE(o.world == ref.worlds[k] || o.world == ref.worlds[k + 1]);
                expected = o.world;
            }
            for (uint64_t rcut = 0; rcut < recoveryOps; ++rcut) {
                // Unsynced writes dropped, the last one torn, and one of the
                // twenty seeded subsets surviving, in turn.
                for (int v = 0; v < 3; ++v) {
                    auto again = crashed->clone();
                    setDriverFileSystem(again.get());
                    again->powerLossAfter(rcut);
                    recoverFiles(*again, kRoot);
                    again->crash(variant(v < 2 ? v : 2 + int(rcut % 20)));
                    again->reboot();
                    recoverFiles(*again, kRoot);
                    Outcome o = inspect(*again);
                    if (o.read && o.world == expected) {
                        ++passed;
                        continue;
                    }
                    ++failed;
                    if (failed <= 20)
                        ADD_FAILURE() << "unit " << k << " (" << ref.units[k].describe() << "), power lost after "
                                      << cut << ", again after recovery operation " << rcut << ": "
                                      << (o.read ? "another state than the uninterrupted recovery" : o.problem);
                }
            }
        }
    }
    std::printf("crash during recovery: %ld interrupted commits\n", interrupted);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    EXPECT_GT(interrupted, 0);
    EXPECT_EQ(failed, 0);
}
