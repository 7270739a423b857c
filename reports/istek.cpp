/*
 * Builds the list of staff whose five-year dates run out soon, with a spin box beside it that sets
 * how many months ahead it looks. One ExpiryWindow sits behind a shared pointer held by the filter
 * binding, the date test and the spin box handler. A new month count overwrites that window, and
 * rereading the list then applies it to the rows and the dates alike.
 */
#include "reports/istek.h"

#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/values.h"
#include "platform/ui/procedure.h"
#include "reports/rules/expiring.h"
#include "reports/rules/overdue.h"
#include "reports/staff_dates.h"

namespace norvala::reports {

QString istekTitle(int months) {
    // The Russian plural: 1, 21 месяц; 2-4, 22-24 месяца; the rest месяцев.
    const int last = months % 10, lastTwo = months % 100;
    // The last two digits keep 11 to 14 out of the first two forms: 21 takes the singular, but 11
    // falls through to the last form.
    if (last == 1 && lastTwo != 11) return QStringLiteral("Истекают в ближайший %1 месяц").arg(months);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("Истекают в ближайшие %1 месяца").arg(months);
    return QStringLiteral("Истекают в ближайшие %1 месяцев").arg(months);
}

std::shared_ptr<const ui::ListSpec> istekSpec(int32_t today) {
    auto window = std::make_shared<ExpiryWindow>(expiryWindow(today, kDefaultExpiryMonths));
    auto l = staffDatesSpec({QStringLiteral("Istek"), istekTitle(kDefaultExpiryMonths), std::string(kExpiringFilter),
                             [window](files::RecordBindings& b) { bindWindow(b, window); },
                             QStringLiteral("ДАТА (пять лет истекают в окне)"),
                             [window](int32_t day) { return expiresWithin(day, *window); }});
    // The hook set by staffDatesSpec is saved first, because the assignment below replaces it.
    const auto ruled = l->onOpen;
    l->onOpen = [window, today, ruled](ui::ListWindow& w) {
        ruled(w);
        // Beside the list: how many months ahead the list looks.
        auto* panel = new QWidget(&w);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("&Месяцев вперёд:"), panel);
        auto* months = new QSpinBox(panel);
        months->setObjectName(QStringLiteral("months"));
        months->setRange(1, 24);
        months->setValue(kDefaultExpiryMonths);
        // Reached by Tab from the list and by its label's Alt key, so the
        // clerk changes the months without the mouse.
        months->setFocusPolicy(Qt::StrongFocus);
        label->setBuddy(months);
        column->addWidget(label);
        column->addWidget(months);
        column->addStretch(1);
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        w.listRow()->addWidget(panel);
        QPointer<ui::ListWindow> self(&w);
        // Connected after setValue, so the default count triggers no reread on opening. The
        // handler must store the new window before it calls reread.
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
