#pragma once
// Seniority from the employment history: the days, months and years between
// two dates, the four sums over an employee's periods and the five figures
// а) to д) of the history list.
//
// The date difference counts whole months and years from the start date and
// the days left over, borrowing a month when the end day lies before the
// start day (the start month's length is then added to the days: 28 or 29
// days for February, 29 in every year divisible by 4) and a year when the
// end month lies before the start month or, after a day borrow, in the same
// month. So 10.05.2000 to 05.05.2003 gives 26 days, 11 months, 2 years, and
// 20.05.2000 to 10.07.2005 gives 21 days, 1 month, 5 years. The training
// plan takes its seniority in the institution from the same function.
//
// Thirty days make a month and twelve months a year in the sums; the figures
// are normalised only that way.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "dictionary/records/personnel.h"
#include "platform/files/thread_context.h"

namespace norvala::employees {

struct Seniority {
    int days = 0;
    int months = 0;
    int years = 0;
    bool operator==(const Seniority&) const = default;
};

// The seniority from start to end (day numbers). Either date missing (0)
// gives 0, 0, 0. An end before the start is computed by the same borrows
// and comes out with negative years (10.05.2005 to 05.03.2003: 26 days,
// 9 months, -3 years); the period form refuses such dates, older files may
// still hold them.
Seniority dateDifference(int32_t start, int32_t end);

// Why the dates of a period cannot be written, as the period form says it
// (code page 1251), or "" when they can: an end date before the start date,
// or an end date without a start date. An open period (no end date) is
// always fine.
std::string periodDatesError(int32_t start, int32_t end);

// Sets TRU:STAGD, TRU:STAGM and TRU:STAGG from TRU:DATAN and TRU:DATAK, as
// the form does each time the end date is accepted.
void computePeriodSeniority(dict::TrudRecord& period);

// Carries 30 days into a month and 12 months into a year.
Seniority normalise(const Seniority& sums);

// The figures of the history list over one employee's periods.
struct SeniorityFigures {
    // The plain sums of TRU:STAGD, TRU:STAGM, TRU:STAGG per group:
    // [0] the last profession (TRU:IND = 1), [1] the uninterrupted chain
    // (TRU:IND1 = 0), [2] all periods, [3] periods with a profession code;
    // always only periods with a profession or post (TRU:NOM) given.
    std::array<Seniority, 4> sums{};
    // Rows а) to д): the four sums normalised, then the current job from its
    // start to today.
    std::array<Seniority, 5> rows{};
    // The start of the current job: the average of the start dates of the
    // open periods (no end date), truncated to a whole day; 0 when there is
    // no open period with a start date (row д) is then all zero).
    int32_t currentJobStart = 0;
    int openPeriods = 0;  // open periods with a start date
};

// today: TODAY as a day number.
SeniorityFigures seniorityFigures(std::span<const dict::TrudRecord> periods, int32_t today);

// The same over the employee's periods in TRUD, read in context (the list
// window's record buffer of TRUD moves). *complete (when given) is false
// when a read error ended the reading (the access layer has said why); the
// figures then cover the periods read before it.
SeniorityFigures seniorityFiguresOf(files::ThreadContext& context, int64_t employee, int32_t today,
                                    bool* complete = nullptr);

}  // namespace norvala::employees
