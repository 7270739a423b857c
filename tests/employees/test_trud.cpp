// The employment history as the clerk sees it: Trud opened from the card,
// its form TrudUp computing a period's seniority, the figures а) to д)
// below the list and the marks set again after every return of the form.
#include <QLineEdit>
#include <QTest>

#include "tests/employees/support_frame.h"

using namespace employees_test;
using norvala::dict::TrudRecord;

namespace {

// An employee number wider than the subdivision numbers.
constexpr int64_t kEmployee = 123456;
const QString kHistory = QStringLiteral("Трудовая деятельность");

TrudRecord period(int64_t num, const char* start, const char* end, const char* nom, int d = 0, int m = 0,
                  int y = 0) {
    TrudRecord r{};
    r.num.set(num);
    r.datan.setDayNumber(day(start));
    if (*end) r.datak.setDayNumber(day(end));
    r.nom.assign(cp1251(QString::fromUtf8(nom)));
    r.mesto.assign(cp1251(QStringLiteral("Городская больница")));
    r.stagd.set(d);
    r.stagm.set(m);
    r.stagg.set(y);
    return r;
}

// The five rows below the list as "days/months/years".
QStringList rows(ui::ListWindow* list) {
    QStringList out;
    for (int r = 1; r <= 5; ++r) {
        QStringList parts;
        for (int p = 0; p < 3; ++p) {
            auto* e = list->findChild<QLineEdit*>(QStringLiteral("row%1.%2").arg(r).arg(p));
            parts << (e ? e->text() : QStringLiteral("?"));
        }
        out << parts.join(QLatin1Char('/'));
    }
    return out;
}

QString seniorityShown(ui::FormWindow* form) {
    return entryOf(form, "TRU:STAGD")->text() + QLatin1Char('/') + entryOf(form, "TRU:STAGM")->text() +
           QLatin1Char('/') + entryOf(form, "TRU:STAGG")->text();
}

}  // namespace

class TestTrud : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("NORVALA_TODAY", "15.03.2012"); }

    // The date-difference rule through the form: leaving the end date shows
    // the period's seniority, "Ввод" writes it for the card's employee and
    // the list draws it.
    void formComputesThePeriodsSeniority_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("seniority");
        QTest::newRow("one month") << "01.02.2001" << "01.03.2001" << "0/1/0";
        QTest::newRow("day borrow over January") << "31.01.2001" << "01.03.2001" << "1/1/0";
        QTest::newRow("February of a year divisible by 4") << "20.02.2004" << "10.03.2004" << "19/0/0";
        QTest::newRow("equal months with a day borrow") << "10.05.2000" << "05.05.2003" << "26/11/2";
        QTest::newRow("both borrows") << "20.05.2000" << "10.07.2005" << "21/1/5";
        QTest::newRow("whole years") << "15.03.2000" << "15.03.2003" << "0/0/3";
        QTest::newRow("no end date") << "01.09.2010" << "" << "0/0/0";
    }
    void formComputesThePeriodsSeniority() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, seniority);
        Frame frame;
        frame.card(kEmployee, "Петров");
        ui::FormWindow* card = frame.openCard(QStringLiteral("Петров"));
        QVERIFY(card != nullptr);
        ui::ListWindow* list = frame.openDependent(card, kHistory);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), kHistory);
        QVERIFY(!list->selectButton()->isVisible());
        QVERIFY(!list->changeButton()->isEnabled());
        QVERIFY(!list->deleteButton()->isEnabled());

        ui::FormWindow* form = frame.addIn(list);
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), QStringLiteral("Добавить запись"));
        type(form, "TRU:DATAN", start);
        type(form, "TRU:DATAK", end);
        type(form, "TRU:MESTO", QStringLiteral("Областная больница"));
        QCOMPARE(seniorityShown(form), seniority);
        submit(form);
        QVERIFY(frame.form(QStringLiteral("TrudUp")) == nullptr);

        const auto stored = frame.of<TrudRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 1);
        const QStringList parts = seniority.split(QLatin1Char('/'));
        QCOMPARE(int(stored[0].stagd.value()), parts[0].toInt());
        QCOMPARE(int(stored[0].stagm.value()), parts[1].toInt());
        QCOMPARE(int(stored[0].stagg.value()), parts[2].toInt());
        QCOMPARE(column(list, columnOf(list, "начало")), QStringList{start});
        QCOMPARE(column(list, columnOf(list, "дни")), QStringList{parts[0]});
        QCOMPARE(column(list, columnOf(list, "мес.")), QStringList{parts[1]});
        QCOMPARE(column(list, columnOf(list, "годы")), QStringList{parts[2]});
        QVERIFY(list->changeButton()->isEnabled());
    }

    // An end date before the start date is refused with both dates named;
    // the form stays open with what the clerk typed, and nothing is written
    // until the dates are right.
    void endBeforeStartIsRefused() {
        Frame frame;
        frame.card(kEmployee, "Петров");
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Петров")), kHistory);
        QVERIFY(list != nullptr);
        ui::FormWindow* form = frame.addIn(list);
        type(form, "TRU:DATAN", QStringLiteral("10.05.2005"));
        type(form, "TRU:DATAK", QStringLiteral("05.03.2003"));
        type(form, "TRU:MESTO", QStringLiteral("Поликлиника"));
        takeMessages(frame);
        submit(form);

        QCOMPARE(frame.form(QStringLiteral("TrudUp")), form);
        const QStringList shown = takeMessages(frame);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains("05.03.2003") && shown[0].contains("10.05.2005"), qPrintable(shown[0]));
        QCOMPARE(entryOf(form, "TRU:DATAN")->text(), QStringLiteral("10.05.2005"));
        QCOMPARE(entryOf(form, "TRU:DATAK")->text(), QStringLiteral("05.03.2003"));
        QCOMPARE(entryOf(form, "TRU:MESTO")->text(), QStringLiteral("Поликлиника"));
        QVERIFY(frame.of<TrudRecord>(kEmployee).empty());

        type(form, "TRU:DATAK", QStringLiteral("05.03.2006"));
        submit(form);
        QVERIFY(frame.form(QStringLiteral("TrudUp")) == nullptr);
        const auto stored = frame.of<TrudRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(int(stored[0].stagd.value()), 26);
        QCOMPARE(int(stored[0].stagm.value()), 9);
        QCOMPARE(int(stored[0].stagg.value()), 0);
        QCOMPARE(text(stored[0].mesto.view()), QStringLiteral("Поликлиника"));
    }

    // A corrected start date counts too: what is written matches the dates.
    void changedStartDateIsCountedAgain() {
        Frame frame;
        frame.card(kEmployee, "Петров");
        frame.add(period(kEmployee, "01.02.2001", "01.03.2001", "врач", 0, 1, 0));
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Петров")), kHistory);
        ui::FormWindow* form = frame.changeIn(list, 0);
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), QStringLiteral("Изменить запись"));
        QCOMPARE(seniorityShown(form), QStringLiteral("0/1/0"));
        type(form, "TRU:DATAN", QStringLiteral("31.01.2001"));
        QCOMPARE(seniorityShown(form), QStringLiteral("1/1/0"));
        submit(form);
        const auto stored = frame.of<TrudRecord>(kEmployee);
        QCOMPARE(int(stored[0].stagd.value()), 1);
        QCOMPARE(int(stored[0].stagm.value()), 1);
    }

    // The profession comes from Prof; a cancelled pick changes nothing.
    void professionIsPickedFromProf() {
        Frame frame;
        frame.card(kEmployee, "Петров");
        norvala::dict::ProfRecord p{};
        p.prof.assign(cp1251(QStringLiteral("Врач-терапевт")));
        p.kod_prof.assign("2212");
        p.str.set(12);
        frame.add(p);
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Петров")), kHistory);
        ui::FormWindow* form = frame.addIn(list);
        type(form, "TRU:DATAN", QStringLiteral("01.09.2010"));
        pressMore(form, "TRU:NOM");
        QVERIFY(frame.list(QStringLiteral("Prof"))->selectButton()->isVisible());
        close(frame.list(QStringLiteral("Prof")));
        QCOMPARE(entryOf(form, "TRU:NOM")->text(), QString());
        QCOMPARE(entryOf(form, "TRU:DATAN")->text(), QStringLiteral("01.09.2010"));
        pressMore(form, "TRU:NOM");
        pick(frame, QStringLiteral("Prof"), 0);
        QCOMPARE(entryOf(form, "TRU:NOM")->text(), QStringLiteral("Врач-терапевт"));
        QVERIFY(entryOf(form, "TRU:NOM")->isReadOnly());
        submit(form);
        const auto stored = frame.of<TrudRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(text(stored[0].nom.view()), QStringLiteral("Врач-терапевт"));
        QCOMPARE(std::string(stored[0].kod_prof.view()), std::string("2212"));

        // Ctrl+' in the profession of the next period recalls it with its code.
        form = frame.addIn(list);
        type(form, "TRU:DATAN", QStringLiteral("01.09.2011"));
        QTest::keyClick(entryOf(form, "TRU:NOM"), Qt::Key_Apostrophe, Qt::ControlModifier);
        QCOMPARE(entryOf(form, "TRU:NOM")->text(), QStringLiteral("Врач-терапевт"));
        QCOMPARE(entryOf(form, "TRU:DATAN")->text(), QStringLiteral("01.09.2011"));
        submit(form);
        const auto both = frame.of<TrudRecord>(kEmployee);
        QCOMPARE(int(both.size()), 2);
        QCOMPARE(std::string(both[1].kod_prof.view()), std::string("2212"));
    }

    // The four sums normalised (45 days, 11 months, 2 years show as 15, 0,
    // 3), each over its own periods, and the current job to today; periods
    // without a profession and other employees' periods count nowhere.
    void figuresBelowTheList() {
        Frame frame;
        frame.card(kEmployee, "Петров");
        TrudRecord a = period(kEmployee, "01.01.1990", "20.06.1991", "фельдшер", 20, 5, 1);
        a.kod_prof.assign("3221");
        a.ind1 = 1;
        TrudRecord b = period(kEmployee, "01.09.1991", "01.03.1993", "врач", 25, 6, 1);
        b.ind = 1;
        frame.add(a);
        frame.add(b);
        frame.add(period(kEmployee, "01.06.2010", "", "врач-терапевт"));
        frame.add(period(kEmployee, "01.01.1980", "01.01.1985", "", 10, 10, 10));
        TrudRecord other = period(7, "01.01.1970", "", "санитар", 29, 11, 40);
        other.ind = 1;
        frame.add(other);

        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Петров")), kHistory);
        QVERIFY(list != nullptr);
        QCOMPARE(list->allRows(), 4);
        QCOMPARE(rows(list), (QStringList{"25/6/1", "25/6/1", "15/0/3", "20/5/1", "14/9/1"}));

        // An older file may hold a period that ends before it starts: it is
        // shown and summed as its stored figures say.
        frame.add(period(kEmployee, "10.05.2005", "05.03.2003", "врач", 26, 9, -3));
        ui::FormWindow* form = frame.addIn(list);
        cancel(form);
        QCOMPARE(list->allRows(), 5);
        QVERIFY(column(list, columnOf(list, "годы")).contains("-3"));
        // 71 days, 20 months, -1 year.
        QCOMPARE(rows(list).at(2), QStringLiteral("11/10/0"));
    }

    // After the form returns, also cancelled and after a delete, the periods
    // are marked again: the latest finished one IND = 1; walking back, IND1
    // turns 1 after the first gap of more than 30 days (20 and 30 days keep
    // the chain). Open periods and other employees' periods stay as stored.
    void marksAfterEveryReturnOfTheForm() {
        Frame frame;
        frame.card(kEmployee, "Петров");
        TrudRecord open = period(kEmployee, "01.06.2010", "", "врач");
        open.ind = 1;
        open.ind1 = 1;
        TrudRecord p3 = period(kEmployee, "01.01.2008", "12.05.2010", "врач");   // 20 days before
        p3.ind1 = 1;
        TrudRecord p2 = period(kEmployee, "01.01.2005", "02.12.2007", "врач");   // 30 days before
        p2.ind = 1;
        p2.ind1 = 1;
        TrudRecord p1 = period(kEmployee, "01.01.2000", "01.12.2004", "врач");   // 31 days before
        p1.ind = 1;
        TrudRecord p0 = period(kEmployee, "01.01.1995", "31.12.1999", "врач");   // next day
        TrudRecord other = period(42, "01.01.2011", "01.02.2011", "врач");
        other.ind1 = 1;
        for (const TrudRecord& r : {open, p3, p2, p1, p0, other}) frame.add(r);

        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Петров")), kHistory);
        const int ind = columnOf(list, "ind"), ind1 = columnOf(list, "ind 1");
        // Opening marks nothing.
        QCOMPARE(column(list, ind), (QStringList{"0", "1", "1", "0", "1"}));

        ui::FormWindow* form = frame.addIn(list);
        cancel(form);
        QCOMPARE(column(list, ind), (QStringList{"0", "0", "0", "1", "1"}));
        QCOMPARE(column(list, ind1), (QStringList{"1", "1", "0", "0", "1"}));
        QCOMPARE(rows(list).at(1), QStringLiteral("0/0/0"));

        const auto others = frame.of<TrudRecord>(42);
        QCOMPARE(int(others.size()), 1);
        QCOMPARE(int(others[0].ind), 0);
        QCOMPARE(int(others[0].ind1), 1);

        // Deleting the latest finished period: the one before it is the
        // latest now, and its gap to the current job breaks the chain.
        list->setCurrentRow(3);
        list->deleteButton()->click();
        QCOMPARE(list->allRows(), 4);
        QCOMPARE(column(list, ind), (QStringList{"0", "0", "1", "1"}));
        QCOMPARE(column(list, ind1), (QStringList{"1", "1", "1", "1"}));
    }
};

QTEST_MAIN(TestTrud)
#include "test_trud.moc"
