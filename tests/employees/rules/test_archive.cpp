// Restore and erase of a dismissed employee over real files, and erase on
// a file system that fails a write at every step of the erase: the nine
// files stay all as before or all as after.
#include <map>

#include "dictionary/records/records.h"
#include "employees/rules/archive.h"
#include "storage/driver.h"
#include "storage/fault_file.h"
#include "tests/dictionary/test_access_fixture.h"

using namespace access_test;

namespace {

using storage::FaultFileSystem;
using Snapshot = std::map<std::string, std::vector<std::string>>;

// The nine files of an employee and the label of the employee number.
const std::pair<FileId, const char*> kOwned[] = {
    {FileId::Karta, "KAR:NUM"},    {FileId::Attestat, "ATT:NUM"}, {FileId::Otpusk, "OTP:NUM"},
    {FileId::Sertifik, "SER:NUM"}, {FileId::Trud, "TRU:NUM"},     {FileId::Rabota, "RAB:NUM"},
    {FileId::Povysh, "POV:NUM"},   {FileId::Sostav, "SOS:NUM"},   {FileId::Podgot, "POD:NUM"},
};

class ArchiveTest : public AccessTest {
protected:
    void TearDown() override {
        AccessTest::TearDown();
        storage::setDriverFileSystem(nullptr);
    }
    void use(FaultFileSystem& fs) {
        ctx_.reset();
        dict::tearDown();
        storage::setDriverFileSystem(&fs);
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("Archiv");
    }

    // Cards 1 to 3: 1 and 2 dismissed, both "Петров"; 3 in service. Each
    // with two records in every dependent file, and a plan record.
    void build() {
        relation(FileId::Karta).open(ctx());
        access(FileId::Ucheba).open(ctx());
        for (int n = 1; n <= 3; ++n) {
            insert(FileId::Karta, {{"KAR:NUM", std::to_string(n)},
                                   {"KAR:FAM", n < 3 ? "Petrov" : "Ivanov"},
                                   {"KAR:DATA_UVOL", n < 3 ? "01.02.2026" : ""},
                                   {"KAR:PRICHINA_UVOL", "reason"},
                                   {"KAR:PRIKAZ_UVOL", "17-k"},
                                   {"KAR:DATA_PRIKAZ_UVOL", "30.01.2026"}});
            for (std::size_t i = 1; i < std::size(kOwned); ++i)
                for (int k = 0; k < 2; ++k) insert(kOwned[i].first, {{kOwned[i].second, std::to_string(n)}});
        }
        insert(FileId::Ucheba, {{"UCH:FAM", "Petrov"}});
        access(FileId::Ucheba).close(ctx());
        relation(FileId::Karta).close(ctx());
    }

    Snapshot snapshot() {
        Snapshot s;
        std::vector<FileId> files;
        for (auto [id, label] : kOwned) files.push_back(id);
        files.push_back(FileId::Ucheba);
        for (FileId id : files) {
            FileAccess& a = access(id);
            a.open(ctx());
            auto v = a.view(ctx(), 0);
            v->rewind();
            auto& rows = s[layout(id).label];
            while (v->next()) rows.emplace_back(v->row().image.begin(), v->row().image.end());
            a.close(ctx());
        }
        return s;
    }

    // Employee numbers of a file's records, in record order.
    std::vector<std::string> numbers(FileId id, const char* label) { return column(id, 0, label); }
};

TEST_F(ArchiveTest, RestoreClearsOnlyTheDismissalDate) {
    build();
    const auto r = employees::restoreEmployee(ctx(), 2);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(column(FileId::Karta, 0, "KAR:DATA_UVOL"), (std::vector<std::string>{"01.02.2026", "", ""}));
    EXPECT_EQ(column(FileId::Karta, 0, "KAR:PRICHINA_UVOL"), (std::vector<std::string>(3, "reason")));
    EXPECT_EQ(column(FileId::Karta, 0, "KAR:PRIKAZ_UVOL"), (std::vector<std::string>(3, "17-k")));
    EXPECT_EQ(column(FileId::Karta, 0, "KAR:DATA_PRIKAZ_UVOL"), (std::vector<std::string>(3, "30.01.2026")));
    EXPECT_TRUE(sink_.shown.empty());
}

TEST_F(ArchiveTest, EraseRemovesTheEmployeeFromTheNineFilesAndNobodyElse) {
    build();
    const auto r = employees::eraseEmployee(ctx(), 1);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.records, 1 + 8 * 2);
    for (auto [id, label] : kOwned) {
        SCOPED_TRACE(layout(id).label);
        const auto nums = numbers(id, label);
        EXPECT_EQ(std::count(nums.begin(), nums.end(), "1"), 0);
        // The other Petrov (2) and Ivanov (3) keep everything.
        EXPECT_EQ(std::count(nums.begin(), nums.end(), "2"), id == FileId::Karta ? 1 : 2);
        EXPECT_EQ(std::count(nums.begin(), nums.end(), "3"), id == FileId::Karta ? 1 : 2);
    }
    EXPECT_EQ(records(FileId::Ucheba), 1);  // the plan is not touched
    EXPECT_TRUE(sink_.shown.empty());
    for (auto [id, label] : kOwned) EXPECT_TRUE(verifyFile(layout(id).diskName).empty()) << layout(id).label;
}

TEST_F(ArchiveTest, EraseOfAnEmployeeWithoutRecordsDeletesOnlyTheCard) {
    build();
    relation(FileId::Karta).open(ctx());
    insert(FileId::Karta, {{"KAR:NUM", "9"}, {"KAR:DATA_UVOL", "01.01.2026"}});
    relation(FileId::Karta).close(ctx());
    const Snapshot before = snapshot();
    const auto r = employees::eraseEmployee(ctx(), 9);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.records, 1);
    Snapshot after = snapshot();
    EXPECT_EQ(after["KARTA"].size() + 1, before.at("KARTA").size());
    after.erase("KARTA");
    Snapshot rest = before;
    rest.erase("KARTA");
    EXPECT_EQ(after, rest);
}

// The archive of one station still shows an employee that another station
// has meanwhile returned to service (3 stands for that: no dismissal date)
// or erased (7: no card, but records left under the number, as a new card
// that took the number would have): erase deletes nothing and says why.
TEST_F(ArchiveTest, EraseOfAnEmployeeNoLongerInTheArchiveDeletesNothing) {
    build();
    for (std::size_t i = 1; i < std::size(kOwned); ++i) {
        access(kOwned[i].first).open(ctx());
        insert(kOwned[i].first, {{kOwned[i].second, "7"}});
        access(kOwned[i].first).close(ctx());
    }
    for (int64_t number : {3, 7}) {
        SCOPED_TRACE(number);
        const Snapshot before = snapshot();
        sink_.shown.clear();
        const auto r = employees::eraseEmployee(ctx(), number);
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.records, 0);
        EXPECT_EQ(snapshot(), before);
        ASSERT_EQ(sink_.shown.size(), 1u);
        EXPECT_EQ(sink_.shown.front().number, 6);  // changed by another station
    }
    // A dismissed employee is still erased after that.
    EXPECT_TRUE(employees::eraseEmployee(ctx(), 2).done);
    for (auto [id, label] : kOwned) EXPECT_TRUE(verifyFile(layout(id).diskName).empty()) << layout(id).label;
}

TEST_F(ArchiveTest, AFailedWriteAnywhereInTheEraseLeavesEveryFileAsBefore) {
    FaultFileSystem base;
    use(base);
    build();
    ctx_.reset();
    dict::tearDown();
    auto probe = base.clone();
    use(*probe);
    const Snapshot before = snapshot();
    ASSERT_TRUE(employees::eraseEmployee(ctx(), 1).done);
    const Snapshot after = snapshot();
    ASSERT_NE(before, after);
    ctx_.reset();
    dict::tearDown();

    int failures = 0;
    for (uint64_t k = 1; k <= 400; ++k) {
        auto fs = base.clone();
        use(*fs);
        const uint64_t start = fs->operationCount();
        FaultFileSystem::Fault f;
        f.at = start + k;
        f.anyKind = false;
        f.kind = FaultFileSystem::Op::Write;
        fs->addFault(f);
        sink_.shown.clear();
        sink_.answers = {Answer::No, Answer::No, Answer::No};
        const auto r = employees::eraseEmployee(ctx(), 1);
        const bool struck = fs->operationCount() >= start + k;
        fs->clearFaults();
        const Snapshot now = snapshot();
        if (r.done) {
            EXPECT_EQ(after, now) << "write " << k;
            if (!struck) break;
            continue;
        }
        ++failures;
        EXPECT_EQ(before, now) << "write " << k;
        EXPECT_FALSE(sink_.shown.empty()) << "a failure says so, write " << k;
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
