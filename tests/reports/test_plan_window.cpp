// The training plan window UchebaSet through its widgets: the buttons it
// offers by what UCHEBA holds, the slots filled through StruktSel and
// Dolgnost, the plan written into UCHEBA as of the typed date, the refusal
// of an empty date, the plan list Ucheba and its form UchebaUp, the print
// in the plan window's context, clearing and making the plan again.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "base/picture.h"
#include "dictionary/access.h"
#include "platform/files/globals.h"
#include "platform/report/preview.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "reports/plan_window.h"
#include "tests/reports/support_plan_frame.h"

using namespace norvala;
using namespace plan_test;
using dict::FileId;

namespace {

// The plan date for the whole fixture, far from the pinned today. Certificate and training dates
// are offsets from it and move along with it, but the expected service of 5 days, 2 months and 5
// years is written out by hand, so a new date here needs new numbers in the creation test.
constexpr const char* kPlanDate = "15.03.2005";

// Builds one service record. An empty end, which must still be a string and not null, leaves the
// end date unset and so stands for a job that goes on. The last three arguments are a length in
// days, months and years, in that order, stored as given and not worked out from the two dates.
dict::TrudRecord period(int64_t num, const char* start, const char* end, const char* kod, int d, int m, int y) {
    dict::TrudRecord p{};
    p.num.set(num);
    p.datan.setDayNumber(day(start));
    if (*end) p.datak.setDayNumber(day(end));
    p.kod_prof.assign(kod);
    p.stagd.set(d);
    p.stagm.set(m);
    p.stagg.set(y);
    return p;
}

// Takes a day number rather than text, so that callers can place a certificate an exact count of
// days from the plan date.
dict::SertifikRecord certificate(int64_t num, int32_t date) {
    dict::SertifikRecord r{};
    r.num.set(num);
    r.datad.setDayNumber(date);
    return r;
}

// The kind is converted to code page 1251 because it is Cyrillic; a plain digit code, as in
// period(), can be stored without that.
dict::PovyshRecord training(int64_t num, int32_t date, const char* kind) {
    dict::PovyshRecord r{};
    r.num.set(num);
    r.datad.setDayNumber(date);
    r.vid1.assign(cp1251(kind));
    return r;
}

// Finds a plan record by surname with initials and returns the first match, or nullptr. The
// pointer leads into the caller's vector, so it is good only until that vector is reassigned or
// destroyed.
const dict::UchebaRecord* planOf(const std::vector<dict::UchebaRecord>& plan, const char* fam) {
    for (const dict::UchebaRecord& r : plan)
        if (r.fam == cp1251(fam)) return &r;
    return nullptr;
}

}  // namespace

class TestPlanWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Frame> f_;

    // Writes the same small hospital before each test: three subdivisions, two posts and six
    // cards. Cards 1 to 3 belong in a plan; cards 4 to 6 each have one thing that keeps them out.
    // The record counts of 3 in the tests rest on this split.
    void writeHospital() {
        int64_t n = 1;
        for (const char* name : {"Аптека", "Поликлиника", "Стационар"}) {
            dict::BolnicaRecord b{};
            b.num.set(n++);
            b.nom.assign(cp1251(name));
            f_->add(b);
        }
        for (const char* name : {"Врач-терапевт", "Врач-хирург"}) {
            dict::DolgnostRecord d{};
            d.nom.assign(cp1251(name));
            f_->add(d);
        }
        const int32_t plan = day(kPlanDate);
        // The only card with a category, service periods, certificates and training, so the checks
        // of copied and calculated values are made on her plan record.
        dict::KartaRecord a = card(1, "Иванова", "Анна", "Петровна", 10);
        a.strukt.assign(cp1251("Поликлиника"));
        a.post.assign(cp1251("Врач-терапевт"));
        a.kategor.assign(cp1251("Первая"));
        a.dataa.setDayNumber(day("01.02.2003"));
        f_->add(a);
        dict::KartaRecord b = card(2, "Петров", "Борис", "Ильич", 20);
        b.strukt.assign(cp1251("Стационар"));
        b.post.assign(cp1251("Врач-хирург"));
        f_->add(b);
        // His subdivision is put in no slot by the creation test, which makes him the example of a
        // doctor outside the typed order.
        dict::KartaRecord c = card(3, "Сидоров", "Олег", "Янович", 30);
        c.strukt.assign(cp1251("Аптека"));
        f_->add(c);
        // Has the same last argument, 10, as Иванова, so only the part-time mark can keep this
        // card out of the plan. The dismissed card below works the same way with its dismissal
        // date.
        dict::KartaRecord partTime = card(4, "Совместитель", "А", "Б", 10);
        partTime.sovmestitel = 1;
        f_->add(partTime);
        f_->add(card(5, "Медсестра", "В", "Г", 100));
        dict::KartaRecord gone = card(6, "Уволенный", "Д", "Е", 10);
        gone.data_uvol.setDayNumber(day("01.01.2004"));
        f_->add(gone);

        // Иванова: the current job from 10.01.2000, an earlier medical
        // period; certificates 1825 and 1826 days old and a later one.
        f_->add(period(1, "01.09.1990", "31.12.1999", "2211", 10, 3, 9));
        // The empty end marks the current job. Service in the institution runs from this start to
        // the plan date: 10.01.2000 to 10.01.2005 is 5 years, to 10.03.2005 another 2 months, to
        // 15.03.2005 another 5 days.
        f_->add(period(1, "10.01.2000", "", "", 0, 0, 0));
        f_->add(certificate(1, plan - 1825));
        f_->add(certificate(1, plan - 1826));
        // Dated after the plan date and still expected in the plan: the limit is on how old a
        // certificate is, not on how late.
        f_->add(certificate(1, plan + 10));
        f_->add(training(1, plan - 100, "ТУ"));
    }

    // Starts the procedure as a menu would and returns its widget, or nullptr if nothing started
    // or the widget is of another type; callers check before use. A call while one plan window is
    // open gives a second, separate window.
    reports::PlanWindow* open() {
        ui::ProcedureWindow* w = f_->start(QStringLiteral("UchebaSet"));
        return w ? qobject_cast<reports::PlanWindow*>(w->widget()) : nullptr;
    }

    // Enters the date by keys as a clerk would: the old text is removed first, and Return finishes
    // the entry, after which globals::datplan is expected to hold the date. Tests that need a date
    // still unfinished use setText() instead and send no Return.
    static void typeDate(reports::PlanWindow* plan, const QString& text) {
        plan->dateEntry()->setFocus();
        plan->dateEntry()->selectAll();
        QTest::keyClick(plan->dateEntry(), Qt::Key_Delete);
        QTest::keyClicks(plan->dateEntry(), text);
        QTest::keyClick(plan->dateEntry(), Qt::Key_Return);
    }

    // Create, edit, print, clear: which of them the window offers.
    static QString offered(reports::PlanWindow* plan) {
        QString s;
        // The order of this list fixes the meaning of the digits. "1000" means only creation is
        // offered, as when there is no plan; "0111" means a plan exists and can be edited, printed
        // or cleared, but not created over.
        for (QPushButton* b : {plan->createButton(), plan->editButton(), plan->printButton(), plan->clearButton()})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

private slots:
    void init() {
        // Today is set over 21 years after the plan date. A plan reckoned from today instead of
        // the typed date would drop the certificate of exactly 1825 days and give a longer
        // service, so the creation test would fail.
        qputenv("NORVALA_TODAY", "18.12.2026");
        f_ = std::make_unique<Frame>();
        writeHospital();
    }
    void cleanup() {
        // The frame goes before the variable is unset, so the pinned day holds for as long as its
        // windows live.
        f_.reset();
        qunsetenv("NORVALA_TODAY");
    }

    void windowShowsItsControlsAndOffersCreationOnAnEmptyPlan() {
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        ui::ProcedureWindow* w = ui::procedureWindowOf(plan);
        QCOMPARE(w->windowTitle(), QStringLiteral("Update the doobraz File"));
        QCOMPARE(plan->size(), ui::dluToPixels(QSize(349, 193)));
        QCOMPARE(offered(plan), QStringLiteral("1000"));
        QCOMPARE(plan->createButton()->text(), QStringLiteral("Создать план"));
        QCOMPARE(plan->editButton()->text(), QStringLiteral("Редактировать план"));
        QCOMPARE(plan->printButton()->text(), QStringLiteral("Отпечатать план"));
        QCOMPARE(plan->clearButton()->text(), QStringLiteral("Очистить план"));
        QCOMPARE(plan->closeButton()->text(), QStringLiteral("Закрыть"));
        // Where the clerk finds them, in the window's dialog units.
        QCOMPARE(plan->clearButton()->geometry(), ui::dluToPixels(QRect(229, 177, 61, 14)));
        QCOMPARE(plan->closeButton()->geometry(), ui::dluToPixels(QRect(306, 177, 41, 14)));
        // A widget's geometry() is relative to its parent, which for the entries may be a
        // container inside the window. Mapping the top left corner to the plan window gives
        // positions comparable with the window's own dialog units.
        auto inWindow = [plan](QWidget* c) { return QRect(c->mapTo(plan, QPoint(0, 0)), c->size()); };
        QCOMPARE(inWindow(plan->dateEntry()), ui::dluToPixels(QRect(113, 25, 60, 10)));
        QCOMPARE(inWindow(plan->subdivisionEntry(0)), ui::dluToPixels(QRect(169, 44, 137, 10)));
        // Checks the row step as well: from slot 0 at 44 to slot 5 at 109 is 65 units over five
        // steps, 13 a row. The post entries below go from 129 to 153 in two steps, 12 a row.
        QCOMPARE(inWindow(plan->subdivisionEntry(5)), ui::dluToPixels(QRect(169, 109, 137, 10)));
        QCOMPARE(inWindow(plan->subdivisionButton(0)), ui::dluToPixels(QRect(309, 43, 12, 12)));
        QCOMPARE(inWindow(plan->postEntry(0)), ui::dluToPixels(QRect(153, 129, 137, 10)));
        QCOMPARE(inWindow(plan->postEntry(2)).top(), ui::dluToPixelsY(153));
        QCOMPARE(inWindow(plan->postButton(0)).topLeft(), ui::dluToPixels(QPoint(294, 127)));
        QStringList labels;
        for (QLabel* l : plan->findChildren<QLabel*>()) labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("Введите дату отчета:")));
        QVERIFY(labels.contains(QStringLiteral("Введите очерёдность подразделений: - 1")));
        QVERIFY(labels.contains(QStringLiteral("Введите очерёдность должностей: - 1")));
        for (int i = 0; i < 6; ++i) QVERIFY(plan->subdivisionEntry(i)->isReadOnly());
        QVERIFY(plan->dateEntry()->text().isEmpty());  // the program never puts a date in
        QVERIFY(f_->sink.shown.empty());

        plan->closeButton()->click();
        Frame::flush();
        QVERIFY(f_->window(QStringLiteral("UchebaSet")) == nullptr);
        // The placement is looked up after closing. A missing key becomes an empty string, so it
        // fails the comparison instead of being read as a value.
        QCOMPARE(f_->ini->get("UchebaSet", "Maximize").value_or(""), std::string("No"));
    }

    void slotsArePickedInTheSelectionLists() {
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        // Slot indexes on the window count from 0, while the globals are numbered from 1: button 1
        // fills entry 1 and ochstrukt2, and post button 2 further down fills ochpost3.
        plan->subdivisionButton(1)->click();
        Frame::flush();
        ui::ListWindow* strukt = f_->list(QStringLiteral("StruktSel"));
        QVERIFY(strukt != nullptr);
        QCOMPARE(strukt->windowTitle(), QStringLiteral("Выбор подразделений"));
        QVERIFY(!ui::procedureWindowOf(plan)->isEnabled());  // the plan window waits
        QCOMPARE(ui::procedureWindowOf(strukt)->context(), ui::procedureWindowOf(plan)->context());
        QCOMPARE(column(strukt, 0), (QStringList{"Аптека", "Поликлиника", "Стационар"}));
        strukt->setCurrentRow(2);
        strukt->selectButton()->click();
        Frame::flush();
        QVERIFY(ui::procedureWindowOf(plan)->isEnabled());
        QCOMPARE(plan->subdivisionEntry(1)->text(), QStringLiteral("Стационар"));
        QCOMPARE(shown(globals::ochstrukt2.str()), QStringLiteral("Стационар"));

        // A cancelled pick leaves the slot as it was.
        plan->subdivisionButton(1)->click();
        Frame::flush();
        strukt = f_->list(QStringLiteral("StruktSel"));
        QVERIFY(strukt != nullptr);
        // Moves to another row, "Аптека", before closing, so that a close which took over the
        // current row would show up as a changed slot.
        strukt->setCurrentRow(0);
        strukt->closeButton()->click();
        Frame::flush();
        QCOMPARE(plan->subdivisionEntry(1)->text(), QStringLiteral("Стационар"));

        plan->postButton(2)->click();
        Frame::flush();
        ui::ListWindow* posts = f_->list(QStringLiteral("Dolgnost"));
        QVERIFY(posts != nullptr);
        QCOMPARE(posts->windowTitle(), QStringLiteral("Список должностей"));
        // Opened for picking, the list shows its select button; the plan list opened for editing
        // is expected to hide it.
        QVERIFY(posts->selectButton()->isVisible());
        posts->setCurrentRow(1);
        posts->selectButton()->click();
        Frame::flush();
        QCOMPARE(plan->postEntry(2)->text(), QStringLiteral("Врач-хирург"));
        QCOMPARE(shown(globals::ochpost3.str()), QStringLiteral("Врач-хирург"));

        // The settings outlive the window: the next one shows them.
        typeDate(plan, QString::fromLatin1(kPlanDate));
        QCOMPARE(globals::datplan, day(kPlanDate));
        plan->closeButton()->click();
        Frame::flush();
        reports::PlanWindow* again = open();
        QVERIFY(again != nullptr);
        QCOMPARE(again->dateEntry()->text(), QString::fromLatin1(kPlanDate));
        QCOMPARE(again->subdivisionEntry(1)->text(), QStringLiteral("Стационар"));
        QCOMPARE(again->postEntry(2)->text(), QStringLiteral("Врач-хирург"));
    }

    // A date being typed, or one that does not exist yet, stays in its
    // entry while the clerk picks a slot: picking refreshes the slots only.
    void aPickKeepsTheDateBeingTyped() {
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        // The first text is complete but names no real day, the second is broken off in the year.
        // Neither can be turned into a plan date, so an entry refilled from the stored date would
        // lose them.
        for (const char* typed : {"31.02.2005", "15.03.20"}) {
            plan->dateEntry()->setText(QString::fromLatin1(typed));
            plan->subdivisionButton(0)->click();
            Frame::flush();
            ui::ListWindow* strukt = f_->list(QStringLiteral("StruktSel"));
            QVERIFY(strukt != nullptr);
            strukt->setCurrentRow(1);
            strukt->selectButton()->click();
            Frame::flush();
            QCOMPARE(plan->subdivisionEntry(0)->text(), QStringLiteral("Поликлиника"));
            QCOMPARE(plan->dateEntry()->text(), QString::fromLatin1(typed));
        }
        // Moving from the unfinished date to the slot button must not bring up a complaint either.
        QVERIFY(f_->takeBoxes().isEmpty());
    }

    // Worked by keys, the focus goes on to the button of the next step: it
    // never lands on "Закрыть", where the next Space would close the window.
    void theFocusFollowsTheStepsOfThePlan() {
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        // Focus is reported only in an active window, and activation may arrive late from the
        // window system, hence the waiting check on the create button below.
        ui::procedureWindowOf(plan)->activateWindow();
        typeDate(plan, QString::fromLatin1(kPlanDate));
        plan->createButton()->setFocus();
        QTRY_VERIFY(plan->createButton()->hasFocus());
        QTest::keyClick(plan->createButton(), Qt::Key_Space);
        Frame::flush();
        QVERIFY(f_->takeBoxes().isEmpty());
        QCOMPARE(offered(plan), QStringLiteral("0111"));
        // Creation disables the very button that has the focus, and Qt then passes the focus to
        // another widget by itself. The window has to settle it on the edit button; after
        // clearing, the same holds for the create button.
        QCOMPARE(QApplication::focusWidget(), plan->editButton());
        plan->clearButton()->setFocus();
        QTest::keyClick(plan->clearButton(), Qt::Key_Space);
        Frame::flush();
        QCOMPARE(offered(plan), QStringLiteral("1000"));
        QCOMPARE(QApplication::focusWidget(), plan->createButton());
    }

    void emptyOrWrongDateIsRefused() {
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        plan->createButton()->click();
        Frame::flush();
        // The boxes are taken after each refusal, so the second count below is again 1 and covers
        // only the second message.
        QStringList boxes = f_->takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QStringLiteral("дата отчета")), qPrintable(boxes[0]));
        QCOMPARE(f_->all<dict::UchebaRecord>().size(), std::size_t(0));
        QCOMPARE(offered(plan), QStringLiteral("1000"));

        // A day that does not exist is no plan date either.
        plan->dateEntry()->setText(QStringLiteral("31.02.2005"));
        plan->createButton()->click();
        Frame::flush();
        boxes = f_->takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QStringLiteral("31.02.2005")), qPrintable(boxes[0]));
        // Zero is the empty date: the text that names no real day must not reach the stored plan
        // date in any form.
        QCOMPARE(globals::datplan, 0);
        QCOMPARE(f_->all<dict::UchebaRecord>().size(), std::size_t(0));
    }

    void planIsCreatedEditedPrintedClearedAndMadeAgain() {
        // The order: Поликлиника first, Стационар in slots 2 and 4.
        globals::ochstrukt1.assign(cp1251("Поликлиника"));
        globals::ochstrukt2.assign(cp1251("Стационар"));
        globals::ochstrukt4.assign(cp1251("Стационар"));
        globals::ochpost1.assign(cp1251("Врач-хирург"));
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        QCOMPARE(plan->subdivisionEntry(3)->text(), QStringLiteral("Стационар"));
        typeDate(plan, QString::fromLatin1(kPlanDate));
        plan->createButton()->click();
        Frame::flush();
        QVERIFY(f_->takeBoxes().isEmpty());
        QCOMPARE(offered(plan), QStringLiteral("0111"));

        const int32_t date = day(kPlanDate);
        auto records = f_->all<dict::UchebaRecord>();
        QCOMPARE(records.size(), std::size_t(3));  // the three doctors in their main job
        const dict::UchebaRecord* a = planOf(records, "Иванова А.П.");
        QVERIFY(a != nullptr);
        QCOMPARE(a->ind_strukt.value(), int64_t(1));
        // Her post is in none of the three post slots, so it gets 4, one past the last. In the
        // same way a subdivision outside the six slots gets 7, as Сидоров's does below.
        QCOMPARE(a->ind_post.value(), int64_t(4));
        QCOMPARE(shown(a->strukt.str()), QStringLiteral("Поликлиника"));
        QCOMPARE(shown(a->kategor.str()), QStringLiteral("Первая"));
        QCOMPARE(a->data_kategor.dayNumber(), day("01.02.2003"));
        // In the institution from 10.01.2000 to 15.03.2005.
        QCOMPARE(a->stagdb.value(), int64_t(5));
        QCOMPARE(a->stagmb.value(), int64_t(2));
        QCOMPARE(a->staggb.value(), int64_t(5));
        // The 9 years come from the earlier period, the one with a code; the current job counts
        // towards service in the institution.
        QCOMPARE(a->staggm.value(), int64_t(9));
        // Read from the last certificate back: the later one, then the one
        // of exactly 1825 days; the one of 1826 days is left out.
        QCOMPARE(a->data_sert[0].dayNumber(), date + 10);
        QCOMPARE(a->data_sert[1].dayNumber(), date - 1825);
        QVERIFY(a->data_sert[2].isNull());
        QCOMPARE(a->data_povysh[0].dayNumber(), date - 100);
        QCOMPARE(shown(a->vid_povysh[0].str()), QStringLiteral("ТУ"));
        const dict::UchebaRecord* b = planOf(records, "Петров Б.И.");
        QVERIFY(b != nullptr);
        QCOMPARE(b->ind_strukt.value(), int64_t(2));  // slots 2 and 4: the first
        QCOMPARE(b->ind_post.value(), int64_t(1));
        // No service period was written for him, so every part of both lengths is zero.
        QCOMPARE(b->stagdb.value() + b->stagmb.value() + b->staggb.value(), int64_t(0));
        QCOMPARE(b->stagdm.value() + b->stagmm.value() + b->staggm.value(), int64_t(0));
        const dict::UchebaRecord* c = planOf(records, "Сидоров О.Я.");
        QVERIFY(c != nullptr);
        QCOMPARE(c->ind_strukt.value(), int64_t(7));
        for (const dict::UchebaRecord& r : records) QCOMPARE(r.ucheba.value(), int64_t(0));

        // --- the plan list, in the plan window's context --------------------
        plan->editButton()->click();
        Frame::flush();
        ui::ListWindow* list = f_->list(QStringLiteral("Ucheba"));
        QVERIFY(list != nullptr);
        QVERIFY(!ui::procedureWindowOf(plan)->isEnabled());
        QCOMPARE(list->windowTitle(), QStringLiteral("Редактирование плана учёбы врачей"));
        QCOMPARE(column(list, 1), (QStringList{"Иванова А.П.", "Петров Б.И.", "Сидоров О.Я."}));
        // "Аптека" stands last although it is first by alphabet: the rows agree with the
        // subdivision numbers 1, 2 and 7 from the records.
        QCOMPARE(column(list, 0), (QStringList{"Поликлиника", "Стационар", "Аптека"}));
        QCOMPARE(column(list, 3), (QStringList{"", "", ""}));  // the years are the clerk's
        QCOMPARE(list->changeButton()->text(), QStringLiteral("&Изменитть"));
        QVERIFY(list->selectButton()->isHidden());
        QAbstractItemModel* m = list->view()->model();
        QStringList headers, groups;
        for (int i = 0; i < m->columnCount(); ++i) {
            headers << m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            // The shared heading over the last three columns is read from the list's
            // specification, since the model is asked here only for the lower line of each header.
            groups << list->spec().columns[std::size_t(i)].group;
        }
        QCOMPARE(headers, (QStringList{"Подразделение", "Ф.И.О.", "Должность", "учёбе", "аттестации", "переаттестации"}));
        QCOMPARE(groups, (QStringList{"", "", "", "Подлежит", "Подлежит", "Подлежит"}));

        list->setCurrentRow(0);
        list->changeButton()->click();
        Frame::flush();
        ui::FormWindow* form = f_->form(QStringLiteral("UchebaUp"));
        QVERIFY(form != nullptr);
        QCOMPARE(ui::procedureWindowOf(form)->windowTitle(), QStringLiteral("Changing a ucheba Record"));
        QCOMPARE(form->okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(form->cancelButton()->text(), QStringLiteral("Cancel"));
        auto* tabs = form->findChild<QTabWidget*>();
        QVERIFY(tabs != nullptr);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("General (cont.)"));
        // Walks the fields of both tabs and counts those that really got a control, so a field
        // specified but not built lowers the total.
        int entries = 0;
        for (const ui::TabSpec& t : form->spec().tabs)
            for (const ui::FieldSpec& fs : t.fields) entries += form->control(fs.field) != nullptr ? 1 : 0;
        QCOMPARE(entries, 16);
        QCOMPARE(qobject_cast<QLineEdit*>(form->control("UCH:FAM"))->text(), QStringLiteral("Иванова А.П."));
        QCOMPARE(qobject_cast<QLineEdit*>(form->control("UCH:DATA_KATEGOR"))->text(), QStringLiteral("01.02.2003"));
        // "Help" says what happens to a sixth certificate.
        QPushButton* help = nullptr;
        for (QPushButton* p : form->findChildren<QPushButton*>())
            if (p->text() == QStringLiteral("Help")) help = p;
        QVERIFY(help != nullptr);
        help->click();
        Frame::flush();
        const QStringList helpText = f_->takeBoxes();
        QCOMPARE(helpText.size(), 1);
        QVERIFY(helpText[0].contains(QStringLiteral("больше пяти")));
        QVERIFY(helpText[0].contains(QStringLiteral("пять самых последних")));

        // A widget on a hidden tab page cannot take the focus, so the second tab is brought up
        // before the year is typed.
        tabs->setCurrentIndex(1);
        auto* year = qobject_cast<QLineEdit*>(form->control("UCH:UCHEBA"));
        QVERIFY(year != nullptr);
        year->setFocus();
        year->selectAll();
        QTest::keyClicks(year, "20271");  // four digits at most
        QCOMPARE(year->text(), QStringLiteral("2027"));
        form->okButton()->click();
        Frame::flush();
        // The form closing shows that the save was accepted. The year is then looked for twice, in
        // the list's cell and in the file, so a list left stale or a record left unwritten is
        // noticed.
        QVERIFY(f_->form(QStringLiteral("UchebaUp")) == nullptr);
        QCOMPARE(list->cellText(0, 3), QStringLiteral("2027"));
        QCOMPARE(planOf(f_->all<dict::UchebaRecord>(), "Иванова А.П.")->ucheba.value(), int64_t(2027));
        // Ctrl+' in the next doctor's form recalls the year and the subdivision
        // saved last.
        list->setCurrentRow(1);
        list->changeButton()->click();
        Frame::flush();
        form = f_->form(QStringLiteral("UchebaUp"));
        QVERIFY(form != nullptr);
        for (const char* field : {"UCH:STRUKT", "UCH:UCHEBA"}) {
            auto* e = qobject_cast<QLineEdit*>(form->control(field));
            QVERIFY(e != nullptr);
            e->setFocus();
            QTest::keyClick(e, Qt::Key_Apostrophe, Qt::ControlModifier);
        }
        QCOMPARE(qobject_cast<QLineEdit*>(form->control("UCH:UCHEBA"))->text(), QStringLiteral("2027"));
        QCOMPARE(qobject_cast<QLineEdit*>(form->control("UCH:STRUKT"))->text(), QStringLiteral("Поликлиника"));
        // The recalled values were only in the entries: after Cancel, Петров's year in the file
        // must still be 0.
        form->cancelButton()->click();
        Frame::flush();
        QCOMPARE(planOf(f_->all<dict::UchebaRecord>(), "Петров Б.И.")->ucheba.value(), int64_t(0));
        list->closeButton()->click();
        Frame::flush();
        QVERIFY(ui::procedureWindowOf(plan)->isEnabled());
        QCOMPARE(offered(plan), QStringLiteral("0111"));

        // --- the print: progress window and preview, the plan window waits --
        plan->printButton()->click();
        Frame::flush();
        ui::ProcedureWindow* progress = f_->window(QStringLiteral("UchebaPr"));
        QVERIFY(progress != nullptr);
        QCOMPARE(progress->context(), ui::procedureWindowOf(plan)->context());
        QVERIFY(!ui::procedureWindowOf(plan)->isEnabled());
        // The preview comes up some time after the progress window, so the test keeps the event
        // loop running until it appears.
        QTRY_VERIFY(f_->window(QStringLiteral("Report")) != nullptr);
        auto* preview = qobject_cast<report::PreviewWindow*>(f_->window(QStringLiteral("Report"))->widget());
        QVERIFY(preview != nullptr);
        QCOMPARE(preview->document().pageCount(), 1);
        preview->closeButton()->click();
        Frame::flush();
        // Closing the preview must also end the progress window, and only then is the plan window
        // usable again.
        QTRY_VERIFY(f_->window(QStringLiteral("UchebaPr")) == nullptr);
        QVERIFY(ui::procedureWindowOf(plan)->isEnabled());

        // --- clearing removes the file; creation makes it again --------------
        QVERIFY(f_->exists(FileId::Ucheba));
        plan->clearButton()->click();
        Frame::flush();
        QVERIFY(f_->takeBoxes().isEmpty());
        QVERIFY(!f_->exists(FileId::Ucheba));
        QCOMPARE(offered(plan), QStringLiteral("1000"));
        // No date is typed again: clearing removes the plan but keeps the date and the slots.
        plan->createButton()->click();
        Frame::flush();
        QVERIFY(f_->exists(FileId::Ucheba));
        QCOMPARE(offered(plan), QStringLiteral("0111"));
        // Refilling the vector makes the earlier pointers a, b and c invalid, so the record is
        // searched for anew.
        records = f_->all<dict::UchebaRecord>();
        QCOMPARE(records.size(), std::size_t(3));
        // A plan made anew starts without the clerk's years.
        QCOMPARE(planOf(records, "Иванова А.П.")->ucheba.value(), int64_t(0));
        plan->closeButton()->click();
        Frame::flush();
        QVERIFY(f_->sink.shown.empty());

        // Opened again on the existing plan: only edit, print and clear.
        reports::PlanWindow* again = open();
        QVERIFY(again != nullptr);
        QCOMPARE(offered(again), QStringLiteral("0111"));
    }

    // A second plan window (another start from the menu) holds the plan
    // open: clearing is refused with a message and the plan stays.
    void clearingIsRefusedWhileAnotherWindowHoldsThePlan() {
        // Stored directly instead of typed; the window takes the date over when it opens, so this
        // has to come first.
        globals::datplan = day(kPlanDate);
        reports::PlanWindow* first = open();
        QVERIFY(first != nullptr);
        first->createButton()->click();
        Frame::flush();
        reports::PlanWindow* second = open();
        QVERIFY(second != nullptr && second != first);
        // The second window made no plan itself; it offers its buttons by the plan it finds on
        // opening.
        QCOMPARE(offered(second), QStringLiteral("0111"));
        first->clearButton()->click();
        Frame::flush();
        const QStringList boxes = f_->takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QStringLiteral("План не очищен")), qPrintable(boxes[0]));
        // Said in words the clerk knows, not in the file layer's code.
        QVERIFY2(boxes[0].contains(QStringLiteral("открыт в другом окне")), qPrintable(boxes[0]));
        QVERIFY2(!boxes[0].contains(QStringLiteral("Access Denied")), qPrintable(boxes[0]));
        // A refused clearing must leave everything as it was: the file, all three records and the
        // buttons of the first window.
        QVERIFY(f_->exists(FileId::Ucheba));
        QCOMPARE(f_->all<dict::UchebaRecord>().size(), std::size_t(3));
        QCOMPARE(offered(first), QStringLiteral("0111"));
        // Once the other window is closed, the plan can be cleared.
        second->closeButton()->click();
        Frame::flush();
        first->clearButton()->click();
        Frame::flush();
        QVERIFY(f_->takeBoxes().isEmpty());
        QVERIFY(!f_->exists(FileId::Ucheba));
        QCOMPARE(offered(first), QStringLiteral("1000"));
    }

    // Deleting every record in the plan list offers creation again.
    void emptiedPlanOffersCreation() {
        globals::datplan = day(kPlanDate);
        reports::PlanWindow* plan = open();
        QVERIFY(plan != nullptr);
        plan->createButton()->click();
        Frame::flush();
        plan->editButton()->click();
        Frame::flush();
        ui::ListWindow* list = f_->list(QStringLiteral("Ucheba"));
        QVERIFY(list != nullptr);
        // Row 0 is deleted each time because the remaining rows move up. The loop relies on every
        // delete taking one row off.
        while (list->rowCount() > 0) {
            list->setCurrentRow(0);
            list->deleteButton()->click();
            Frame::flush();
        }
        list->closeButton()->click();
        Frame::flush();
        // A plan without records must offer the same as no plan at all.
        QCOMPARE(offered(plan), QStringLiteral("1000"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPlanWindow)
#include "test_plan_window.moc"
