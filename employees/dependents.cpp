// The dependent lists of the employee card: what they share (the employee
// they belong to, columns and fields, pickers, the card's copies), their
// registration, and the two lists without marks: leave and family.
#include "employees/dependents.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>

#include "base/codepage.h"
#include "base/picture.h"
#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "employees/rules/leave.h"
#include "platform/files/globals.h"
#include "platform/ui/message_box.h"

namespace norvala::employees {

namespace dependents {

using dict::FileId;
using ui::ControlKind;
using ui::FieldSpec;

std::string employeeFilter(const char* prefix, int64_t employee) {
    return std::string("(") + prefix + ":num=" + std::to_string(employee) + ")";
}

// The employee number becomes part of the filter text here, so the returned description serves one
// employee only and has to be built anew for another. Columns, form and hooks are left for the
// caller to add.
std::shared_ptr<ui::ListSpec> listOf(const char* procedure, const char* title, FileId file, const char* key,
                                     const Owner& owner, QSize sizeDlu) {
    auto l = std::make_shared<ui::ListSpec>();
    l->procedure = QString::fromUtf8(procedure);
    l->title = QString::fromUtf8(title);
    l->file = file;
    l->key = key;
    l->filter = employeeFilter(dict::layout(file).prefix, owner.employee);
    l->sizeDlu = sizeDlu;
    // The records of one employee are a few: no search of their own.
    l->locator = ui::LocatorKind::None;
    return l;
}

std::shared_ptr<ui::FormSpec> formOf(const char* procedure, FileId file, const char* numField, const Owner& owner,
                                     QSize sizeDlu) {
    auto f = std::make_shared<ui::FormSpec>();
    f->procedure = QString::fromUtf8(procedure);
    f->file = file;
    f->sizeDlu = sizeDlu;
    // The number and the field label are copied because the hook runs long after this function has
    // returned, when owner and numField may be gone.
    const int64_t employee = owner.employee;
    const std::string num = numField;
    // This hook ties a new record to its employee. A form that needs an onOpen of its own must
    // call this one from it, as otpuskSpec does; replacing it outright would leave the number
    // unset, and the list's filter would pass the record over.
    f->onOpen = [employee, num](ui::FormWindow& form) {
        ui::setFieldText(form.source(), num, std::to_string(employee));
    };
    return f;
}

ui::ColumnSpec column(const char* header, const char* field, int widthDlu, Picture picture, const char* group) {
    return ui::ColumnSpec{QString::fromUtf8(header), field, widthDlu, Qt::AlignLeft, std::move(picture),
                          QString::fromUtf8(group)};
}

ui::ColumnSpec markColumn(const char* header, const char* field) {
    ui::ColumnSpec c = column(header, field, 16, Picture::number(1));
    c.align = Qt::AlignRight;
    return c;
}

ui::ColumnSpec dateColumn(const char* header, const char* field, const char* group) {
    return column(header, field, 42, Picture::date(), group);
}

// The last argument of the picture is what leaves a zero count blank; the alignment is set
// afterwards because column() makes every column left-aligned.
ui::ColumnSpec countColumn(const char* header, const char* field, int digits, int widthDlu, const char* group) {
    ui::ColumnSpec c = column(header, field, widthDlu, Picture::number(digits, 0, true), group);
    c.align = Qt::AlignRight;
    return c;
}

FieldSpec entry(const char* prompt, const char* field, int chars) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field);
    f.chars = chars;
    return f;
}

FieldSpec date(const char* prompt, const char* field) {
    return FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Date);
}

// A zero count is shown as an empty entry, matching the blank cells of countColumn, and 0 is the
// lower bound of the entry.
FieldSpec number(const char* prompt, const char* field, int digits, int places) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Number);
    f.digits = digits;
    f.places = places;
    f.blankWhenZero = true;
    f.lowest = 0;
    return f;
}

FieldSpec lookup(const char* prompt, const char* field, FileId file, const char* lookupField, int chars) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Lookup);
    f.lookupFile = file;
    f.lookupField = lookupField;
    f.chars = chars;
    return f;
}

FieldSpec readOnly(const char* prompt, const char* field, int chars) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::ReadOnly);
    f.chars = chars;
    f.ditto = false;
    return f;
}

// Each option pairs the caption on screen with the value to store, both from the same literal, so
// changing a caption also changes what new records hold and no longer matches the text in old
// ones.
FieldSpec textRadio(const char* prompt, const char* field, std::initializer_list<const char*> captions) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Radio);
    // The framework keeps option values as UTF-8 and stores them in code page
    // 1251 like any text typed.
    for (const char* c : captions) f.options.push_back({QString::fromUtf8(c), c});
    return f;
}

// The copies hold bare pointers to the field labels, not strings, so callers must pass literals or
// other text that outlives the form.
std::function<void(ui::FormWindow&)> picker(const char* list, FileId file, Copies copies) {
    const QString name = QString::fromUtf8(list);
    return [name, file, copies](ui::FormWindow& form) {
        // The form may be closed before the selection list answers, so the callback looks at it
        // only through a guarded pointer. The context is captured as well, since the picked record
        // is read from its buffer.
        QPointer<ui::FormWindow> self(&form);
        ui::ContextPtr context = form.context();
        auto done = [self, context, file, copies](ui::Response r) {
            if (!self) return;
            if (r == ui::Response::Completed) {
                // The list leaves its choice in the record buffer of its file within this context.
                // That is why the copying happens only on Completed: after any other response the
                // buffer need not hold a choice.
                ui::RecordSource& picked = ui::recordSource(*context, file);
                for (const auto& [to, from] : copies)
                    ui::setFieldText(self->source(), to, ui::fieldText(picked, from));
            }
            self->loadControls();
        };
        ui::ProcedureRegistry::instance().call(&form, name, ui::Request::Select, done);
    };
}

// Does nothing once the card's context is gone, because the owner holds it weakly. Otherwise the
// pass works on a local copy of the card record, which is then written back whole: a change the
// pass made directly in the card's buffer would be overwritten by the last step.
void remarkIntoCard(const Owner& owner, const CardPass& pass) {
    const std::shared_ptr<files::ThreadContext> context = owner.context.lock();
    if (!context) return;
    ui::RecordSource& card = ui::recordSource(*context, FileId::Karta);
    dict::KartaRecord k;
    std::memcpy(&k, card.buffer(), sizeof k);
    pass(*context, owner.employee, k);
    std::memcpy(card.buffer(), &k, sizeof k);
}

// Only the caption is converted here; text must already be in code page 1251, as requireDate
// passes it. The answer is ignored, and without a sink the notice is dropped silently.
void showNotice(const char* caption, const std::string& text) {
    dict::ShownMessage m;
    m.kind = dict::MessageKind::Notice;
    m.caption = base::utf8ToCp1251(caption);
    m.text = text;
    if (dict::MessageSink* sink = dict::messageSink()) sink->show(m, [](dict::Answer) {});
}

void requireDate(ui::FormSpec& spec, const char* field, const char* prompt) {
    const std::string label = field;
    const std::string name = prompt;
    // Takes the beforeWrite in place at this moment, so call this after the form's own hook has
    // been assigned. A hook assigned later would replace the whole chain, and the date would no
    // longer be checked.
    auto next = spec.beforeWrite;
    spec.beforeWrite = [label, name, next](ui::FormWindow& form) {
        int32_t day = 0;
        // Text that does not parse and a date that parses to 0 are treated alike, as no date.
        if (!parseDate(ui::fieldText(form.source(), label), day) || day == 0) {
            showNotice("Дата не указана",
                       base::utf8ToCp1251("Не указана дата «" + name +
                                          "». Запись без неё не видна в списке: введите дату."));
            if (QWidget* w = form.control(label)) w->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // The earlier hook runs only once the date is there; a form without one is free to write.
        return next ? next(form) : true;
    };
}

// Must run when the form's controls exist, hence from onOpen. A field whose control is missing or
// is not a line edit is skipped without any notice.
void onAccepted(ui::FormWindow& form, const char* field, std::function<void(ui::FormWindow&)> handler) {
    auto* e = qobject_cast<QLineEdit*>(form.control(field));
    if (e == nullptr) return;
    QPointer<ui::FormWindow> self(&form);
    // Only a change counts (typed, recalled by Ctrl+'): leaving an entry as
    // it was recomputes nothing.
    auto last = std::make_shared<QString>(e->text());
    // Qt can emit editingFinished twice for one change, on Enter and again when the focus leaves;
    // the comparison with the last text stops the second call. The entry is also the connection's
    // context object, so the connection ends with it and the captured pointer is not used
    // afterwards.
    QObject::connect(e, &QLineEdit::editingFinished, e, [self, e, last, handler]() {
        if (!self || e->text() == *last) return;
        *last = e->text();
        handler(*self);
    });
}

// --- Otpusk ------------------------------------------------------------------

namespace {

// OTP:SROKS and OTP:SROK_ITOG from the four day counts in the buffer; false
// (with the message shown) when a total does not fit its three digits.
bool applyTotals(ui::FormWindow& form) {
    // Reads the record buffer, not the controls, so whatever was typed must have been stored there
    // first.
    dict::OtpuskRecord r = recordOf<dict::OtpuskRecord>(form);
    const LeaveTotals t = applyLeaveTotals(r);
    // The record goes back before the check, so the buffer is updated even when the totals do not
    // fit and the caller gets false.
    storeRecord(form, r);
    if (!t.fits) showNotice("Отпуск", t.error);
    return t.fits;
}

void bold(ui::FormWindow& form, const char* field) {
    if (QWidget* w = form.control(field)) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
}

}  // namespace

std::shared_ptr<const ui::ListSpec> otpuskSpec(const Owner& owner) {
    // The list is ordered by the start of the work period, which is why that date, and not the
    // start of the leave itself, is made compulsory below.
    auto l = listOf("Otpusk", "Отпуска", FileId::Otpusk, "OTP:DATANR_KEY", owner, {600, 200});
    l->columns = {
        dateColumn("с", "OTP:DATANR", "Период работы"),
        dateColumn("по", "OTP:DATAKR", "Период работы"),
        column("Основание", "OTP:OSNOVA", 80),
        column("отпуска", "OTP:VID", 50, Picture::text(), "Вид"),
        countColumn("раб. дней", "OTP:SROK", 3, 38, "К-во"),
        countColumn("1", "OTP:SROK1", 3, 26, "Дополнительный отпуск"),
        countColumn("2", "OTP:SROK2", 3, 26, "Дополнительный отпуск"),
        countColumn("3", "OTP:SROK3", 3, 26, "Дополнительный отпуск"),
        countColumn("всего", "OTP:SROKS", 3, 30, "Дополнительный отпуск"),
        countColumn("Итого", "OTP:SROK_ITOG", 3, 26),
        dateColumn("начала", "OTP:DATAN", "Дата"),
        dateColumn("оконч.", "OTP:DATAK", "Дата"),
    };

    auto f = formOf("OtpuskUp", FileId::Otpusk, "OTP:NUM", owner, {220, 190});
    // Both totals are read-only because they are derived from the four day counts and would be
    // overwritten at the next recalculation.
    FieldSpec sroks = readOnly("Дополнительный отпуск всего:", "OTP:SROKS", 3);
    FieldSpec itog = readOnly("Итого дней отпуска:", "OTP:SROK_ITOG", 3);
    f->tabs.push_back({QString(),
                       {date("Начало периода работыr:", "OTP:DATANR"), date("Конец периода работыr:", "OTP:DATAKR"),
                        lookup("Основание:", "OTP:OSNOVA", FileId::Otosnova, "OTO:OSNOVA", 20),
                        lookup("Вид отпуска:", "OTP:VID", FileId::Otvid, "OTV:VID", 10),
                        number("К-во дней основного отпуска:", "OTP:SROK", 3),
                        number("Дополнительный отпуск 1:", "OTP:SROK1", 3),
                        number("Дополнительный отпуск 2:", "OTP:SROK2", 3),
                        number("Дополнительный отпуск 3:", "OTP:SROK3", 3), sroks, itog,
                        date("Дата начала отпуска:", "OTP:DATAN"), date("Дата окончания отпуска:", "OTP:DATAK")}});
    // Saved before onOpen is replaced, so that the new hook can still set the employee number
    // through the one formOf installed.
    auto primeNumber = f->onOpen;
    f->onOpen = [primeNumber](ui::FormWindow& form) {
        primeNumber(form);
        bold(form, "OTP:SROKS");
        bold(form, "OTP:SROK_ITOG");
        for (const char* day : {"OTP:SROK", "OTP:SROK1", "OTP:SROK2", "OTP:SROK3"})
            onAccepted(form, day, [](ui::FormWindow& self) {
                // The order matters: the typed count goes into the buffer, the totals are computed
                // from it, and the controls are then reloaded to show them. If the controls cannot
                // be stored, the totals stay as they were.
                if (!self.storeControls()) return;
                applyTotals(self);
                self.loadControls();
            });
    };
    // The totals are written as the day counts stand, whichever entry had
    // the keyboard when "Ввод" was pressed.
    f->beforeWrite = [](ui::FormWindow& form) {
        const bool fits = applyTotals(form);
        // Reloads before returning, so the user sees the recomputed record also when the write is
        // refused.
        form.loadControls();
        return fits;
    };
    // Comes after the totals hook on purpose: a missing date is reported first, and the totals are
    // computed only when the date is present.
    requireDate(*f, "OTP:DATANR", "Начало периода работы");
    l->form = f;
    return l;
}

// --- Sostav ------------------------------------------------------------------

std::shared_ptr<const ui::ListSpec> sostavSpec(const Owner& owner) {
    // Ordered by the employee number, which the form always sets, so a family member without a
    // date of birth is still listed and no date has to be required.
    auto l = listOf("Sostav", "Состав семьи", FileId::Sostav, "SOS:NUM_KEY", owner, {330, 160});
    l->columns = {
        column("Отношение", "SOS:IGDIVEN", 64),
        column("Фамилия", "SOS:FAM", 70),
        column("Имя", "SOS:NOM", 60),
        column("Отчество", "SOS:PER", 70),
        dateColumn("Дата рождения", "SOS:DATR"),
    };
    // Widens the date of birth from the 42 units of dateColumn to 56. It relies on that column
    // being the last one.
    l->columns.back().widthDlu = 56;
    // A new member's SOS:NUMS is taken from SOS:NUMS_KEY when the form
    // opens (the record is added at once and taken back by "Отмена").
    auto f = formOf("SostavUp", FileId::Sostav, "SOS:NUM", owner, {180, 100});
    f->tabs.push_back({QString(),
                       {entry("Отношение:", "SOS:IGDIVEN", 20), entry("Фамилия:", "SOS:FAM", 20),
                        entry("Имя:", "SOS:NOM", 20), entry("Отчество:", "SOS:PER", 20),
                        date("Дата рождения:", "SOS:DATR")}});
    l->form = f;
    return l;
}

}  // namespace dependents

namespace {

using dependents::Owner;

// The name serves both as the registered procedure name and as the key for finding the builder. A
// function is kept rather than a finished description because each one depends on its owner.
struct Entry {
    const char* name;
    std::shared_ptr<const ui::ListSpec> (*build)(const Owner&);
};

// In the order of the card's buttons.
constexpr Entry kLists[] = {
    {"Sostav", dependents::sostavSpec},     {"Trud", dependents::trudSpec},
    {"Rabota", dependents::rabotaSpec},     {"Povysh", dependents::povyshSpec},
    {"Podgot", dependents::podgotSpec},     {"Attestat", dependents::attestatSpec},
    {"Otpusk", dependents::otpuskSpec},     {"Sertifikat", dependents::sertifikatSpec},
};

}  // namespace

QStringList dependentListNames() {
    QStringList names;
    for (const Entry& e : kLists) names << QString::fromLatin1(e.name);
    return names;
}

std::shared_ptr<const ui::ListSpec> dependentListSpec(const QString& name, int64_t employee,
                                                      const ui::ContextPtr& context) {
    // Letter case is ignored, so "trud" finds Trud. Each call builds a new description, and an
    // unknown name falls through to null.
    for (const Entry& e : kLists)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.build(Owner{employee, context});
    return nullptr;
}

void registerDependents(ui::ProcedureRegistry& registry) {
    for (const Entry& e : kLists) {
        // Copied into the callback, which runs after this loop has ended. The name comes from the
        // same table that dependentListSpec searches, so the lookup there cannot return null.
        const QString name = QString::fromLatin1(e.name);
        // The employee is the one numg names at this moment: the card sets it
        // right before it calls the list.
        registry.add(name, [name](const ui::ContextPtr& context) -> QWidget* {
            // numg is read when the list is opened, not at registration, and its value is then
            // fixed in the description. The window is created without a parent here and handed to
            // the caller.
            return new ui::ListWindow(dependentListSpec(name, globals::numg.value(), context), context,
                                      ui::Request::None);
        });
    }
}

}  // namespace norvala::employees
