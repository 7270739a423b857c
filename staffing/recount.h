#pragma once
// The recount of occupied rates of the staffing table.
//
// A post (POS:NUMO, POS:NOM) has one occupied rate for every employee whose
// current appointment (the RABOTA record with RAB:IND = 1) names that
// department number in RAB:NUMO and exactly that post name in RAB:DOLGNOST,
// and whose card is in service (no KAR:DATA_UVOL) and not part-time
// (KAR:SOVMESTITEL = 0). Dismissed and part-time employees and earlier
// appointments are not counted; POS:KOL is never touched.
//
// POS:KOLV is one byte: a post with more than 255 such employees keeps 255
// (and the pass reports it in `capped`).
//
// The recount works in the given thread context with its own reads; it
// leaves the program-wide numg and numo alone.
#include <cstdint>

#include "platform/files/thread_context.h"

namespace norvala::staffing {

struct RecountResult {
    int posts = 0;         // POSTT records seen
    int written = 0;       // POSTT records whose POS:KOLV changed
    int occupants = 0;     // employees counted against a post of the file
    int capped = 0;        // posts with more occupants than POS:KOLV holds
    bool complete = true;  // false when a read error ended a pass early
};

inline constexpr int kMaxOccupiedRates = 255;

// Recounts POS:KOLV of every post of POSTT from RABOTA and KARTA. Opens
// (and closes again) the three files through their relation objects in
// context. A read error ends the pass over that file (the access layer has
// shown its message): when the appointments or cards could not all be read,
// no post is written and every post keeps the count of the last full pass;
// a failure while writing the posts keeps the counts written so far.
RecountResult recountOccupiedRates(files::ThreadContext& context);

}  // namespace norvala::staffing
