#include "tests/staffing/support_frame.h"

#include <QLineEdit>
#include <QTest>

#include "dictionary/setup.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/ditto.h"
#include "platform/ui/placement.h"

namespace staffing_test {

Frame::Frame() : sinkScope(&sink) {
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ini = std::make_unique<IniStore>(QDir(dir.path()).filePath("norvala.INI").toStdString());
    ui::setSettingsStore(ini.get());
    ui::Ditto::clear();
    dict::setUp();
    globals::resetProgramVariables();
    area.resize(1100, 800);
    area.show();
    lookups::registerProcedures(ui::ProcedureRegistry::instance());
    staffing::registerProcedures(ui::ProcedureRegistry::instance());
    records = std::make_unique<Records>();
}

Frame::~Frame() {
    area.closeAllSubWindows();
    flush();
    for (QMdiSubWindow* w : area.subWindowList()) delete w;
    records.reset();
    dict::tearDown();
    ui::setSettingsStore(nullptr);
    QDir::setCurrent(oldDir);
}

void Frame::flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

ShtatLists* Frame::startShtat() {
    ui::ProcedureWindow* w = ui::ProcedureRegistry::instance().start(&area, QStringLiteral("Shtat"));
    shtat.list = w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
    return shtat.list != nullptr && shtat.list->dependents().size() == 2 ? &shtat : nullptr;
}

QWidget* Frame::caller() {
    auto* content = new QWidget;
    content->setWindowTitle(QStringLiteral("Caller"));
    ui::openProcedureWindow(&area, QStringLiteral("Caller"), content,
                            std::make_shared<files::ThreadContext>("Caller"));
    return content;
}

ui::ProcedureWindow* Frame::window(const QString& procedure) {
    ui::ProcedureWindow* found = nullptr;
    for (QMdiSubWindow* s : area.subWindowList()) {
        auto* p = qobject_cast<ui::ProcedureWindow*>(s);
        if (p && p->procedure() == procedure && p->isVisible()) found = p;
    }
    return found;
}

ui::FormWindow* Frame::form(const QString& procedure) {
    ui::ProcedureWindow* w = window(procedure);
    return w ? qobject_cast<ui::FormWindow*>(w->widget()) : nullptr;
}

ui::ListWindow* Frame::list(const QString& procedure) {
    ui::ProcedureWindow* w = window(procedure);
    return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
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

void type(ui::FormWindow* form, const std::string& field, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(form->control(field));
    QVERIFY(e != nullptr);
    e->setFocus();
    e->clear();
    testing::typeText(e, text);
}

ui::ListWindow* innerList(ui::FormWindow* form) { return form ? form->list() : nullptr; }

}  // namespace staffing_test
