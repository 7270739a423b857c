// The list of qualifications expiring soon as the clerk sees it: the rows
// and the dates drawn for the default three months, then for one month
// chosen in the window.
#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "base/values.h"
#include "reports/istek.h"
#include "tests/reports/support_plan_frame.h"

using namespace norvala;

class IstekTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowListsWhatExpiresWithinTheMonthsChosen() {
        plan_test::Frame f;
        const int32_t today = dayNumber(15, 3, 2010);
        struct Card {
            const char* fam;
            int age;  // days before today of the certificate
        } cards[] = {{"Антонов", 1800}, {"Борисова", 1760}, {"Васильев", 1700}, {"Горина", 1825}};
        int64_t num = 0;
        for (const Card& c : cards) {
            dict::KartaRecord k = plan_test::card(++num, c.fam, "Иван", "Иванович", 10);
            k.datap.setDayNumber(today - 100);
            k.dataa.setDayNumber(today - 100);
            k.datas.setDayNumber(today - c.age);
            f.add(k);
        }
        qputenv("NORVALA_TODAY", "15.03.2010");
        ui::ProcedureWindow* pw = f.start(QStringLiteral("Istek"));
        QVERIFY(pw);
        auto* w = qobject_cast<ui::ListWindow*>(pw->widget());
        QVERIFY(w);
        QCOMPARE(pw->windowTitle(), QStringLiteral("Истекают в ближайшие 3 месяца"));
        QVERIFY(w->addButton()->isHidden() && w->deleteButton()->isHidden());
        // 1800 and 1760 days old: five years within three months; 1700 not;
        // 1825 overdue already (the other list's).
        QCOMPARE(plan_test::column(w, 0), (QStringList{"Антонов", "Борисова"}));
        QCOMPARE(w->cellText(0, 4), QString::fromStdString(formatDate(today - 1800)));
        QCOMPARE(w->cellText(0, 3), QString());  // a recent training is not shown
        auto* months = w->findChild<QSpinBox*>(QStringLiteral("months"));
        QVERIFY(months && months->isVisible());
        QCOMPARE(months->value(), 3);
        months->setValue(1);
        QCOMPARE(plan_test::column(w, 0), (QStringList{"Антонов"}));
        QCOMPARE(pw->windowTitle(), QStringLiteral("Истекают в ближайший 1 месяц"));
        months->setValue(6);
        QCOMPARE(plan_test::column(w, 0), (QStringList{"Антонов", "Борисова", "Васильев"}));
        QCOMPARE(pw->windowTitle(), QStringLiteral("Истекают в ближайшие 6 месяцев"));
        qunsetenv("NORVALA_TODAY");
    }

    // The clerk who works without the mouse reaches the months by Tab from
    // the list and changes them with the arrow keys.
    void theMonthsAreReachedAndChangedByKeyboard() {
        plan_test::Frame f;
        const int32_t today = dayNumber(15, 3, 2010);
        int64_t num = 0;
        for (int age : {1800, 1700}) {
            dict::KartaRecord k = plan_test::card(++num, age == 1800 ? "Антонов" : "Васильев", "Иван", "Иванович", 10);
            k.datap.setDayNumber(today - 100);
            k.dataa.setDayNumber(today - 100);
            k.datas.setDayNumber(today - age);
            f.add(k);
        }
        qputenv("NORVALA_TODAY", "15.03.2010");
        ui::ProcedureWindow* pw = f.start(QStringLiteral("Istek"));
        QVERIFY(pw);
        auto* w = qobject_cast<ui::ListWindow*>(pw->widget());
        QVERIFY(w);
        auto* months = w->findChild<QSpinBox*>(QStringLiteral("months"));
        QVERIFY(months);
        pw->activateWindow();
        w->view()->setFocus();
        QTRY_VERIFY(w->view()->hasFocus());
        bool reached = false;
        for (int i = 0; i < 12 && !reached; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = months->hasFocus();
        }
        QVERIFY2(reached, "Tab never reaches the months");
        for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(months->value(), 6);
        QCOMPARE(plan_test::column(w, 0), (QStringList{"Антонов", "Васильев"}));
        QCOMPARE(pw->windowTitle(), QStringLiteral("Истекают в ближайшие 6 месяцев"));
        qunsetenv("NORVALA_TODAY");
    }
};

QTEST_MAIN(IstekTest)
#include "test_istek.moc"
