#pragma once
// The lookup family: the 24 reference lists reached from "&Справочники"
// (and ProfMedSel, the profession list the employee card picks from) with
// their 23 update forms. Each list is a description for the framework's
// generic list window, each form one for its generic form.
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

namespace norvala::lookups {

// Registers every list of the family under its procedure name, to be
// started from the menu and to be called by name by other windows to pick
// (the card picks from Spec and ProfMedSel, the post form from Dolgnost).
void registerProcedures(ui::ProcedureRegistry& registry);

// The description of list name ("Gragd", "ProfMedSel", any letter case),
// or null when the family has no such list.
std::shared_ptr<const ui::ListSpec> listSpec(const QString& name);
// The description of form name ("GragdUp"), or null.
std::shared_ptr<const ui::FormSpec> formSpec(const QString& name);
// The names of the lists, in the order of the menu (ProfMedSel last).
QStringList listNames();

// The specialty groups of statistical form 50, the only values of
// SPE:SPEC50, in the order the form offers them.
const QStringList& specialtyGroups();

}  // namespace norvala::lookups
