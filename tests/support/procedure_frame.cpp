/*
 * Builds and takes down the surroundings a procedure test runs in, and drives lists and forms
 * through their own widgets. The constructor wires settings, dictionary and variables before any
 * layer registers its procedures, and the destructor removes windows before the dictionary they
 * may still use. Lookups go by procedure name over the area's subwindows and give null when
 * nothing fits, so calls can be chained up to the final check. Closed windows linger until flush()
 * runs, which is why the helpers call it before judging what is left.
 */
#include "tests/support/procedure_frame.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/files/thread_context.h"
#include "platform/ui/ditto.h"
#include "platform/ui/placement.h"

namespace norvala::testing {

ProcedureFrame::ProcedureFrame(std::vector<RegisterLayer> layers) {
    ini = std::make_unique<IniStore>(dir.file("norvala.INI"));
    // The store is handed over as a raw pointer: ini keeps ownership, so the destructor has to
    // clear it before the members go.
    ui::setSettingsStore(ini.get());
    ui::Ditto::clear();
    dict::setUp();
    globals::resetProgramVariables();
    area.resize(1100, 800);
    area.show();
    for (const RegisterLayer& layer : layers) layer(ui::ProcedureRegistry::instance());
}

ProcedureFrame::~ProcedureFrame() {
    area.closeAllSubWindows();
    flush();
    // Takes whatever refused to close or was not deleted by flush(). subWindowList() returns a
    // copy, so deleting does not disturb the loop.
    for (QMdiSubWindow* w : area.subWindowList()) delete w;
    dict::tearDown();
    ui::setSettingsStore(nullptr);
}

void ProcedureFrame::flush() {
    // processEvents() alone does not carry out deleteLater() outside a running event loop, so
    // deferred deletions are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

ui::ProcedureWindow* ProcedureFrame::start(const QString& name) {
    return ui::ProcedureRegistry::instance().start(&area, name);
}

ui::ListWindow* ProcedureFrame::startList(const QString& name) {
    ui::ProcedureWindow* w = start(name);
    return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
}

QWidget* ProcedureFrame::caller() {
    auto* content = new QWidget;
    content->setWindowTitle(QStringLiteral("Caller"));
    ui::openProcedureWindow(&area, QStringLiteral("Caller"), content,
                            std::make_shared<files::ThreadContext>("Caller"));
    return content;
}

ui::ProcedureWindow* procedureWindowIn(QMdiArea& area, const QString& procedure) {
    ui::ProcedureWindow* found = nullptr;
    for (QMdiSubWindow* s : area.subWindowList()) {
        auto* p = qobject_cast<ui::ProcedureWindow*>(s);
        // No break: a later match replaces an earlier one. The visibility test passes over windows
        // closed but not yet deleted, which windows() does count.
        if (p && p->procedure() == procedure && p->isVisible()) found = p;
    }
    return found;
}

ui::FormWindow* formIn(QMdiArea& area, const QString& procedure) {
    ui::ProcedureWindow* w = procedureWindowIn(area, procedure);
    return w ? qobject_cast<ui::FormWindow*>(w->widget()) : nullptr;
}

ui::ListWindow* listIn(QMdiArea& area, const QString& procedure) {
    ui::ProcedureWindow* w = procedureWindowIn(area, procedure);
    return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
}

ui::ProcedureWindow* ProcedureFrame::window(const QString& procedure) { return procedureWindowIn(area, procedure); }
ui::FormWindow* ProcedureFrame::form(const QString& procedure) { return formIn(area, procedure); }
ui::ListWindow* ProcedureFrame::list(const QString& procedure) { return listIn(area, procedure); }

int ProcedureFrame::windows(const QString& procedure) {
    int n = 0;
    for (QMdiSubWindow* s : area.subWindowList()) {
        auto* p = qobject_cast<ui::ProcedureWindow*>(s);
        if (p && p->procedure() == procedure) ++n;
    }
    return n;
}

QStringList column(ui::ListWindow* list, int col) {
    QStringList out;
    const int n = list->allRows();
    for (int r = 0; r < n; ++r) out << list->cellText(r, col);
    return out;
}

QStringList groups(ui::ListWindow* list) {
    QStringList out;
    for (const ui::ColumnSpec& c : list->spec().columns) out << c.group;
    return out;
}

int recordsInFile(ui::ListWindow* list) {
    ui::RecordSource& s = list->source();
    int n = 0;
    // Walks the list's own source, so its read position is moved; a failed start counts as 0.
    if (s.start(0))
        while (s.next()) ++n;
    return n;
}

void type(ui::FormWindow* form, const std::string& field, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(form->control(field));
    QVERIFY(e != nullptr);
    e->setFocus();
    e->clear();
    typeText(e, text);
}

void enter(ui::FormWindow* form, const std::string& field, const QString& text) {
    type(form, field, text);
    form->okButton()->click();
}

void addThroughForm(ProcedureFrame& f, ui::ListWindow* list, const QString& form, const std::string& field,
                    const QString& text) {
    list->addButton()->click();
    ui::FormWindow* w = f.form(form);
    // QVERIFY returns from this function on failure, so enter() is not reached with a null form.
    QVERIFY(w != nullptr);
    enter(w, field, text);
    ProcedureFrame::flush();
    // A form still visible after its OK button was clicked fails the test here.
    QVERIFY(f.form(form) == nullptr);
}

ui::ListWindow* innerList(ui::FormWindow* form) { return form ? form->list() : nullptr; }

}  // namespace norvala::testing
