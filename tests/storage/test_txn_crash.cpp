// Power lost at every write and sync of a multi-file COMMIT: after the
// reboot every file of the transaction shows it, or none does.
#include <map>

#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

struct Scenario {
    const char* name;
    std::vector<std::string> files;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

class TxnCrashTest : public ::testing::TestWithParam<Scenario> {
protected:
    void TearDown() override { setDriverFileSystem(nullptr); }

    static std::unique_ptr<FileObject> object(const std::string& name) {
        auto f = std::make_unique<FileObject>();
        f->name = name;
        f->attributes = file_attr::Create | file_attr::Oem;
        f->layout = layout();
        return f;
    }
    static void put(FileObject& f, int32_t n) {
        f.record.assign(kSize, 0);
        std::memcpy(f.record.data(), &n, 4);
        std::memset(f.record.data() + 4, ' ', 20);
        driverCall(op::ADD, f);
    }

    // The base state: every table with one committed record, all closed.
    static std::unique_ptr<FaultFileSystem> base(const Scenario& s) {
        auto ffs = std::make_unique<FaultFileSystem>();
        setDriverFileSystem(ffs.get());
        for (const auto& name : s.files) {
            auto f = object(name);
            driverCall(op::CREATE, *f);
            driverCall(op::OPEN, *f, CallArgs{0, 0, 0x42});
            EXPECT_EQ(f->error(), 0);
            put(*f, 1);
            EXPECT_EQ(f->error(), 0);
            driverCall(op::CLOSE, *f);
        }
        setDriverFileSystem(nullptr);
        return ffs;
    }

    // Opens the tables, joins them, adds record 2 to each. Returns the
    // operation count before the COMMIT.
    static uint64_t prepare(FaultFileSystem& ffs, const Scenario& s, std::vector<std::unique_ptr<FileObject>>& objs) {
        setDriverFileSystem(&ffs);
        for (const auto& name : s.files) {
            objs.push_back(object(name));
            FileObject& f = *objs.back();
            driverCall(op::OPEN, f, CallArgs{0, 0, 0x42});
            EXPECT_EQ(f.error(), 0);
            driverCall(op::LOGOUT, f);
            EXPECT_EQ(f.error(), 0);
            put(f, 2);
            EXPECT_EQ(f.error(), 0);
        }
        return ffs.operationCount();
    }

    // For each table: does it hold record 2? Each table must open and read.
    static std::vector<int> outcome(FaultFileSystem& ffs, const Scenario& s) {
        setDriverFileSystem(&ffs);
        std::vector<int> has;
        for (const auto& name : s.files) {
            auto f = object(name);
            driverCall(op::OPEN, *f, CallArgs{0, 0, 0x42});
            EXPECT_EQ(f->error(), 0) << name;
            int32_t n = driverCall(op::RECORDSfile, *f);
            EXPECT_EQ(f->error(), 0) << name;
            f->record.assign(kSize, 0);
            int32_t one = 1, two = 2;
            std::memcpy(f->record.data(), &one, 4);
            driverCall(op::GETfilekey, *f, CallArgs{kNumKey});
            EXPECT_EQ(f->error(), 0) << name << ": the old record is lost";
            std::memcpy(f->record.data(), &two, 4);
            driverCall(op::GETfilekey, *f, CallArgs{kNumKey});
            bool found = f->error() == 0;
            EXPECT_EQ(n, found ? 2 : 1) << name;
            has.push_back(found ? 1 : 0);
            driverCall(op::CLOSE, *f);
        }
        return has;
    }
};

TEST_P(TxnCrashTest, AllFilesOrNone) {
    const Scenario& s = GetParam();
    auto start = base(s);

    // A run without a fault: how many operations the COMMIT issues.
    uint64_t before = 0, total = 0;
    {
        auto ffs = start->clone();
        std::vector<std::unique_ptr<FileObject>> objs;
        before = prepare(*ffs, s, objs);
        driverCall(op::COMMIT, *objs.front());
        ASSERT_EQ(objs.front()->error(), 0);
        total = ffs->operationCount() - before;
        objs.clear();
        EXPECT_EQ(outcome(*ffs, s), std::vector<int>(s.files.size(), 1));
    }
    ASSERT_GT(total, 0u);

    std::map<int, int> seen;  // 0: none has it, 1: all have it
    // A plain power loss, one that tears the last write, and one after
    // which a random subset of the unsynced writes survives.
    enum Kind { Plain, Torn, Random };
    for (uint64_t cut = 0; cut < total; ++cut) {
        for (Kind kind : {Plain, Torn, Random}) {
            SCOPED_TRACE(std::string(s.name) + ": power lost after operation " + std::to_string(cut) + " of " +
                         std::to_string(total) + (kind == Plain ? "" : kind == Torn ? " (torn)" : " (random)"));
            auto ffs = start->clone();
            std::vector<std::unique_ptr<FileObject>> objs;
            uint64_t b = prepare(*ffs, s, objs);
            ASSERT_EQ(b, before);
            ffs->powerLossAfter(before + cut);
            driverCall(op::COMMIT, *objs.front());
            objs.clear();  // closing on a dead disk must not crash
            FaultFileSystem::CrashOptions options;
            options.survivors = kind == Random ? FaultFileSystem::Survivors::Random : FaultFileSystem::Survivors::None;
            options.tornLastWrite = kind == Torn;
            options.seed = cut * 7919 + 1;
            ffs->crash(options);
            ffs->reboot();
            std::vector<int> has = outcome(*ffs, s);
            int all = has.front();
            for (int h : has) EXPECT_EQ(h, all) << "a torn transaction";
            seen[all]++;
        }
    }
    // Early cuts lose the transaction, late ones keep it.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// The files of a committed transaction whose power was lost after its
// global commit point, before the pages went in place: both data files show
// a pending commit area. Reads fail at every point of the recovery that
// follows (once, and from then on): an access may fail, but nothing is
// rolled back, and once the reads work again every file shows the
// transaction.
TEST_P(TxnCrashTest, ReadErrorsDuringRecoveryNeverRollBackACommittedTransaction) {
    const Scenario& s = GetParam();
    auto start = base(s);
    auto pending = [&](const FaultFileSystem& fs) {
        for (const auto& name : s.files) {
            const Bytes b = fs.contents(name + ".QBF");
            if (b.size() < 512 || b.substr(6, 4) == b.substr(10, 4)) return false;
        }
        return true;
    };
    std::unique_ptr<FaultFileSystem> crashed;
    for (uint64_t cut = 0; !crashed; ++cut) {
        auto ffs = start->clone();
        std::vector<std::unique_ptr<FileObject>> objs;
        uint64_t before = prepare(*ffs, s, objs);
        ffs->powerLossAfter(before + cut);
        driverCall(op::COMMIT, *objs.front());
        const bool done = !ffs->powerLost();
        objs.clear();
        ffs->crash();
        ffs->reboot();
        ASSERT_FALSE(done) << "no cut left every file with a pending commit area";
        if (!pending(*ffs)) continue;
        auto probe = ffs->clone();
        if (outcome(*probe, s) == std::vector<int>(s.files.size(), 1)) crashed = std::move(ffs);
    }
    // What a reader of each file sees of the committed state.
    auto entries = [](PhysicalFile& f, size_t* n) {
        *n = 0;
        return f.forEachFrom("", PhysicalFile::Direction::Forward, true, [&](const Entry&) { return ++*n, true; });
    };
    std::map<std::string, size_t> committed;
    {
        auto probe = crashed->clone();
        setDriverFileSystem(probe.get());  // the control files are opened there too
        for (const auto& name : s.files) {
            PhysicalFile* f = nullptr;
            ASSERT_EQ(0, PhysicalFile::open(name + ".QBF", open_mode::ReadWrite | open_mode::DenyNone, "", &f,
                                            probe.get()));
            ASSERT_EQ(0, entries(*f, &committed[name]));
            f->endSpan();
            f->close();
        }
    }
    int failedAccesses = 0;
    for (bool persistent : {false, true}) {
        for (uint64_t skip = 0; skip < 5000; ++skip) {
            SCOPED_TRACE(std::string(s.name) + (persistent ? ": reads failing from read " : ": read failing at read ") +
                         std::to_string(skip));
            auto ffs = crashed->clone();
            FaultFileSystem::ReadFault rf;
            rf.skip = skip;
            rf.persistent = persistent;
            ffs->addReadFault(rf);
            setDriverFileSystem(ffs.get());
            // A reader (through the recovery mapping), then a writer (the
            // repair), on each file. An access may fail; one that succeeds
            // shows the committed state.
            bool anyFailed = false;
            for (const auto& name : s.files) {
                PhysicalFile* f = nullptr;
                if (PhysicalFile::open(name + ".QBF", open_mode::ReadWrite | open_mode::DenyNone, "", &f, ffs.get())) {
                    anyFailed = true;
                    continue;
                }
                size_t seen = 0;
                if (entries(*f, &seen) != 0)
                    anyFailed = true;
                else
                    EXPECT_EQ(seen, committed[name]) << name << ": the reader was shown another state";
                f->endSpan();
                if (f->beginWriting() != 0 || f->endWriting() != 0) anyFailed = true;
                f->discard();
                f->close();
            }
            // A read of our own: when it is the one that fails, the fault
            // lay past every read of the accesses.
            int e = 0;
            OpenMode om;
            auto probe = ffs->open(s.files.front() + ".QBF", om, &e);
            char buf[64];
            size_t got = 0;
            const bool pastEveryRead = !anyFailed && probe && probe->read(0, buf, sizeof buf, &got) != 0;
            probe.reset();
            ffs->clearFaults();
            failedAccesses += anyFailed;
            EXPECT_EQ(outcome(*ffs, s), std::vector<int>(s.files.size(), 1));
            if (pastEveryRead) break;
        }
    }
    EXPECT_GT(failedAccesses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    MultiFile, TxnCrashTest,
    ::testing::Values(Scenario{"two files in one directory", {"/d1/A", "/d1/B"}},
                      Scenario{"two files in two directories", {"/d1/A", "/d2/B"}},
                      Scenario{"three files in one directory", {"/d1/A", "/d1/B", "/d1/C"}},
                      Scenario{"three files in two directories", {"/d1/A", "/d2/B", "/d1/C"}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
