// Which cards the overdue qualifications list shows, and which of their
// dates, over a real KARTA file.
#include <gtest/gtest.h>

#include <optional>

#include "reports/rules/overdue.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using employees_test::cp1251;
using employees_test::day;
using employees_test::utf8;

// The fixture's folder and context let these tests run the list over cards written by add(). The
// date arithmetic below needs no files and is a plain TEST.
class Overdue : public employees_test::DataFolder {};

// A date given as days before today; nullopt for no date. Negative: after
// today.
using Age = std::optional<int>;

// Each case becomes one card. The flag listed says whether the card must appear at all, and showP,
// showS and showA say which of its three dates keep a value in the row.
TEST_F(Overdue, ListsDoctorsAndNursesInServiceWithADateOf1825DaysOrMoreOrNone) {
    const int32_t today = day("15.03.2010");
    struct Case {
        const char* fam;
        int str;
        bool dismissed, partTime;
        Age datap, datas, dataa;
        bool listed;
        bool showP, showS, showA;  // which dates the row shows
    };
    // The str values stand on both sides of the limits: 4, 82, 96 and 132 are listed, while 3, 83,
    // 95 and 133 are not, even with dates 3000 days old. Keep new cases in surname order, since
    // the expected list is built from the table as it stands.
    const Case cases[] = {
        {"Абрамов", 10, false, false, 1824, 100, 0, false, false, false, false},
        {"Белова", 10, false, false, 1825, 100, 1824, true, true, false, false},
        {"Власов", 10, false, false, 100, std::nullopt, 200, true, false, false, false},  // all blank
        {"Гусева", 4, false, false, 3000, 3000, 3000, true, true, true, true},
        {"Дронов", 82, false, false, 100, 5000, 100, true, false, true, false},
        {"Егорова", 96, false, false, 100, 100, 1826, true, false, false, true},
        {"Жуков", 132, false, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, false},
        {"Зайцева", 10, false, true, 3000, 3000, 3000, false, false, false, false},  // a part-timer
        {"Ильин", 10, true, false, 3000, 3000, 3000, false, false, false, false},    // dismissed
        {"Киселёва", 83, false, false, 3000, 3000, 3000, false, false, false, false},
        {"Лебедев", 95, false, false, 3000, 3000, 3000, false, false, false, false},
        {"Морозова", 133, false, false, 3000, 3000, 3000, false, false, false, false},
        {"Новиков", 3, false, false, 3000, 3000, 3000, false, false, false, false},
        {"Орлова", 0, false, false, 3000, 3000, 3000, false, false, false, false},
        {"Павлов", 10, false, false, -10, -3000, -1, false, false, false, false},  // dates after today
        {"Романова", 10, false, false, -10, 1825, 0, true, false, true, false},
    };
    // The sixteen cards get 99991 to 100006, so the last seven have six digits, among them
    // Романова, who is listed.
    int64_t num = 99990;  // numbers beyond five digits too
    std::map<std::string, const Case*> byName;
    for (const Case& c : cases) {
        dict::KartaRecord k = card(++num, c.fam, c.str);
        if (c.dismissed) k.data_uvol.setDayNumber(day("01.02.2010"));
        k.sovmestitel = c.partTime ? 1 : 0;
        // An age of 0 sets today's date, and only nullopt leaves the field unset. A negative age
        // moves forward: -10 gives today + 10.
        if (c.datap) k.datap.setDayNumber(today - *c.datap);
        if (c.datas) k.datas.setDayNumber(today - *c.datas);
        if (c.dataa) k.dataa.setDayNumber(today - *c.dataa);
        add(k);
        // The map points into cases, which outlives it. Surnames must differ, or a later case
        // would replace an earlier one here.
        byName[c.fam] = &c;
    }

    // Starts as false so that the true checked below has to come from the call.
    bool complete = false;
    const std::vector<reports::OverdueRow> rows = reports::overdueQualifications(*ctx_, today, &complete);
    EXPECT_TRUE(complete);
    std::vector<std::string> listed;
    for (const reports::OverdueRow& r : rows) {
        const std::string fam = utf8(r.fam);
        listed.push_back(fam);
        SCOPED_TRACE(fam);
        const Case& c = *byName.at(fam);
        EXPECT_EQ(r.datap != 0, c.showP);
        EXPECT_EQ(r.datas != 0, c.showS);
        EXPECT_EQ(r.dataa != 0, c.showA);
        // The age is dereferenced only when the date is to be shown; a case with showP set must
        // therefore have a datap.
        if (c.showP) {
            EXPECT_EQ(r.datap, today - *c.datap);
        }
        if (c.showS) {
            EXPECT_EQ(r.datas, today - *c.datas);
        }
        if (c.showA) {
            EXPECT_EQ(r.dataa, today - *c.dataa);
        }
        // A number cut to five digits would fail here: 100006 would come back far below 99990.
        EXPECT_GT(r.num, 99990);
    }
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (c.listed) expected.push_back(c.fam);  // the table is in surname order
    // Comparing whole vectors checks the order too, and catches a card listed twice.
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(sink_.numbers.empty());
}

// Day d itself is still overdue and d + 1 is not. The missing date 0 is smaller than d, yet it
// comes back as 0, which the row shows as blank.
TEST(OverdueDates, ADateIsShownExactlyWhenItIsOnOrBeforeTheCutOff) {
    const int32_t today = day("01.01.2010");
    const int32_t d = reports::overdueCutOff(today);
    EXPECT_EQ(d, today - 1825);
    EXPECT_EQ(reports::shownWhenOverdue(d, d), d);
    EXPECT_EQ(reports::shownWhenOverdue(d - 1, d), d - 1);
    EXPECT_EQ(reports::shownWhenOverdue(d + 1, d), 0);
    EXPECT_EQ(reports::shownWhenOverdue(today + 1, d), 0);
    EXPECT_EQ(reports::shownWhenOverdue(0, d), 0);
}

// An empty result alone could mean that nobody is overdue. complete is what tells the two apart,
// so it starts as true and the call has to clear it.
TEST_F(Overdue, AnUnreadableCardFileIsReportedNotListedAsEmpty) {
    damage(dict::FileId::Karta);
    bool complete = true;
    const auto rows = reports::overdueQualifications(*ctx_, day("15.03.2010"), &complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(sink_.numbers.empty());
    expectFatal(23);
}

}  // namespace
