// The employee list, the archive and the card as a clerk uses them:
// what the lists show for each tab and search, the photograph, the
// archive's buttons, and the card's reserved number, lookups, photo dialog
// and dismissal, over real files.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cstring>

#include "base/codepage.h"
#include "base/ini.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/records/records.h"
#include "dictionary/setup.h"
#include "employees/procedures.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/ditto.h"
#include "platform/ui/form_window.h"
#include "platform/ui/image_control.h"
#include "platform/ui/list_window.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "storage/memo.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/procedure_frame.h"
#include "tests/support/transaction.h"

using namespace norvala;
using dict::FileId;

namespace {

// Every member after fam has a default, so a test writes only as far as it needs: {1, "Иванов"} is
// an employee in service with no photograph.
struct Card {
    int num;
    const char* fam;
    const char* nom = "";
    const char* uvol = "";  // dismissal date
    const char* strukt = "";
    const char* foto = "";
    std::vector<std::pair<const char*, const char*>> more = {};  // further fields
};

// Closed windows wait for a deferred deletion, which processEvents alone may not deliver outside
// an event loop, so it is sent first.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// Each private slot is a test run on a new frame. The helpers reach the files through short-lived
// contexts of their own, so what they read is what the windows have really stored and not what
// stands in a form's buffer.
class KartaTest : public QObject {
    Q_OBJECT

    // The frame: data folder, settings, dictionary, recording sink, MDI
    // area, the lookups and employees registered.
    std::unique_ptr<testing::ProcedureFrame> f_;

    // Inserts the cards in the given order, all in one transaction, through a context that is
    // closed before any window reads the file.
    void write(const std::vector<Card>& cards) {
        files::ThreadContext ctx("Fill");
        dict::FileAccess& a = dict::access(FileId::Karta);
        a.open(ctx);
        testing::inOneTransaction(ctx, FileId::Karta, [&] {
            for (const Card& c : cards) {
                // The same buffer serves every card, so without clearing it a field set for one
                // card would carry over to the next.
                dict::clearRecord(dict::layout(FileId::Karta), a.buffer(ctx));
                // Every value is set through its text, numbers and dates included, after
                // conversion from the UTF-8 of this source to the code page of the records.
                auto set = [&](const char* label, const std::string& v) {
                    dict::setFieldText(dict::layout(FileId::Karta), a.buffer(ctx), label, base::utf8ToCp1251(v));
                };
                set("KAR:NUM", std::to_string(c.num));
                set("KAR:FAM", c.fam);
                set("KAR:NOM", c.nom);
                set("KAR:PER", "Петрович");
                set("KAR:DATA_UVOL", c.uvol);
                // Cards without a subdivision, department, post or profession
                // have no entry in those keys; these have them all.
                const std::string place = c.strukt[0] ? c.strukt : "Терапия";
                // One word fills all four fields: a card given "Стационар" has it as subdivision,
                // department, post and profession, and a card given nothing has "Терапия" in each.
                for (const char* l : {"KAR:STRUKT", "KAR:OTDELENIE", "KAR:POST", "KAR:PROFF"}) set(l, place);
                set("KAR:FOTO", c.foto);
                set("KAR:PRICHINA_UVOL", c.uvol[0] ? "уходом на пенсию" : "");
                // The further fields come last, so they can override any value set above.
                for (const auto& [label, value] : c.more) set(label, value);
                // A failed comparison returns from the lambda only, ending the loop over the
                // cards, and marks the test as failed.
                QCOMPARE(a.insert(ctx), dict::Level::Benign);
            }
        });
        a.close(ctx);
    }

    // Inserts one record with a single field filled and the rest cleared. A test calls it before
    // opening the form whose combo is to know the value.
    void addLookup(FileId file, const char* label, const char* utf8) {
        files::ThreadContext ctx("Fill");
        dict::FileAccess& a = dict::access(file);
        a.open(ctx);
        dict::clearRecord(dict::layout(file), a.buffer(ctx));
        dict::setFieldText(dict::layout(file), a.buffer(ctx), label, base::utf8ToCp1251(utf8));
        QCOMPARE(a.insert(ctx), dict::Level::Benign);
        a.close(ctx);
    }

    // The field of every card of the file, in record order.
    QStringList stored(const char* label) {
        // No filter is applied, so dismissed cards and a number reserved by an open form are
        // counted too. Tests rely on this to tell a card hidden by a list from one erased.
        files::ThreadContext ctx("Read");
        dict::FileAccess& a = dict::access(FileId::Karta);
        a.open(ctx);
        auto v = a.view(ctx, 0);
        v->rewind();
        QStringList out;
        while (v->next())
            out << QString::fromStdString(base::cp1251ToUtf8(dict::fieldText(dict::layout(FileId::Karta), v->row().image.data(), label)));
        a.close(ctx);
        return out;
    }

    // Gives null both when the procedure did not start and when its window holds something other
    // than a list.
    ui::ListWindow* start(const QString& name) {
        ui::ProcedureWindow* w = ui::ProcedureRegistry::instance().start(&f_->area, name);
        return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
    }
    // Invisible windows are passed over because a closed one can stay in the area until its
    // deferred deletion. Of several visible windows of the procedure the last in the area's list
    // is returned, and null if its widget is not a W.
    template <class W>
    W* open(const QString& procedure) {
        W* found = nullptr;
        for (QMdiSubWindow* s : f_->area.subWindowList())
            if (auto* p = qobject_cast<ui::ProcedureWindow*>(s); p && p->procedure() == procedure && p->isVisible())
                found = qobject_cast<W*>(p->widget());
        return found;
    }
    static QStringList column(ui::ListWindow* list, int col) { return testing::column(list, col); }
    // The keys go to the table and not to a search entry: the list takes its search text from what
    // is typed over the rows.
    static void typeInList(ui::ListWindow* list, const QString& text) {
        list->view()->setFocus();
        testing::typeText(list->view(), text);
    }

private slots:
    // Qt Test calls init before and cleanup after every test slot, so no file, window or recorded
    // message passes from one test to the next.
    void init() {
        f_ = std::make_unique<testing::ProcedureFrame>(
            std::vector<testing::RegisterLayer>{lookups::registerProcedures, employees::registerProcedures});
        f_->area.resize(1200, 900);
    }
    void cleanup() { f_.reset(); }

    // The dismissed Иванцов also begins with "Ив", so the search by itself would let him through;
    // only the condition on the dismissal date can keep him out.
    void theListShowsOnlyEmployeesInServiceWhateverTabOrSearch() {
        write({{1, "Иванов", "Иван"}, {2, "Ивлева", "Анна"}, {3, "Сивков", "Олег"}, {4, "Иванцов", "Пётр", "01.03.2026"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        QVERIFY(QFileInfo::exists(QStringLiteral("KA2.QBF")));  // made when missing
        QCOMPARE(list->tabs()->count(), 5);
        QCOMPARE(list->tabs()->tabText(0), QStringLiteral("По фамилии"));
        QCOMPARE(column(list, 1), (QStringList{"Иванов", "Ивлева", "Сивков"}));
        // "Ив" keeps the surnames that begin with it, in any letter case.
        for (const QString& typed : {QStringLiteral("Ив"), QStringLiteral("ив")}) {
            // Two letters are typed, so two Backspaces bring back the full list, and the second
            // round starts with an empty search.
            typeInList(list, typed);
            QCOMPARE(list->locatorLabel()->text(), typed);
            QCOMPARE(column(list, 1), (QStringList{"Иванов", "Ивлева"}));
            QTest::keyClick(list->view(), Qt::Key_Backspace);
            QTest::keyClick(list->view(), Qt::Key_Backspace);
            QCOMPARE(column(list, 1), (QStringList{"Иванов", "Ивлева", "Сивков"}));
        }
        // Every tab: the dismissed card never shows.
        for (int t = 0; t < 5; ++t) {
            // The tab is set directly, not by keys, and the size is checked as well, so a tab that
            // lost an employee in service would fail too.
            list->setSortTab(t);
            QVERIFY2(!column(list, 1).contains(QStringLiteral("Иванцов")), qPrintable(QString::number(t)));
            QCOMPARE(column(list, 1).size(), 3);
        }
        // The search text is red and bold.
        QCOMPARE(list->locatorLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(list->locatorLabel()->font().bold());
    }

    // Turning the tabs must leave the keyboard in the list, so that a search can be typed at once
    // after the turn.
    void ctrlPageDownAndUpTurnTheSortTabsFromTheList() {
        write({{1, "Иванов", "", "", "Стационар"}, {2, "Петров", "", "", "Поликлиника"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        list->view()->setFocus();
        struct Step {
            Qt::Key key;
            int tab;
        };
        // Starting at tab 0 the steps give 1, 2, 1, 0, then back past the first to 4, the last of
        // five, and forward from there to 0.
        for (const Step& s : {Step{Qt::Key_PageDown, 1}, Step{Qt::Key_PageDown, 2}, Step{Qt::Key_PageUp, 1},
                              Step{Qt::Key_PageUp, 0}, Step{Qt::Key_PageUp, 4}, Step{Qt::Key_PageDown, 0}}) {
            QTest::keyClick(list->view(), s.key, Qt::ControlModifier);
            QCOMPARE(list->tabs()->currentIndex(), s.tab);
            QCOMPARE(list->view()->hasFocus() || list->focusWidget() == list->view(), true);
        }
        // The second tab orders by subdivision: Поликлиника before Стационар.
        QTest::keyClick(list->view(), Qt::Key_PageDown, Qt::ControlModifier);
        // By surname Иванов would stand first, so the reversed order shows that the rows really
        // follow the subdivision.
        QCOMPARE(column(list, 1), (QStringList{"Петров", "Иванов"}));
        QCOMPARE(list->locatorPromptLabel()->text(), QStringLiteral("Введите название искомого подразделения"));
    }

    // Two dismissed employees share a surname, so a button that went by surname alone could
    // restore or erase the wrong one.
    void theArchiveShowsTheDismissedAndItsButtonsNameTheHighlightedOne() {
        write({{1, "Иванов", "Иван"}, {2, "Петров", "Пётр", "01.03.2026"}, {3, "Петров", "Павел", "02.03.2026"}});
        ui::ListWindow* list = start(QStringLiteral("Archiv"));
        QVERIFY(list);
        QCOMPARE(column(list, 0), (QStringList{"Петров", "Петров"}));
        QVERIFY(list->addButton()->isHidden() && list->changeButton()->isHidden() && list->deleteButton()->isHidden());
        QCOMPARE(list->extraButtons().size(), std::size_t(2));
        list->setCurrentRow(1);
        // The order of the two Петров is not assumed: the given name is read from the highlighted
        // row, and the expected number, 2 for Пётр and 3 for Павел, is worked out from it.
        const QString name = list->cellText(1, 1);
        QVERIFY(list->extraButtons()[0]->text().startsWith(QStringLiteral("Восстановить сотрудника:  Петров ") + name));
        QVERIFY(list->extraButtons()[1]->text().startsWith(QStringLiteral("Удалить из базы сотрудника:  Петров ") + name));
        const int64_t num = name == QStringLiteral("Пётр") ? 2 : 3;
        // The highlighted row's number is put into the global numg as soon as the row is current,
        // before any button is pressed.
        QCOMPARE(globals::numg.value(), num);
        // Restore: the card leaves the archive; only the date is cleared.
        list->extraButtons()[0]->click();
        // One of two archive rows is left. Both dismissal reasons are still stored, while two
        // cards now have an empty date: Иванов, who never had one, and the restored Петров.
        QCOMPARE(column(list, 0).size(), 1);
        QCOMPARE(stored("KAR:PRICHINA_UVOL").count(QStringLiteral("уходом на пенсию")), 2);
        QCOMPARE(stored("KAR:DATA_UVOL").count(QString()), 2);
        // Erase the other Петров: only that card goes.
        list->setCurrentRow(0);
        // Of three cards two remain in the file, Иванов and the restored Петров. With no row
        // highlighted the buttons fall back to captions without a name.
        list->extraButtons()[1]->click();
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(stored("KAR:FAM").size(), 2);
        QCOMPARE(list->extraButtons()[0]->text(), QStringLiteral("Восстановить"));
        QCOMPARE(list->extraButtons()[1]->text(), QStringLiteral("Удалить"));
        QVERIFY(f_->sink.shown.empty());
    }

    // The pictures are saved under relative names, so they land in the data folder, the current
    // directory. The surnames are in alphabetical order, so row r of the list is card r + 1 and
    // the expected values can be indexed by row.
    void thePhotographIsTheHighlightedEmployeesAndMissingFilesShowNothing() {
        QImage img(40, 60, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(QStringLiteral("a.png")));
        QVERIFY(img.save(QStringLiteral("b.jpg")));
        QVERIFY(img.save(QStringLiteral("c.bmp")));
        write({{1, "Антонов", "", "", "", "a.png"}, {2, "Борисов", "", "", "", "b.jpg"}, {3, "Волков", "", "", "", "c.bmp"},
               {4, "Гусев", "", "", "", "missing.png"}, {5, "Дёмин"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        auto* photo = list->findChild<ui::ImageControl*>(QStringLiteral("photo"));
        QVERIFY(photo);
        flush();
        // Beside the list, on the screen, as high as the list.
        QVERIFY(photo->isVisible());
        QVERIFY(photo->width() > 50);
        // Both edges are mapped into the list's coordinates: the photograph must begin at or after
        // the table's right edge and end within the list's width.
        const QRect table = list->view()->geometry();
        QVERIFY(photo->mapTo(list, QPoint(0, 0)).x() >= list->view()->mapTo(list, QPoint(table.width(), 0)).x());
        QVERIFY(photo->mapTo(list, QPoint(photo->width(), 0)).x() <= list->width());
        const bool expected[] = {true, true, true, false, false};
        for (int r = 0; r < 5; ++r) {
            list->setCurrentRow(r);
            QCOMPARE(photo->hasPicture(), expected[r]);
            // What is drawn: the blue of the picture in the middle, or none.
            const QImage shot = photo->grab().toImage();
            // The middle pixel is taken because a scaled picture may leave margins. The limits on
            // the colours are loose because JPEG does not keep pure blue exactly.
            const QColor mid = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            QCOMPARE(mid.blue() > 200 && mid.red() < 60 && mid.green() < 60, expected[r]);
        }
        QVERIFY(f_->sink.shown.empty());
    }

    // An empty list has no row to highlight, so the picture must go because the last row went and
    // not because another was chosen.
    void aSearchThatLeavesNoEmployeeLeavesNoPhotograph() {
        QImage img(40, 60, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(QStringLiteral("a.png")));
        write({{1, "Антонов", "", "", "", "a.png"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        auto* photo = list->findChild<ui::ImageControl*>(QStringLiteral("photo"));
        QVERIFY(photo);
        flush();
        QVERIFY(photo->hasPicture());
        // No surname begins so: no row, no picture; Backspace brings both back.
        typeInList(list, QStringLiteral("Ъ"));
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(!photo->hasPicture());
        // The drawn pixels are checked besides hasPicture, since a control could drop its picture
        // and still show the old one until repainted.
        const QImage shot = photo->grab().toImage();
        const QColor mid = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        QVERIFY(!(mid.blue() > 200 && mid.red() < 60 && mid.green() < 60));
        QTest::keyClick(list->view(), Qt::Key_Backspace);
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(photo->hasPicture());
    }

    // The new number is one above the highest in use: with 1 and 7 in the file it is 8, and the
    // gap from 2 to 6 is not filled.
    void aNewCardShowsItsNumberAtOnceAndCancelFreesIt() {
        write({{1, "Иванов"}, {7, "Петров"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        list->addButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Добавить запись"));
        QCOMPARE(static_cast<QLineEdit*>(form->control("KAR:NUM"))->text(), QStringLiteral("8"));
        // The reserved card stands in the file already, visible to a list
        // read meanwhile.
        QCOMPARE(stored("KAR:NUM"), (QStringList{"1", "7", "8"}));
        form->cancelButton()->click();
        flush();
        // Cancel takes the reserved card out of the file again, so the second new card gets 8 once
        // more and not 9.
        QCOMPARE(stored("KAR:NUM"), (QStringList{"1", "7"}));
        list->addButton()->click();
        form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        QCOMPARE(static_cast<QLineEdit*>(form->control("KAR:NUM"))->text(), QStringLiteral("8"));
        form->cancelButton()->click();
        flush();
    }

    // One pass through the card as a clerk makes it: values are set by completion, as plain text,
    // as a memo and as a date, then saved with one press of the button, and each is looked for in
    // the file or the lists afterwards.
    void theCardSavesItsFieldsMemoAndLookupsAndADismissedCardMovesToTheArchive() {
        addLookup(FileId::Gragd, "GRA:GRAGD", "Россия");
        // A second value with the same first letter makes the completion choose: "рос" fits Россия
        // and not Румыния, and the small letter must match the capital.
        addLookup(FileId::Gragd, "GRA:GRAGD", "Румыния");
        write({{1, "Иванов"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Изменить запись"));
        QStringList tabs;
        auto* t = form->findChild<QTabWidget*>();
        for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
        QCOMPARE(tabs, (QStringList{"Главная", "Образование", "Адрес", "Прочие", "Воинский учет:",
                                    "Дополнительные сведения:"}));
        // Three letters of a citizenship complete to the first value.
        auto* gragd = static_cast<ui::LookupCombo*>(form->control("KAR:GRAGD"));
        t->setCurrentIndex(0);
        gragd->setFocus();
        gragd->lineEdit()->clear();
        testing::typeText(gragd->lineEdit(), QStringLiteral("рос"));
        gragd->commit();  // as leaving the field does
        QCOMPARE(gragd->currentText(), QStringLiteral("Россия"));
        static_cast<QLineEdit*>(form->control("KAR:NOM"))->setText(QStringLiteral("Иван"));
        static_cast<QPlainTextEdit*>(form->control("KAR:DOP_SVED"))->setPlainText(QStringLiteral("Почётная грамота 2019"));
        // The dismissal date is what moves the card: once saved, the card fails the condition of
        // the employee list and meets that of the archive.
        static_cast<QLineEdit*>(form->control("KAR:DATA_UVOL"))->setText(QStringLiteral("15.06.2026"));
        form->okButton()->click();
        flush();
        // The closed form is deleted in flush; finding none visible shows that the save was
        // accepted, as a refused one would have left it open.
        QVERIFY(!open<ui::FormWindow>(QStringLiteral("KartaUp")));
        QCOMPARE(stored("KAR:GRAGD"), QStringList{"Россия"});
        QCOMPARE(stored("KAR:NOM"), QStringList{"Иван"});
        // The memo is in the file.
        {
            files::ThreadContext ctx("Read");
            dict::FileAccess& a = dict::access(FileId::Karta);
            a.open(ctx);
            a.use(ctx);
            // The file holds one card, so the first record read in file order is the one just
            // saved, and its memo can then be taken.
            a.file(ctx).setFile();
            QCOMPARE(a.next(ctx), dict::Level::Benign);
            // Trailing blanks are trimmed before the comparison, so only the text itself has to
            // match.
            const std::string memo = a.file(ctx).object().memos()->memo(0);
            QCOMPARE(QString::fromStdString(base::cp1251ToUtf8(std::string(trimRight(memo)))),
                     QStringLiteral("Почётная грамота 2019"));
            a.close(ctx);
        }
        // Dismissed: gone from the list, in the archive.
        QCOMPARE(list->rowCount(), 0);
        ui::ListWindow* archive = start(QStringLiteral("Archiv"));
        QCOMPARE(column(archive, 0), QStringList{"Иванов"});
        QVERIFY(f_->sink.shown.empty());
    }

    void longTextsShowTheirBeginningInNarrowEntries() {
        // A place of study and a passport issuer wider than their entries
        // on the card: the clerk reads how they begin, not how they end.
        const char* place = "Тверская государственная медицинская академия, лечебный фак.";
        const char* issuer = "ОВД Московского района г. Твери обл.";
        // The issuer is also put into the lookup file, so the combo holds a known value and has no
        // reason to ask about adding it.
        addLookup(FileId::Pase, "PAS:PASE_VYD", issuer);
        write({{1, "Иванов", "", "", "", "", {{"KAR:MESTO_UCHEBY[1]", place}, {"KAR:PASE_VYD", issuer}}}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        QVERIFY(list);
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        auto* study = static_cast<QLineEdit*>(form->control("KAR:MESTO_UCHEBY[1]"));
        // The passport issuer is a lookup combo, so the entry whose cursor matters is the line
        // edit inside it.
        auto* pase = static_cast<ui::LookupCombo*>(form->control("KAR:PASE_VYD"))->lineEdit();
        for (QLineEdit* e : {study, pase}) {
            QVERIFY(!e->text().isEmpty());
            QVERIFY(!e->hasFocus());
            // QLineEdit puts the cursor at the end after setText and scrolls the text to keep the
            // cursor in view. Only a cursor at 0 makes a text wider than the entry show its
            // beginning.
            QVERIFY2(e->cursorPosition() == 0, qPrintable(e->text()));
        }
        // The whole text must still be there: showing the beginning may not shorten the value.
        QCOMPARE(study->text(), QString::fromUtf8(place));
        form->cancelButton()->click();
        flush();
    }

    // Turning a page has to move the keyboard too, or the next key would go to an entry on a page
    // no longer shown.
    void ctrlPageDownAndUpTurnTheCardsPagesWithTheKeyboardInTheFirstEntry() {
        write({{1, "Иванов"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        auto* tabs = form->findChild<QTabWidget*>();
        form->control("KAR:FAM")->setFocus();
        // The focus may be on the control itself or on a child of it, as with the line edit inside
        // a combo, so both count.
        auto inside = [form](const char* field) {
            QWidget* f = form->focusWidget();
            QWidget* c = form->control(field);
            return f != nullptr && (f == c || c->isAncestorOf(f));
        };
        struct Step {
            Qt::Key key;
            int page;
            const char* focused;
        };
        // From an entry, from a lookup combo, from the memo, and around.
        for (const Step& s : {Step{Qt::Key_PageDown, 1, "KAR:OBRAZ[1]"}, Step{Qt::Key_PageDown, 2, "KAR:ADRES[1]"},
                              Step{Qt::Key_PageUp, 1, "KAR:OBRAZ[1]"}, Step{Qt::Key_PageUp, 0, "KAR:FAM"},
                              Step{Qt::Key_PageUp, 5, "KAR:TRUD[1]"}, Step{Qt::Key_PageDown, 0, "KAR:FAM"}}) {
            // The key is sent to whatever has the focus after the last step, so each step also
            // tests the turn from another kind of control. The pages run 0, 1, 2, 1, 0, then round
            // to 5 and back to 0.
            QTest::keyClick(form->focusWidget(), s.key, Qt::ControlModifier);
            QVERIFY2(tabs->currentIndex() == s.page, s.focused);
            QVERIFY2(inside(s.focused), s.focused);
        }
        form->control("KAR:DOP_SVED")->setFocus();
        tabs->setCurrentIndex(5);
        // A text edit has uses of its own for the paging keys, so the memo is tried separately;
        // from page 5 the turn forward goes round to page 0.
        QTest::keyClick(form->control("KAR:DOP_SVED"), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        form->cancelButton()->click();
        flush();
    }

    // Radio buttons form one stop for Tab, which must be the chosen option from either side. The
    // two cards differ in KAR:POL, 1 for мужской and 0 for женский, so each option is once the
    // chosen one.
    void tabReachesTheSexAtItsChosenOption() {
        write({{1, "Иванов", "", "", "", "", {{"KAR:POL", "1"}}}, {2, "Иванова", "", "", "", "", {{"KAR:POL", "0"}}}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        for (int row : {0, 1}) {
            list->setCurrentRow(row);
            list->changeButton()->click();
            ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
            QVERIFY(form);
            const QString chosen = row == 0 ? QStringLiteral("мужской") : QStringLiteral("женский");
            // From the photograph's "..." forward, and back from the birth date.
            auto* more = form->findChild<QAbstractButton*>(QStringLiteral("KAR:FOTO.button"));
            for (auto [from, key] : {std::pair<QWidget*, Qt::Key>{more, Qt::Key_Tab},
                                     std::pair<QWidget*, Qt::Key>{form->control("KAR:DATR"), Qt::Key_Backtab}}) {
                from->setFocus();
                // Shift+Tab reaches a widget as Key_Backtab with Shift held, so the modifier is
                // added for that direction only.
                QTest::keyClick(from, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                auto* r = qobject_cast<QRadioButton*>(form->focusWidget());
                QVERIFY2(r != nullptr, qPrintable(chosen));
                QCOMPARE(r->text(), chosen);
                QVERIFY(r->isChecked());
            }
            // The other option chosen (a click), Tab follows it.
            QRadioButton* other = nullptr;
            // One of the two options is checked, so the unchecked one found here is the other.
            for (QRadioButton* r : form->control("KAR:POL")->findChildren<QRadioButton*>())
                if (!r->isChecked()) other = r;
            QVERIFY(other != nullptr);
            QTest::mouseClick(other, Qt::LeftButton);
            QVERIFY(other->isChecked());
            form->control("KAR:DATR")->setFocus();
            QTest::keyClick(form->control("KAR:DATR"), Qt::Key_Backtab, Qt::ShiftModifier);
            // The stop must move with the choice: a tab order fixed when the form was filled would
            // still lead to the option stored in the card.
            QCOMPARE(form->focusWidget(), other);
            form->cancelButton()->click();
            flush();
        }
    }

    void aCitizenshipNotInTheFileIsAddedOnYesAndEmptiedOnNo() {
        addLookup(FileId::Gragd, "GRA:GRAGD", "Россия");
        write({{1, "Иванов"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        list->setCurrentRow(0);
        // No comes first. The form is then saved with an empty citizenship, and the same unknown
        // value has to raise the question again in the second round.
        for (dict::Answer answer : {dict::Answer::No, dict::Answer::Yes}) {
            list->changeButton()->click();
            ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
            QVERIFY(form);
            auto* gragd = static_cast<ui::LookupCombo*>(form->control("KAR:GRAGD"));
            gragd->setFocus();
            gragd->lineEdit()->clear();
            testing::typeText(gragd->lineEdit(), QStringLiteral("Беларусь"));
            // The answer is laid ready before commit, because the sink replies in place of the
            // clerk. Messages from earlier are cleared so that front() is this question.
            f_->sink.answers = {answer};
            f_->sink.shown.clear();
            gragd->commit();  // as leaving the field does
            // Waits with the event loop running, since the question may come only after commit has
            // returned.
            QTRY_VERIFY(!f_->sink.shown.empty());
            QCOMPARE(f_->sink.shown.front().number, 5);
            QCOMPARE(gragd->currentText(), answer == dict::Answer::Yes ? QStringLiteral("Беларусь") : QString());
            form->okButton()->click();
            flush();
        }
        // The value added on Yes is in the lookup file.
        files::ThreadContext ctx("Read");
        dict::FileAccess& g = dict::access(FileId::Gragd);
        g.open(ctx);
        g.use(ctx);
        // Россия and the value added on Yes make 2; a record added on No would have made the count
        // or the second question wrong.
        QCOMPARE(g.file(ctx).records(), int64_t(2));
        g.close(ctx);
    }

    // Closing the dialog without a choice is how a clerk removes a photograph, so the path becomes
    // empty instead of staying "a.png".
    void cancellingThePhotoDialogEmptiesThePath() {
        write({{1, "Иванов", "", "", "", "a.png"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        auto* entry = static_cast<QLineEdit*>(form->control("KAR:FOTO"));
        QCOMPARE(entry->text(), QStringLiteral("a.png"));
        auto* more = form->findChild<QAbstractButton*>(QStringLiteral("KAR:FOTO.button"));
        QVERIFY(more);
        more->click();
        QFileDialog* dialog = nullptr;
        // The dialog may open a turn of the event loop after the click, so the test waits until
        // the form has a child of that name.
        QTRY_VERIFY((dialog = form->findChild<QFileDialog*>(QStringLiteral("PhotoDialog"))) != nullptr);
        dialog->reject();
        QTRY_COMPARE(entry->text(), QString());
        // The card is cancelled, so only the entry is tested here and the file keeps its path.
        form->cancelButton()->click();
        flush();
    }

    // A path inside the data folder is stored relative to it, so it stays good if the folder is
    // moved; a path outside can only be stored in full.
    void thePhotoDialogStartsAtThePhotographAndKeepsDataFolderPathsRelative() {
        QDir::current().mkpath(QStringLiteral("photos"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        for (const char* name : {"photos/a.png", "photos/b.png"}) QVERIFY(image.save(QString::fromLatin1(name)));
        // A second temporary folder stands for a place outside the data folder. It must live until
        // the end of the test, since the dialog selects a file in it.
        QTemporaryDir elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("c.png"));
        QVERIFY(image.save(outside));
        write({{1, "Иванов", "", "", "", "photos/a.png"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        auto* entry = static_cast<QLineEdit*>(form->control("KAR:FOTO"));
        auto* more = form->findChild<QAbstractButton*>(QStringLiteral("KAR:FOTO.button"));
        QVERIFY(more);
        struct Case {
            QString chosen;
            QString stored;
        };
        const QString photos = QDir::current().filePath(QStringLiteral("photos"));
        // The first round opens at photos/a.png and stores "photos/b.png" though the full path was
        // chosen; the second opens at that photos/b.png and stores the outside path unchanged.
        for (const Case& c : {Case{QDir(photos).filePath(QStringLiteral("b.png")), QStringLiteral("photos/b.png")},
                              Case{outside, outside}}) {
            // Read before the click, because the dialog is expected to start from this value. The
            // folders are compared below in canonical form, as a temporary folder may be reached
            // through a symbolic link.
            const QString before = entry->text();
            more->click();
            QFileDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = form->findChild<QFileDialog*>(QStringLiteral("PhotoDialog"))) != nullptr);
            // Opened where the card's photograph is, with it chosen.
            QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                     QFileInfo(QFileInfo(before).absolutePath()).canonicalFilePath());
            QCOMPARE(dialog->selectedFiles().size(), 1);
            QCOMPARE(QFileInfo(dialog->selectedFiles().front()).fileName(), QFileInfo(before).fileName());
            dialog->selectFile(c.chosen);
            // accept is protected in QFileDialog and public in QDialog; being virtual, the call
            // through the base still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();  // as "Open" does
            QTRY_COMPARE(entry->text(), c.stored);
            // The old dialog must be gone before the next round, or the search by name would find
            // it instead of the new one.
            QTRY_VERIFY(!form->findChild<QFileDialog*>(QStringLiteral("PhotoDialog")));
        }
        form->okButton()->click();
        flush();
        // Only the last choice was saved with the card, so the file holds the outside path.
        QCOMPARE(stored("KAR:FOTO"), QStringList{outside});
    }

    // A button whose procedure is registered opens a real list and is passed over; one without
    // must answer with a message and not stay silent.
    void theCardsDependentButtonsAnswerWithMessage24UntilTheirListsExist() {
        write({{1, "Иванов"}});
        ui::ListWindow* list = start(QStringLiteral("Karta"));
        list->setCurrentRow(0);
        list->changeButton()->click();
        ui::FormWindow* form = open<ui::FormWindow>(QStringLiteral("KartaUp"));
        QVERIFY(form);
        QStringList captions;
        for (const auto& d : employees::dependentLists()) captions << d.caption;
        int found = 0;
        for (QPushButton* b : form->findChildren<QPushButton*>()) {
            if (!captions.contains(b->text())) continue;
            ++found;
            // captions was filled in the order of dependentLists, so a caption's index in one is
            // its index in the other.
            const QString procedure = employees::dependentLists()[std::size_t(captions.indexOf(b->text()))].procedure;
            if (ui::ProcedureRegistry::instance().has(procedure)) continue;
            f_->sink.shown.clear();
            b->click();
            QCOMPARE(f_->sink.shown.size(), std::size_t(1));
            QCOMPARE(f_->sink.shown.front().number, 24);
            // The card's number is handed over in numg before the procedure is sought, so it is
            // set even when only the message comes.
            QCOMPARE(globals::numg.value(), int64_t(1));
        }
        // Buttons are counted before the check for a registered procedure, so this holds whether
        // or not their lists exist: a caption missing from the card makes the count too small.
        QCOMPARE(found, 8);
        form->cancelButton()->click();
        flush();
    }
};

// QTEST_MAIN makes a QApplication, which the widgets need, and runs the private slots in the order
// they are declared. The class with Q_OBJECT stands in a .cpp file, so the moc output has to be
// included after it.
QTEST_MAIN(KartaTest)
#include "test_karta.moc"
