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

staffing::ShtatWindow* Frame::startShtat() {
    ui::ProcedureWindow* w = start(QStringLiteral("Shtat"));
    return w ? qobject_cast<staffing::ShtatWindow*>(w->widget()) : nullptr;
}

}  // namespace staffing_test
