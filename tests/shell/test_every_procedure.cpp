// Every procedure of the menu, opened as the program opens it (the start-up
// registers them, checking their descriptions), on fresh files: each list it
// shows, and each list's form in insert mode and in change mode; each report
// starts without a message. A misspelt
// label anywhere in a description (a key, a column, a form field) stops the
// program at start-up or as its window is made, so it fails here; a form
// whose fields do not come back in change mode fails too.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "dictionary/field_access.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace norvala;
using namespace norvala::ui;

namespace {

// The form opened last (the active one of nested forms).
FormWindow* openForm(QMdiArea& area) {
    QCoreApplication::processEvents();
    FormWindow* found = nullptr;
    for (QMdiSubWindow* s : area.subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<FormWindow*>(s->widget()); f && s->isVisible()) found = f;
    return found;
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

class TestEveryProcedure : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempWorkingDir> dir_;
    // The program's start-up: the dictionary and every procedure it
    // registers, each description checked.
    std::unique_ptr<shell::Program> program_;
    std::unique_ptr<QMdiArea> area_;
    QStringList tried_;

    // Fills what a clerk types first: "Проба" in text entries, 1 in numbers.
    static void fill(FormWindow* form) {
        for (const TabSpec& tab : form->spec().tabs) {
            for (const FieldSpec& f : tab.fields) {
                auto* e = qobject_cast<QLineEdit*>(form->control(f.field));
                if (e == nullptr || e->isReadOnly()) continue;
                if (f.kind == ControlKind::Entry && f.picture.empty()) {
                    e->clear();
                    testing::typeText(e, QStringLiteral("Проба"));
                } else if (f.kind == ControlKind::Number) {
                    e->setText(QStringLiteral("1"));
                }
            }
        }
    }
    // What fill() typed, as the controls show it.
    static bool showsFilled(FormWindow* form) {
        bool any = false;
        for (const TabSpec& tab : form->spec().tabs) {
            for (const FieldSpec& f : tab.fields) {
                auto* e = qobject_cast<QLineEdit*>(form->control(f.field));
                if (e == nullptr || e->isReadOnly()) continue;
                if (f.kind == ControlKind::Entry && f.picture.empty()) {
                    if (e->text() != QStringLiteral("Проба")) return false;
                    any = true;
                } else if (f.kind == ControlKind::Number) {
                    if (e->text().toDouble() != 1.0) return false;
                    any = true;
                }
            }
        }
        return any;
    }

    // The list's form in insert mode (the lists inside the form tried
    // too, on the record being added), then in change mode on the record
    // written. False when the list's add is not open yet.
    void exercise(ListWindow* list, int depth) {
        const QString name = list->spec().procedure;
        const auto formSpec = list->spec().form;
        list->addRecord();
        FormWindow* form = openForm(*area_);
        QVERIFY2(form != nullptr, qPrintable(name));
        QCOMPARE(form->request(), Request::Insert);
        for (const TabSpec& tab : formSpec->tabs)
            for (const FieldSpec& f : tab.fields)
                QVERIFY2(form->control(f.field) != nullptr, qPrintable(name + ": " + QString::fromStdString(f.field)));
        fill(form);
        if (depth < 3) {
            for (ListWindow* inner : form->findChildren<ListWindow*>()) {
                if (!inner->spec().form || !inner->addButton()->isVisible() || !inner->addButton()->isEnabled())
                    continue;
                exercise(inner, depth + 1);
                QVERIFY(openForm(*area_) == form);
            }
        }
        const int before = list->rowCount();
        form->accept();
        settle();
        QVERIFY2(openForm(*area_) != form, qPrintable(name + " kept its form open"));
        QVERIFY2(list->rowCount() > before || list->rowCount() > 0, qPrintable(name + " shows no row after the insert"));

        // Change: the record written comes back in the controls.
        list->changeRecord();
        form = openForm(*area_);
        QVERIFY2(form != nullptr, qPrintable(name));
        QCOMPARE(form->request(), Request::Change);
        QVERIFY2(showsFilled(form), qPrintable(name + ": what was typed is not shown in change mode"));
        form->cancel();
        settle();
        tried_ << formSpec->procedure;
    }

private slots:
    void initTestCase() {
        shell::initPlatform(*qApp);
        dir_ = std::make_unique<testing::TempWorkingDir>("every_procedure");
        program_ = std::make_unique<shell::Program>(dir_->file("norvala.INI"));
    }
    void cleanupTestCase() {
        program_.reset();
        dir_.reset();
    }

    // The procedures of the menu that are built (the frame's test keeps
    // the list of those still to come).
    void everyListAndItsForm_data() {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<bool>("list");  // the reference lists: a list window
        int rows = 0;
        for (const shell::MenuDef& m : shell::menuDefinitions()) {
            const bool lists = m.title == std::string_view("&Справочники");
            for (const shell::MenuItemDef& item : m.items) {
                const QString name = QString::fromUtf8(item.procedure.data(), qsizetype(item.procedure.size()));
                if (item.action != shell::MenuAction::Procedure || !ProcedureRegistry::instance().has(name)) continue;
                QTest::newRow(qPrintable(name)) << name << lists;
                ++rows;
            }
        }
        QVERIFY(rows >= 24);
    }
    void everyListAndItsForm() {
        QFETCH(QString, procedure);
        QFETCH(bool, list);
        testing::RecordingSink sink;
        dict::ScopedMessageSink scope(&sink);

        area_ = std::make_unique<QMdiArea>();
        area_->resize(1400, 1000);
        area_->show();
        QVERIFY(QTest::qWaitForWindowExposed(area_.get()));
        QPointer<ProcedureWindow> window = ProcedureRegistry::instance().start(area_.get(), procedure);
        QVERIFY(window != nullptr);
        settle();
        if (!list) {
            // A report: it starts (its window may hand over to its preview)
            // and says nothing.
            std::string messages;
            for (const auto& m : sink.shown) messages += std::to_string(m.number) + " " + m.text + "\n";
            QVERIFY2(sink.shown.empty(), messages.c_str());
            area_->closeAllSubWindows();
            settle();
            area_.reset();
            return;
        }
        QVERIFY(window != nullptr);
        QList<ListWindow*> lists = window->findChildren<ListWindow*>();
        if (auto* l = qobject_cast<ListWindow*>(window->widget())) lists.prepend(l);
        QVERIFY(!lists.isEmpty());

        // A list whose add opens only once its parent has a row (the
        // staffing list's departments and posts) is tried on a later pass.
        tried_.clear();
        QList<ListWindow*> pending = lists;
        for (int pass = 0; pass < 3 && !pending.isEmpty(); ++pass) {
            for (ListWindow* list : QList<ListWindow*>(pending)) {
                if (!list->spec().form) {
                    pending.removeAll(list);
                    continue;
                }
                if (!list->addButton()->isVisible() || !list->addButton()->isEnabled()) continue;
                exercise(list, 0);
                if (QTest::currentTestFailed()) return;
                pending.removeAll(list);
            }
        }
        for (ListWindow* list : pending)
            QVERIFY2(!list->spec().form, qPrintable(list->spec().procedure + ": its form was never opened"));
        QVERIFY2(!tried_.isEmpty(), qPrintable(procedure + ": no list's form was tried"));
        std::string messages;
        for (const auto& m : sink.shown) messages += std::to_string(m.number) + " " + m.text + "\n";
        QVERIFY2(sink.shown.empty(), messages.c_str());
        window->close();
        settle();
        area_.reset();
    }
};

QTEST_MAIN(TestEveryProcedure)
#include "test_every_procedure.moc"
