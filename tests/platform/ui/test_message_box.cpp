// The message-box sink: buttons by kind, answers through the callback, no
// nested event loop; and the code page 1251 conversion of its texts.
#include <QPushButton>
#include <QTest>

#include <optional>
#include <vector>

#include "platform/ui/message_box.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using namespace norvala::ui;

// Shows messages by number through a QtMessageSink and checks the box a user would see and the
// level the callback gets. The tests that show a box first put their sink in force with a
// ScopedMessageSink, then call showMessage, take the box from the sink or from the list of open
// ones, and click or press a key. showMessage returns before there is an answer, so answers land
// in locals captured by reference and are checked both before and after the click. The last test
// needs no box: it checks the code page conversion alone.
class TestMessageBox : public QObject {
    Q_OBJECT

    static QPushButton* button(QMessageBox* box, const QString& text) {
        // The whole label must match, ampersand included: a button labelled "&Yes" is not found as
        // "Yes".
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return qobject_cast<QPushButton*>(b);
        return nullptr;
    }

private slots:
    // QtTest runs this after each test function, also after one that a failed check ended early
    // with its box still open.
    void cleanup() {
        for (QMessageBox* b : testing::openMessageBoxes()) b->close();
        // fatalEndsOnlyAfterOk installs a handler that refers to a local of that test, so the
        // handler must not outlive it.
        dict::setFatalHandler({});
    }

    void noticeHasOkAndAnswersWhenClicked() {
        QWidget frame;
        frame.show();
        QtMessageSink sink(&frame);
        dict::ScopedMessageSink scope(&sink);
        std::optional<dict::Level> level;
        dict::MessageArgs args;
        args.message = "Shtat";
        // args.message fills the gap in the text of message 24: "Shtat" gives "The Procedure Shtat
        // has not been defined."
        dict::showMessage(24, args, [&](dict::Level l) { level = l; });
        // Nothing answered yet: the caller goes on in the callback.
        QVERIFY(!level.has_value());
        QMessageBox* box = sink.lastBox();
        QVERIFY(box != nullptr);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Procedure not defined"));
        QCOMPARE(box->text(), QStringLiteral("The Procedure Shtat has not been defined."));
        QCOMPARE(box->buttons().size(), 1);
        QPushButton* ok = button(box, QStringLiteral("OK"));
        QVERIFY(ok != nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Comparing with a filled optional also fails when the callback never ran.
        QCOMPARE(level, std::optional(dict::Level::Notify));
    }

    void questionYesPreselectedEscapeSaysNo() {
        QtMessageSink sink;
        dict::ScopedMessageSink scope(&sink);
        std::optional<dict::Level> level;
        dict::showMessage(9, {}, [&](dict::Level l) { level = l; });
        QMessageBox* box = sink.lastBox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->buttons().size(), 2);
        QPushButton* yes = button(box, QStringLiteral("Yes"));
        QVERIFY(yes != nullptr);
        QVERIFY(button(box, QStringLiteral("No")) != nullptr);
        // Enter therefore confirms, while Escape below counts as No and arrives as Level::Cancel.
        QCOMPARE(box->defaultButton(), yes);
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(level, std::optional(dict::Level::Cancel));

        // Without the reset, the Cancel from the first question would still be there if the second
        // callback never ran.
        level.reset();
        dict::showMessage(33, {}, [&](dict::Level l) { level = l; });
        QTest::mouseClick(button(sink.lastBox(), QStringLiteral("Yes")), Qt::LeftButton);
        QCOMPARE(level, std::optional(dict::Level::Benign));
    }

    // One box at a time: a question that comes while a notice is open waits
    // until the notice has been read, and then appears by itself.
    void messagesWaitForTheBoxBefore() {
        QWidget frame;
        frame.show();
        QtMessageSink sink(&frame);
        dict::ScopedMessageSink scope(&sink);
        std::vector<int> answered;
        dict::showMessage(11, {}, [&](dict::Level) { answered.push_back(11); });
        // The sign records the answer: 33 for Yes, -33 for anything else, so one vector shows both
        // the order and the choice.
        dict::showMessage(33, {}, [&](dict::Level l) { answered.push_back(l == dict::Level::Benign ? 33 : -33); });
        // Gives a second box the chance to appear, so that finding just one afterwards means
        // something.
        QCoreApplication::processEvents();
        auto boxes = testing::openMessageBoxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("Record was not deleted"));
        QCOMPARE(sink.waiting(), std::size_t(1));
        QTest::mouseClick(button(boxes[0], QStringLiteral("OK")), Qt::LeftButton);
        QCoreApplication::processEvents();
        boxes = testing::openMessageBoxes();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("Record Delete Error"));
        QCOMPARE(sink.waiting(), std::size_t(0));
        // The second box is open by now, but only the notice has been answered.
        QCOMPARE(answered, std::vector<int>{11});
        QTest::mouseClick(button(boxes[0], QStringLiteral("No")), Qt::LeftButton);
        QCOMPARE(answered, (std::vector<int>{11, -33}));
        QCoreApplication::processEvents();
        QVERIFY(testing::openMessageBoxes().empty());
    }

    void fatalEndsOnlyAfterOk() {
        QtMessageSink sink;
        dict::ScopedMessageSink scope(&sink);
        int fatal = 0;
        dict::setFatalHandler([&](int n) { fatal = n; });
        dict::MessageArgs args;
        args.file = "karta";
        args.errorText = "Disk full";
        dict::showMessage(10, args);
        QMessageBox* box = sink.lastBox();
        QCOMPARE(box->text(),
                 QStringLiteral("Error: (Disk full) creating karta.  Press OK to end this application"));
        // The box is open and the handler has not run; it gets the message number, 10, only after
        // the click.
        QCOMPARE(fatal, 0);
        QTest::mouseClick(button(box, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(fatal, 10);
    }

    void cyrillicTextsShowAsTheyAre() {
        QtMessageSink sink;
        dict::ScopedMessageSink scope(&sink);
        dict::MessageArgs args;
        // Message arguments are bytes in code page 1251, and the sink has to decode them before Qt
        // shows them.
        args.message = toCp1251(QStringLiteral("Ёлка №1"));
        dict::showMessage(24, args);
        QCOMPARE(sink.lastBox()->text(), QStringLiteral("The Procedure Ёлка №1 has not been defined."));
    }

    void cp1251RoundTripsEveryByte() {
        std::string all;
        // The string starts with a zero byte, so a conversion that stopped at a terminator would
        // fail here.
        for (int b = 0; b < 256; ++b) all += char(b);
        QCOMPARE(toCp1251(fromCp1251(all)), all);
        QCOMPARE(fromCp1251("\xC0\xFF\xA8\xB8"), QStringLiteral("АяЁё"));
        // A character that code page 1251 lacks becomes a question mark.
        QCOMPARE(toCp1251(QStringLiteral("中")), std::string("?"));
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
