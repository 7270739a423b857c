// I/O errors at every step of the scripted workload: a failing write, sync,
// truncate or other numbered operation, once and from then on; a full disk
// (every growing write fails with ENOSPC from a chosen operation on); a
// failing read, once and from then on. Afterwards, with the faults gone, the
// files must show the state after the unit or, when the unit reported an
// error, the state before it (never a failure reported as success, never a
// lost commit), and every file must verify clean, also once a writer has
// repaired them.
//
// Scale: NORVALA_IOERR_UNITS units of the history (default 16, 8 under the
// sanitizers; `make crash`
// runs 220). The same suite runs over a history whose data files have an
// owner string (default 6 units, 4 under the sanitizers).
#include <gtest/gtest.h>

#include <cstdio>

#include "support_history.h"

using namespace reliability;

namespace {

const History& reference() {
    static History ref = recordHistory(int(scale("NORVALA_IOERR_UNITS", 16, 8)), 4711);
    return ref;
}

// The same workload on enciphered data files (an owner string): shorter
// unless a scale is asked for (`make crash` asks for the full one).
const History& encipheredReference() {
    static History ref = [] {
        setWorkloadOwner("Owner of the ledger");
        return recordHistory(int(scale("NORVALA_IOERR_UNITS", 6, 4)), 4712);
    }();
    return ref;
}

// Counts the reads of every file it opens, so that a read fault can be aimed
// at each read of a unit in turn.
class ReadCounter : public FileSystem {
public:
    explicit ReadCounter(FileSystem& inner) : inner_(inner) {}
    uint64_t reads = 0;

    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        auto f = inner_.open(path, mode, error);
        if (!f) return f;
        return std::make_unique<Counted>(std::move(f), reads);
    }
    int remove(const std::string& p) override { return inner_.remove(p); }
    int rename(const std::string& a, const std::string& b) override { return inner_.rename(a, b); }
    bool exists(const std::string& p) override { return inner_.exists(p); }
    int syncDirectory(const std::string& p) override { return inner_.syncDirectory(p); }

private:
    struct Counted : File {
        Counted(std::unique_ptr<File> f, uint64_t& n) : f_(std::move(f)), n_(n) {}
        int read(uint64_t off, void* buf, size_t len, size_t* got) override {
            ++n_;
            return f_->read(off, buf, len, got);
        }
        int write(uint64_t off, const void* buf, size_t len) override { return f_->write(off, buf, len); }
        int size(uint64_t* out) override { return f_->size(out); }
        int truncate(uint64_t len) override { return f_->truncate(len); }
        int sync() override { return f_->sync(); }
        bool lock(uint64_t off, uint64_t len, bool ex) override { return f_->lock(off, len, ex); }
        void unlock(uint64_t off, uint64_t len) override { f_->unlock(off, len); }
        std::unique_ptr<File> f_;
        uint64_t& n_;
    };
    FileSystem& inner_;
};

class IoErrors : public ::testing::Test {
protected:
    void TearDown() override {
        setDriverFileSystem(nullptr);
        setWorkloadOwner("");
    }
    void everyStep(const History& ref);
};

}  // namespace

TEST_F(IoErrors, EveryStepOnceAndPersistentlyAndFullDisk) { everyStep(reference()); }

// A failed commit point puts the old header back: through the cipher, or
// the files no longer open with their owner string.
TEST_F(IoErrors, EveryStepOnceAndPersistentlyAndFullDiskOfEncipheredFiles) {
    setWorkloadOwner("Owner of the ledger");
    everyStep(encipheredReference());
}

void IoErrors::everyStep(const History& ref) {
    ASSERT_EQ(ref.failure, "");
    enum Kind { Once, Persistent, FullDisk, ReadOnce, ReadPersistent, Kinds };
    static const char* const kindNames[] = {"failing once", "failing from then on", "disk full", "read failing once",
                                            "reads failing from then on"};
    long passed = 0, failed = 0, reported = 0, cases = 0;
    for (size_t k = 0; k < ref.units.size(); ++k) {
        // The reads the unit issues.
        uint64_t reads = 0;
        {
            auto fs = ref.before[k]->clone();
            ReadCounter counter(*fs);
            setDriverFileSystem(&counter);
            runUnit(kRoot, ref.units[k]);
            reads = counter.reads;
            setDriverFileSystem(nullptr);
        }
        for (int kind = Once; kind < Kinds; ++kind) {
            const bool onReads = kind == ReadOnce || kind == ReadPersistent;
            const uint64_t steps = onReads ? reads : ref.ops[k];
            for (uint64_t n = onReads ? 0 : 1; n <= steps; ++n) {
                if (!onReads && n == 0) continue;
                if (onReads && n == steps) break;
                ++cases;
                auto fs = ref.before[k]->clone();
                if (onReads) {
                    FaultFileSystem::ReadFault rf;
                    rf.skip = n;
                    rf.persistent = kind == ReadPersistent;
                    fs->addReadFault(rf);
                } else {
                    FaultFileSystem::Fault f;
                    f.at = n;
                    f.persistent = kind != Once;
                    f.error = kind == FullDisk ? ENOSPC : EIO;
                    f.onlyGrowing = kind == FullDisk;
                    fs->addFault(f);
                }
                setDriverFileSystem(fs.get());
                const UnitResult res = runUnit(kRoot, ref.units[k]);
                fs->clearFaults();
                if (res.error) ++reported;
                Outcome o = inspect(*fs);
                if (o.read) {
                    recoverFiles(*fs, kRoot);
                    Outcome repaired = inspect(*fs);
                    if (!repaired.read || !(repaired.world == o.world)) {
                        o.read = false;
                        o.problem = repaired.read ? "the repaired files show another state" : repaired.problem;
                    }
                }
                const bool after = o.read && o.world == ref.worlds[k + 1];
                const bool beforeState = o.read && o.world == ref.worlds[k];
                const bool ok = (after && (res.acknowledged || res.error)) || (beforeState && res.error && !res.acknowledged);
                if (ok) {
                    ++passed;
                    continue;
                }
                ++failed;
                if (failed <= 20)
                    ADD_FAILURE() << "unit " << k << " (" << ref.units[k].describe() << "), " << kindNames[kind]
                                  << " at " << (onReads ? "read " : "operation ") << n << ": error " << res.error
                                  << (res.acknowledged ? " (acknowledged)" : "") << "; "
                                  << (!o.read ? o.problem
                                      : beforeState ? "the change is lost though reported as done"
                                      : after ? "the change is done though the unit was not acknowledged"
                                              : "the files show neither state");
            }
        }
    }
    std::printf("I/O errors: %zu units, %ld cases, %ld reported an error\n", ref.units.size(), cases, reported);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    EXPECT_GT(reported, cases / 2);
    EXPECT_EQ(failed, 0);
}
