// Leave and family as the clerk sees them: the day totals of OtpuskUp, and
// the family members of each employee, numbered over the whole file and
// gone with a new card that is cancelled.
#include <QTest>

#include "tests/employees/support_frame.h"

using namespace employees_test;
using norvala::dict::KartaRecord;
using norvala::dict::OtpuskRecord;
using norvala::dict::SostavRecord;

namespace {

// Serves both as the caption that opens the list from the card and as the title expected on the
// list window.
const QString kLeave = QStringLiteral("Отпуска");
const QString kFamily = QStringLiteral("Состав семьи");

// Reads the two totals as the form displays them, not as they are stored, and joins them as
// "10/34": additional days first, then all days.
QString totals(ui::FormWindow* form) {
    return entryOf(form, "OTP:SROKS")->text() + QLatin1Char('/') + entryOf(form, "OTP:SROK_ITOG")->text();
}

// Enters one family member through the list's own form. Relation and birth date are the same for
// every member, so the tests tell members apart by surname. A failed check returns from this
// helper only, with the test already marked as failed.
void addMember(Frame& frame, ui::ListWindow* list, const QString& fam) {
    ui::FormWindow* form = frame.addIn(list);
    QVERIFY(form != nullptr);
    type(form, "SOS:IGDIVEN", QStringLiteral("сын"));
    type(form, "SOS:FAM", fam);
    type(form, "SOS:DATR", QStringLiteral("12.04.2001"));
    submit(form);
}

}  // namespace

class TestLeaveFamily : public QObject {
    Q_OBJECT

private slots:
    // The totals follow each accepted day count, are shown bold and are
    // written with the record; the list shows them, blank where 0.
    void leaveTotals_data() {
        // Four day counts in the order of OTP:SROK, SROK1, SROK2 and SROK3. The first is the main
        // leave and counts only towards the second total.
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("shown");
        // The additional days are 3 + 0 + 7 = 10, and with the main 24 they make 34.
        QTest::newRow("main 24, additional 3, 0, 7") << QStringList{"24", "3", "0", "7"} << "10/34";
        QTest::newRow("all left empty") << QStringList{"", "", "", ""} << "0/0";
        QTest::newRow("only additional") << QStringList{"", "5", "", ""} << "5/5";
    }
    void leaveTotals() {
        QFETCH(QStringList, days);
        QFETCH(QString, shown);
        Frame frame;
        frame.card(123456, "Кузнецова");
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Кузнецова")), kLeave);
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), kLeave);
        ui::FormWindow* form = frame.addIn(list);
        // The total is computed from the day counts, so the clerk cannot type into it.
        QVERIFY(entryOf(form, "OTP:SROKS")->isReadOnly());
        QVERIFY(entryOf(form, "OTP:SROKS")->font().bold());
        QVERIFY(entryOf(form, "OTP:SROK_ITOG")->font().bold());
        type(form, "OTP:DATANR", QStringLiteral("01.09.2011"));
        const char* fields[] = {"OTP:SROK", "OTP:SROK1", "OTP:SROK2", "OTP:SROK3"};
        // An empty string is typed as well, so a count left blank goes through the same entry as a
        // number and must add 0.
        for (int i = 0; i < 4; ++i) type(form, fields[i], days[i]);
        QCOMPARE(totals(form), shown);
        submit(form);

        const auto stored = frame.of<OtpuskRecord>(123456);
        QCOMPARE(int(stored.size()), 1);
        // Splits the expected text again, so "10/34" also gives the numbers 10 and 34 for the
        // stored record.
        const QStringList parts = shown.split(QLatin1Char('/'));
        QCOMPARE(int(stored[0].sroks.value()), parts[0].toInt());
        QCOMPARE(int(stored[0].srok_itog.value()), parts[1].toInt());
        // Zero looks different in the two places: the form shows "0/0", while the list column has
        // an empty cell.
        const QString blankZero = parts[1] == "0" ? QString() : parts[1];
        QCOMPARE(column(list, columnOf(list, "Итого")), QStringList{blankZero});
        QCOMPARE(column(list, columnOf(list, "с", "Период работы")), QStringList{"01.09.2011"});
    }

    // Changing only the leave's dates keeps both totals; totals beyond the
    // three digits are refused and nothing is written.
    void totalsKeptAndBounded() {
        Frame frame;
        frame.card(123456, "Кузнецова");
        // The record is added directly, without the form, so its totals must already agree with
        // its counts: 3 + 0 + 7 = 10 and 24 + 10 = 34, with srok2 left at zero by the initializer.
        OtpuskRecord r{};
        r.num.set(123456);
        r.datanr.setDayNumber(day("01.09.2011"));
        r.srok.set(24);
        r.srok1.set(3);
        r.srok3.set(7);
        r.sroks.set(10);
        r.srok_itog.set(34);
        frame.add(r);
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Кузнецова")), kLeave);
        ui::FormWindow* form = frame.changeIn(list, 0);
        QVERIFY(form != nullptr);
        QCOMPARE(totals(form), QStringLiteral("10/34"));
        type(form, "OTP:DATAN", QStringLiteral("01.07.2012"));
        type(form, "OTP:DATAK", QStringLiteral("03.08.2012"));
        submit(form);
        auto stored = frame.of<OtpuskRecord>(123456);
        QCOMPARE(int(stored[0].sroks.value()), 10);
        QCOMPARE(int(stored[0].srok_itog.value()), 34);
        QCOMPARE(stored[0].datak.dayNumber(), day("03.08.2012"));

        form = frame.changeIn(list, 0);
        QVERIFY(form != nullptr);
        // Takes the messages gathered so far, so that the next check can only be met by one raised
        // for the 999.
        takeMessages(frame);
        // 999 fits the field itself, but with the 10 additional days the total would be 1009,
        // which has four digits.
        type(form, "OTP:SROK", QStringLiteral("999"));
        QVERIFY(!takeMessages(frame).isEmpty());
        submit(form);
        // The same form is still open after the refused submit, so the clerk can correct the count
        // in place.
        QCOMPARE(frame.form(QStringLiteral("OtpuskUp")), form);
        QVERIFY(!takeMessages(frame).isEmpty());
        stored = frame.of<OtpuskRecord>(123456);
        QCOMPARE(int(stored[0].srok.value()), 24);
        // 28 + 10 = 38 is within the limit, so the form that refused 999 now accepts the change
        // and closes.
        type(form, "OTP:SROK", QStringLiteral("28"));
        submit(form);
        QVERIFY(frame.form(QStringLiteral("OtpuskUp")) == nullptr);
        QCOMPARE(int(frame.of<OtpuskRecord>(123456)[0].srok_itog.value()), 38);
    }

    // Each employee's list shows the members of that employee only; member
    // numbers go on over the whole file.
    void membersBelongToTheirEmployee() {
        Frame frame;
        frame.card(100001, "Алексеев");
        frame.card(200002, "Борисова");
        ui::FormWindow* card = frame.openCard(QStringLiteral("Алексеев"));
        ui::ListWindow* list = frame.openDependent(card, kFamily);
        QCOMPARE(list->windowTitle(), kFamily);
        addMember(frame, list, QStringLiteral("Алексеев"));
        QCOMPARE(column(list, columnOf(list, "Фамилия")), QStringList{"Алексеев"});
        close(list);
        // Cancelling the card of an employee already on file does not take back a member accepted
        // in its list; the list opened again below still shows it. Only a new card takes its
        // members with it.
        cancel(card);

        card = frame.openCard(QStringLiteral("Борисова"));
        list = frame.openDependent(card, kFamily);
        // The file already holds one member, of employee 100001, so an empty list here shows that
        // the rows are limited to the card's employee.
        QCOMPARE(list->allRows(), 0);
        addMember(frame, list, QStringLiteral("Борисов"));
        addMember(frame, list, QStringLiteral("Борисова"));
        QCOMPARE(column(list, columnOf(list, "Фамилия")), (QStringList{"Борисов", "Борисова"}));
        QCOMPARE(column(list, columnOf(list, "Отношение")), (QStringList{"сын", "сын"}));
        close(list);
        submit(card);

        card = frame.openCard(QStringLiteral("Алексеев"));
        list = frame.openDependent(card, kFamily);
        QCOMPARE(column(list, columnOf(list, "Фамилия")), QStringList{"Алексеев"});
        QList<int> numbers;
        for (const auto& s : frame.all<SostavRecord>()) numbers << int(s.record.nums.value());
        // Алексеев's member got 1, and the two added from the other card got 2 and 3: numbering
        // does not start again for each employee.
        QCOMPARE(numbers, (QList<int>{1, 2, 3}));
        QCOMPARE(int(frame.of<SostavRecord>(200002).size()), 2);
    }

    // A member entered on a new card goes with the card's "Отмена"; a
    // member form left with "Отмена" gives its number back.
    void memberOfANewCardGoesWithItsCancel() {
        Frame frame;
        ui::FormWindow* card = frame.openCard(QString());
        QVERIFY(card != nullptr);
        // The new card has its number before it is accepted. It is read from the card's buffer
        // because the members entered below are stored under it.
        const int64_t number = frame.cardBuffer(card).num.value();
        QVERIFY(number > 0);
        ui::ListWindow* list = frame.openDependent(card, kFamily);
        cancel(frame.addIn(list));
        QVERIFY(frame.all<SostavRecord>().empty());
        addMember(frame, list, QStringLiteral("Новиков"));
        // The member is already in the file while the card is still open, so cancelling the card
        // has a written record to remove.
        QCOMPARE(int(frame.of<SostavRecord>(number).size()), 1);
        // The form cancelled above did not use up a number, otherwise this member would have 2.
        QCOMPARE(int(frame.of<SostavRecord>(number)[0].nums.value()), 1);
        close(list);
        cancel(card);
        // Both files are empty again: the member went with the card, and no card record stays
        // behind for the number it had been given.
        QVERIFY(frame.all<SostavRecord>().empty());
        QVERIFY(frame.all<KartaRecord>().empty());
    }
};

QTEST_MAIN(TestLeaveFamily)
#include "test_leave_family.moc"
