// The appointments as the clerk sees them: Rabota opened from the card, the
// place of work picked top-down in RabotaUp, and the latest appointment
// marked and copied into the card's record buffer, which reaches the file
// only when the card is saved.
#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "tests/employees/support_frame.h"
#include "tests/platform/ui/list_checks.h"

using namespace employees_test;
using norvala::dict::KartaRecord;
using norvala::dict::RabotaRecord;

namespace {

constexpr int64_t kEmployee = 100001;
const QString kAppointments = QStringLiteral("Прием на работу, назначение, перемещение ");

RabotaRecord appointment(int64_t num, const char* date, const char* strukt, int ind) {
    RabotaRecord r{};
    r.num.set(num);
    r.data.setDayNumber(day(date));
    r.strukt.assign(cp1251(QString::fromUtf8(strukt)));
    r.otdelenie.assign(cp1251(QStringLiteral("Отделение ") + QString::fromUtf8(strukt)));
    r.dolgnost.assign(cp1251(QStringLiteral("Врач")));
    r.prof.assign(cp1251(QStringLiteral("Врач-хирург")));
    r.str.set(40);
    r.ind = uint8_t(ind);
    return r;
}

// The staffing table's one subdivision, department and post, and a
// profession.
void staffingTable(Frame& frame) {
    norvala::dict::BolnicaRecord b{};
    b.num.set(1);
    b.nom.assign(cp1251(QStringLiteral("Терапевтический корпус")));
    frame.add(b);
    norvala::dict::OtdeleniRecord o{};
    o.num.set(1);
    o.numo.set(5);
    o.nom.assign(cp1251(QStringLiteral("Кардиология")));
    frame.add(o);
    norvala::dict::PosttRecord p{};
    p.numo.set(5);
    p.nom.assign(cp1251(QStringLiteral("Врач-кардиолог")));
    p.kol = 2;
    frame.add(p);
    norvala::dict::ProfRecord pr{};
    pr.prof.assign(cp1251(QStringLiteral("Врач-кардиолог")));
    pr.kod_prof.assign("2212");
    pr.str.set(15);
    frame.add(pr);
}

// Adds an appointment of that date through the form, with the place of
// work picked from the staffing table when pickPlace.
void addAppointment(Frame& frame, ui::ListWindow* list, const QString& date, bool pickPlace) {
    ui::FormWindow* form = frame.addIn(list);
    QVERIFY(form != nullptr);
    type(form, "RAB:DATA", date);
    if (pickPlace) {
        pressMore(form, "RAB:STRUKT");
        pick(frame, QStringLiteral("BolnicaSel"), 0);
        pressMore(form, "RAB:OTDELENIE");
        pick(frame, QStringLiteral("OtdelenieSel"), 0);
        pressMore(form, "RAB:DOLGNOST");
        pick(frame, QStringLiteral("PostSel"), 0);
        pressMore(form, "RAB:PROF");
        pick(frame, QStringLiteral("Prof"), 0);
        for (QRadioButton* r : form->control("RAB:SOOTVETSTVEI")->findChildren<QRadioButton*>())
            if (r->text() == QStringLiteral("да")) r->click();
    }
    submit(form);
}

QString strukt(const KartaRecord& k) { return text(k.strukt.view()); }

}  // namespace

class TestRabota : public QObject {
    Q_OBJECT

private slots:
    // The fonts the program draws with, so that widths are the clerk's.
    void initTestCase() {
        norvala::ui::installFontSubstitutions();
        QApplication::setFont(norvala::ui::dialogFont());
    }

    // The first appointment, its place picked subdivision → department →
    // post and its profession from Prof, is marked the latest and fills the
    // card's subdivision, department, post, profession and row number; the
    // card's file record gets them when the card is saved.
    void firstAppointmentFillsTheCard() {
        Frame frame;
        staffingTable(frame);
        frame.card(kEmployee, "Иванов");
        ui::FormWindow* card = frame.openCard(QStringLiteral("Иванов"));
        ui::ListWindow* list = frame.openDependent(card, kAppointments);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Прием на работу, назначение, перемещение"));
        addAppointment(frame, list, QStringLiteral("01.09.2010"), true);
        QCOMPARE(int(norvala::globals::numo.value()), 5);

        const auto stored = frame.of<RabotaRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(int(stored[0].ind), 1);
        QCOMPARE(text(stored[0].strukt.view()), QStringLiteral("Терапевтический корпус"));
        QCOMPARE(text(stored[0].otdelenie.view()), QStringLiteral("Кардиология"));
        QCOMPARE(int(stored[0].numo.value()), 5);
        QCOMPARE(text(stored[0].dolgnost.view()), QStringLiteral("Врач-кардиолог"));
        QCOMPARE(text(stored[0].prof.view()), QStringLiteral("Врач-кардиолог"));
        QCOMPARE(int(stored[0].str.value()), 15);
        QCOMPARE(text(stored[0].sootvetstvei.view()), QStringLiteral("да"));
        QCOMPARE(column(list, columnOf(list, "ind")), QStringList{"1"});
        QCOMPARE(column(list, columnOf(list, "Подразделение")), QStringList{"Терапевтический корпус"});
        QCOMPARE(column(list, columnOf(list, "Соответствие")), QStringList{"да"});

        const KartaRecord buffer = frame.cardBuffer(card);
        QCOMPARE(strukt(buffer), QStringLiteral("Терапевтический корпус"));
        QCOMPARE(text(buffer.otdelenie.view()), QStringLiteral("Кардиология"));
        QCOMPARE(text(buffer.post.view()), QStringLiteral("Врач-кардиолог"));
        QCOMPARE(text(buffer.proff.view()), QStringLiteral("Врач-кардиолог"));
        QCOMPARE(int(buffer.str.value()), 15);
        QCOMPARE(strukt(frame.storedCard(kEmployee)), QString());

        close(list);
        submit(card);
        const KartaRecord saved = frame.storedCard(kEmployee);
        QCOMPARE(strukt(saved), QStringLiteral("Терапевтический корпус"));
        QCOMPARE(text(saved.post.view()), QStringLiteral("Врач-кардиолог"));
        QCOMPARE(int(saved.str.value()), 15);
    }

    // A cancelled form still marks the latest; an older appointment leaves
    // the card as it was, a newer one replaces its values; other employees'
    // appointments keep their marks.
    void olderAndNewerAppointments() {
        Frame frame;
        staffingTable(frame);
        frame.card(kEmployee, "Иванов");
        frame.add(appointment(kEmployee, "01.09.2010", "Хирургический корпус", 0));
        frame.add(appointment(77, "01.01.2011", "Поликлиника", 1));
        ui::FormWindow* card = frame.openCard(QStringLiteral("Иванов"));
        ui::ListWindow* list = frame.openDependent(card, kAppointments);
        const int ind = columnOf(list, "ind");
        QCOMPARE(column(list, ind), QStringList{"0"});

        cancel(frame.addIn(list));
        QCOMPARE(column(list, ind), QStringList{"1"});
        QCOMPARE(strukt(frame.cardBuffer(card)), QStringLiteral("Хирургический корпус"));
        QCOMPARE(int(frame.cardBuffer(card).str.value()), 40);

        addAppointment(frame, list, QStringLiteral("01.01.2005"), true);
        QCOMPARE(column(list, columnOf(list, "Дата")), (QStringList{"01.01.2005", "01.09.2010"}));
        QCOMPARE(column(list, ind), (QStringList{"0", "1"}));
        QCOMPARE(strukt(frame.cardBuffer(card)), QStringLiteral("Хирургический корпус"));

        addAppointment(frame, list, QStringLiteral("01.03.2012"), true);
        QCOMPARE(column(list, ind), (QStringList{"0", "0", "1"}));
        QCOMPARE(strukt(frame.cardBuffer(card)), QStringLiteral("Терапевтический корпус"));
        QCOMPARE(int(frame.cardBuffer(card).str.value()), 15);

        const auto others = frame.of<RabotaRecord>(77);
        QCOMPARE(int(others.size()), 1);
        QCOMPARE(int(others[0].ind), 1);
    }

    // Deleting the only appointment empties the card's place and profession
    // and sets its row number to 0.
    void deletingTheOnlyAppointment() {
        Frame frame;
        KartaRecord k{};
        k.num.set(kEmployee);
        k.fam.assign(cp1251(QStringLiteral("Иванов")));
        k.strukt.assign(cp1251(QStringLiteral("Хирургический корпус")));
        k.post.assign(cp1251(QStringLiteral("Врач")));
        k.str.set(40);
        frame.add(k);
        frame.add(appointment(kEmployee, "01.09.2010", "Хирургический корпус", 1));
        ui::FormWindow* card = frame.openCard(QStringLiteral("Иванов"));
        ui::ListWindow* list = frame.openDependent(card, kAppointments);
        QVERIFY(list->deleteButton()->isEnabled());
        list->deleteButton()->click();
        QCOMPARE(list->allRows(), 0);
        QVERIFY(!list->deleteButton()->isEnabled());
        QVERIFY(!list->changeButton()->isEnabled());
        const KartaRecord buffer = frame.cardBuffer(card);
        QCOMPARE(strukt(buffer), QString());
        QCOMPARE(text(buffer.otdelenie.view()), QString());
        QCOMPARE(text(buffer.post.view()), QString());
        QCOMPARE(text(buffer.proff.view()), QString());
        QCOMPARE(int(buffer.str.value()), 0);
        QVERIFY(frame.of<RabotaRecord>(kEmployee).empty());
    }

    // Appointments changed through a card that is then left with "Отмена"
    // stay written, but the card in the file keeps its old place.
    void cancelledCardKeepsItsPlace() {
        Frame frame;
        staffingTable(frame);
        KartaRecord k{};
        k.num.set(kEmployee);
        k.fam.assign(cp1251(QStringLiteral("Иванов")));
        k.strukt.assign(cp1251(QStringLiteral("Хирургический корпус")));
        k.str.set(40);
        frame.add(k);
        frame.add(appointment(kEmployee, "01.09.2010", "Хирургический корпус", 1));
        ui::FormWindow* card = frame.openCard(QStringLiteral("Иванов"));
        ui::ListWindow* list = frame.openDependent(card, kAppointments);
        addAppointment(frame, list, QStringLiteral("01.03.2012"), true);
        QCOMPARE(strukt(frame.cardBuffer(card)), QStringLiteral("Терапевтический корпус"));
        close(list);
        cancel(card);

        const KartaRecord saved = frame.storedCard(kEmployee);
        QCOMPARE(strukt(saved), QStringLiteral("Хирургический корпус"));
        QCOMPARE(int(saved.str.value()), 40);
        const auto stored = frame.of<RabotaRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 2);
        QCOMPARE(int(stored[0].ind), 0);
        QCOMPARE(int(stored[1].ind), 1);
    }

    // The short columns show their values whole: the order's five
    // characters, the dates, the grade, the rate and the fitness.
    void shortColumnsAreWhole() {
        Frame frame;
        frame.card(kEmployee, "Иванов");
        RabotaRecord r = appointment(kEmployee, "01.09.2010", "Хирургический корпус", 1);
        r.data_pr.setDayNumber(day("28.08.2010"));
        r.num_pr.assign("12345");
        r.razrad.set(999);
        r.tarif.set(9999999);
        r.sootvetstvei.assign(cp1251(QStringLiteral("нет")));
        frame.add(r);
        ui::FormWindow* card = frame.openCard(QStringLiteral("Иванов"));
        ui::ListWindow* list = frame.openDependent(card, kAppointments);
        QVERIFY(list != nullptr);
        QCOMPARE(column(list, columnOf(list, "№", "Приказ")), QStringList{"12345"});
        for (const auto& [header, group] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"ind", ""}, {"Дата", ""}, {"дата", "Приказ"}, {"№", "Приказ"}, {"Разряд", ""}, {"Тариф", ""},
                 {"Соответствие", ""}}) {
            const int col = columnOf(list, QString::fromUtf8(header), QString::fromUtf8(group));
            QVERIFY2(col >= 0, header);
            QCOMPARE(testing::checkColumnWhole(list, col), QString());
        }
    }
};

QTEST_MAIN(TestRabota)
#include "test_rabota.moc"
