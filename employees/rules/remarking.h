#pragma once
// The latest-record marks of the card's dependent lists, set again after
// every return of a list's form (also a cancelled one), and the values the
// card keeps from the marked records.
//
// Each pass takes the employee number the list was opened for (not the
// program-wide numg, which another card may have changed meanwhile), reads
// only that employee's records and writes only the records whose marks
// change. The card's copies go into the card record given, which is the
// card's record buffer as the card form holds it: they reach the file when
// the card is saved. A pass that could not read all the employee's records
// (the access layer has shown why) writes no mark and leaves the card as it
// was; a write that fails ends the pass, and the marks written so far stay.
// The pass reads through the file's record buffer in the context, so a list
// reads itself again afterwards (as it does after every form anyway).
//
// Latest means: the latest date of the list's order; among equal dates the
// record added last; a record without that date counts as older than all
// dated ones.
//
//   dict::KartaRecord card;
//   std::memcpy(&card, karta.buffer(ctx), sizeof card);
//   employees::remarkAppointments(ctx, employee, card);
//   std::memcpy(karta.buffer(ctx), &card, sizeof card);
#include <cstdint>

#include "dictionary/records/personnel.h"
#include "platform/files/thread_context.h"

namespace norvala::employees {

struct RemarkResult {
    int records = 0;       // the employee's records in the file
    int written = 0;       // records whose marks changed and were written
    int64_t latest = 0;    // record number of the record marked latest; 0: none
    bool complete = true;  // false: a read or write error ended the pass
};

// TRUD, the employment history. TRU:IND is 1 on the finished period with the
// latest start and 0 on every other finished period. TRU:IND1 walks back in
// time from the latest period: 0 until the first gap of more than 30 days
// between the end of a period and the start of the next later one, 1 from
// there on; an open period met after a later one counts as such a gap. Open
// periods (no end date) keep their marks.
RemarkResult remarkPeriods(files::ThreadContext& context, int64_t employee);

// RABOTA: RAB:IND on the appointment with the latest RAB:DATA; the card's
// KAR:STRUKT, KAR:OTDELENIE, KAR:POST, KAR:PROFF and KAR:STR from it (empty
// and 0 without an appointment).
RemarkResult remarkAppointments(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card);

// ATTESTAT: ATT:IND by ATT:DATAD; KAR:KATEGOR and KAR:DATAA from it.
RemarkResult remarkAttestations(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card);

// POVYSH: POV:IND on the training with the latest start POV:DATAN; KAR:DATAP
// is that training's document date POV:DATAD.
RemarkResult remarkTrainings(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card);

// PODGOT: POD:IND by POD:DATAN; the card keeps nothing of it.
RemarkResult remarkPostgraduate(files::ThreadContext& context, int64_t employee);

// SERTIFIK: SER:IND by SER:DATAD; KAR:DATAS from it.
RemarkResult remarkCertificates(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card);

// The largest gap, in days, between the end of a period and the start of the
// next that keeps the two in one uninterrupted chain.
inline constexpr int kChainGapDays = 30;

}  // namespace norvala::employees
