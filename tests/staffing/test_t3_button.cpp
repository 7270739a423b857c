// "Т-3" of the staffing table: the preview of the unified staffing form
// opens over the window with every post and its rates, and the table
// comes back when the preview closes.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/report/preview.h"
#include "reports/personnel_forms.h"
#include "tests/staffing/support_frame.h"

using namespace staffing_test;

// Qt Test calls init before and cleanup after each test slot, so a test starts with a new Frame
// and leaves none of its records or windows to the next.
class T3Button : public QObject {
    Q_OBJECT
    std::unique_ptr<Frame> f_;

private slots:
    void init() { f_ = std::make_unique<Frame>(); }
    void cleanup() { f_.reset(); }

    void previewShowsEveryPostWithItsRates() {
        const int64_t surgery = f_->records->subdivision("Хирургический корпус");
        const int64_t clinic = f_->records->subdivision("Поликлиника");
        const int64_t ward = f_->records->department(surgery, "Хирургическое отделение");
        const int64_t desk = f_->records->department(clinic, "Регистратура");
        // The rates are 4, 6 and 2, spread over two subdivisions, so the total below comes to 12
        // only if the posts of both are summed.
        f_->records->post(ward, "Врач-хирург", 4);
        f_->records->post(ward, "Медицинская сестра", 6);
        f_->records->post(desk, "Регистратор", 2);
        ShtatLists* w = f_->startShtat();
        QVERIFY(w != nullptr);
        Frame::flush();
        // Stays null when no extra button has the caption, and the check after the loop then ends
        // the test before the click.
        QPushButton* button = nullptr;
        for (QPushButton* b : w->list->extraButtons())
            if (b->text() == QStringLiteral("Т-3")) button = b;
        QVERIFY(button != nullptr);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        button->click();
        Frame::flush();
        // The search goes through the children of area at any depth. The exact count of one also
        // catches a click that opens two previews.
        auto previews = f_->area.findChildren<report::PreviewWindow*>();
        QCOMPARE(previews.size(), qsizetype(1));
        report::PreviewWindow* preview = previews.front();
        QTRY_VERIFY(preview->isVisible());
        QCOMPARE(preview->document().pageCount(), 1);
        const QStringList t = reports::pageTexts(preview->document(), 0);
        QVERIFY(t.contains(QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ")));
        for (const char* post : {"Врач-хирург", "Медицинская сестра", "Регистратор"})
            QVERIFY2(t.contains(QString::fromUtf8(post)), post);
        // indexOf gives -1 for a missing label, and total + 1 would then read the first text of
        // the page. The sum, 4 + 6 + 2 = 12, must directly follow its label in the list of texts.
        const int total = int(t.indexOf(QStringLiteral("ИТОГО")));
        QVERIFY(total > 0);
        QCOMPARE(t.at(total + 1), QStringLiteral("12"));
        // The table waits while its preview is open, and is back after.
        QVERIFY(!w->list->isEnabled() || !f_->window(QStringLiteral("Shtat"))->isEnabled());
        preview->closeButton()->click();
        Frame::flush();
        // QTRY_VERIFY keeps the event loop running until the condition holds or its time is up, so
        // the window may be enabled a little after the flush.
        QTRY_VERIFY(f_->window(QStringLiteral("Shtat"))->isEnabled());
        QVERIFY(w->list->isEnabled());
    }
};

QTEST_MAIN(T3Button)
#include "test_t3_button.moc"
