#include "reports/srok.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "base/values.h"
#include "dictionary/field_access.h"
#include "reports/rules/overdue.h"

namespace norvala::reports {

namespace {

using ui::ColumnSpec;

// The first of the date columns; the three come in the order of the card's
// KAR:DATAP, KAR:DATAS, KAR:DATAA.
constexpr std::size_t kFirstDate = 3;

}  // namespace

std::shared_ptr<const ui::ListSpec> srokSpec(int32_t today) {
    const int32_t cutOff = overdueCutOff(today);
    auto l = std::make_shared<ui::ListSpec>();
    l->procedure = QStringLiteral("Srok");
    l->title = QStringLiteral("Просрочены квалификация,сертификаты и аттестация");
    l->file = dict::FileId::Karta;
    l->key = std::string(kOverdueKey);
    l->filter = std::string(kOverdueFilter);
    l->bindFilter = [cutOff](files::RecordBindings& b) { bindCutOff(b, cutOff); };
    const QString dates = QStringLiteral("ДАТА");
    const Picture date = Picture::date(Picture::Align::Center);
    l->columns = {
        {QStringLiteral("Фамилия"), "KAR:FAM", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("Имя"), "KAR:NOM", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("Отчество"), "KAR:PER", 80, Qt::AlignLeft, Picture::text(20), {}},
        {QStringLiteral("повыш. квалиф."), "KAR:DATAP", 70, Qt::AlignHCenter, date, dates},
        {QStringLiteral("сертификат"), "KAR:DATAS", 70, Qt::AlignHCenter, date, dates},
        {QStringLiteral("аттестация"), "KAR:DATAA", 70, Qt::AlignHCenter, date, dates},
    };
    l->headerAlign = Qt::AlignHCenter;
    // A date column shows the card's date only when it lies on or before
    // the cut-off; a recent date (or a later one) leaves it blank.
    const dict::FileLayout& layout = dict::layout(dict::FileId::Karta);
    std::vector<dict::FieldRef> refs;
    for (const ColumnSpec& c : l->columns) refs.push_back(layout.resolve(c.field));
    l->cellShown = [cutOff, refs](std::size_t column, const uint8_t* record) {
        if (column < kFirstDate || column >= refs.size() || !refs[column]) return true;
        double day = 0;
        dict::fieldNumber(*refs[column].field, record, refs[column].element, day);
        return shownWhenOverdue(int32_t(day), cutOff) != 0;
    };
    l->sizeDlu = {473, 184};
    l->locator = ui::LocatorKind::Step;
    // Nothing is added, changed or deleted here.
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

QWidget* createSrok(const ui::ContextPtr& context) { return ui::createList(srokSpec(today()), context); }

}  // namespace norvala::reports
