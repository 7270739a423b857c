#pragma once
// The frame of the procedure tests (lookups, staffing and the layers that
// follow): a temporary working directory for the data files with a settings
// file in it, the dictionary set up, the program-wide variables empty, a
// recording message sink, an MDI area on the screen, and the layers'
// procedures registered. Tear-down closes the windows and the files.
//
//   ProcedureFrame f({lookups::registerProcedures});
//   ui::ListWindow* list = f.startList("Gragd");
//   addThroughForm(f, list, "GragdUp", "GRA:GRAGD", "Россия");
#include <QMdiArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ini.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"
#include "platform/ui/ditto.h"
#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/temp_dir.h"

namespace norvala::testing {

using RegisterLayer = std::function<void(ui::ProcedureRegistry&)>;

// The open window of that procedure in area (the last one opened), or null;
// its content as a form or a list.
ui::ProcedureWindow* procedureWindowIn(QMdiArea& area, const QString& procedure);
ui::FormWindow* formIn(QMdiArea& area, const QString& procedure);
ui::ListWindow* listIn(QMdiArea& area, const QString& procedure);

class ProcedureFrame {
public:
    explicit ProcedureFrame(std::vector<RegisterLayer> layers = {});
    virtual ~ProcedureFrame();
    ProcedureFrame(const ProcedureFrame&) = delete;
    ProcedureFrame& operator=(const ProcedureFrame&) = delete;

    // Deletes what was closed and runs the events waiting.
    static void flush();

    // Starts a procedure as the menu does.
    ui::ProcedureWindow* start(const QString& name);
    ui::ListWindow* startList(const QString& name);
    // A plain window in a context of its own, from which a test calls lists
    // and forms as a form of the program would.
    QWidget* caller();

    // The open window of that procedure (the last one opened), or null.
    ui::ProcedureWindow* window(const QString& procedure);
    ui::FormWindow* form(const QString& procedure);
    ui::ListWindow* list(const QString& procedure);
    // How many windows of that procedure exist.
    int windows(const QString& procedure);

    TempWorkingDir dir{"procedure"};
    std::unique_ptr<IniStore> ini;
    RecordingSink sink;
    dict::ScopedMessageSink sinkScope{&sink};
    QMdiArea area;
};

// The texts of column col of every row of list (all rows read).
QStringList column(ui::ListWindow* list, int col = 0);
// The group caption of each column of list ("" where there is none).
QStringList groups(ui::ListWindow* list);
// How many records the list's file holds, in physical order (listed or not).
int recordsInFile(ui::ListWindow* list);
// Types text into the entry of field on form (replacing what it held).
void type(ui::FormWindow* form, const std::string& field, const QString& text);
// type(), then "Ввод".
void enter(ui::FormWindow* form, const std::string& field, const QString& text);
// Adds one record through the list's "&Добавить" and its form.
void addThroughForm(ProcedureFrame& f, ui::ListWindow* list, const QString& form, const std::string& field,
                    const QString& text);
// The list a form holds under its fields, or null.
ui::ListWindow* innerList(ui::FormWindow* form);

}  // namespace norvala::testing
