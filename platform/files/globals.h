#pragma once
// The program-wide variables: one copy for every procedure window, read and
// written without locks (all windows run on the GUI thread). They start
// empty and keep their last values for the whole run; nothing saves them.
//
// `numg` and `numo` are also known to the filter evaluator under those
// names, so that a dependent list can filter with "(TRU:num=numg)".
#include <cstdint>
#include <string_view>

#include "base/values.h"
#include "platform/files/filter.h"

namespace norvala::globals {

// The current employee's number (KAR:NUM of the card being worked on). As
// wide as KAR:NUM, seven digits, so that every card number fits.
extern Decimal<7, 0> numg;
// The subdivision or department picked last in a selection list.
extern Decimal<5, 0> numo;
// The plan date of the training plan, a day number (0: no date).
extern int32_t datplan;
// The order of subdivisions and of posts in the training plan.
extern FixedString<60> ochstrukt1, ochstrukt2, ochstrukt3, ochstrukt4, ochstrukt5, ochstrukt6;
extern FixedString<60> ochpost1, ochpost2, ochpost3;
// The captions of the restore and erase buttons of the dismissed-employee
// list.
extern FixedString<60> archivRestoreCaption;
extern FixedString<60> archivEraseCaption;

// ochstrukt1..6 by number (1-based); nullptr outside 1..6.
FixedString<60>* ochstrukt(int n);
// ochpost1..3 by number (1-based); nullptr outside 1..3.
FixedString<60>* ochpost(int n);

// Puts every variable back to its empty start value.
void resetProgramVariables();

// The filter evaluator's view of the variables: the names "numg" and "numo"
// in any letter case, as numbers. Every other name is unknown (-1), so a
// binding set of fields can ask these bindings for the names it does not
// know itself.
class ProgramVariableBindings : public files::FilterBindings {
public:
    enum Slot : int { Numg = 0, Numo = 1 };
    int resolve(std::string_view name) const override;
    files::FilterValue value(int slot) const override;
};

}  // namespace norvala::globals
