/*
 * Registers two list procedures as lambdas, so each spec is fetched only when its lambda runs,
 * then passes the registry to registerDependents.
 */
#include "employees/procedures.h"

#include "employees/dependents.h"

namespace norvala::employees {

void registerProcedures(ui::ProcedureRegistry& registry) {
    registry.add(QStringLiteral("Karta"), [](const ui::ContextPtr& c) { return ui::createList(kartaSpec(), c); });
    registry.add(QStringLiteral("Archiv"), [](const ui::ContextPtr& c) { return ui::createList(archivSpec(), c); });
    registerDependents(registry);
}

}  // namespace norvala::employees
