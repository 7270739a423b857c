/*
 * Builds the specifications of the lookup lists and their edit forms, and hands the lists to the
 * procedure registry. One-column lists come from a table whose rows all pass through the same
 * code; the lists of professions and specialties have several columns and are put together by
 * hand. Everything is assembled once, on the first request, into a static catalogue that stays
 * unchanged afterwards. Lookups by name ignore case and share the stored specifications instead of
 * copying them. Registration walks the catalogue in its own order and checks each list before
 * adding it.
 */
#include "lookups/procedures.h"

#include <map>
#include <vector>

#include "dictionary/messages.h"
#include "platform/ui/message_box.h"

#include "platform/ui/spec_check.h"

namespace norvala::lookups {

namespace {

using dict::FileId;
using ui::ColumnSpec;
using ui::ControlKind;
using ui::FieldSpec;
using ui::FormSpec;
using ui::ListSpec;

// One member of the family with a one-field file: the list's title, file,
// key and its one column; the form's prompt and field.
struct Member {
    // The list's procedure name. The form's name is derived from it by appending "Up", so Gragd
    // gives GragdUp.
    const char* list;
    const char* title;
    FileId file;
    const char* key;
    const char* header;
    // In dialog units; listSize() works out the window width from it.
    int width;
    // One label serves the list column, the form's entry and the check for an empty value, so the
    // three cannot drift apart.
    const char* field;
    const char* prompt;
    int chars;  // characters of the form's entry; 0: the field's size
};

// The order of the rows is the order in which family() adds the lists, so moving a row moves its
// list in listNames(). The texts are UTF-8 literals and have to go through QString::fromUtf8. The
// vector is built on the first call and lives until the program ends, which keeps the returned
// reference valid.
const std::vector<Member>& members() {
    static const std::vector<Member> list = {
        {"Gragd", "Гражданство", FileId::Gragd, "GRA:GRAGD_KEY", "Гражданство", 80, "GRA:GRAGD",
         "Гражданство:", 20},
        {"Obraz", "Образование", FileId::Obraz, "OBR:OBRAZ_KEY", "Образование", 80, "OBR:OBRAZ",
         "Образование:", 20},
        {"Poobraz", "Послевузовское образование", FileId::Poobraz, "POO:POOBRAZ_KEY",
         "Послевузовское образование", 80, "POO:OBRAZ_POSLE", "Послевузовское образование:", 20},
        {"Doobraz", "Дополнительное образование", FileId::Doobraz, "DOO:DOOBRAZ_KEY",
         "Дополнительное образование", 80, "DOO:OBRAZ_DOP", "Дополнительное образование:", 20},
        {"Dolgnost", "Список должностей", FileId::Dolgnost, "DOL:NOM_KEY", "Должность", 240, "DOL:NOM",
         "Должность:", 60},
        {"Kvalif", "Квалификация", FileId::Kvalif, "KVA:KVALIF_KEY", "Квалификация", 80, "KVA:KVALIF",
         "Квалификация:", 20},
        {"Pase", "Паспорт выдан", FileId::Pase, "PAS:PASE_KEY", "Паспорт выдан", 80, "PAS:PASE_VYD",
         "Паспорт выдан:", 40},
        {"Semja", "Семейное положение", FileId::Semja, "SEM:SEMJA_KEY", "Семейное положение", 80,
         "SEM:SEMJA", "Семейное положение:", 20},
        {"Zvanie", "Воинские звания", FileId::Zvanie, "ZVA:ZVANIE_KEY", "Воинское звание", 80,
         "ZVA:ZVANIE", "Воинское звание:", 20},
        {"Goden", "Годность к военной службе", FileId::Goden, "GOD:GODEN_KEY", "Годность к в/с", 80,
         "GOD:GODEN", "Годность к в/с:", 40},
        {"Voenkomat", "Военкомат", FileId::Voenkoma, "VOE:VOEN_KEY", "Военкомат", 80, "VOE:VOENKOMAT",
         "Военкомат:", 20},
        {"Kategor", "Категории персонала", FileId::Kategori, "KAT:KAT_KEY", "Категории", 80,
         "KAT:KATEGOR", "Категории персонала:", 20},
        {"Kotegor", "Категории аттестации", FileId::Kotegor, "KOT:KOT_KEY", "Категория", 80,
         "KOT:KATEGOR", "Категории аттестации:", 20},
        {"Rezultat", "Результаты аттестации", FileId::Rezultat, "REZ:REZ_KEY", "Результат", 80,
         "REZ:REZULTAT", "Результат аттестации:", 20},
        {"Uslovie", "Условия труда", FileId::Uslovie, "USL:USL_KEY", "Условия труда", 80, "USL:USLOVIE",
         "Условия труда:", 20},
        {"Vid", "Вид повыш. квалификации", FileId::VidKval, "VID:VID_KEY", "Вид", 80, "VID:VID",
         "Вид повышения квалификации:", 20},
        {"Document", "Документ пов.квалиф.", FileId::Document, "DOC:DOC_KEY", "Документ", 80,
         "DOC:DOCUMENT", "Документ:", 20},
        {"Osnova", "Основание приема на работу", FileId::Osnova, "OSN:OSN_KEY", "Основание", 80,
         "OSN:OSNOVA", "Основание:", 100},
        {"Otosnova", "Основание для отпуска", FileId::Otosnova, "OTO:OSNOVA_KEY", "Основание", 80,
         "OTO:OSNOVA", "Основание:", 20},
        {"Otvid", "Вид отпуска", FileId::Otvid, "OTV:VID_KEY", "Вид", 40, "OTV:VID", "Вид отпуска:", 10},
        {"Naci", "Национальность", FileId::Naci, "NAC:NACI_KEY", "Национальность", 80, "NAC:NACI",
         "Национальность:", 20},
    };
    return list;
}

// The list's size: the family's 111 by 188 dialog units, wider when the
// columns need it.
QSize listSize(const std::vector<ColumnSpec>& columns) {
    // The columns' widths plus 40 units, but at least 111. A single column of 80 gives 120; the 40
    // of Otvid would give 80 and is raised to 111; the three columns of Prof (15 + 147 + 83 = 245)
    // give 285.
    int width = 0;
    for (const ColumnSpec& c : columns) width += c.widthDlu;
    return {std::max(111, width + 40), 188};
}

// The finished catalogue. addList() in family() fills the three members together, so a name in
// order has its entry in lists.
struct Family {
    std::map<QString, std::shared_ptr<const ListSpec>> lists;  // by lower-case name
    // Also by lower-case name. Prof and ProfMedSel share one form, so there are fewer forms than
    // lists.
    std::map<QString, std::shared_ptr<const FormSpec>> forms;
    // The names as spelt in the specifications, in the order added; the maps sort by key and
    // cannot give this order back.
    QStringList order;
};

// Makes the form of a one-column list: a single tab without a caption, holding one entry, and a
// check that turns an empty value down before the write.
std::shared_ptr<FormSpec> oneFieldForm(const Member& m) {
    auto f = std::make_shared<FormSpec>();
    f->procedure = QString::fromUtf8(m.list) + QStringLiteral("Up");
    f->file = m.file;
    f->sizeDlu = {153, 56};
    FieldSpec field;
    field.prompt = QString::fromUtf8(m.prompt);
    field.field = m.field;
    field.chars = m.chars;
    f->tabs.push_back({QString(), {field}});
    // An empty value would have no entry in the list's key: it could be
    // neither seen nor changed nor deleted, yet the combos would offer it.
    const std::string label = m.field;
    // The message quotes the prompt without its colon: "Гражданство:" becomes «Гражданство».
    QString name = QString::fromUtf8(m.prompt);
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    // Label and name are captured by value because the check is kept in the specification and runs
    // long after this function has returned and its locals are gone.
    f->beforeWrite = [label, name](ui::FormWindow& form) {
        if (!ui::fieldText(form.source(), label).empty()) return true;
        dict::ShownMessage msg;
        msg.kind = dict::MessageKind::Notice;
        msg.caption = ui::toCp1251(QStringLiteral("Значение не указано"));
        msg.text = ui::toCp1251(QStringLiteral("Введите значение «%1»: пустая запись не появилась бы в списке.").arg(name));
        // Without a sink no notice appears, but the answer below is still false. The reply to the
        // notice is ignored, as there is nothing to choose.
        if (dict::MessageSink* sink = dict::messageSink()) sink->show(msg, [](dict::Answer) {});
        if (QWidget* w = form.control(label)) w->setFocus(Qt::OtherFocusReason);
        return false;
    };
    return f;
}

// The form for a profession's name, code and report row. Unlike the one-field forms it sets no
// beforeWrite check for an empty name.
std::shared_ptr<FormSpec> profForm() {
    auto f = std::make_shared<FormSpec>();
    f->procedure = QStringLiteral("ProfUp");
    f->file = FileId::Prof;
    f->sizeDlu = {153, 56};
    FieldSpec prof;
    prof.prompt = QStringLiteral("Профессия:");
    prof.field = "PRO:PROF";
    prof.chars = 60;
    FieldSpec code;
    code.prompt = QStringLiteral("Код профессии:");
    code.field = "PRO:KOD_PROF";
    code.chars = 20;
    FieldSpec row;
    row.prompt = QStringLiteral("№ строки отчета Формы №17:");
    row.field = "PRO:STR";
    row.kind = ControlKind::Number;
    row.digits = 3;
    row.lowest = 0;  // a row of the form, or none: never negative
    row.blankWhenZero = true;
    f->tabs.push_back({QString(), {prof, code, row}});
    return f;
}

std::shared_ptr<FormSpec> specForm() {
    auto f = std::make_shared<FormSpec>();
    f->procedure = QStringLiteral("SpecUp");
    f->file = FileId::Spec;
    f->sizeDlu = {153, 56};
    FieldSpec spec;
    spec.prompt = QStringLiteral("Специальность:");
    spec.field = "SPE:SPEC";
    spec.chars = 50;
    FieldSpec code;
    code.prompt = QStringLiteral("Код специальности:");
    code.field = "SPE:KOD_SPEC";
    code.chars = 20;
    FieldSpec group;
    group.prompt = QStringLiteral("Группа пециальностей (Ф50):");
    group.field = "SPE:SPEC50";
    group.kind = ControlKind::DropList;
    // The choices are copied from specialtyGroups() while the form is being built, so the texts
    // offered here are exactly those of that list.
    for (const QString& g : specialtyGroups()) group.options.push_back({g, {}});
    f->tabs.push_back({QString(), {spec, code, group}});
    return f;
}

// Makes a list over the professions file. The callers vary only name, title, widths, prompt,
// highlighting and form; file, key, columns and the filter on the profession's name are the same
// for both lists.
std::shared_ptr<ListSpec> profList(const QString& name, const QString& title, int numWidth, int profWidth,
                                   int codeWidth, const QString& prompt, bool highlight,
                                   std::shared_ptr<const FormSpec> form) {
    auto l = std::make_shared<ListSpec>();
    l->procedure = name;
    l->title = title;
    l->file = FileId::Prof;
    l->key = "PRO:PROF_KEY";
    l->columns = {
        {QStringLiteral("№"), "PRO:STR", numWidth, Qt::AlignRight, Picture::number(3, 0, true), {}},
        {QStringLiteral("Профессия"), "PRO:PROF", profWidth, Qt::AlignLeft, Picture::text(), {}},
        {QStringLiteral("Код профессии"), "PRO:KOD_PROF", codeWidth, Qt::AlignLeft, Picture::text(), {}},
    };
    l->sizeDlu = listSize(l->columns);
    l->locator = ui::LocatorKind::Filter;
    l->locatorField = "PRO:PROF";
    l->locatorPrompt = prompt;
    l->locatorHighlight = highlight;
    l->form = std::move(form);
    return l;
}

const Family& family() {
    // The lambda runs once, on the first call, and the language makes concurrent first callers
    // wait for it. It must not call listSpec(), formSpec() or listNames(): they would re-enter
    // this initialisation before it has finished.
    static const Family f = [] {
        Family fam;
        auto addList = [&fam](std::shared_ptr<ListSpec> l) {
            fam.order << l->procedure;
            // Registering a shared form again just stores the same pointer under the same key.
            if (l->form) fam.forms[l->form->procedure.toLower()] = l->form;
            // The map key is still read from a filled pointer: std::move is only a cast, and l is
            // emptied inside the assignment, after the index has been evaluated.
            fam.lists[l->procedure.toLower()] = std::move(l);
        };
        // Turns one table row into a list with one left-aligned text column and its own form.
        auto simple = [&](const Member& m) {
            auto l = std::make_shared<ListSpec>();
            l->procedure = QString::fromUtf8(m.list);
            l->title = QString::fromUtf8(m.title);
            l->file = m.file;
            l->key = m.key;
            l->columns = {{QString::fromUtf8(m.header), m.field, m.width, Qt::AlignLeft, Picture::text(), {}}};
            l->sizeDlu = listSize(l->columns);
            if (l->procedure == QLatin1String("Obraz")) l->tabCaption = QStringLiteral("Главная");
            l->form = oneFieldForm(m);
            return l;
        };
        const auto& ms = members();
        // The order of the menu: Prof and Spec come after Dolgnost.
        for (const Member& m : ms) {
            addList(simple(m));
            // Prof and Spec hang on this row. Without a row named exactly Dolgnost neither would
            // be added, and the lookup of "profup" below would throw std::out_of_range.
            if (QLatin1String(m.list) == QLatin1String("Dolgnost")) {
                auto profUp = profForm();
                addList(profList(QStringLiteral("Prof"), QStringLiteral("Профессия"), 15, 147, 83,
                                 QStringLiteral("Введите искомую профессию"), true, profUp));
                auto spec = std::make_shared<ListSpec>();
                spec->procedure = QStringLiteral("Spec");
                spec->title = QStringLiteral("Специальность");
                spec->file = FileId::Spec;
                spec->key = "SPE:SPEC_KEY";
                spec->columns = {
                    {QStringLiteral("Специальность"), "SPE:SPEC", 134, Qt::AlignLeft, Picture::text(), {}},
                    {QStringLiteral("Группа спец.(Ф50)"), "SPE:SPEC50", 120, Qt::AlignLeft, Picture::text(), {}},
                    {QStringLiteral("Код"), "SPE:KOD_SPEC", 46, Qt::AlignLeft, Picture::text(), {}},
                };
                spec->sizeDlu = listSize(spec->columns);
                spec->form = specForm();
                addList(spec);
            }
        }
        // Added last, since it takes the form that Prof has already put into the map, under its
        // lower-case name. Both lists therefore open the same form object.
        addList(profList(QStringLiteral("ProfMedSel"), QStringLiteral("Выбор медицинской профессии"), 14, 245,
                         80, QStringLiteral("Введите название искомой профессии"), false,
                         fam.forms.at(QStringLiteral("profup"))));
        return fam;
    }();
    return f;
}

}  // namespace

// The groups in the order in which the specialty form offers them. Built on first use; the
// reference stays valid until the program ends.
const QStringList& specialtyGroups() {
    static const QStringList groups = {
        QStringLiteral("Лечебное дело"),
        QStringLiteral("Педиатрия"),
        QStringLiteral("Медико-профилактическое дело"),
        QStringLiteral("Стоматология"),
        QStringLiteral("Фармация"),
        QStringLiteral("Сестринское дело"),
        QStringLiteral("Акушерское дело"),
        QStringLiteral("Стоматология ортопедическая"),
        QStringLiteral("Лабораторная диагностика"),
        QStringLiteral("Медицинская оптика"),
    };
    return groups;
}

// Finds a list whatever the case of the name: "PROF" and "prof" give the same object. An unknown
// name gives null, so callers with a name from outside must test the result.
std::shared_ptr<const ui::ListSpec> listSpec(const QString& name) {
    const auto& lists = family().lists;
    auto it = lists.find(name.toLower());
    return it == lists.end() ? nullptr : it->second;
}

// The same for forms, under names such as "GragdUp"; null when there is none.
std::shared_ptr<const ui::FormSpec> formSpec(const QString& name) {
    const auto& forms = family().forms;
    auto it = forms.find(name.toLower());
    return it == forms.end() ? nullptr : it->second;
}

// The names come in the order added: Gragd first, Dolgnost followed by Prof and Spec, ProfMedSel
// at the end.
QStringList listNames() { return family().order; }

void registerProcedures(ui::ProcedureRegistry& registry) {
    // Every list is started from the menu; Spec, Prof, ProfMedSel and
    // Dolgnost are also called by other forms to pick a value, by name.
    // Every label of a list and its form is checked here, at start-up.
    for (const QString& name : listNames()) {
        // Not null here, because each name in the order was entered together with its list.
        auto spec = listSpec(name);
        // A list that fails the check is left out of the registry, and the loop goes on with the
        // next one.
        if (!ui::requireValidSpec(*spec)) continue;
        registry.add(name, ui::listProcedure(spec));
    }
    // The forms are called by their lists with a request; started on their
    // own (no request) there is nothing for them to do, so they are not
    // menu procedures: their names stay known to the family only.
}

}  // namespace norvala::lookups
