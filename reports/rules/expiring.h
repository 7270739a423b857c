#pragma once
// The qualifications that expire soon: the same doctors and middle medical
// staff as the overdue list (in service, main job), whose latest advanced
// training (KAR:DATAP), certificate (KAR:DATAS) or attestation (KAR:DATAA)
// is not overdue yet but reaches five years (1825 days) within the next N
// months.
//
// A date D expires within the window when d < D <= e, with d = today - 1825
// (what is on or before d is overdue already) and e = (today + N months) -
// 1825. Missing dates are the overdue list's business, never this one's.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files/record_bindings.h"

namespace norvala::reports {

// The list's filter over KARTA, with d and e bound by bindWindow.
inline constexpr std::string_view kExpiringFilter =
    "(KAR:data_uvol=''and((KAR:str>=04 and KAR:str<=82)or(KAR:str>=96 and KAR:str<=132))"
    "and KAR:sovmestitel=0 and((KAR:datap>d and KAR:datap<=e)or(KAR:datas>d and KAR:datas<=e)"
    "or(KAR:dataa>d and KAR:dataa<=e)))";

struct ExpiryWindow {
    int32_t from = 0;  // d: dates on or before it are overdue
    int32_t to = 0;    // e: dates after it expire later than the window
};

// The day number months months after day (the same day of the month, or
// the month's last day when it has none).
int32_t addMonths(int32_t day, int months);
ExpiryWindow expiryWindow(int32_t today, int months);

// Binds "d" and "e" to *window, read at every evaluation (the window may
// change while the list is open).
void bindWindow(files::RecordBindings& bindings, std::shared_ptr<const ExpiryWindow> window);

// Whether a card date expires within the window.
bool expiresWithin(int32_t date, const ExpiryWindow& window);
// The day the date reaches five years.
inline int32_t expiryOf(int32_t date) { return date + 1825; }

}  // namespace norvala::reports
