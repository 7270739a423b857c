// norvala-demo: fills a folder with the demo hospital.
//
//   norvala-demo [--count N] [--seed S] FOLDER
//
// FOLDER is created when missing and must hold no data files yet (make demo
// removes ./demo first). The program then runs with FOLDER as its working
// directory: the photographs are referenced relative to it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "dictionary/setup.h"
#include "platform/files/thread_context.h"
#include "tools/demo/demo_data.h"

namespace fs = std::filesystem;

namespace {

// Returns 2, the exit code for a wrong command line, so main can end with "return usage()". The
// help option prints the same text on standard error but ignores this value and returns 0.
int usage() {
    std::cerr << "usage: norvala-demo [--count N] [--seed S] FOLDER\n"
                 "  fills FOLDER (new or empty) with the demo hospital: the reference lists,\n"
                 "  the staffing table and N employees (default 300) with their photographs\n"
                 "  and dependent records; the same seed and date give the same files\n";
    return 2;
}

// The whole text must be used up: for "12x" stoll stops after 2 of 3 characters, so the result is
// false although out already holds 12. stoll throws on an empty text or a number out of range,
// which also gives false.
bool number(const std::string& text, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    norvala::demo::Options options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        if ((a == "--count" || a == "--seed") && i + 1 < argc) {
            // The value is taken with ++i, so the loop does not see it as a folder. An option that
            // comes last has no value, fails the test above and ends in the usage text. The limit
            // of 99999 also keeps the later cast to int exact.
            if (!number(argv[++i], v) || v < 0 || (a == "--count" && v > 99999)) {
                std::cerr << "norvala-demo: " << a << " takes a whole number"
                          << (a == "--count" ? " from 0 to 99999" : "") << ", not \"" << argv[i] << "\"\n";
                return 2;
            }
            if (a == "--count") options.employees = int(v);
            else options.seed = uint64_t(v);
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (folder.empty()) {
            folder = a;
        } else {
            return usage();
        }
    }
    if (folder.empty()) return usage();

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "norvala-demo: cannot create " << folder << ": " << ec.message() << "\n";
        return 1;
    }
    // The body returns at the first entry, so a single file or subfolder of whatever kind is
    // enough to refuse the folder.
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        std::cerr << "norvala-demo: " << folder << " is not empty; remove it first (make demo does)\n";
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    // Must come after the folder has been created and looked through, since a relative name no
    // longer means the same place once the working directory is changed.
    fs::current_path(folder);
    try {
        norvala::dict::setUp();
        norvala::demo::Summary s;
        {
            // The inner block ends the life of ctx before tearDown runs; the summary is declared
            // outside it because it is printed later.
            norvala::files::ThreadContext ctx("Demo");
            s = norvala::demo::generate(options, ctx);
        }
        norvala::dict::tearDown();
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%d employees (%d dismissed, %d of them this year; %d part-timers; %d hired this year, "
                    "%d of them graduates), %d photographs in %.1f s\n",
                    s.employees, s.dismissed, s.dismissedThisYear, s.partTimers, s.hiredThisYear, s.graduates,
                    s.photos, secs);
        for (const auto& [label, n] : s.records) std::printf("  %-9s %6d\n", label.c_str(), n);
    } catch (const std::exception& e) {
        std::cerr << "norvala-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
