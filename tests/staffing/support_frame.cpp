#include "tests/staffing/support_frame.h"

#include "lookups/procedures.h"

namespace staffing_test {

Frame::Frame() : ProcedureFrame({lookups::registerProcedures, staffing::registerProcedures}) {
    records = std::make_unique<Records>();
}

Frame::~Frame() {
    // The writer's context goes before the frame tears the dictionary down.
    area.closeAllSubWindows();
    flush();
    records.reset();
}

ShtatLists* Frame::startShtat() {
    ui::ProcedureWindow* w = start(QStringLiteral("Shtat"));
    shtat.list = w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
    return shtat.list != nullptr && shtat.list->dependents().size() == 2 ? &shtat : nullptr;
}

}  // namespace staffing_test
