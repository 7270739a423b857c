// The recount of occupied rates over real files in a temporary working
// directory, with the records written straight into the files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "staffing/recount.h"
#include "tests/staffing/support_records.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
using staffing_test::Post;
using staffing_test::Records;

class CountingSink : public dict::MessageSink {
public:
    void show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) override {
        numbers.push_back(m.number);
        done(m.kind == dict::MessageKind::Question ? dict::Answer::Yes : dict::Answer::Ok);
    }
    std::vector<int> numbers;
};

class Recount : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        tmp_ = std::make_unique<norvala::testing::TempDir>("recount");
        dir_ = tmp_->path();
        fs::current_path(dir_);
        scope_ = std::make_unique<dict::ScopedMessageSink>(&sink_);
        dict::setFatalHandler([this](int n) { fatals_.push_back(n); });
        dict::setUp();
        globals::resetProgramVariables();
        records_ = std::make_unique<Records>();
        ctx_ = std::make_unique<files::ThreadContext>("Shtat");
    }
    void TearDown() override {
        ctx_.reset();
        records_.reset();
        dict::tearDown();
        dict::setFatalHandler({});
        scope_.reset();
        fs::current_path(old_);
        tmp_.reset();
    }

    // POS:KOLV of every post by (department, name).
    std::map<std::pair<int64_t, std::string>, int> occupied() {
        std::map<std::pair<int64_t, std::string>, int> out;
        for (const Post& p : records_->posts()) out[{p.numo, p.name}] = p.kolv;
        return out;
    }

    CountingSink sink_;
    std::vector<int> fatals_;
    std::unique_ptr<Records> records_;
    std::unique_ptr<files::ThreadContext> ctx_;

private:
    fs::path old_, dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
};

TEST_F(Recount, CountsInServiceMainJobCurrentAppointmentsByDepartmentAndExactName) {
    Records& r = *records_;
    // Department 1: the physician's post with one established rate, a stale
    // count of 7 and two occupants; the nurse's post whose candidates all
    // fail one condition; an empty post with a stale count.
    r.post(1, "Врач-терапевт", 1, 7);
    r.post(1, "Медицинская сестра", 3, 2);
    r.post(1, "Санитар", 2, 5);
    // The same name in department 2.
    r.post(2, "Врач-терапевт", 1, 0);

    r.employee(1);
    r.appointment(1, 1, "Врач-терапевт");
    r.employee(2);
    r.appointment(2, 2, "Врач-терапевт", false);  // an earlier appointment elsewhere
    r.appointment(2, 1, "Врач-терапевт");
    r.employee(3);
    r.appointment(3, 1, "медицинская сестра");     // spelled differently
    r.employee(4, /*dismissed=*/true);
    r.appointment(4, 1, "Медицинская сестра");     // the last appointment is still marked
    r.employee(5, false, /*partTime=*/true);
    r.appointment(5, 1, "Медицинская сестра");
    r.appointment(6, 1, "Медицинская сестра");     // no card at all
    r.employee(7);
    r.appointment(7, 1, "Медицинская сестра ");    // trailing space: the same 60 characters

    globals::numo.set(42);
    globals::numg.set(17);
    const staffing::RecountResult result = staffing::recountOccupiedRates(*ctx_);

    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.posts, 4);
    EXPECT_EQ(result.occupants, 3);
    EXPECT_EQ(result.capped, 0);
    const auto counts = occupied();
    EXPECT_EQ(counts.at({1, "Врач-терапевт"}), 2);  // more than the one established rate
    EXPECT_EQ(counts.at({1, "Медицинская сестра"}), 1);
    EXPECT_EQ(counts.at({1, "Санитар"}), 0);
    EXPECT_EQ(counts.at({2, "Врач-терапевт"}), 0);
    // The established rates stay as they were.
    std::map<std::string, int> kol;
    for (const Post& p : r.posts()) kol[std::to_string(p.numo) + p.name] = p.kol;
    EXPECT_EQ(kol.at("1Врач-терапевт"), 1);
    EXPECT_EQ(kol.at("1Медицинская сестра"), 3);
    EXPECT_EQ(kol.at("1Санитар"), 2);
    // The recount's working values are its own.
    EXPECT_EQ(globals::numo.value(), 42);
    EXPECT_EQ(globals::numg.value(), 17);
    EXPECT_TRUE(sink_.numbers.empty());

    // A second pass over unchanged data writes nothing and counts the same.
    const staffing::RecountResult again = staffing::recountOccupiedRates(*ctx_);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(occupied(), counts);
}

TEST_F(Recount, ADismissalOrAPartTimeMarkTakesTheRateBackAtTheNextRecount) {
    Records& r = *records_;
    r.post(3, "Провизор", 2, 0);
    r.employee(1);
    r.appointment(1, 3, "Провизор");
    staffing::recountOccupiedRates(*ctx_);
    EXPECT_EQ(occupied().at({3, "Провизор"}), 1);

    // The card is rewritten as a part-timer's.
    dict::FileAccess& kar = dict::access(dict::FileId::Karta);
    files::ThreadContext writer("Karta");
    kar.open(writer);
    dict::KartaRecord card{};
    card.num.set(1);
    std::memcpy(kar.buffer(writer), &card, sizeof card);
    ASSERT_EQ(kar.fetch(writer, 1), dict::Level::Benign);
    std::memcpy(&card, kar.buffer(writer), sizeof card);
    card.sovmestitel = 1;
    std::memcpy(kar.buffer(writer), &card, sizeof card);
    ASSERT_EQ(kar.update(writer), dict::Level::Benign);
    kar.close(writer);

    const staffing::RecountResult result = staffing::recountOccupiedRates(*ctx_);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(occupied().at({3, "Провизор"}), 0);
}

TEST_F(Recount, EmptyFilesAreCreatedAndGiveNothingToCount) {
    const staffing::RecountResult result = staffing::recountOccupiedRates(*ctx_);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.posts, 0);
    EXPECT_TRUE(fs::exists("POSTT.QBF"));
    EXPECT_TRUE(fs::exists("KARTA.QBF"));
    EXPECT_TRUE(fs::exists("RABOTA.QBF"));
    EXPECT_TRUE(sink_.numbers.empty());
    // The files are closed again: nobody in the context uses them.
    EXPECT_EQ(dict::access(dict::FileId::Postt).users(*ctx_), 0);
    EXPECT_EQ(dict::access(dict::FileId::Rabota).users(*ctx_), 0);
}

TEST_F(Recount, UnreadableAppointmentsLeaveTheCountsOfTheLastFullPass) {
    Records& r = *records_;
    r.post(4, "Врач-офтальмолог", 2, 1);
    r.employee(1);
    // The appointments file is damaged beyond opening.
    {
        std::FILE* f = std::fopen("RABOTA.QBF", "wb");
        ASSERT_NE(f, nullptr);
        const std::string junk(4096, '\x5a');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    const staffing::RecountResult result = staffing::recountOccupiedRates(*ctx_);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.written, 0);
    EXPECT_FALSE(sink_.numbers.empty());  // the access layer said why
    EXPECT_EQ(occupied().at({4, "Врач-офтальмолог"}), 1);
    // Nothing was left open by the failed pass.
    EXPECT_EQ(dict::access(dict::FileId::Rabota).users(*ctx_), 0);
    EXPECT_EQ(dict::access(dict::FileId::Postt).users(*ctx_), 0);
}

TEST_F(Recount, MoreOccupantsThanOneByteHoldsStopAt255) {
    Records& r = *records_;
    r.post(5, "Медицинская сестра палатная", 40, 0);
    const int employees = staffing::kMaxOccupiedRates + 3;
    for (int i = 1; i <= employees; ++i) {
        r.employee(i);
        r.appointment(i, 5, "Медицинская сестра палатная");
    }
    const staffing::RecountResult result = staffing::recountOccupiedRates(*ctx_);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.occupants, employees);
    EXPECT_EQ(result.capped, 1);
    EXPECT_EQ(occupied().at({5, "Медицинская сестра палатная"}), 255);
}

}  // namespace
