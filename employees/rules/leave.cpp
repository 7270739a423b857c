/*
 * Adds up the day counts, then stores both sums through one clamping helper, while the result
 * keeps the unclamped sums for the message.
 */
#include "employees/rules/leave.h"

#include "base/codepage.h"

namespace norvala::employees {

LeaveTotals applyLeaveTotals(dict::OtpuskRecord& leave) {
    LeaveTotals t;
    t.additional = int(leave.srok1.value() + leave.srok2.value() + leave.srok3.value());
    t.total = int(leave.srok.value()) + t.additional;
    const int limit = int(Decimal<3, 0>::maxScaled());
    auto store = [&](Decimal<3, 0>& field, int value) {
        // With 990 main and 20 additional days the total is 1010: the record gets 999, t.total
        // stays 1010 and fits turns false.
        if (value > limit || value < -limit) {
            t.fits = false;
            value = value > 0 ? limit : -limit;
        }
        field.set(value);
    };
    store(leave.sroks, t.additional);
    store(leave.srok_itog, t.total);
    if (!t.fits)
        t.error = base::utf8ToCp1251("Всего дней отпуска получается " + std::to_string(t.total) +
                                     ", а в записи помещается не больше " + std::to_string(limit) +
                                     ". Проверьте число дней.");
    return t;
}

}  // namespace norvala::employees
