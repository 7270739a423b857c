#include "platform/ui/form_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/picture.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "platform/ui/dialog_units.h"
#include "dictionary/access.h"
#include "storage/memo.h"
#include "platform/ui/ditto.h"
#include "platform/ui/entry_validators.h"
#include "platform/ui/list_window.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spec_check.h"

namespace norvala::ui {

namespace {

// Tab reaches an option group at its chosen option (the first when none
// is chosen), never at another one that Space would then choose; the
// arrow keys still move between the options.
void tabStopOnChecked(QWidget* group) {
    const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    if (radios.isEmpty()) return;
    QRadioButton* stop = radios.front();
    for (QRadioButton* r : radios)
        if (r->isChecked()) stop = r;
    for (QRadioButton* r : radios) r->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// The item of a fixed drop-down that shows a stored text outside its
// choices carries this in its data.
constexpr char kStoredOnly[] = "norvalaStoredOnly";

// The input pattern of an entry: the description's, else the field's own.
std::string patternOf(const FieldSpec& spec, const dict::FieldRef& ref) {
    if (!spec.picture.empty()) return spec.picture;
    return ref ? std::string(ref.field->picture) : std::string();
}

void showRangeError(const std::string& field, const std::string& range) {
    dict::MessageArgs args;
    args.field = field;
    args.message = range;
    dict::showMessage(16, args);
}

}  // namespace

FormWindow::FormWindow(std::shared_ptr<const FormSpec> spec, ContextPtr context, Request request,
                       CallResultPtr result, QWidget* parent, Presets presets)
    : QWidget(parent), spec_(std::move(spec)), context_(std::move(context)), request_(request),
      result_(result ? std::move(result) : std::make_shared<CallResult>()),
      source_(&recordSource(*context_, spec_->file)) {
    requireValidSpec(*spec_);
    setObjectName(spec_->procedure);
    setFont(dialogFont());
    source_->open();
    setWindowTitle(request_ == Request::Insert ? spec_->insertTitle : QStringLiteral("Изменить запись"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(dluToPixelsX(4), dluToPixelsY(4), dluToPixelsX(4), dluToPixelsY(4));
    tabs_ = new QTabWidget(this);
    outer->addWidget(tabs_);
    const dict::FileLayout& layout = source_->layout();
    QGridLayout* firstGrid = nullptr;  // where the list goes under the fields
    int firstFree = 0;
    int firstSpan = 3;
    for (const TabSpec& tab : spec_->tabs) {
        auto* page = new QWidget(tabs_);
        auto* grid = new QGridLayout(page);
        grid->setHorizontalSpacing(dluToPixelsX(4));
        grid->setVerticalSpacing(dluToPixelsY(3));
        int row = 0;
        const int columns = std::max(1, tab.columns);
        const int perColumn = int((tab.fields.size() + std::size_t(columns) - 1) / std::size_t(columns));
        for (const FieldSpec& f : tab.fields) {
            // Each column of fields takes three grid columns: prompt,
            // control, "..." button.
            const int at = int(&f - tab.fields.data());
            const int col = columns > 1 ? (at / perColumn) * 3 : 0;
            if (columns > 1) row = at % perColumn;
            QWidget* w = makeControl(f, page);
            Bound bound{&f, w, layout.resolve(f.field)};
            if (f.kind == ControlKind::Memo) {
                for (std::size_t i = 0; i < layout.memos.size(); ++i)
                    if (dict::labelEquals(layout.memos[i].label, f.field)) bound.memo = int(i);
            }
            bound_.push_back(bound);
            if (f.kind == ControlKind::Radio) {
                grid->addWidget(w, row, col, 1, 3);
            } else {
                auto* label = new QLabel(f.prompt, page);
                label->setBuddy(w);
                if (spec_->promptWidthDlu > 0) label->setFixedWidth(dluToPixelsX(spec_->promptWidthDlu));
                grid->addWidget(label, row, col);
                grid->addWidget(w, row, col + 1);
                if ((f.kind == ControlKind::ReadOnly || f.kind == ControlKind::Entry) && (f.button || f.pick)) {
                    auto* more = new QToolButton(page);
                    more->setText(QStringLiteral("..."));
                    more->setObjectName(QString::fromStdString(f.field) + QStringLiteral(".button"));
                    const FieldSpec* fp = &f;
                    connect(more, &QToolButton::clicked, this, [this, fp]() {
                        storeControls();
                        if (fp->pick) pick(*fp);
                        else fp->button(*this);
                    });
                    grid->addWidget(more, row, col + 2);
                }
            }
            ++row;
        }
        const int free = columns > 1 ? perColumn : row;
        grid->setRowStretch(free, 1);
        for (int c = 0; c < columns; ++c) grid->setColumnStretch(c * 3 + 1, 1);
        if (firstGrid == nullptr) {
            firstGrid = grid;
            firstFree = free;
            firstSpan = columns * 3;
        }
        tabs_->addTab(page, tab.caption);
    }

    if (request_ == Request::Insert) {
        // callForm numbers an insert's record before the form exists (it
        // may ask); a form made without it primes here, where nothing asks.
        if (source_->primedRecord() == 0 && source_->prime() != dict::Level::Benign) source_->clearBuffer();
        for (const auto& [field, value] : presets) setFieldText(*source_, field, value);
        // The reserved record belongs to its parent in the file at once, so
        // that a cancel takes back what was entered for it meanwhile.
        if (!presets.empty() && source_->primedRecord() > 0) source_->writePrimed();
    }
    // Built before the buttons below it, so that the keyboard passes from
    // the fields to the list and then to the buttons.
    if (spec_->list && firstGrid != nullptr) {
        auto listSpec = std::make_shared<ListSpec>(*spec_->list);
        listSpec->embedded = true;
        if (listSpec->range && !listSpec->range->value) {
            const std::string value = fieldText(*source_, listSpec->range->parentField);
            listSpec->range->value = [value]() { return value; };
        }
        if (request_ == Request::Insert && source_->primedRecord() <= 0) listSpec->editable = false;
        list_ = new ListWindow(std::move(listSpec), context_, Request::None, nullptr, firstGrid->parentWidget());
        firstGrid->setRowStretch(firstFree, 0);
        firstGrid->addWidget(list_, firstFree, 0, 1, firstSpan);
        firstGrid->setRowStretch(firstFree, 1);
    }

    // The form's own buttons: beside "Ввод" and "Отмена" when they are a
    // few, else in rows of four above them (the card's eight lists).
    auto* buttons = new QHBoxLayout;
    QGridLayout* grid = nullptr;
    if (spec_->buttons.size() > 3) {
        grid = new QGridLayout;
        outer->addLayout(grid);
    }
    int placed = 0;
    for (const auto& [caption, action] : spec_->buttons) {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        const auto* act = &action;
        connect(b, &QPushButton::clicked, this, [this, act]() {
            storeControls();
            (*act)(*this);
        });
        if (grid) grid->addWidget(b, placed / 4, placed % 4);
        else buttons->addWidget(b);
        ++placed;
    }
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("Ввод"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &FormWindow::accept);
    connect(cancel_, &QPushButton::clicked, this, &FormWindow::cancel);

    loadControls();
    if (spec_->onOpen) spec_->onOpen(*this);

    // The size of the description, grown where the controls need more.
    const QSize wanted = dluToPixels(spec_->sizeDlu).expandedTo(sizeHint());
    setFixedSize(wanted);
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The keyboard goes to the first control the clerk types into; on an
    // option, to its chosen radio (the first when none is).
    for (const Bound& b : bound_) {
        if (b.spec->kind == ControlKind::Radio) {
            const QList<QRadioButton*> radios = b.widget->findChildren<QRadioButton*>();
            if (radios.isEmpty()) continue;
            QRadioButton* at = radios.front();
            for (QRadioButton* r : radios)
                if (r->isChecked()) at = r;
            setFocusProxy(at);
            break;
        }
        if (b.spec->kind != ControlKind::ReadOnly && b.widget->focusPolicy() != Qt::NoFocus) {
            setFocusProxy(b.widget);
            break;
        }
    }
    if (focusProxy() == nullptr && !bound_.empty()) setFocusProxy(bound_.front().widget);
}

FormWindow::~FormWindow() {
    // Closed by the window's own close button: the same as "Отмена".
    if (!finished_) {
        // Nobody waits for the outcome here; a failed delete still asks.
        if (request_ == Request::Insert && source_->primedRecord() > 0) source_->cancelInsert([](dict::Level) {});
        result_->response = Response::Cancelled;
    }
    source_->close();
}

QWidget* FormWindow::makeControl(const FieldSpec& f, QWidget* parent) {
    const dict::FileLayout& layout = source_->layout();
    const dict::FieldRef ref = layout.resolve(f.field);
    const int size = ref ? int(ref.field->elementSize()) : 0;
    const int chars = f.chars > 0 ? f.chars : size;
    QWidget* w = nullptr;
    auto entryWidth = [&](QWidget* e, int n) {
        // About four dialog units a character, within reason.
        e->setMinimumWidth(dluToPixelsX(std::clamp(n, 4, 40) * 4));
    };
    switch (f.kind) {
        case ControlKind::Entry:
        case ControlKind::ReadOnly: {
            auto* e = new QLineEdit(parent);
            NumberRange range;
            if (const std::string pic = patternOf(f, ref); !pic.empty()) {
                const Picture p = Picture::pattern(pic);
                e->setMaxLength(p.width());
                if (f.kind == ControlKind::Entry && p.kind() == Picture::Kind::Pattern)
                    e->setValidator(new PatternValidator(p, e));
            } else if (ref && ref.field->type == dict::FieldType::String) {
                e->setMaxLength(std::min(chars > 0 ? chars : size, size));
            } else if (f.kind == ControlKind::Entry && ref && dict::fieldRange(*ref.field, range)) {
                // A plain entry on a number field takes what the field holds.
                e->setValidator(new NumberValidator(range, e));
            } else if (f.kind == ControlKind::Entry && ref && ref.field->type == dict::FieldType::Date) {
                e->setValidator(new DateValidator(e));
            }
            e->setReadOnly(f.kind == ControlKind::ReadOnly);
            // Shown only, with nothing to pick: not a stop for the keyboard.
            if (f.kind == ControlKind::ReadOnly && !f.button && !f.pick) e->setFocusPolicy(Qt::NoFocus);
            entryWidth(e, chars);
            w = e;
            break;
        }
        case ControlKind::Number: {
            auto* e = new QLineEdit(parent);
            e->setAlignment(Qt::AlignRight);
            e->setMaxLength(f.digits + (f.places > 0 ? 2 : 1));
            entryWidth(e, f.digits + 2);
            if (NumberRange range; numberRange(f, ref, range)) e->setValidator(new NumberValidator(range, e));
            w = e;
            break;
        }
        case ControlKind::Date: {
            auto* e = new QLineEdit(parent);
            e->setMaxLength(10);
            e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
            e->setValidator(new DateValidator(e));
            entryWidth(e, 12);
            w = e;
            break;
        }
        case ControlKind::Check: {
            auto* c = new QCheckBox(f.checkText, parent);
            w = c;
            break;
        }
        case ControlKind::Radio: {
            auto* g = new QGroupBox(f.prompt, parent);
            auto* row = new QHBoxLayout(g);
            for (const auto& [caption, value] : f.options) {
                auto* r = new QRadioButton(caption, g);
                r->setProperty("norvalaValue", QString::fromStdString(value));
                row->addWidget(r);
                connect(r, &QRadioButton::toggled, g, [g] { tabStopOnChecked(g); });
            }
            tabStopOnChecked(g);
            row->addStretch(1);
            w = g;
            break;
        }
        case ControlKind::DropList: {
            auto* c = new QComboBox(parent);
            for (const auto& option : f.options) c->addItem(option.first);
            c->setCurrentIndex(-1);
            w = c;
            break;
        }
        case ControlKind::Lookup: {
            auto* c = new LookupCombo(context_, f.lookupFile, f.lookupField, size, parent);
            entryWidth(c, chars);
            w = c;
            break;
        }
        case ControlKind::Memo: {
            auto* e = new QPlainTextEdit(parent);
            e->setTabChangesFocus(true);
            int limit = 0;
            for (const dict::MemoDesc& m : source_->layout().memos)
                if (dict::labelEquals(m.label, f.field)) limit = m.size;
            // The memo holds its declared size: typing stops there.
            if (limit > 0) {
                connect(e, &QPlainTextEdit::textChanged, e, [e, limit]() {
                    const QString t = e->toPlainText();
                    if (toCp1251(t).size() <= std::size_t(limit)) return;
                    QTextCursor c = e->textCursor();
                    const int at = c.position();
                    e->setPlainText(t.left(limit));
                    c.setPosition(std::min(at, int(e->toPlainText().size())));
                    e->setTextCursor(c);
                });
            }
            w = e;
            break;
        }
    }
    w->setObjectName(QString::fromStdString(f.field));
    if (f.bold) {
        QFont bold = w->font();
        bold.setBold(true);
        w->setFont(bold);
    }
    w->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    return w;
}

QWidget* FormWindow::control(const std::string& field) const {
    for (const Bound& b : bound_)
        if (dict::labelEquals(b.spec->field, field)) return b.widget;
    return nullptr;
}

QString FormWindow::controlText(const Bound& b) const {
    switch (b.spec->kind) {
        case ControlKind::Check:
            return static_cast<QCheckBox*>(b.widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        case ControlKind::Radio:
            for (QRadioButton* r : b.widget->findChildren<QRadioButton*>())
                if (r->isChecked()) return r->property("norvalaValue").toString();
            return {};
        case ControlKind::DropList:
        case ControlKind::Lookup:
            return static_cast<QComboBox*>(b.widget)->currentText();
        case ControlKind::Memo:
            return static_cast<QPlainTextEdit*>(b.widget)->toPlainText();
        default:
            return static_cast<QLineEdit*>(b.widget)->text();
    }
}

void FormWindow::setControlText(const Bound& b, const QString& text) {
    switch (b.spec->kind) {
        case ControlKind::Check:
            static_cast<QCheckBox*>(b.widget)->setChecked(!text.isEmpty() && text != QLatin1String("0"));
            break;
        case ControlKind::Radio: {
            const QList<QRadioButton*> radios = b.widget->findChildren<QRadioButton*>();
            for (QRadioButton* r : radios) {
                r->setAutoExclusive(false);
                r->setChecked(r->property("norvalaValue").toString() == text);
                r->setAutoExclusive(true);
            }
            tabStopOnChecked(b.widget);
            break;
        }
        case ControlKind::DropList: {
            auto* c = static_cast<QComboBox*>(b.widget);
            // A text the record holds outside the choices (an imported or
            // older value) is shown as it is and kept while the clerk picks
            // no other; it is offered after the choices until the form
            // shows another record.
            const int old = c->findData(QString::fromLatin1(kStoredOnly));
            int index = text.isEmpty() ? -1 : c->findText(text);
            if (old >= 0 && old != index) c->removeItem(old);
            if (index < 0 && !text.isEmpty()) {
                c->addItem(text, QString::fromLatin1(kStoredOnly));
                index = c->count() - 1;
            }
            c->setCurrentIndex(index);
            break;
        }
        case ControlKind::Lookup: {
            auto* c = static_cast<QComboBox*>(b.widget);
            c->setEditText(text);
            // A text wider than the entry shows its beginning, not its end.
            if (QLineEdit* e = c->lineEdit()) e->setCursorPosition(0);
            break;
        }
        case ControlKind::Memo:
            static_cast<QPlainTextEdit*>(b.widget)->setPlainText(text);
            break;
        default: {
            auto* e = static_cast<QLineEdit*>(b.widget);
            e->setText(text);
            // A text wider than the entry shows its beginning, not its end;
            // numbers and dates are short and keep the cursor after them.
            if (b.spec->kind == ControlKind::Entry || b.spec->kind == ControlKind::ReadOnly) e->setCursorPosition(0);
            break;
        }
    }
}

bool FormWindow::numberRange(const FieldSpec& f, const dict::FieldRef& ref, NumberRange& range) {
    NumberRange field;
    const bool hasField = ref && dict::fieldRange(*ref.field, field);
    if (f.kind == ControlKind::Number) {
        // The digits of the description, within what the field holds.
        if (f.digits > 0) {
            range = NumberRange::ofDigits(f.digits, f.places);
            if (hasField) range = range.within(field);
        } else if (hasField) {
            range = field.at(f.places);
        } else {
            range = NumberRange::ofDigits(18, f.places);
        }
    } else if (f.kind == ControlKind::Entry && hasField && patternOf(f, ref).empty()) {
        range = field;
    } else {
        return false;
    }
    if (f.lowest) range.lowest = std::max(range.lowest, *f.lowest);
    if (f.highest) range.highest = std::min(range.highest, *f.highest);
    return true;
}

std::string FormWindow::rangeText(const Bound& b) const {
    if (NumberRange range; numberRange(*b.spec, b.ref, range)) return range.text();
    if (b.spec->kind == ControlKind::Date || (b.ref && b.ref.field->type == dict::FieldType::Date))
        return formatDate(kFirstDay) + " and " + formatDate(kLastDay);
    if (b.spec->kind == ControlKind::Entry) {
        if (const std::string pic = patternOf(*b.spec, b.ref); !pic.empty())
            return Picture::pattern(pic).shape();
    }
    const int size = b.ref ? int(b.ref.field->elementSize()) : 0;
    return "0 and " + std::to_string(size) + " characters";
}

storage::MemoSet* FormWindow::memos() const {
    return dict::access(spec_->file).file(*context_).object().memos();
}

void FormWindow::loadControls() {
    const uint8_t* rec = source_->buffer();
    for (const Bound& b : bound_) {
        if (b.memo >= 0) {
            // The memo as the buffer's record holds it, without its padding.
            storage::MemoSet* m = memos();
            setControlText(b, m && std::size_t(b.memo) < m->count()
                                  ? fromCp1251(trimRight(m->memo(std::size_t(b.memo))))
                                  : QString());
            continue;
        }
        if (!b.ref) continue;
        const dict::FieldDesc& f = *b.ref.field;
        QString shown;
        switch (b.spec->kind) {
            case ControlKind::Number: {
                // The exact decimal text of the field, in the entry's places.
                const int places = b.spec->places;
                int64_t scaled = 0;
                const std::string text = dict::fieldText(f, rec, b.ref.element);
                const auto r = packed::parse(text, 18, places, scaled);
                if (r != packed::ParseResult::Ok && r != packed::ParseResult::Empty) {
                    double v = 0;  // a real field: its value, rounded to the places
                    dict::fieldNumber(f, rec, b.ref.element, v);
                    scaled = int64_t(std::llround(v * double(packed::pow10(places))));
                }
                NumberRange range;
                numberRange(*b.spec, b.ref, range);
                const int digits = b.spec->digits > 0 ? b.spec->digits : range.wholeDigits() + places;
                const Picture p = Picture::number(digits, places, b.spec->blankWhenZero);
                shown = fromCp1251(trimSpaces(p.formatNumber(scaled)));
                break;
            }
            case ControlKind::Date:
                // The text form of a DATE is dd.mm.yyyy already, "" for none.
                shown = fromCp1251(dict::fieldText(f, rec, b.ref.element));
                break;
            case ControlKind::Entry:
            case ControlKind::ReadOnly:
                if (const std::string pic = patternOf(*b.spec, b.ref); !pic.empty()) {
                    shown = fromCp1251(Picture::pattern(pic).formatText(dict::fieldText(f, rec, b.ref.element)));
                    break;
                }
                [[fallthrough]];
            default:
                shown = fromCp1251(dict::fieldText(f, rec, b.ref.element));
                break;
        }
        setControlText(b, shown);
    }
}

bool FormWindow::storeControls() {
    uint8_t* rec = source_->buffer();
    for (const Bound& b : bound_) {
        if (b.memo >= 0) {
            if (storage::MemoSet* m = memos(); m && std::size_t(b.memo) < m->count())
                m->setMemo(std::size_t(b.memo), toCp1251(controlText(b)));
            continue;
        }
        if (!b.ref || b.spec->kind == ControlKind::ReadOnly) continue;
        const dict::FieldDesc& f = *b.ref.field;
        const std::string typed = toCp1251(controlText(b));
        std::string stored = typed;
        bool ok = true;
        if (NumberRange range; numberRange(*b.spec, b.ref, range)) {
            // Read exactly as typed: a fraction where the entry has no
            // places, a sign where it has no negatives, a value beyond its
            // bounds are refused, never rounded or cut.
            int64_t scaled = 0;
            const NumberEntry r = readNumberEntry(typed, range, scaled);
            ok = r == NumberEntry::Ok || r == NumberEntry::Empty;
            if (ok) stored = packed::toText(scaled, range.places);
        } else if (b.spec->kind == ControlKind::Date) {
            int32_t day = 0;
            ok = parseDate(typed, day);
            stored = formatDate(day);
        } else if (b.spec->kind == ControlKind::Entry) {
            if (const std::string pic = patternOf(*b.spec, b.ref); !pic.empty())
                ok = Picture::pattern(pic).parseText(typed, stored);
        }
        if (ok && !dict::setFieldText(f, rec, b.ref.element, stored)) ok = false;
        if (!ok) {
            showRangeError(b.spec->field, rangeText(b));
            for (int i = 0; i < tabs_->count(); ++i)
                if (tabs_->widget(i)->isAncestorOf(b.widget)) tabs_->setCurrentIndex(i);
            b.widget->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void FormWindow::accept() {
    if (finished_) return;
    // A lookup combo still deciding its value (its question is open) keeps
    // the form open.
    for (const Bound& b : bound_)
        if (auto* c = qobject_cast<LookupCombo*>(b.widget)) {
            c->commit();
            if (c->asking()) return;
        }
    if (!storeControls()) return;
    if (spec_->beforeWrite && !spec_->beforeWrite(*this)) return;
    const dict::Level l = request_ == Request::Insert ? source_->insert() : source_->update();
    if (l != dict::Level::Benign) {
        // Another station's change is in the buffer now; show it.
        loadControls();
        return;
    }
    for (const Bound& b : bound_)
        if (b.spec->ditto) Ditto::remember(spec_->procedure, QString::fromStdString(b.spec->field), controlText(b));
    finish(Response::Completed);
}

void FormWindow::cancel() {
    if (finished_) return;
    finish(Response::Cancelled);
}

void FormWindow::finish(Response r) {
    finished_ = true;
    result_->response = r;
    QPointer<FormWindow> self(this);
    auto closeWindow = [self]() {
        if (self == nullptr) return;
        if (ProcedureWindow* w = procedureWindowOf(self)) {
            w->close();
        } else {
            self->close();
        }
    };
    if (r == Response::Cancelled && request_ == Request::Insert && source_->primedRecord() > 0) {
        // The record added when the form was primed goes again, with
        // whatever was entered for it meanwhile; the form closes once that
        // has finished (a failed delete asks first).
        source_->cancelInsert([closeWindow](dict::Level) { closeWindow(); });
        return;
    }
    closeWindow();
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Ditto::isDittoKey(key)) {
            for (const Bound& b : bound_) {
                if (b.widget != watched && !b.widget->isAncestorOf(qobject_cast<QWidget*>(watched))) continue;
                if (!b.spec->ditto || b.spec->kind == ControlKind::ReadOnly) return true;
                setControlText(b, Ditto::recall(spec_->procedure, QString::fromStdString(b.spec->field)));
                return true;
            }
        }
        if (key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (stepTab(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FormWindow::pick(const FieldSpec& f) {
    QPointer<FormWindow> self(this);
    const PickSpec what = *f.pick;
    ProcedureRegistry::instance().call(this, what.procedure, Request::Select, [self, what](Response r) {
        if (self == nullptr) return;
        if (r == Response::Completed) {
            RecordSource& picked = recordSource(*self->context_, what.file);
            for (const auto& [to, from] : what.copies) setFieldText(*self->source_, to, fieldText(picked, from));
        }
        self->loadControls();
    });
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took for itself (a multi-line entry keeps it as
    // a new line, an open drop-down picks its item with it): a focused
    // button is pressed, anything else presses the default button "Ввод",
    // as in any dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        QWidget* focus = focusWidget();
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (button != nullptr && !button->isCheckable() && isAncestorOf(button)) {
            if (button->isEnabled()) button->click();
            return;
        }
        if (ok_ != nullptr && ok_->isEnabled() && ok_->isVisible()) ok_->click();
        return;
    }
    // Escape that reached the form from a control without a filter of its
    // own (a focused button: "...", the card's lists, "Ввод") is "Отмена",
    // as from any field.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    if (stepTab(event)) return;
    QWidget::keyPressEvent(event);
}

bool FormWindow::stepTab(QKeyEvent* key) {
    // Ctrl+PageDown and Ctrl+PageUp turn the sheet's pages from the
    // keyboard (its tab bar takes no focus, and Ctrl+Tab belongs to the
    // frame's child windows); the keyboard goes to the first control of the
    // page that the clerk types into.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (key->key() != Qt::Key_PageDown && key->key() != Qt::Key_PageUp) return false;
    key->accept();
    const int n = tabs_->count();
    if (n < 2) return true;
    const int step = key->key() == Qt::Key_PageDown ? 1 : n - 1;
    tabs_->setCurrentIndex((tabs_->currentIndex() + step) % n);
    QWidget* page = tabs_->currentWidget();
    for (const Bound& b : bound_) {
        if (!page->isAncestorOf(b.widget) || b.spec->kind == ControlKind::ReadOnly) continue;
        // The control itself, or (an option group) the first of its own
        // widgets that Tab reaches.
        QWidget* target = b.widget;
        while (target != nullptr && (target == b.widget || b.widget->isAncestorOf(target)) &&
               !(target->focusPolicy() & Qt::TabFocus))
            target = target->nextInFocusChain();
        if (target == nullptr || !page->isAncestorOf(target) || !target->isEnabled()) continue;
        target->setFocus(Qt::TabFocusReason);
        return true;
    }
    page->setFocus(Qt::TabFocusReason);
    return true;
}

namespace {

void openForm(QWidget* caller, const ContextPtr& context, std::shared_ptr<const FormSpec> spec, Request request,
              ResponseCallback done, Presets presets) {
    auto result = std::make_shared<CallResult>();
    auto* content = new FormWindow(spec, context, request, result, nullptr, std::move(presets));
    ProcedureWindow* w = callProcedureWindow(
        caller, spec->procedure, content,
        [result, done]() {
            if (done) done(result->response);
        },
        Resizable::No);
    if (w == nullptr) {
        delete content;
        if (done) done(Response::Cancelled);
    }
}

}  // namespace

void callForm(QWidget* caller, std::shared_ptr<const FormSpec> spec, Request request,
              ResponseCallback done, Presets presets) {
    ContextPtr context = contextOf(caller);
    if (!context || !requireValidSpec(*spec)) {
        if (done) done(Response::Cancelled);
        return;
    }
    RecordSource& source = recordSource(*context, spec->file);
    if (request == Request::Delete) {
        deleteRecord(context, spec->file, source.position(), std::move(done));
        return;
    }
    if (request != Request::Insert || dict::autoNumberKey(spec->file) == 0) {
        openForm(caller, context, std::move(spec), request, std::move(done), std::move(presets));
        return;
    }
    // The record is numbered before the form opens; the form opens once
    // the number is taken (or the clerk has given up on it).
    source.open();
    QPointer<QWidget> callerPtr(caller);
    source.prime([callerPtr, context, spec, done, presets = std::move(presets), &source](dict::Level l) {
        if (l != dict::Level::Benign) {
            source.close();
            if (done) done(Response::Cancelled);
            return;
        }
        if (callerPtr == nullptr) {
            // The list went while the clerk answered: nothing to fill in.
            source.cancelInsert([&source, context](dict::Level) { source.close(); });
            return;
        }
        openForm(callerPtr, context, spec, Request::Insert, done, presets);
        source.close();
    });
}

void deleteRecord(ContextPtr context, dict::FileId file, RecordPos pos, ResponseCallback done) {
    RecordSource& source = recordSource(*context, file);
    source.open();
    source.remove(pos, [context, &source, done = std::move(done)](dict::Level l) {
        source.close();
        if (done) done(l == dict::Level::Benign ? Response::Completed : Response::Cancelled);
    });
}

}  // namespace norvala::ui
