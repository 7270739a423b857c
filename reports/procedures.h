#pragma once
// The report procedures of the menu: form No. 17 in four sheets (KartaPr1
// to KartaPr4), form No. 50 (VypuskPr) and form No. 51 (PerepodPr). Each
// starts with its progress window, counts its figures on the first record
// of its record loop, and opens the print preview of its one page (the
// title sheet: one page per 163 cards). Beside them the overdue
// qualifications list Srok and the training plan window UchebaSet.
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/report/progress.h"
#include "platform/ui/procedure.h"
#include "reports/form_counts.h"

namespace norvala::reports {

void registerProcedures(ui::ProcedureRegistry& registry);

// The figure cells of a counted form (KartaPr2 to KartaPr4, VypuskPr,
// PerepodPr) counted in context as of today, in printed order; KartaPr1
// has none. False for any other name, or when the card file could not be
// read to its end (the access layer has said why).
bool countFigures(const QString& name, files::ThreadContext& context, int32_t today,
                  std::vector<FigureCell>& cells);

// The names this layer registers.
QStringList procedureNames();

// The description of report procedure name (those above and UchebaPr, the
// plan print that the plan window calls), or an empty spec (no job) for an
// unknown name. today: the date the figures are counted for.
report::ReportSpec reportSpec(const QString& name, int32_t today);

}  // namespace norvala::reports
