#pragma once
// A new family member of an employee.
#include <cstdint>

#include "platform/files/thread_context.h"

namespace norvala::employees {

// Prepares the SOSTAV record buffer of context for a new member of the
// employee: SOS:NUMS gets the next number of SOS:NUMS_KEY (one above the
// highest in the whole file, so member numbers are unique over all
// employees) and the record is added at once to reserve it; SOS:NUM is the
// employee in the buffer. The form writes its entries over it with
// dict::access(FileId::Sostav).update(context), or gives the number back
// with cancelInsert(context). Returns the member's number, or 0 when no
// number could be reserved (the access layer has said why).
//
// SOSTAV must be in use in the context (opened through its access or
// relation object) for the reserved record to stay until the form ends.
int64_t primeFamilyMember(files::ThreadContext& context, int64_t employee);

}  // namespace norvala::employees
