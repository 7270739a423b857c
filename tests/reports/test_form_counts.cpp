// The figures of forms No. 17, 50 and 51 from cards: the counters over
// cards built in memory, and one pass over a real KARTA file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "reports/form_counts.h"
#include "tests/support/dictionary_folder.h"

namespace {

using namespace norvala;
using dict::KartaRecord;
using reports::F17Col;
using reports::F51Row;

// A function, not a constant: the calendar of base is not ready during
// static initialisation of this file.
int32_t today0() { return dayNumber(15, 6, 2026); }

// A card in service, main job, with the given row number.
struct Card {
    // The braces value-initialise the whole record, so each builder method below changes only its
    // own field and the rest keeps the starting state of a main-job card in service.
    KartaRecord r{};
    // The number goes into str, the field the counters of forms 17 and 51 sort cards by. The form
    // 50 tests leave it at 0, as they vary education, arrival and specialty instead.
    explicit Card(int str = 0) { r.str.set(str); }
    // Test texts are UTF-8 while the record holds code page 1251, so text setters convert first.
    // Returning *this lets calls chain inside a braced list; the finished card is copied into the
    // vector before the temporary dies.
    Card& category(const char* utf8) {
        r.kategor.assign(base::utf8ToCp1251(utf8));
        return *this;
    }
    Card& woman() {
        r.pol = 0;
        return *this;
    }
    Card& man() {
        r.pol = 1;
        return *this;
    }
    Card& partTime() {
        r.sovmestitel = 1;
        return *this;
    }
    // The default day lies years before the dates the tests count by, so the card is simply out of
    // service. Forms 50 and 51 count departures of the year, and their tests therefore pass a day
    // in 2026.
    Card& dismissed(int32_t day = dayNumber(1, 2, 2020)) {
        r.data_uvol.setDayNumber(day);
        return *this;
    }
    Card& certificate(int32_t day) {
        r.datas.setDayNumber(day);
        return *this;
    }
    Card& filledIn(int32_t day) {
        r.data_zap.setDayNumber(day);
        return *this;
    }
    Card& education(const char* utf8) {
        r.obraz[0].assign(base::utf8ToCp1251(utf8));
        return *this;
    }
    Card& arrived(const char* utf8) {
        r.pribyl.assign(base::utf8ToCp1251(utf8));
        return *this;
    }
    Card& specialty(const char* utf8) {
        r.prof[2].assign(base::utf8ToCp1251(utf8));
        return *this;
    }
    Card& leftAs(const char* utf8) {
        r.uvol_vypusk.assign(base::utf8ToCp1251(utf8));
        return *this;
    }
    Card& reason(const char* utf8) {
        r.prichina_uvol.assign(base::utf8ToCp1251(utf8));
        return *this;
    }
};

// Feeds the cards to a fresh counter for sheet n and returns its table, so no figures carry over
// between calls. The default for today is evaluated at each call, after static initialisation has
// finished.
reports::Form17Table sheet(int n, const std::vector<Card>& cards, int32_t today = today0()) {
    reports::Form17Counter c(n, today);
    for (const Card& card : cards) c.add(card.r);
    return c.table();
}

// The order of the members is the order of the braced figures in expectRow calls: {2, 1, 1, 0, 0}
// reads as two in total, one highest, one first, no second, no certificate.
struct Figures {
    int total, highest, first, second, certificate;
};
// The trace puts the row number into each failure message, and EXPECT rather than ASSERT lets all
// five columns report in one run.
void expectRow(const reports::Form17Table& t, int row, Figures f) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(t.at(F17Col::Total, row), f.total);
    EXPECT_EQ(t.at(F17Col::Highest, row), f.highest);
    EXPECT_EQ(t.at(F17Col::First, row), f.first);
    EXPECT_EQ(t.at(F17Col::Second, row), f.second);
    EXPECT_EQ(t.at(F17Col::Certificate, row), f.certificate);
}

// The third doctor has neither category nor certificate and adds nothing, which is why the total
// is 2 for three cards. Row 2 stays at zero because all three are men.
TEST(Form17, DoctorsOfOneRowCountTheirCategoriesIntoTheirRowAndRowOne) {
    const auto t = sheet(2, {Card(5).category("Высшая").man(), Card(5).category("Первая").man(), Card(5).man()});
    expectRow(t, 5, {2, 1, 1, 0, 0});
    expectRow(t, 1, {2, 1, 1, 0, 0});
    expectRow(t, 2, {0, 0, 0, 0, 0});
}

// One card raises three rows by the same figures: its own row 30, the doctors' row 1 and, through
// pol being 0, row 2.
TEST(Form17, AWomanDoctorAlsoCountsInRowTwo) {
    const auto t = sheet(2, {Card(30).category("Вторая").woman()});
    expectRow(t, 1, {1, 0, 0, 1, 0});
    expectRow(t, 2, {1, 0, 0, 1, 0});
    expectRow(t, 30, {1, 0, 0, 1, 0});
}

TEST(Form17, PartTimersAndDismissedEmployeesCountNowhere) {
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE("sheet " + std::to_string(n));
        // Each sheet gets a card it would otherwise count: row 5 for sheet 2, row 90 for sheet 3,
        // row 107 for sheet 4. A zero table therefore comes from the exclusion and not from row
        // numbers foreign to the sheet.
        const auto t = sheet(n, {Card(5).category("Высшая").partTime(), Card(5).category("Высшая").dismissed(),
                                 Card(107).category("Первая").partTime(), Card(90).category("Первая").dismissed()});
        for (int row = 1; row <= reports::kF17Rows; ++row)
            for (F17Col c : {F17Col::Total, F17Col::Highest, F17Col::First, F17Col::Second, F17Col::Certificate})
                ASSERT_EQ(t.at(c, row), 0) << "row " << row;
    }
}

// Row 2 can rise in two ways: from women among the doctors, or from a card numbered 2. This card
// is a man's, so only the second way applies, and row 1 does not rise with it.
TEST(Form17, RowTwoOutsideTheDoctorsCountsOnlyByItsRowNumber) {
    const auto t = sheet(2, {Card(2).category("Первая").man()});
    expectRow(t, 1, {0, 0, 0, 0, 0});
    expectRow(t, 2, {1, 0, 1, 0, 0});
}

// The limit is inclusive: a certificate 1825 days old still counts and one of 1826 days does not.
// A date after today counts too, while day number 0 stands for no date and must not pass.
TEST(Form17, ACertificateIsValidUpTo1825DaysAndAfterToday) {
    struct Case {
        int32_t date;
        bool valid;
    } cases[] = {{today0() - 1825, true}, {today0() - 1826, false}, {today0() + 40, true}, {0, false}, {today0(), true}};
    for (const Case& c : cases) {
        // The trace shows the distance from today in days, for example -1826, which tells the
        // cases apart better than a raw day number.
        SCOPED_TRACE(c.date - today0());
        const auto t = sheet(2, {Card(7).certificate(c.date).man()});
        EXPECT_EQ(t.at(F17Col::Certificate, 7), c.valid ? 1 : 0);
        EXPECT_EQ(t.at(F17Col::Certificate, 1), c.valid ? 1 : 0);
        // A certificate without a category adds to column V only.
        EXPECT_EQ(t.at(F17Col::Total, 7), 0);
    }
}

TEST(Form17, CategoryTextsCompareWholeWithTrailingSpacesIgnored) {
    KartaRecord r{};
    struct Case {
        const char* text;
        reports::Category c;
    } cases[] = {{"Высшая", reports::Category::Highest}, {"Первая   ", reports::Category::First},
                 {"Вторая", reports::Category::Second},  {"высшая", reports::Category::None},
                 {"Высшая категория", reports::Category::None}, {"", reports::Category::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One record serves all the cases, so each assign has to replace the previous text
        // completely. The lower-case and the longer text both give None: the comparison respects
        // case and accepts no mere prefix.
        r.kategor.assign(base::utf8ToCp1251(c.text));
        EXPECT_EQ(reports::categoryOf(r), c.c);
    }
}

// Row 88 is the sum of the rows after it: 89 and 90 give the total of 2, and 91 adds only its
// certificate. The card numbered 88 itself adds nothing, hence the 0 under second category.
TEST(Form17, SheetThreeRowEightyEightIsThePharmacistsInTotal) {
    const auto t = sheet(3, {Card(89).category("Высшая"), Card(90).category("Первая"), Card(91).certificate(today0()),
                             Card(88).category("Вторая")});
    expectRow(t, 89, {1, 1, 0, 0, 0});
    expectRow(t, 88, {2, 1, 1, 0, 1});
}

TEST(Form17, SheetFourSumRowsRiseWithTheirParts) {
    // 107 is a nurse: rows 107, 105 and 94 rise; 130 is in no sum.
    const auto t = sheet(4, {Card(107).category("Первая"), Card(130).category("Высшая")});
    // Sums are nested, so one card of row 107 shows up once in each of 107, 105 and 94. Row 117
    // belongs to another group and must stay at zero.
    expectRow(t, 107, {1, 0, 1, 0, 0});
    expectRow(t, 105, {1, 0, 1, 0, 0});
    expectRow(t, 94, {1, 0, 1, 0, 0});
    expectRow(t, 130, {1, 1, 0, 0, 0});
    expectRow(t, 117, {0, 0, 0, 0, 0});

    // Rows 119, 123 and 127 feed the sums 117, 121 and 125 respectively, and all of them feed 94.
    // With the highest category from row 97 that makes a total of 4; row 131 has no category and
    // raises only the certificate column.
    const auto u = sheet(4, {Card(119).category("Вторая"), Card(123).category("Вторая"), Card(127).category("Вторая"),
                             Card(131).certificate(today0()), Card(97).category("Высшая")});
    expectRow(u, 117, {1, 0, 0, 1, 0});
    expectRow(u, 121, {1, 0, 0, 1, 0});
    expectRow(u, 125, {1, 0, 0, 1, 0});
    expectRow(u, 94, {4, 1, 0, 3, 1});
}

// A str of 0, or one beyond the last row, must neither land in a row nor raise a sum. The loop
// starts at row 1, so the doctors' total is checked along with the single rows.
TEST(Form17, RowNumbersOutsideTheTableAreIgnored) {
    const auto t = sheet(2, {Card(0).category("Высшая"), Card(139).category("Высшая"), Card(999).category("Высшая")});
    for (int row = 1; row <= reports::kF17Rows; ++row) ASSERT_EQ(t.at(F17Col::Total, row), 0) << row;
}

// --- form 50 ---------------------------------------------------------------------

reports::Form50Table form50(const std::vector<Card>& cards, int year = 2026) {
    // Form 50 is counted for a calendar year, so its counter takes the year where that of form 17
    // takes a day.
    reports::Form50Counter c(year);
    for (const Card& card : cards) c.add(card.r);
    return c.table();
}

// Column 1 takes higher education and column 2 secondary. The first card raises rows 1 and 2 by
// its arrival and 6 and 8 by its specialty; the second has no arrival text and so raises 6 and 8
// but not row 1.
TEST(Form50, AGraduateOfThisYearCountsByArrivalAndBySpecialty) {
    const auto t = form50({Card().education("высшее").filledIn(dayNumber(3, 3, 2026)).arrived("самостоятельно").specialty("Педиатрия")});
    for (int row : {1, 2, 6, 8}) EXPECT_EQ(t.at(1, row), 1) << row;
    for (int row : {3, 4, 5, 7, 9, 20, 21}) EXPECT_EQ(t.at(1, row), 0) << row;
    for (int row = 1; row <= reports::kF50Rows; ++row) EXPECT_EQ(t.at(2, row), 0) << row;

    const auto s = form50({Card().education("среднее").filledIn(dayNumber(3, 3, 2026)).specialty("Педиатрия")});
    EXPECT_EQ(s.at(2, 8), 1);
    EXPECT_EQ(s.at(2, 6), 1);
    EXPECT_EQ(s.at(2, 1), 0);
}

// The card matches the previous test's graduate except for the departure in June. That alone moves
// it from rows 1, 2, 6 and 8 to rows 20 and 21, so nobody counts as both.
TEST(Form50, AGraduateWhoLeftThisYearCountsOnlyAsADeparture) {
    const auto t = form50({Card()
                               .education("высшее")
                               .filledIn(dayNumber(3, 3, 2026))
                               .arrived("самостоятельно")
                               .specialty("Педиатрия")
                               .dismissed(dayNumber(1, 6, 2026))
                               .leftAs("по причинам предусмотренным законом")});
    EXPECT_EQ(t.at(1, 21), 1);
    EXPECT_EQ(t.at(1, 20), 1);
    for (int row : {1, 2, 6, 8, 22}) EXPECT_EQ(t.at(1, row), 0) << row;
}

// The two cards differ by one day across the turn of the year. A result of 1 rather than 2 shows
// that only the January card was taken.
TEST(Form50, ACardFilledInOnTheLastDayOfLastYearIsNoArrival) {
    const auto t = form50({Card().education("высшее").filledIn(dayNumber(31, 12, 2025)).arrived("по договорам (контрактам)"),
                           Card().education("высшее").filledIn(dayNumber(1, 1, 2026)).arrived("по договорам (контрактам)")});
    EXPECT_EQ(t.at(1, 5), 1);
    EXPECT_EQ(t.at(1, 1), 1);
}

TEST(Form50, OtherEducationCountsNowhere) {
    const auto t = form50({Card().education("начальное").filledIn(dayNumber(3, 3, 2026)).arrived("самостоятельно")});
    for (int col : {1, 2})
        for (int row = 1; row <= reports::kF50Rows; ++row) EXPECT_EQ(t.at(col, row), 0);
}

// --- form 51 ---------------------------------------------------------------------

reports::Form51Table form51(const std::vector<Card>& cards, int year = 2026) {
    reports::Form51Counter c(year);
    for (const Card& card : cards) c.add(card.r);
    return c.table();
}

// A part-timer goes to column 2 and not to column 1. The loop walks the list of columns in
// kF51Columns, so every other column of the total is checked for a stray count.
TEST(Form51, APartTimerDoctorCountsInColumnTwoOfDoctorsAndTotal) {
    const auto t = form51({Card(10).partTime()});
    EXPECT_EQ(t.at(F51Row::Doctors, 2), 1);
    EXPECT_EQ(t.at(F51Row::Total, 2), 1);
    EXPECT_EQ(t.at(F51Row::Others, 2), 0);
    for (int col : reports::kF51Columns) {
        if (col == 2) continue;
        EXPECT_EQ(t.at(F51Row::Total, col), 0) << col;
    }
}

// Column 7 takes the departure and column 10 its reason. Someone who has left is no longer in
// column 1, and row number 85 lies in none of the named groups.
TEST(Form51, ADepartureOutsideTheGroupsCountsInOthersAndTotal) {
    const auto t = form51({Card(85).dismissed(dayNumber(10, 4, 2026)).reason("по собственному желанию")});
    for (F51Row row : {F51Row::Total, F51Row::Others}) {
        EXPECT_EQ(t.at(row, 7), 1);
        EXPECT_EQ(t.at(row, 10), 1);
        EXPECT_EQ(t.at(row, 1), 0);
        EXPECT_EQ(t.at(row, 8), 0);
    }
    EXPECT_EQ(t.at(F51Row::Doctors, 7), 0);
}

// Eight of the nine cards are main jobs: one doctor, two middle staff, one pharmacist, one
// assistant and three others (85, 0 and 3). Two cards were filled in this year, but column 6 shows
// 1 because the part-timer is left out there.
TEST(Form51, GroupsByRowNumberAndOthersNeverNegative) {
    const auto t = form51({Card(5), Card(100), Card(90), Card(135), Card(85), Card(0), Card(3),
                           Card(100).filledIn(dayNumber(2, 2, 2026)), Card(100).partTime().filledIn(dayNumber(2, 2, 2026))});
    EXPECT_EQ(t.at(F51Row::Doctors, 1), 1);
    EXPECT_EQ(t.at(F51Row::MiddleStaff, 1), 2);
    EXPECT_EQ(t.at(F51Row::Pharmacists, 1), 1);
    EXPECT_EQ(t.at(F51Row::PharmacistAssistants, 1), 1);
    EXPECT_EQ(t.at(F51Row::Others, 1), 3);
    EXPECT_EQ(t.at(F51Row::Total, 1), 8);
    EXPECT_EQ(t.at(F51Row::MiddleStaff, 6), 1);
    EXPECT_EQ(t.at(F51Row::Total, 6), 1);
    EXPECT_EQ(t.at(F51Row::Teachers, 1), 0);
    EXPECT_EQ(t.at(F51Row::Scientists, 1), 0);
    for (int col : reports::kF51Columns) EXPECT_GE(t.at(F51Row::Others, col), 0);
    // A column without figures holds none.
    EXPECT_EQ(t.at(F51Row::Total, 3), 0);
}

// --- one pass over a real file ------------------------------------------------------

class SilentSink : public dict::MessageSink {
public:
    // The answer is given at once through the callback, so a message can't hold up the test. The
    // number is kept so that a test can assert that no message was shown.
    void show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) override {
        numbers.push_back(m.number);
        done(m.kind == dict::MessageKind::Question ? dict::Answer::Yes : dict::Answer::Ok);
    }
    std::vector<int> numbers;
};

class CardFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<norvala::testing::DictionaryFolder>(&sink_, "counts");
        ctx_ = std::make_unique<files::ThreadContext>("KartaPr2");
    }
    // Taken down in the reverse order of SetUp: the thread context goes first, while the
    // dictionary folder it works with still exists.
    void TearDown() override {
        ctx_.reset();
        folder_.reset();
    }
    // A failed ASSERT returns from this helper only. The calling test goes on and would then fail
    // on its own figures.
    void write(const std::vector<Card>& cards) {
        dict::FileAccess& a = dict::access(dict::FileId::Karta);
        ASSERT_EQ(a.open(*ctx_), dict::Level::Benign);
        int64_t n = 1;
        for (const Card& c : cards) {
            KartaRecord r = c.r;
            // Numbers run from 1 in the order of the vector, giving each record its own num even
            // when the cards are otherwise equal.
            r.num.set(n++);
            std::memcpy(a.buffer(*ctx_), &r, sizeof r);
            ASSERT_EQ(a.insert(*ctx_), dict::Level::Benign);
        }
        a.close(*ctx_);
    }

    // Declared before folder_, which keeps a pointer to it; members are destroyed in reverse
    // order, so the sink outlives the folder.
    SilentSink sink_;
    std::unique_ptr<files::ThreadContext> ctx_;

private:
    std::unique_ptr<norvala::testing::DictionaryFolder> folder_;
};

TEST_F(CardFile, OnePassCountsEveryCardOfTheFile) {
    std::vector<Card> cards;
    for (int i = 0; i < 60; ++i) {
        Card c(i % 3 == 0 ? 5 : 107);
        // Every card needs some category, because one without it would not enter the totals
        // compared below.
        c.category(i % 2 ? "Первая" : "Высшая");
        if (i % 10 == 0) c.partTime();
        cards.push_back(c);
    }
    write(cards);
    // Each sheet needs its own counter and its own pass over the file. The cards figure is 60 in
    // both, since it includes the part-timers that the counter then leaves out.
    reports::Form17Counter c2(2, today0()), c4(4, today0());
    const auto r2 = reports::countCards(*ctx_, c2);
    const auto r4 = reports::countCards(*ctx_, c4);
    EXPECT_TRUE(r2.complete);
    EXPECT_EQ(r2.cards, 60);
    EXPECT_EQ(r4.cards, 60);
    // Every third card is row 5, every tenth a part-timer: i % 3 == 0 and
    // i % 10 != 0 gives 18 doctors, the other 36 in service are nurses.
    EXPECT_EQ(c2.table().at(F17Col::Total, 5), 18);
    EXPECT_EQ(c2.table().at(F17Col::Total, 1), 18);
    EXPECT_EQ(c4.table().at(F17Col::Total, 94), 36);
    EXPECT_TRUE(sink_.numbers.empty());
}

// Nothing is written first, so the pass has to cope with a file holding no records and leave the
// table at zero.
TEST_F(CardFile, AnEmptyFileCountsNothing) {
    reports::Form51Counter c(2026);
    const auto r = reports::countCards(*ctx_, c);
    EXPECT_EQ(r.cards, 0);
    EXPECT_EQ(c.table().at(F51Row::Total, 1), 0);
}

}  // namespace
