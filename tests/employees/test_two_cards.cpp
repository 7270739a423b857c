// Two employee lists, each with a card open and the card's dependent list
// open: each list keeps to the employee it was opened for, although the
// second card set numg meanwhile, and each writes into its own card.
#include <QTest>

#include "platform/files/globals.h"
#include "tests/employees/support_frame.h"

using namespace employees_test;
using norvala::dict::AttestatRecord;
using norvala::dict::TrudRecord;

namespace {

constexpr int64_t kFirst = 100001;
constexpr int64_t kSecond = 200002;

}  // namespace

class TestTwoCards : public QObject {
    Q_OBJECT

private slots:
    void dependentListsKeepToTheirEmployee() {
        Frame frame;
        frame.card(kFirst, "Первов");
        frame.card(kSecond, "Вторых");
        ui::FormWindow* first = frame.openCard(QStringLiteral("Первов"));
        ui::ListWindow* firstHistory = frame.openDependent(first, QStringLiteral("Трудовая деятельность"));
        QVERIFY(firstHistory != nullptr);
        ui::FormWindow* second = frame.openCard(QStringLiteral("Вторых"));
        QVERIFY(second != nullptr && second != first);
        ui::ListWindow* secondHistory = frame.openDependent(second, QStringLiteral("Трудовая деятельность"));
        QVERIFY(secondHistory != nullptr && secondHistory != firstHistory);
        QCOMPARE(int(norvala::globals::numg.value()), int(kSecond));

        // The first list's period goes to the first employee.
        ui::FormWindow* form = frame.addIn(firstHistory);
        QVERIFY(form != nullptr);
        type(form, "TRU:DATAN", QStringLiteral("01.01.2000"));
        type(form, "TRU:DATAK", QStringLiteral("01.01.2005"));
        submit(form);
        QCOMPARE(int(frame.of<TrudRecord>(kFirst).size()), 1);
        QVERIFY(frame.of<TrudRecord>(kSecond).empty());
        QCOMPARE(firstHistory->allRows(), 1);
        QCOMPARE(int(frame.of<TrudRecord>(kFirst)[0].ind), 1);

        form = frame.addIn(secondHistory);
        type(form, "TRU:DATAN", QStringLiteral("01.02.2003"));
        type(form, "TRU:DATAK", QStringLiteral("01.03.2003"));
        submit(form);
        QCOMPARE(secondHistory->allRows(), 1);
        QCOMPARE(secondHistory->cellText(0, 2), QStringLiteral("01.02.2003"));
        // Re-marking the second employee's periods left the first's alone.
        cancel(frame.addIn(firstHistory));
        QCOMPARE(firstHistory->allRows(), 1);
        QCOMPARE(firstHistory->cellText(0, 2), QStringLiteral("01.01.2000"));
        close(firstHistory);
        close(secondHistory);

        // The same with the card's copies: each list writes its own card.
        ui::ListWindow* firstAttestations = frame.openDependent(first, QStringLiteral("Аттестация"));
        ui::ListWindow* secondAttestations = frame.openDependent(second, QStringLiteral("Аттестация"));
        QVERIFY(firstAttestations != nullptr && secondAttestations != nullptr);
        form = frame.addIn(firstAttestations);
        type(form, "ATT:DATAD", QStringLiteral("15.05.2011"));
        submit(form);
        QCOMPARE(frame.cardBuffer(first).dataa.dayNumber(), day("15.05.2011"));
        QCOMPARE(frame.cardBuffer(second).dataa.dayNumber(), 0);
        QCOMPARE(int(frame.of<AttestatRecord>(kFirst).size()), 1);
        QCOMPARE(secondAttestations->allRows(), 0);
        close(firstAttestations);
        close(secondAttestations);
        submit(first);
        submit(second);
        QCOMPARE(frame.storedCard(kFirst).dataa.dayNumber(), day("15.05.2011"));
        QCOMPARE(frame.storedCard(kSecond).dataa.dayNumber(), 0);
    }
};

QTEST_MAIN(TestTwoCards)
#include "test_two_cards.moc"
