#pragma once
// Istek: the read-only list of the doctors and middle medical staff whose
// latest advanced training, certificate or attestation reaches five years
// within the next N months (3 unless the clerk chooses another), beside the
// overdue list: the warning ahead. The date columns show a card's date only
// where it expires within the window.
#include <QWidget>

#include <cstdint>
#include <memory>

#include "platform/ui/list_window.h"

namespace norvala::reports {

inline constexpr int kDefaultExpiryMonths = 3;

// The list's description as of today; the window's month count can change
// while it is open.
std::shared_ptr<const ui::ListSpec> istekSpec(int32_t today);

// The title for a window of months months.
QString istekTitle(int months);

QWidget* createIstek(const ui::ContextPtr& context);

}  // namespace norvala::reports
