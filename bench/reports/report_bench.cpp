// norvala-report-bench: how long the counting of forms No. 17 (sheets 2, 3
// and 4), 50 and 51 takes over a card file, each as a ratio to one plain
// sequential pass over the same file through the driver (the least any
// count must read).
//
//   norvala-report-bench [--records N] [--runs R]
//
// Works in a temporary folder under $TMPDIR (default /tmp), removed at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "reports/form_counts.h"

namespace {

using namespace norvala;
using Clock = std::chrono::steady_clock;

// Writes the cards numbered 1 to records inside one logout/commit pair. The generator has a fixed
// seed, so runs with the same number of records count the same cards. The draws share one
// sequence: adding, removing or reordering one changes the cards that follow.
void fill(files::ThreadContext& ctx, long records) {
    std::mt19937 rng(17);
    // The empty fourth entry leaves about a quarter of the cards without a category.
    const char* categories[] = {"Высшая", "Первая", "Вторая", ""};
    const char* education[] = {"высшее", "среднее", "начальное"};
    std::string cats[4], edu[3];
    // Converted once, before the loop, since the card fields hold Windows-1251 bytes while these
    // literals are UTF-8.
    for (int i = 0; i < 4; ++i) cats[i] = base::utf8ToCp1251(categories[i]);
    for (int i = 0; i < 3; ++i) edu[i] = base::utf8ToCp1251(education[i]);
    // A fixed day, the same as in main(), so the counts don't drift with the date of the run.
    const int32_t today = dayNumber(15, 6, 2026);
    dict::FileAccess& a = dict::access(dict::FileId::Karta);
    a.open(ctx);
    a.use(ctx);
    files::DataFile& f = a.file(ctx);
    f.logout();
    for (long i = 1; i <= records; ++i) {
        // Zeroed first, so a field not set below holds zero. That is how about eleven cards in
        // twelve come to have no data_uvol.
        dict::KartaRecord r{};
        r.num.set(i);
        r.fam.assign("Card" + std::to_string(i));
        r.str.set(int(rng() % 140));
        r.kategor.assign(cats[rng() % 4]);
        r.obraz[0].assign(edu[rng() % 3]);
        r.pol = uint8_t(rng() % 2);
        r.sovmestitel = uint8_t(rng() % 10 == 0);
        // The remainder runs from 0 to 2999, so the date lies between today and 2999 days back.
        r.datas.setDayNumber(today - int32_t(rng() % 3000));
        r.data_zap.setDayNumber(today - int32_t(rng() % 1000));
        if (rng() % 12 == 0) r.data_uvol.setDayNumber(today - int32_t(rng() % 400));
        // insert() takes the card from the file's own buffer, not from r.
        std::memcpy(a.buffer(ctx), &r, sizeof r);
        if (a.insert(ctx) != dict::Level::Benign) {
            std::fprintf(stderr, "norvala-report-bench: insert failed\n");
            std::exit(1);
        }
    }
    f.commit();
    a.close(ctx);
}

// Returns the median time of the runs, which one slow run can't pull up as it would a mean. An
// even count takes the upper of the two middle values: with 4 runs, t[2]. runs must be at least 1,
// or there is no element to return.
double seconds(const std::function<void()>& fn, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    long records = 100000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails the i + 1 test and ends in the usage
        // message.
        if (a == "--records" && i + 1 < argc) records = std::atol(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: norvala-report-bench [--records N] [--runs R]\n");
            return 1;
        }
    }
    // atol() and atoi() give 0 for text that is no number, so "--records abc" stops here too.
    if (records <= 0 || runs <= 0) return 1;
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, and the process number keeps simultaneous runs in separate
    // folders.
    const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                      ("norvala-report-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    dict::setUp();
    globals::resetProgramVariables();
    const int32_t today = dayNumber(15, 6, 2026);
    {
        // Lives in its own block so that it is destroyed before dict::tearDown().
        files::ThreadContext ctx("Bench");
        fill(ctx, records);

        int64_t seen = 0;
        const double pass = seconds(
            [&] {
                dict::FileAccess& a = dict::access(dict::FileId::Karta);
                a.open(ctx);
                a.use(ctx);
                // Positions by file order and not by a key, which makes this the plain pass the
                // forms are compared with.
                a.file(ctx).setFile();
                // Set back on each run, so that after the last one it holds the cards of a single
                // pass.
                seen = 0;
                while (a.next(ctx) == dict::Level::Benign) ++seen;
                a.close(ctx);
            },
            runs);
        std::printf("report counts over %ld cards (median of %d runs), ratio to one plain pass (%.3f s):\n",
                    records, runs, pass);
        // Each call builds a new counter, so repeated runs don't add up. table() is called for its
        // cost alone: making the table is part of the time measured.
        struct Form {
            const char* name;
            std::function<void()> count;
        } forms[] = {
            {"form 17, sheet 2", [&] { reports::Form17Counter c(2, today); reports::countCards(ctx, c); (void)c.table(); }},
            {"form 17, sheet 3", [&] { reports::Form17Counter c(3, today); reports::countCards(ctx, c); (void)c.table(); }},
            {"form 17, sheet 4", [&] { reports::Form17Counter c(4, today); reports::countCards(ctx, c); (void)c.table(); }},
            {"form 50", [&] { reports::Form50Counter c(2026); reports::countCards(ctx, c); (void)c.table(); }},
            {"form 51", [&] { reports::Form51Counter c(2026); reports::countCards(ctx, c); (void)c.table(); }},
        };
        for (const Form& f : forms) {
            const double t = seconds(f.count, runs);
            // With a pass of 0.500 s, a form that takes 0.800 s prints 1.60.
            std::printf("  %-18s %8.3f s   %.2f x the pass (goal: at most 2)\n", f.name, t, t / pass);
        }
        // A wrong count only warns; the exit code stays 0.
        if (seen != records) std::fprintf(stderr, "norvala-report-bench: the pass read %lld cards\n", (long long)seen);
    }
    dict::tearDown();
    // Steps out of the temporary folder before deleting it.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    return 0;
}
