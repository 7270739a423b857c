#include "employees/rules/seniority.h"

#include <vector>

#include "base/codepage.h"
#include "base/picture.h"
#include "base/values.h"
#include "employees/rules/employee_records.h"

namespace norvala::employees {

namespace {

// The length of the start month as the day borrow counts it: February has
// 29 days in every year divisible by 4.
int borrowedMonthLength(int month, int year) {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return year % 4 == 0 ? 29 : 28;
        default: return 31;
    }
}

// A DECIMAL(3,0) seniority part; a value the field cannot hold (a sum gone
// wild in a damaged file) stops at its limit instead of keeping a stale one.
void storePart(Decimal<3, 0>& field, int value) {
    const int64_t limit = Decimal<3, 0>::maxScaled();
    int64_t v = value;
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    field.set(v);
}

}  // namespace

Seniority dateDifference(int32_t start, int32_t end) {
    int dn = 0, mn = 0, yn = 0, dk = 0, mk = 0, yk = 0;
    splitDayNumber(start, dn, mn, yn);
    splitDayNumber(end, dk, mk, yk);
    if (dn == 0 || dk == 0) return {};

    Seniority s;
    int dayBorrow = 0, monthBorrow = 0;
    if (dk > dn) {
        s.days = dk - dn;
    } else if (dk < dn) {
        s.days = borrowedMonthLength(mn, yn) - dn + dk;
        dayBorrow = -1;
    }
    if (mk > mn) {
        s.months = mk - mn + dayBorrow;
    } else if (mk < mn) {
        s.months = 12 - mn + mk + dayBorrow;
        monthBorrow = -1;
    } else if (dayBorrow != 0) {
        // The same month with an earlier day: a year less eleven months, not
        // a whole year.
        s.months = 11;
        monthBorrow = -1;
    }
    s.years = yk - yn + monthBorrow;
    return s;
}

std::string periodDatesError(int32_t start, int32_t end) {
    if (end == 0) return {};
    if (start == 0)
        return base::utf8ToCp1251("Указана дата конца " + formatDate(end) +
                                  ", но не указана дата начала. Введите дату начала периода.");
    if (end < start)
        return base::utf8ToCp1251("Дата конца " + formatDate(end) + " раньше даты начала " + formatDate(start) +
                                  ". Исправьте даты периода.");
    return {};
}

void computePeriodSeniority(dict::TrudRecord& period) {
    const Seniority s = dateDifference(period.datan.dayNumber(), period.datak.dayNumber());
    storePart(period.stagd, s.days);
    storePart(period.stagm, s.months);
    storePart(period.stagg, s.years);
}

Seniority normalise(const Seniority& sums) {
    Seniority n;
    int c1 = 0;
    if (sums.days >= 30) {
        c1 = sums.days / 30;
        n.days = sums.days - 30 * c1;
    } else {
        n.days = sums.days;
    }
    int c2 = 0;
    if (c1 + sums.months >= 12) {
        c2 = (c1 + sums.months) / 12;
        n.months = c1 + sums.months - 12 * c2;
    } else {
        n.months = c1 + sums.months;
    }
    n.years = c2 + sums.years;
    return n;
}

SeniorityFigures seniorityFigures(std::span<const dict::TrudRecord> periods, int32_t today) {
    SeniorityFigures f;
    int64_t startSum = 0;
    for (const dict::TrudRecord& p : periods) {
        const Seniority s{int(p.stagd.value()), int(p.stagm.value()), int(p.stagg.value())};
        auto add = [&s](Seniority& sum) {
            sum.days += s.days;
            sum.months += s.months;
            sum.years += s.years;
        };
        const bool named = !p.nom.empty();
        if (named && p.ind == 1) add(f.sums[0]);
        if (named && p.ind1 == 0) add(f.sums[1]);
        if (named) add(f.sums[2]);
        if (named && !p.kod_prof.empty()) add(f.sums[3]);
        // A period with neither date (a row not filled in) says nothing about
        // when the current job began.
        const int32_t start = p.datan.dayNumber();
        if (p.datak.isNull() && start != 0) {
            startSum += start;
            ++f.openPeriods;
        }
    }
    for (std::size_t g = 0; g < f.sums.size(); ++g) f.rows[g] = normalise(f.sums[g]);
    if (f.openPeriods > 0) {
        f.currentJobStart = int32_t(startSum / f.openPeriods);
        f.rows[4] = dateDifference(f.currentJobStart, today);
    }
    return f;
}

SeniorityFigures seniorityFiguresOf(files::ThreadContext& context, int64_t employee, int32_t today,
                                    bool* complete) {
    std::vector<Stored<dict::TrudRecord>> stored;
    const bool ok = readEmployeeRecords(context, employee, stored);
    if (complete) *complete = ok;
    std::vector<dict::TrudRecord> periods;
    periods.reserve(stored.size());
    for (const auto& s : stored) periods.push_back(s.record);
    return seniorityFigures(periods, today);
}

}  // namespace norvala::employees
