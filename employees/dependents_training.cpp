// The four lists of training and qualification: advanced training (Povysh),
// postgraduate training (Podgot), attestations (Attestat) and certificates
// (Sertifikat), each with its form. Each marks the employee's latest record;
// three of them copy its date (attestation: and category) into the card.
#include "dictionary/records/personnel.h"
#include "employees/dependents.h"

namespace norvala::employees::dependents {

using dict::FileId;
using ui::FieldSpec;

namespace {

// The specialty and its group of form 50, picked from Spec.
FieldSpec specialty(const char* specField, const char* groupField) {
    // Both fields are filled by one pick from Spec: SPE:SPEC goes to specField and SPE:SPEC50 to
    // groupField. The specialty is read-only, so the button is its way in and the pair comes from
    // the same dictionary record. Only the specialty gets a control here; the caller adds the
    // group to its form as a separate read-only field.
    FieldSpec f = readOnly("Специальность:", specField, 50);
    f.button = picker("Spec", FileId::Spec, {{specField, "SPE:SPEC"}, {groupField, "SPE:SPEC50"}});
    return f;
}

}  // namespace

// The spec is built anew on each call, because its handler carries the owner it was made for. It
// must not be cached in a static the way kartaSpec() is, or every employee's list would mark the
// first one's records.
std::shared_ptr<const ui::ListSpec> attestatSpec(const Owner& owner) {
    auto l = listOf("Attestat", "Аттестация", FileId::Attestat, "ATT:DATAD_KEY", owner, {270, 170});
    l->columns = {
        markColumn("ind", "ATT:IND"),
        column("Категория", "ATT:KATEGOR", 60),
        column("Результат", "ATT:REZULTAT", 80),
        column("№", "ATT:NUMD", 44, Picture::text(), "Документ"),
        dateColumn("дата", "ATT:DATAD", "Документ"),
    };
    // The handler runs after this function has returned, so it keeps its own copy of the owner and
    // not the caller's reference.
    const Owner mark = owner;
    // Request and response are ignored: the marks are worked out again in the same way whatever
    // the form was opened for and however it ended. That matters because a changed date can move
    // the mark to another record.
    l->afterForm = [mark](ui::ListWindow&, ui::Request, ui::Response) { remarkIntoCard(mark, remarkAttestations); };

    auto f = formOf("AttestatUp", FileId::Attestat, "ATT:NUM", owner, {200, 100});
    f->tabs.push_back({QString(),
                       {textRadio("Категория:", "ATT:KATEGOR", {"Высшая", "Первая", "Вторая"}),
                        lookup("Результат:", "ATT:REZULTAT", FileId::Rezultat, "REZ:REZULTAT", 20),
                        entry("№ документа:", "ATT:NUMD", 10), date("Дата документа:", "ATT:DATAD")}});
    // The form is completed through f, since l->form gives access to it only as a const spec.
    requireDate(*f, "ATT:DATAD", "Дата документа");
    l->form = f;
    return l;
}

// Built like attestatSpec(), but the records are periods: the form requires the start date, while
// the end date and the document's own date get no such check here.
std::shared_ptr<const ui::ListSpec> povyshSpec(const Owner& owner) {
    auto l = listOf("Povysh", "Повышение квалификации", FileId::Povysh, "POV:DATAN_KEY", owner, {560, 200});
    l->columns = {
        markColumn("ind", "POV:IND"),
        dateColumn("начала", "POV:DATAN", "Дата"),
        dateColumn("окончания", "POV:DATAK", "Дата"),
        countColumn("Срок", "POV:SROK", 3, 24),
        column("Вид повышения", "POV:VID", 110),
        column("Наименование ВУЗа", "POV:MESTO", 110),
        column("Документ", "POV:DOCUMENT", 60),
        column("№", "POV:NUMD", 40),
        column("Дата", "POV:DATAD", 42, Picture::date()),
    };
    // Columns count from zero: 0 is the mark, 1 the start, 2 the end date. A column inserted
    // before it shifts the index, and the width would then land on the wrong one.
    l->columns[2].widthDlu = 46;
    const Owner mark = owner;
    // Only the remark function differs from the other lists that go through remarkIntoCard; it
    // decides which of the four files is marked, so it must match the FileId given to listOf()
    // above.
    l->afterForm = [mark](ui::ListWindow&, ui::Request, ui::Response) { remarkIntoCard(mark, remarkTrainings); };

    auto f = formOf("PovyshUp", FileId::Povysh, "POV:NUM", owner, {380, 170});
    f->tabs.push_back({QString(),
                       {date("Дата начала:", "POV:DATAN"), date("Дата окончания:", "POV:DATAK"),
                        number("Срок в месяцах:", "POV:SROK", 3), entry("Вид повышения:", "POV:VID", 100),
                        entry("Вид повышения (сокр.):", "POV:VID1", 10),
                        entry("Наименование ВУЗа:", "POV:MESTO", 70),
                        lookup("Документ:", "POV:DOCUMENT", FileId::Document, "DOC:DOCUMENT", 20),
                        entry("№ документа:", "POV:NUMD", 10), date("Дата документа:", "POV:DATAD")}});
    requireDate(*f, "POV:DATAN", "Дата начала");
    l->form = f;
    return l;
}

// The one list of the four that does not go through remarkIntoCard: its handler marks the records
// and leaves the card alone.
std::shared_ptr<const ui::ListSpec> podgotSpec(const Owner& owner) {
    auto l = listOf("Podgot", "Профессиональная подготовка", FileId::Podgot, "POD:DATAN_KEY", owner, {470, 200});
    l->columns = {
        markColumn("ind", "POD:IND"),
        dateColumn("начала", "POD:DATAN", "Дата"),
        dateColumn("окончания", "POD:DATAK", "Дата"),
        countColumn("Срок", "POD:SROK", 3, 24),
        column("Специальность", "POD:SPEC", 110),
        column("Группа спец.(Ф50)", "POD:SPEC50", 100),
        column("№", "POD:NUMD", 40, Picture::text(), "Диплом"),
        dateColumn("дата", "POD:DATAD", "Диплом"),
    };
    // Index 2 is again the end date, after the mark and the start.
    l->columns[2].widthDlu = 46;
    // Only the employee's number and a weak pointer are captured, all that remarkPostgraduate()
    // needs. The spec therefore does not keep the thread's context alive.
    const int64_t employee = owner.employee;
    const std::weak_ptr<files::ThreadContext> weak = owner.context;
    l->afterForm = [employee, weak](ui::ListWindow&, ui::Request, ui::Response) {
        // The locked pointer holds the context for the whole call. When the context has already
        // gone, lock() gives null and the marking is skipped.
        if (const auto context = weak.lock()) remarkPostgraduate(*context, employee);
    };

    auto f = formOf("PodgotUp", FileId::Podgot, "POD:NUM", owner, {280, 140});
    // POD:SPEC50 has a read-only control of its own next to the specialty, so the clerk sees the
    // group that the pick brought along but cannot type a different one.
    f->tabs.push_back({QString(),
                       {date("Дата начала:", "POD:DATAN"), date("Дата окончания:", "POD:DATAK"),
                        number("Срок в месяцах:", "POD:SROK", 3), specialty("POD:SPEC", "POD:SPEC50"),
                        readOnly("Группа пециальностей (Ф50):", "POD:SPEC50", 50), entry("№ диплома:", "POD:NUMD", 10),
                        date("Дата выдачи:", "POD:DATAD")}});
    requireDate(*f, "POD:DATAN", "Дата начала");
    l->form = f;
    return l;
}

std::shared_ptr<const ui::ListSpec> sertifikatSpec(const Owner& owner) {
    auto l = listOf("Sertifikat", "Сертификат", FileId::Sertifik, "SER:DATAD_KEY", owner, {500, 180});
    l->columns = {
        markColumn("ind", "SER:IND"),
        column("Дата выдачи", "SER:DATAD", 48, Picture::date()),
        column("№ сертификата", "SER:NUMD", 56),
        column("Специальность", "SER:SPEC", 110),
        column("Группа спец.(Ф50)", "SER:SPEC50", 100),
        column("Кем выдан", "SER:MESTO", 120),
    };
    const Owner mark = owner;
    // Runs after the form like the handlers above, with the certificates' own remark function and
    // its own copy of the owner.
    l->afterForm = [mark](ui::ListWindow&, ui::Request, ui::Response) { remarkIntoCard(mark, remarkCertificates); };

    auto f = formOf("SertifikatUp", FileId::Sertifik, "SER:NUM", owner, {280, 120});
    // SER:SPEC50 is filled by the button of SER:SPEC, as in the form of Podgot.
    f->tabs.push_back({QString(),
                       {date("Дата выдачи:", "SER:DATAD"), entry("№ сертификата:", "SER:NUMD", 10),
                        specialty("SER:SPEC", "SER:SPEC50"),
                        readOnly("Группа специальностей (Ф50):", "SER:SPEC50", 50),
                        entry("Кем выдан:", "SER:MESTO", 70)}});
    // The required field is the one the list's key SER:DATAD_KEY is named for, and the issue date
    // is the only date a certificate has here.
    requireDate(*f, "SER:DATAD", "Дата выдачи");
    l->form = f;
    return l;
}

}  // namespace norvala::employees::dependents
