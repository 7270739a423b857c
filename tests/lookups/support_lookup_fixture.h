#pragma once
// The frame of the lookup windows' tests: the procedure-test frame with the
// lookup family registered.
#include "lookups/procedures.h"
#include "tests/support/procedure_frame.h"

namespace lookup_test {

using namespace norvala;

struct Frame : testing::ProcedureFrame {
    Frame() : ProcedureFrame({lookups::registerProcedures}) {}
};

using testing::addThroughForm;
using testing::column;
using testing::enter;
using testing::recordsInFile;

}  // namespace lookup_test
