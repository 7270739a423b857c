// Which cards the list of qualifications expiring soon shows: the window
// between the overdue cut-off and five years before N months from today,
// through the list's own filter over a real KARTA file.
#include <gtest/gtest.h>

#include "dictionary/access.h"
#include "reports/rules/expiring.h"
#include "reports/rules/overdue.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using employees_test::day;
using employees_test::utf8;

TEST(ExpiringDates, MonthsAreAddedToTheSameDayOrTheMonthsLast) {
    struct Case {
        const char* from;
        int months;
        const char* to;
    } cases[] = {{"15.03.2010", 3, "15.06.2010"}, {"31.01.2010", 1, "28.02.2010"}, {"31.01.2012", 1, "29.02.2012"},
                 {"30.11.2010", 3, "28.02.2011"}, {"15.10.2010", 14, "15.12.2011"}, {"15.03.2010", 0, "15.03.2010"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(reports::addMonths(day(c.from), c.months), day(c.to));
    }
    EXPECT_EQ(reports::addMonths(0, 3), 0);
}

TEST(ExpiringDates, TheWindowStartsAfterTheOverdueAndEndsNMonthsAhead) {
    const int32_t today = day("15.03.2010");
    const reports::ExpiryWindow w = reports::expiryWindow(today, 3);
    EXPECT_EQ(w.from, today - 1825);
    EXPECT_EQ(w.to, day("15.06.2010") - 1825);
    EXPECT_FALSE(reports::expiresWithin(today - 1825, w));  // overdue already
    EXPECT_TRUE(reports::expiresWithin(today - 1824, w));   // tomorrow
    EXPECT_TRUE(reports::expiresWithin(w.to, w));           // on the window's last day
    EXPECT_FALSE(reports::expiresWithin(w.to + 1, w));
    EXPECT_FALSE(reports::expiresWithin(0, w));             // missing: the overdue list's
    EXPECT_EQ(reports::expiryOf(w.to), day("15.06.2010"));
}

class Expiring : public employees_test::DataFolder {};

TEST_F(Expiring, TheListsFilterKeepsTheStaffWithADateInTheWindow) {
    const int32_t today = day("15.03.2010");
    auto window = std::make_shared<reports::ExpiryWindow>(reports::expiryWindow(today, 3));
    struct Case {
        const char* fam;
        int str;
        int sovmestitel;
        int ageP, ageS, ageA;  // days before today, 0 for none
        bool listed;
    } cases[] = {
        {"Антонов", 10, 0, 1800, 100, 100, true},   // training expires within 3 months
        {"Борисова", 100, 0, 100, 1825, 100, false},  // overdue, not expiring
        {"Васильев", 10, 0, 100, 200, 1750, true},
        {"Горина", 10, 0, 100, 100, 1700, false},    // expires in more than 3 months
        {"Дёмин", 10, 1, 1800, 1800, 1800, false},   // a part-timer
        {"Ершова", 85, 0, 1800, 1800, 1800, false},  // neither a doctor nor middle staff
        {"Жилин", 10, 0, 0, 0, 0, false},            // no dates: the overdue list's
    };
    int64_t num = 0;
    for (const Case& c : cases) {
        dict::KartaRecord k = card(++num, c.fam, c.str);
        k.sovmestitel = uint8_t(c.sovmestitel);
        if (c.ageP) k.datap.setDayNumber(today - c.ageP);
        if (c.ageS) k.datas.setDayNumber(today - c.ageS);
        if (c.ageA) k.dataa.setDayNumber(today - c.ageA);
        add(k);
    }
    dict::FileAccess& a = dict::access(dict::FileId::Karta);
    a.open(*ctx_);
    auto view = a.view(*ctx_, dict::keyNumber(dict::FileId::Karta, "KAR:FAM_KEY"), reports::kExpiringFilter,
                       [window](files::RecordBindings& b) { reports::bindWindow(b, window); });
    auto names = [&] {
        std::vector<std::string> out;
        view->rewind();
        while (view->next()) {
            dict::KartaRecord r;
            std::memcpy(&r, view->row().image.data(), sizeof r);
            out.push_back(utf8(std::string(r.fam.view())));
        }
        return out;
    };
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (c.listed) expected.push_back(c.fam);
    EXPECT_EQ(names(), expected);
    // A longer window, read again through the same view.
    *window = reports::expiryWindow(today, 6);
    EXPECT_EQ(names(), (std::vector<std::string>{"Антонов", "Васильев", "Горина"}));
    a.close(*ctx_);
    EXPECT_TRUE(sink_.numbers.empty());
}

}  // namespace
