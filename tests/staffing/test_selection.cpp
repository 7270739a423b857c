// The selection lists BolnicaSel, OtdelenieSel, PostSel and StruktSel,
// called from a form-like window against real files: their orders and
// filters on numo, the stepping locator, the filtering search, and what
// picking does to numo.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTest>

#include "dictionary/access.h"
#include "platform/files/globals.h"
#include "tests/platform/ui/list_checks.h"
#include "tests/staffing/support_frame.h"

using namespace norvala;
using namespace staffing_test;
using dict::FileId;

namespace {

// What a selection list left for its caller.
struct Pick {
    // Set by the callback alone. The response starts as Cancelled, so a list that has not answered
    // yet looks the same as a cancelled one until this flag is checked.
    bool done = false;
    ui::Response response = ui::Response::Cancelled;
};

}  // namespace

// QTest runs init() and cleanup() around each test function and each data row, so a test starts
// with fresh files holding only what places() writes, and a pick made in one test cannot reach the
// next.
class TestSelection : public QObject {
    Q_OBJECT

    std::unique_ptr<Frame> f_;
    // Comes from f_->caller() and is not deleted here; cleanup() only drops the pointer before the
    // frame goes.
    QWidget* caller_ = nullptr;
    // The numbers the records were given in places(). They follow the order of creation, which the
    // literals 1, 2 and 3 in the department test also rely on, so a new subdivision belongs after
    // the existing ones.
    int64_t clinic_ = 0, hospital_ = 0, therapy_ = 0, surgery_ = 0, cabinet_ = 0;

    // Writes the shared records against the alphabet on purpose: the subdivisions are created as
    // Стационар, Поликлиника, Аптека and the hospital's departments as Хирургия, Терапия,
    // Кардиология. A list that showed file order would come out exactly reversed and fail the
    // comparisons.
    void places() {
        Records& r = *f_->records;
        hospital_ = r.subdivision("Стационар");     // 1
        clinic_ = r.subdivision("Поликлиника");     // 2
        r.subdivision("Аптека");                    // 3
        surgery_ = r.department(hospital_, "Хирургия");    // 1
        therapy_ = r.department(hospital_, "Терапия");     // 2
        r.department(hospital_, "Кардиология");            // 3
        cabinet_ = r.department(clinic_, "Кабинет терапевта");  // 4
        // The last two numbers are the rates and the occupied count, which PostSel shows in
        // columns 1 and 2. Three of the therapy posts begin with "врач" in different case, for the
        // typed search; the surgeon's post belongs to the other department and must stay out of
        // it.
        r.post(therapy_, "Врач-терапевт", 3, 1);
        r.post(therapy_, "ВРАЧ-НЕВРОЛОГ", 1, 0);
        r.post(therapy_, "Медицинская сестра", 6, 4);
        r.post(therapy_, "Воспитатель", 1, 0);
        r.post(therapy_, "врач-эндокринолог", 1, 1);
        r.post(surgery_, "Врач-хирург", 2, 2);
    }

    // Calls the list and returns its window (null when it did not open).
    ui::ListWindow* call(const QString& name, Pick& pick) {
        // The list is not taken from the return value but looked up by name in the frame. The
        // answer arrives through the callback, so a test reads pick only after it has clicked and
        // flushed.
        ui::ProcedureRegistry::instance().call(caller_, name, ui::Request::Select, [&pick](ui::Response r) {
            pick.done = true;
            pick.response = r;
        });
        return f_->list(name);
    }

    // Reads a field from the record buffer of the caller's own context, not from the file or the
    // list. This shows that a pick left the chosen record where the calling window will look for
    // it. The buffer holds CP1251 text, hence the conversion before comparing.
    QString bufferText(FileId file, const char* field) {
        ui::ContextPtr ctx = ui::contextOf(caller_);
        return ui::fromCp1251(ui::fieldText(ui::recordSource(*ctx, file), field));
    }

private slots:
    // The records are written before the caller exists, so the lists opened from it find them in
    // the files.
    void init() {
        f_ = std::make_unique<Frame>();
        places();
        caller_ = f_->caller();
    }
    void cleanup() {
        caller_ = nullptr;
        f_.reset();
    }

    // Checks two refusals: call() with a name that is not registered, and start() with a name that
    // exists but only makes sense with a caller.
    void unknownNameIsRefused() {
        Pick pick;
        QVERIFY(ui::ProcedureRegistry::instance().call(caller_, QStringLiteral("Nowhere"), ui::Request::Select,
                                                       [&pick](ui::Response r) {
                                                           pick.done = true;
                                                           pick.response = r;
                                                       }) == nullptr);
        // Said so (message 24) and cancelled at once.
        QVERIFY(pick.done);
        QCOMPARE(pick.response, ui::Response::Cancelled);
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        QCOMPARE(f_->sink.shown.front().number, 24);
        // The selection lists are not menu procedures: started on their own
        // there is nothing for them to pick for.
        f_->sink.shown.clear();
        // The sink was emptied just before, so the count of 1 below belongs to this refusal and
        // not to the earlier one.
        QVERIFY(ui::ProcedureRegistry::instance().start(&f_->area, QStringLiteral("PostSel")) == nullptr);
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        QCOMPARE(staffing::selectionListNames().size(), 4);
        // Guards against a name being listed without a specification behind it, or the other way
        // round when the count of four no longer fits.
        for (const QString& n : staffing::selectionListNames()) QVERIFY(staffing::selectionListSpec(n) != nullptr);
    }

    // Starts numo at 99, a number no subdivision has, so the final value can only come from the
    // pick. Row 1 of the alphabetical list is Поликлиника, whose number is 2; a pick that stored
    // the row instead would leave 1.
    void bolnicaSelListsAlphabeticallyAndItsPickSetsNumo() {
        globals::numo.set(99);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("BolnicaSel"), pick);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Выбор подразделения"));
        QCOMPARE(column(list), (QStringList{QStringLiteral("Аптека"), QStringLiteral("Поликлиника"),
                                            QStringLiteral("Стационар")}));
        QVERIFY(list->selectButton()->isVisible());
        QVERIFY(list->addButton()->isHidden());
        QVERIFY(list->changeButton()->isHidden());
        QVERIFY(list->deleteButton()->isHidden());
        QVERIFY(!ui::procedureWindowOf(caller_)->isEnabled());  // the caller waits
        list->setCurrentRow(1);
        list->selectButton()->click();
        Frame::flush();
        QVERIFY(pick.done);
        QCOMPARE(pick.response, ui::Response::Completed);
        QCOMPARE(globals::numo.value(), clinic_);
        QCOMPARE(bufferText(FileId::Bolnica, "BOL:NOM"), QStringLiteral("Поликлиника"));
        QVERIFY(ui::procedureWindowOf(caller_)->isEnabled());
    }

    // The value 7 matches no record here, while the picked row 2 is Стационар with number 1. If
    // this list set numo as BolnicaSel does, the last check would see 1.
    void struktSelPicksWithoutTouchingNumo() {
        globals::numo.set(7);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("StruktSel"), pick);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Выбор подразделений"));
        list->setCurrentRow(2);
        // A double click on a row picks, as "&Выбрать" does.
        const QModelIndex index = list->view()->model()->index(2, 0);
        // visualRect() answers in viewport coordinates, so the mouse events below go to the
        // viewport and not to the view itself.
        const QPoint at = list->view()->visualRect(index).center();
        // A real double click begins with an ordinary press and release, so these are sent first.
        // The row is already current from setCurrentRow(2), and the buffer check shows that the
        // same row was picked.
        QTest::mousePress(list->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->view()->viewport(), Qt::LeftButton, {}, at);
        Frame::flush();
        QVERIFY(pick.done);
        QCOMPARE(pick.response, ui::Response::Completed);
        QCOMPARE(bufferText(FileId::Bolnica, "BOL:NOM"), QStringLiteral("Стационар"));
        QCOMPARE(globals::numo.value(), int64_t(7));
    }

    // Closing must leave the filter value as it was. Here numo is 1, the hospital; had the top
    // row, Кардиология, been picked, it would be 3.
    void closeCancelsAndLeavesNumo() {
        globals::numo.set(hospital_);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("OtdelenieSel"), pick);
        QVERIFY(list != nullptr);
        list->closeButton()->click();
        Frame::flush();
        QVERIFY(pick.done);
        QCOMPARE(pick.response, ui::Response::Cancelled);
        QCOMPARE(globals::numo.value(), hospital_);
    }

    // QTest calls this function before init(), so the number fields are not filled for these rows
    // yet and the subdivisions are written as literals. Both 0, which no subdivision has, and 3,
    // which has no departments, must give an empty list and not the unfiltered one.
    void otdelenieSelShowsTheDepartmentsOfTheCurrentNumo_data() {
        QTest::addColumn<int>("numo");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("nothing picked yet") << 0 << QStringList{};
        QTest::newRow("hospital") << 1
                                  << QStringList{QStringLiteral("Кардиология"), QStringLiteral("Терапия"),
                                                 QStringLiteral("Хирургия")};
        QTest::newRow("clinic") << 2 << QStringList{QStringLiteral("Кабинет терапевта")};
        QTest::newRow("pharmacy, no departments") << 3 << QStringList{};
    }
    void otdelenieSelShowsTheDepartmentsOfTheCurrentNumo() {
        QFETCH(int, numo);
        QFETCH(QStringList, rows);
        globals::numo.set(numo);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("OtdelenieSel"), pick);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Выбор отделения"));
        QCOMPARE(column(list), rows);
        // With no row there is nothing to pick, so the select button must be off for the two empty
        // cases.
        QCOMPARE(list->selectButton()->isEnabled(), !rows.isEmpty());
    }

    // Follows numo as it changes meaning. Picking Стационар sets it to subdivision 1, which gives
    // OtdelenieSel three departments; picking Терапия sets it to department 2, which gives PostSel
    // five of the six posts. The number 2 is also the clinic's, so the lists must be called in
    // this order for the filter to mean what is expected.
    void pickingTopDownLimitsEachNextList() {
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("BolnicaSel"), pick);
        list->setCurrentRow(2);  // Стационар
        list->selectButton()->click();
        Frame::flush();
        QCOMPARE(globals::numo.value(), hospital_);

        // A new Pick for each call, so that a Completed left by the list before cannot pass for
        // this one's answer.
        Pick pick2;
        list = call(QStringLiteral("OtdelenieSel"), pick2);
        QVERIFY(list != nullptr);
        list->setCurrentRow(1);  // Терапия
        QCOMPARE(list->cellText(1, 0), QStringLiteral("Терапия"));
        list->selectButton()->click();
        Frame::flush();
        QCOMPARE(pick2.response, ui::Response::Completed);
        QCOMPARE(globals::numo.value(), therapy_);
        QCOMPARE(bufferText(FileId::Otdeleni, "OTD:NOM"), QStringLiteral("Терапия"));

        Pick pick3;
        list = call(QStringLiteral("PostSel"), pick3);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Выбор должности"));
        QCOMPARE(column(list).size(), 5);
        QCOMPARE(list->cellText(0, 0), QStringLiteral("Воспитатель"));
        const int last = list->rowCount() - 1;
        QCOMPARE(list->cellText(last, 0), QStringLiteral("Медицинская сестра"));
        QCOMPARE(list->cellText(last, 1), QStringLiteral("6"));
        QCOMPARE(list->cellText(last, 2), QStringLiteral("4"));
        QCOMPARE(list->cellText(last, 3), QString::number(therapy_));
        // One entry per column: the caption "Количество" spans columns 1 and 2, and an empty
        // string stands for a column without a group.
        QCOMPARE(groups(list), (QStringList{QString(), QStringLiteral("Количество"), QStringLiteral("Количество"),
                                            QString()}));
        // The check returns an empty string when it finds nothing wrong; otherwise the comparison
        // prints its complaint.
        QCOMPARE(testing::checkGroupCaptions(list), QString());
        // Every column whole, "numo" too; the list only picks.
        for (int c = 0; c < 4; ++c) QCOMPARE(testing::checkColumnWhole(list, c), QString());
        QVERIFY(list->selectButton()->isVisible());
        QVERIFY(!list->addButton()->isVisible() && !list->changeButton()->isVisible() &&
                !list->deleteButton()->isVisible());
        list->setCurrentRow(last);
        list->selectButton()->click();
        Frame::flush();
        QCOMPARE(pick3.response, ui::Response::Completed);
        QCOMPARE(bufferText(FileId::Postt, "POS:NOM"), QStringLiteral("Медицинская сестра"));
        QCOMPARE(globals::numo.value(), therapy_);  // a post sets nothing
    }

    // Unlike the two stepping lists, this one narrows its rows to the typed text, and the text
    // adds up from key to key. The department filter on numo stays in force throughout.
    void postSelKeepsThePostsBeginningWithTheTypedText() {
        globals::numo.set(therapy_);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("PostSel"), pick);
        QVERIFY(list != nullptr);
        QVERIFY(list->findChild<QLabel*>() != nullptr);
        QLabel* text = list->locatorLabel();
        QVERIFY(text != nullptr);
        QVERIFY(text->font().bold());
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(Qt::red));
        bool prompt = false;
        // The prompt is looked for among all the labels of the window, since only the label with
        // the typed text has an accessor.
        for (QLabel* l : list->findChildren<QLabel*>())
            prompt |= l->text() == QStringLiteral("Введите название искомой должности");
        QVERIFY(prompt);

        testing::typeText(list->view(), QStringLiteral("вра"));
        QCOMPARE(text->text(), QStringLiteral("вра"));
        // Capitals and small letters alike; the surgeon's post is another
        // department's.
        QCOMPARE(column(list), (QStringList{QStringLiteral("ВРАЧ-НЕВРОЛОГ"), QStringLiteral("Врач-терапевт"),
                                            QStringLiteral("врач-эндокринолог")}));
        // Two steps back turn "вра" into "в". The rows dropped by the longer text must return:
        // Воспитатель joins the three doctors, which makes four.
        QTest::keyClick(list->view(), Qt::Key_Backspace);
        QTest::keyClick(list->view(), Qt::Key_Backspace);
        QCOMPARE(text->text(), QStringLiteral("в"));
        QCOMPARE(column(list).size(), 4);
        QVERIFY(column(list).contains(QStringLiteral("Воспитатель")));
        // The text is now "вы", which begins no post. The list is left empty instead of keeping
        // its last matches, and there is nothing to select.
        testing::typeText(list->view(), QStringLiteral("ы"));
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(!list->selectButton()->isEnabled());
    }

    // Each row gives the keys and the name highlighted after each of them, so both must be equally
    // long. The letters are separate steps and do not build up a prefix.
    void stepLocatorWalksThroughTheNamesOfOneLetter_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("highlights");
        QTest::newRow("one letter again and again")
            << QStringLiteral("бббб")
            << QStringList{QStringLiteral("Больница"), QStringLiteral("Бухгалтерия"), QStringLiteral("Больница"),
                           QStringLiteral("Бухгалтерия")};
        QTest::newRow("capital or small")
            << QStringLiteral("Бб")
            << QStringList{QStringLiteral("Больница"), QStringLiteral("Бухгалтерия")};
        // Венерология is the only name with this letter, so the second step goes round the list
        // and lands on it again.
        QTest::newRow("a name at the end returns to itself")
            << QStringLiteral("вв") << QStringList{QStringLiteral("Венерология"), QStringLiteral("Венерология")};
        // From Аптека, "г" finds no name and lands on Поликлиника, the first one after that
        // letter. From there "а" has to go round the end of the list to reach Аптека.
        QTest::newRow("no name with the letter: the next one")
            << QStringLiteral("га") << QStringList{QStringLiteral("Поликлиника"), QStringLiteral("Аптека")};
    }
    void stepLocatorWalksThroughTheNamesOfOneLetter() {
        QFETCH(QString, keys);
        QFETCH(QStringList, highlights);
        Records& r = *f_->records;
        r.subdivision("Бухгалтерия");
        r.subdivision("Венерология");
        r.subdivision("Больница");
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("BolnicaSel"), pick);
        QVERIFY(list != nullptr);
        QCOMPARE(column(list),
                 (QStringList{QStringLiteral("Аптека"), QStringLiteral("Больница"), QStringLiteral("Бухгалтерия"),
                              QStringLiteral("Венерология"), QStringLiteral("Поликлиника"),
                              QStringLiteral("Стационар")}));
        // Starting on Аптека makes the first "б" a step to Больница; a start on Больница itself
        // would go to Бухгалтерия and shift the expected names.
        list->setCurrentRow(0);
        for (int i = 0; i < keys.size(); ++i) {
            testing::typeText(list->view(), keys.mid(i, 1));
            QCOMPARE(list->cellText(list->currentRow(), 0), highlights.at(i));
        }
    }

    // Over a list far longer than the rows the window reads at first, a
    // step past the window's last row and a step at the list's end read
    // only around the row they land on, never the whole list.
    void stepLocatorReadsOnlyAroundTheRowItLandsOn_data() {
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("lands");  // empty: the name after the highlighted one
        QTest::newRow("past the window's last row: the next name") << false << QStringLiteral("т") << QString();
        // Т300 has no successor with its letter, so the step goes back to Т001, about 300 rows
        // away. That is the case where reading everything in between would be easiest to miss.
        QTest::newRow("after the last name: back to the first")
            << true << QStringLiteral("т") << QStringLiteral("Т001");
        QTest::newRow("at the end, another letter") << true << QStringLiteral("п") << QStringLiteral("Поликлиника");
    }
    void stepLocatorReadsOnlyAroundTheRowItLandsOn() {
        QFETCH(bool, fromEnd);
        QFETCH(QString, key);
        QFETCH(QString, lands);
        constexpr int kNames = 300;
        std::vector<std::string> names;
        // The padding to three digits makes alphabetical order equal numeric order: Т002 comes
        // before Т010, where unpadded Т10 would come before Т2.
        for (int i = 1; i <= kNames; ++i) names.push_back(QStringLiteral("Т%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
        f_->records->subdivisions(names);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("BolnicaSel"), pick);
        QVERIFY(list != nullptr);
        Frame::flush();
        QVERIFY(!list->windowAtEnd());
        // A precondition of the test: if the window had read the list whole on opening, the limits
        // checked at the end would prove nothing.
        QVERIFY(list->rowCount() < kNames / 2);
        if (fromEnd) {
            list->goToEnd();
            QVERIFY(!list->windowAtStart());
        } else {
            // The table reads on by itself once its scroll bar reaches the
            // bottom; held back here, so that the row below the highlight
            // lies past the window when the key is typed.
            const int rows = list->rowCount();
            {
                const QSignalBlocker hold(list->view()->verticalScrollBar());
                list->setCurrentRow(rows - 1);
            }
            QCOMPARE(list->rowCount(), rows);
            QCOMPARE(list->currentRow(), rows - 1);
            QVERIFY(!list->windowAtEnd());
        }
        const QString from = list->cellText(list->currentRow(), 0);
        if (fromEnd) QCOMPARE(from, QStringLiteral("Т%1").arg(kNames));
        // The expected name is worked out from the highlighted one, since the size of the first
        // window is not fixed here: from Т040 the digits give 40, plus one, padded again to Т041.
        if (lands.isEmpty()) lands = QStringLiteral("Т%1").arg(from.mid(1).toInt() + 1, 3, 10, QLatin1Char('0'));
        // The counter runs on across all reads, so only the difference counts; rows read on
        // opening or by goToEnd() are left out.
        const int64_t before = ui::rowsRead();
        testing::typeText(list->view(), key);
        QCOMPARE(list->cellText(list->currentRow(), 0), lands);
        const int64_t read = ui::rowsRead() - before;
        QVERIFY2(read < kNames / 2, qPrintable(QStringLiteral("%1 rows read").arg(read)));
        // The window must not have grown to hold the whole list either, which is 303 rows with the
        // three from places().
        QVERIFY(list->rowCount() < kNames);
    }

    // The list reads Кардиология, Терапия, Хирургия. The step to "х" lands on the last row, so the
    // following "т" must go round the end to reach Терапия above it.
    void otdelenieSelStepsToo() {
        globals::numo.set(hospital_);
        Pick pick;
        ui::ListWindow* list = call(QStringLiteral("OtdelenieSel"), pick);
        QVERIFY(list != nullptr);
        testing::typeText(list->view(), QStringLiteral("х"));
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Хирургия"));
        testing::typeText(list->view(), QStringLiteral("т"));
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Терапия"));
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included below
// it; without that the test does not link.
QTEST_MAIN(TestSelection)
#include "test_selection.moc"
