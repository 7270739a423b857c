/*
 * Lets a clerk set the plan date and the order of subdivisions and posts, then create, edit, print
 * and clear the plan records in UCHEBA. The settings live in the program globals rather than in
 * the window: an accepted date or a picked name is written there first, and the entries are then
 * redrawn from the globals. Creating and clearing are done by the reports functions of the same
 * names, after which the buttons are set to match the state of the plan file. Editing hands a
 * shared list spec to the list framework, and that spec carries the form spec. Pickers and the
 * list answer through callbacks that first check whether the window still exists.
 */
#include "reports/plan_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QMdiArea>

#include "base/picture.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "platform/files/globals.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/entry_validators.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_source.h"
#include "reports/procedures.h"
#include "reports/rules/plan.h"

namespace norvala::reports {

namespace {

using dict::FileId;
using ui::ControlKind;
using ui::FieldSpec;
using ui::Request;
using ui::Response;

const QString kCaption = QStringLiteral("План учёбы и аттестации врачей");

// Describes a numeric field with its width and inclusive limits. With blankWhenZero left at false
// a stored 0 is shown as a digit; the year fields of the plan form pass true.
FieldSpec number(const char* prompt, const char* field, int digits, int64_t lowest, int64_t highest,
                 bool blankWhenZero = false) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Number);
    f.digits = digits;
    f.lowest = lowest;
    f.highest = highest;
    f.blankWhenZero = blankWhenZero;
    return f;
}

FieldSpec entry(const char* prompt, const char* field, ControlKind kind = ControlKind::Entry) {
    return FieldSpec::of(QString::fromUtf8(prompt), field, kind);
}

// The program variables hold these names as CP1251 bytes in fixed strings, so they are converted
// here before a Qt widget can show them.
QString shown(const FixedString<60>& s) { return ui::fromCp1251(s.view()); }

}  // namespace

// --- the plan list and its form ---------------------------------------------

QString uchebaUpHelp() {
    // The limits quoted here (1825 days, five places, 1-6 with 7 for the others, 1-3 with 4) are
    // plain text, not taken from the plan rules. A change to those rules has to be repeated here
    // by hand.
    return QStringLiteral(
        "Запись плана учёбы и аттестации врача.\n\n"
        "Подразделение, Ф.И.О., должность, стаж, категория и её дата, даты сертификатов и повышения "
        "квалификации заносятся при создании плана из карточки сотрудника и его записей на дату отчета. "
        "В план берутся сертификаты и повышения квалификации не старше 1825 дней до даты отчета (и более "
        "поздние); у каждого врача в плане по пять мест для них: если таких сертификатов или повышений "
        "больше пяти, в план берутся пять самых последних по дате.\n\n"
        "ind strukt: место подразделения в выбранной очерёдности (1-6; 7 - прочие), ind post: место "
        "должности (1-3; 4 - прочие).\n"
        "ucheba:, attestat:, pereattestat: год, в котором врач подлежит учёбе, аттестации и "
        "переаттестации (четыре цифры).\n\n"
        "OK сохраняет запись, Cancel закрывает форму без записи; Ctrl+' в поле повторяет значение, "
        "сохранённое этой формой последним.");
}

std::shared_ptr<const ui::FormSpec> uchebaUpSpec() {
    // Built on the first call and shared by every later one, so nothing that belongs to a single
    // open form may be kept in it; the callbacks get their form as an argument.
    static const std::shared_ptr<const ui::FormSpec> spec = [] {
        auto f = std::make_shared<ui::FormSpec>();
        f->procedure = QStringLiteral("UchebaUp");
        f->file = FileId::Ucheba;
        f->sizeDlu = {316, 182};
        // The two index fields start at 1 and end at the value for "others", so 0 is outside their
        // limits. The three year fields do allow 0 and show it as blank.
        f->tabs = {
            {QStringLiteral("General"),
             {number("ind strukt:", "UCH:IND_STRUKT", 1, 1, kOtherSubdivision), entry("strukt:", "UCH:STRUKT"),
              number("ind post:", "UCH:IND_POST", 1, 1, kOtherPost), entry("fam:", "UCH:FAM"),
              entry("post:", "UCH:POST"), number("stagdm:", "UCH:STAGDM", 3, 0, 999),
              number("stagmm:", "UCH:STAGMM", 3, 0, 999), number("staggm:", "UCH:STAGGM", 3, 0, 999),
              number("stagdb:", "UCH:STAGDB", 3, 0, 999), number("stagmb:", "UCH:STAGMB", 3, 0, 999)},
             1},
            {QStringLiteral("General (cont.)"),
             {number("staggb:", "UCH:STAGGB", 3, 0, 999), entry("kategor:", "UCH:KATEGOR"),
              entry("data kategor:", "UCH:DATA_KATEGOR", ControlKind::Date),
              number("ucheba:", "UCH:UCHEBA", 4, 0, 9999, true),
              number("attestat:", "UCH:ATTESTAT", 4, 0, 9999, true),
              number("pereattestat:", "UCH:PEREATTESTAT", 4, 0, 9999, true)},
             1},
        };
        f->buttons = {{QStringLiteral("Help"), [](ui::FormWindow& form) {
                           // open() returns at once, so the box has to live on the heap and delete
                           // itself when closed; a local variable would be destroyed while the
                           // message is still on the screen.
                           auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Help"),
                                                       uchebaUpHelp(), QMessageBox::Ok, &form);
                           box->setAttribute(Qt::WA_DeleteOnClose);
                           box->open();
                       }}};
        f->onOpen = [](ui::FormWindow& form) {
            form.setWindowTitle(form.request() == Request::Insert ? QStringLiteral("Adding a ucheba Record")
                                                                  : QStringLiteral("Changing a ucheba Record"));
            form.okButton()->setText(QStringLiteral("OK"));
            form.cancelButton()->setText(QStringLiteral("Cancel"));
        };
        return f;
    }();
    return spec;
}

std::shared_ptr<const ui::ListSpec> uchebaListSpec() {
    static const std::shared_ptr<const ui::ListSpec> spec = [] {
        auto l = std::make_shared<ui::ListSpec>();
        l->procedure = QStringLiteral("Ucheba");
        l->title = QStringLiteral("Редактирование плана учёбы врачей");
        l->file = FileId::Ucheba;
        // The order of this key puts the records of one subdivision together, and its first field
        // is the one the locator below steps on. Changing the key therefore means checking the
        // locator too.
        l->key = "UCH:IND_STRUKT_KEY";
        // Passed to all three year columns, whose captions complete it: "Подлежит" with "учёбе",
        // and so on.
        const QString due = QStringLiteral("Подлежит");
        const Picture year = Picture::number(4, 0, true);
        l->columns = {
            {QStringLiteral("Подразделение"), "UCH:STRUKT", 75, Qt::AlignLeft, Picture::text(), {}},
            {QStringLiteral("Ф.И.О."), "UCH:FAM", 75, Qt::AlignLeft, Picture::text(), {}},
            {QStringLiteral("Должность"), "UCH:POST", 75, Qt::AlignLeft, Picture::text(), {}},
            {QStringLiteral("учёбе"), "UCH:UCHEBA", 25, Qt::AlignRight, year, due},
            {QStringLiteral("аттестации"), "UCH:ATTESTAT", 42, Qt::AlignRight, year, due},
            {QStringLiteral("переаттестации"), "UCH:PEREATTESTAT", 20, Qt::AlignRight, year, due},
        };
        l->sizeDlu = {358, 188};
        l->locator = ui::LocatorKind::Step;  // on UCH:IND_STRUKT, the key's first field
        l->changeCaption = QStringLiteral("&Изменитть");
        // Ties the list to the form, so records opened from the list are edited under the limits
        // set in uchebaUpSpec.
        l->form = uchebaUpSpec();
        return l;
    }();
    return spec;
}

// --- the plan window ---------------------------------------------------------

PlanWindow::PlanWindow(ui::ContextPtr context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("UchebaSet"));
    setFont(ui::dialogFont());
    setWindowTitle(QStringLiteral("Update the doobraz File"));
    // The plan reads the cards and, through the card's relation, the
    // employment periods, certificates and trainings.
    dict::relation(FileId::Karta).open(*context_);
    // Opened after KARTA; the destructor closes the two in the opposite order.
    dict::relation(FileId::Ucheba).open(*context_);
    opened_ = true;

    tabs_ = new QTabWidget(this);
    // Created without a parent because addTab makes the tab widget its owner. The event filter set
    // below reports when the tab widget moves or resizes the page.
    page_ = new QWidget;
    tabs_->addTab(page_, QString());
    page_->installEventFilter(this);
    placed_.emplace_back(tabs_, QRect(3, 3, 343, 169));

    // This helper and the two after it put a control on the page and record its rectangle in
    // placed_, measured from the window's corner in dialog units. A control left out of placed_
    // would never be positioned by placeControls.
    auto label = [this](const QString& text, QRect at, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(text, page_);
        l->setAlignment(align | Qt::AlignVCenter);
        placed_.emplace_back(l, at);
        return l;
    };
    auto slotEntry = [this](QRect at) {
        auto* e = new QLineEdit(page_);
        // The clerk cannot type here: the text comes from the globals through showSlots. With
        // click focus the Tab key passes over the slot, but its text can still be selected with
        // the mouse.
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        placed_.emplace_back(e, at);
        return e;
    };
    auto pickButton = [this](QRect at) {
        auto* b = new QPushButton(QStringLiteral("..."), page_);
        // Keeps Enter from pressing a picker button in a dialog just because it has the focus.
        b->setAutoDefault(false);
        placed_.emplace_back(b, at);
        return b;
    };

    label(QStringLiteral("Введите дату отчета:"), QRect(12, 26, 98, 8));
    date_ = new QLineEdit(page_);
    date_->setObjectName(QStringLiteral("datplan"));
    date_->setMaxLength(10);
    date_->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    date_->setValidator(new ui::DateValidator(date_));
    placed_.emplace_back(date_, QRect(113, 25, 60, 10));
    // A valid date is stored and then written back in the program's own format. A rejected one
    // stays in the entry as typed, so that it can be corrected.
    connect(date_, &QLineEdit::editingFinished, this, [this] {
        if (acceptDate()) showSettings();
    });

    for (int i = 0; i < 6; ++i) {
        // Rows are 13 units apart, so the third slot (i = 2) lies at y = 70. Labels sit one unit
        // lower and picker buttons one unit higher than their entry.
        const int y = 44 + 13 * i;
        if (i == 0) label(QStringLiteral("Введите очерёдность подразделений: - 1"), QRect(12, y + 1, 154, 8));
        else label(QString::number(i + 1), QRect(158, y + 1, 9, 8), Qt::AlignRight);
        strukt_[std::size_t(i)] = slotEntry(QRect(169, y, 137, 10));
        struktPick_[std::size_t(i)] = pickButton(QRect(309, y - 1, 12, 12));
        // The index is captured by value, so each button keeps its own slot after the loop has
        // ended.
        connect(struktPick_[std::size_t(i)], &QPushButton::clicked, this, [this, i] { pickSubdivision(i); });
    }
    for (int i = 0; i < 3; ++i) {
        // Gives 129, 141 and 153 for the three posts.
        const int y = i == 0 ? 129 : 141 + 12 * (i - 1);
        if (i == 0) label(QStringLiteral("Введите очерёдность должностей: - 1"), QRect(12, y + 1, 138, 8));
        else label(QString::number(i + 1), QRect(142, y + 1, 9, 8), Qt::AlignRight);
        post_[std::size_t(i)] = slotEntry(QRect(153, y, 137, 10));
        postPick_[std::size_t(i)] = pickButton(QRect(294, y - 2, 12, 12));
        connect(postPick_[std::size_t(i)], &QPushButton::clicked, this, [this, i] { pickPost(i); });
    }

    // These buttons belong to the window itself, not to the page, so placeControls uses their
    // rectangles without shifting them.
    auto button = [this](const QString& text, QRect at) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        placed_.emplace_back(b, at);
        return b;
    };
    create_ = button(QStringLiteral("Создать план"), QRect(6, 177, 60, 14));
    edit_ = button(QStringLiteral("Редактировать план"), QRect(69, 177, 83, 14));
    print_ = button(QStringLiteral("Отпечатать план"), QRect(155, 177, 71, 14));
    clear_ = button(QStringLiteral("Очистить план"), QRect(229, 177, 61, 14));
    close_ = button(QStringLiteral("Закрыть"), QRect(306, 177, 41, 14));
    connect(create_, &QPushButton::clicked, this, &PlanWindow::createPlan);
    connect(edit_, &QPushButton::clicked, this, &PlanWindow::editPlan);
    connect(print_, &QPushButton::clicked, this, &PlanWindow::printPlan);
    connect(clear_, &QPushButton::clicked, this, &PlanWindow::clearPlan);
    // Inside a procedure window it is that outer window which has to close; closing just this
    // widget would leave the frame open. Without one the widget closes itself.
    connect(close_, &QPushButton::clicked, this, [this] {
        if (ui::ProcedureWindow* w = ui::procedureWindowOf(this)) w->close();
        else close();
    });

    setFixedSize(sizeHint());
    placeControls();
    showSettings();
    updateButtons();
    setFocusProxy(date_);
}

// The body runs before the members are destroyed, so context_ is still valid for both closes.
PlanWindow::~PlanWindow() {
    if (!opened_) return;
    dict::relation(FileId::Ucheba).close(*context_);
    dict::relation(FileId::Karta).close(*context_);
}

// Leaves two units to the right of and below the "Закрыть" button, which ends at 347 by 191. A
// control placed further out would be cut off, since the constructor fixes the window to this
// size.
QSize PlanWindow::sizeHint() const { return ui::dluToPixels(QSize(349, 193)); }

// Can be called any number of times: each position is worked out afresh from placed_, so no shift
// builds up.
void PlanWindow::placeControls() {
    // The controls of the sheet lie on its page; their places are given in
    // the window's units, so they are moved by where the page lies.
    tabs_->setGeometry(ui::dluToPixels(QRect(3, 3, 343, 169)));
    // Read after the tab widget has its geometry, because the page's position depends on it. If
    // the page starts at pixel (5, 30), a control meant for (40, 50) in the window is set to (35,
    // 20) on the page.
    const QPoint origin = page_->mapTo(this, QPoint(0, 0));
    for (const auto& [w, at] : placed_) {
        // Already placed above.
        if (w == tabs_) continue;
        const QRect px = ui::dluToPixels(at);
        w->setGeometry(w->parentWidget() == page_ ? px.translated(-origin) : px);
    }
}

void PlanWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// The event is only observed and is passed on to the base class, so the page still handles its own
// resize and move.
bool PlanWindow::eventFilter(QObject* watched, QEvent* event) {
    // The sheet lays its page out late (when it is first shown).
    if (watched == page_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeControls();
    return QWidget::eventFilter(watched, event);
}

void PlanWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard comes through the focus proxy (the plan date), by the
    // framework's one rule for every window it opens.
    placeControls();
}

bool PlanWindow::acceptDate() {
    // The text goes to parseDate as CP1251 without outer spaces. datplan is written only after the
    // parse has succeeded, so a rejected entry leaves the earlier date in force.
    const QString text = date_->text().trimmed();
    int32_t day = 0;
    if (!parseDate(ui::toCp1251(text), day)) {
        notice(QStringLiteral("Дата отчета \"%1\" не распознана: введите существующую дату в виде дд.мм.гггг.")
                   .arg(text));
        date_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    globals::datplan = day;
    return true;
}

void PlanWindow::showSettings() {
    // Setting the text from code does not emit editingFinished, so this does not lead back into
    // acceptDate.
    date_->setText(ui::fromCp1251(formatDate(globals::datplan)));
    showSlots();
}

// The arrays count from 0 and the program variables from 1: strukt_[0] shows ochstrukt(1).
void PlanWindow::showSlots() {
    for (int i = 0; i < 6; ++i) strukt_[std::size_t(i)]->setText(shown(*globals::ochstrukt(i + 1)));
    for (int i = 0; i < 3; ++i) post_[std::size_t(i)]->setText(shown(*globals::ochpost(i + 1)));
    // setText leaves the cursor at the end, which would show the tail of a long name; moving it to
    // 0 shows the beginning.
    for (QLineEdit* e : strukt_) e->setCursorPosition(0);
    for (QLineEdit* e : post_) e->setCursorPosition(0);
}

// The count has three cases. With 12 records edit, print and clear are enabled; with 0 only create
// is; a negative count means an unusable file and enables create and clear.
void PlanWindow::updateButtons() {
    // A plan file that cannot be used (the access layer has said why) can
    // still be cleared away.
    const int64_t records = planRecords(*context_);
    offer(records > 0, records < 0);
}

void PlanWindow::offer(bool plan, bool unusable) {
    // Taken before the buttons change, because Qt moves the focus away from a widget as it is
    // disabled and the button just used could no longer be found.
    QWidget* focused = QApplication::focusWidget();
    create_->setEnabled(!plan);
    edit_->setEnabled(plan);
    print_->setEnabled(plan);
    clear_->setEnabled(plan || unusable);
    // A button that has just done its step is disabled: the focus goes on
    // to the next step's button, not along the chain to "Закрыть".
    if (focused != nullptr && !focused->isEnabled() && isAncestorOf(focused))
        (plan ? static_cast<QWidget*>(edit_) : static_cast<QWidget*>(create_))->setFocus(Qt::OtherFocusReason);
}

// Returns while the message is still open, so callers carry on at once; createPlan, for example,
// updates the buttons behind it. The box is a child of the window and goes with it.
void PlanWindow::notice(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, kCaption, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PlanWindow::pickSubdivision(int slot) {
    // The answer arrives in a callback, by which time the window may have been destroyed; the
    // guarded pointer then reads as null and the answer is dropped.
    QPointer<PlanWindow> self(this);
    ui::ProcedureRegistry::instance().call(this, QStringLiteral("StruktSel"), Request::Select, [self, slot](Response r) {
        if (self == nullptr) return;
        // The response says only that a choice was made. The name itself is read from the BOLNICA
        // record in this window's context, and slot 0 goes to ochstrukt(1). Any other response
        // leaves the slot as it was.
        if (r == Response::Completed)
            globals::ochstrukt(slot + 1)->assign(
                ui::fieldText(ui::recordSource(*self->context_, FileId::Bolnica), "BOL:NOM"));
        self->showSlots();
    });
}

// Works like pickSubdivision, but takes DOL:NOM from the post record and writes to ochpost.
void PlanWindow::pickPost(int slot) {
    QPointer<PlanWindow> self(this);
    ui::ProcedureRegistry::instance().call(this, QStringLiteral("Dolgnost"), Request::Select, [self, slot](Response r) {
        if (self == nullptr) return;
        if (r == Response::Completed)
            globals::ochpost(slot + 1)->assign(
                ui::fieldText(ui::recordSource(*self->context_, FileId::Dolgnost), "DOL:NOM"));
        self->showSlots();
    });
}

void PlanWindow::createPlan() {
    // Reads the entry again, so the plan is made for the date now shown and not for one accepted
    // earlier.
    if (!acceptDate()) return;
    showSettings();
    // The qualifier is needed: inside the class the plain name means this method, not the function
    // that builds the plan.
    const PlanOutcome out = reports::createPlan(*context_, PlanSettings::fromProgramVariables());
    // A refusal is shown in the words of the plan function. If no date is set (datplan is 0), the
    // focus goes to the date entry, the field to be filled in next.
    if (!out.refusal.empty()) {
        notice(ui::fromCp1251(out.refusal));
        if (globals::datplan == 0) date_->setFocus(Qt::OtherFocusReason);
    } else if (out.created && out.moreThanFive > 0) {
        // Creation is otherwise silent; this message appears only when some doctors had entries
        // left out. %1 is the number of doctors in the plan, %2 the number of those with more than
        // five.
        notice(QStringLiteral("План создан: врачей %1. У врачей (%2) больше пяти сертификатов или повышений "
                              "квалификации за 1825 дней до даты отчета; в план взяты пять самых последних.")
                   .arg(out.doctors)
                   .arg(out.moreThanFive));
    }
    // By what the file holds now: a plan cut short by a write error can
    // be cleared and made again.
    updateButtons();
}

void PlanWindow::editPlan() {
    // The list reports back through a callback too, and its response is ignored: records may have
    // been deleted however the list was closed, so the count is taken again.
    QPointer<PlanWindow> self(this);
    ui::callList(this, uchebaListSpec(), Request::None, [self](Response) {
        // The clerk may have deleted every record of the plan.
        if (self != nullptr) self->updateButtons();
    });
}

void PlanWindow::printPlan() {
    // For UchebaPr reportSpec returns the plan's own spec and does not use the date passed here.
    QWidget* content = report::createReport(reportSpec(QStringLiteral("UchebaPr"), today()), context_);
    // A null result means no window took the content, so it has to be deleted here. The empty
    // callback leaves the buttons as they are once the print ends.
    if (ui::callProcedureWindow(this, QStringLiteral("UchebaPr"), content, [] {}, ui::Resizable::No) == nullptr)
        delete content;
}

void PlanWindow::clearPlan() {
    // On failure the file may still hold records, so the buttons are set from a new count; on
    // success they are set directly.
    const std::string error = reports::clearPlan(*context_);
    if (!error.empty()) {
        notice(ui::fromCp1251(error));
        updateButtons();
        return;
    }
    // The file is gone; counting its records would create it again.
    offer(false, false);
}

// Has no parent yet, so the caller has to take ownership of the widget.
QWidget* createPlanWindow(const ui::ContextPtr& context) { return new PlanWindow(context); }

}  // namespace norvala::reports
