// The file layer's questions through the program's own message boxes,
// answered later, as a clerk answers them: a click on the box's button after
// the event loop has run. A delete that fails shows its notice (message 11)
// and asks message 33 only once the notice has been read; "Yes" tries again,
// "No" keeps the record. Numbering that fails asks message 32: "Yes" tries
// again and the form opens on the number taken, "No" abandons the insert
// and opens no form.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <optional>

#include "dictionary/access.h"
#include "platform/ui/form_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace norvala;
using namespace norvala::ui;

namespace {

// The one visible box (null when there is none or more than one).
QMessageBox* theBox() {
    QCoreApplication::processEvents();
    const auto boxes = testing::openMessageBoxes();
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

void click(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    }
    QFAIL(qPrintable("no button " + text));
}

}  // namespace

class TestQuestionFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempWorkingDir> dir_;
    std::unique_ptr<QtMessageSink> sink_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;
    ContextPtr ctx_;
    QWidget* host_ = nullptr;

    // A subdivision with one department; the department's position in
    // department, the subdivision's returned.
    RecordPos storeSubdivision(RecordPos& department) {
        RecordSource& s = recordSource(*ctx_, dict::FileId::Bolnica);
        s.open();
        s.clearBuffer();
        setFieldText(s, "BOL:NUM", "1");
        setFieldText(s, "BOL:NOM", "Stationar");
        if (s.insert() != dict::Level::Benign) return 0;
        const RecordPos pos = s.position();
        RecordSource& d = recordSource(*ctx_, dict::FileId::Otdeleni);
        d.clearBuffer();
        setFieldText(d, "OTD:NUM", "1");
        setFieldText(d, "OTD:NUMO", "1");
        setFieldText(d, "OTD:NOM", "Therapy");
        if (d.insert() != dict::Level::Benign) return 0;
        department = d.position();
        s.close();
        return pos;
    }
    // Another station holds the department, so the cascade cannot delete
    // it.
    struct Holder {
        files::ThreadContext context{"Other"};
        dict::FileAccess& file = dict::access(dict::FileId::Otdeleni);
        explicit Holder(RecordPos pos) {
            file.open(context);
            file.use(context);
            // The hold takes the record read next.
            held = file.file(context).hold(0) == 0 && file.file(context).getAt(pos) == 0;
        }
        void release() { file.file(context).release(); }
        ~Holder() {
            release();
            file.close(context);
        }
        bool held = false;
    };
    int64_t records(dict::FileId file) {
        files::ThreadContext c("Count");
        RecordSource& s = recordSource(c, file);
        s.open();
        int64_t n = 0;
        s.start(0);
        while (s.next()) ++n;
        s.close();
        return n;
    }
    FormWindow* openForm() {
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* f = qobject_cast<FormWindow*>(s->widget()); f && s->isVisible()) return f;
        return nullptr;
    }
    std::shared_ptr<FormSpec> kartaForm() {
        auto form = std::make_shared<FormSpec>();
        form->procedure = QStringLiteral("KartaTestUp");
        form->file = dict::FileId::Karta;
        form->tabs.push_back({QString(), {FieldSpec::of(QStringLiteral("Фамилия:"), "KAR:FAM")}});
        return form;
    }

private slots:
    void init() {
        dir_ = std::make_unique<testing::TempWorkingDir>("question_flow");
        area_ = std::make_unique<QMdiArea>();
        area_->resize(900, 700);
        area_->show();
        sink_ = std::make_unique<QtMessageSink>(area_.get());
        scope_ = std::make_unique<dict::ScopedMessageSink>(sink_.get());
        ctx_ = std::make_shared<files::ThreadContext>("Shtat");
        host_ = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("Shtat"), host_, ctx_);
    }
    void cleanup() {
        for (QMessageBox* b : testing::openMessageBoxes()) b->done(0);
        QCoreApplication::processEvents();
        area_.reset();
        ctx_.reset();
        scope_.reset();
        sink_.reset();
        dict::tearDown();
        dir_.reset();
    }

    // Another station holds the record; the delete fails, says so, and asks
    // whether to try again only after the notice has been read.
    void failedDeleteAsksAgainAfterItsNotice_data() {
        QTest::addColumn<bool>("again");
        QTest::newRow("Yes, once the other station let go") << true;
        QTest::newRow("No") << false;
    }
    void failedDeleteAsksAgainAfterItsNotice() {
        QFETCH(bool, again);
        RecordPos department = 0;
        const RecordPos pos = storeSubdivision(department);
        QVERIFY(pos > 0);
        Holder held(department);
        QVERIFY(held.held);

        std::optional<Response> got;
        deleteRecord(ctx_, dict::FileId::Bolnica, pos, [&](Response r) { got = r; });
        QVERIFY(!got);
        QMessageBox* notice = theBox();
        QVERIFY(notice != nullptr);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Record was not deleted"));
        QVERIFY2(notice->text().contains(QStringLiteral("otdelenie")), qPrintable(notice->text()));
        // The question waits for the notice.
        QCOMPARE(sink_->waiting(), std::size_t(0));
        QTest::qWait(20);
        QCOMPARE(theBox(), notice);
        click(notice, QStringLiteral("OK"));
        QVERIFY(!got);

        QMessageBox* question = theBox();
        QVERIFY(question != nullptr);
        QCOMPARE(question->windowTitle(), QStringLiteral("Record Delete Error"));
        if (again) held.release();
        QTest::qWait(20);
        QVERIFY(!got);  // nothing decided before the clerk answers
        QCOMPARE(records(dict::FileId::Bolnica), int64_t(1));
        click(question, again ? QStringLiteral("Yes") : QStringLiteral("No"));

        QVERIFY(got.has_value());
        QCOMPARE(*got, again ? Response::Completed : Response::Cancelled);
        QVERIFY(theBox() == nullptr);
        QVERIFY(testing::openMessageBoxes().empty());
        QCOMPARE(records(dict::FileId::Bolnica), int64_t(again ? 0 : 1));
        QCOMPARE(records(dict::FileId::Otdeleni), int64_t(again ? 0 : 1));
    }

    // "Yes" to the delete question that fails again asks again: the answer
    // given is the one acted on, each time.
    void deleteThatKeepsFailingAsksEachTime() {
        RecordPos department = 0;
        const RecordPos pos = storeSubdivision(department);
        Holder held(department);
        QVERIFY(held.held);
        std::optional<Response> got;
        deleteRecord(ctx_, dict::FileId::Bolnica, pos, [&](Response r) { got = r; });
        for (int round = 0; round < 2; ++round) {
            QMessageBox* notice = theBox();
            QVERIFY(notice != nullptr);
            QCOMPARE(notice->windowTitle(), QStringLiteral("Record was not deleted"));
            click(notice, QStringLiteral("OK"));
            QMessageBox* question = theBox();
            QVERIFY(question != nullptr);
            QCOMPARE(question->windowTitle(), QStringLiteral("Record Delete Error"));
            click(question, round == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
        QCOMPARE(got, std::optional<Response>(Response::Cancelled));
        QCOMPARE(records(dict::FileId::Bolnica), int64_t(1));
    }

    // The card with the highest number leaves no next one: numbering fails
    // three times and message 32 asks. The form opens only on a number.
    void failedNumberingAsksBeforeTheFormOpens_data() {
        QTest::addColumn<bool>("again");
        QTest::newRow("Yes, once a number is free") << true;
        QTest::newRow("No") << false;
    }
    void failedNumberingAsksBeforeTheFormOpens() {
        QFETCH(bool, again);
        RecordSource& karta = recordSource(*ctx_, dict::FileId::Karta);
        karta.open();
        karta.clearBuffer();
        setFieldText(karta, "KAR:NUM", "9999999");
        setFieldText(karta, "KAR:FAM", "Last");
        QCOMPARE(karta.insert(), dict::Level::Benign);
        const RecordPos last = karta.position();

        std::optional<Response> got;
        callForm(host_, kartaForm(), Request::Insert, [&](Response r) { got = r; });
        QMessageBox* question = theBox();
        QVERIFY(question != nullptr);
        QCOMPARE(question->windowTitle(), QStringLiteral("Auto Increment Error"));
        QVERIFY(openForm() == nullptr);
        QTest::qWait(20);
        QVERIFY(!got);
        QVERIFY(openForm() == nullptr);
        if (again) {
            // Another station takes the last card away meanwhile.
            files::ThreadContext other("Other");
            QCOMPARE(dict::relation(dict::FileId::Karta).open(other), dict::Level::Benign);
            QCOMPARE(dict::relation(dict::FileId::Karta).removeAt(other, last), dict::Level::Benign);
            dict::relation(dict::FileId::Karta).close(other);
        }
        click(question, again ? QStringLiteral("Yes") : QStringLiteral("No"));
        QVERIFY(theBox() == nullptr);

        FormWindow* form = openForm();
        if (!again) {
            QVERIFY(form == nullptr);
            QCOMPARE(got, std::optional<Response>(Response::Cancelled));
            QCOMPARE(records(dict::FileId::Karta), int64_t(1));
            QCOMPARE(fieldText(karta, "KAR:NUM"), std::string("9999999"));  // the buffer as before
            karta.close();
            return;
        }
        QVERIFY(form != nullptr);
        QVERIFY(!got);
        QVERIFY(karta.primedRecord() > 0);
        QCOMPARE(fieldText(karta, "KAR:NUM"), std::string("1"));
        testing::typeText(qobject_cast<QLineEdit*>(form->control("KAR:FAM")), QStringLiteral("Иванов"));
        form->accept();
        QVERIFY(theBox() == nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(got, std::optional<Response>(Response::Completed));
        QCOMPARE(records(dict::FileId::Karta), int64_t(1));
        QVERIFY(karta.fetch(karta.position()));
        QCOMPARE(fieldText(karta, "KAR:NUM"), std::string("1"));
        QCOMPARE(fieldText(karta, "KAR:FAM"), toCp1251(QStringLiteral("Иванов")));
        karta.close();
    }
};

QTEST_MAIN(TestQuestionFlow)
#include "test_question_flow.moc"
