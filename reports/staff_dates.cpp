/*
 * Turns a StaffDatesList into the description of a list window over KARTA, so that lists differing
 * in filter, bindings, heading and date rule share columns and order. The filter chooses the
 * cards; the shown rule then decides date by date which cells are drawn, since a card may pass on
 * one date while its others have to stay blank.
 */
#include "reports/staff_dates.h"

#include <QHeaderView>
#include <QTableView>

#include "dictionary/field_access.h"
#include "reports/rules/overdue.h"

namespace norvala::reports {

namespace {

// The first of the date columns; the three come in the order of the card's
// KAR:DATAP, KAR:DATAS, KAR:DATAA.
constexpr std::size_t kFirstDate = 3;

}  // namespace

std::shared_ptr<ui::ListSpec> staffDatesSpec(const StaffDatesList& d) {
    auto l = std::make_shared<ui::ListSpec>();
    l->procedure = d.procedure;
    l->title = d.title;
    l->file = dict::FileId::Karta;
    l->key = std::string(kOverdueKey);
    l->filter = d.filter;
    l->bindFilter = d.bind;
    const Picture date = Picture::date(Picture::Align::Center);
    l->columns = {
        {QStringLiteral("Фамилия"), "KAR:FAM", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("Имя"), "KAR:NOM", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("Отчество"), "KAR:PER", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("повыш. квалиф."), "KAR:DATAP", 70, Qt::AlignHCenter, date, d.datesHeader},
        {QStringLiteral("сертификат"), "KAR:DATAS", 70, Qt::AlignHCenter, date, d.datesHeader},
        {QStringLiteral("аттестация"), "KAR:DATAA", 70, Qt::AlignHCenter, date, d.datesHeader},
    };
    l->headerAlign = Qt::AlignHCenter;
    const dict::FileLayout& layout = dict::layout(dict::FileId::Karta);
    std::vector<dict::FieldRef> refs;
    // refs runs parallel to l->columns, so a column number indexes both; adding or removing a
    // column before the dates means changing kFirstDate too.
    for (const ui::ColumnSpec& c : l->columns) refs.push_back(layout.resolve(c.field));
    // shown is copied into the lambda because d may be a temporary, as it is in srokSpec, while
    // the description lives on.
    l->cellShown = [shown = d.shown, refs](std::size_t column, const uint8_t* record) {
        // The names, and a column whose field did not resolve, are drawn without asking the rule.
        if (column < kFirstDate || column >= refs.size() || !refs[column]) return true;
        double day = 0;
        dict::fieldNumber(*refs[column].field, record, refs[column].element, day);
        return shown(int32_t(day));
    };
    l->sizeDlu = {473, 184};
    l->locator = ui::LocatorKind::Step;
    l->editable = false;
    l->onOpen = [](ui::ListWindow& w) {
        QHeaderView* h = w.view()->horizontalHeader();
        h->setSectionResizeMode(QHeaderView::Interactive);
        h->setSectionsMovable(false);
        // Every column ruled on its right; the texts indented from the left.
        w.view()->setStyleSheet(QStringLiteral(
            "QTableView::item { border-right: 1px solid palette(mid); padding-left: 2px; }"));
    };
    return l;
}

}  // namespace norvala::reports
