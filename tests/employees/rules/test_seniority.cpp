// The date-difference rule, the form's check of a period's dates, the sums
// and the five figures of the employment history.
#include <gtest/gtest.h>

#include <vector>

#include "employees/rules/employee_records.h"
#include "employees/rules/seniority.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using employees::Seniority;
using employees_test::cp1251;
using employees_test::day;
using employees_test::utf8;

std::string shown(const Seniority& s) {
    return std::to_string(s.days) + "/" + std::to_string(s.months) + "/" + std::to_string(s.years);
}

TEST(DateDifference, BorrowsDaysFromTheStartMonthAndMonthsFromTheYear) {
    struct Case {
        const char* start;
        const char* end;
        Seniority expected;
    };
    const Case cases[] = {
        {"01.02.2001", "01.03.2001", {0, 1, 0}},
        {"31.01.2001", "01.03.2001", {1, 1, 0}},    // 31 - 31 + 1, months 3 - 1 - 1
        {"20.02.2004", "10.03.2004", {19, 0, 0}},   // February of 2004 has 29 days
        {"20.02.2003", "10.03.2003", {18, 0, 0}},   // and of 2003 28
        {"20.02.1900", "10.03.1900", {19, 0, 0}},   // every year divisible by 4, 1900 too
        {"20.02.2000", "10.03.2000", {19, 0, 0}},
        {"10.05.2000", "05.05.2003", {26, 11, 2}},  // the same month with a day borrow
        {"10.05.2000", "15.05.2003", {5, 0, 3}},    // the same month without one
        {"20.05.2000", "10.07.2005", {21, 1, 5}},
        {"15.03.2000", "15.03.2003", {0, 0, 3}},
        {"10.01.2000", "15.03.2005", {5, 2, 5}},
        {"20.01.2000", "15.03.2005", {26, 1, 5}},   // January has 31 days
        {"30.04.2001", "01.05.2001", {1, 0, 0}},    // April has 30
        {"15.11.2001", "10.02.2002", {25, 2, 0}},   // across the new year
        {"15.12.2001", "15.01.2002", {0, 1, 0}},
        {"01.01.2001", "01.01.2001", {0, 0, 0}},
        // An end before the start, as older files may hold it.
        {"10.05.2005", "05.03.2003", {26, 9, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        EXPECT_EQ(shown(employees::dateDifference(day(c.start), day(c.end))), shown(c.expected));
    }
}

TEST(DateDifference, AMissingDateGivesNothing) {
    EXPECT_EQ(employees::dateDifference(day("10.05.2000"), 0), Seniority{});
    EXPECT_EQ(employees::dateDifference(0, day("10.05.2000")), Seniority{});
    EXPECT_EQ(employees::dateDifference(0, 0), Seniority{});
    // Day numbers outside the calendar are no dates either.
    EXPECT_EQ(employees::dateDifference(day("10.05.2000"), kLastDay + 10), Seniority{});
}

TEST(PeriodDates, TheFormRefusesAnEndBeforeTheStartNamingBothDates) {
    struct Case {
        const char* start;
        const char* end;
        bool refused;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"10.05.2005", "05.03.2003", true, {"05.03.2003", "10.05.2005", "раньше"}},
        {"02.01.2003", "01.01.2003", true, {"01.01.2003", "02.01.2003"}},
        {"", "05.05.2003", true, {"05.05.2003", "дат"}},
        {"10.05.2000", "05.05.2003", false, {}},
        {"10.05.2000", "10.05.2000", false, {}},
        {"10.05.2000", "", false, {}},  // the current job: no end yet
        {"", "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        const int32_t start = *c.start ? day(c.start) : 0;
        const int32_t end = *c.end ? day(c.end) : 0;
        const std::string text = utf8(employees::periodDatesError(start, end));
        EXPECT_EQ(!text.empty(), c.refused) << text;
        for (const std::string& n : c.named) EXPECT_NE(text.find(n), std::string::npos) << text;
    }
}

TEST(PeriodSeniority, TheFormComputesThePeriodFromItsDatesIntoTheRecord) {
    dict::TrudRecord p{};
    p.datan.setDayNumber(day("10.05.2000"));
    p.datak.setDayNumber(day("05.05.2003"));
    employees::computePeriodSeniority(p);
    EXPECT_EQ(p.stagd.value(), 26);
    EXPECT_EQ(p.stagm.value(), 11);
    EXPECT_EQ(p.stagg.value(), 2);

    // The end date taken away: the period goes on and counts nothing yet.
    p.datak.clear();
    employees::computePeriodSeniority(p);
    EXPECT_EQ(p.stagd.value(), 0);
    EXPECT_EQ(p.stagm.value(), 0);
    EXPECT_EQ(p.stagg.value(), 0);

    p.datan.setDayNumber(day("10.05.2005"));
    p.datak.setDayNumber(day("05.03.2003"));
    employees::computePeriodSeniority(p);
    EXPECT_EQ(p.stagg.value(), -3);
}

TEST(Normalise, ThirtyDaysMakeAMonthAndTwelveMonthsAYear) {
    struct Case {
        Seniority sums;
        Seniority shown;
    };
    const Case cases[] = {
        {{45, 11, 2}, {15, 0, 3}},
        {{29, 11, 0}, {29, 11, 0}},
        {{30, 0, 0}, {0, 1, 0}},
        {{360, 0, 0}, {0, 0, 1}},
        {{75, 23, 1}, {15, 1, 3}},
        {{0, 24, 0}, {0, 0, 2}},
        {{26, 9, -3}, {26, 9, -3}},  // a reversed period alone: nothing to carry
        {{1500, 0, 0}, {0, 2, 4}},   // more than three digits of days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.sums));
        EXPECT_EQ(shown(employees::normalise(c.sums)), shown(c.shown));
    }
}

dict::TrudRecord period(const char* start, const char* end, const char* nom, const char* kod, int ind, int ind1,
                        Seniority s = {}) {
    dict::TrudRecord p{};
    p.num.set(7);
    if (*start) p.datan.setDayNumber(day(start));
    if (*end) p.datak.setDayNumber(day(end));
    p.nom.assign(cp1251(nom));
    p.kod_prof.assign(kod);
    p.ind = uint8_t(ind);
    p.ind1 = uint8_t(ind1);
    p.stagd.set(s.days);
    p.stagm.set(s.months);
    p.stagg.set(s.years);
    return p;
}

TEST(SeniorityFigures, EachGroupSumsItsPeriodsAndTheCurrentJobRunsToToday) {
    const std::vector<dict::TrudRecord> periods = {
        period("01.09.1990", "31.08.1995", "Врач-интерн", "2211", 1, 0, {10, 5, 2}),
        period("01.09.1985", "30.06.1990", "Санитар", "", 0, 1, {20, 3, 1}),
        // No profession or post: counts in no group.
        period("01.01.1980", "01.01.1984", "", "2211", 1, 0, {7, 7, 7}),
        // The current job, opened twice (a transfer entered as a new period).
        period("10.01.2000", "", "Врач-терапевт", "2211", 0, 0),
        period("20.01.2000", "", "Врач-терапевт", "", 0, 0),
        // A row without dates says nothing about the current job.
        period("", "", "Медсестра", "", 0, 0),
    };
    const employees::SeniorityFigures f = employees::seniorityFigures(periods, day("15.03.2005"));
    EXPECT_EQ(shown(f.sums[0]), "10/5/2");  // а) the last profession
    EXPECT_EQ(shown(f.sums[1]), "10/5/2");  // б) the chain
    EXPECT_EQ(shown(f.sums[2]), "30/8/3");  // в) all
    EXPECT_EQ(shown(f.sums[3]), "10/5/2");  // г) with a profession code
    EXPECT_EQ(shown(f.rows[2]), "0/9/3");
    // д): from the truncated average of 10.01.2000 and 20.01.2000.
    EXPECT_EQ(f.openPeriods, 2);
    EXPECT_EQ(f.currentJobStart, day("15.01.2000"));
    EXPECT_EQ(shown(f.rows[4]), "0/2/5");

    // An odd number of days between the starts: the average is truncated.
    const std::vector<dict::TrudRecord> two = {period("10.01.2000", "", "Врач", "", 0, 0),
                                               period("13.01.2000", "", "Врач", "", 0, 0)};
    EXPECT_EQ(employees::seniorityFigures(two, day("15.03.2005")).currentJobStart, day("11.01.2000"));
}

TEST(SeniorityFigures, SumsOf45Days11Months2YearsShowAs15Days0Months3Years) {
    const std::vector<dict::TrudRecord> periods = {
        period("01.01.1990", "26.07.1991", "Фельдшер", "3221", 1, 0, {25, 6, 1}),
        period("01.01.1980", "21.06.1981", "Фельдшер", "3221", 0, 0, {20, 5, 1}),
    };
    const employees::SeniorityFigures f = employees::seniorityFigures(periods, day("15.03.2005"));
    for (std::size_t row : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(row);
        const Seniority expectedSum = row == 0 ? Seniority{25, 6, 1} : Seniority{45, 11, 2};
        const Seniority expectedRow = row == 0 ? Seniority{25, 6, 1} : Seniority{15, 0, 3};
        EXPECT_EQ(shown(f.sums[row]), shown(expectedSum));
        EXPECT_EQ(shown(f.rows[row]), shown(expectedRow));
    }
    // Without an open period the current job has no start and row д) is zero.
    EXPECT_EQ(f.currentJobStart, 0);
    EXPECT_EQ(f.openPeriods, 0);
    EXPECT_EQ(shown(f.rows[4]), "0/0/0");
}

class StoredPeriods : public employees_test::DataFolder {};

TEST_F(StoredPeriods, AReversedPeriodOfAnOlderFileIsSummedAsTheRuleComputesIt) {
    // The period as an older program stored it: the end before the start,
    // its seniority computed by the rule, negative years included.
    dict::TrudRecord reversed = period("10.05.2005", "05.03.2003", "Врач", "2211", 0, 0);
    employees::computePeriodSeniority(reversed);
    reversed.num.set(1234567);
    add(reversed);
    dict::TrudRecord normal = period("01.01.1990", "11.03.1995", "Врач", "2211", 1, 0, {10, 2, 5});
    normal.num.set(1234567);
    add(normal);

    // Another employee's period in the same file.
    dict::TrudRecord others = period("01.01.1990", "11.03.1995", "Врач", "2211", 1, 0, {10, 2, 5});
    others.num.set(100000);
    add(others);

    std::vector<employees::Stored<dict::TrudRecord>> read;
    ASSERT_TRUE(employees::readEmployeeRecords(*ctx_, 1234567, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].record.stagg.value(), -3);  // the sign survives the file
    bool complete = false;
    const employees::SeniorityFigures f = employees::seniorityFiguresOf(*ctx_, 1234567, day("15.03.2005"), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(shown(f.sums[2]), "36/11/2");
    EXPECT_EQ(shown(f.rows[2]), "6/0/3");
    EXPECT_TRUE(sink_.numbers.empty());
}

}  // namespace
