#pragma once
// The frame of the staffing windows' tests: the procedure-test frame with
// the lookup family and the staffing procedures registered, and the records
// writer over its files.
#include "staffing/procedures.h"
#include "staffing/shtat_window.h"
#include "tests/staffing/support_records.h"
#include "tests/support/procedure_frame.h"

namespace staffing_test {

using namespace norvala;

struct Frame : testing::ProcedureFrame {
    Frame();
    ~Frame() override;

    // Starts Shtat from the "menu".
    staffing::ShtatWindow* startShtat();

    std::unique_ptr<Records> records;
};

using testing::column;
using testing::groups;
using testing::innerList;
using testing::type;

}  // namespace staffing_test
