// Rabota, the appointments of one employee, and RabotaUp, the form of one
// appointment with its place of work picked top-down from the staffing
// table. The latest appointment goes into the card.
#include "dictionary/records/personnel.h"
#include "employees/dependents.h"

namespace norvala::employees::dependents {

using dict::FileId;
using ui::FieldSpec;

std::shared_ptr<const ui::ListSpec> rabotaSpec(const Owner& owner) {
    auto l = listOf("Rabota", "Прием на работу, назначение, перемещение", FileId::Rabota, "RAB:DAT_KEY", owner,
                    {640, 200});
    // Built apart from the list below because column() aligns left and the rate needs right
    // alignment, which cannot be changed inside the initializer.
    ui::ColumnSpec tarif = column("Тариф", "RAB:TARIF", 36, Picture::number(7, 2));
    tarif.align = Qt::AlignRight;
    // The basis is cut to 20 characters here, although the form accepts up to 100.
    l->columns = {
        markColumn("ind", "RAB:IND"),
        column("Дата", "RAB:DATA", 42, Picture::date()),
        column("Подразделение", "RAB:STRUKT", 90),
        column("Отделение", "RAB:OTDELENIE", 90),
        column("Должность", "RAB:DOLGNOST", 90),
        column("Профессия", "RAB:PROF", 90),
        dateColumn("дата", "RAB:DATA_PR", "Приказ"),
        column("№", "RAB:NUM_PR", 30, Picture::text(), "Приказ"),
        countColumn("Разряд", "RAB:RAZRAD", 3, 30),
        column("Основание", "RAB:OSNOVA", 70, Picture::text(20)),
        column("Категория", "RAB:KATEGOR", 60),
        tarif,
        column("Условие", "RAB:USLOVIE", 50),
        column("Соответствие", "RAB:SOOTVETSTVEI", 54, Picture::text(3)),
    };
    // A copy, since the hook outlives the owner reference. Its weak context keeps the list's
    // description from holding the card's context alive.
    const Owner mark = owner;
    // Request and response are ignored on purpose: after a delete or a cancelled form the latest
    // appointment may differ from the one last marked, so the pass runs every time.
    l->afterForm = [mark](ui::ListWindow&, ui::Request, ui::Response) { remarkIntoCard(mark, remarkAppointments); };

    auto f = formOf("RabotaUp", FileId::Rabota, "RAB:NUM", owner, {300, 230});
    // The four fields with a button are read-only, so their text comes from a selection list and
    // is not typed in.
    FieldSpec strukt = readOnly("Подразделение.:", "RAB:STRUKT", 60);
    strukt.button = picker("BolnicaSel", FileId::Bolnica, {{"RAB:STRUKT", "BOL:NOM"}});
    FieldSpec otdelenie = readOnly("Отделение:", "RAB:OTDELENIE", 60);
    // Besides the name, the department's number goes into RAB:NUMO, which has no entry on this
    // form; dropping that pair would leave the number out of step with the name shown.
    otdelenie.button =
        picker("OtdelenieSel", FileId::Otdeleni, {{"RAB:OTDELENIE", "OTD:NOM"}, {"RAB:NUMO", "OTD:NUMO"}});
    FieldSpec post = readOnly("Должность:", "RAB:DOLGNOST", 60);
    post.button = picker("PostSel", FileId::Postt, {{"RAB:DOLGNOST", "POS:NOM"}});
    FieldSpec prof = readOnly("Профессия:", "RAB:PROF", 60);
    // RAB:STR is likewise filled only by this selection and is not shown on the form.
    prof.button = picker("Prof", FileId::Prof, {{"RAB:PROF", "PRO:PROF"}, {"RAB:STR", "PRO:STR"}});
    f->tabs.push_back({QString(),
                       {date("Дата:", "RAB:DATA"),
                        lookup("Основание:", "RAB:OSNOVA", FileId::Osnova, "OSN:OSNOVA", 100),
                        date("Дата приказа:", "RAB:DATA_PR"), entry("№ приказа:", "RAB:NUM_PR", 5), strukt, otdelenie,
                        post, prof, lookup("Категория:", "RAB:KATEGOR", FileId::Kategori, "KAT:KATEGOR", 20),
                        number("Разряд:", "RAB:RAZRAD", 3), number("Тариф:", "RAB:TARIF", 7, 2),
                        lookup("Условия труда:", "RAB:USLOVIE", FileId::Uslovie, "USL:USLOVIE", 20),
                        textRadio("Соответствие", "RAB:SOOTVETSTVEI", {"да", "нет"})}});
    // The appointment written is the latest until the list re-marks them.
    f->beforeWrite = [](ui::FormWindow& form) {
        // This happens on every write, so correcting an older appointment also gives it a 1 for a
        // moment, beside the mark of the real latest one. The list's afterForm hook then settles
        // the marks through remarkAppointments.
        ui::setFieldText(form.source(), "RAB:IND", "1");
        return true;
    };
    l->form = f;
    return l;
}

}  // namespace norvala::employees::dependents
