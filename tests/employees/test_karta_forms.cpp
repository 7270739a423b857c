// "Т-2" of the employee list: the personal card of the highlighted
// employee, with that employee's appointments, in its preview.
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "base/codepage.h"
#include "base/ini.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/setup.h"
#include "employees/procedures.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/report/preview.h"
#include "platform/ui/list_window.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "reports/personnel_forms.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using dict::FileId;

namespace {

// Windows that call deleteLater are destroyed only when a DeferredDelete event reaches them, and
// processEvents does not promise to deliver those, so they are sent explicitly first. A deletion
// requested while processEvents runs waits for the next flush.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Adds one record from pairs of field label and UTF-8 text. The buffer is cleared first so that a
// field not named here cannot keep a value from the record inserted before, and each value is
// converted to CP1251 before it is set.
void insert(FileId file, const std::vector<std::pair<const char*, std::string>>& fields) {
    files::ThreadContext ctx("Fill");
    dict::FileAccess& a = dict::access(file);
    a.open(ctx);
    dict::clearRecord(dict::layout(file), a.buffer(ctx));
    for (const auto& [label, value] : fields)
        dict::setFieldText(dict::layout(file), a.buffer(ctx), label, base::utf8ToCp1251(value));
    QCOMPARE(a.insert(ctx), dict::Level::Benign);
    a.close(ctx);
}

}  // namespace

class KartaForms : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    QString old_;
    std::unique_ptr<IniStore> ini_;
    testing::RecordingSink sink_;
    // Holds the address of sink_, which is declared earlier and therefore outlives it.
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        old_ = QDir::currentPath();
        // Relative paths now resolve inside the temporary directory, so each test starts with no
        // files of the previous one.
        QDir::setCurrent(dir_->path());
        ini_ = std::make_unique<IniStore>(QDir(dir_->path()).filePath("norvala.INI").toStdString());
        ui::setSettingsStore(ini_.get());
        scope_ = std::make_unique<dict::ScopedMessageSink>(&sink_);
        dict::setUp();
        globals::resetProgramVariables();
        area_ = std::make_unique<QMdiArea>();
        area_->resize(1200, 900);
        // A child widget counts as visible only when its ancestors are shown, and the test checks
        // isVisible on the button and the preview.
        area_->show();
        lookups::registerProcedures(ui::ProcedureRegistry::instance());
        employees::registerProcedures(ui::ProcedureRegistry::instance());
    }
    // Takes things down from the windows inwards: they are closed and their deferred deletions run
    // while the dictionary, the message sink and the settings store are still in place. The
    // working directory is restored before dir_ is reset, because some platforms refuse to remove
    // the current directory.
    void cleanup() {
        area_->closeAllSubWindows();
        flush();
        area_.reset();
        flush();
        dict::tearDown();
        scope_.reset();
        ui::setSettingsStore(nullptr);
        QDir::setCurrent(old_);
        dir_.reset();
    }

    void buttonPrintsTheHighlightedEmployeesCard() {
        insert(FileId::Karta, {{"KAR:NUM", "1"}, {"KAR:FAM", "Андреев"}, {"KAR:NOM", "Олег"}, {"KAR:STRUKT", "Стационар"}});
        insert(FileId::Karta, {{"KAR:NUM", "2"}, {"KAR:FAM", "Борисова"}, {"KAR:NOM", "Мария"}, {"KAR:STRUKT", "Стационар"}});
        insert(FileId::Rabota, {{"RAB:NUM", "1"}, {"RAB:DATA", "01.02.2010"}, {"RAB:DOLGNOST", "Санитар"}});
        insert(FileId::Rabota, {{"RAB:NUM", "2"}, {"RAB:DATA", "03.04.2015"}, {"RAB:DOLGNOST", "Акушерка"}});
        ui::ProcedureWindow* w = ui::ProcedureRegistry::instance().start(area_.get(), QStringLiteral("Karta"));
        QVERIFY(w != nullptr);
        auto* list = qobject_cast<ui::ListWindow*>(w->widget());
        QVERIFY(list != nullptr);
        QCOMPARE(list->allRows(), 2);
        QPushButton* button = nullptr;
        for (QPushButton* b : list->extraButtons())
            if (b->text() == QStringLiteral("Т-2")) button = b;
        QVERIFY(button != nullptr);
        QVERIFY(button->isVisible());
        // Rows count from 0, so this is the second employee. Choosing a row other than the first
        // tells a card of the highlighted employee from a card of whoever stands first.
        list->setCurrentRow(1);
        QCOMPARE(list->cellText(1, 1), QStringLiteral("Борисова"));
        button->click();
        flush();
        auto previews = area_->findChildren<report::PreviewWindow*>();
        QCOMPARE(previews.size(), qsizetype(1));
        QTRY_VERIFY(previews.front()->isVisible());
        const report::ReportDocument& doc = previews.front()->document();
        QStringList all;
        // Gathers the texts of every page, so the checks do not depend on where a page breaks.
        // QStringList::contains compares whole items: "Борисова Мария" must be one text, joined
        // from KAR:FAM and KAR:NOM.
        for (int p = 0; p < doc.pageCount(); ++p) all << reports::pageTexts(doc, p);
        QVERIFY(all.contains(QStringLiteral("ЛИЧНАЯ КАРТОЧКА РАБОТНИКА")));
        QVERIFY(all.contains(QStringLiteral("Борисова Мария")));
        QVERIFY(all.contains(QStringLiteral("03.04.2015")));
        QVERIFY(all.contains(QStringLiteral("Акушерка")));
        // Employee 1 has an appointment too, so a form that ignored the employee number would
        // print "Санитар" here.
        QVERIFY(!all.contains(QStringLiteral("Санитар")));
        QVERIFY(!all.contains(QStringLiteral("Андреев Олег")));
        // The list keeps its highlight.
        previews.front()->closeButton()->click();
        // The preview may be destroyed here, so previews and doc are not used past this point.
        flush();
        QCOMPARE(list->currentRow(), 1);
    }
};

QTEST_MAIN(KartaForms)
#include "test_karta_forms.moc"
