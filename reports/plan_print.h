#pragma once
// The print of the training and attestation plan (UchebaPr): the plan
// records in the order of UCH:IND_STRUKT_KEY, a title header once, a
// header with the subdivision at each change of UCH:IND_STRUKT, one band of
// 20 mm per doctor, the column numbers at the top and the page number at
// the foot of every page.
#include <memory>

#include "dictionary/records/records.h"
#include "platform/report/layout.h"
#include "platform/report/progress.h"

namespace norvala::reports {

// The lines of the title that belong to the installation: the section
// "Plan" of norvala.INI, keys "Institution", "ChiefTitle" and "ChiefName".
struct PlanHeading {
    QString institution;
    QString chiefTitle;
    QString chiefName;
};
PlanHeading planHeading();

// The layout over the record *current (the job copies each plan record
// there before it prints the detail band).
std::shared_ptr<report::ReportLayout> planLayout(const dict::UchebaRecord* current, const PlanHeading& heading);

report::ReportSpec planPrintSpec();

}  // namespace norvala::reports
