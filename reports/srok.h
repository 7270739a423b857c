#pragma once
// Srok: the read-only list of the doctors and middle medical staff in
// service, in their main job, whose latest advanced training, certificate
// or attestation is five years old or more, or missing. The cut-off
// (today - 1825 days) is fixed when the window opens; the three date
// columns under "ДАТА" show a card's date only when it is overdue.
#include <QWidget>

#include <cstdint>
#include <memory>

#include "platform/ui/list_window.h"

namespace norvala::reports {

// The list's description for the cut-off of today.
std::shared_ptr<const ui::ListSpec> srokSpec(int32_t today);

// The content of the Srok window started from the menu in context, as of
// today().
QWidget* createSrok(const ui::ContextPtr& context);

}  // namespace norvala::reports
