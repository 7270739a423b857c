// Attestations, certificates, advanced and postgraduate training as the
// clerk sees them: the latest record marked after every return of the form,
// and what the card keeps of it in its record buffer.
#include <QRadioButton>
#include <QTest>

#include "tests/employees/support_frame.h"

using namespace employees_test;
using norvala::dict::AttestatRecord;
using norvala::dict::KartaRecord;
using norvala::dict::PodgotRecord;
using norvala::dict::PovyshRecord;
using norvala::dict::SertifikRecord;

namespace {

// The cards are opened by surname, but the records belong to a card through this number, so the
// tests use it both for the records they store and for those they read back.
constexpr int64_t kEmployee = 100002;

// Clicks the radio button whose caption equals the given text exactly, searching the control's
// children at any depth. If none matches, nothing is clicked and no check fails here, so a
// misspelt caption shows only where a later comparison reads the value.
void choose(ui::FormWindow* form, const std::string& field, const QString& caption) {
    for (QRadioButton* r : form->control(field)->findChildren<QRadioButton*>())
        if (r->text() == caption) r->click();
}

// Turns a stored date into the text a clerk would type, such as 15.05.2011, so that expected
// values can be written the same way as the input.
QString date(const norvala::Date& d) { return text(Picture::date().formatDate(d.dayNumber())); }

// Adds the one specialty that the tests pick as row 0 of Spec, so it must be called before the
// pick. Its spec50 is the group that appears next to the specialty once it is picked.
void specialty(Frame& frame) {
    norvala::dict::SpecRecord s{};
    s.spec.assign(cp1251(QStringLiteral("Кардиология")));
    s.kod_spec.assign("040101");
    s.spec50.assign(cp1251(QStringLiteral("Лечебное дело")));
    frame.add(s);
}

}  // namespace

// Each test builds its own Frame, opens the card, opens a dependent list from it and works through
// the forms. The results are then read from up to three places: the list's columns, the stored
// records and the card's buffer, which differs from the stored card until the card is saved.
class TestTraining : public QObject {
    Q_OBJECT

private slots:
    // A later attestation becomes the latest and gives the card its
    // category and date; an older one changes nothing in the card.
    void laterAttestationGoesIntoTheCard() {
        Frame frame;
        frame.card(kEmployee, "Сидорова");
        AttestatRecord old{};
        old.num.set(kEmployee);
        old.kategor.assign(cp1251(QStringLiteral("Вторая")));
        old.datad.setDayNumber(day("01.06.2008"));
        // The old record starts as the latest, so the test proves that the mark is taken away from
        // it as well as given to the new one.
        old.ind = 1;
        frame.add(old);
        ui::FormWindow* card = frame.openCard(QStringLiteral("Сидорова"));
        ui::ListWindow* list = frame.openDependent(card, QStringLiteral("Аттестация"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Аттестация"));

        ui::FormWindow* form = frame.addIn(list);
        choose(form, "ATT:KATEGOR", QStringLiteral("Первая"));
        type(form, "ATT:NUMD", QStringLiteral("118"));
        type(form, "ATT:DATAD", QStringLiteral("15.05.2011"));
        submit(form);
        // Rows stand in date order, 2008 before 2011, so the mark moves from the first row to the
        // second.
        QCOMPARE(column(list, columnOf(list, "ind")), (QStringList{"0", "1"}));
        QCOMPARE(column(list, columnOf(list, "Категория")), (QStringList{"Вторая", "Первая"}));
        KartaRecord k = frame.cardBuffer(card);
        QCOMPARE(text(k.kategor.view()), QStringLiteral("Первая"));
        QCOMPARE(date(k.dataa), QStringLiteral("15.05.2011"));

        form = frame.addIn(list);
        choose(form, "ATT:KATEGOR", QStringLiteral("Высшая"));
        // This date precedes both others, so the new row becomes the first and the marks read 0,
        // 0, 1. The highest category is chosen on purpose: the date decides what the card keeps,
        // not the category.
        type(form, "ATT:DATAD", QStringLiteral("01.01.2005"));
        submit(form);
        QCOMPARE(column(list, columnOf(list, "ind")), (QStringList{"0", "0", "1"}));
        k = frame.cardBuffer(card);
        QCOMPARE(text(k.kategor.view()), QStringLiteral("Первая"));
        QCOMPARE(date(k.dataa), QStringLiteral("15.05.2011"));
        // The card has not been submitted, so its file record still has no category although the
        // buffer already holds one.
        QCOMPARE(text(frame.storedCard(kEmployee).kategor.view()), QString());
    }

    // Deleting the only certificate leaves the card without a date; a new
    // one gives it its date of issue, its specialty picked from Spec.
    void certificatesAndTheCardsDate() {
        Frame frame;
        specialty(frame);
        KartaRecord k{};
        k.num.set(kEmployee);
        k.fam.assign(cp1251(QStringLiteral("Сидорова")));
        // The card starts with the same date as its only certificate, so the zero after the delete
        // can only come from the delete.
        k.datas.setDayNumber(day("10.10.2009"));
        frame.add(k);
        SertifikRecord s{};
        s.num.set(kEmployee);
        s.datad.setDayNumber(day("10.10.2009"));
        s.ind = 1;
        frame.add(s);
        ui::FormWindow* card = frame.openCard(QStringLiteral("Сидорова"));
        ui::ListWindow* list = frame.openDependent(card, QStringLiteral("Сертификаты"));
        QCOMPARE(list->windowTitle(), QStringLiteral("Сертификат"));
        list->deleteButton()->click();
        QCOMPARE(list->allRows(), 0);
        // Day number 0 stands for no date.
        QCOMPARE(frame.cardBuffer(card).datas.dayNumber(), 0);

        ui::FormWindow* form = frame.addIn(list);
        type(form, "SER:DATAD", QStringLiteral("20.11.2012"));
        // One pick fills two fields, the specialty and its group, and both are checked before the
        // form is submitted.
        pressMore(form, "SER:SPEC");
        pick(frame, QStringLiteral("Spec"), 0);
        QCOMPARE(entryOf(form, "SER:SPEC")->text(), QStringLiteral("Кардиология"));
        QCOMPARE(entryOf(form, "SER:SPEC50")->text(), QStringLiteral("Лечебное дело"));
        submit(form);
        QCOMPARE(column(list, columnOf(list, "Специальность")), QStringList{"Кардиология"});
        QCOMPARE(column(list, columnOf(list, "ind")), QStringList{"1"});
        QCOMPARE(date(frame.cardBuffer(card).datas), QStringLiteral("20.11.2012"));
    }

    // Two trainings with the same start date: the one last in key order
    // (added last) is the latest, and the card keeps its document date.
    void equalStartDates() {
        Frame frame;
        frame.card(kEmployee, "Сидорова");
        ui::FormWindow* card = frame.openCard(QStringLiteral("Сидорова"));
        ui::ListWindow* list = frame.openDependent(card, QStringLiteral("Повышение квалификации"));
        // The two records share start date and length and differ only in the document date, which
        // therefore tells which of them was marked and copied.
        for (const char* document : {"10.03.2010", "20.04.2010"}) {
            ui::FormWindow* form = frame.addIn(list);
            type(form, "POV:DATAN", QStringLiteral("01.02.2010"));
            type(form, "POV:SROK", QStringLiteral("1"));
            type(form, "POV:DATAD", QString::fromLatin1(document));
            submit(form);
        }
        QCOMPARE(column(list, columnOf(list, "ind")), (QStringList{"0", "1"}));
        QCOMPARE(column(list, columnOf(list, "Дата", QString())), (QStringList{"10.03.2010", "20.04.2010"}));
        // The card takes the document date, 20.04.2010, and not the start date 01.02.2010 that
        // decides which training is the latest.
        QCOMPARE(date(frame.cardBuffer(card).datap), QStringLiteral("20.04.2010"));
        const auto stored = frame.of<PovyshRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 2);
        QCOMPARE(int(stored[0].srok.value()), 1);
    }

    // Postgraduate training is marked too, but the card keeps nothing of it.
    void postgraduateTrainingIsMarkedOnly() {
        Frame frame;
        specialty(frame);
        frame.card(kEmployee, "Сидорова");
        ui::FormWindow* card = frame.openCard(QStringLiteral("Сидорова"));
        // The snapshot is taken before the list is opened, so a change made by opening it would be
        // caught too.
        const KartaRecord before = frame.cardBuffer(card);
        ui::ListWindow* list = frame.openDependent(card, QStringLiteral("Профессиональная подготовка"));
        ui::FormWindow* form = frame.addIn(list);
        type(form, "POD:DATAN", QStringLiteral("01.09.2003"));
        type(form, "POD:DATAK", QStringLiteral("30.06.2005"));
        pressMore(form, "POD:SPEC");
        pick(frame, QStringLiteral("Spec"), 0);
        submit(form);
        QCOMPARE(column(list, columnOf(list, "ind")), QStringList{"1"});
        QCOMPARE(column(list, columnOf(list, "Группа спец.(Ф50)")), QStringList{"Лечебное дело"});
        const auto stored = frame.of<PodgotRecord>(kEmployee);
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(text(stored[0].spec.view()), QStringLiteral("Кардиология"));
        const KartaRecord after = frame.cardBuffer(card);
        // Comparing the whole record byte by byte catches a change in any field, including ones
        // this test does not name.
        QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
    }

    // A record without the date its list is ordered by would never be
    // listed: "Ввод" refuses it, names the date and keeps the form open;
    // with the date it is written and listed.
    void recordWithoutItsDateIsRefused_data() {
        // Qt Test pairs this slot with the test by its _data suffix and runs the test once per
        // row. The column names and types here must match the QFETCH calls there.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("history") << "Трудовая деятельность" << "TrudUp" << "TRU:DATAN" << "Дата начала";
        QTest::newRow("advanced training") << "Повышение квалификации" << "PovyshUp" << "POV:DATAN" << "Дата начала";
        QTest::newRow("postgraduate") << "Профессиональная подготовка" << "PodgotUp" << "POD:DATAN" << "Дата начала";
        QTest::newRow("attestation") << "Аттестация" << "AttestatUp" << "ATT:DATAD" << "Дата документа";
        QTest::newRow("certificate") << "Сертификаты" << "SertifikatUp" << "SER:DATAD" << "Дата выдачи";
        QTest::newRow("leave") << "Отпуска" << "OtpuskUp" << "OTP:DATANR" << "Начало периода работы";
    }
    void recordWithoutItsDateIsRefused() {
        QFETCH(QString, caption);
        QFETCH(QString, form);
        QFETCH(QString, field);
        QFETCH(QString, prompt);
        Frame frame;
        frame.card(kEmployee, "Сидорова");
        ui::ListWindow* list = frame.openDependent(frame.openCard(QStringLiteral("Сидорова")), caption);
        QVERIFY(list != nullptr);
        ui::FormWindow* f = frame.addIn(list);
        QVERIFY(f != nullptr);
        // Takes whatever messages are already waiting, so that the count of one below covers this
        // submit alone.
        takeMessages(frame);
        submit(f);
        // The same window must still be open, not a new one under the same name, because the date
        // is typed into it next.
        QCOMPARE(frame.form(form), f);
        const QStringList shown = takeMessages(frame);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(prompt), qPrintable(shown[0]));
        QCOMPARE(list->allRows(), 0);
        // Nothing else is filled in, so the date alone is enough for the record to be accepted.
        type(f, field.toStdString(), QStringLiteral("01.02.2010"));
        submit(f);
        QVERIFY(frame.form(form) == nullptr);
        QCOMPARE(list->allRows(), 1);
    }
};

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestTraining)
#include "test_training.moc"
