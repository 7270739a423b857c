/*
 * Describes the staffing list, its nested forms and the selection lists as data for the list and
 * form framework, and registers the ones that are started by name. Each description is built on
 * first request, kept in a function-local static and handed out as a shared const object. Child
 * lists are tied to their parent by a pair of matching fields. The selection lists pass their
 * choice on through globals::numo: picking a subdivision sets it for the department list, and
 * picking a department replaces it for the post list.
 */
#include "staffing/procedures.h"

#include <cstring>
#include <map>

#include "dictionary/access.h"
#include "dictionary/records/records.h"
#include "platform/files/globals.h"
#include "platform/ui/spec_check.h"
#include "reports/personnel_forms.h"
#include "staffing/recount.h"

namespace norvala::staffing {

namespace {

using dict::FileId;
using ui::ColumnSpec;
using ui::FormSpec;
using ui::ListSpec;

// The literals are UTF-8, so the header goes through fromUtf8; the empty last member leaves the
// column without a group.
ColumnSpec text(const char* header, const char* field, int width) {
    return {QString::fromUtf8(header), field, width, Qt::AlignLeft, Picture::text(), {}};
}
// Columns given the same group string, such as "штат" and "занято", are tied together by it; an
// empty group leaves a column on its own.
ColumnSpec count(const char* header, const char* field, int width, int digits, const QString& group) {
    return {QString::fromUtf8(header), field, width, Qt::AlignRight, Picture::number(digits, 0), group};
}

// A list embedded in a form or beside other lists: the records of file in
// the order of key that belong to the parent record whose parentField
// equals their field.
std::shared_ptr<ListSpec> childList(const char* procedure, FileId file, const char* key, const char* field,
                                    const char* parentField) {
    auto l = std::make_shared<ListSpec>();
    l->procedure = QString::fromUtf8(procedure);
    l->file = file;
    l->key = key;
    // With field POS:NUMO and parentField OTD:NUMO, a parent record holding 12 in OTD:NUMO limits
    // the list to the posts whose POS:NUMO is 12. The middle member, a function that supplies the
    // limit, stays empty because the value comes from the parent record.
    l->range = ui::RangeSpec{field, {}, parentField};
    l->embedded = true;
    l->locator = ui::LocatorKind::None;
    // Returned non-const so that the caller can still set columns, size, captions and form before
    // the description is shared as const.
    return l;
}

}  // namespace

// --- the forms ---------------------------------------------------------------

std::shared_ptr<const FormSpec> postUpSpec() {
    // The lambda runs once, on the first call, and later callers get the same object, so a change
    // to it would reach every window built from it.
    static const std::shared_ptr<const FormSpec> spec = [] {
        auto f = std::make_shared<FormSpec>();
        f->procedure = QStringLiteral("PostUp");
        f->file = FileId::Postt;
        f->sizeDlu = {230, 80};
        auto name = ui::FieldSpec::of(QStringLiteral("Должность:"), "POS:NOM", ui::ControlKind::ReadOnly);
        name.chars = 60;
        // The field itself is read-only; the name comes from DOL:NOM of the picked record. Its
        // spelling matters, because the recount compares it character for character with the post
        // name in an appointment and does not count an employee whose appointment spells it
        // differently.
        name.pick = ui::PickSpec{QStringLiteral("Dolgnost"), FileId::Dolgnost, {{"POS:NOM", "DOL:NOM"}}};
        auto rates = ui::FieldSpec::of(QStringLiteral("Количество ставок:"), "POS:KOL", ui::ControlKind::Number);
        rates.digits = 2;
        rates.blankWhenZero = true;
        // Recounted by Shtat, never entered.
        auto occupied =
            ui::FieldSpec::of(QStringLiteral("Количество занятых ставок:"), "POS:KOLV", ui::ControlKind::ReadOnly);
        occupied.chars = 2;
        occupied.ditto = false;
        occupied.bold = true;
        f->tabs.push_back({QString(), {name, rates, occupied}});
        return f;
    }();
    return spec;
}

std::shared_ptr<const FormSpec> otdelenieUpSpec() {
    static const std::shared_ptr<const FormSpec> spec = [] {
        auto f = std::make_shared<FormSpec>();
        f->procedure = QStringLiteral("OtdelenieUp");
        f->file = FileId::Otdeleni;
        f->sizeDlu = {260, 190};
        auto name = ui::FieldSpec::of(QStringLiteral("Отделение:"), "OTD:NOM");
        name.chars = 60;
        f->tabs.push_back({QString(), {name}});
        // The link is OTD:NUMO, the department's own number; OTD:NUM in the same record is the
        // number of the subdivision above it.
        auto posts = childList("OtdelenieUp.posts", FileId::Postt, "POS:NUMO_KEY", "POS:NUMO", "OTD:NUMO");
        posts->columns = {text("Должность", "POS:NOM", 220)};
        posts->sizeDlu = {250, 120};
        // The specs call each other in one direction only: list, subdivision, department, post. A
        // form that led back to an earlier one would re-enter a static still being initialised,
        // which is undefined behaviour in C++.
        posts->form = postUpSpec();
        f->list = posts;
        return f;
    }();
    return spec;
}

std::shared_ptr<const FormSpec> shtatUpSpec() {
    static const std::shared_ptr<const FormSpec> spec = [] {
        auto f = std::make_shared<FormSpec>();
        f->procedure = QStringLiteral("ShtatUp");
        f->file = FileId::Bolnica;
        f->sizeDlu = {260, 190};
        f->insertTitle = QStringLiteral("Добавление записи");
        auto name = ui::FieldSpec::of(QStringLiteral("Подразделение:"), "BOL:NOM");
        name.chars = 60;
        f->tabs.push_back({QString(), {name}});
        // One level higher the link is the subdivision's number: a department with OTD:NUM 3
        // appears under the subdivision whose BOL:NUM is 3.
        auto departments = childList("ShtatUp.departments", FileId::Otdeleni, "OTD:NUM_KEY", "OTD:NUM", "BOL:NUM");
        departments->columns = {text("Отделение", "OTD:NOM", 220)};
        departments->sizeDlu = {250, 120};
        departments->form = otdelenieUpSpec();
        departments->addCaption = QStringLiteral("&Добавить отделение");
        departments->deleteCaption = QStringLiteral("&Удалить отделение");
        f->list = departments;
        return f;
    }();
    return spec;
}

// --- Shtat -------------------------------------------------------------------

std::shared_ptr<const ListSpec> shtatSpec() {
    static const std::shared_ptr<const ListSpec> spec = [] {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("Shtat");
        l->title = QStringLiteral("Штатное расписание");
        l->file = FileId::Bolnica;
        // In the order of the numbers, that is of creation.
        l->key = "BOL:NUM_KEY";
        l->columns = {text("Подразделение", "BOL:NOM", 240)};
        l->sizeDlu = {480, 300};
        l->tabSheet = false;
        l->locator = ui::LocatorKind::None;
        l->form = shtatUpSpec();
        l->addCaption = QStringLiteral("&Добавить подразделение");
        l->deleteCaption = QStringLiteral("&Удалить подразделение");
        // The occupied rates first, so that the lists show the new counts.
        l->onStart = [](files::ThreadContext& context) { recountOccupiedRates(context); };

        auto departments = childList("Shtat.departments", FileId::Otdeleni, "OTD:NUM_KEY", "OTD:NUM", "BOL:NUM");
        departments->columns = {text("Отделение", "OTD:NOM", 160)};
        departments->sizeDlu = {200, 160};
        // Only shown here; departments are edited through the list in ShtatUp, and posts through
        // the one in OtdelenieUp.
        departments->editable = false;
        // The parent field belongs to Otdeleni, so this list depends on the highlighted department
        // and only through it on the subdivision.
        auto posts = childList("Shtat.posts", FileId::Postt, "POS:NUMO_KEY", "POS:NUMO", "OTD:NUMO");
        const QString rates = QStringLiteral("Количество ставок");
        posts->columns = {text("Должность", "POS:NOM", 150), count("штат", "POS:KOL", 36, 2, rates),
                          count("занято", "POS:KOLV", 36, 2, rates)};
        posts->sizeDlu = {250, 160};
        posts->editable = false;
        l->dependents = {departments, posts};
        // The staffing table as the unified form T-3, in its preview.
        l->buttons = {{QStringLiteral("Т-3"),
                       [](ui::ListWindow& list) { reports::previewT3(&list, *list.context()); }}};
        l->dependentsCaption = QStringLiteral("Главная");
        return l;
    }();
    return spec;
}

// --- the selection lists -----------------------------------------------------

namespace {

// Common settings of the selection lists. The result stays modifiable, and PostSel replaces the
// size and the locator set here.
std::shared_ptr<ListSpec> picker(const char* name, const char* title, FileId file, const char* key) {
    auto l = std::make_shared<ListSpec>();
    l->procedure = QString::fromUtf8(name);
    l->title = QString::fromUtf8(title);
    l->file = file;
    l->key = key;
    l->sizeDlu = {224, 188};
    // A selection list only picks: "&Выбрать" and "Закрыть".
    l->editable = false;
    // A letter steps through the names that begin with it.
    l->locator = ui::LocatorKind::Stepping;
    return l;
}

// The picked record is in the file's buffer of the caller's context; the
// next selection list is limited by it.
void subdivisionToNumo(ui::ListWindow& list) {
    // Copying the bytes into a local record avoids reading the raw buffer through a cast pointer,
    // with its alignment and aliasing rules.
    dict::BolnicaRecord rec;
    std::memcpy(&rec, list.source().buffer(), sizeof rec);
    globals::numo = rec.num;
}
void departmentToNumo(ui::ListWindow& list) {
    // Takes numo, the department's own number, not num, its subdivision. This overwrites what the
    // subdivision pick stored, so BolnicaSel has to set numo again before OtdelenieSel can list a
    // subdivision's departments.
    dict::OtdeleniRecord rec;
    std::memcpy(&rec, list.source().buffer(), sizeof rec);
    globals::numo = rec.numo;
}

// Keyed by the procedure name in lower case, so the name given to picker is also the name callers
// look up.
const std::map<QString, std::shared_ptr<const ListSpec>>& selections() {
    static const std::map<QString, std::shared_ptr<const ListSpec>> all = [] {
        std::map<QString, std::shared_ptr<const ListSpec>> m;
        auto bol = picker("BolnicaSel", "Выбор подразделения", FileId::Bolnica, "BOL:NOM_KEY");
        bol->columns = {text("Подразделение", "BOL:NOM", 200)};
        bol->onPicked = subdivisionToNumo;
        // Looks like BolnicaSel but gets no onPicked, which is why picking here leaves numo alone.
        auto strukt = picker("StruktSel", "Выбор подразделений", FileId::Bolnica, "BOL:NOM_KEY");
        strukt->columns = bol->columns;

        auto otd = picker("OtdelenieSel", "Выбор отделения", FileId::Otdeleni, "OTD:NOM_KEY");
        // Here numo must hold a subdivision number: after subdivision 3 is picked, only
        // departments whose num is 3 pass.
        otd->filter = "(OTD:num=numo)";
        otd->columns = {text("Отделение", "OTD:NOM", 200)};
        otd->onPicked = departmentToNumo;

        auto pos = picker("PostSel", "Выбор должности", FileId::Postt, "POS:NOM_KEY");
        // The same variable now has to hold a department number, as departmentToNumo leaves it.
        pos->filter = "(POS:numo=numo)";
        const QString counts = QStringLiteral("Количество");
        pos->columns = {text("Должность", "POS:NOM", 180), count("штат", "POS:KOL", 26, 2, counts),
                        count("занято", "POS:KOLV", 28, 2, counts), count("numo", "POS:NUMO", 24, 4, {})};
        pos->sizeDlu = {280, 188};
        pos->locator = ui::LocatorKind::Filter;
        pos->locatorField = "POS:NOM";
        pos->locatorPrompt = QStringLiteral("Введите название искомой должности");
        pos->locatorHighlight = true;
        // "BolnicaSel" is stored as "bolnicasel"; the lookup lowers its argument in the same way,
        // and both sides must keep doing so.
        for (const auto& l : {bol, strukt, otd, pos}) m[l->procedure.toLower()] = l;
        return m;
    }();
    return all;
}

}  // namespace

std::shared_ptr<const ListSpec> selectionListSpec(const QString& name) {
    const auto& all = selections();
    auto it = all.find(name.toLower());
    return it == all.end() ? nullptr : it->second;
}

// Each name here needs a list in selections(), since registerProcedures dereferences the lookup
// result without testing for null. A list left out here could still be looked up but would not be
// registered.
QStringList selectionListNames() {
    return {QStringLiteral("BolnicaSel"), QStringLiteral("OtdelenieSel"), QStringLiteral("PostSel"),
            QStringLiteral("StruktSel")};
}

// A description that fails the check is left unregistered while the others still go in. Shtat is
// registered as a menu call and the selection lists as calls that pick a record.
void registerProcedures(ui::ProcedureRegistry& registry) {
    // Every label of the staffing list, its forms and the selection lists
    // is checked here, at start-up.
    if (ui::requireValidSpec(*shtatSpec()))
        registry.add(QStringLiteral("Shtat"), ui::listProcedure(shtatSpec(), ui::ListCalls::FromMenu));
    for (const QString& name : selectionListNames()) {
        if (!ui::requireValidSpec(*selectionListSpec(name))) continue;
        registry.add(name, ui::listProcedure(selectionListSpec(name), ui::ListCalls::ToPick));
    }
}

}  // namespace norvala::staffing
