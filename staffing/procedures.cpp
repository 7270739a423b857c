#include "staffing/procedures.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstring>
#include <map>

#include "base/casefold.h"
#include "dictionary/access.h"
#include "dictionary/records/records.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spec_check.h"
#include "staffing/shtat_window.h"

namespace norvala::staffing {

namespace {

using dict::FileId;
using ui::ColumnSpec;
using ui::ControlKind;
using ui::FieldSpec;
using ui::FormSpec;
using ui::ListSpec;
using ui::Request;
using ui::Response;

// A field of the form's record buffer, as text ("12" for a number).
std::string bufferText(ui::FormWindow& form, const char* field) { return ui::fieldText(form.source(), field); }

// Puts a form's own list below its fields, on the form's tab, taking the
// room that is left.
void placeBelowFields(ui::FormWindow& form, QWidget* list) {
    auto* tabs = form.findChild<QTabWidget*>();
    QWidget* page = tabs != nullptr ? tabs->widget(0) : nullptr;
    auto* grid = page != nullptr ? qobject_cast<QGridLayout*>(page->layout()) : nullptr;
    if (grid == nullptr) {
        form.layout()->addWidget(list);
        return;
    }
    const int row = grid->rowCount();
    grid->setRowStretch(row - 1, 0);
    list->setParent(page);
    grid->addWidget(list, row, 0, 1, grid->columnCount());
    grid->setRowStretch(row, 1);
}

// Writes the buffer over the record just added by the form's priming, so
// that the reserved record belongs to its parent in the file at once. The
// priming stays in force: "Отмена" still deletes the record again.
void writePrimedRecord(ui::FormWindow& form, FileId file) {
    ui::RecordSource& s = form.source();
    if (s.primedRecord() <= 0) return;
    dict::FileAccess& a = dict::access(file);
    files::DataFile& f = a.file(*form.context());
    if (f.pointer() != s.primedRecord()) return;
    if (f.put() != 0) a.throwMessage(*form.context(), 25);
}

// A new record whose number could not be reserved (the user gave up the
// insert) has nothing to hang children on: its list offers no buttons.
void hideButtonsWithoutRecord(ui::FormWindow& form, ui::ListWindow* list) {
    if (form.request() != Request::Insert || form.source().primedRecord() > 0) return;
    for (QPushButton* b : {list->addButton(), list->changeButton(), list->deleteButton()}) b->hide();
}

// --- PostUp ------------------------------------------------------------------

void pickPostName(ui::FormWindow& form) {
    QPointer<ui::FormWindow> self(&form);
    ui::ContextPtr context = form.context();
    lookups::callList(&form, QStringLiteral("Dolgnost"), Request::Select, [self, context](Response r) {
        if (self == nullptr) return;
        if (r == Response::Completed) {
            const std::string name = ui::fieldText(ui::recordSource(*context, FileId::Dolgnost), "DOL:NOM");
            ui::setFieldText(self->source(), "POS:NOM", name);
        }
        self->loadControls();
    });
}

}  // namespace

std::shared_ptr<const FormSpec> postUpSpec(const std::string& otdNumo) {
    auto f = std::make_shared<FormSpec>();
    f->procedure = QStringLiteral("PostUp");
    f->file = FileId::Postt;
    f->sizeDlu = {230, 80};
    FieldSpec name;
    name.prompt = QStringLiteral("Должность:");
    name.field = "POS:NOM";
    name.kind = ControlKind::ReadOnly;
    name.chars = 60;
    name.button = pickPostName;
    FieldSpec rates;
    rates.prompt = QStringLiteral("Количество ставок:");
    rates.field = "POS:KOL";
    rates.kind = ControlKind::Number;
    rates.digits = 2;
    rates.blankWhenZero = true;
    FieldSpec occupied;
    occupied.prompt = QStringLiteral("Количество занятых ставок:");
    occupied.field = "POS:KOLV";
    occupied.kind = ControlKind::ReadOnly;
    occupied.chars = 2;
    occupied.ditto = false;
    f->tabs.push_back({QString(), {name, rates, occupied}});
    f->onOpen = [otdNumo](ui::FormWindow& form) {
        if (form.request() == Request::Insert) ui::setFieldText(form.source(), "POS:NUMO", otdNumo);
        if (QWidget* w = form.control("POS:KOLV")) {
            QFont bold = w->font();
            bold.setBold(true);
            w->setFont(bold);
            w->setFocusPolicy(Qt::NoFocus);
        }
        if (auto* rates = form.control("POS:KOL")) rates->setFocus(Qt::OtherFocusReason);
    };
    return f;
}

// --- OtdelenieUp -----------------------------------------------------------

std::shared_ptr<const FormSpec> otdelenieUpSpec(const std::string& bolNum) {
    auto f = std::make_shared<FormSpec>();
    f->procedure = QStringLiteral("OtdelenieUp");
    f->file = FileId::Otdeleni;
    f->sizeDlu = {260, 190};
    FieldSpec name;
    name.prompt = QStringLiteral("Отделение:");
    name.field = "OTD:NOM";
    name.chars = 60;
    f->tabs.push_back({QString(), {name}});
    f->onOpen = [bolNum](ui::FormWindow& form) {
        if (form.request() == Request::Insert) {
            ui::setFieldText(form.source(), "OTD:NUM", bolNum);
            writePrimedRecord(form, FileId::Otdeleni);
        }
        const std::string numo = bufferText(form, "OTD:NUMO");
        auto posts = std::make_shared<ListSpec>();
        posts->procedure = QStringLiteral("OtdelenieUp.posts");
        posts->file = FileId::Postt;
        posts->key = "POS:NUMO_KEY";
        posts->range = ui::RangeSpec{"POS:NUMO", [numo]() { return numo; }};
        posts->columns = {{QStringLiteral("Должность"), "POS:NOM", 220, Qt::AlignLeft, Picture::text(), {}}};
        posts->sizeDlu = {250, 120};
        posts->locator = ui::LocatorKind::None;
        posts->form = postUpSpec(numo);
        ui::ListWindow* list = embeddedList(posts, form.context(), &form);
        hideButtonsWithoutRecord(form, list);
        placeBelowFields(form, list);
        keepFocusOn(&form, form.control("OTD:NOM"));
    };
    return f;
}

// --- ShtatUp -----------------------------------------------------------------

std::shared_ptr<const FormSpec> shtatUpSpec() {
    static const std::shared_ptr<const FormSpec> spec = [] {
        auto f = std::make_shared<FormSpec>();
        f->procedure = QStringLiteral("ShtatUp");
        f->file = FileId::Bolnica;
        f->sizeDlu = {260, 190};
        FieldSpec name;
        name.prompt = QStringLiteral("Подразделение:");
        name.field = "BOL:NOM";
        name.chars = 60;
        f->tabs.push_back({QString(), {name}});
        f->onOpen = [](ui::FormWindow& form) {
            if (form.request() == Request::Insert) form.setWindowTitle(QStringLiteral("Добавление записи"));
            const std::string num = bufferText(form, "BOL:NUM");
            auto departments = std::make_shared<ListSpec>();
            departments->procedure = QStringLiteral("ShtatUp.departments");
            departments->file = FileId::Otdeleni;
            departments->key = "OTD:NUM_KEY";
            departments->range = ui::RangeSpec{"OTD:NUM", [num]() { return num; }};
            departments->columns = {
                {QStringLiteral("Отделение"), "OTD:NOM", 220, Qt::AlignLeft, Picture::text(), {}}};
            departments->sizeDlu = {250, 120};
            departments->locator = ui::LocatorKind::None;
            departments->form = otdelenieUpSpec(num);
            ui::ListWindow* list = embeddedList(departments, form.context(), &form);
            list->addButton()->setText(QStringLiteral("&Добавить отделение"));
            list->deleteButton()->setText(QStringLiteral("&Удалить отделение"));
            hideButtonsWithoutRecord(form, list);
            placeBelowFields(form, list);
            keepFocusOn(&form, form.control("BOL:NOM"));
        };
        return f;
    }();
    return spec;
}

// --- the lists of the forms and of Shtat -----------------------------------

ui::ListWindow* embeddedList(std::shared_ptr<const ListSpec> spec, const ui::ContextPtr& context,
                             QWidget* parent) {
    auto* list = new ui::ListWindow(std::move(spec), context, Request::None, nullptr, parent);
    if (QTabWidget* tabs = list->tabs()) {
        tabs->tabBar()->hide();
        tabs->setDocumentMode(true);
    }
    list->closeButton()->hide();
    list->layout()->setContentsMargins(0, 0, 0, 0);
    return list;
}

namespace {

class FocusKeeper final : public QObject {
public:
    FocusKeeper(QWidget* window, QWidget* target) : QObject(window), target_(target) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // The lists hand themselves the keyboard from a queued call made
            // while they are shown; this one is queued after theirs.
            QPointer<QWidget> target(target_);
            QTimer::singleShot(0, this, [this, target]() {
                QTimer::singleShot(0, this, [this, target]() {
                    if (target != nullptr && target->isVisible() && target->window()->isActiveWindow())
                        target->setFocus(Qt::OtherFocusReason);
                    deleteLater();
                });
            });
            watched->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> target_;
};

}  // namespace

void keepFocusOn(QWidget* window, QWidget* target) {
    if (window != nullptr && target != nullptr) new FocusKeeper(window, target);
}

// --- the selection lists ---------------------------------------------------

namespace {

// What picking in a selection list does to numo.
enum class SetsNumo { Nothing, Subdivision, Department };

struct Selection {
    std::shared_ptr<const ListSpec> spec;
    SetsNumo setsNumo = SetsNumo::Nothing;
    bool stepping = false;
};

std::shared_ptr<ListSpec> subdivisionPicker(const QString& name, const QString& title) {
    auto l = std::make_shared<ListSpec>();
    l->procedure = name;
    l->title = title;
    l->file = FileId::Bolnica;
    l->key = "BOL:NOM_KEY";
    l->columns = {{QStringLiteral("Подразделение"), "BOL:NOM", 200, Qt::AlignLeft, Picture::text(), {}}};
    l->sizeDlu = {224, 188};
    l->locator = ui::LocatorKind::Step;
    return l;
}

const std::map<QString, Selection>& selections() {
    static const std::map<QString, Selection> all = [] {
        std::map<QString, Selection> m;
        m[QStringLiteral("bolnicasel")] = {
            subdivisionPicker(QStringLiteral("BolnicaSel"), QStringLiteral("Выбор подразделения")),
            SetsNumo::Subdivision, true};
        m[QStringLiteral("struktsel")] = {
            subdivisionPicker(QStringLiteral("StruktSel"), QStringLiteral("Выбор подразделений")),
            SetsNumo::Nothing, true};

        auto otd = std::make_shared<ListSpec>();
        otd->procedure = QStringLiteral("OtdelenieSel");
        otd->title = QStringLiteral("Выбор отделения");
        otd->file = FileId::Otdeleni;
        otd->key = "OTD:NOM_KEY";
        otd->filter = "(OTD:num=numo)";
        otd->columns = {{QStringLiteral("Отделение"), "OTD:NOM", 200, Qt::AlignLeft, Picture::text(), {}}};
        otd->sizeDlu = {224, 188};
        otd->locator = ui::LocatorKind::Step;
        m[QStringLiteral("otdeleniesel")] = {otd, SetsNumo::Department, true};

        auto pos = std::make_shared<ListSpec>();
        pos->procedure = QStringLiteral("PostSel");
        pos->title = QStringLiteral("Выбор должности");
        pos->file = FileId::Postt;
        pos->key = "POS:NOM_KEY";
        pos->filter = "(POS:numo=numo)";
        const QString counts = QStringLiteral("Количество");
        pos->columns = {
            {QStringLiteral("Должность"), "POS:NOM", 180, Qt::AlignLeft, Picture::text(), {}},
            {QStringLiteral("штат"), "POS:KOL", 26, Qt::AlignRight, Picture::number(2, 0), counts},
            {QStringLiteral("занято"), "POS:KOLV", 28, Qt::AlignRight, Picture::number(2, 0), counts},
            {QStringLiteral("numo"), "POS:NUMO", 24, Qt::AlignRight, Picture::number(4, 0), {}},
        };
        pos->sizeDlu = {280, 188};
        pos->locator = ui::LocatorKind::Filter;
        pos->locatorField = "POS:NOM";
        pos->locatorPrompt = QStringLiteral("Введите название искомой должности");
        pos->locatorHighlight = true;
        m[QStringLiteral("postsel")] = {pos, SetsNumo::Nothing, false};
        return m;
    }();
    return all;
}

// The stepping locator of BolnicaSel, StruktSel and OtdelenieSel: a
// character moves the highlight one row down; when the name there does not
// begin with the character (or there is no row below), the highlight goes
// to the first name, in key order, not less than the character. Pressing one
// letter again and again so steps through the names beginning with it and
// then back to the first of them.
class SteppingLocator final : public QObject {
public:
    explicit SteppingLocator(ui::ListWindow* list) : QObject(list), list_(list) {
        // Filters installed later run first: this one before the list's own.
        list->view()->installEventFilter(this);
    }

    void step(const QString& ch) {
        const std::string c = ui::toCp1251(ch);
        if (c.empty()) return;
        int below = list_->currentRow() + 1;
        if (below > 0 && below >= list_->rowCount() && !list_->windowAtEnd()) {
            // The row below lies past the window: the list reads on from
            // its last row (a few rows, not the rest of the list). Rows may
            // leave the window's front meanwhile, so the highlight's row is
            // taken again afterwards.
            QAbstractItemModel* model = list_->view()->model();
            if (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
            below = list_->currentRow() + 1;
        }
        // Without a row below (the end of the list) the character's own
        // place in the key is looked up, which wraps to the first name.
        if (below > 0 && below < list_->rowCount()) {
            list_->setCurrentRow(below);
            if (base::startsWithFolded(ui::toCp1251(list_->cellText(below, 0)), c)) return;
        }
        list_->typeLocator(ch);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_->view() && event->type() == QEvent::KeyPress && list_->isEnabled()) {
            auto* k = static_cast<QKeyEvent*>(event);
            const QString text = k->text();
            if (text.size() == 1 && text.at(0).isPrint() && text.at(0) != QLatin1Char(' ') &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                step(text);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ui::ListWindow* list_;
};

}  // namespace

std::shared_ptr<const ListSpec> selectionListSpec(const QString& name) {
    const auto& all = selections();
    auto it = all.find(name.toLower());
    return it == all.end() ? nullptr : it->second.spec;
}

QStringList selectionListNames() {
    return {QStringLiteral("BolnicaSel"), QStringLiteral("OtdelenieSel"), QStringLiteral("PostSel"),
            QStringLiteral("StruktSel")};
}

bool callList(QWidget* caller, const QString& name, Request request, ui::ResponseCallback done) {
    const auto& all = selections();
    auto it = all.find(name.toLower());
    if (it == all.end()) return false;
    const Selection& sel = it->second;
    ui::ContextPtr context = ui::contextOf(caller);
    const SetsNumo sets = sel.setsNumo;
    ui::ListWindow* list =
        ui::callList(caller, sel.spec, request, [context, sets, done = std::move(done)](Response r) {
            if (r == Response::Completed && context) {
                // The picked record is in the file's buffer of the caller's
                // context; the next selection list is limited by it.
                if (sets == SetsNumo::Subdivision) {
                    dict::BolnicaRecord rec;
                    std::memcpy(&rec, dict::access(FileId::Bolnica).buffer(*context), sizeof rec);
                    globals::numo = rec.num;
                } else if (sets == SetsNumo::Department) {
                    dict::OtdeleniRecord rec;
                    std::memcpy(&rec, dict::access(FileId::Otdeleni).buffer(*context), sizeof rec);
                    globals::numo = rec.numo;
                }
            }
            if (done) done(r);
        });
    if (list != nullptr) {
        // A selection list only picks: "&Выбрать" and "Закрыть".
        for (QPushButton* b : {list->addButton(), list->changeButton(), list->deleteButton()}) b->hide();
        if (sel.stepping) new SteppingLocator(list);
    }
    return true;
}

QWidget* createShtat(const ui::ContextPtr& context) { return new ShtatWindow(context); }

void registerProcedures(ui::ProcedureRegistry& registry) {
    // The selection lists' labels are checked at start-up; the staffing
    // list's own lists and forms as its window is made.
    for (const QString& name : selectionListNames()) ui::requireValidSpec(*selectionListSpec(name));
    registry.add(QStringLiteral("Shtat"), [](const ui::ContextPtr& context) { return createShtat(context); });
}

}  // namespace norvala::staffing
