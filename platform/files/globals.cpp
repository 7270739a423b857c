/*
 * Defines the shared program variables and the access to them by number and by filter name. The
 * numbered accessors return pointers to the variables themselves, so writing through one changes
 * the shared value. The bindings map a name to a slot once and read the variable anew at each
 * value call, so a compiled filter follows later changes.
 */
#include "platform/files/globals.h"

#include "base/casefold.h"

namespace norvala::globals {

Decimal<7, 0> numg;
Decimal<5, 0> numo;
int32_t datplan = kNoDate;
FixedString<60> ochstrukt1, ochstrukt2, ochstrukt3, ochstrukt4, ochstrukt5, ochstrukt6;
FixedString<60> ochpost1, ochpost2, ochpost3;
FixedString<60> archivRestoreCaption;
FixedString<60> archivEraseCaption;

FixedString<60>* ochstrukt(int n) {
    static FixedString<60>* const all[] = {&ochstrukt1, &ochstrukt2, &ochstrukt3,
                                           &ochstrukt4, &ochstrukt5, &ochstrukt6};
    return n >= 1 && n <= 6 ? all[n - 1] : nullptr;
}

FixedString<60>* ochpost(int n) {
    static FixedString<60>* const all[] = {&ochpost1, &ochpost2, &ochpost3};
    return n >= 1 && n <= 3 ? all[n - 1] : nullptr;
}

void resetProgramVariables() {
    numg.clear();
    numo.clear();
    datplan = kNoDate;
    // The loop bounds must stay within what the accessors accept, as their result is used without
    // a null check.
    for (int i = 1; i <= 6; ++i) ochstrukt(i)->clear();
    for (int i = 1; i <= 3; ++i) ochpost(i)->clear();
    archivRestoreCaption.clear();
    archivEraseCaption.clear();
}

int ProgramVariableBindings::resolve(std::string_view name) const {
    if (base::equalFolded(name, "numg")) return Numg;
    if (base::equalFolded(name, "numo")) return Numo;
    return -1;
}

files::FilterValue ProgramVariableBindings::value(int slot) const {
    switch (slot) {
        case Numg:
            return files::FilterValue::ofNumber(double(numg.value()));
        case Numo:
            return files::FilterValue::ofNumber(double(numo.value()));
        default:
            break;
    }
    return files::FilterValue::ofNumber(0);
}

}  // namespace norvala::globals
