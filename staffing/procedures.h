#pragma once
// The staffing table's procedures, descriptions for the list and form
// framework:
//
//   Shtat         the staffing list: subdivisions, the departments of the
//                 highlighted subdivision, the posts of the highlighted
//                 department with their established and occupied rates
//                 (recounted each time the window opens)
//   ShtatUp       form of a subdivision with the list of its departments
//   OtdelenieUp   form of a department with the list of its posts
//   PostUp        form of a post; its name is picked from Dolgnost
//   BolnicaSel    pick a subdivision (alphabetical); sets numo := BOL:NUM
//   OtdelenieSel  pick a department of subdivision numo; sets numo := OTD:NUMO
//   PostSel       pick a post of department numo, with a filtering search
//   StruktSel     pick a subdivision; numo stays as it was
//
// Only Shtat is started from the menu; the forms are opened by the lists
// above them, and the selection lists are called by name through the
// procedure registry by the forms that pick a place of work (the
// appointment form, the training plan).
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

namespace norvala::staffing {

// Registers Shtat (a menu procedure) and the four selection lists (called
// by other windows to pick).
void registerProcedures(ui::ProcedureRegistry& registry);

// The descriptions.
std::shared_ptr<const ui::ListSpec> shtatSpec();
std::shared_ptr<const ui::FormSpec> shtatUpSpec();
std::shared_ptr<const ui::FormSpec> otdelenieUpSpec();
std::shared_ptr<const ui::FormSpec> postUpSpec();

// The four selection lists, by name in any letter case; null for another.
std::shared_ptr<const ui::ListSpec> selectionListSpec(const QString& name);
QStringList selectionListNames();

}  // namespace norvala::staffing
