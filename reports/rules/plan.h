#pragma once
// The training and attestation plan for doctors (UCHEBA): built from the
// cards of the doctors in service in their main job and from their
// employment history, certificates and advanced trainings, as of a plan date
// and in an order of subdivisions and posts the clerk chose; removed again
// when the planning period is over.
//
// A plan record holds the doctor's surname and initials, subdivision and post
// with their places in the chosen order (7 and 4 for any other), the medical
// seniority (all periods with a profession code, 30 days to a month, 12
// months to a year), the seniority in the institution (the open period from
// its start to the plan date, by the date-difference rule), the category with
// its date, and up to five certificates and five advanced trainings dated at
// most 1825 days before the plan date (later dates too).
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/values.h"
#include "dictionary/records/personnel.h"
#include "platform/files/thread_context.h"

namespace norvala::reports {

inline constexpr int kPlanWindowDays = 1825;
inline constexpr std::size_t kPlanPlaces = 5;
inline constexpr int kOtherSubdivision = 7;
inline constexpr int kOtherPost = 4;

struct PlanSettings {
    int32_t date = 0;                             // datplan
    std::array<FixedString<60>, 6> subdivisions;  // ochstrukt1..6
    std::array<FixedString<60>, 3> posts;         // ochpost1..3
    // The program-wide datplan, ochstrukt1..6 and ochpost1..3.
    static PlanSettings fromProgramVariables();
};

// The surname without trailing spaces, a space and the initials: "Иванова
// А.П." (code page 1251). A missing first name or patronymic gives no
// initial: "Иванова А.".
std::string surnameAndInitials(const dict::KartaRecord& card);

// The place of a subdivision / post in the chosen order (the first slot equal
// to it in all 60 characters; an empty slot matches an empty name), else 7 / 4.
int subdivisionPlace(const FixedString<60>& strukt, const PlanSettings& settings);
int postPlace(const FixedString<60>& post, const PlanSettings& settings);

// One doctor's plan record from the card and the doctor's records (each list
// in physical order, as the files hold them).
struct PlanRecordBuild {
    dict::UchebaRecord record;
    bool moreCertificates = false;  // more than five in the window: the five latest kept
    bool moreTrainings = false;
};
PlanRecordBuild buildPlanRecord(const dict::KartaRecord& card, std::span<const dict::TrudRecord> periods,
                                std::span<const dict::SertifikRecord> certificates,
                                std::span<const dict::PovyshRecord> trainings, const PlanSettings& settings);

// Whether a card goes into the plan: in service, a doctor (KAR:STR 4 to 82),
// in the main job.
bool isPlannedDoctor(const dict::KartaRecord& card);

struct PlanOutcome {
    bool created = false;
    int doctors = 0;              // plan records written
    int moreThanFive = 0;         // doctors with more than five certificates or trainings in the window
    bool complete = true;         // false: a read or write error (shown by the access layer)
    std::string refusal;          // why no plan was made (code page 1251); "" otherwise
};

// Makes the plan in UCHEBA. Refused, with nothing written, when the plan
// date is empty or a plan already exists (its hand-entered years would be
// lost; clear it first).
PlanOutcome createPlan(files::ThreadContext& context, const PlanSettings& settings);

// The records of the plan in UCHEBA (0 when it has none or does not exist);
// -1 when the file could not be used (the access layer has said why). The
// plan window enables its buttons by it.
int64_t planRecords(files::ThreadContext& context);

// Closes UCHEBA in context and removes its file. An error is returned as a
// message (code page 1251); "" when the plan is gone (also when there was
// none). Users of UCHEBA counted in context stay counted: a later use
// creates the file again, empty.
std::string clearPlan(files::ThreadContext& context);

}  // namespace norvala::reports
