#pragma once
// The demo hospital: every reference list, a staffing table of three
// subdivisions and a staff of employees with their photographs and
// dependent records, written into the data files of the working directory
// through the dictionary's access objects.
//
// Everything comes from one seeded random sequence and from today's date
// (base::today(), so NORVALA_TODAY fixes it too): the same seed, count and
// date give the same files.
#include <cstdint>
#include <map>
#include <string>

#include "platform/files/thread_context.h"

namespace norvala::demo {

struct Options {
    int employees = 300;
    uint64_t seed = 20261218;
};

struct Summary {
    int employees = 0;
    int dismissed = 0;           // with a dismissal date
    int dismissedThisYear = 0;
    int partTimers = 0;          // KAR:SOVMESTITEL = 1
    int hiredThisYear = 0;       // KAR:DATA_ZAP in this year, in service
    int graduates = 0;           // of them with KAR:PRIBYL
    int photos = 0;
    std::map<std::string, int> records;  // per file label
};

// Fills the files of the current working directory, which should hold no
// data files yet, and writes the photographs into its folder "photos".
// KAR:FOTO holds "photos/NNNN.bmp", relative to that directory, so the
// program finds them when it runs there. Throws std::runtime_error on a
// failed write (the file layer has shown its message on standard error).
Summary generate(const Options& options, files::ThreadContext& context);

// Days, months and years from start to end, with the borrows carried:
// 10.05.2000 to 05.05.2003 is 26 days, 11 months, 2 years. end 0 gives
// zeros. (The seniority of a period of work, as the employment history
// form computes it.)
struct Span {
    int days = 0, months = 0, years = 0;
    bool operator==(const Span&) const = default;
};
Span dateDifference(int32_t start, int32_t end);

}  // namespace norvala::demo
