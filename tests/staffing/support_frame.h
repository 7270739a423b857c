#pragma once
// The frame of the staffing windows' tests: the procedure-test frame with
// the lookup family and the staffing procedures registered, and the records
// writer over its files.
#include "staffing/procedures.h"
#include "tests/staffing/support_records.h"
#include "tests/support/procedure_frame.h"

namespace staffing_test {

using namespace norvala;

// The staffing table's window: the subdivision list and the two lists that
// follow it.
struct ShtatLists {
    ui::ListWindow* list = nullptr;
    ui::ListWindow* subdivisions() const { return list; }
    ui::ListWindow* departments() const { return list->dependents().at(0); }
    ui::ListWindow* posts() const { return list->dependents().at(1); }
};

struct Frame : testing::ProcedureFrame {
    Frame();
    ~Frame() override;

    // Starts Shtat from the "menu".
    ShtatLists* startShtat();

    std::unique_ptr<Records> records;
    ShtatLists shtat;
};

using testing::column;
using testing::groups;
using testing::innerList;
using testing::type;

}  // namespace staffing_test
