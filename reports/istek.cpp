#include "reports/istek.h"

#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "base/values.h"
#include "dictionary/field_access.h"
#include "platform/ui/procedure.h"
#include "reports/rules/expiring.h"
#include "reports/rules/overdue.h"

namespace norvala::reports {

namespace {

using ui::ColumnSpec;

constexpr std::size_t kFirstDate = 3;

}  // namespace

QString istekTitle(int months) {
    // The Russian plural: 1, 21 месяц; 2-4, 22-24 месяца; the rest месяцев.
    const int last = months % 10, lastTwo = months % 100;
    if (last == 1 && lastTwo != 11) return QStringLiteral("Истекают в ближайший %1 месяц").arg(months);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("Истекают в ближайшие %1 месяца").arg(months);
    return QStringLiteral("Истекают в ближайшие %1 месяцев").arg(months);
}

std::shared_ptr<const ui::ListSpec> istekSpec(int32_t today) {
    auto window = std::make_shared<ExpiryWindow>(expiryWindow(today, kDefaultExpiryMonths));
    auto l = std::make_shared<ui::ListSpec>();
    l->procedure = QStringLiteral("Istek");
    l->title = istekTitle(kDefaultExpiryMonths);
    l->file = dict::FileId::Karta;
    l->key = std::string(kOverdueKey);
    l->filter = std::string(kExpiringFilter);
    l->bindFilter = [window](files::RecordBindings& b) { bindWindow(b, window); };
    const QString dates = QStringLiteral("ДАТА (пять лет истекают в окне)");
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
    const dict::FileLayout& layout = dict::layout(dict::FileId::Karta);
    std::vector<dict::FieldRef> refs;
    for (const ColumnSpec& c : l->columns) refs.push_back(layout.resolve(c.field));
    l->cellShown = [window, refs](std::size_t column, const uint8_t* record) {
        if (column < kFirstDate || column >= refs.size() || !refs[column]) return true;
        double day = 0;
        dict::fieldNumber(*refs[column].field, record, refs[column].element, day);
        return expiresWithin(int32_t(day), *window);
    };
    l->sizeDlu = {473, 184};
    l->locator = ui::LocatorKind::Step;
    l->editable = false;
    l->onOpen = [window, today](ui::ListWindow& w) {
        QHeaderView* h = w.view()->horizontalHeader();
        h->setSectionResizeMode(QHeaderView::Interactive);
        w.view()->setStyleSheet(QStringLiteral(
            "QTableView::item { border-right: 1px solid palette(mid); padding-left: 2px; }"));
        // Beside the list: how many months ahead the list looks.
        auto* panel = new QWidget(&w);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Месяцев вперёд:"), panel);
        auto* months = new QSpinBox(panel);
        months->setObjectName(QStringLiteral("months"));
        months->setRange(1, 24);
        months->setValue(kDefaultExpiryMonths);
        months->setFocusPolicy(Qt::ClickFocus);
        label->setBuddy(months);
        column->addWidget(label);
        column->addWidget(months);
        column->addStretch(1);
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        w.listRow()->addWidget(panel);
        QPointer<ui::ListWindow> self(&w);
        QObject::connect(months, &QSpinBox::valueChanged, &w, [self, window, today](int n) {
            if (!self) return;
            *window = expiryWindow(today, n);
            self->setWindowTitle(istekTitle(n));
            if (ui::ProcedureWindow* p = ui::procedureWindowOf(self)) p->setWindowTitle(istekTitle(n));
            self->reread(self->currentPosition(), 0);
        });
    };
    return l;
}

QWidget* createIstek(const ui::ContextPtr& context) { return ui::createList(istekSpec(today()), context); }

}  // namespace norvala::reports
