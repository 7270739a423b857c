#pragma once
// A frame for the lookup windows' tests: an MDI area, a temporary working
// directory for the data files, a settings file in it, and a recording
// message sink.
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <memory>

#include "base/ini.h"
#include "lookups/procedures.h"
#include "platform/ui/ditto.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"

namespace lookup_test {

using namespace norvala;

struct Frame {
    Frame() : sinkScope(&sink) {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ini = std::make_unique<IniStore>(QDir(dir.path()).filePath("norvala.INI").toStdString());
        ui::setSettingsStore(ini.get());
        ui::Ditto::clear();
        area.resize(1000, 700);
        area.show();
        lookups::registerProcedures(ui::ProcedureRegistry::instance());
    }
    ~Frame() {
        area.closeAllSubWindows();
        flush();
        for (QMdiSubWindow* w : area.subWindowList()) delete w;
        ui::setSettingsStore(nullptr);
        QDir::setCurrent(oldDir);
    }
    static void flush() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    ui::ProcedureWindow* start(const QString& name) {
        return ui::ProcedureRegistry::instance().start(&area, name);
    }
    ui::ListWindow* startList(const QString& name) {
        ui::ProcedureWindow* w = start(name);
        return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
    }
    // The open form window of that procedure, or null.
    ui::FormWindow* form(const QString& procedure) {
        for (QMdiSubWindow* s : area.subWindowList()) {
            auto* p = qobject_cast<ui::ProcedureWindow*>(s);
            if (p && p->procedure() == procedure && p->isVisible())
                if (auto* f = qobject_cast<ui::FormWindow*>(p->widget())) return f;
        }
        return nullptr;
    }
    int windows(const QString& procedure) {
        int n = 0;
        for (QMdiSubWindow* s : area.subWindowList()) {
            auto* p = qobject_cast<ui::ProcedureWindow*>(s);
            if (p && p->procedure() == procedure) ++n;
        }
        return n;
    }

    QTemporaryDir dir;
    QString oldDir;
    std::unique_ptr<IniStore> ini;
    testing::RecordingSink sink;
    dict::ScopedMessageSink sinkScope;
    QMdiArea area;
};

// Types text into the entry of field on form and presses "Ввод".
void enter(ui::FormWindow* form, const std::string& field, const QString& text);
// Adds one record through the list's "&Добавить" and its form.
void addThroughForm(Frame& f, ui::ListWindow* list, const QString& form, const std::string& field,
                    const QString& text);
// The texts of column 0 of every row.
QStringList column(ui::ListWindow* list, int col = 0);
// How many records the file holds, in physical order (whether listed or not).
int recordsInFile(ui::ListWindow* list);

}  // namespace lookup_test
