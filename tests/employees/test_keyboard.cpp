// The keyboard in the card and the forms of its dependent lists, as the
// clerk uses it: Escape is "Отмена" wherever the focus stands, and a form
// opens with the focus in its first field.
#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "tests/employees/support_frame.h"

using namespace employees_test;
using norvala::dict::AttestatRecord;
using norvala::dict::RabotaRecord;
using norvala::dict::TrudRecord;

namespace {

constexpr int64_t kEmployee = 100007;

QPushButton* buttonOf(QWidget* w, const QString& caption) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Escape pressed on a focused button of a form (the "..." beside a
    // field, "Ввод", one of the card's eight list buttons) closes the form
    // as "Отмена" does: nothing of what was typed is written.
    void escapeOnAButtonIsCancel() {
        struct Case {
            const char* name;
            const char* list;       // the card's button; empty: the card itself
            const char* procedure;  // the form that gets the Escape
            const char* field;      // typed into before the Escape
            const char* value;
            const char* button;     // the focused button: "..." of this field, or a caption
            bool more;
        };
        const Case cases[] = {
            {"the card, on a list button", "", "KartaUp", "KAR:FAM", "Иванова", "Состав семьи", false},
            {"the card, on Ввод", "", "KartaUp", "KAR:FAM", "Иванова", "Ввод", false},
            {"a period, on the profession's ...", "Трудовая деятельность", "TrudUp", "TRU:DATAN", "01.02.2001",
             "TRU:NOM", true},
            {"an appointment, on the subdivision's ...", "Прием на работу, назначение, перемещение ", "RabotaUp",
             "RAB:DATA", "01.02.2001", "RAB:STRUKT", true},
            {"an appointment, on Ввод", "Прием на работу, назначение, перемещение ", "RabotaUp", "RAB:DATA",
             "01.02.2001", "Ввод", false},
        };
        for (const Case& c : cases) {
            qInfo("case: %s", c.name);
            Frame frame;
            frame.card(kEmployee, "Петрова");
            ui::FormWindow* card = frame.openCard(QStringLiteral("Петрова"));
            QVERIFY(card != nullptr);
            ui::ListWindow* list = nullptr;
            ui::FormWindow* form = card;
            if (*c.list != '\0') {
                list = frame.openDependent(card, QString::fromUtf8(c.list));
                QVERIFY(list != nullptr);
                form = frame.addIn(list);
            }
            QVERIFY(form != nullptr);
            type(form, c.field, QString::fromUtf8(c.value));
            QWidget* target = c.more ? static_cast<QWidget*>(form->findChild<QToolButton*>(
                                           QString::fromUtf8(c.button) + QStringLiteral(".button")))
                                     : buttonOf(form, QString::fromUtf8(c.button));
            QVERIFY2(target != nullptr, c.button);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            Frame::flush();
            QVERIFY2(frame.form(QString::fromUtf8(c.procedure)) == nullptr, c.name);
            if (list != nullptr) {
                QCOMPARE(list->rowCount(), 0);
                QVERIFY(frame.of<TrudRecord>(kEmployee).empty());
                QVERIFY(frame.of<RabotaRecord>(kEmployee).empty());
                close(list);
                QVERIFY(frame.form(QStringLiteral("KartaUp")) != nullptr);
            } else {
                QCOMPARE(text(frame.storedCard(kEmployee).fam.view()), QStringLiteral("Петрова"));
            }
        }
    }

    // The attestation form opens on its first field, the category: on the
    // category held (a change) or on the first one (a new attestation).
    void attestationOpensOnItsCategory() {
        Frame frame;
        frame.card(kEmployee, "Петрова");
        AttestatRecord a{};
        a.num.set(kEmployee);
        a.kategor.assign(cp1251(QStringLiteral("Первая")));
        a.datad.setDayNumber(day("01.06.2008"));
        frame.add(a);
        ui::FormWindow* card = frame.openCard(QStringLiteral("Петрова"));
        ui::ListWindow* list = frame.openDependent(card, QStringLiteral("Аттестация"));
        QVERIFY(list != nullptr);
        struct Case {
            const char* name;
            bool change;
            const char* focused;
        };
        for (const Case& c : {Case{"new", false, "Высшая"}, Case{"change", true, "Первая"}}) {
            qInfo("case: %s", c.name);
            ui::FormWindow* form = c.change ? frame.changeIn(list, 0) : frame.addIn(list);
            QVERIFY(form != nullptr);
            QTRY_VERIFY(QApplication::focusWidget() != nullptr);
            auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget());
            QVERIFY2(radio != nullptr, qPrintable(QApplication::focusWidget()->objectName()));
            QCOMPARE(radio->text(), QString::fromUtf8(c.focused));
            QVERIFY(form->control("ATT:KATEGOR")->isAncestorOf(radio));
            cancel(form);
        }
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
