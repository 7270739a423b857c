// Cascade deletes on the fault file system: a write that fails in the
// middle of the delete's commit, and a power loss at every operation of the
// delete, leave the three staffing files all as before or all as after.
#include <map>

#include "storage/driver.h"
#include "storage/fault_file.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

using storage::FaultFileSystem;
using Snapshot = std::map<std::string, std::vector<std::string>>;

const FileId kStaffing[] = {FileId::Bolnica, FileId::Otdeleni, FileId::Postt};

class CascadeFaultTest : public AccessTest {
protected:
    void TearDown() override {
        AccessTest::TearDown();
        storage::setDriverFileSystem(nullptr);
    }

    // Switches the driver to fs with a fresh dictionary and context.
    void use(FaultFileSystem& fs) {
        ctx_.reset();
        dict::tearDown();
        storage::setDriverFileSystem(&fs);
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("Test");
    }

    // Two subdivisions with three departments of three posts each.
    void build() {
        relation(FileId::Bolnica).open(ctx());
        for (int b = 1; b <= 2; ++b) {
            const int64_t bol = addNumbered(FileId::Bolnica, {{"BOL:NOM", "S" + std::to_string(b)}});
            for (int o = 1; o <= 3; ++o) {
                const int64_t otd = addNumbered(FileId::Otdeleni, {{"OTD:NUM", std::to_string(bol)}});
                for (int p = 1; p <= 3; ++p) insert(FileId::Postt, {{"POS:NUMO", std::to_string(otd)}});
            }
        }
        relation(FileId::Bolnica).close(ctx());
    }

    // Every record of the three files, in record order.
    Snapshot snapshot() {
        Snapshot s;
        for (FileId id : kStaffing) {
            FileAccess& a = access(id);
            a.open(ctx());
            auto v = a.view(ctx(), 0);
            v->rewind();
            auto& rows = s[layout(id).label];
            while (v->next()) rows.emplace_back(v->row().image.begin(), v->row().image.end());
            EXPECT_EQ(0, v->error());
            a.close(ctx());
        }
        return s;
    }

    // Deletes subdivision 1 (answering a retry question No).
    Level deleteFirst(bool mustRead = true) {
        relation(FileId::Bolnica).open(ctx());
        clearRecord(layout(FileId::Bolnica), access(FileId::Bolnica).buffer(ctx()));
        set(FileId::Bolnica, "BOL:NUM", "1");
        Level l = access(FileId::Bolnica).fetch(ctx(), 1);
        if (mustRead) {
            EXPECT_EQ(Level::Benign, l);
        }
        sink_.answers = {Answer::No};
        if (l == Level::Benign) l = relation(FileId::Bolnica).remove(ctx());
        relation(FileId::Bolnica).close(ctx());
        return l;
    }

    void prepare() {
        use(base_);
        build();
        ctx_.reset();
        dict::tearDown();
        // The states before and after the delete.
        auto probe = base_.clone();
        use(*probe);
        before_ = snapshot();
        ASSERT_EQ(Level::Benign, deleteFirst());
        after_ = snapshot();
        ASSERT_NE(before_, after_);
        ASSERT_EQ(3u, after_["OTDELENI"].size());
        ASSERT_EQ(9u, after_["POSTT"].size());
        ctx_.reset();
        dict::tearDown();
    }

    FaultFileSystem base_;
    Snapshot before_, after_;
};

TEST_F(CascadeFaultTest, AFailedWriteInTheCommitLeavesEveryFileAsBefore) {
    prepare();
    int failures = 0;
    for (uint64_t k = 1; k <= 200; ++k) {
        auto fs = base_.clone();
        use(*fs);
        const uint64_t start = fs->operationCount();
        storage::FaultFileSystem::Fault f;
        f.at = start + k;
        f.anyKind = false;
        f.kind = FaultFileSystem::Op::Write;
        fs->addFault(f);
        sink_.shown.clear();
        std::map<std::string, storage::Bytes> bytesBefore;
        for (FileId id : kStaffing) bytesBefore[layout(id).diskName] = fs->contents(layout(id).diskName);
        const Level l = deleteFirst();
        const bool struck = fs->operationCount() >= start + k;
        fs->clearFaults();
        if (l != Level::Benign) {
            // Past the header (whose stamp records the abandoned commit) not
            // a byte of the data files has changed.
            for (FileId id : kStaffing)
                EXPECT_EQ(bytesBefore[layout(id).diskName].substr(512), fs->contents(layout(id).diskName).substr(512))
                    << layout(id).diskName << " after a failed write " << k;
        }
        const Snapshot now = snapshot();
        if (l == Level::Benign) {
            // The fault struck no write the delete needed (or none at all).
            EXPECT_EQ(after_, now) << "write " << k;
            if (!struck) break;
            continue;
        }
        ++failures;
        EXPECT_EQ(before_, now) << "write " << k;
        EXPECT_EQ(11, sink_.shown.at(0).number) << "write " << k;
        EXPECT_EQ(33, sink_.shown.back().number);
    }
    EXPECT_GT(failures, 0);
}

TEST_F(CascadeFaultTest, APowerLossAtAnyPointLeavesAllOrNone) {
    prepare();
    int beforeCount = 0, afterCount = 0;
    for (uint64_t n = 0; n < 400; ++n) {
        auto fs = base_.clone();
        use(*fs);
        const uint64_t start = fs->operationCount();
        fs->powerLossAfter(start + n);
        deleteFirst(false);
        const bool lost = fs->powerLost();
        ctx_.reset();
        dict::tearDown();
        fs->crash();
        fs->reboot();
        use(*fs);
        sink_.shown.clear();
        const Snapshot now = snapshot();
        EXPECT_TRUE(sink_.shown.empty()) << "after a loss at " << n;
        if (now == before_) {
            ++beforeCount;
        } else {
            EXPECT_EQ(after_, now) << "power lost after operation " << n;
            ++afterCount;
        }
        ctx_.reset();
        dict::tearDown();
        for (FileId id : kStaffing)
            EXPECT_EQ(std::vector<std::string>{}, verifyFile(layout(id).diskName, fs.get())) << n;
        if (!lost) break;  // the delete ran to its end
    }
    EXPECT_GT(beforeCount, 0);
    EXPECT_GT(afterCount, 0);
}

}  // namespace
