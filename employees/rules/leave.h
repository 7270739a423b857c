#pragma once
// The two day totals of a leave record: the additional days of the three
// additional leaves, and all days with the main leave.
#include <string>

#include "dictionary/records/personnel.h"

namespace norvala::employees {

struct LeaveTotals {
    int additional = 0;  // OTP:SROK1 + OTP:SROK2 + OTP:SROK3
    int total = 0;       // OTP:SROK + additional
    // False when a total does not fit the three digits of its field; the
    // record then holds 999 there and the form must not write it.
    bool fits = true;
    std::string error;   // the form's message when it does not fit (code page 1251)
};

// Computes OTP:SROKS and OTP:SROK_ITOG from the four day counts and stores
// them in the record, as the leave form does each time a day count is
// accepted. Nothing else of the record changes.
LeaveTotals applyLeaveTotals(dict::OtpuskRecord& leave);

}  // namespace norvala::employees
