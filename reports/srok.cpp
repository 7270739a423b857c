#include "reports/srok.h"

#include "base/values.h"
#include "reports/rules/overdue.h"
#include "reports/staff_dates.h"

namespace norvala::reports {

std::shared_ptr<const ui::ListSpec> srokSpec(int32_t today) {
    const int32_t cutOff = overdueCutOff(today);
    // A date column shows the card's date only when it lies on or before
    // the cut-off; a recent date (or a later one) leaves it blank.
    return staffDatesSpec({QStringLiteral("Srok"), QStringLiteral("Просрочены квалификация,сертификаты и аттестация"),
                           std::string(kOverdueFilter),
                           [cutOff](files::RecordBindings& b) { bindCutOff(b, cutOff); }, QStringLiteral("ДАТА"),
                           [cutOff](int32_t day) { return shownWhenOverdue(day, cutOff) != 0; }});
}

QWidget* createSrok(const ui::ContextPtr& context) { return ui::createList(srokSpec(today()), context); }

}  // namespace norvala::reports
