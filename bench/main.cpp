// norvala-bench: the engine against SQLite on employee cards.
//
//   norvala-bench [--records N] [--large] [--runs R] [--commits C]
//                 [--seconds S] [--readers K] [--only 1237] [--cache-size SIZE]
//
// Works in a temporary folder under $TMPDIR (default /tmp), removed at the end.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/workloads.h"

using namespace norvala::bench;

namespace {

// Reads the options, creates a private working folder and splits into two processes. The child
// builds the two sides and runs the workloads, while the parent passes signals on, waits, deletes
// the folder and returns the child's status. A call with --child takes another path: it goes
// straight to runChild and neither creates a folder nor forks. The parsers share one rule,
// returning false for bad input and leaving their output unchanged, so that main has a single
// place for reporting errors.
void usage() {
    // The defaults appear here as plain text, separate from BenchConfig and the code in main, so a
    // changed default must be changed here too.
    std::fprintf(stderr,
                 "usage: norvala-bench [--records N] [--large] [--runs R] [--commits C]\n"
                 "                     [--seconds S] [--readers K] [--only DIGITS] [--cache-size SIZE]\n"
                 "  --records N  cards to load (default 100000)\n"
                 "  --large      1000000 cards\n"
                 "  --runs R     runs per figure, the median is printed (default 3)\n"
                 "  --commits C  durable adds per run of W1 (default 1000; fewer below 100000 cards)\n"
                 "  --seconds S  length of each phase of W7 (default 1; 0.25 below 100000 cards)\n"
                 "  --readers K  reader processes of W7 (default 8)\n"
                 "  --only D     the workloads to run, e.g. 134 (default 1234567)\n"
                 "  --cache-size SIZE\n"
                 "               the engine's CacheSize for the second lines of W3, W4 and W7, in bytes\n"
                 "               or with K, M or G (default: 4 x the card file + 64M; 0: no second lines)\n");
}

// Accepts 1 to max in decimal; zero is refused, as are a missing value and trailing characters
// such as "10x".
bool parseUnsigned(const char* s, unsigned long long max, unsigned long long& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not reset it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (errno != 0 || *end != '\0' || v == 0 || v > max) return false;
    out = v;
    return true;
}

// A size in bytes, or with the unit K, M or G.
bool parseSize(const char* s, unsigned long long& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    // Zero is a valid size here, so text without digits must be told apart by end == s. A sign is
    // refused because strtoull would turn "-1" into a huge positive number.
    if (errno != 0 || end == s || *s == '-' || *s == '+') return false;
    int shift = 0;
    if (*end == 'K' || *end == 'k') shift = 10;
    if (*end == 'M' || *end == 'm') shift = 20;
    if (*end == 'G' || *end == 'g') shift = 30;
    if (shift) ++end;
    // Caps the result at 2^50 bytes and tests before shifting, so the shift cannot overflow. For
    // "4M" the shift is 20, the limit is 2^30 and the result is 4 << 20 = 4194304. Anything after
    // the unit, as in "4MB", is refused.
    if (*end != '\0' || v > (1ull << 50) >> shift) return false;
    out = v << shift;
    return true;
}

bool parseSeconds(const char* s, double& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Written as !(v > 0) so that NaN is refused along with zero and negative values; infinity
    // fails the upper limit of one hour.
    if (*end != '\0' || !(v > 0) || v > 3600) return false;
    out = v;
    return true;
}

// Read inside a signal handler, hence the volatile sig_atomic_t. Zero means that there is no
// worker yet.
volatile sig_atomic_t g_worker = 0;

void forwardSignal(int sig) {
    // The test matters because kill with pid 0 would signal the whole process group. kill may be
    // called from a signal handler.
    if (g_worker > 0) ::kill(static_cast<pid_t>(g_worker), sig);
}

// Waits for the measuring process, passing on SIGINT, SIGTERM and SIGHUP,
// removes the working folder and returns the worker's exit status.
int superviseWorker(pid_t worker, const std::string& root) {
    // Set before the handlers are installed, so the first signal they catch already has a target.
    g_worker = worker;
    // Zeroed flags mean no SA_RESTART, so a forwarded signal can make waitpid fail with EINTR; the
    // loop below then waits again instead of leaving the worker behind.
    struct sigaction sa {};
    sa.sa_handler = forwardSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(worker, &st, 0)) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    // Runs after the wait, when the worker has stopped using the folder. With the error code
    // overload a failed removal does not throw, and the worker's status is still returned.
    std::filesystem::remove_all(root, ec);
    if (r < 0) return 1;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    std::fprintf(stderr, "norvala-bench: stopped by signal %d\n", WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    return 1;
}

std::string selfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty string means that the link could not be read, for instance where /proc is not
    // mounted.
    return ec ? std::string() : p.string();
}

}  // namespace

int main(int argc, char** argv) {
    BenchConfig cfg;
    std::string childRole, childSide, childDir;
    unsigned long long base = 0;
    bool commitsGiven = false, secondsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Null when the option is the last argument; the parsers and the checks below treat that
        // as a bad value.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long n = 0;
        bool ok = true;
        if (a == "--records") {
            ok = parseUnsigned(v, 9000000, n);  // numbers are 7 digits, the writer adds after them
            cfg.records = static_cast<uint32_t>(n);
            ++i;
        } else if (a == "--large") {
            cfg.records = 1000000;
        } else if (a == "--runs") {
            ok = parseUnsigned(v, 99, n);
            cfg.runs = static_cast<int>(n);
            ++i;
        } else if (a == "--commits") {
            ok = parseUnsigned(v, 1000000, n);
            cfg.commits = static_cast<uint32_t>(n);
            commitsGiven = true;
            ++i;
        } else if (a == "--seconds") {
            ok = parseSeconds(v, cfg.seconds);
            secondsGiven = true;
            ++i;
        } else if (a == "--readers") {
            ok = parseUnsigned(v, 64, n);
            cfg.readers = static_cast<int>(n);
            ++i;
        } else if (a == "--only") {
            // strspn gives the length of the leading run of digits 1 to 7, so equality means that
            // the whole value consists of them: "134" passes, "138" does not.
            ok = v && *v && std::strspn(v, "1234567") == std::strlen(v);
            if (ok) cfg.workloads = v;
            ++i;
        } else if (a == "--child" || a == "--side" || a == "--dir") {
            // These options and --base are left out of the usage text; they describe the job of a
            // process started with --child.
            ok = v != nullptr;
            if (ok) (a == "--child" ? childRole : a == "--side" ? childSide : childDir) = v;
            ++i;
        } else if (a == "--base") {
            // parseUnsigned refuses zero, but zero is a valid base, so it is accepted separately
            // and base keeps its value.
            ok = parseUnsigned(v, 9999999, base) || (v && std::strcmp(v, "0") == 0);
            ++i;
        } else if (a == "--cache-size") {
            ok = parseSize(v, n);
            cfg.cacheSize = static_cast<int64_t>(n);
            ++i;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "norvala-bench: bad argument %s%s%s\n", a.c_str(), v ? " " : "", v ? v : "");
            usage();
            return 2;
        }
    }
    // Quick runs (fewer than 100,000 cards) get shorter W1 and W7 phases
    // unless they were given.
    if (!commitsGiven && cfg.records < 100000)
        cfg.commits = std::max<uint32_t>(100, std::min<uint32_t>(cfg.commits, cfg.records / 10));
    if (!secondsGiven && cfg.records < 100000) cfg.seconds = 0.25;
    // Comes before the folder and the fork, so such a process leaves both to the run that owns
    // them. A cache size of zero or below is passed on as 0.
    if (!childRole.empty())
        return runChild(childRole, childSide, childDir, cfg.records, static_cast<uint32_t>(base), cfg.seconds,
                        cfg.cacheSize > 0 ? static_cast<uint64_t>(cfg.cacheSize) : 0);

    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvala-bench-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and tmpl
    // holds the real folder name afterwards.
    if (!::mkdtemp(tmpl.data())) {
        std::perror("norvala-bench: cannot create the working folder");
        return 1;
    }
    cfg.root = tmpl;
    cfg.self = selfPath();
    // The measuring runs in a child process; this one waits for it and then
    // removes the working folder however the child ended (an interrupt, a
    // kill, a crash), so no run leaves hundreds of megabytes behind.
    std::fflush(stdout);
    // Output is flushed just before this, since buffered text would be copied into the child and
    // could be printed twice.
    const pid_t worker = ::fork();
    if (worker < 0) {
        std::perror("norvala-bench: fork");
        std::error_code ec;
        std::filesystem::remove_all(cfg.root, ec);
        return 1;
    }
    // The parent leaves here; everything below runs in the worker, so its environment changes do
    // not reach the parent.
    if (worker > 0) return superviseWorker(worker, cfg.root);

    // Stays 1 if an exception ends the run before runWorkloads returns.
    int status = 1;
    try {
        Side engine{"engine", cfg.root + "/engine", nullptr};
        Side sqlite{"sqlite", cfg.root + "/sqlite", nullptr};
        std::filesystem::create_directory(engine.dir);
        std::filesystem::create_directory(sqlite.dir);
        // Both sides put their sorts' temporary files into $TMPDIR; a folder
        // of the run's own shows whether a rebuild spilled.
        cfg.sortDir = cfg.root + "/sort";
        std::filesystem::create_directory(cfg.sortDir);
        ::setenv("TMPDIR", cfg.sortDir.c_str(), 1);
        ::setenv("SQLITE_TMPDIR", cfg.sortDir.c_str(), 1);
        // The folder name is copied into the function object, so it does not depend on the Side it
        // is stored in. The journal argument is ignored on this side.
        engine.make = [dir = engine.dir](const std::string&) { return makeQuillbayEngine(dir); };
        sqlite.make = [dir = sqlite.dir](const std::string& journal) {
            // An empty journal name selects SQLite's "DELETE" mode.
            return makeSqliteEngine(dir, journal.empty() ? "DELETE" : journal);
        };
        std::printf("norvala-bench: %u cards of %zu bytes, median of %d runs, in %s\n", cfg.records,
                    kKartaSize, cfg.runs, cfg.root.c_str());
        std::fflush(stdout);
        status = runWorkloads(cfg, engine, sqlite);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "norvala-bench: %s\n", ex.what());
    }
    // Becomes the worker's exit status, which superviseWorker collects and the parent returns as
    // its own.
    return status;
}
