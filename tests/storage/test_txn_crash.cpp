// Power lost at every write and sync of a multi-file COMMIT: after the
// reboot every file of the transaction shows it, or none does.
#include <map>

#include "storage/fault_file.h"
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

INSTANTIATE_TEST_SUITE_P(
    MultiFile, TxnCrashTest,
    ::testing::Values(Scenario{"two files in one directory", {"/d1/A", "/d1/B"}},
                      Scenario{"two files in two directories", {"/d1/A", "/d2/B"}},
                      Scenario{"three files in one directory", {"/d1/A", "/d1/B", "/d1/C"}},
                      Scenario{"three files in two directories", {"/d1/A", "/d2/B", "/d1/C"}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
