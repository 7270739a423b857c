#pragma once
// The archive's two actions on a dismissed employee, as plain functions
// over the file layer.
//
// Restore clears KAR:DATA_UVOL of every card with the employee's number;
// the reason, order and order date of the dismissal stay in the card.
//
// Erase deletes the employee's records from the nine files in this order:
// KARTA (with its memo), ATTESTAT, OTPUSK, SERTIFIK, TRUD, RABOTA, POVYSH,
// SOSTAV, PODGOT, by plain deletes of every record whose employee number is
// the employee's; UCHEBA is not touched. The deletes are one transaction over
// the nine files: a failure anywhere leaves every file as it was, and the
// access layer says why.
#include <cstdint>

#include "platform/files/thread_context.h"

namespace norvala::employees {

struct ArchiveResult {
    bool done = false;    // false: nothing was changed (the message was shown)
    int records = 0;      // records written (restore) or deleted (erase)
};

ArchiveResult restoreEmployee(files::ThreadContext& context, int64_t number);
ArchiveResult eraseEmployee(files::ThreadContext& context, int64_t number);

}  // namespace norvala::employees
