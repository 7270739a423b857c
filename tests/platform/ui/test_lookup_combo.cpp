// The lookup combo over a real lookup file, the locator rules and the
// ditto store.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include "platform/ui/ditto.h"
#include "platform/ui/image_control.h"
#include "platform/lists/locators.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace norvala;
using namespace norvala::ui;

// Exercises a combo box fed from a record file, then three kinds of list locator, a picture
// control and a per-form store of remembered values. Qt Test runs init() before each test slot and
// cleanup() after it, so every test gets its own temporary directory, message sink and thread
// context. The combo tests write rows with store(), build the widget with combo(), type into it
// and end the edit with leave(). Results are then read from the widget, from the messages recorded
// in the sink and from the file itself through stored().
class TestLookupCombo : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempWorkingDir> dir_;
    QString oldDir_;
    std::unique_ptr<testing::RecordingSink> sink_;
    // Built from the raw pointer of sink_, so it has to be destroyed before the sink.
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;
    ContextPtr ctx_;
    QWidget* host_ = nullptr;

    // Appends one record per text in the order given. The buffer is cleared before each insert so
    // that nothing from the previous record carries over.
    void store(const QStringList& texts) {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Gragd);
        s.open();
        for (const QString& t : texts) {
            s.clearBuffer();
            setFieldText(s, "GRA:GRAGD", toCp1251(t));
            QCOMPARE(s.insert(), dict::Level::Benign);
        }
        s.close();
    }
    QStringList stored() {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Gragd);
        s.open();
        QStringList out;
        // Reads the file from the start in order 0; if start() fails, the result is an empty list.
        if (s.start(0))
            while (s.next()) out << fromCp1251(fieldText(s, "GRA:GRAGD"));
        s.close();
        return out;
    }
    // The combo is a child of host_, which owns it, so tests never delete it. Tests call store()
    // first so that the rows exist when the combo is created.
    LookupCombo* combo() {
        auto* c = new LookupCombo(ctx_, dict::FileId::Gragd, "GRA:GRAGD", 20, host_);
        c->show();
        c->setFocus();
        return c;
    }
    // Leaves the combo, as tabbing to the next control does.
    static void leave(LookupCombo* c) {
        // sendEvent() delivers synchronously, so the lookup and any question have finished when
        // this returns. The answers must therefore be queued in the sink beforehand.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c, &out);
    }

private slots:
    void init() {
        dir_ = std::make_unique<testing::TempWorkingDir>("lookup_combo");
        sink_ = std::make_unique<testing::RecordingSink>();
        scope_ = std::make_unique<dict::ScopedMessageSink>(sink_.get());
        area_ = std::make_unique<QMdiArea>();
        area_->show();
        ctx_ = std::make_shared<files::ThreadContext>("KartaUp");
        host_ = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("KartaUp"), host_, ctx_);
    }
    void cleanup() {
        // Widgets go first, then the context, then the scope ahead of the sink it points to. The
        // directory goes last, after everything that may use files in it.
        area_.reset();
        ctx_.reset();
        scope_.reset();
        sink_.reset();
        dir_.reset();
    }

    void listHoldsTheFileValuesInStoredOrder() {
        // Россия precedes Армения to prove that the list is not sorted, and the value made of
        // three spaces must not appear in it.
        store({QStringLiteral("Россия"), QStringLiteral("Армения"), QStringLiteral("   ")});
        LookupCombo* c = combo();
        QCOMPARE(c->values(), (QStringList{QStringLiteral("Россия"), QStringLiteral("Армения")}));
        QCOMPARE(c->currentText(), QString());
    }

    void typingCompletesInUpperCaseAndSelectsTheRest() {
        store({QStringLiteral("Армения"), QStringLiteral("Россия")});
        LookupCombo* c = combo();
        // Matching ignores case: the typed "рО" finds "Россия", stays as typed, and is followed by
        // the selected remainder "ссия".
        testing::typeText(c, QStringLiteral("рО"));
        QCOMPARE(c->lineEdit()->text(), QStringLiteral("рОссия"));
        QCOMPARE(c->lineEdit()->selectedText(), QStringLiteral("ссия"));
        leave(c);
        // Leaving takes the list's value as it is written there.
        QCOMPARE(c->currentText(), QStringLiteral("Россия"));
        QVERIFY(sink_->shown.empty());
    }

    void missingValueAsksMessage5AndYesAddsIt() {
        store({QStringLiteral("Армения")});
        LookupCombo* c = combo();
        testing::typeText(c, QStringLiteral("Чехия"));
        sink_->answers = {dict::Answer::Yes};
        leave(c);
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        QCOMPARE(sink_->shown[0].number, 5);
        QCOMPARE(sink_->shown[0].kind, dict::MessageKind::Question);
        QCOMPARE(QString::fromStdString(sink_->shown[0].caption), QStringLiteral("Add New Record?"));
        QCOMPARE(c->currentText(), QStringLiteral("Чехия"));
        // Reopens the file, which proves that the record was written and not merely added to the
        // combo's list.
        QCOMPARE(stored(), (QStringList{QStringLiteral("Армения"), QStringLiteral("Чехия")}));
        QVERIFY(c->values().contains(QStringLiteral("Чехия")));
    }

    void missingValueAnsweredNoClearsTheFieldAndAddsNothing() {
        store({QStringLiteral("Армения")});
        LookupCombo* c = combo();
        testing::typeText(c, QStringLiteral("Чехия"));
        sink_->answers = {dict::Answer::No};
        leave(c);
        // The question is still asked once; only the answer differs from the Yes case.
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        QCOMPARE(c->currentText(), QString());
        QCOMPARE(stored(), QStringList{QStringLiteral("Армения")});
    }

    void locatorRules() {
        Locator step(LocatorKind::Step);
        // CP1251 uses one byte per letter, so index 0 is the whole character.
        QVERIFY(step.type(toCp1251(QStringLiteral("к"))[0]));
        QVERIFY(step.type(toCp1251(QStringLiteral("л"))[0]));
        QCOMPARE(fromCp1251(step.text()), QStringLiteral("л"));  // one character only
        // Reaching means sorting at or after the typed text, ignoring case: "Латвия" starts with
        // the typed letter, while "Китай" sorts before it.
        QVERIFY(step.reaches(toCp1251(QStringLiteral("Латвия"))));
        QVERIFY(!step.reaches(toCp1251(QStringLiteral("Китай"))));

        Locator filter(LocatorKind::Filter);
        QVERIFY(filter.accepts("anything"));
        // The trailing space counts as text: "ив " matches the start of "ИВ Анов" but not
        // "Иванов". Once backspace() removes it, "ив" matches both spellings of the surname below.
        for (char ch : toCp1251(QStringLiteral("ив "))) filter.type(ch);
        QVERIFY(filter.accepts(toCp1251(QStringLiteral("ИВ Анов"))));
        QVERIFY(!filter.accepts(toCp1251(QStringLiteral("Иванов"))));
        QVERIFY(filter.backspace());
        QVERIFY(filter.accepts(toCp1251(QStringLiteral("Иванов"))));
        QVERIFY(filter.accepts(toCp1251(QStringLiteral("ивАНОВА"))));
        // Typing past the limit leaves the text at kMaxLength characters.
        for (int i = 0; i < 50; ++i) filter.type('a');
        QCOMPARE(int(filter.text().size()), Locator::kMaxLength);
        QVERIFY(!filter.type('\t'));  // control characters are not text

        Locator entry(LocatorKind::Entry);
        for (char ch : toCp1251(QStringLiteral("пет"))) entry.type(ch);
        // "Петров" begins with "пет" and "Сидоров" sorts after it, so both are reached. "Павлов"
        // is not, because "а" sorts before "е" in the second letter.
        QVERIFY(entry.reaches(toCp1251(QStringLiteral("Петров"))));
        QVERIFY(entry.reaches(toCp1251(QStringLiteral("Сидоров"))));
        QVERIFY(!entry.reaches(toCp1251(QStringLiteral("Павлов"))));
    }

    void imageControlShowsAReadableFileAndNothingElse() {
        ImageControl image;
        image.resize(80, 100);
        image.setFileName(QString());
        QVERIFY(!image.hasPicture());
        const QString png = QString::fromStdString(dir_->file("photo.png"));
        QImage img(40, 60, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        QVERIFY(img.save(png));
        image.setFileName(png);
        QVERIFY(image.hasPicture());
        QVERIFY(!image.pixmap().isNull());
        // Only the upper bounds are checked, so the 40 by 60 source may be shown at any size that
        // fits the 80 by 100 control.
        QVERIFY(image.pixmap().width() <= 80 && image.pixmap().height() <= 100);
        // A damaged file and a missing one show no picture.
        const QString bad = QString::fromStdString(dir_->file("bad.jpg"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        // The same control still holds the good picture here, so a failed load must also drop the
        // previous image.
        image.setFileName(bad);
        QVERIFY(!image.hasPicture());
        QVERIFY(image.pixmap().isNull());
        image.setFileName(QString::fromStdString(dir_->file("gone.jpg")));
        QVERIFY(!image.hasPicture());
    }

    void dittoKeepsOneValuePerFormAndField() {
        // The store is reached through static calls and is not part of the fixture, so init() does
        // not reset it.
        Ditto::clear();
        QCOMPARE(Ditto::recall(QStringLiteral("GragdUp"), QStringLiteral("GRA:GRAGD")), QString());
        Ditto::remember(QStringLiteral("GragdUp"), QStringLiteral("GRA:GRAGD"), QStringLiteral("Литва"));
        Ditto::remember(QStringLiteral("GragdUp"), QStringLiteral("GRA:GRAGD"), QStringLiteral("Латвия"));
        Ditto::remember(QStringLiteral("NaciUp"), QStringLiteral("NAC:NACI"), QStringLiteral("русский"));
        // The second value replaced "Литва", and both parts of the key match regardless of case.
        QCOMPARE(Ditto::recall(QStringLiteral("gragdup"), QStringLiteral("gra:gragd")), QStringLiteral("Латвия"));
        // Form and field together make the key: each was used above, but never as this pair, so
        // the result is empty.
        QCOMPARE(Ditto::recall(QStringLiteral("NaciUp"), QStringLiteral("GRA:GRAGD")), QString());
    }
};

QTEST_MAIN(TestLookupCombo)
#include "test_lookup_combo.moc"
