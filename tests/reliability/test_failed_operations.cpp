// An operation that fails with an internal error (90) while another handle of
// the same file is open, as two windows over one table are: what the failed
// operation half did must never become durable through the other handle,
// whether that handle's next call commits the file, closes its table or
// commits a transaction the file takes part in. A read error is aimed at each
// read of a DELETE in turn; afterwards every file passes the engine's check
// (the tree, the record counts and the key entries, as `qbf check` runs it)
// and holds what the calls that succeeded made of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "storage/errors.h"
#include "storage/physical_file.h"
#include "support_workload.h"
#include "tools/qbf/qbf_commands.h"

using namespace reliability;
namespace fsys = std::filesystem;

namespace {

const std::string kRoot = "/f";
constexpr uint32_t kShared = access_mode::ReadWrite | access_mode::DenyNone;
constexpr int32_t kRecords = 300;
constexpr int32_t kTarget = 150;  // the record the failing DELETE is aimed at
constexpr int32_t kAdded = 5000;  // the record the other handle adds

void setRecord(FileObject& f, int32_t num) {
    f.record.assign(kRecordSize, 0);
    std::memcpy(f.record.data(), &num, 4);
    char name[32];
    std::snprintf(name, sizeof name, "N%05d-%08X%-6s", num, unsigned(num) * 2654435761u, "");
    std::memcpy(f.record.data() + 4, name, 20);
    const int32_t amount = num % 13;
    std::memcpy(f.record.data() + 24, &amount, 4);
}

int call(FileObject& f, int code, CallArgs a = {}) {
    driverCall(code, f, a);
    return f.error();
}
CallArgs value(int64_t v) {
    CallArgs a;
    a.value = v;
    return a;
}
CallArgs key(int k) {
    CallArgs a;
    a.key = k;
    return a;
}

std::unique_ptr<FileObject> opened(int table) {
    auto f = fileObject(kRoot, table);
    EXPECT_EQ(call(*f, op::OPEN, value(kShared)), 0);
    return f;
}

bool has(FileObject& f, int32_t num) {
    setRecord(f, num);
    return call(f, op::GETfilekey, key(kNumKey)) == 0;
}

// The tables, with kRecords records in ACC, on a file system of their own.
std::unique_ptr<FaultFileSystem> base() {
    auto fs = std::make_unique<FaultFileSystem>();
    setDriverFileSystem(fs.get());
    EXPECT_EQ(createTables(kRoot), 0);
    auto acc = opened(Acc);
    for (int32_t n = 1; n <= kRecords; ++n) {
        setRecord(*acc, n);
        EXPECT_EQ(call(*acc, op::ADD), 0);
    }
    EXPECT_EQ(call(*acc, op::CLOSE), 0);
    setDriverFileSystem(nullptr);
    return fs;
}

// `qbf check` of every data file, copied out of the fault file system.
std::string checkFiles(const FaultFileSystem& fs) {
    const fsys::path dir = fsys::temp_directory_path() / ("norvala-failed-ops-" + std::to_string(::getpid()));
    fsys::remove_all(dir);
    std::string problems;
    for (const auto& name : filesUnder(fs, kRoot)) {
        const fsys::path out = dir / name.substr(1);
        fsys::create_directories(out.parent_path());
        const Bytes bytes = fs.contents(name);
        FILE* f = std::fopen(out.c_str(), "wb");
        if (!f) return "cannot write " + out.string();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (const auto& name : filesUnder(fs, kRoot)) {
        if (name.find(".QBF") == std::string::npos) continue;
        std::ostringstream out, err;
        if (norvala::qbf::run({"check", (dir / name.substr(1)).string()}, out, err) != 0)
            problems += name + ": " + out.str() + err.str();
    }
    fsys::remove_all(dir);
    return problems;
}

enum class Next {
    OtherHandleAdds,          // B's ADD commits the file
    OtherHandleCloses,        // B's CLOSE ends its writing span
    TransactionWithBoth,      // both files changed in a transaction, B's COMMIT
    TransactionOtherFileOnly,  // only the other file had changes before the failure
    FailedHandleEndsIt         // the transaction's ROLLBACK goes to the failed handle
};

struct Scenario {
    const char* name;
    Next next;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

class FailedOperations : public ::testing::TestWithParam<Scenario> {
protected:
    void TearDown() override { setDriverFileSystem(nullptr); }
};

}  // namespace

TEST_P(FailedOperations, AHalfDoneDeleteIsNeverCommittedByAnotherHandle) {
    const Scenario& s = GetParam();
    auto start = base();
    const bool inTransaction = s.next != Next::OtherHandleAdds && s.next != Next::OtherHandleCloses;
    int failures = 0, deletedAnyway = 0, transactionsKept = 0, transactionsFailed = 0;
    for (uint64_t skip = 0; skip < 1000; ++skip) {
        SCOPED_TRACE(std::string(s.name) + ": read " + std::to_string(skip) + " of the DELETE fails");
        auto fs = start->clone();
        setDriverFileSystem(fs.get());
        auto a = opened(Acc);
        auto b = opened(Acc);
        auto ledger = opened(Ledger);
        if (inTransaction) {
            ASSERT_EQ(call(*a, op::LOGOUT), 0);
            ASSERT_EQ(call(*ledger, op::LOGOUT), 0);
            setRecord(*ledger, 7);
            ASSERT_EQ(call(*ledger, op::ADD), 0);
            if (s.next != Next::TransactionOtherFileOnly) {
                setRecord(*b, kAdded);
                ASSERT_EQ(call(*b, op::ADD), 0);
            }
        }
        ASSERT_TRUE(has(*a, kTarget));

        FaultFileSystem::ReadFault rf;
        rf.skip = skip;
        rf.persistent = false;
        fs->addReadFault(rf);
        const int deleted = call(*a, op::DELETE);
        // When a read of our own is the one that fails, the fault lay past
        // every read of the DELETE.
        int e = 0;
        auto probe = fs->open(kRoot + "/d1/ACC.QBF", OpenMode{}, &e);
        char buf[64];
        size_t got = 0;
        const bool pastEveryRead = probe && probe->read(0, buf, sizeof buf, &got) != 0;
        probe.reset();
        fs->clearFaults();
        if (deleted == 0 || pastEveryRead) {
            // The read failed somewhere harmless, or not at all.
            EXPECT_TRUE(deleted == 0 || !pastEveryRead);
            if (inTransaction) call(*b, op::ROLLBACK);
            for (FileObject* f : {a.get(), b.get(), ledger.get()}) call(*f, op::CLOSE);
            if (pastEveryRead) break;
            continue;
        }
        ASSERT_EQ(deleted, err::FileSystemError);
        ++failures;

        bool addedKept = false, ledgerKept = false;
        switch (s.next) {
            case Next::OtherHandleAdds:
                setRecord(*b, kAdded);
                EXPECT_EQ(call(*b, op::ADD), 0);
                addedKept = true;
                break;
            case Next::OtherHandleCloses:
                EXPECT_EQ(call(*b, op::CLOSE), 0);
                break;
            case Next::TransactionWithBoth: {
                // When the DELETE changed something before it failed, its
                // half-done changes are pending with the transaction's own
                // in ACC: the whole transaction fails and nothing of it is
                // kept. When it failed before changing anything, the
                // transaction commits as it stands.
                const int committed = call(*b, op::COMMIT);
                EXPECT_TRUE(committed == 0 || committed == err::FileSystemError) << committed;
                addedKept = ledgerKept = committed == 0;
                ++(committed == 0 ? transactionsKept : transactionsFailed);
                break;
            }
            case Next::TransactionOtherFileOnly:
                // ACC goes back to its last commit; the ledger's change
                // commits.
                EXPECT_EQ(call(*b, op::COMMIT), 0);
                ledgerKept = true;
                break;
            case Next::FailedHandleEndsIt:
                // The failed handle answers 90 to everything but CLOSE; its
                // CLOSE ends the transaction, nothing of it is kept.
                EXPECT_EQ(call(*a, op::ROLLBACK), err::FileSystemError);
                break;
        }
        EXPECT_EQ(call(*a, op::CLOSE), 0);
        call(*b, op::CLOSE);
        call(*ledger, op::CLOSE);
        // No file stays open behind the closed tables (a transaction left
        // holding them would keep them).
        for (int t : {Acc, Ledger}) {
            PhysicalFile* pf = nullptr;
            ASSERT_EQ(PhysicalFile::open(tableFile(kRoot, t), open_mode::ReadWrite | open_mode::DenyNone, "", &pf,
                                         fs.get()),
                      0);
            EXPECT_EQ(pf->useCount(), 1) << tableFile(kRoot, t) << " is still open";
            pf->close();
        }
        a.reset();
        b.reset();
        ledger.reset();

        const std::string problems = checkFiles(*fs);
        EXPECT_EQ(problems, "");
        // The DELETE is there as a whole or not at all: a commit that failed
        // after its commit point is completed by recovery.
        auto acc = opened(Acc);
        const bool gone = !has(*acc, kTarget);
        if (gone) ++deletedAnyway;
        EXPECT_EQ(has(*acc, kAdded), addedKept);
        EXPECT_EQ(driverCall(op::RECORDSfile, *acc), kRecords + (addedKept ? 1 : 0) - (gone ? 1 : 0));
        call(*acc, op::CLOSE);
        auto led = opened(Ledger);
        EXPECT_EQ(has(*led, 7), ledgerKept);
        // The next transaction begins afresh.
        EXPECT_EQ(call(*led, op::LOGOUT), 0);
        setRecord(*led, 8);
        EXPECT_EQ(call(*led, op::ADD), 0);
        EXPECT_EQ(call(*led, op::COMMIT), 0);
        EXPECT_TRUE(has(*led, 8));
        call(*led, op::CLOSE);
    }
    EXPECT_GT(failures, 0);
    EXPECT_LT(deletedAnyway, failures);
    if (s.next == Next::TransactionWithBoth) {
        EXPECT_GT(transactionsFailed, 0);
    }
    std::printf("%s: %d failed DELETEs (%d completed by recovery), %d transactions kept, %d failed\n", s.name,
                failures, deletedAnyway, transactionsKept, transactionsFailed);
}

INSTANTIATE_TEST_SUITE_P(
    TwoHandles, FailedOperations,
    ::testing::Values(Scenario{"the other handle adds a record", Next::OtherHandleAdds},
                      Scenario{"the other handle closes", Next::OtherHandleCloses},
                      Scenario{"a transaction over both files", Next::TransactionWithBoth},
                      Scenario{"a transaction whose other file alone has changes", Next::TransactionOtherFileOnly},
                      Scenario{"the failed handle ends the transaction", Next::FailedHandleEndsIt}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return "Case" + std::to_string(info.index); });
