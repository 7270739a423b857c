/*
 * Builds the overdue list as plain rows: one cut-off date is derived from today and used twice,
 * first bound into the filter that picks the cards, then applied to each of a card's three dates.
 * A card passes on one overdue date, so its other dates may come out blank.
 */
#include "reports/rules/overdue.h"

#include <cstring>

#include "dictionary/access.h"
#include "dictionary/keys.h"
#include "dictionary/records/personnel.h"
#include "employees/rules/employee_records.h"

namespace norvala::reports {

int32_t overdueCutOff(int32_t today) { return today - kOverdueDays; }

void bindCutOff(files::RecordBindings& bindings, int32_t cutOff) {
    bindings.bind("d", [cutOff] { return files::FilterValue::ofDate(cutOff); });
}

int32_t shownWhenOverdue(int32_t date, int32_t cutOff) { return date != 0 && date <= cutOff ? date : 0; }

std::vector<OverdueRow> overdueQualifications(files::ThreadContext& context, int32_t today, bool* complete) {
    using dict::FileId;
    std::vector<OverdueRow> rows;
    if (complete) *complete = true;
    employees::FileInUse use(context, FileId::Karta);
    if (!use.ok()) {
        if (complete) *complete = false;
        return rows;
    }
    const int32_t cutOff = overdueCutOff(today);
    const int key = dict::keyNumber(FileId::Karta, kOverdueKey);
    auto view = dict::access(FileId::Karta)
                    .view(context, key, kOverdueFilter,
                          [cutOff](files::RecordBindings& b) { bindCutOff(b, cutOff); });
    view->rewind();
    while (view->next()) {
        dict::KartaRecord card;
        // The row image is copied byte for byte, so KartaRecord must match the file's layout and
        // the image must hold at least sizeof card bytes.
        std::memcpy(&card, view->row().image.data(), sizeof card);
        OverdueRow r;
        r.recno = view->row().recno;
        r.num = card.num.value();
        r.fam = card.fam.str();
        r.nom = card.nom.str();
        r.per = card.per.str();
        r.datap = shownWhenOverdue(card.datap.dayNumber(), cutOff);
        r.datas = shownWhenOverdue(card.datas.dayNumber(), cutOff);
        r.dataa = shownWhenOverdue(card.dataa.dayNumber(), cutOff);
        rows.push_back(std::move(r));
    }
    // next() returning false may mean the end or a read error, so the two are told apart here;
    // rows read before an error are still returned.
    if (view->error() != 0) {
        dict::access(FileId::Karta).throwMessage(context, 1);
        if (complete) *complete = false;
    }
    return rows;
}

}  // namespace norvala::reports
