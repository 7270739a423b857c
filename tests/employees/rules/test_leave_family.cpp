// The leave form's two day totals and the family member's number.
#include <gtest/gtest.h>

#include "employees/rules/family.h"
#include "employees/rules/leave.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using dict::FileId;
using employees_test::cp1251;
using employees_test::day;
using employees_test::utf8;

// Each row sets the four counts in a fresh record, lets applyLeaveTotals fill sroks and srok_itog
// in place, and compares both with the row.
TEST(LeaveTotals, AdditionalDaysAndAllDaysFollowTheFourCounts) {
    struct Case {
        int main, first, second, third;
        int additional, total;
        bool fits;
    };
    // The additional days are first + second + third, and the total adds main: 24, 3, 0, 7 gives
    // 10 and 34. Each result stops at 999, so 500 + 499 still fits, 500 + 500 is stored as 999
    // with fits false, and four counts of 999 leave 999 in both fields.
    const Case cases[] = {
        {24, 3, 0, 7, 10, 34, true},
        {0, 0, 0, 0, 0, 0, true},
        {28, 0, 0, 0, 0, 28, true},
        {0, 14, 0, 0, 14, 14, true},
        {500, 499, 0, 0, 499, 999, true},
        {500, 500, 0, 0, 500, 999, false},    // 1000 days in all
        {999, 999, 999, 999, 999, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.main) + "+" + std::to_string(c.first) + "+" + std::to_string(c.second) +
                     "+" + std::to_string(c.third));
        dict::OtpuskRecord r{};
        r.srok.set(c.main);
        r.srok1.set(c.first);
        r.srok2.set(c.second);
        r.srok3.set(c.third);
        const employees::LeaveTotals t = employees::applyLeaveTotals(r);
        EXPECT_EQ(t.fits, c.fits);
        EXPECT_EQ(r.sroks.value(), c.additional);
        EXPECT_EQ(r.srok_itog.value(), c.total);
        // The error text is empty exactly when the totals fit; otherwise it has to name the limit,
        // 999.
        EXPECT_EQ(t.error.empty(), c.fits);
        if (!c.fits) {
            EXPECT_NE(utf8(t.error).find("999"), std::string::npos) << utf8(t.error);
        }
    }
}

TEST(LeaveTotals, ChangingOnlyTheLeaveDatesLeavesTheTotals) {
    dict::OtpuskRecord r{};
    r.num.set(1234567);
    r.srok.set(24);
    r.srok1.set(3);
    r.srok3.set(7);
    employees::applyLeaveTotals(r);
    r.datan.setDayNumber(day("01.07.2005"));
    r.datak.setDayNumber(day("03.08.2005"));
    // The copy is taken after the dates are set, so the byte comparison shows that a second pass
    // changes nothing in the record, the new dates included.
    const dict::OtpuskRecord before = r;
    employees::applyLeaveTotals(r);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
    EXPECT_EQ(r.sroks.value(), 10);
    EXPECT_EQ(r.srok_itog.value(), 34);
}

class Family : public employees_test::DataFolder {};

// The employees alternate on purpose: one count over the whole file gives 1, 2, 3, while a count
// per employee would give 1, 1, 2.
TEST_F(Family, MemberNumbersAreUniqueOverAllEmployeesAndStayWithTheirEmployee) {
    dict::FileAccess& sostav = dict::access(FileId::Sostav);
    sostav.open(*ctx_);
    struct Member {
        int64_t employee;
        const char* name;
    };
    const Member members[] = {{1234567, "Иван"}, {100000, "Мария"}, {1234567, "Пётр"}};
    int64_t expected = 1;
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        const int64_t n = employees::primeFamilyMember(*ctx_, m.employee);
        EXPECT_EQ(n, expected++);
        // Priming leaves the new record in the context's buffer. It is copied out, named and
        // copied back whole, so that num and nums survive until update writes them.
        dict::SostavRecord r;
        std::memcpy(&r, sostav.buffer(*ctx_), sizeof r);
        EXPECT_EQ(r.num.value(), m.employee);
        EXPECT_EQ(r.nums.value(), n);
        r.nom.assign(cp1251(m.name));
        std::memcpy(sostav.buffer(*ctx_), &r, sizeof r);
        ASSERT_EQ(sostav.update(*ctx_), dict::Level::Benign);
    }
    // A member begun and cancelled ("Отмена") gives its record back.
    ASSERT_EQ(employees::primeFamilyMember(*ctx_, 100000), 4);
    // The primed fourth member already counts in the file before any update, so cancelling has to
    // take it out again.
    EXPECT_EQ(all<dict::SostavRecord>().size(), 4u);
    sostav.cancelInsert(*ctx_);
    sostav.close(*ctx_);
    ASSERT_EQ(all<dict::SostavRecord>().size(), 3u);

    std::vector<employees::Stored<dict::SostavRecord>> mine, theirs;
    ASSERT_TRUE(employees::readEmployeeRecords(*ctx_, 1234567, mine));
    ASSERT_TRUE(employees::readEmployeeRecords(*ctx_, 100000, theirs));
    // The two members of 1234567 come back in the order they were added, without the one added
    // between them for 100000.
    ASSERT_EQ(mine.size(), 2u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(utf8(mine[0].record.nom.str()), "Иван");
    EXPECT_EQ(utf8(mine[1].record.nom.str()), "Пётр");
    EXPECT_EQ(utf8(theirs[0].record.nom.str()), "Мария");
    EXPECT_TRUE(sink_.numbers.empty());
}

TEST_F(Family, AMemberEnteredOnANewCardGoesWithTheCardsCancel) {
    // The card form primes a new card; its family list adds a member.
    dict::FileAccess& karta = dict::access(FileId::Karta);
    dict::relation(FileId::Karta).open(*ctx_);
    ASSERT_EQ(karta.primeForInsert(*ctx_), dict::Level::Benign);
    dict::KartaRecord c;
    std::memcpy(&c, karta.buffer(*ctx_), sizeof c);
    // The new card has its number as soon as it is primed, so a member can be stored under it
    // before the card is saved.
    const int64_t employee = c.num.value();
    ASSERT_GT(employee, 0);

    dict::FileAccess& sostav = dict::access(FileId::Sostav);
    ASSERT_GT(employees::primeFamilyMember(*ctx_, employee), 0);
    ASSERT_EQ(sostav.update(*ctx_), dict::Level::Benign);
    // The member is already saved by its own update here, so cancelling the card must delete a
    // finished record, not just drop a pending one.
    ASSERT_EQ(all<dict::SostavRecord>().size(), 1u);

    // "Отмена" of the card.
    EXPECT_EQ(karta.cancelInsert(*ctx_), dict::Level::Benign);
    dict::relation(FileId::Karta).close(*ctx_);
    EXPECT_TRUE(all<dict::KartaRecord>().empty());
    EXPECT_TRUE(all<dict::SostavRecord>().empty());
}

}  // namespace
