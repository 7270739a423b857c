// The update form over a real file, through its widgets: what each entry
// lets the clerk type, what is read back or refused (with which message),
// what Enter does, and how a fixed drop-down keeps a stored text outside
// its choices. RABOTA serves as the file: it has a BYTE, whole and
// fractional DECIMALs, dates and texts.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "dictionary/field_access.h"
#include "platform/files/globals.h"
#include "platform/ui/form_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using namespace norvala::ui;

namespace {

// The form over RABOTA: every kind of number entry, a date, a text, a
// fixed drop-down, a check box.
std::shared_ptr<FormSpec> rabotaForm() {
    auto form = std::make_shared<FormSpec>();
    form->procedure = QStringLiteral("RabotaTestUp");
    form->file = dict::FileId::Rabota;
    FieldSpec ind = FieldSpec::of(QStringLiteral("Признак:"), "RAB:IND", ControlKind::Number);
    ind.digits = 2;  // a BYTE shown in two digits: 0..99
    FieldSpec tarif = FieldSpec::of(QStringLiteral("Тариф:"), "RAB:TARIF", ControlKind::Number);
    tarif.digits = 7;
    tarif.places = 2;
    FieldSpec str = FieldSpec::of(QStringLiteral("Строка:"), "RAB:STR", ControlKind::Number);
    str.digits = 3;
    str.lowest = 0;
    str.blankWhenZero = true;
    // A plain entry on a DECIMAL(3,0): what the field holds, sign included.
    FieldSpec razrad = FieldSpec::of(QStringLiteral("Разряд:"), "RAB:RAZRAD");
    FieldSpec data = FieldSpec::of(QStringLiteral("Дата:"), "RAB:DATA", ControlKind::Date);
    FieldSpec prof = FieldSpec::of(QStringLiteral("Профессия:"), "RAB:PROF");
    FieldSpec fit = FieldSpec::of(QStringLiteral("Соответствие:"), "RAB:SOOTVETSTVEI", ControlKind::DropList);
    fit.options = {{QStringLiteral("да"), {}}, {QStringLiteral("нет"), {}}};
    form->tabs.push_back({QStringLiteral("Главная"), {ind, tarif, str, razrad, data, prof, fit}});
    return form;
}

}  // namespace

class TestFormWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString oldDir_;
    std::unique_ptr<testing::RecordingSink> sink_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
    std::unique_ptr<QMdiArea> area_;
    ContextPtr ctx_;
    QWidget* host_ = nullptr;
    Response response_ = Response::Cancelled;
    bool done_ = false;

    RecordSource& rabota() { return recordSource(*ctx_, dict::FileId::Rabota); }

    FormWindow* openForm(std::shared_ptr<const FormSpec> spec, Request request) {
        done_ = false;
        callForm(host_, std::move(spec), request, [this](Response r) {
            response_ = r;
            done_ = true;
        });
        flush();  // the form's first focus is given once it shows
        for (QMdiSubWindow* s : area_->subWindowList())
            if (auto* f = qobject_cast<FormWindow*>(s->widget()); f && s->isVisible()) return f;
        return nullptr;
    }
    static QLineEdit* edit(FormWindow* f, const char* field) { return qobject_cast<QLineEdit*>(f->control(field)); }
    static void flush() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The RABOTA records in the file, as the texts of one field.
    std::vector<std::string> inFile(const char* field) {
        std::vector<std::string> out;
        RecordSource& s = rabota();
        const std::vector<uint8_t> keep = s.copyBuffer();
        if (s.start(0))
            while (s.next()) out.push_back(fieldText(s, field));
        s.setBuffer(keep);
        return out;
    }
    // A record of RABOTA written directly, read back into the buffer.
    void storeRecord(const char* field, const QString& text) {
        RecordSource& s = rabota();
        s.clearBuffer();
        setFieldText(s, "RAB:NUM", "1");
        setFieldText(s, "RAB:PROF", toCp1251(QStringLiteral("Врач")));
        QVERIFY(setFieldText(s, field, toCp1251(text)));
        QCOMPARE(s.insert(), dict::Level::Benign);
        QVERIFY(s.start(0));
        QVERIFY(s.next());
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        sink_ = std::make_unique<testing::RecordingSink>();
        scope_ = std::make_unique<dict::ScopedMessageSink>(sink_.get());
        area_ = std::make_unique<QMdiArea>();
        area_->resize(900, 700);
        area_->show();
        ctx_ = std::make_shared<files::ThreadContext>("Rabota");
        globals::resetProgramVariables();
        host_ = new QWidget;
        openProcedureWindow(area_.get(), QStringLiteral("Rabota"), host_, ctx_);
        rabota().open();
    }
    void cleanup() {
        rabota().close();
        area_.reset();
        ctx_.reset();
        scope_.reset();
        sink_.reset();
        QDir::setCurrent(oldDir_);
        dir_.reset();
    }

    // Keys the field cannot hold are refused as they are typed.
    void entriesTakeOnlyWhatTheFieldCanHold_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("byte: no sign") << "RAB:IND" << "-5" << "5";
        QTest::newRow("byte: no separator") << "RAB:IND" << "2,5" << "25";
        QTest::newRow("byte: no letters") << "RAB:IND" << "ab" << "";
        QTest::newRow("byte: Cyrillic letters") << "RAB:IND" << "а1б" << "1";
        QTest::newRow("byte: two digits") << "RAB:IND" << "123" << "12";
        QTest::newRow("row: never negative") << "RAB:STR" << "-5" << "5";
        QTest::newRow("row: letters") << "RAB:STR" << "1x2y" << "12";
        QTest::newRow("tariff: sign and places") << "RAB:TARIF" << "-12,345" << "-12,34";
        QTest::newRow("tariff: one point") << "RAB:TARIF" << "1.5.0" << "1.50";
        QTest::newRow("tariff: a sign only first") << "RAB:TARIF" << "1-2" << "12";
        QTest::newRow("decimal entry: its sign") << "RAB:RAZRAD" << "-5x" << "-5";
        QTest::newRow("decimal entry: no places") << "RAB:RAZRAD" << "1,5" << "15";
        QTest::newRow("date: points put in") << "RAB:DATA" << "05032002" << "05.03.2002";
        QTest::newRow("date: letters") << "RAB:DATA" << "5 марта" << "5";
        QTest::newRow("date: no month 13") << "RAB:DATA" << "01132002" << "01.12.002";
        QTest::newRow("text: anything") << "RAB:PROF" << "Врач-1" << "Врач-1";
    }
    void entriesTakeOnlyWhatTheFieldCanHold() {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        FormWindow* f = openForm(rabotaForm(), Request::Insert);
        QVERIFY(f != nullptr);
        QLineEdit* e = edit(f, field.toLatin1().constData());
        QVERIFY(e != nullptr);
        e->clear();  // a new record shows 0 where zero is not blank
        testing::typeText(e, keys);
        QCOMPARE(e->text(), shown);
        f->cancelButton()->click();
        flush();
    }

    // What reaches the entry some other way (a recalled or pasted value) is
    // read back exactly or refused with the range message naming the
    // field's real bounds; nothing is rounded and a refused form writes
    // nothing.
    void valuesAreReadExactlyOrRefusedWithTheRange_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");   // empty: refused
        QTest::addColumn<QString>("message");  // the text of message 16
        QTest::newRow("byte 7") << "RAB:IND" << "7" << "7" << "";
        QTest::newRow("byte 2,5") << "RAB:IND" << "2,5" << ""
                                  << "The value of RAB:IND must be between 0 and 99.";
        QTest::newRow("byte 0,5") << "RAB:IND" << "0,5" << ""
                                  << "The value of RAB:IND must be between 0 and 99.";
        QTest::newRow("byte -5") << "RAB:IND" << "-5" << "" << "The value of RAB:IND must be between 0 and 99.";
        QTest::newRow("byte ab") << "RAB:IND" << "ab" << "" << "The value of RAB:IND must be between 0 and 99.";
        QTest::newRow("tariff 1,25") << "RAB:TARIF" << "1,25" << "1.25" << "";
        QTest::newRow("tariff 1,255") << "RAB:TARIF" << "1,255" << ""
                                      << "The value of RAB:TARIF must be between -99999.99 and 99999.99.";
        QTest::newRow("row -5") << "RAB:STR" << "-5" << "" << "The value of RAB:STR must be between 0 and 999.";
        QTest::newRow("decimal entry -5") << "RAB:RAZRAD" << "-5" << "-5" << "";
        QTest::newRow("decimal entry 1.5") << "RAB:RAZRAD" << "1.5" << ""
                                           << "The value of RAB:RAZRAD must be between -999 and 999.";
        QTest::newRow("no such day") << "RAB:DATA" << "31.02.2002" << ""
                                     << "The value of RAB:DATA must be between 29.12.1800 and 31.12.9999.";
        QTest::newRow("no date") << "RAB:DATA" << "" << "" << "";
    }
    void valuesAreReadExactlyOrRefusedWithTheRange() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        FormWindow* f = openForm(rabotaForm(), Request::Insert);
        QVERIFY(f != nullptr);
        const QByteArray label = field.toLatin1();
        testing::typeText(edit(f, "RAB:PROF"), QStringLiteral("Врач"));
        edit(f, label.constData())->setText(text);
        QTest::keyClick(edit(f, label.constData()), Qt::Key_Return);
        flush();
        if (message.isEmpty()) {
            QVERIFY(sink_->shown.empty());
            QVERIFY(done_);
            QCOMPARE(response_, Response::Completed);
            QCOMPARE(inFile(label.constData()), std::vector<std::string>{stored.toStdString()});
        } else {
            QCOMPARE(sink_->shown.size(), std::size_t(1));
            QCOMPARE(sink_->shown.front().number, 16);
            QCOMPARE(QString::fromStdString(sink_->shown.front().text), message);
            QVERIFY(!done_);  // the form stays open on the refused field
            QCOMPARE(f->focusWidget(), f->control(label.constData()));
            QVERIFY(inFile(label.constData()).empty());
            f->cancelButton()->click();
            flush();
        }
    }

    // Enter presses "Ввод" wherever no control keeps it for itself.
    void enterInAnEntryPressesTheDefaultButton_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("text, Return") << "RAB:PROF" << int(Qt::Key_Return);
        QTest::newRow("number, keypad Enter") << "RAB:IND" << int(Qt::Key_Enter);
        QTest::newRow("date") << "RAB:DATA" << int(Qt::Key_Return);
        QTest::newRow("drop-down, closed") << "RAB:SOOTVETSTVEI" << int(Qt::Key_Return);
    }
    void enterInAnEntryPressesTheDefaultButton() {
        QFETCH(QString, field);
        QFETCH(int, key);
        FormWindow* f = openForm(rabotaForm(), Request::Insert);
        QVERIFY(f != nullptr);
        QVERIFY(f->okButton()->isDefault());
        testing::typeText(edit(f, "RAB:PROF"), QStringLiteral("Врач-хирург"));
        testing::typeText(edit(f, "RAB:IND"), QStringLiteral("1"));
        QWidget* w = f->control(field.toLatin1().constData());
        w->setFocus();
        const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(w, Qt::Key(key), mods);
        flush();
        QVERIFY(done_);
        QCOMPARE(response_, Response::Completed);
        QCOMPARE(inFile("RAB:PROF"), std::vector<std::string>{toCp1251(QStringLiteral("Врач-хирург"))});
        QCOMPARE(inFile("RAB:IND"), std::vector<std::string>{"1"});
    }

    void enterStaysWithControlsThatUseIt() {
        auto spec = rabotaForm();
        // A multi-line entry (as a memo is) among the form's controls.
        spec->onOpen = [](FormWindow& form) {
            auto* memo = new QPlainTextEdit(&form);
            memo->setObjectName(QStringLiteral("memo"));
            memo->show();
        };
        FormWindow* f = openForm(spec, Request::Insert);
        QVERIFY(f != nullptr);
        testing::typeText(edit(f, "RAB:PROF"), QStringLiteral("Врач"));
        auto* memo = f->findChild<QPlainTextEdit*>(QStringLiteral("memo"));
        memo->setFocus();
        testing::typeText(memo, QStringLiteral("а"));
        QTest::keyClick(memo, Qt::Key_Return);
        testing::typeText(memo, QStringLiteral("б"));
        flush();
        QVERIFY(!done_);
        QCOMPARE(memo->toPlainText(), QStringLiteral("а\nб"));

        // An open drop-down takes Enter for its item; the form stays.
        auto* fit = qobject_cast<QComboBox*>(f->control("RAB:SOOTVETSTVEI"));
        fit->setFocus();
        fit->showPopup();
        QTRY_VERIFY(fit->view()->isVisible());
        fit->view()->setCurrentIndex(fit->model()->index(1, 0));
        QTest::keyClick(fit->view(), Qt::Key_Return);
        flush();
        QTRY_VERIFY(!fit->view()->isVisible());
        QCOMPARE(fit->currentText(), QStringLiteral("нет"));
        QVERIFY(!done_);

        // Enter on a focused button presses that button, not "Ввод".
        f->cancelButton()->setFocus();
        QTest::keyClick(f->cancelButton(), Qt::Key_Return);
        flush();
        QVERIFY(done_);
        QCOMPARE(response_, Response::Cancelled);
        QVERIFY(inFile("RAB:PROF").empty());
    }

    void enterOnARefusedValueKeepsTheFormOpen() {
        FormWindow* f = openForm(rabotaForm(), Request::Insert);
        QVERIFY(f != nullptr);
        testing::typeText(edit(f, "RAB:DATA"), QStringLiteral("3102200"));
        testing::typeText(edit(f, "RAB:DATA"), QStringLiteral("2"));
        QCOMPARE(edit(f, "RAB:DATA")->text(), QStringLiteral("31.02.2002"));
        QTest::keyClick(edit(f, "RAB:DATA"), Qt::Key_Return);
        flush();
        QVERIFY(!done_);
        QCOMPARE(sink_->shown.size(), std::size_t(1));
        QCOMPARE(sink_->shown.front().number, 16);
        // Emptied, the date is no date and the form saves.
        edit(f, "RAB:DATA")->selectAll();
        QTest::keyClick(edit(f, "RAB:DATA"), Qt::Key_Backspace);
        QCOMPARE(edit(f, "RAB:DATA")->text(), QString());
        QTest::keyClick(edit(f, "RAB:DATA"), Qt::Key_Return);
        flush();
        QVERIFY(done_);
        QCOMPARE(inFile("RAB:DATA"), std::vector<std::string>{""});
    }

    // A stored text outside the fixed choices is shown, and kept when the
    // clerk changes something else; another choice picked replaces it.
    void dropDownKeepsAStoredTextOutsideItsChoices() {
        storeRecord("RAB:SOOTVETSTVEI", QStringLiteral("условно (стар.)"));
        FormWindow* f = openForm(rabotaForm(), Request::Change);
        QVERIFY(f != nullptr);
        auto* fit = qobject_cast<QComboBox*>(f->control("RAB:SOOTVETSTVEI"));
        QCOMPARE(fit->currentText(), QStringLiteral("условно (стар.)"));
        QCOMPARE(fit->count(), 3);  // the two choices, then the stored text
        QCOMPARE(fit->itemText(0), QStringLiteral("да"));
        QCOMPARE(fit->itemText(1), QStringLiteral("нет"));
        testing::typeText(edit(f, "RAB:IND"), QStringLiteral("1"));
        f->okButton()->click();
        flush();
        QVERIFY(done_);
        QCOMPARE(inFile("RAB:SOOTVETSTVEI"), std::vector<std::string>{toCp1251(QStringLiteral("условно (стар.)"))});
        QCOMPARE(inFile("RAB:IND"), std::vector<std::string>{"1"});

        // Picked another: the choice is written; the old text is offered no more.
        RecordSource& s = rabota();
        QVERIFY(s.start(0));
        QVERIFY(s.next());
        f = openForm(rabotaForm(), Request::Change);
        fit = qobject_cast<QComboBox*>(f->control("RAB:SOOTVETSTVEI"));
        fit->setCurrentIndex(1);
        f->okButton()->click();
        flush();
        QCOMPARE(inFile("RAB:SOOTVETSTVEI"), std::vector<std::string>{toCp1251(QStringLiteral("нет"))});
        QVERIFY(s.start(0));
        QVERIFY(s.next());
        f = openForm(rabotaForm(), Request::Change);
        fit = qobject_cast<QComboBox*>(f->control("RAB:SOOTVETSTVEI"));
        QCOMPARE(fit->count(), 2);
        QCOMPARE(fit->currentText(), QStringLiteral("нет"));
        // Shown again after another record: an empty value shows blank.
        setFieldText(s, "RAB:SOOTVETSTVEI", "");
        f->loadControls();
        QCOMPARE(fit->currentIndex(), -1);
        QCOMPARE(fit->count(), 2);
        f->cancelButton()->click();
        flush();
    }

    // Numbers show as stored, in the entry's places, blank when zero where
    // the description says so.
    void numbersShowTheirStoredValueExactly() {
        storeRecord("RAB:TARIF", QStringLiteral("12345.67"));
        RecordSource& s = rabota();
        setFieldText(s, "RAB:IND", "99");
        QCOMPARE(s.update(), dict::Level::Benign);
        FormWindow* f = openForm(rabotaForm(), Request::Change);
        QVERIFY(f != nullptr);
        QCOMPARE(edit(f, "RAB:TARIF")->text(), QStringLiteral("12345.67"));
        QCOMPARE(edit(f, "RAB:IND")->text(), QStringLiteral("99"));
        QCOMPARE(edit(f, "RAB:STR")->text(), QString());  // 0, blank when zero
        QCOMPARE(edit(f, "RAB:RAZRAD")->text(), QStringLiteral("0"));
        f->okButton()->click();
        flush();
        QCOMPARE(inFile("RAB:TARIF"), std::vector<std::string>{"12345.67"});
        QCOMPARE(inFile("RAB:IND"), std::vector<std::string>{"99"});
    }
};

QTEST_MAIN(TestFormWindow)
#include "test_form_window.moc"
