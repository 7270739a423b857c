// "Экспорт" of a list window: the button and the popup menu open the save
// dialog without a nested event loop; the file chosen holds every row of
// the list as it stands (its order and search text, beyond the rows on the
// screen), and the list keeps its rows, highlight and place.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "dictionary/field_access.h"
#include "platform/files/globals.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using namespace norvala::ui;

// Stores numbered PROF records in a temporary directory, opens a list over them, exports it and
// compares the written file with the records. The tests run between init and cleanup, which build
// and tear down the directory, the message sink, the window area and the file context used by the
// helpers. The usual path is store, open, an export by button, menu or direct call, then csvLines.
// Records are stored before the list opens, because the tests check the rows it finds then.
class TestListExport : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString oldDir_;
    std::unique_ptr<testing::RecordingSink> sink_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;
    ContextPtr ctx_;

    // Four digits with leading zeros keep text order equal to number order up to 9999: 0007 sorts
    // before 0010.
    static QString numbered(int i) { return QStringLiteral("Профессия %1").arg(i, 4, 10, QLatin1Char('0')); }
    void store(int n) {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Prof);
        s.open();
        // Inserted from n down to 1, so the order of insertion is the reverse of the key order. An
        // export that followed insertion order would fail the line checks.
        for (int i = n; i >= 1; --i) {
            s.clearBuffer();
            setFieldText(s, "PRO:PROF", toCp1251(numbered(i)));
            setFieldText(s, "PRO:STR", std::to_string(i % 150));
            QCOMPARE(s.insert(), dict::Level::Benign);
        }
        s.close();
    }
    ListWindow* open(LocatorKind locator) {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("ProfExport");
        l->title = QStringLiteral("Профессии");
        l->file = dict::FileId::Prof;
        l->key = "PRO:PROF_KEY";
        l->locator = locator;
        l->locatorPrompt = QStringLiteral("Поиск:");
        l->editable = false;
        l->columns = {{QStringLiteral("Профессия"), "PRO:PROF", 120, Qt::AlignLeft, Picture::text(), {}},
                      {QStringLiteral("Строка"), "PRO:STR", 20, Qt::AlignRight, Picture::number(3, 0, true), {}}};
        auto* list = new ListWindow(l, ctx_, Request::None);
        openProcedureWindow(area_.get(), l->procedure, list, ctx_);
        return list;
    }
    static QFileDialog* openDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    // Failures come back as data: a file that cannot be opened gives an empty list, and a missing
    // UTF-8 mark gives one odd line, so the callers' size checks fail and show it.
    static QStringList csvLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = f.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF")) return {QStringLiteral("no byte-order mark")};
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // The line break after the last row leaves an empty piece after the split; counted, it
        // would make 702 lines of 700 rows and a heading.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        sink_ = std::make_unique<testing::RecordingSink>();
        scope_ = std::make_unique<dict::ScopedMessageSink>(sink_.get());
        area_ = std::make_unique<QMdiArea>();
        area_->resize(900, 700);
        area_->show();
        ctx_ = std::make_shared<files::ThreadContext>("ExportTest");
        globals::resetProgramVariables();
    }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(w) || qobject_cast<QMessageBox*>(w)) w->close();
        // The reverse of init: windows go before the context they were opened with, and the scope
        // before the sink whose plain pointer it was given. The current directory is restored
        // before dir_ goes, as some systems refuse to remove a directory in use.
        area_.reset();
        ctx_.reset();
        scope_.reset();
        sink_.reset();
        QDir::setCurrent(oldDir_);
        dir_.reset();
    }

    void buttonWritesEveryRowWithoutMovingTheList() {
        store(700);
        ListWindow* list = open(LocatorKind::Entry);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->exportButton() != nullptr);
        QVERIFY(list->exportButton()->isVisible());
        QVERIFY(list->exportButton()->isEnabled());
        // The list somewhere in its middle: the window holds only some rows.
        list->goToFraction(0.5);
        list->setCurrentRow(list->currentRow() + 3);
        // The record, the rows held, the scroll position and the text shown are noted before the
        // export and compared after it, since the export has to read rows outside the window.
        const RecordPos highlighted = list->currentPosition();
        const int rows = list->rowCount();
        const int top = list->view()->verticalScrollBar()->value();
        const QString shown = list->cellText(list->currentRow(), 0);
        QVERIFY(rows < 700);

        list->exportButton()->click();
        // The click has returned: the dialog is open without an event loop
        // of its own.
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Профессии.xlsx")));
        const QString path = QDir::current().filePath(QStringLiteral("список.csv"));
        // The signal stands in for the clerk's choice. The name ends in .csv although the dialog
        // proposed .xlsx, and the content must be CSV.
        emit dialog->fileSelected(path);
        dialog->close();

        const QStringList lines = csvLines(path);
        QCOMPARE(lines.size(), 701);
        QCOMPARE(lines.front(), QStringLiteral("Профессия;Строка"));
        QCOMPARE(lines.at(1), numbered(1) + QStringLiteral(";1"));
        QCOMPARE(lines.at(150), numbered(150) + QLatin1Char(';'));  // blank when zero
        QCOMPARE(lines.back(), numbered(700) + QStringLiteral(";100"));
        // The list as it was.
        QCOMPARE(list->currentPosition(), highlighted);
        QCOMPARE(list->rowCount(), rows);
        QCOMPARE(list->view()->verticalScrollBar()->value(), top);
        QCOMPARE(list->cellText(list->currentRow(), 0), shown);
    }

    void menuExportsTheFilteredRowsAsWorkbook() {
        store(300);
        ListWindow* list = open(LocatorKind::Filter);
        QTRY_VERIFY(list->isVisible());
        // The small first letter must still find names with a capital. The text fits 0200 to 0299,
        // hence 100 rows.
        testing::typeText(list->view(), QStringLiteral("профессия 02"));
        QCOMPARE(list->allRows(), 100);
        // Raises the table's signal by name, as a right click would. The menu is then looked up as
        // a child of the list.
        QMetaObject::invokeMethod(list->view(), "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        QMenu* menu = list->findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        QAction* exportAction = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Экспорт...")) exportAction = a;
        QVERIFY(exportAction != nullptr);
        QVERIFY(exportAction->isEnabled());
        exportAction->trigger();
        menu->close();
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        // The CSV filter chosen: the name follows it.
        dialog->selectNameFilter(QStringLiteral("Текст CSV (*.csv)"));
        // Qt does not emit filterSelected for a filter set by selectNameFilter, so the test emits
        // it to reach the code that changes the suffix.
        emit dialog->filterSelected(QStringLiteral("Текст CSV (*.csv)"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("csv"));
        const QString path = QDir::current().filePath(QStringLiteral("filtered.csv"));
        emit dialog->fileSelected(path);
        dialog->close();
        const QStringList lines = csvLines(path);
        QCOMPARE(lines.size(), 101);
        QCOMPARE(lines.at(1), numbered(200) + QStringLiteral(";50"));
        QCOMPARE(lines.back(), numbered(299) + QStringLiteral(";149"));

        // The workbook: a zip archive with the sheet.
        const QString book = QDir::current().filePath(QStringLiteral("filtered.xlsx"));
        QVERIFY(list->exportTo(book));
        QFile f(book);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A zip archive with entries starts with these four bytes and keeps entry names
        // uncompressed, so the sheet's path is found without unpacking.
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        QVERIFY(bytes.contains("xl/worksheets/sheet1.xml"));
    }

    void unwritableFileIsReported() {
        store(5);
        ListWindow* list = open(LocatorKind::Step);
        QTRY_VERIFY(list->isVisible());
        // The directory in this path does not exist, so the file cannot be created whatever rights
        // the test has.
        const QString path = QDir::current().filePath(QStringLiteral("нет/список.xlsx"));
        QVERIFY(!list->exportTo(path));
        QVERIFY(!QFile::exists(path));
        auto* box = list->findChild<QMessageBox*>(QStringLiteral("exportError"));
        QVERIFY(box != nullptr);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->text().contains(QStringLiteral("Не удалось")));
        box->close();
        // The list is still usable.
        QCOMPARE(list->rowCount(), 5);
    }

    void embeddedListOffersExportInItsMenuOnly() {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("ProfEmbedded");
        l->file = dict::FileId::Prof;
        l->key = "PRO:PROF_KEY";
        l->embedded = true;
        l->columns = {{QStringLiteral("Профессия"), "PRO:PROF", 120, Qt::AlignLeft, Picture::text(), {}}};
        auto* host = new QWidget;
        auto* list = new ListWindow(l, ctx_, Request::None, nullptr, host);
        openProcedureWindow(area_.get(), QStringLiteral("ProfHost"), host, ctx_);
        QVERIFY(list->exportButton() == nullptr);
        QMetaObject::invokeMethod(list->view(), "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        QMenu* menu = list->findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().back()->text(), QStringLiteral("Экспорт..."));
        menu->close();
    }
};

// Makes a main() with the QApplication that widgets need. The moc include must follow because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestListExport)
#include "test_list_export.moc"
