#pragma once
// The overdue qualifications list: the doctors and middle medical staff in
// service, in their main job, whose latest advanced training (KAR:DATAP),
// certificate (KAR:DATAS) or attestation (KAR:DATAA) lies 1825 days or more
// before today, or is missing.
//
// The cut-off d = today - 1825 is fixed when the list opens and bound to the
// filter under the name "d"; a date is overdue when it is on or before d
// (a missing date, day 0, always is; a date after today never is).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/record_bindings.h"
#include "platform/files/thread_context.h"

namespace norvala::reports {

inline constexpr int kOverdueDays = 1825;

// The list's filter over KARTA, with d bound by bindCutOff.
inline constexpr std::string_view kOverdueFilter =
    "(KAR:data_uvol=''and((KAR:str>=04 and KAR:str<=82)or(KAR:str>=96 and KAR:str<=132))"
    "and KAR:sovmestitel=0 and(KAR:datap<=d or KAR:datas<=d or KAR:dataa<=d))";
// The list's order.
inline constexpr std::string_view kOverdueKey = "KAR:FAM_KEY";

int32_t overdueCutOff(int32_t today);
// Binds "d" to the cut-off, as a date, before the filter is compiled.
void bindCutOff(files::RecordBindings& bindings, int32_t cutOff);

// What a date column of the list shows for a card date: the date when it is
// overdue, 0 (blank) when it is not or when there is no date.
int32_t shownWhenOverdue(int32_t date, int32_t cutOff);

struct OverdueRow {
    int64_t recno = 0;
    int64_t num = 0;            // KAR:NUM, carried but not shown
    std::string fam, nom, per;  // code page 1251, without trailing spaces
    int32_t datap = 0;          // shown dates: 0 is blank
    int32_t datas = 0;
    int32_t dataa = 0;
};

// The rows of the list as of today, in the order of KAR:FAM_KEY. KARTA is
// used in context for the pass. *complete (when given) is false when a read
// error ended the pass (the access layer has said why).
std::vector<OverdueRow> overdueQualifications(files::ThreadContext& context, int32_t today,
                                              bool* complete = nullptr);

}  // namespace norvala::reports
