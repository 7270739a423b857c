// Shtat and its forms against real files in a temporary working directory:
// the three linked lists with the recounted rates, the nested forms with
// their reserved records, and the cascading deletes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "dictionary/access.h"
#include "platform/files/globals.h"
#include "tests/platform/ui/list_checks.h"
#include "tests/staffing/support_frame.h"

using namespace norvala;
using namespace staffing_test;
using dict::FileId;

// Each test starts on empty files, writes its records through f_->records before startShtat(),
// works the windows by their buttons, and then compares both the lists on screen and the records
// in the files. Frame::flush() after a click lets the pending events run before the result is
// read.
class TestShtat : public QObject {
    Q_OBJECT

    std::unique_ptr<Frame> f_;

    // Two subdivisions, numbered in an order other than the alphabet's, with
    // departments and posts; employees on some of the posts.
    void hospital() {
        // The numbers returned here tie the records together: a department carries its
        // subdivision's number, a post and an appointment carry the department's. An appointment
        // names its post by text and not by number, so the spelling matters for the count.
        Records& r = *f_->records;
        const int64_t surgery = r.subdivision("Хирургический корпус");  // 1
        const int64_t clinic = r.subdivision("Поликлиника");            // 2
        const int64_t ward = r.department(surgery, "Хирургическое отделение");  // 1
        const int64_t icu = r.department(surgery, "Реанимация");               // 2
        const int64_t cabinet = r.department(clinic, "Терапевтический кабинет");  // 3
        r.post(ward, "Врач-хирург", 1, 9);  // stale count
        r.post(ward, "Медицинская сестра", 4, 0);
        r.post(icu, "Врач-реаниматолог", 2, 0);
        r.post(cabinet, "Врач-терапевт", 1, 0);
        // Two employees share the surgeon's post, which has a single rate. The recount must give 2
        // and must not stop at the number of rates.
        r.employee(1);
        r.appointment(1, ward, "Врач-хирург");
        r.employee(2);
        r.appointment(2, ward, "Врач-хирург");
        // Dismissed, so the nurse's post stays at 0 occupied although an appointment for it
        // exists.
        r.employee(3, /*dismissed=*/true);
        r.appointment(3, ward, "Медицинская сестра");
        // A part-timer is not counted either; the post in Реанимация keeps 0.
        r.employee(4, false, /*partTime=*/true);
        r.appointment(4, icu, "Врач-реаниматолог");
        // The appointment differs from the post only in its first letter, small instead of
        // capital. The comparison in the recount is exact, so this post is expected to show 0.
        r.employee(5);
        r.appointment(5, cabinet, "врач-терапевт");  // spelled differently
    }

private slots:
    // Fills nothing in: the tests differ in their records, and one of them needs the files empty.
    void init() { f_ = std::make_unique<Frame>(); }
    void cleanup() { f_.reset(); }

    // Goes from the opening state through a move in the departments and a move in the
    // subdivisions, checking that each list follows the one above it, and ends with the recounted
    // value in the file.
    void threeLinkedListsShowTheRecountedRates() {
        hospital();
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        QCOMPARE(w->list->windowTitle(), QStringLiteral("Штатное расписание"));
        QCOMPARE(f_->window(QStringLiteral("Shtat"))->windowTitle(), QStringLiteral("Штатное расписание"));
        Frame::flush();
        Frame::flush();
        QCOMPARE(QApplication::focusWidget(), w->subdivisions()->view());

        // Subdivisions in the order of their numbers.
        QCOMPARE(column(w->subdivisions()),
                 (QStringList{QStringLiteral("Хирургический корпус"), QStringLiteral("Поликлиника")}));
        // The first row is highlighted on opening, so the departments and posts below are already
        // limited to Хирургический корпус without any click.
        QCOMPARE(w->subdivisions()->currentRow(), 0);
        QCOMPARE(column(w->departments()),
                 (QStringList{QStringLiteral("Хирургическое отделение"), QStringLiteral("Реанимация")}));
        ui::ListWindow* posts = w->posts();
        QCOMPARE(posts->spec().columns.size(), std::size_t(3));
        QCOMPARE(posts->spec().columns[1].header, QStringLiteral("штат"));
        QCOMPARE(posts->spec().columns[2].header, QStringLiteral("занято"));
        // "Количество ставок" over "штат" and "занято", painted by the list.
        QCOMPARE(groups(posts), (QStringList{QString(), QStringLiteral("Количество ставок"),
                                             QStringLiteral("Количество ставок")}));
        Frame::flush();
        QCOMPARE(testing::checkGroupCaptions(posts), QString());
        for (int c = 0; c < 3; ++c) QCOMPARE(testing::checkColumnWhole(posts, c), QString());
        // The lists that follow the subdivisions: no tab bar, no buttons and
        // no "Закрыть" of their own; the window's "Закрыть" at its bottom.
        for (ui::ListWindow* l : {w->departments(), posts}) {
            QVERIFY(!l->tabs()->tabBar()->isVisible());
            QVERIFY(!l->closeButton()->isVisible());
            QVERIFY(!l->addButton()->isVisible() && !l->changeButton()->isVisible());
        }
        QVERIFY(w->subdivisions()->closeButton()->isVisible());
        // The lower edge of the posts list is brought into the coordinates of the subdivisions
        // list by way of global ones, since the two widgets do not share an origin. The 1 taken
        // off lets the button begin right at that edge: with the edge at 400, a top of 400 passes
        // and 399 does not.
        QVERIFY(w->subdivisions()->closeButton()->geometry().top() >
                w->subdivisions()->mapFromGlobal(posts->mapToGlobal(QPoint(0, posts->height()))).y() - 1);
        QCOMPARE(posts->view()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("занято"));
        // Two employees on a post of one rate: "занято" 2; the stale 9 is gone.
        QCOMPARE(posts->allRows(), 2);
        // The rows are told apart by name, so this check does not depend on the order of the
        // posts.
        for (int row = 0; row < 2; ++row) {
            const QString name = posts->cellText(row, 0);
            if (name == QStringLiteral("Врач-хирург")) {
                QCOMPARE(posts->cellText(row, 1), QStringLiteral("1"));
                QCOMPARE(posts->cellText(row, 2), QStringLiteral("2"));
            } else {
                QCOMPARE(name, QStringLiteral("Медицинская сестра"));  // only a dismissed nurse
                QCOMPARE(posts->cellText(row, 1), QStringLiteral("4"));
                QCOMPARE(posts->cellText(row, 2), QStringLiteral("0"));
            }
        }

        // The department highlight moves: the posts follow.
        w->departments()->setCurrentRow(1);
        QCOMPARE(column(posts), QStringList{QStringLiteral("Врач-реаниматолог")});
        QCOMPARE(posts->cellText(0, 2), QStringLiteral("0"));  // a part-timer only

        // The subdivision highlight moves: departments and posts follow.
        w->subdivisions()->setCurrentRow(1);
        QCOMPARE(column(w->departments()), QStringList{QStringLiteral("Терапевтический кабинет")});
        QCOMPARE(column(posts), QStringList{QStringLiteral("Врач-терапевт")});
        QCOMPARE(posts->cellText(0, 2), QStringLiteral("0"));

        // The buttons of the window; the inner lists have none.
        QCOMPARE(w->subdivisions()->addButton()->text(), QStringLiteral("&Добавить подразделение"));
        QCOMPARE(w->subdivisions()->deleteButton()->text(), QStringLiteral("&Удалить подразделение"));
        QCOMPARE(w->subdivisions()->changeButton()->text(), QStringLiteral("&Изменить"));
        QVERIFY(w->subdivisions()->selectButton()->isHidden());
        QVERIFY(w->subdivisions()->changeButton()->isEnabled());
        QVERIFY(w->subdivisions()->deleteButton()->isEnabled());
        QVERIFY(w->departments()->addButton()->isHidden());
        QVERIFY(w->posts()->deleteButton()->isHidden());
        QVERIFY(f_->sink.shown.empty());

        // The counts are in the file too.
        int written = 0;
        // Looks at the stored record and not at the cell, to show that the recount replaced the 9
        // on disk. The value starts at 0, so a missing post fails the comparison too.
        for (const Post& p : f_->records->posts())
            if (p.name == "Врач-хирург") written = p.kolv;
        QCOMPARE(written, 2);
    }

    // The occupied count is worked out on opening, not on each move of a highlight. The test adds
    // an appointment behind an open window, sees the count stand still, and finds it updated after
    // closing and starting again.
    void countsAreRecountedWhenTheWindowOpensAgain() {
        Records& r = *f_->records;
        const int64_t bol = r.subdivision("Стационар");
        const int64_t otd = r.department(bol, "Терапия");
        r.post(otd, "Врач-терапевт", 2);
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        QCOMPARE(w->posts()->cellText(0, 2), QStringLiteral("0"));
        // An appointment made meanwhile (by another window or station).
        r.employee(1);
        r.appointment(1, otd, "Врач-терапевт");
        // Setting the highlights again must not bring a new count: the cell is still 0 although
        // the appointment is already in the file.
        w->subdivisions()->setCurrentRow(0);
        w->departments()->setCurrentRow(0);
        QCOMPARE(w->posts()->cellText(0, 2), QStringLiteral("0"));
        w->subdivisions()->closeButton()->click();
        Frame::flush();
        QVERIFY(f_->window(QStringLiteral("Shtat")) == nullptr);
        // The pointer is taken anew, as the lists behind the old one went with the closed window.
        w = f_->startShtat();
        QVERIFY(w != nullptr);
        // Now 1 occupied of 2 rates: the recount changes the one number and leaves the other.
        QCOMPARE(w->posts()->cellText(0, 2), QStringLiteral("1"));
        QCOMPARE(w->posts()->cellText(0, 1), QStringLiteral("2"));
    }

    // Opening on empty files must work and leave the window usable. Adding is the only action that
    // makes sense without a row, so the other two buttons are off.
    void emptyTableDisablesChangeAndDelete() {
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        QCOMPARE(w->subdivisions()->rowCount(), 0);
        QCOMPARE(w->departments()->rowCount(), 0);
        QCOMPARE(w->posts()->rowCount(), 0);
        QVERIFY(w->subdivisions()->addButton()->isEnabled());
        QVERIFY(!w->subdivisions()->changeButton()->isEnabled());
        QVERIFY(!w->subdivisions()->deleteButton()->isEnabled());
        // "Закрыть" closes the window.
        QPushButton* close = w->subdivisions()->closeButton();
        QVERIFY(close->isVisible());
        close->click();
        Frame::flush();
        QVERIFY(f_->window(QStringLiteral("Shtat")) == nullptr);
    }

    // Both rows go through the same steps and part only at the last button, so any difference in
    // the files comes from that button.
    void newSubdivisionKeepsItsDepartmentsOnEnterAndLosesThemOnCancel_data() {
        QTest::addColumn<bool>("enter");
        QTest::newRow("Ввод") << true;
        QTest::newRow("Отмена") << false;
    }
    void newSubdivisionKeepsItsDepartmentsOnEnterAndLosesThemOnCancel() {
        QFETCH(bool, enter);
        Records& r = *f_->records;
        // One subdivision exists beforehand. It makes the reserved record show as a count of 2,
        // and it must survive when the new one is cancelled.
        r.subdivision("Администрация");
        r.dolgnost("Главный врач");
        r.dolgnost("Заведующий отделением");
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);

        w->subdivisions()->addButton()->click();
        ui::FormWindow* shtatUp = f_->form(QStringLiteral("ShtatUp"));
        QVERIFY(shtatUp != nullptr);
        QCOMPARE(shtatUp->windowTitle(), QStringLiteral("Добавление записи"));
        QCOMPARE(r.count(FileId::Bolnica), 2);  // reserved at once
        // The keyboard is in the name, not in the list below it.
        Frame::flush();
        Frame::flush();
        QCOMPARE(QApplication::focusWidget(), shtatUp->control("BOL:NOM"));
        // The list inside the form shows the departments of the record reserved a moment ago. That
        // record needs its number before the departments can point to it, which is why it is
        // written ahead of "Ввод".
        ui::ListWindow* departments = innerList(shtatUp);
        QVERIFY(departments != nullptr);
        // Tab passes from the name to the list below it, not to "Ввод".
        QTest::keyClick(shtatUp->control("BOL:NOM"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), departments->view());
        type(shtatUp, "BOL:NOM", QStringLiteral("Стационар"));

        QCOMPARE(departments->rowCount(), 0);
        QCOMPARE(departments->addButton()->text(), QStringLiteral("&Добавить отделение"));
        QCOMPARE(departments->deleteButton()->text(), QStringLiteral("&Удалить отделение"));
        // Adds two departments and gives only the first a post, so the files should end with two
        // departments and one post.
        for (const QString& name : {QStringLiteral("Кардиология"), QStringLiteral("Неврология")}) {
            departments->addButton()->click();
            ui::FormWindow* otdUp = f_->form(QStringLiteral("OtdelenieUp"));
            QVERIFY(otdUp != nullptr);
            QCOMPARE(otdUp->windowTitle(), QStringLiteral("Добавить запись"));
            // While the department's form is open, the window of the subdivision's form is
            // disabled. Nested forms therefore have to be finished from the innermost outwards.
            QVERIFY(!ui::procedureWindowOf(shtatUp)->isEnabled());
            type(otdUp, "OTD:NOM", name);
            if (name == QStringLiteral("Кардиология")) {
                // A post of the new department, named from the post dictionary.
                ui::ListWindow* posts = innerList(otdUp);
                QVERIFY(posts != nullptr);
                posts->addButton()->click();
                ui::FormWindow* postUp = f_->form(QStringLiteral("PostUp"));
                QVERIFY(postUp != nullptr);
                // The button beside the name field is found by its object name, the field's name
                // with ".button" added.
                auto* more = postUp->findChild<QToolButton*>(QStringLiteral("POS:NOM.button"));
                QVERIFY(more != nullptr);
                more->click();
                ui::ListWindow* dolgnost = f_->list(QStringLiteral("Dolgnost"));
                QVERIFY(dolgnost != nullptr);
                QVERIFY(dolgnost->selectButton()->isVisible());
                // Row 1 is Заведующий отделением, the second dictionary entry. Picking something
                // other than the first row shows that the choice itself is carried over.
                dolgnost->setCurrentRow(1);
                dolgnost->selectButton()->click();
                Frame::flush();
                // The pick must have reached the field of the form; nothing has been saved for
                // this post yet.
                QCOMPARE(qobject_cast<QLineEdit*>(postUp->control("POS:NOM"))->text(),
                         QStringLiteral("Заведующий отделением"));
                type(postUp, "POS:KOL", QStringLiteral("2"));
                postUp->okButton()->click();
                Frame::flush();
                QCOMPARE(column(posts), QStringList{QStringLiteral("Заведующий отделением")});
            }
            otdUp->okButton()->click();
            Frame::flush();
        }
        QCOMPARE(column(departments), (QStringList{QStringLiteral("Кардиология"), QStringLiteral("Неврология")}));
        // The departments and the post are in the files already, though the subdivision's form is
        // still open. Its "Отмена" therefore has to delete them, not merely forget them.
        QCOMPARE(r.count(FileId::Otdeleni), 2);
        QCOMPARE(r.count(FileId::Postt), 1);
        const std::vector<Post> posts = r.posts();
        QCOMPARE(posts.front().kol, 2);
        QCOMPARE(posts.front().name, std::string("Заведующий отделением"));

        if (enter) shtatUp->okButton()->click();
        else shtatUp->cancelButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("ShtatUp")) == nullptr);
        QVERIFY(f_->sink.shown.empty());
        if (enter) {
            QCOMPARE(column(w->subdivisions()),
                     (QStringList{QStringLiteral("Администрация"), QStringLiteral("Стационар")}));
            // Subdivisions are listed by number, so the new record, number 2, comes after
            // Администрация. The highlight must move to it, and the departments and posts checked
            // below depend on that.
            QCOMPARE(w->subdivisions()->currentRow(), 1);  // the record written
            QCOMPARE(column(w->departments()),
                     (QStringList{QStringLiteral("Кардиология"), QStringLiteral("Неврология")}));
            QCOMPARE(column(w->posts()), QStringList{QStringLiteral("Заведующий отделением")});
            QCOMPARE(r.count(FileId::Bolnica), 2);
            QCOMPARE(r.count(FileId::Otdeleni), 2);
            QCOMPARE(r.count(FileId::Postt), 1);
        } else {
            // The reserved subdivision is gone, with its two departments and their post.
            // Администрация has none of its own, so both counts drop to 0.
            QCOMPARE(column(w->subdivisions()), QStringList{QStringLiteral("Администрация")});
            QCOMPARE(w->departments()->rowCount(), 0);
            QCOMPARE(r.count(FileId::Bolnica), 1);
            QCOMPARE(r.count(FileId::Otdeleni), 0);
            QCOMPARE(r.count(FileId::Postt), 0);
        }
    }

    // Cancels one level further in than the test before: the new department is given up while the
    // subdivision around it already exists and is kept.
    void newDepartmentIsReservedUnderItsSubdivisionAndCancelTakesItsPostsWithIt() {
        Records& r = *f_->records;
        const int64_t bol = r.subdivision("Стационар");
        r.dolgnost("Врач-кардиолог");
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        w->subdivisions()->changeButton()->click();
        ui::FormWindow* shtatUp = f_->form(QStringLiteral("ShtatUp"));
        QVERIFY(shtatUp != nullptr);
        QCOMPARE(shtatUp->windowTitle(), QStringLiteral("Изменить запись"));
        innerList(shtatUp)->addButton()->click();
        ui::FormWindow* otdUp = f_->form(QStringLiteral("OtdelenieUp"));
        QVERIFY(otdUp != nullptr);
        // The reserved department already belongs to the subdivision.
        {
            // Reads the file through a context of its own, so the check sees what is stored and
            // not what a buffer of the open forms holds.
            files::ThreadContext probe("probe");
            dict::FileAccess& a = dict::access(FileId::Otdeleni);
            a.open(probe);
            auto v = a.view(probe, 0);
            // rewind() places the view before the first record and next() steps onto it. The file
            // holds only the reserved department, so the first record is the one wanted.
            v->rewind();
            QVERIFY(v->next());
            dict::OtdeleniRecord rec;
            // The row is a plain block of bytes; copying it into the record structure gives access
            // to the fields by name.
            std::memcpy(&rec, v->row().image.data(), sizeof rec);
            // Here num is the number of the subdivision the department belongs to and numo is its
            // own, 1 as the first in the file.
            QCOMPARE(rec.num.value(), bol);
            QCOMPARE(rec.numo.value(), int64_t(1));
            a.close(probe);
        }
        ui::ListWindow* posts = innerList(otdUp);
        posts->addButton()->click();
        ui::FormWindow* postUp = f_->form(QStringLiteral("PostUp"));
        QVERIFY(postUp != nullptr);
        // The name cannot be typed, only picked from the dictionary.
        QVERIFY(qobject_cast<QLineEdit*>(postUp->control("POS:NOM"))->isReadOnly());
        QVERIFY(postUp->control("POS:KOLV")->font().bold());
        postUp->findChild<QToolButton*>(QStringLiteral("POS:NOM.button"))->click();
        ui::ListWindow* dolgnost = f_->list(QStringLiteral("Dolgnost"));
        QVERIFY(dolgnost != nullptr);
        // No row is set first: the dictionary has a single entry, and the list opens with it
        // highlighted.
        dolgnost->selectButton()->click();
        Frame::flush();
        postUp->okButton()->click();
        Frame::flush();
        QCOMPARE(r.count(FileId::Postt), 1);
        // The post points to department 1, which so far is only reserved.
        QCOMPARE(r.posts().front().numo, int64_t(1));

        // Takes the post along although its own form was confirmed with "Ввод": a post must not
        // stay behind without its department.
        otdUp->cancelButton()->click();
        Frame::flush();
        QCOMPARE(r.count(FileId::Otdeleni), 0);
        QCOMPARE(r.count(FileId::Postt), 0);
        QCOMPARE(innerList(shtatUp)->rowCount(), 0);
        // Confirming the subdivision afterwards must keep it and must not bring the cancelled
        // department back.
        shtatUp->okButton()->click();
        Frame::flush();
        QCOMPARE(column(w->subdivisions()), QStringList{QStringLiteral("Стационар")});
    }

    // Changes the rates from 3 to 5 with an abandoned pick in between, and checks that the
    // occupied count, which the form shows but does not let the user edit, comes through the
    // saving unchanged.
    void postFormCancelOfThePickKeepsTheNameAndChangesKeepTheOccupiedCount() {
        Records& r = *f_->records;
        const int64_t bol = r.subdivision("Стационар");
        const int64_t otd = r.department(bol, "Терапия");
        r.post(otd, "Врач-терапевт", 3);
        r.employee(1);
        // The name is spelled exactly as in the post, so the recount on opening finds it and gives
        // 1.
        r.appointment(1, otd, "Врач-терапевт");
        r.dolgnost("Медицинская сестра");
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        QCOMPARE(w->posts()->cellText(0, 2), QStringLiteral("1"));
        // Goes down through the three forms by "Изменить". Each inner list opens on its first row,
        // and there is just one record at each level, so no row is set.
        w->subdivisions()->changeButton()->click();
        ui::FormWindow* shtatUp = f_->form(QStringLiteral("ShtatUp"));
        innerList(shtatUp)->changeButton()->click();
        ui::FormWindow* otdUp = f_->form(QStringLiteral("OtdelenieUp"));
        QVERIFY(otdUp != nullptr);
        QCOMPARE(qobject_cast<QLineEdit*>(otdUp->control("OTD:NOM"))->text(), QStringLiteral("Терапия"));
        innerList(otdUp)->changeButton()->click();
        ui::FormWindow* postUp = f_->form(QStringLiteral("PostUp"));
        QVERIFY(postUp != nullptr);
        QCOMPARE(postUp->windowTitle(), QStringLiteral("Изменить запись"));
        // The keyboard waits in the rates, not in the name that is only
        // picked; the occupied count is shown, never a stop.
        Frame::flush();
        Frame::flush();
        QCOMPARE(QApplication::focusWidget(), postUp->control("POS:KOL"));
        QCOMPARE(postUp->control("POS:KOLV")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(qobject_cast<QLineEdit*>(postUp->control("POS:KOLV"))->text(), QStringLiteral("1"));
        // Typed before the pick is opened, to show that returning from the dictionary does not
        // refill the form from the stored record, which still has 3.
        type(postUp, "POS:KOL", QStringLiteral("5"));
        // A cancelled pick leaves the name, and the typed rate survives it.
        postUp->findChild<QToolButton*>(QStringLiteral("POS:NOM.button"))->click();
        // Closing the dictionary counts as a cancelled pick.
        f_->list(QStringLiteral("Dolgnost"))->closeButton()->click();
        Frame::flush();
        QCOMPARE(qobject_cast<QLineEdit*>(postUp->control("POS:NOM"))->text(), QStringLiteral("Врач-терапевт"));
        QCOMPARE(qobject_cast<QLineEdit*>(postUp->control("POS:KOL"))->text(), QStringLiteral("5"));
        // The forms are confirmed from the innermost outwards, as each one holds the window of the
        // form that opened it.
        postUp->okButton()->click();
        Frame::flush();
        otdUp->okButton()->click();
        Frame::flush();
        shtatUp->okButton()->click();
        Frame::flush();
        const std::vector<Post> posts = r.posts();
        QCOMPARE(posts.size(), std::size_t(1));
        // The new rate is stored and the occupied count is still 1. Saving the form must not reset
        // a number it only displays.
        QCOMPARE(posts.front().kol, 5);
        QCOMPARE(posts.front().kolv, 1);
        QCOMPARE(w->posts()->cellText(0, 1), QStringLiteral("5"));
        QVERIFY(f_->sink.shown.empty());
    }

    // The rates take whole numbers within two digits: a fraction is never
    // rounded into the file, a sign or a letter cannot be typed.
    void postRatesAreWholeNumbersRefusedWithTheirBounds() {
        // The limits are tested twice: first at the keyboard, where unwanted characters do not get
        // in, then on "Ввод", with texts placed in the field directly.
        Records& r = *f_->records;
        const int64_t bol = r.subdivision("Стационар");
        const int64_t otd = r.department(bol, "Терапия");
        r.post(otd, "Врач-терапевт", 3);
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        w->subdivisions()->changeButton()->click();
        ui::FormWindow* shtatUp = f_->form(QStringLiteral("ShtatUp"));
        innerList(shtatUp)->changeButton()->click();
        ui::FormWindow* otdUp = f_->form(QStringLiteral("OtdelenieUp"));
        innerList(otdUp)->changeButton()->click();
        ui::FormWindow* postUp = f_->form(QStringLiteral("PostUp"));
        QVERIFY(postUp != nullptr);
        auto* rates = qobject_cast<QLineEdit*>(postUp->control("POS:KOL"));
        QCOMPARE(rates->text(), QStringLiteral("3"));
        rates->setFocus();
        // With the old 3 selected the typing replaces it. Of "-ab5" only the digit gets through,
        // so the field reads 5 and not 35.
        rates->selectAll();
        testing::typeText(rates, QStringLiteral("-ab5"));
        QCOMPARE(rates->text(), QStringLiteral("5"));
        for (const QString& bad : {QStringLiteral("2,5"), QStringLiteral("0,5"), QStringLiteral("-5"),
                                   QStringLiteral("ab")}) {
            // The number of messages so far is kept, because the sink is not emptied between the
            // texts and each refusal must add exactly one.
            const std::size_t before = f_->sink.shown.size();
            // setText() puts in what the keys would have kept out, so here the check made on
            // "Ввод" has to catch it. A fraction such as 2,5 must be refused whole, not stored as
            // 2 or 3.
            rates->setText(bad);
            QTest::keyClick(rates, Qt::Key_Return);
            Frame::flush();
            // A refused value leaves the form open for correction; the text that failed is printed
            // if it does not.
            QVERIFY2(f_->form(QStringLiteral("PostUp")) != nullptr, qPrintable(bad));
            QCOMPARE(f_->sink.shown.size(), before + 1);
            QCOMPARE(f_->sink.shown.back().number, 16);
            QCOMPARE(QString::fromStdString(f_->sink.shown.back().text),
                     QStringLiteral("The value of POS:KOL must be between 0 and 99."));
            // The stored rate is still 3 after each attempt, so nothing was written before the
            // check.
            QCOMPARE(r.posts().front().kol, 3);
        }
        // After four refusals the same open form must still accept a proper value and close.
        rates->setText(QStringLiteral("2"));
        QTest::keyClick(rates, Qt::Key_Return);  // Enter presses "Ввод"
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("PostUp")) == nullptr);
        // The post is already stored with 2 while both outer forms are open, so the two cancels
        // below only clear the windows away.
        QCOMPARE(r.posts().front().kol, 2);
        otdUp->cancelButton()->click();
        Frame::flush();
        shtatUp->cancelButton()->click();
        Frame::flush();
    }

    // Starts with 2 subdivisions, 3 departments and 4 posts, spread so that each delete leaves
    // something behind. A cascade that went too far would show as clearly as one that stopped
    // short.
    void deletesCascadeFromDepartmentsToPostsAndFromSubdivisionsToBoth() {
        Records& r = *f_->records;
        const int64_t a = r.subdivision("Стационар");
        const int64_t b = r.subdivision("Поликлиника");
        const int64_t a1 = r.department(a, "Терапия");
        const int64_t a2 = r.department(a, "Хирургия");
        const int64_t b1 = r.department(b, "Кабинет терапевта");
        r.post(a1, "Врач-терапевт", 2);
        r.post(a1, "Медицинская сестра", 4);
        r.post(a2, "Врач-хирург", 1);
        r.post(b1, "Врач-терапевт участковый", 3);
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);

        // In the subdivision's form: the department goes at once with its posts.
        w->subdivisions()->changeButton()->click();
        ui::FormWindow* shtatUp = f_->form(QStringLiteral("ShtatUp"));
        QVERIFY(shtatUp != nullptr);
        ui::ListWindow* departments = innerList(shtatUp);
        QCOMPARE(column(departments), (QStringList{QStringLiteral("Терапия"), QStringLiteral("Хирургия")}));
        // Терапия owns two of the four posts. Deleting it leaves 2 departments and 2 posts, the
        // other subdivision's among them.
        departments->setCurrentRow(0);
        departments->deleteButton()->click();
        Frame::flush();
        // The delete works straight from the list; the department's form must not open for it.
        QVERIFY(f_->form(QStringLiteral("OtdelenieUp")) == nullptr);
        QCOMPARE(column(departments), QStringList{QStringLiteral("Хирургия")});
        QCOMPARE(r.count(FileId::Otdeleni), 2);
        QCOMPARE(r.count(FileId::Postt), 2);
        shtatUp->cancelButton()->click();  // a change cancelled: the delete stays
        Frame::flush();
        // The lists in the main window must follow a delete made inside the form, even though the
        // form itself was cancelled.
        QCOMPARE(column(w->departments()), QStringList{QStringLiteral("Хирургия")});
        QCOMPARE(column(w->posts()), QStringList{QStringLiteral("Врач-хирург")});

        // In Shtat: the subdivision goes with its departments and their posts.
        w->subdivisions()->setCurrentRow(0);
        w->subdivisions()->deleteButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("ShtatUp")) == nullptr);
        // The highlight passes to the remaining subdivision, and the two lower lists must show its
        // records and not those just deleted.
        QCOMPARE(column(w->subdivisions()), QStringList{QStringLiteral("Поликлиника")});
        QCOMPARE(column(w->departments()), QStringList{QStringLiteral("Кабинет терапевта")});
        QCOMPARE(column(w->posts()), QStringList{QStringLiteral("Врач-терапевт участковый")});
        // One record is left in each file, the line of Поликлиника, so the cascade kept to the
        // deleted subdivision.
        QCOMPARE(r.count(FileId::Bolnica), 1);
        QCOMPARE(r.count(FileId::Otdeleni), 1);
        QCOMPARE(r.count(FileId::Postt), 1);
        QVERIFY(f_->sink.shown.empty());
    }
};

// As the class with Q_OBJECT sits in this source file, its moc output is included after it; the
// test does not link otherwise.
QTEST_MAIN(TestShtat)
#include "test_shtat.moc"
