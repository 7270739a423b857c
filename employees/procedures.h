#pragma once
// The employees: the list of employees in service (Karta), the archive of
// dismissed employees (Archiv) and the employee card (KartaUp).
#include <memory>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

namespace norvala::employees {

void registerProcedures(ui::ProcedureRegistry& registry);

std::shared_ptr<const ui::ListSpec> kartaSpec();
std::shared_ptr<const ui::ListSpec> archivSpec();
std::shared_ptr<const ui::FormSpec> kartaUpSpec();

// The fixed choices of the card's drop-down lists.
const std::vector<std::pair<QString, std::string>>& arrivalChoices();     // KAR:PRIBYL
const std::vector<std::pair<QString, std::string>>& dismissalChoices();   // KAR:PRICHINA_UVOL
const std::vector<std::pair<QString, std::string>>& graduateLeftChoices();  // KAR:UVOL_VYPUSK

// The card's dependent lists, in the order of the card's buttons: the
// caption and the procedure called.
struct DependentList {
    QString caption;
    QString procedure;
};
const std::vector<DependentList>& dependentLists();

}  // namespace norvala::employees
