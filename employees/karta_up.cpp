// The employee card: six tabs of the card's own fields, the lookups and
// pickers, and the eight buttons of the employee's dependent lists.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "employees/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/message_box.h"

namespace norvala::employees {

namespace {

using dict::FileId;
using ui::ControlKind;
using ui::FieldSpec;
using ui::FormSpec;

// Only the texts are given and the second half of each pair stays empty, unlike the options of
// radio(), which carry the value to be stored.
std::vector<std::pair<QString, std::string>> choices(std::initializer_list<const char*> texts) {
    std::vector<std::pair<QString, std::string>> out;
    for (const char* t : texts) out.push_back({QString::fromUtf8(t), {}});
    return out;
}

FieldSpec entry(const char* prompt, const char* field, int chars = 0) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field);
    f.chars = chars;
    return f;
}

FieldSpec date(const char* prompt, const char* field) {
    return FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Date);
}

// field belongs to the card and lookupField to the dictionary file, for example KAR:GRAGD against
// GRA:GRAGD. The prefixes must not be swapped.
FieldSpec lookup(const char* prompt, const char* field, FileId file, const char* lookupField, int chars) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Lookup);
    f.lookupFile = file;
    f.lookupField = lookupField;
    f.chars = chars;
    return f;
}

// Ditto is off, because a value that cannot be typed should not be filled from another card
// either. A caller that wants it switches it back on, as the card's number does below.
FieldSpec readOnly(const char* prompt, const char* field, int chars) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::ReadOnly);
    f.chars = chars;
    f.ditto = false;
    return f;
}

// prompt stands before the box and text beside it. An empty prompt lets several boxes follow one
// heading, as the skills on the fourth tab do.
FieldSpec check(const char* prompt, const char* field, const char* text) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Check);
    f.checkText = QString::fromUtf8(text);
    return f;
}

// The order of the two texts decides what is stored: the first is "0" and the second "1", so for
// KAR:POL "женский" is 0 and "мужской" is 1. Swapping them would reverse the meaning of cards
// already saved.
FieldSpec radio(const char* prompt, const char* field, const char* zero, const char* one) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::Radio);
    f.options = {{QString::fromUtf8(zero), "0"}, {QString::fromUtf8(one), "1"}};
    return f;
}

FieldSpec dropList(const char* prompt, const char* field, const std::vector<std::pair<QString, std::string>>& c) {
    FieldSpec f = FieldSpec::of(QString::fromUtf8(prompt), field, ControlKind::DropList);
    f.options = c;
    return f;
}

// The card's fields without ditto: only those the card names recall the
// value of the card saved last.
FieldSpec noDitto(FieldSpec f) {
    // Takes the field by value and returns the changed copy, so it can be wrapped around any of
    // the helpers inside a tab's list.
    f.ditto = false;
    return f;
}

// "..." of the photograph: the open-file dialog; a chosen path (cut to 150
// characters) or, when the dialog is cancelled, an empty one.
void pickPhoto(ui::FormWindow& form) {
    // The dialog does not block: this function returns while it is still open, and the choice
    // arrives later in the finished handler. The form may be gone by then, hence the guarded
    // pointer.
    QPointer<ui::FormWindow> self(&form);
    auto* dialog = new QFileDialog(&form, QStringLiteral("Фотография"));
    // Nobody else deletes the dialog, so it removes itself on closing; otherwise each press would
    // leave one more attached to the form.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("All Files (*)"));
    dialog->setObjectName(QStringLiteral("PhotoDialog"));
    // The dialog starts at the card's photograph (in its folder, the file
    // chosen), so the clerk picks a neighbour without searching for it.
    const QString current = ui::fromCp1251(ui::fieldText(form.source(), "KAR:FOTO"));
    // A relative path is resolved against the current folder, the same base the handler below uses
    // when it shortens a path. If the photograph's folder is gone, the dialog keeps its own
    // starting place.
    if (!current.isEmpty() && QFileInfo(current).absoluteDir().exists()) {
        dialog->setDirectory(QFileInfo(current).absolutePath());
        // The folder may exist without the file; then only the folder is shown and nothing is
        // preselected.
        if (QFileInfo::exists(current)) dialog->selectFile(QFileInfo(current).absoluteFilePath());
    }
    QObject::connect(dialog, &QFileDialog::finished, &form, [self, dialog](int result) {
        if (!self) return;
        std::string path;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            // A file inside the data folder is kept relative to it, as the
            // other cards' photographs are: it stays valid for every station
            // that reaches the folder under another path, and short.
            QString chosen = dialog->selectedFiles().front();
            // With the current folder D:/data, the file D:/data/foto/1.jpg becomes foto/1.jpg.
            // D:/other/1.jpg would give ../other/1.jpg and so keeps its full path, and a file on
            // another drive comes back absolute, which the second test catches.
            const QString relative = QDir::current().relativeFilePath(chosen);
            if (!relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative)) chosen = relative;
            // Converted first and cut afterwards, so the limit counts bytes of code page 1251, one
            // for each character, and equals the 150 given to the KAR:FOTO entry.
            path = ui::toCp1251(chosen).substr(0, 150);
        }
        // Reached on cancelling too, with path still empty, which is how a photograph is taken off
        // a card. The field is set in the record, and the loading below brings it to the screen.
        ui::setFieldText(self->source(), "KAR:FOTO", path);
        self->loadControls();
    });
    // Opened last, when the handler is already connected.
    dialog->open();
}

// A dependent-list button: numg := the card's number, then the list in the
// card's context; the card waits until it is closed.
void openDependent(ui::FormWindow& form, const QString& procedure) {
    const std::string num = ui::fieldText(form.source(), "KAR:NUM");
    // An empty number is passed as "0", so numg always receives a digit and does not keep the
    // number of the card opened before. It is set ahead of the call, so it is in place when the
    // list starts.
    globals::numg.setText(num.empty() ? std::string("0") : num);
    QPointer<ui::FormWindow> self(&form);
    // Some of these lists write into the card while they are open: the training list, for
    // instance, copies the date of the latest record. The controls are therefore loaded again once
    // the list is closed, if the form still exists.
    ui::ProcedureRegistry::instance().call(&form, procedure, [self] {
        if (self) self->loadControls();
    });
}

}  // namespace

// The list is built once and lives until the program ends, so the returned reference stays valid.
// It stands outside the unnamed namespace, so code other than the card can offer the same texts.
const std::vector<std::pair<QString, std::string>>& arrivalChoices() {
    static const auto c = choices({"самостоятельно", "с направлением службы занятости населения",
                                   "с удостоверением о направлении на работу", "по договорам (контрактам)"});
    return c;
}

const std::vector<std::pair<QString, std::string>>& dismissalChoices() {
    static const auto c = choices({"высвобождением", "уходом на пенсию", "по собственному желанию", "др. причины"});
    return c;
}

const std::vector<std::pair<QString, std::string>>& graduateLeftChoices() {
    static const auto c =
        choices({"по причинам предусмотренным законом", "необеспечение условий договора (контракта)"});
    return c;
}

// The order here is the order of the buttons on the card. The second name is what openDependent()
// passes to the procedure registry, so it must be spelled as the list's procedure is, "Trud" or
// "Povysh" for example; the caption can change freely.
const std::vector<DependentList>& dependentLists() {
    static const std::vector<DependentList> lists = {
        {QStringLiteral("Состав семьи"), QStringLiteral("Sostav")},
        {QStringLiteral("Трудовая деятельность"), QStringLiteral("Trud")},
        {QStringLiteral("Прием на работу, назначение, перемещение "), QStringLiteral("Rabota")},
        {QStringLiteral("Повышение квалификации"), QStringLiteral("Povysh")},
        {QStringLiteral("Профессиональная подготовка"), QStringLiteral("Podgot")},
        {QStringLiteral("Аттестация"), QStringLiteral("Attestat")},
        {QStringLiteral("Отпуска"), QStringLiteral("Otpusk")},
        {QStringLiteral("Сертификаты"), QStringLiteral("Sertifikat")},
    };
    return lists;
}

// One spec serves every card window, so nothing in it may belong to a single employee: its
// handlers receive the form and read the number from that form's record.
std::shared_ptr<const FormSpec> kartaUpSpec() {
    static const std::shared_ptr<const FormSpec> spec = [] {
        auto f = std::make_shared<FormSpec>();
        f->procedure = QStringLiteral("KartaUp");
        f->file = FileId::Karta;
        f->sizeDlu = {500, 230};

        FieldSpec num = readOnly("Ид.№:", "KAR:NUM", 6);
        // Switches back on what readOnly() has just turned off, so the number is the one read-only
        // field of the card with ditto.
        num.ditto = true;
        FieldSpec photo = entry("Фотография:", "KAR:FOTO", 150);
        photo.button = pickPhoto;
        FieldSpec insurance = entry("№ страх. свидетельства:", "KAR:STRACH", 14);
        // Between the two P marks stand eleven digits, two hyphens and a space, 14 characters in
        // all, the same as the length given to the entry. The digits 12345678901 are shown as
        // 123-456-789 01.
        insurance.picture = "P###-###-### ##P";
        f->tabs.push_back({QStringLiteral("Главная"),
                           {num, entry("Фамилия:", "KAR:FAM", 20), entry("Имя:", "KAR:NOM", 20),
                            entry("Отчество:", "KAR:PER", 20), photo,
                            radio("Пол", "KAR:POL", "женский", "мужской"), date("Дата рождения:", "KAR:DATR"),
                            entry("Место рождения:", "KAR:MESTO", 150),
                            lookup("Гражданство:", "KAR:GRAGD", FileId::Gragd, "GRA:GRAGD", 20),
                            lookup("Национальность:", "KAR:NACI", FileId::Naci, "NAC:NACI", 20),
                            entry("Паспорт:", "KAR:PASE", 20),
                            lookup("Кем выдан:", "KAR:PASE_VYD", FileId::Pase, "PAS:PASE_VYD", 40),
                            date("Дата выдачи:", "KAR:PASE_DAT"),
                            lookup("Семейное положение:", "KAR:SEMJA", FileId::Semja, "SEM:SEMJA", 20), insurance,
                            check("", "KAR:SOVMESTITEL", "совместитель")},
                           2});

        FieldSpec prof1 = readOnly("Профессия основная:", "KAR:PROF[1]", 60);
        // Name and code come from the same dictionary record, and the code's own control is
        // read-only, so one cannot be changed without the other. The index in brackets must be the
        // same on both, or the code would go to another profession.
        prof1.pick = ui::PickSpec{QStringLiteral("ProfMedSel"), FileId::Prof,
                                  {{"KAR:PROF[1]", "PRO:PROF"}, {"KAR:KOD_PROF[1]", "PRO:KOD_PROF"}}};
        FieldSpec prof2 = readOnly("Профессия вторая:", "KAR:PROF[2]", 60);
        prof2.pick = ui::PickSpec{QStringLiteral("ProfMedSel"), FileId::Prof,
                                  {{"KAR:PROF[2]", "PRO:PROF"}, {"KAR:KOD_PROF[2]", "PRO:KOD_PROF"}}};
        FieldSpec spec = readOnly("Специальность:", "KAR:PROF[3]", 60);
        // The specialty shares the arrays of the professions: element 3 of KAR:PROF is its name
        // and element 4 its group, while element 3 of KAR:KOD_PROF is its code. One pick fills all
        // three, so code that walks through KAR:PROF must not take every element for a profession.
        spec.pick = ui::PickSpec{QStringLiteral("Spec"), FileId::Spec,
                                 {{"KAR:PROF[3]", "SPE:SPEC"}, {"KAR:KOD_PROF[3]", "SPE:KOD_SPEC"}, {"KAR:PROF[4]", "SPE:SPEC50"}}};
        // The three pairs of education and place use matching indexes, 1 to 3, each level with its
        // own dictionary file. They are wrapped in noDitto(), while the professions and codes have
        // ditto off already through readOnly().
        f->tabs.push_back(
            {QStringLiteral("Образование"),
             {noDitto(lookup("Образование:", "KAR:OBRAZ[1]", FileId::Obraz, "OBR:OBRAZ", 20)),
              noDitto(entry("место:", "KAR:MESTO_UCHEBY[1]", 60)),
              noDitto(lookup("Послевузовское образование:", "KAR:OBRAZ[2]", FileId::Poobraz, "POO:OBRAZ_POSLE", 20)),
              noDitto(entry("место:", "KAR:MESTO_UCHEBY[2]", 60)),
              noDitto(lookup("Дополнительное образование:", "KAR:OBRAZ[3]", FileId::Doobraz, "DOO:OBRAZ_DOP", 20)),
              noDitto(entry("место:", "KAR:MESTO_UCHEBY[3]", 60)), prof1, readOnly("Код профессии:", "KAR:KOD_PROF[1]", 20),
              prof2, readOnly("Код профессии:", "KAR:KOD_PROF[2]", 20), spec,
              readOnly("Код специальности:", "KAR:KOD_PROF[3]", 20),
              readOnly("Группа специальностей (Ф50):", "KAR:PROF[4]", 60),
              lookup("Квалификация:", "KAR:KVALIF", FileId::Kvalif, "KVA:KVALIF", 20), entry("Диплом:", "KAR:DIPLOM", 30),
              date("Дата выдачи:", "KAR:DATD"), dropList("Для выпускников. Прибыл:", "KAR:PRIBYL", arrivalChoices())},
             2});

        f->tabs.push_back({QStringLiteral("Адрес"),
                           {noDitto(entry("Адрес по паспорту:", "KAR:ADRES[1]", 60)),
                            noDitto(entry("Адрес фактически:", "KAR:ADRES[2]", 60)), entry("Телефон:", "KAR:TELEFON", 20)}});

        // The four boxes are elements 1 to 4 of one array, so their order here follows the stored
        // one. The categories entry belongs to the fourth box, the driving licence. Filling in
        // KAR:DATA_UVOL takes the card out of the list of employees in service and into the
        // archive.
        f->tabs.push_back({QStringLiteral("Прочие"),
                           {noDitto(check("Навыки работы вне специальности:", "KAR:DOP_MASH[1]", "на пишущей машинке")),
                            noDitto(check("", "KAR:DOP_MASH[2]", "на компьютере")),
                            noDitto(check("", "KAR:DOP_MASH[3]", "стенографии")),
                            noDitto(check("", "KAR:DOP_MASH[4]", "водительские права:")),
                            entry("категории:", "KAR:PRAVA", 20), date("Дата заполнения:", "KAR:DATA_ZAP"),
                            date("Дата увольнения:", "KAR:DATA_UVOL"),
                            dropList("Причина увольнения:", "KAR:PRICHINA_UVOL", dismissalChoices()),
                            noDitto(dropList("для выпускников", "KAR:UVOL_VYPUSK", graduateLeftChoices())),
                            entry("№ приказа:", "KAR:PRIKAZ_UVOL", 10), date("Дата приказа:", "KAR:DATA_PRIKAZ_UVOL")}});

        f->tabs.push_back({QStringLiteral("Воинский учет:"),
                           {lookup("Воинское звание:", "KAR:ZVANIE", FileId::Zvanie, "ZVA:ZVANIE", 20),
                            entry("Военно учетная специальность:", "KAR:VUS", 10),
                            lookup("Годность к военной службе:", "KAR:GODEN", FileId::Goden, "GOD:GODEN", 40),
                            lookup("Военкомат:", "KAR:VOENKOMAT", FileId::Voenkoma, "VOE:VOENKOMAT", 20),
                            entry("Состоит на специальном учете:", "KAR:SPESUCHET", 10)}});

        FieldSpec memo = FieldSpec::of(QStringLiteral("Дополнительные сведения:"), "KAR:DOP_SVED", ControlKind::Memo);
        // Both radios store "0" for "нет" and "1" for "да", because radio() takes the text for
        // zero first.
        f->tabs.push_back({QStringLiteral("Дополнительные сведения:"),
                           {noDitto(radio("Научные труды", "KAR:TRUD[1]", "нет", "да")),
                            noDitto(radio("Изобретения", "KAR:TRUD[2]", "нет", "да")),
                            entry("Награды поощрения:", "KAR:NAGRADA", 40), memo}});

        for (const DependentList& d : dependentLists()) {
            // The handler outlives the loop, so it captures its own copy of the procedure's name
            // and does not depend on the loop variable.
            const QString procedure = d.procedure;
            f->buttons.push_back({d.caption, [procedure](ui::FormWindow& form) { openDependent(form, procedure); }});
        }
        // Handed out as a pointer to const: after this the spec shared by all card windows can no
        // longer be changed through it.
        return std::shared_ptr<const FormSpec>(std::move(f));
    }();
    return spec;
}

}  // namespace norvala::employees
