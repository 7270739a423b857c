// The generic list window over a real file: lazy filling, key order,
// filter, range, the keys of the list, group headers, and a form driven by
// its description (numbers, dates, check boxes, radio options).
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QLabel>
#include <QTabWidget>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <set>

#include "dictionary/field_access.h"
#include "platform/files/globals.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "tests/platform/ui/list_checks.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/transaction.h"

using namespace norvala;
using namespace norvala::ui;

// Drives list and form windows by keys, clicks and direct calls over records stored in a fresh
// temporary directory, then checks the rows shown, the highlight, the messages and the stored
// fields. A test stores its records, adjusts a description from profSpec or builds its own, and
// opens it in area_ with the shared context ctx_. The sink collects messages, so a test can check
// their numbers. The tests on long lists also compare rowsRead() before and after a step, which
// shows whether the list read only around its place. Closed windows are deleted by sending the
// deferred deletes by hand, as a test runs outside the normal event loop.
class TestListWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString oldDir_;
    std::unique_ptr<testing::RecordingSink> sink_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;
    ContextPtr ctx_;

    // PROF records "Профессия 001".. with PRO:STR = i % 150.
    void storeProfessions(int n) {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Prof);
        s.open();
        // Successes are counted and compared after the transaction: a QCOMPARE inside the lambda
        // would return from the lambda alone, not from this helper.
        int stored = 0;
        testing::inOneTransaction(*ctx_, dict::FileId::Prof, [&] {
            for (int i = 1; i <= n; ++i) {
                s.clearBuffer();
                // Three digits keep text order equal to number order up to 999, so record i is row
                // i - 1 in a list by PRO:PROF_KEY.
                setFieldText(s, "PRO:PROF", toCp1251(QStringLiteral("Профессия %1").arg(i, 3, 10, QLatin1Char('0'))));
                setFieldText(s, "PRO:STR", std::to_string(i % 150));
                if (s.insert() == dict::Level::Benign) ++stored;
            }
        });
        s.close();
        QCOMPARE(stored, n);
    }
    // The common starting point: a list by name with no form, locator, filter or range. Each call
    // makes a new object, so a test may change its copy before opening without touching another
    // list's description.
    std::shared_ptr<ListSpec> profSpec() {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("ProfTest");
        l->title = QStringLiteral("Профессии");
        l->file = dict::FileId::Prof;
        l->key = "PRO:PROF_KEY";
        l->columns = {{QStringLiteral("Профессия"), "PRO:PROF", 120, Qt::AlignLeft, Picture::text(), {}},
                      {QStringLiteral("№"), "PRO:STR", 20, Qt::AlignRight, Picture::number(3), QStringLiteral("Ф17")}};
        return l;
    }
    ListWindow* open(std::shared_ptr<ListSpec> spec, Request request = Request::None) {
        auto* list = new ListWindow(std::move(spec), ctx_, request);
        // The spec was moved into the list on the line above, so the local pointer is empty here;
        // the procedure name has to come from the list.
        openProcedureWindow(area_.get(), list->spec().procedure, list, ctx_);
        return list;
    }

    // --- long lists: the window of rows around the position ----------------

    static QString numbered(int i) { return QStringLiteral("Профессия %1").arg(i, 4, 10, QLatin1Char('0')); }
    // PROF records "Профессия 0001".. in one go.
    void storeNumbered(int n) {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Prof);
        s.open();
        int stored = 0;
        testing::inOneTransaction(*ctx_, dict::FileId::Prof, [&] {
            for (int i = 1; i <= n; ++i) {
                s.clearBuffer();
                setFieldText(s, "PRO:PROF", toCp1251(numbered(i)));
                if (s.insert() == dict::Level::Benign) ++stored;
            }
        });
        s.close();
        QCOMPARE(stored, n);
    }
    // Skips the nine letters and the space of the name: "Профессия 0739" gives 739. toInt accepts
    // nothing after the digits, so "Профессия 1198 хирург" gives 0; use it only on names made by
    // numbered().
    static int numberAt(ListWindow* list, int row) { return list->cellText(row, 0).mid(10).toInt(); }
    static int currentNumber(ListWindow* list) { return numberAt(list, list->currentRow()); }
    // The window holds a run of neighbouring records of the list, no more
    // than its bound.
    static bool windowIsOneRun(ListWindow* list) {
        // Each row's number must be one more than the row above, so a gap, a repeat or a wrong
        // order fails. Only an unbroken list from storeNumbered in name order can pass; a window
        // of one row or none passes without a comparison.
        if (list->rowCount() > ListWindow::kWindowRows) return false;
        for (int r = 1; r < list->rowCount(); ++r)
            if (numberAt(list, r) != numberAt(list, r - 1) + 1) return false;
        return true;
    }
    std::shared_ptr<FormSpec> profForm() {
        // One unnamed tab with the one field PRO:PROF, enough to change or insert a record through
        // the list's buttons and keys.
        auto form = std::make_shared<FormSpec>();
        form->procedure = QStringLiteral("ProfTestUp");
        form->file = dict::FileId::Prof;
        FieldSpec name;
        name.prompt = QStringLiteral("Профессия:");
        name.field = "PRO:PROF";
        form->tabs.push_back({QString(), {name}});
        return form;
    }
    FormWindow* openForm() {
        // Returns the first visible form, or nullptr. Visibility matters because a closed form can
        // stay in the area until its deferred delete is sent.
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* f = qobject_cast<FormWindow*>(s->widget()); f && s->isVisible()) return f;
        return nullptr;
    }


private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        // The sink comes before the scope, which is given its plain pointer. Each test gets its
        // own directory and context, so record counts such as 300 or 1200 start from nothing.
        sink_ = std::make_unique<testing::RecordingSink>();
        scope_ = std::make_unique<dict::ScopedMessageSink>(sink_.get());
        area_ = std::make_unique<QMdiArea>();
        area_->resize(900, 700);
        area_->show();
        ctx_ = std::make_shared<files::ThreadContext>("ProfTest");
        globals::resetProgramVariables();
    }
    void cleanup() {
        // Taken down in reverse: the windows while their context is still there, the scope while
        // its sink is still there. The directory is removed last, after the process has left it.
        area_.reset();
        ctx_.reset();
        scope_.reset();
        sink_.reset();
        QDir::setCurrent(oldDir_);
        dir_.reset();
    }

    void fillsLazilyInKeyOrderWithoutLosingOrRepeatingRows() {
        storeProfessions(300);
        ListWindow* list = open(profSpec());
        QVERIFY(list->rowCount() > 0);
        // The list opens with part of the records only; the call of allRows below brings in the
        // rest, after which rows 0 to 299 can be addressed.
        QVERIFY(list->rowCount() < 300);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->allRows(), 300);
        // Positions are collected in a set, so a record shown twice would leave fewer than 300
        // entries even if its text looked right.
        std::set<RecordPos> seen;
        for (int r = 0; r < 300; ++r) {
            QCOMPARE(list->cellText(r, 0), QStringLiteral("Профессия %1").arg(r + 1, 3, 10, QLatin1Char('0')));
            list->setCurrentRow(r);
            seen.insert(list->currentPosition());
        }
        QCOMPARE(seen.size(), std::size_t(300));
        QCOMPARE(list->cellText(149, 1), QStringLiteral("0"));  // 150 % 150, not blank when zero
        QCOMPARE(list->cellText(6, 1), QStringLiteral("7"));
    }

    void filterOverFieldsAndProgramVariables_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::newRow("range of lines") << QStringLiteral("(PRO:str>=4 and PRO:str<=82)") << 79 * 2;
        // With numo at 7 the filter finds records 7 and 157.
        QTest::newRow("numo") << QStringLiteral("(PRO:str=numo)") << 2;
        // Only records 150 and 300 hold zero, so 298 of the 300 remain.
        QTest::newRow("not") << QStringLiteral("(PRO:str~=0)") << 298;
        // A filter that cannot be read leaves the list whole and shows one message, checked by its
        // number in the test.
        QTest::newRow("malformed: ignored") << QStringLiteral("(PRO:str=") << 300;
    }
    void filterOverFieldsAndProgramVariables() {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        storeProfessions(300);
        // Set before the list opens, because the filter of the second data row looks up numo while
        // the rows are being read.
        globals::numo.set(7);
        auto spec = profSpec();
        spec->filter = filter.toStdString();
        ListWindow* list = open(spec);
        QCOMPARE(list->allRows(), rows);
        // Of the data rows only the malformed filter ends in an equals sign; the others end in a
        // closing bracket. The message is looked at only in that case, since front() on an empty
        // container is undefined.
        const bool malformed = filter.endsWith(QLatin1Char('='));
        QCOMPARE(!sink_->shown.empty(), malformed);
        if (malformed) QCOMPARE(sink_->shown.front().number, 40);
    }

    void rangeLimitsTheListToOneValueOfTheKey() {
        storeProfessions(300);
        auto spec = profSpec();
        spec->key = "PRO:STR_KEY";
        // The range value comes from a function and is given as text. The range field is the one
        // PRO:STR_KEY sorts by, so the two records that match, 7 and 157, lie together.
        spec->range = RangeSpec{"PRO:STR", [] { return std::string("7"); }, {}};
        ListWindow* list = open(spec);
        QCOMPARE(list->allRows(), 2);
        QCOMPARE(list->cellText(0, 1), QStringLiteral("7"));
        QCOMPARE(list->cellText(1, 1), QStringLiteral("7"));
    }

    void keysOfTheListCallItsForm() {
        storeProfessions(3);
        auto form = std::make_shared<FormSpec>();
        form->procedure = QStringLiteral("ProfTestUp");
        form->file = dict::FileId::Prof;
        FieldSpec name;
        name.prompt = QStringLiteral("Профессия:");
        name.field = "PRO:PROF";
        form->tabs.push_back({QString(), {name}});
        auto spec = profSpec();
        spec->form = form;
        ListWindow* list = open(spec);
        // Looks the form up again on every use, since the first one is deleted before the second
        // opens; a kept pointer would dangle.
        auto formOpen = [this]() -> FormWindow* {
            for (QMdiSubWindow* s : area_->subWindowList())
                if (auto* f = qobject_cast<FormWindow*>(s->widget()); f && s->isVisible()) return f;
            return nullptr;
        };
        QTest::keyClick(list->view(), Qt::Key_Insert);
        FormWindow* f = formOpen();
        QVERIFY(f != nullptr);
        QCOMPARE(f->request(), Request::Insert);
        // The list waits: its own keys do nothing while the form is open.
        QVERIFY(!list->addButton()->isEnabled());
        f->cancelButton()->click();
        // Cancelling leaves the form to a deferred delete. Sending it here finishes the first form
        // before the list is used again; without an event loop nothing else would do it at this
        // point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Rows count from 0, so this is the second record. The form must show 002, which proves
        // that Enter acts on the highlighted row and not on the first.
        list->setCurrentRow(1);
        QTest::keyClick(list->view(), Qt::Key_Return);
        f = formOpen();
        QVERIFY(f != nullptr);
        QCOMPARE(f->request(), Request::Change);
        QCOMPARE(qobject_cast<QLineEdit*>(f->control("PRO:PROF"))->text(), QStringLiteral("Профессия 002"));
        f->cancelButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Cancelling a change leaves the highlight on the same row and the number of rows at 3.
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->rowCount(), 3);
    }

    void sortTabsResortAndEmptyTheSearchText() {
        storeProfessions(20);
        auto spec = profSpec();
        spec->locator = LocatorKind::Filter;
        spec->locatorHighlight = true;
        // Each tab names its caption, its key, the field the locator searches and the prompt to
        // show, so changing tabs changes all of these together.
        spec->sortTabs = {{QStringLiteral("По названию"), "PRO:PROF_KEY", "PRO:PROF", QStringLiteral("Введите название")},
                          {QStringLiteral("По строке"), "PRO:STR_KEY", "PRO:STR", QStringLiteral("Введите строку")}};
        int pressed = 0;
        spec->buttons = {{QStringLiteral("Своя"), [&pressed](ListWindow&) { ++pressed; }}};
        bool opened = false;
        // The flag becomes true only if rows are already there when onOpen runs, so the test also
        // fixes the order: fill first, then the callback.
        spec->onOpen = [&opened](ListWindow& l) { opened = l.rowCount() > 0; };
        ListWindow* list = open(spec);
        QVERIFY(opened);
        QCOMPARE(list->tabs()->count(), 2);
        QCOMPARE(list->tabs()->tabText(1), QStringLiteral("По строке"));
        testing::typeText(list->view(), QStringLiteral("профессия 01"));
        QCOMPARE(list->allRows(), 10);  // 010 .. 019
        QCOMPARE(list->cellText(0, 0), QStringLiteral("Профессия 010"));
        // The second tab sorts by PRO:STR. Had the search text survived, it would go on limiting
        // the list, so the locator, its label and the count of 20 are checked together.
        list->tabs()->setCurrentIndex(1);
        QCOMPARE(list->sortTab(), 1);
        QCOMPARE(list->locator().text(), std::string());
        QCOMPARE(list->locatorLabel()->text(), QString());
        QCOMPARE(list->locatorPromptLabel()->text(), QStringLiteral("Введите строку"));
        QCOMPARE(list->allRows(), 20);
        // For 20 records i % 150 is i itself, so the rows by line number run from 1 to 20.
        QCOMPARE(list->cellText(0, 1), QStringLiteral("1"));
        QCOMPARE(list->cellText(19, 1), QStringLiteral("20"));
        QVERIFY(list->view()->isVisible());
        // The record of the highlighted row comes with it.
        list->setCurrentRow(4);
        // The image is the raw record, read through the file's layout and not through the shown
        // columns. Row 4 is the fifth line number, hence 5.
        const std::vector<uint8_t>* image = list->currentImage();
        QVERIFY(image != nullptr);
        const auto& prof = dict::layout(dict::FileId::Prof);
        QCOMPARE(dict::fieldText(prof, image->data(), "PRO:STR"), std::string("5"));
        QCOMPARE(list->extraButtons().size(), std::size_t(1));
        list->extraButtons().front()->click();
        QCOMPARE(pressed, 1);
    }

    void formEntriesWithPatternsDropListsLookupsAndButtons() {
        {
            // The lookup entry below finds its values in this file, so the country has to be
            // stored before the form is used. The source is closed again in this block.
            RecordSource& g = recordSource(*ctx_, dict::FileId::Gragd);
            g.open();
            g.clearBuffer();
            setFieldText(g, "GRA:GRAGD", toCp1251(QStringLiteral("Россия")));
            QCOMPARE(g.insert(), dict::Level::Benign);
            g.close();
        }
        auto form = std::make_shared<FormSpec>();
        form->procedure = QStringLiteral("KartaTestUp");
        form->file = dict::FileId::Karta;
        FieldSpec strach = FieldSpec::of(QStringLiteral("Страховое свидетельство:"), "KAR:STRACH");
        FieldSpec gragd = FieldSpec::of(QStringLiteral("Гражданство:"), "KAR:GRAGD", ControlKind::Lookup);
        gragd.lookupFile = dict::FileId::Gragd;
        gragd.lookupField = "GRA:GRAGD";
        FieldSpec pribyl = FieldSpec::of(QStringLiteral("Прибыл:"), "KAR:PRIBYL", ControlKind::DropList);
        // These options have no stored value of their own; the caption itself goes into the field,
        // as the check after the second OK shows.
        pribyl.options = {{QStringLiteral("самостоятельно"), {}}, {QStringLiteral("по договорам (контрактам)"), {}}};
        FieldSpec foto = FieldSpec::of(QStringLiteral("Фотография:"), "KAR:FOTO", ControlKind::ReadOnly);
        // The button writes to the record buffer, not to the control. loadControls then copies the
        // buffer back to the controls, which would wipe out typed text that had not been put in
        // the buffer first.
        foto.button = [](FormWindow& f) {
            setFieldText(f.source(), "KAR:FOTO", "photos/1.jpg");
            f.loadControls();
        };
        form->tabs.push_back({QStringLiteral("Главная"), {strach, gragd, pribyl, foto}});

        auto host = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("Karta"), host, ctx_);
        RecordSource& karta = recordSource(*ctx_, dict::FileId::Karta);
        karta.open();
        // Starts with the answer that is not expected, so Completed later proves that the callback
        // ran.
        Response got = Response::Cancelled;
        callForm(host, form, Request::Insert, [&](Response r) { got = r; });
        FormWindow* f = nullptr;
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* w = qobject_cast<FormWindow*>(s->widget())) f = w;
        QVERIFY(f != nullptr);
        // Kept now, while the form is open, because the finished record is fetched by this
        // position after the form is gone.
        const RecordPos pos = karta.primedRecord();
        // The field's own pattern: digits typed, the shape stored and shown.
        auto* e = qobject_cast<QLineEdit*>(f->control("KAR:STRACH"));
        // Too short for the pattern and with a letter in it: OK must refuse it with message 16 and
        // leave the form open for the next entry.
        testing::typeText(e, QStringLiteral("12a"));
        f->okButton()->click();
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        QCOMPARE(sink_->shown.front().number, 16);
        // Eleven digits without separators. The pattern groups them 3-3-3-2, so they become
        // 123-456-789 01 both on the screen and in the file.
        e->setText(QStringLiteral("12345678901"));
        auto* combo = qobject_cast<QComboBox*>(f->control("KAR:GRAGD"));
        // Two small letters are enough: the lookup completes them to the one stored country, and
        // the full name is what gets saved.
        testing::typeText(combo, QStringLiteral("ро"));
        qobject_cast<QComboBox*>(f->control("KAR:PRIBYL"))->setCurrentIndex(1);
        auto* more = f->findChild<QToolButton*>(QStringLiteral("KAR:FOTO.button"));
        QVERIFY(more != nullptr);
        more->click();
        QCOMPARE(qobject_cast<QLineEdit*>(f->control("KAR:FOTO"))->text(), QStringLiteral("photos/1.jpg"));
        // The button copied the controls into the buffer before it ran, so
        // nothing typed was lost.
        QCOMPARE(e->text(), QStringLiteral("123-456-789 01"));
        f->okButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(got, Response::Completed);
        // Still the one message from the refused entry, so the second OK saved without a
        // complaint.
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        // Reads the record afresh from the file, so the checks below look at what was stored and
        // not at what the form left in the buffer.
        QVERIFY(karta.fetch(pos));
        QCOMPARE(fieldText(karta, "KAR:STRACH"), std::string("123-456-789 01"));
        QCOMPARE(fromCp1251(fieldText(karta, "KAR:GRAGD")), QStringLiteral("Россия"));
        QCOMPARE(fromCp1251(fieldText(karta, "KAR:PRIBYL")), QStringLiteral("по договорам (контрактам)"));
        QCOMPARE(fieldText(karta, "KAR:FOTO"), std::string("photos/1.jpg"));
        karta.close();
    }

    // The strip of group captions lies beside the table, not above it in the
    // widget tree: the captions are painted over the columns they group,
    // also after the columns were widened or the table scrolled sideways.
    void groupCaptionsPaintOverTheirColumns() {
        storeProfessions(3);
        auto spec = profSpec();
        // Puts an ungrouped column after the grouped one, so the group caption has a neighbour on
        // both sides and must end where its own column ends.
        spec->columns.push_back({QStringLiteral("Код"), "PRO:KOD_PROF", 40, Qt::AlignLeft, Picture::text(), {}});
        spec->sizeDlu = {240, 150};
        ListWindow* list = open(spec);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(testing::checkGroupCaptions(list), QString());
        // Widening the first column pushes the grouped one 40 pixels to the right; captions
        // painted at their old place would fail the second check. The helper's result is compared
        // with an empty string, so a failure prints its text.
        list->view()->setColumnWidth(0, list->view()->columnWidth(0) + 40);
        QCOMPARE(testing::checkGroupCaptions(list), QString());
    }

    // The highlight is the current row: without one nothing acts on a row
    // the clerk cannot see.
    void aClickBesideTheRowsTakesTheHighlightAndTheActionsAway() {
        storeProfessions(3);
        auto spec = profSpec();
        spec->form = profForm();
        ListWindow* list = open(spec);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(list->changeButton()->isEnabled());
        QVERIFY(list->deleteButton()->isEnabled());
        QWidget* viewport = list->view()->viewport();
        const QRect last = list->view()->visualRect(list->view()->model()->index(2, 0));
        // A point 20 pixels below the last row. The next check makes sure it is still inside the
        // viewport, otherwise the click would miss the table and prove nothing.
        const QPoint empty(last.center().x(), last.bottom() + 20);
        QVERIFY(viewport->rect().contains(empty));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(list->view()->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!list->changeButton()->isEnabled());
        QVERIFY(!list->deleteButton()->isEnabled());
        QVERIFY(list->addButton()->isEnabled());
        // The keys must respect the missing highlight as the buttons do: Enter opens no form, and
        // Delete leaves all three records.
        QTest::keyClick(list->view(), Qt::Key_Return);
        QVERIFY(openForm() == nullptr);
        QTest::keyClick(list->view(), Qt::Key_Delete);
        QCOMPARE(list->allRows(), 3);
        // A click on a row gives them back.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list->view()->visualRect(list->view()->model()->index(1, 0)).center());
        QCOMPARE(list->currentRow(), 1);
        QVERIFY(list->changeButton()->isEnabled());
        QVERIFY(list->deleteButton()->isEnabled());
    }

    // Escape in a list is "Закрыть": the window closes, cancelled.
    void escapeClosesTheListLikeClose() {
        storeProfessions(3);
        auto host = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("Host"), host, ctx_);
        bool done = false;
        // Set to the opposite of what Escape must give, so the comparison cannot pass on the
        // starting value.
        Response got = Response::Completed;
        ListWindow* list = callList(host, profSpec(), Request::Select, [&](Response r) {
            done = true;
            got = r;
        });
        QVERIFY(list != nullptr);
        // A QPointer turns null when its object is destroyed, which shows that the window was
        // deleted and not merely hidden.
        QPointer<ProcedureWindow> window(procedureWindowOf(list));
        QTest::keyClick(list->view(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(done);
        QCOMPARE(got, Response::Cancelled);
        QVERIFY(window == nullptr);
    }

    // Another station deletes the highlighted record meanwhile: Enter,
    // Delete and "&Выбрать" say so (message 1 of the file layer) and the
    // highlight stays on the row it was on; nothing else is touched.
    void actionsOnARowAnotherStationDeletedSaySoAndKeepTheHighlight() {
        storeProfessions(4);
        auto spec = profSpec();
        spec->form = profForm();
        // The first round tries the list's change actions, the second the same keys and the select
        // button in a list opened for choosing. The file is not refilled between the rounds.
        for (Request request : {Request::None, Request::Select}) {
            ListWindow* list = open(spec, request);
            QTRY_VERIFY(list->isVisible());
            list->setCurrentRow(1);
            const QString shown = list->cellText(1, 0);
            // The other station: a context of its own on the same file.
            auto other = std::make_shared<files::ThreadContext>("Other");
            RecordSource& theirs = recordSource(*other, dict::FileId::Prof);
            theirs.open();
            // Removed by its position through the second context, so the list is not told and goes
            // on showing the row.
            QCOMPARE(theirs.remove(list->currentPosition()), dict::Level::Benign);
            theirs.close();
            sink_->shown.clear();
            // The lambdas use the current list and request by reference and run within the same
            // round. The name beside each one is printed when its check fails.
            const std::vector<std::pair<const char*, std::function<void()>>> actions = {
                {"Enter", [&] { QTest::keyClick(list->view(), Qt::Key_Return); }},
                {"Delete", [&] { QTest::keyClick(list->view(), Qt::Key_Delete); }},
                {"button", [&] {
                     if (request == Request::Select) list->selectButton()->click();
                     else list->changeButton()->click();
                 }},
            };
            for (const auto& [name, act] : actions) {
                sink_->shown.clear();
                act();
                // Exactly one message is required for each action; a second one, or a form opened
                // on the missing record, fails.
                QVERIFY2(sink_->shown.size() == 1 && sink_->shown.front().number == 1, name);
                QVERIFY2(openForm() == nullptr, name);
                QVERIFY(procedureWindowOf(list)->isVisible());
                QCOMPARE(list->currentRow(), 1);
                QCOMPARE(list->cellText(1, 0), shown);
            }
            procedureWindowOf(list)->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The rows the other station left are all there.
            auto rest = profSpec();
            ListWindow* again = open(rest);
            // Each round takes one record away: 4 become 3 after the first and 2 after the second.
            // A new list is opened for the count, as the old one still held the deleted row.
            QCOMPARE(again->allRows(), request == Request::None ? 3 : 2);
            procedureWindowOf(again)->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Columns show the characters they are declared with in the list's
    // font (three digits in 15 dialog units); the last one takes the room
    // that is left.
    void columnsShowTheirDeclaredCharactersAndTheLastTakesTheRest() {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Prof);
        s.open();
        // The names sort as text: "Врач 100", "Врач 120", "Врач 7", "Врач 888". Row 1 is therefore
        // 120, not the second smallest number.
        for (int n : {7, 100, 120, 888}) {
            s.clearBuffer();
            setFieldText(s, "PRO:PROF", toCp1251(QStringLiteral("Врач %1").arg(n)));
            setFieldText(s, "PRO:STR", std::to_string(n));
            QCOMPARE(s.insert(), dict::Level::Benign);
        }
        s.close();
        auto spec = profSpec();
        spec->columns = {{QStringLiteral("№"), "PRO:STR", 15, Qt::AlignRight, Picture::number(3, 0, true), {}},
                         {QStringLiteral("Профессия"), "PRO:PROF", 60, Qt::AlignLeft, Picture::text(), {}},
                         {QStringLiteral("numo"), "PRO:STR", 10, Qt::AlignRight, Picture::number(4, 0), {}}};
        // The columns ask for 15 + 60 + 10 = 85 of the 200 units, so there is room over that the
        // last column must fill.
        spec->sizeDlu = {200, 150};
        ListWindow* list = open(spec);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->cellText(1, 0), QStringLiteral("120"));
        for (int c = 0; c < 3; ++c) QCOMPARE(testing::checkColumnWhole(list, c), QString());
        QHeaderView* h = list->view()->horizontalHeader();
        // The right edge of the last column, its start plus its width, must meet the edge of the
        // viewport exactly: a gap or a sideways overflow both fail.
        QCOMPARE(h->sectionViewportPosition(2) + h->sectionSize(2), list->view()->viewport()->width());
    }

    void popupMenuOffersTheListsActions() {
        auto spec = profSpec();
        // Opened for choosing, which puts the select entry at the head of the menu. No records are
        // stored and the description has no form.
        ListWindow* list = open(spec, Request::Select);
        QMetaObject::invokeMethod(list->view(), "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        QMenu* menu = list->findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        // The separator is an action too and has no text, which accounts for the empty string
        // before the export entry.
        QCOMPARE(texts, (QStringList{QStringLiteral("&Выбрать"), QStringLiteral("&Добавить"),
                                     QStringLiteral("&Изменить"), QStringLiteral("&Удалить"), QString(),
                                     QStringLiteral("Экспорт...")}));
        // Empty list, no form: nothing can be done but an export.
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) QCOMPARE(a->isEnabled(), a->text() == QStringLiteral("Экспорт..."));
        menu->close();
    }

    void formControlsStoreTheirValuesAndDittoThem() {
        // A form over KARTA's fields of every control kind.
        auto form = std::make_shared<FormSpec>();
        form->procedure = QStringLiteral("KartaTestUp");
        form->file = dict::FileId::Karta;
        FieldSpec fam = FieldSpec::of(QStringLiteral("Фамилия:"), "KAR:FAM");
        FieldSpec datr = FieldSpec::of(QStringLiteral("Дата рождения:"), "KAR:DATR", ControlKind::Date);
        FieldSpec sovm = FieldSpec::of(QString(), "KAR:SOVMESTITEL", ControlKind::Check);
        sovm.checkText = QStringLiteral("совместитель");
        FieldSpec pol = FieldSpec::of(QStringLiteral("Пол"), "KAR:POL", ControlKind::Radio);
        // The second text of each option is the value stored for it, so choosing the first button
        // must leave 0 in the file.
        pol.options = {{QStringLiteral("женский"), "0"}, {QStringLiteral("мужской"), "1"}};
        form->tabs.push_back({QStringLiteral("Главная"), {fam, datr, sovm, pol}});

        auto host = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("Karta"), host, ctx_);
        RecordSource& karta = recordSource(*ctx_, dict::FileId::Karta);
        karta.open();
        Response got = Response::Cancelled;
        callForm(host, form, Request::Insert, [&](Response r) { got = r; });
        FormWindow* f = nullptr;
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* w = qobject_cast<FormWindow*>(s->widget())) f = w;
        QVERIFY(f != nullptr);
        QCOMPARE(f->windowTitle(), QStringLiteral("Добавить запись"));
        // The card is primed: its number taken at once.
        QCOMPARE(fieldText(karta, "KAR:NUM"), std::string("1"));
        // The record exists from the moment the form opens. Its position is kept to read the same
        // card after OK.
        const RecordPos first = karta.primedRecord();
        QVERIFY(first > 0);
        testing::typeText(f->control("KAR:FAM"), QStringLiteral("Иванова"));
        // April has 30 days, so the text has the shape of a date but names no real day. The form
        // stays open and the same field is corrected below.
        testing::typeText(f->control("KAR:DATR"), QStringLiteral("31.04.1970"));
        qobject_cast<QCheckBox*>(f->control("KAR:SOVMESTITEL"))->setChecked(true);
        f->control("KAR:POL")->findChildren<QRadioButton*>().at(0)->setChecked(true);
        // A date that does not exist is refused with a message.
        f->okButton()->click();
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        QCOMPARE(sink_->shown.front().number, 16);
        auto* date = qobject_cast<QLineEdit*>(f->control("KAR:DATR"));
        date->setText(QStringLiteral("30.04.1970"));
        f->okButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(got, Response::Completed);
        QVERIFY(karta.fetch(first));
        QCOMPARE(fromCp1251(fieldText(karta, "KAR:FAM")), QStringLiteral("Иванова"));
        QCOMPARE(fieldText(karta, "KAR:DATR"), std::string("30.04.1970"));
        QCOMPARE(fieldText(karta, "KAR:SOVMESTITEL"), std::string("1"));
        QCOMPARE(fieldText(karta, "KAR:POL"), std::string("0"));

        // A second card: cancelled, so its primed number goes again; ditto
        // recalls the first card's values meanwhile.
        callForm(host, form, Request::Insert, [&](Response r) { got = r; });
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* w = qobject_cast<FormWindow*>(s->widget()); w && s->isVisible()) f = w;
        // Numbers go up with each primed card: the stored first card has 1, so the new one gets 2
        // although nothing has been entered yet.
        QCOMPARE(fieldText(karta, "KAR:NUM"), std::string("2"));
        const RecordPos second = karta.primedRecord();
        QVERIFY(second > 0 && second != first);
        date = qobject_cast<QLineEdit*>(f->control("KAR:DATR"));
        // Checked empty first, so the date seen after the keystroke can only come from the ditto.
        QCOMPARE(date->text(), QString());
        QTest::keyClick(date, Qt::Key_Apostrophe, Qt::ControlModifier);
        QCOMPARE(date->text(), QStringLiteral("30.04.1970"));
        f->cancelButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(got, Response::Cancelled);
        // Fetching by the position of the cancelled card must fail. The count that follows reads
        // through the whole file and finds only the first card, so nothing was left behind
        // elsewhere.
        QVERIFY(!karta.fetch(second));
        int cards = 0;
        if (karta.start(0))
            while (karta.next()) ++cards;
        QCOMPARE(cards, 1);
        karta.close();
    }

    void endOfALongListShowsItsLastRecordsWithoutReadingTheRest() {
        const int n = 1200;
        storeNumbered(n);
        ListWindow* list = open(profSpec());
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->windowAtStart());
        QVERIFY(!list->windowAtEnd());
        // Four ways to the end that must behave alike. Each starts from the top of the list,
        // because the loop goes back there after its checks.
        const std::vector<std::pair<const char*, std::function<void()>>> ways = {
            {"End", [&] { QTest::keyClick(list->view(), Qt::Key_End); }},
            {"Ctrl+End", [&] { QTest::keyClick(list->view(), Qt::Key_End, Qt::ControlModifier); }},
            {"scroll bar to the bottom", [&] { list->scrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }},
            {"thumb dragged to the bottom", [&] { list->goToFraction(1.0); }},
        };
        for (const auto& [name, go] : ways) {
            const int64_t before = rowsRead();
            go();
            // Fewer than 200 reads in a file of 1200 means that the end was reached from behind;
            // reading forward to it would take about 1200.
            QVERIFY2(rowsRead() - before < 200, name);
            QVERIFY2(list->windowAtEnd() && !list->windowAtStart(), name);
            QCOMPARE(list->currentRow(), list->rowCount() - 1);
            QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n));
            QVERIFY2(windowIsOneRun(list), name);
            // At the end the thumb must stand at its lowest point although the window holds only
            // part of the list.
            QCOMPARE(list->scrollBar()->value(), list->scrollBar()->maximum());
            // And back to the first record, which is read again.
            QTest::keyClick(list->view(), Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(list->cellText(list->currentRow(), 0), numbered(1));
            QCOMPARE(list->currentRow(), 0);
            QVERIFY(list->windowAtStart());
            QCOMPARE(list->scrollBar()->value(), 0);
        }
    }

    void pageUpFromTheEndReadsBackwardsWithoutGapsOrRepeats() {
        const int n = 1200;
        storeNumbered(n);
        ListWindow* list = open(profSpec());
        QTRY_VERIFY(list->isVisible());
        QTest::keyClick(list->view(), Qt::Key_End);
        int last = currentNumber(list);
        QCOMPARE(last, n);
        int steps = 0;
        // The limit of 1000 steps keeps a list that stops moving from hanging the test; the strict
        // comparison below fails on the first page that does not go up.
        while (currentNumber(list) > 1 && steps < 1000) {
            QTest::keyClick(list->view(), Qt::Key_PageUp);
            ++steps;
            const int now = currentNumber(list);
            QVERIFY(now < last);
            QVERIFY(windowIsOneRun(list));
            last = now;
        }
        QCOMPARE(currentNumber(list), 1);
        QVERIFY(list->windowAtStart());
        QVERIFY(!list->windowAtEnd());  // trimmed while paging back
        QCOMPARE(list->scrollBar()->value(), 0);
        // The scroll bar moved with the pages: it stood near the bottom at
        // first and at the top now, so it was usable all along.
        QVERIFY(steps > 1);
        // Down the other way: Page Down 50 times keeps the window bounded.
        for (int i = 0; i < 50; ++i) {
            // Fifty pages down also run over window edges, where rows are read in below and
            // dropped above. At least one record per page is required, hence a number over 50.
            QTest::keyClick(list->view(), Qt::Key_PageDown);
            QVERIFY(windowIsOneRun(list));
        }
        QVERIFY(currentNumber(list) > 50);
        QVERIFY(list->scrollBar()->value() > 0);
        // Single steps up over the window's first row read it in too.
        list->goToFraction(0.6);
        const int at = currentNumber(list);
        QVERIFY(at > 1 && at < n);
        QVERIFY(!list->windowAtStart());
        // Row 0 of the window, not of the list: windowAtStart is false here. One step up has no
        // row to go to until the record before it is read in.
        list->setCurrentRow(0);
        const int top = currentNumber(list);
        QTest::keyClick(list->view(), Qt::Key_Up);
        QCOMPARE(currentNumber(list), top - 1);
        QVERIFY(windowIsOneRun(list));
        // The wheel over the table scrolls up past the window's first row.
        list->goToFraction(0.6);
        QVERIFY(!list->windowAtStart());
        // Gives the number of the record at the top edge of the viewport. Row numbers would not
        // do, as they shift when rows are added above; the record's number does not.
        auto shownFirst = [list] { return numberAt(list, list->view()->rowAt(0)); };
        int shown = shownFirst();
        QVERIFY(shown > 1);
        for (int i = 0; i < 1000 && shown > 1; ++i) {
            const QPoint at = list->view()->viewport()->rect().center();
            // One notch of an ordinary wheel, away from the user. The event is sent straight to
            // the viewport, so the real mouse position plays no part.
            QWheelEvent wheel(at, list->view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(list->view()->viewport(), &wheel);
            QVERIFY(windowIsOneRun(list));
            // Up by a few rows each notch, never a jump.
            const int now = shownFirst();
            QVERIFY(now < shown && now >= shown - 10);
            shown = now;
        }
        QCOMPARE(shown, 1);
        QVERIFY(list->windowAtStart());
        // Paging with the scroll bar alone, far away from the highlight,
        // keeps the window bounded too, and the bar moves with the pages.
        QTest::keyClick(list->view(), Qt::Key_Home);
        QScrollBar* bar = list->scrollBar();
        int value = bar->value();
        // Ends when the window reaches the last record; the limit of 200 stops a bar that never
        // gets there, and the check after the loop then fails. The value must grow at each page,
        // so a refill may not throw the thumb back.
        for (int i = 0; i < 200 && !list->windowAtEnd(); ++i) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QVERIFY(windowIsOneRun(list));
            QVERIFY(bar->value() > value);
            value = bar->value();
        }
        QVERIFY(list->windowAtEnd());
        QVERIFY(!list->windowAtStart());
    }

    void highlightStaysOnTheRecordWrittenNearTheEnd() {
        const int n = 1200;
        storeNumbered(n);
        auto spec = profSpec();
        spec->form = profForm();
        ListWindow* list = open(spec);
        QTRY_VERIFY(list->isVisible());
        // End and two steps up give record 1198, with two records below it for the insert and the
        // deletes.
        QTest::keyClick(list->view(), Qt::Key_End);
        QTest::keyClick(list->view(), Qt::Key_Up);
        QTest::keyClick(list->view(), Qt::Key_Up);
        QCOMPARE(currentNumber(list), n - 2);

        // Change: the record keeps its place and the highlight.
        int64_t before = rowsRead();
        list->changeButton()->click();
        FormWindow* f = openForm();
        QVERIFY(f != nullptr);
        auto* e = qobject_cast<QLineEdit*>(f->control("PRO:PROF"));
        QCOMPARE(e->text(), numbered(n - 2));
        // The added word keeps the name between 1198 and 1199, so the record must stay in its
        // place.
        e->setText(numbered(n - 2) + QStringLiteral(" хирург"));
        f->okButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n - 2) + QStringLiteral(" хирург"));
        QCOMPARE(list->cellText(list->currentRow() + 1, 0), numbered(n - 1));
        QVERIFY(!list->windowAtStart());
        // Refreshing after the save may read around the record but not the whole list of 1200.
        QVERIFY(rowsRead() - before < 300);

        // Insert: the new record is highlighted where it sorts.
        before = rowsRead();
        list->addButton()->click();
        f = openForm();
        QVERIFY(f != nullptr);
        // The added letter sorts "1199а" after 1199 and before 1200, which is why the row below
        // must be 1200.
        qobject_cast<QLineEdit*>(f->control("PRO:PROF"))->setText(numbered(n - 1) + QStringLiteral("а"));
        f->okButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n - 1) + QStringLiteral("а"));
        QCOMPARE(list->cellText(list->currentRow() + 1, 0), numbered(n));
        QVERIFY(!list->windowAtStart());
        QVERIFY(rowsRead() - before < 300);

        // Delete: the highlight goes to the row below; the last record's
        // delete to the row above.
        before = rowsRead();
        // Removes the inserted record, so 1200 moves under the highlight. The second delete takes
        // 1200 itself; with no row below it, the highlight goes up to 1199, now the last row.
        list->deleteButton()->click();
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n));
        list->deleteButton()->click();
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n - 1));
        QCOMPARE(list->currentRow(), list->rowCount() - 1);
        QVERIFY(!list->windowAtStart());
        // Two deletes are measured together, so the bound is twice the 300 used for one save.
        QVERIFY(rowsRead() - before < 600);
        QVERIFY(sink_->shown.empty());
    }

    void locatorsOnALongListReadOnlyAroundTheirPlace() {
        const int n = 1200;
        storeNumbered(n);
        auto entry = profSpec();
        entry->locator = LocatorKind::Entry;
        ListWindow* list = open(entry);
        QTRY_VERIFY(list->isVisible());
        int64_t before = rowsRead();
        // The entry locator goes to the first record at or after the text and leaves the others in
        // the list: 07 leads to 0700.
        testing::typeText(list->view(), QStringLiteral("профессия 07"));
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(700));
        QVERIFY(!list->windowAtStart() && !list->windowAtEnd());
        QVERIFY(rowsRead() - before < 300);
        QVERIFY(windowIsOneRun(list));
        // The next character lands inside the window: nothing more is read.
        before = rowsRead();
        testing::typeText(list->view(), QStringLiteral("3"));
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(730));
        QCOMPARE(rowsRead(), before);
        // The scroll bar stands about where the record is in the list.
        const QScrollBar* bar = list->scrollBar();
        // Record 730 of 1200 is at about 0.61 of the list, inside the limits of one third and
        // three quarters. The limits are wide because the position is only approximate.
        QVERIFY(bar->value() > bar->maximum() / 3 && bar->value() < bar->maximum() * 3 / 4);
        testing::typeText(list->view(), QStringLiteral("9"));
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(739));
        // Letters sort after the digits.
        for (int i = 0; i < 3; ++i) QTest::keyClick(list->view(), Qt::Key_Backspace);
        testing::typeText(list->view(), QStringLiteral("я"));
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(1000));
        // Beyond the last record: the last one.
        list->backspaceLocator();
        list->backspaceLocator();
        testing::typeText(list->view(), QStringLiteral("я"));
        QCOMPARE(list->cellText(list->currentRow(), 0), numbered(n));
        QVERIFY(list->windowAtEnd());

        // The filtering locator reads only the records that begin with the
        // text, from either end.
        auto filter = profSpec();
        filter->procedure = QStringLiteral("ProfFilterTest");
        filter->locator = LocatorKind::Filter;
        ListWindow* filtered = open(filter);
        before = rowsRead();
        testing::typeText(filtered->view(), QStringLiteral("профессия 11"));
        QCOMPARE(filtered->cellText(0, 0), numbered(1100));
        // Twelve characters are typed and each narrows the list anew, so the bound allows 200
        // reads for every character.
        QVERIFY(rowsRead() - before < 12 * 200);
        before = rowsRead();
        // The text now ends in 115 and fits 1150 to 1159. Going on to the end of the 1100s would
        // read about 50 records, and to the end of the file no more, so the bound of 100 mainly
        // rules out a search from the start.
        testing::typeText(filtered->view(), QStringLiteral("5"));
        QCOMPARE(filtered->cellText(0, 0), numbered(1150));
        QVERIFY(rowsRead() - before < 100);
        QTest::keyClick(filtered->view(), Qt::Key_End);
        QCOMPARE(filtered->cellText(filtered->currentRow(), 0), numbered(1159));
        QCOMPARE(filtered->allRows(), 10);
        filtered->backspaceLocator();
        // One character less widens the list again to 1100 to 1199, so row 99 is 1199.
        QCOMPARE(filtered->allRows(), 100);
        QCOMPARE(filtered->cellText(99, 0), numbered(1199));
        // End of a filtered list that the window does not hold: its last
        // record, read backwards from the end of the part that matches.
        filtered->backspaceLocator();
        filtered->backspaceLocator();
        // Now 0001 to 0999 match: too many for the window, and the part ends in the middle of the
        // file, with 1000 right behind it. End must stop at 999 and not run on to 1200.
        testing::typeText(filtered->view(), QStringLiteral("0"));
        QVERIFY(!filtered->windowAtEnd());
        before = rowsRead();
        QTest::keyClick(filtered->view(), Qt::Key_End);
        QCOMPARE(filtered->cellText(filtered->currentRow(), 0), numbered(999));
        QVERIFY(filtered->windowAtEnd() && !filtered->windowAtStart());
        QVERIFY(windowIsOneRun(filtered));
        QVERIFY(rowsRead() - before < 200);
        // Paging up from there must read backwards within the matching part without a gap.
        QTest::keyClick(filtered->view(), Qt::Key_PageUp);
        QVERIFY(windowIsOneRun(filtered));
        QVERIFY(currentNumber(filtered) < 999);
    }

    // A range over the key's first field: End reads back from the range's
    // last entry, whatever the other components of the key hold.
    void endOfARangeIsTheRangesLastRecord() {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Prof);
        s.open();
        for (int i = 1; i <= 400; ++i) {
            s.clearBuffer();
            setFieldText(s, "PRO:PROF", toCp1251(numbered(i)));
            // The values 0 to 3 occur 100 times each. The value 2 has others on both sides in the
            // key, so neither end of the range is an end of the file.
            setFieldText(s, "PRO:STR", std::to_string(i % 4));
            QCOMPARE(s.insert(), dict::Level::Benign);
        }
        s.close();
        auto spec = profSpec();
        spec->key = "PRO:STR_KEY";
        spec->range = RangeSpec{"PRO:STR", [] { return std::string("2"); }, {}};
        ListWindow* list = open(spec);
        QTest::keyClick(list->view(), Qt::Key_End);
        QCOMPARE(list->cellText(list->currentRow(), 1), QStringLiteral("2"));
        QVERIFY(list->windowAtEnd());
        QCOMPARE(list->allRows(), 100);
        // The count alone could hide a wrong record in place of a right one, so every row is
        // checked for the value.
        for (int r = 0; r < 100; ++r) QCOMPARE(list->cellText(r, 1), QStringLiteral("2"));
    }

    // A key of two components (employee, date) limited to one employee, as
    // the lists of an employee's records are: End shows that employee's
    // latest record, not the last employee's.
    void endOfARangeOverATwoPartKey() {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Rabota);
        s.open();
        for (int num = 4; num <= 6; ++num)
            for (int year = 1980; year < 2020; ++year) {
                s.clearBuffer();
                setFieldText(s, "RAB:NUM", std::to_string(num));
                setFieldText(s, "RAB:DATA", "01.03." + std::to_string(year));
                QCOMPARE(s.insert(), dict::Level::Benign);
            }
        s.close();
        auto spec = std::make_shared<ListSpec>();
        spec->procedure = QStringLiteral("RabotaTest");
        spec->file = dict::FileId::Rabota;
        spec->key = "RAB:DAT_KEY";
        spec->range = RangeSpec{"RAB:NUM", [] { return std::string("5"); }, {}};
        spec->columns = {{QStringLiteral("Ид.№"), "RAB:NUM", 20, Qt::AlignRight, Picture::number(4), {}},
                         {QStringLiteral("Дата"), "RAB:DATA", 40, Qt::AlignLeft, Picture::date(), {}}};
        ListWindow* list = open(spec);
        QTest::keyClick(list->view(), Qt::Key_End);
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("5"));
        // Home and End must give the first and last year of employee 5. A date alone would not
        // tell the employees apart, as all three have the same dates, so the number is checked
        // first.
        QCOMPARE(list->cellText(list->currentRow(), 1), QStringLiteral("01.03.2019"));
        QTest::keyClick(list->view(), Qt::Key_Home);
        QCOMPARE(list->cellText(list->currentRow(), 1), QStringLiteral("01.03.1980"));
        QCOMPARE(list->allRows(), 40);
    }
};

// Makes this a test program of its own with a QApplication, and runs the private slots; the
// helpers above them are not slots and so are not taken for tests.
QTEST_MAIN(TestListWindow)
#include "test_list_window.moc"
