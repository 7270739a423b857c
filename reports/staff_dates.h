#pragma once
// The lists of the staff's latest training, certificate and attestation
// dates (the overdue list and the list of what expires soon): the cards in
// surname order under a filter, the three names, and the three dates under a
// common header, each date drawn only where the list's rule says so. Read
// only: nothing is added, changed or deleted there.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/list_window.h"

namespace norvala::reports {

struct StaffDatesList {
    QString procedure;
    QString title;
    std::string filter;
    std::function<void(files::RecordBindings&)> bind;
    QString datesHeader;
    // Whether a card's date (a day number, 0 for none) is drawn.
    std::function<bool(int32_t)> shown;
};

std::shared_ptr<ui::ListSpec> staffDatesSpec(const StaffDatesList& d);

}  // namespace norvala::reports
