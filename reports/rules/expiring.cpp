/*
 * Works out which dates reach the five-year limit within a number of months, binds the window's
 * edges to a filter, and tests single dates against the same half-open bounds as that filter.
 */
#include "reports/rules/expiring.h"

#include <algorithm>

#include "base/values.h"
#include "reports/rules/overdue.h"

namespace norvala::reports {

int32_t addMonths(int32_t day, int months) {
    int d = 0, m = 0, y = 0;
    splitDayNumber(day, d, m, y);
    if (d == 0) return 0;
    // Months are counted from zero so that the division carries the year: November plus 3 is 10 +
    // 3 = 13, which gives the next year and month 2.
    const int total = (y * 12 + (m - 1)) + months;
    const int year = total / 12, month = total % 12 + 1;
    return dayNumber(std::min(d, daysInMonth(month, year)), month, year);
}

ExpiryWindow expiryWindow(int32_t today, int months) {
    return ExpiryWindow{overdueCutOff(today), addMonths(today, months) - kOverdueDays};
}

void bindWindow(files::RecordBindings& bindings, std::shared_ptr<const ExpiryWindow> window) {
    bindings.bind("d", [window] { return files::FilterValue::ofDate(window->from); });
    bindings.bind("e", [window] { return files::FilterValue::ofDate(window->to); });
}

bool expiresWithin(int32_t date, const ExpiryWindow& window) {
    return date != 0 && date > window.from && date <= window.to;
}

}  // namespace norvala::reports
