#pragma once
// The staffing table's procedures:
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
// above them and the selection lists by the forms that pick a place of work
// (the appointment form, the training plan) through callList().
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

namespace norvala::staffing {

// Registers the menu procedure Shtat.
void registerProcedures(ui::ProcedureRegistry& registry);

// The content of the Shtat window in context (the recount runs first).
QWidget* createShtat(const ui::ContextPtr& context);

// The four selection lists, by name in any letter case; null for another.
std::shared_ptr<const ui::ListSpec> selectionListSpec(const QString& name);
QStringList selectionListNames();

// Calls selection list name from caller (a form) in the caller's context.
// With the request Select the list shows "&Выбрать"; a picked record is left
// in its file's record buffer of the caller's context, and BolnicaSel and
// OtdelenieSel set numo before done(response) is called. Returns false
// (done not called) for an unknown name; otherwise done is called once the
// list has closed (at once, cancelled, when caller lies in no procedure
// window).
bool callList(QWidget* caller, const QString& name, ui::Request request, ui::ResponseCallback done);

// The forms. OtdelenieUp and PostUp belong to the record of the form that
// opens them: a new department goes to subdivision bolNum, a new post to
// department otdNumo (the numbers as text, "12").
std::shared_ptr<const ui::FormSpec> shtatUpSpec();
std::shared_ptr<const ui::FormSpec> otdelenieUpSpec(const std::string& bolNum);
std::shared_ptr<const ui::FormSpec> postUpSpec(const std::string& otdNumo);

// A list of the forms' and Shtat's own layout: no tab bar, no "Закрыть",
// request none. Used inside ShtatUp, OtdelenieUp and Shtat.
ui::ListWindow* embeddedList(std::shared_ptr<const ui::ListSpec> spec, const ui::ContextPtr& context,
                             QWidget* parent);

// A list takes the keyboard once it is first shown; in a window of several
// parts the keyboard belongs to target instead (the form's first entry, the
// subdivision list): it is given back once window has been shown.
void keepFocusOn(QWidget* window, QWidget* target);

}  // namespace norvala::staffing
