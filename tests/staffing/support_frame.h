#pragma once
// A frame for the staffing windows' tests: an MDI area, a temporary working
// directory for the data files with a settings file in it, a recording
// message sink, the dictionary set up and the procedures registered.
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "base/ini.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "staffing/procedures.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/staffing/support_records.h"

namespace staffing_test {

using namespace norvala;

// The staffing table's window: the subdivision list and the two lists that
// follow it.
struct ShtatLists {
    ui::ListWindow* list = nullptr;
    ui::ListWindow* subdivisions() const { return list; }
    ui::ListWindow* departments() const { return list->dependents().at(0); }
    ui::ListWindow* posts() const { return list->dependents().at(1); }
};

struct Frame {
    Frame();
    ~Frame();
    static void flush();

    // Starts Shtat from the "menu".
    ShtatLists* startShtat();
    // A plain window in a context of its own, from which the tests call
    // the selection lists as a form would.
    QWidget* caller();

    // The open window of that procedure (the last one opened), or null.
    ui::ProcedureWindow* window(const QString& procedure);
    ui::FormWindow* form(const QString& procedure);
    ui::ListWindow* list(const QString& procedure);

    QTemporaryDir dir;
    QString oldDir;
    std::unique_ptr<IniStore> ini;
    testing::RecordingSink sink;
    dict::ScopedMessageSink sinkScope;
    QMdiArea area;
    std::unique_ptr<Records> records;
    ShtatLists shtat;
};

// The texts of column col of every row of list.
QStringList column(ui::ListWindow* list, int col = 0);
// The group caption of each column of list ("" where there is none).
QStringList groups(ui::ListWindow* list);
// Types text into the entry of field on form (replacing what it held).
void type(ui::FormWindow* form, const std::string& field, const QString& text);
// The form's embedded list (ShtatUp's departments, OtdelenieUp's posts).
ui::ListWindow* innerList(ui::FormWindow* form);

}  // namespace staffing_test
