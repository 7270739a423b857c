/*
 * Reserves the member record first, then sets the employee's number in the primed buffer.
 */
#include "employees/rules/family.h"

#include <cstring>

#include "dictionary/access.h"
#include "dictionary/records/personnel.h"

namespace norvala::employees {

int64_t primeFamilyMember(files::ThreadContext& context, int64_t employee) {
    dict::FileAccess& a = dict::access(dict::FileId::Sostav);
    if (a.primeForInsert(context) != dict::Level::Benign) return 0;
    dict::SostavRecord member;
    std::memcpy(&member, a.buffer(context), sizeof member);
    member.num.set(employee);
    // Without this copy back the number would stay in the local struct, and a later update would
    // miss it.
    std::memcpy(a.buffer(context), &member, sizeof member);
    return member.nums.value();
}

}  // namespace norvala::employees
