// The lookup family against real files in a temporary working directory:
// adding, changing, deleting through the list and its form, the locators,
// select mode, two copies of one list, ditto, cancel and placement.
#include <QComboBox>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QHeaderView>
#include <QTest>

#include "base/codepage.h"

#include "platform/ui/dialog_units.h"
#include "tests/lookups/support_lookup_fixture.h"
#include "tests/platform/ui/list_checks.h"

using namespace norvala;
using namespace lookup_test;

// Qt Test calls init before and cleanup after each test slot and each data row, so counts of rows,
// windows and messages start afresh every time. After OK or Cancel on a form, a test calls
// Frame::flush before it looks at what the form left behind.
class TestLookups : public QObject {
    Q_OBJECT

    std::unique_ptr<Frame> f_;

    // Adds the texts in the order given, so the last of them is both the highlighted record and
    // the value saved last; tests below rely on each of these. A null result means the list did
    // not open, and callers check for it before use.
    ui::ListWindow* gragdWith(const QStringList& texts) {
        ui::ListWindow* list = f_->startList(QStringLiteral("Gragd"));
        if (list == nullptr) return nullptr;
        for (const QString& t : texts) addThroughForm(*f_, list, QStringLiteral("GragdUp"), "GRA:GRAGD", t);
        return list;
    }

private slots:
    void init() { f_ = std::make_unique<Frame>(); }
    // Without this the old frame would live on while init builds the next one, since an assignment
    // to f_ constructs the new frame before it destroys the old.
    void cleanup() { f_.reset(); }

    void familyHasEveryListOfTheMenu() {
        const QStringList names = lookups::listNames();
        QCOMPARE(names.size(), 24);
        QCOMPARE(names.front(), QStringLiteral("Gragd"));
        QCOMPARE(names.back(), QStringLiteral("ProfMedSel"));
        for (const QString& n : names) {
            QVERIFY2(ui::ProcedureRegistry::instance().has(n), qPrintable(n));
            QVERIFY(lookups::listSpec(n)->form != nullptr);
        }
        // 23 forms: ProfMedSel shares ProfUp with Prof.
        QSet<QString> forms;
        // The set is keyed by the form's procedure name, so a form that two lists use counts once.
        for (const QString& n : names) forms.insert(lookups::listSpec(n)->form->procedure);
        QCOMPARE(forms.size(), 23);
        // A form is found whatever the case of the name asked for, and the spec returned carries
        // the proper spelling.
        QCOMPARE(lookups::formSpec(QStringLiteral("gragdup"))->procedure, QStringLiteral("GragdUp"));
        // Both sides are pointers, so this asks for the very same spec object and not for an equal
        // one.
        QCOMPARE(lookups::listSpec(QStringLiteral("ProfMedSel"))->form, lookups::formSpec(QStringLiteral("ProfUp")));
        // An unknown name answers null, so a caller with a name it is not sure of has to test the
        // result.
        QVERIFY(lookups::listSpec(QStringLiteral("Nope")) == nullptr);
        QCOMPARE(lookups::specialtyGroups().size(), 10);
        QCOMPARE(lookups::listSpec(QStringLiteral("Obraz"))->tabCaption, QStringLiteral("Главная"));
        QCOMPARE(lookups::listSpec(QStringLiteral("Dolgnost"))->title, QStringLiteral("Список должностей"));
        QCOMPARE(lookups::listSpec(QStringLiteral("Dolgnost"))->columns.front().widthDlu, 240);
    }

    void listOpensEmptyOnAFreshDirectoryWithChangeAndDeleteDisabled() {
        ui::ListWindow* list = f_->startList(QStringLiteral("Gragd"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->windowTitle(), QStringLiteral("Гражданство"));
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(list->addButton()->isEnabled());
        QVERIFY(!list->changeButton()->isEnabled());
        QVERIFY(!list->deleteButton()->isEnabled());
        // isHidden reports the widget's own hidden state. A check for "not visible" would also
        // pass when merely the window around the button was not shown yet.
        QVERIFY(list->selectButton()->isHidden());
        // Opening the list is enough to create its file; no record has been added at this point.
        // The relative name ties the check to the current working directory.
        QVERIFY(QFileInfo::exists(QStringLiteral("GRAGD.QBF")));
        QVERIFY(f_->sink.shown.empty());
        // The list has the keyboard once it is open, so the locator works
        // without a click first.
        f_->area.activateWindow();
        // Activation and focus may arrive through the event loop, so the check is repeated until
        // it holds or times out.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->view()));
    }

    void textDifferingOnlyInCaseIsASecondRecordShownBesideTheFirst() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Россия"), QStringLiteral("Армения"),
                                          QStringLiteral("РОССИЯ")});
        QVERIFY(list != nullptr);
        const QStringList rows = column(list);
        QCOMPARE(rows.size(), 3);
        // А sorts before Р, so Армения is sure to be first. The two spellings of Россия are looked
        // for in the remaining rows without regard to which of them comes first.
        QCOMPARE(rows.at(0), QStringLiteral("Армения"));
        QVERIFY(rows.mid(1).contains(QStringLiteral("Россия")));
        QVERIFY(rows.mid(1).contains(QStringLiteral("РОССИЯ")));
        QVERIFY(list->changeButton()->isEnabled());
        QVERIFY(f_->sink.shown.empty());
    }

    void aTextOfSpacesIsRefusedNotStoredUnseen() {
        // Stored, it would have no entry in the list's key: a record no
        // list shows, that nobody could change or delete.
        ui::ListWindow* list = gragdWith({QStringLiteral("Казахстан")});
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        testing::typeText(form->control("GRA:GRAGD"), QStringLiteral("   "));
        form->okButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("GragdUp")) != nullptr);
        // One message exactly: the adding of Казахстан before it raised none, and the refusal is
        // reported once.
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        form->cancelButton()->click();
        Frame::flush();
        QCOMPARE(column(list), QStringList{QStringLiteral("Казахстан")});
        // The rows alone would not prove the refusal, as a stored record of spaces would not be
        // among them. The count is therefore taken from the list's source as well.
        QCOMPARE(recordsInFile(list), 1);
    }

    void highlightStaysOnTheRecordWritten() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Болгария"), QStringLiteral("Венгрия"),
                                          QStringLiteral("Австрия")});
        QVERIFY(list != nullptr);
        // Австрия was added last but sorts first, so the highlight has to follow the record to row
        // 0 and not stay at the bottom.
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Австрия"));
        // Change the first row so that it sorts last.
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), QStringLiteral("Изменить запись"));
        auto* e = qobject_cast<QLineEdit*>(form->control("GRA:GRAGD"));
        QCOMPARE(e->text(), QStringLiteral("Австрия"));
        // The caller waits, disabled, while its form is open.
        QVERIFY(!ui::procedureWindowOf(list)->isEnabled());
        // enter clears the old text before it types, so the record becomes Эстония and not a
        // mixture of both names.
        enter(form, "GRA:GRAGD", QStringLiteral("Эстония"));
        Frame::flush();
        QVERIFY(ui::procedureWindowOf(list)->isEnabled());
        // The parentheses around the braced list keep the preprocessor from taking its commas as
        // separators of macro arguments. A list with one element has no comma and needs none.
        QCOMPARE(column(list), (QStringList{QStringLiteral("Болгария"), QStringLiteral("Венгрия"),
                                            QStringLiteral("Эстония")}));
        // The changed record moved from row 0 to row 2, behind Болгария and Венгрия, and the
        // highlight went with it. Had it stayed on row 0 it would now mark Болгария.
        QCOMPARE(list->currentRow(), 2);
        // Still three: the change rewrote the record in place of adding a fourth.
        QCOMPARE(recordsInFile(list), 3);
    }

    void deleteRemovesTheRowAtOnceWithoutQuestionOrForm() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Литва"), QStringLiteral("Латвия")});
        QVERIFY(list != nullptr);
        // From here on the sink holds only what deleting brings up, so the empty checks below
        // speak for the delete alone.
        f_->sink.shown.clear();
        list->setCurrentRow(0);  // Латвия
        list->deleteButton()->click();
        // There is no flush between the click and this check: the row has to be gone by the time
        // the click returns. Латвия sorts before Литва, which is why row 0 was the one to go.
        QCOMPARE(column(list), QStringList{QStringLiteral("Литва")});
        QVERIFY(f_->sink.shown.empty());
        QCOMPARE(f_->windows(QStringLiteral("GragdUp")), 0);
        QCOMPARE(recordsInFile(list), 1);
        // The Delete key does the same; then the list is empty.
        QTest::keyClick(list->view(), Qt::Key_Delete);
        QCOMPARE(list->rowCount(), 0);
        // With the last row gone the buttons return to the state they have on a list opened over
        // an empty file.
        QVERIFY(!list->deleteButton()->isEnabled());
        QVERIFY(!list->changeButton()->isEnabled());
        QVERIFY(f_->sink.shown.empty());
    }

    void cancelWritesNothing() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Польша")});
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), QStringLiteral("Добавить запись"));
        testing::typeText(form->control("GRA:GRAGD"), QStringLiteral("Чехия"));
        form->cancelButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("GragdUp")) == nullptr);
        QCOMPARE(column(list), QStringList{QStringLiteral("Польша")});
        // A change cancelled leaves the record as it was.
        list->changeButton()->click();
        form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        // typeText does not clear the field as enter does. Any edit will do here, since the form
        // only needs something unsaved to throw away.
        testing::typeText(form->control("GRA:GRAGD"), QStringLiteral("ия"));
        form->cancelButton()->click();
        Frame::flush();
        QCOMPARE(column(list), QStringList{QStringLiteral("Польша")});
        // Neither the cancelled addition nor the cancelled change may reach the file: the count is
        // that of the one record gragdWith stored.
        QCOMPARE(recordsInFile(list), 1);
        QVERIFY(f_->sink.shown.empty());
    }

    void anEmptyValueIsRefusedAndTheFormStaysOpen() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Польша")});
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        // OK is pressed with the field untouched, so the value is empty and not merely blank as in
        // the test with spaces.
        form->okButton()->click();
        Frame::flush();
        // Refused: said so, the form still open, nothing blank in the file.
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        // The sink keeps the message as cp1251 bytes. They are turned into UTF-8 first, as
        // otherwise the Cyrillic name of the field would not be found in it.
        QVERIFY(QString::fromStdString(base::cp1251ToUtf8(f_->sink.shown.front().text)).contains(QStringLiteral("Гражданство")));
        QVERIFY(f_->form(QStringLiteral("GragdUp")) != nullptr);
        // The same form object is used again: a refusal must leave it able to take a good value
        // and save it.
        testing::typeText(form->control("GRA:GRAGD"), QStringLiteral("Чехия"));
        form->okButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("GragdUp")) == nullptr);
        QCOMPARE(column(list), (QStringList{QStringLiteral("Польша"), QStringLiteral("Чехия")}));
        // Польша and Чехия make two; a third would be the trace of the refused attempt.
        QCOMPARE(recordsInFile(list), 2);
    }

    void dittoRecallsTheValueSavedLast() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Беларусь"), QStringLiteral("Грузия")});
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("GragdUp"));
        QVERIFY(form != nullptr);
        auto* e = qobject_cast<QLineEdit*>(form->control("GRA:GRAGD"));
        // A form for a new record starts empty, so the earlier value comes back by the key and not
        // by itself.
        QCOMPARE(e->text(), QString());
        e->setFocus();
        QTest::keyClick(e, Qt::Key_Apostrophe, Qt::ControlModifier);
        // Беларусь was saved first and Грузия after it, so only the later one is remembered.
        QCOMPARE(e->text(), QStringLiteral("Грузия"));
        form->cancelButton()->click();
        Frame::flush();
        // Another form keeps its own values: nothing saved there yet.
        ui::ListWindow* naci = f_->startList(QStringLiteral("Naci"));
        naci->addButton()->click();
        form = f_->form(QStringLiteral("NaciUp"));
        QVERIFY(form != nullptr);
        e = qobject_cast<QLineEdit*>(form->control("NAC:NACI"));
        // Two Gragd values have been saved by now. An empty field after the key shows that they
        // are not offered to a field of another form.
        QTest::keyClick(e, Qt::Key_Apostrophe, Qt::ControlModifier);
        QCOMPARE(e->text(), QString());
        form->cancelButton()->click();
    }

    void stepLocatorJumpsToTheFirstRecordNotLessThanTheCharacter() {
        ui::ListWindow* list = gragdWith({QStringLiteral("Армения"), QStringLiteral("Грузия"),
                                          QStringLiteral("Китай"), QStringLiteral("Латвия")});
        QVERIFY(list != nullptr);
        list->view()->setFocus();
        // The sorted rows are Армения, Грузия, Китай, Латвия. The small "к" finds Китай, so case
        // does not matter.
        testing::typeText(list->view(), QStringLiteral("к"));
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Китай"));
        testing::typeText(list->view(), QStringLiteral("Д"));  // no Д: the next one, Китай
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Китай"));
        // No row begins with Б, and the first one after it is Грузия. The highlight moves up from
        // Китай to get there, so each character starts a new search over the whole list: it
        // neither continues from the current row nor joins the characters typed before.
        testing::typeText(list->view(), QStringLiteral("б"));
        QCOMPARE(list->cellText(list->currentRow(), 0), QStringLiteral("Грузия"));
        QCOMPARE(list->rowCount(), 4);  // nothing hidden
    }

    // Of the six professions added by the test, three begin with "вр" in one case or another,
    // while Вахтер has "ва" and stays out. "dr" leaves Driver, and "яя" leaves nothing, which
    // covers a filter without a match.
    void profFilterKeepsProfessionsBeginningWithTheTypedLetters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("small") << QStringLiteral("вр") << 3;
        QTest::newRow("capitals") << QStringLiteral("ВР") << 3;
        QTest::newRow("mixed") << QStringLiteral("вР") << 3;
        QTest::newRow("latin") << QStringLiteral("dr") << 1;
        QTest::newRow("none") << QStringLiteral("яя") << 0;
    }
    void profFilterKeepsProfessionsBeginningWithTheTypedLetters() {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        ui::ListWindow* list = f_->startList(QStringLiteral("Prof"));
        QVERIFY(list != nullptr);
        for (const QString& p : {QStringLiteral("Врач-хирург"), QStringLiteral("врач-терапевт"),
                                 QStringLiteral("ВРАЧ общей практики"), QStringLiteral("Вахтер"),
                                 QStringLiteral("Медсестра"), QStringLiteral("Driver")})
            addThroughForm(*f_, list, QStringLiteral("ProfUp"), "PRO:PROF", p);
        // The count before typing is the base for the checks below: all six are there while the
        // filter is empty.
        QCOMPARE(list->allRows(), 6);
        list->view()->setFocus();
        // The letters add up to a beginning here, where the step locator of Gragd takes each one
        // by itself.
        testing::typeText(list->view(), typed);
        QCOMPARE(list->allRows(), rows);
        // Column 1 holds the profession, column 0 the row number. For the data row without matches
        // this loop has nothing to look at, and the row count above is the whole check.
        for (const QString& name : column(list, 1))
            QVERIFY2(name.startsWith(typed, Qt::CaseInsensitive), qPrintable(name));
        // The label repeats the letters in the case they were typed in, although the filter itself
        // ignores case.
        QCOMPARE(list->locatorLabel()->text(), typed);
        QVERIFY(list->locatorLabel()->font().bold());
        QCOMPARE(list->locatorLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        // Backspace takes the last letter away: "в" lets Вахтер in again.
        QTest::keyClick(list->view(), Qt::Key_Backspace);
        // Each data row types two letters, so the second Backspace empties the filter and all six
        // records return.
        QTest::keyClick(list->view(), Qt::Key_Backspace);
        QCOMPARE(list->allRows(), 6);
        QCOMPARE(list->locatorLabel()->text(), QString());
    }

    void filterTextHoldsAtMost39Characters() {
        ui::ListWindow* list = f_->startList(QStringLiteral("ProfMedSel"));
        QVERIFY(list != nullptr);
        testing::typeText(list->view(), QString(45, QChar(u'ж')));
        // Of 45 characters the first 39 are kept and the other six dropped. The file is empty in
        // this test, so the locator takes letters even when there is no row to match.
        QCOMPARE(list->locatorLabel()->text().size(), 39);
        QVERIFY(!list->locatorLabel()->font().bold());  // ProfMedSel shows it plain
    }

    void profFormStoresTheRowNumberShownRightAligned() {
        ui::ListWindow* list = f_->startList(QStringLiteral("Prof"));
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("ProfUp"));
        QVERIFY(form != nullptr);
        testing::typeText(form->control("PRO:PROF"), QStringLiteral("Врач-терапевт"));
        testing::typeText(form->control("PRO:KOD_PROF"), QStringLiteral("24414"));
        testing::typeText(form->control("PRO:STR"), QStringLiteral("12"));
        form->okButton()->click();
        Frame::flush();
        QCOMPARE(list->rowCount(), 1);
        // The columns come in the order row number, profession, code, which differs from the order
        // in which the fields were filled in.
        QCOMPARE(list->cellText(0, 0), QStringLiteral("12"));
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Врач-терапевт"));
        QCOMPARE(list->cellText(0, 2), QStringLiteral("24414"));
        const QVariant align = list->view()->model()->index(0, 0).data(Qt::TextAlignmentRole);
        // The role delivers the alignment flags as a number. Testing the one bit lets the vertical
        // alignment be anything.
        QVERIFY(Qt::Alignment(align.toInt()) & Qt::AlignRight);
        // A number that does not fit three digits is refused with a message
        // and the form stays open.
        list->changeButton()->click();
        form = f_->form(QStringLiteral("ProfUp"));
        auto* e = qobject_cast<QLineEdit*>(form->control("PRO:STR"));
        QCOMPARE(e->text(), QStringLiteral("12"));
        // The wider limit makes sure that setText cannot cut the text short. setText also passes
        // by a validator that would hold back typed letters, so "12x" reaches the check made on
        // OK.
        e->setMaxLength(10);
        e->setText(QStringLiteral("12x"));
        form->okButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("ProfUp")) != nullptr);
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        QCOMPARE(f_->sink.shown.front().number, 16);
        form->cancelButton()->click();
        Frame::flush();
        // The refused text left the stored number alone.
        QCOMPARE(list->cellText(0, 0), QStringLiteral("12"));
    }

    // The "№" column (15 dialog units) shows three digits whole, in Prof
    // and in ProfMedSel; the last column takes the room that is left; Escape
    // closes the list as "Закрыть" does.
    void professionNumbersShowWholeAndEscapeCloses() {
        {
            // The records are written through a context of their own, without a form. The block
            // closes the source and ends the context before a list opens the same file.
            files::ThreadContext ctx("Fill");
            ui::RecordSource& s = ui::recordSource(ctx, dict::FileId::Prof);
            s.open();
            for (int n : {4, 100, 120, 138}) {
                // Each record starts from a cleared buffer, so a field not set below could not
                // keep the value of the record before.
                s.clearBuffer();
                ui::setFieldText(s, "PRO:PROF", ui::toCp1251(QStringLiteral("Врач %1").arg(n)));
                ui::setFieldText(s, "PRO:KOD_PROF", std::to_string(20000 + n));
                ui::setFieldText(s, "PRO:STR", std::to_string(n));
                QCOMPARE(s.insert(), dict::Level::Benign);
            }
            s.close();
        }
        for (const QString& name : {QStringLiteral("Prof"), QStringLiteral("ProfMedSel")}) {
            ui::ListWindow* list = f_->startList(name);
            QVERIFY(list != nullptr);
            QTRY_VERIFY(list->isVisible());
            QCOMPARE(list->allRows(), 4);
            // Rows are sorted by the profession as text: Врач 100, Врач 120, Врач 138, Врач 4. Row
            // 1 is therefore 120, although 4 was written first and is the smallest number.
            QCOMPARE(list->cellText(1, 0), QStringLiteral("120"));
            // The helper answers with a text that is empty when the column passes. Comparing it
            // with an empty one makes a failure print that text.
            QCOMPARE(testing::checkColumnWhole(list, 0), QString());
            QCOMPARE(testing::checkColumnWhole(list, 2), QString());
            QHeaderView* h = list->view()->horizontalHeader();
            // The right edge of the last column has to meet the right edge of the viewport: a
            // smaller sum would leave a gap, a larger one would push the column out of sight.
            QCOMPARE(h->sectionViewportPosition(2) + h->sectionSize(2), list->view()->viewport()->width());
            QTest::keyClick(list->view(), Qt::Key_Escape);
            Frame::flush();
            // The list has to be gone before the loop starts the next one.
            QCOMPARE(f_->windows(name), 0);
        }
    }

    void specFormOffersExactlyTheTenGroups() {
        ui::ListWindow* list = f_->startList(QStringLiteral("Spec"));
        QVERIFY(list != nullptr);
        QVERIFY(list->selectButton()->isHidden());  // from the menu: no "&Выбрать"
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("SpecUp"));
        QVERIFY(form != nullptr);
        auto* groups = qobject_cast<QComboBox*>(form->control("SPE:SPEC50"));
        QVERIFY(groups != nullptr);
        // A box that cannot be edited offers its entries and no free text.
        QVERIFY(!groups->isEditable());
        QStringList offered;
        for (int i = 0; i < groups->count(); ++i) offered << groups->itemText(i);
        // Whole lists are compared, so the order of the groups counts as well as their number and
        // wording.
        QCOMPARE(offered, lookups::specialtyGroups());
        testing::typeText(form->control("SPE:SPEC"), QStringLiteral("Терапия"));
        // Indexes start at 0, so 5 is the sixth group, Сестринское дело, which the list then shows
        // in column 1.
        groups->setCurrentIndex(5);
        form->okButton()->click();
        Frame::flush();
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Сестринское дело"));
    }

    // An imported group outside the ten stays when only the code changes.
    void specGroupOutsideTheTenIsShownAndKept() {
        {
            // The record goes straight into the file because the form's own choice is limited to
            // the ten groups.
            files::ThreadContext probe("probe");
            ui::RecordSource& s = ui::recordSource(probe, dict::FileId::Spec);
            s.open();
            s.clearBuffer();
            ui::setFieldText(s, "SPE:SPEC", ui::toCp1251(QStringLiteral("Терапия")));
            ui::setFieldText(s, "SPE:SPEC50", ui::toCp1251(QStringLiteral("Лечебное дело (стар.)")));
            QCOMPARE(s.insert(), dict::Level::Benign);
            s.close();
        }
        ui::ListWindow* list = f_->startList(QStringLiteral("Spec"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Лечебное дело (стар.)"));
        list->changeButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("SpecUp"));
        QVERIFY(form != nullptr);
        auto* groups = qobject_cast<QComboBox*>(form->control("SPE:SPEC50"));
        // The box has to show the stored group although it is not one of the ten. If it fell back
        // to another entry, saving the code would overwrite the group unnoticed.
        QCOMPARE(groups->currentText(), QStringLiteral("Лечебное дело (стар.)"));
        enter(form, "SPE:KOD_SPEC", QStringLiteral("040101"));
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("SpecUp")) == nullptr);
        QCOMPARE(list->cellText(0, 2), QStringLiteral("040101"));
        // Only the code was entered, yet the form wrote the record, so this is where a lost group
        // would show.
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Лечебное дело (стар.)"));
        // Picking one of the ten replaces it.
        list->changeButton()->click();
        form = f_->form(QStringLiteral("SpecUp"));
        groups = qobject_cast<QComboBox*>(form->control("SPE:SPEC50"));
        // Index 0 is Лечебное дело, a different text from the imported one that merely begins the
        // same way.
        groups->setCurrentIndex(0);
        form->okButton()->click();
        Frame::flush();
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Лечебное дело"));
        QVERIFY(f_->sink.shown.empty());
    }

    // The row number takes digits only: no sign, no letters, and Enter saves.
    void profRowNumberTakesDigitsOnly() {
        ui::ListWindow* list = f_->startList(QStringLiteral("Prof"));
        QVERIFY(list != nullptr);
        list->addButton()->click();
        ui::FormWindow* form = f_->form(QStringLiteral("ProfUp"));
        QVERIFY(form != nullptr);
        testing::typeText(form->control("PRO:PROF"), QStringLiteral("Врач-терапевт"));
        auto* row = qobject_cast<QLineEdit*>(form->control("PRO:STR"));
        row->setFocus();
        testing::typeText(row, QStringLiteral("-5ы"));
        // The sign and the letter are dropped as they are typed and the digit stays.
        QCOMPARE(row->text(), QStringLiteral("5"));
        // Return pressed inside the field saves like the OK button, and the form closes.
        QTest::keyClick(row, Qt::Key_Return);
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("ProfUp")) == nullptr);
        QCOMPARE(list->cellText(0, 0), QStringLiteral("5"));
        // "-5" arriving otherwise is refused with the row's real bounds.
        list->changeButton()->click();
        form = f_->form(QStringLiteral("ProfUp"));
        row = qobject_cast<QLineEdit*>(form->control("PRO:STR"));
        // setText does not go through the filter on typed characters, so the sign gets into the
        // field and the check made on OK has to catch it.
        row->setText(QStringLiteral("-5"));
        form->okButton()->click();
        Frame::flush();
        QVERIFY(f_->form(QStringLiteral("ProfUp")) != nullptr);
        // This is the first message of the test: the characters dropped while typing raised none.
        QCOMPARE(f_->sink.shown.size(), std::size_t(1));
        // The message is plain ASCII, so it can be compared without the conversion from cp1251.
        QCOMPARE(QString::fromStdString(f_->sink.shown.front().text),
                 QStringLiteral("The value of PRO:STR must be between 0 and 999."));
        form->cancelButton()->click();
        Frame::flush();
        QCOMPARE(list->cellText(0, 0), QStringLiteral("5"));
    }

    void specCalledToPickShowsSelectAndLeavesTheRecordInTheCallersBuffer() {
        // This list stays open under the same procedure name, in a context other than the
        // caller's, while the caller opens its own.
        ui::ListWindow* menuList = f_->startList(QStringLiteral("Spec"));
        for (const QString& s : {QStringLiteral("Хирургия"), QStringLiteral("Педиатрия")})
            addThroughForm(*f_, menuList, QStringLiteral("SpecUp"), "SPE:SPEC", s);
        // A caller of its own (as the card is), in a context of its own.
        auto ctx = std::make_shared<files::ThreadContext>("KartaUp");
        auto* caller = new QLabel(QStringLiteral("card"));
        // The test keeps its own share of the context, so it can still read the record buffer
        // after the pick list has closed.
        ui::openProcedureWindow(&f_->area, QStringLiteral("KartaUp"), caller, ctx);
        ui::Response response = ui::Response::Cancelled;
        bool done = false;
        // Called by name, as every procedure calls another.
        QVERIFY(ui::ProcedureRegistry::instance().call(caller, QStringLiteral("Spec"), ui::Request::Select,
                                                       [&](ui::Response r) {
                                                           response = r;
                                                           done = true;
                                                       }) != nullptr);
        ui::ListWindow* pick = nullptr;
        for (QMdiSubWindow* s : f_->area.subWindowList()) {
            auto* p = qobject_cast<ui::ProcedureWindow*>(s);
            // Two windows are named Spec now. The one called by the caller is told apart by its
            // context, which it shares with the caller; the list from the menu has another.
            if (p && p->context() == ctx && p->procedure() == QStringLiteral("Spec"))
                pick = qobject_cast<ui::ListWindow*>(p->widget());
        }
        QVERIFY(pick != nullptr);
        QVERIFY(!pick->selectButton()->isHidden());
        // The caller's window is disabled while it waits for the answer, and enabled again once
        // the answer has come.
        QVERIFY(!ui::procedureWindowOf(caller)->isEnabled());
        QCOMPARE(pick->rowCount(), 2);
        // Педиатрия sorts before Хирургия, so row 1 is the one that was added first.
        pick->setCurrentRow(1);  // Хирургия
        QTest::keyClick(pick->view(), Qt::Key_Return);
        Frame::flush();
        QVERIFY(done);
        QCOMPARE(response, ui::Response::Completed);
        QVERIFY(ui::procedureWindowOf(caller)->isEnabled());
        // The source is looked up through the caller's context, the one the pick list worked in,
        // so its buffer still holds the record chosen there. This is how a caller receives the
        // record: the callback brings nothing but the response.
        ui::RecordSource& spec = ui::recordSource(*ctx, dict::FileId::Spec);
        QCOMPARE(ui::fromCp1251(ui::fieldText(spec, "SPE:SPEC")), QStringLiteral("Хирургия"));
        // "Закрыть" answers cancelled.
        done = false;
        // The callback writes to locals of this test, so its answer has to arrive before the test
        // returns. response still says Completed from the first call, which makes the Cancelled
        // checked below a real change.
        ui::ProcedureRegistry::instance().call(caller, QStringLiteral("Spec"), ui::Request::Select,
                                               [&](ui::Response r) {
                                                   response = r;
                                                   done = true;
                                               });
        for (QMdiSubWindow* s : f_->area.subWindowList()) {
            auto* p = qobject_cast<ui::ProcedureWindow*>(s);
            // The first pick list has closed, so the match in this context is the new window and
            // pick no longer points to the old one.
            if (p && p->context() == ctx && p->procedure() == QStringLiteral("Spec"))
                pick = qobject_cast<ui::ListWindow*>(p->widget());
        }
        pick->closeButton()->click();
        Frame::flush();
        QVERIFY(done);
        QCOMPARE(response, ui::Response::Cancelled);
    }

    void twoCopiesOfOneListHaveTheirOwnBuffersAndReadAgainOnTheirOwn() {
        ui::ListWindow* a = gragdWith({QStringLiteral("Франция")});
        ui::ListWindow* b = f_->startList(QStringLiteral("Gragd"));
        QVERIFY(a && b);
        QCOMPARE(f_->windows(QStringLiteral("Gragd")), 2);
        // Source and buffer are both compared, since two sources over one shared buffer would
        // still disturb each other.
        QVERIFY(&a->source() != &b->source());
        QVERIFY(a->source().buffer() != b->source().buffer());
        QCOMPARE(column(b), QStringList{QStringLiteral("Франция")});
        addThroughForm(*f_, a, QStringLiteral("GragdUp"), "GRA:GRAGD", QStringLiteral("Италия"));
        // b shows a's change only when it is read again.
        QCOMPARE(b->rowCount(), 1);
        // Adding Италия went through a's buffer. b's still holds the record b read, so one copy
        // cannot change the current record of the other.
        QCOMPARE(ui::fromCp1251(ui::fieldText(b->source(), "GRA:GRAGD")), QStringLiteral("Франция"));
        b->reread();
        QCOMPARE(column(b), (QStringList{QStringLiteral("Италия"), QStringLiteral("Франция")}));
    }

    void twoCopiesEachStoreTheirPlacementUnderTheProcedure() {
        ui::ProcedureWindow* a = f_->start(QStringLiteral("Gragd"));
        ui::ProcedureWindow* b = f_->start(QStringLiteral("Gragd"));
        QVERIFY(a && b);
        a->move(10, 20);
        b->move(150, 90);
        // The windows close one after the other and the setting is read in between, as both write
        // to the same section and the second replaces what the first left.
        a->close();
        Frame::flush();
        const std::string ax = f_->ini->get("Gragd", "XPos", "?");
        // "?" is the default handed to get, so meeting it would mean that nothing was stored.
        QVERIFY(ax != "?");
        QCOMPARE(f_->ini->get("Gragd", "Maximize", "?"), std::string("No"));
        b->close();
        Frame::flush();
        const std::string bx = f_->ini->get("Gragd", "XPos", "?");
        QVERIFY(bx != ax);  // the second close wrote its own place
        // The position is kept in dialog units, so the 150 pixels of b are converted before the
        // comparison.
        QCOMPARE(std::stoi(bx), ui::pixelsToDluX(150));
        // A new copy opens where the last one closed.
        ui::ProcedureWindow* c = f_->start(QStringLiteral("Gragd"));
        // The expected place is worked out from the stored value and not given as 150, since whole
        // dialog units need not convert back to the same pixel.
        QCOMPARE(c->pos().x(), ui::dluToPixelsX(std::stoi(bx)));
    }
};

// The macro supplies main with the application object that widgets need. The moc output is
// included below it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestLookups)
#include "test_lookups.moc"
