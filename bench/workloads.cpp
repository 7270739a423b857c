/*
 * Runs the workloads W1 to W7 on two stores behind the BenchEngine interface and prints the median
 * rates of both sides with their ratio. W1 works on stores it creates itself. The W2 load runs
 * whatever was asked for, because W3 to W7 use the stores it leaves; if it fails, the run ends,
 * while a failure inside another workload is printed and only sets the status. W7 closes both
 * stores here and starts copies of the program, which talk to phase() over pipes; runChild() is
 * the other end of that exchange.
 */
#include "bench/workloads.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "bench/sync_counter.h"

namespace norvala::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run does not disturb the figure.
double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A stopwatch that can be paused, so that generating records stays out of
// the measured time.
class Stopwatch {
public:
    // Each start() needs its own stop(), which adds the span to the total: 0.2 s and 0.3 s give
    // 0.5 s. A second stop() without a start() would count the first span again.
    void start() { t0_ = Clock::now(); }
    void stop() { total_ += secondsSince(t0_); }
    double seconds() const { return total_; }

private:
    Clock::time_point t0_{};
    double total_ = 0;
};

std::string formatValue(double v, const std::string& unit) {
    // A negative value means "not measured"; the result structs start at -1 for this reason.
    if (v < 0) return "n/a";
    char buf[64];
    // Rates and sizes are printed whole, other units with two decimals: 1234.56 with "/s" gives
    // "1235/s", 2.5 with "x" gives "2.50x".
    if (unit == "/s" || unit == " bytes")
        std::snprintf(buf, sizeof buf, "%.0f%s", v, unit.c_str());
    else
        std::snprintf(buf, sizeof buf, "%.2f%s", v, unit.c_str());
    return buf;
}

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Declared apart from the definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("   ", stdout);
    std::vfprintf(stdout, fmt, ap);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(ap);
}

// cfg.workloads is a set of digits: "137" asks for W1, W3 and W7.
bool wants(const BenchConfig& cfg, char w) { return cfg.workloads.find(w) != std::string::npos; }

// The reads' checksums end here, so the compiler cannot drop the reads.
volatile uint64_t g_sink = 0;

// Records are generated in blocks outside the measured time.
constexpr uint32_t kBlock = 4096;

// The rate of a side that did not run stays -1 and prints as n/a. bytes starts at 0, so callers
// must check for the engine themselves before printing a size.
struct LoadResult {
    double rate = -1;
    uint64_t bytes = 0;
};

// W2 for one side and mode: median rate of cfg.runs loads; the store of the
// last run stays.
LoadResult bulkLoad(BenchEngine& e, BulkMode mode, const BenchConfig& cfg, const KartaGenerator& gen) {
    std::vector<double> rates;
    std::vector<KartaImage> block;
    block.reserve(kBlock);
    LoadResult out;
    for (int run = 0; run < cfg.runs; ++run) {
        // Every run loads a newly created store, so no run finds the cards of the one before.
        e.create();
        Stopwatch sw;
        sw.start();
        e.beginBulk(mode);
        sw.stop();
        // Card numbers start at 1 and last is inclusive: 10,000 records make the blocks 1 to 4096,
        // 4097 to 8192 and 8193 to 10,000.
        for (uint32_t first = 1; first <= cfg.records; first += kBlock) {
            uint32_t last = std::min<uint32_t>(cfg.records, first + kBlock - 1);
            block.clear();
            // The stopwatch is stopped here, so making the records costs the rate nothing.
            for (uint32_t n = first; n <= last; ++n) block.push_back(gen.make(n));
            sw.start();
            for (const auto& r : block) e.addBulk(r);
            sw.stop();
        }
        sw.start();
        // Ending the load is timed as well; keys built after the records are part of the load and
        // must count against its rate.
        e.endBulk();
        sw.stop();
        rates.push_back(cfg.records / sw.seconds());
    }
    out.rate = median(rates);
    // The size is that of the store left by the last run, not a median.
    out.bytes = e.bytesOnDisk();
    return out;
}

// W1: durable single adds into a new store. Returns the rate; syncs per
// commit into *syncs.
struct CommitCost {
    // The zeros stay when a side is not measured, so W1's note then shows 0 for it rather than
    // n/a.
    double syncs = 0;   // per commit
    double writes = 0;  // positioned writes per commit
    double bytes = 0;   // bytes written per commit
};

double durableAdds(BenchEngine& e, const BenchConfig& cfg, const KartaGenerator& gen, CommitCost* cost) {
    // No more cards than the run's record count, even if more commits were asked for.
    const uint32_t n = std::min(cfg.commits, cfg.records);
    std::vector<KartaImage> recs;
    recs.reserve(n);
    // All records are made before the first clock reading, so the loop below times nothing but the
    // commits.
    for (uint32_t i = 1; i <= n; ++i) recs.push_back(gen.make(i));
    std::vector<double> rates, syncs, writes, bytes;
    for (int run = 0; run < cfg.runs; ++run) {
        e.create();
        // The counters only grow, so they are read after create() and again after the loop; the
        // cost of creating the store stays out. For example, 3000 syncs over 1000 adds are 3 per
        // commit.
        uint64_t s0 = syncCount(), w0 = writeCount(), b0 = writeBytes();
        auto t0 = Clock::now();
        for (const auto& r : recs) e.addCommitted(r);
        double t = secondsSince(t0);
        syncs.push_back(static_cast<double>(syncCount() - s0) / n);
        writes.push_back(static_cast<double>(writeCount() - w0) / n);
        bytes.push_back(static_cast<double>(writeBytes() - b0) / n);
        rates.push_back(n / t);
    }
    // The same engine object goes on to the W2 load, which calls create() again.
    e.close();
    cost->syncs = median(syncs);
    cost->writes = median(writes);
    cost->bytes = median(bytes);
    return median(rates);
}

// Seconds of one bare 4 KiB write and fdatasync in the run's folder: a write
// over existing data, or (append) one that extends the file, whose sync
// must also make the new size durable.
double bareSyncSeconds(const std::string& dir, bool append = false) {
    std::string path = dir + "/sync-probe";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw BenchError("cannot create " + path);
    std::vector<char> page(4096, 'x');
    // One page is written and synced before the timing, so that without append every timed write
    // falls on data that already exists.
    if (::pwrite(fd, page.data(), page.size(), 0) != static_cast<ssize_t>(page.size()) || ::fsync(fd) != 0) {
        ::close(fd);
        throw BenchError("cannot write " + path);
    }
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        // The first byte changes from one write to the next, so consecutive writes differ in
        // content.
        page[0] = static_cast<char>('a' + i % 26);
        // Appending starts behind the first page: i = 0 writes at 4096, i = 1 at 8192, and each
        // write makes the file one page longer.
        const off_t at = append ? static_cast<off_t>(page.size()) * (i + 1) : 0;
        auto t0 = Clock::now();
        // A short write counts as a failure, and the sync is skipped then. Both calls lie inside
        // the timed span.
        bool ok = ::pwrite(fd, page.data(), page.size(), at) == static_cast<ssize_t>(page.size()) &&
                  ::fdatasync(fd) == 0;
        times.push_back(secondsSince(t0));
        if (!ok) {
            ::close(fd);
            throw BenchError("cannot sync " + path);
        }
    }
    ::close(fd);
    ::unlink(path.c_str());
    return median(times);
}

// Numbers from 1 to records, repeats included. The same seed gives the same sequence, so both
// sides can be asked for the same cards.
std::vector<uint32_t> randomNumbers(uint32_t records, size_t count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, records);
    std::vector<uint32_t> v(count);
    for (auto& x : v) x = pick(rng);
    return v;
}

double pointReads(BenchEngine& e, const BenchConfig& cfg) {
    // Twice the number of cards, held between 20,000 and 1,000,000: 5,000 cards give 20,000 reads,
    // 100,000 give 200,000. The ull factor keeps the product from overflowing 32 bits.
    const size_t count = std::clamp<size_t>(2ull * cfg.records, 20000, 1000000);
    auto nums = randomNumbers(cfg.records, count, 7);
    KartaImage rec;
    // Warm up: one pass over the same numbers.
    for (uint32_t n : nums)
        if (!e.get(n, rec)) throw BenchError(e.side() + ": card " + std::to_string(n) + " not found");
    std::vector<double> rates;
    for (int run = 0; run < cfg.runs; ++run) {
        uint64_t sum = 0;
        auto t0 = Clock::now();
        for (uint32_t n : nums) {
            // A card that is not found ends the workload, so a side cannot gain speed by missing
            // reads.
            if (!e.get(n, rec)) throw BenchError(e.side() + ": card not found");
            // Each record goes into the sum, which depends on the one before, so the contents of
            // every card are needed.
            sum = mixRecord(sum, rec.data());
        }
        rates.push_back(count / secondsSince(t0));
        // Stored after the rate has been taken, so it adds nothing to the time.
        g_sink = sum;
    }
    return median(rates);
}

struct ScanResult {
    double wholeRate = -1;  // records per second
    double rangeRate = -1;  // records per second over scans of 100
    uint64_t count = 0;
    uint64_t checksum = 0;
};

ScanResult scans(BenchEngine& e, const BenchConfig& cfg, const KartaGenerator& gen) {
    ScanResult out;
    std::vector<double> whole, range;
    const int scans = 1000;
    std::vector<std::string> starts;
    // The start names depend only on the generator and the index, so both sides scan from the same
    // 1000 surnames.
    for (int i = 0; i < scans; ++i) starts.push_back(gen.surname(static_cast<uint64_t>(i) + 1000));
    uint64_t warm = 0;
    // A first scan outside the timing, so that the first run does not start colder than the
    // others.
    e.scanAll(warm);
    for (int run = 0; run < cfg.runs; ++run) {
        uint64_t sum = 0;
        auto t0 = Clock::now();
        uint64_t n = e.scanAll(sum);
        whole.push_back(n / secondsSince(t0));
        out.count = n;
        // Taken before the range scans go on adding to sum, so the checksum covers the whole-file
        // scan alone. W4 compares it between the sides.
        out.checksum = sum;
        uint64_t total = 0;
        t0 = Clock::now();
        // Adds up what scanFrom() reports instead of assuming 100 each time, so a scan that stops
        // short lowers the count and not only the time.
        for (const auto& s : starts) total += e.scanFrom(s, 100, sum);
        range.push_back(total / secondsSince(t0));
    }
    out.wholeRate = median(whole);
    out.rangeRate = median(range);
    return out;
}

// Counts the files created in a folder while it watches (the sort's
// temporary files; they are removed again before the build ends).
class CreateWatch {
public:
    // IN_NONBLOCK lets created() take what is there and return at once. If either call fails, fd_
    // is -1 and the count is reported as unknown.
    explicit CreateWatch(const std::string& dir) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CreateWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    CreateWatch(const CreateWatch&) = delete;
    CreateWatch& operator=(const CreateWatch&) = delete;
    // Files created so far; -1 when the folder cannot be watched.
    int created() {
        if (fd_ < 0) return -1;
        // Aligned because the bytes are read in place as inotify_event below.
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        // Reads until the queue is empty, when the non-blocking read returns -1. One read can
        // bring several events.
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->mask & IN_CREATE) ++count_;
                // An event is followed by len bytes of name, so the step varies: a 16-byte header
                // with 16 bytes of name moves p by 32.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        // The count is kept between calls, so a later call returns the total since the watch
        // began.
        return count_;
    }

private:
    int fd_ = -1;
    int count_ = 0;
};

struct RebuildResult {
    double rate = -1;
    int tempFiles = -1;  // temporary files created by the last rebuild
};

RebuildResult rebuild(BenchEngine& e, const BenchConfig& cfg) {
    std::vector<double> rates;
    RebuildResult out;
    for (int run = 0; run < cfg.runs; ++run) {
        // Runs before the watch and the clock exist, so neither its files nor its time are
        // counted.
        e.prepareRebuild();
        // A new watch for each run keeps the count to one rebuild. inotify does not look into
        // subfolders, so only files made directly in sortDir are seen.
        CreateWatch watch(cfg.sortDir);
        auto t0 = Clock::now();
        e.rebuildFamKey();
        rates.push_back(cfg.records / secondsSince(t0));
        out.tempFiles = watch.created();
    }
    out.rate = median(rates);
    return out;
}

// ---- W7: processes ------------------------------------------------------

struct Child {
    // The -1 values mark what does not exist; reap() in phase() skips them.
    pid_t pid = -1;
    int go = -1;      // parent writes one byte to start the child
    int result = -1;  // child writes "ready" and then its figures
};

Child spawn(const BenchConfig& cfg, const std::string& role, const std::string& side,
            const std::string& dir, uint32_t base, uint64_t cacheSize) {
    // goPipe leads to the child and resPipe back from it. O_CLOEXEC keeps these descriptors out of
    // the new program; the copies that dup2 makes on 0 and 1 do not carry the flag and so survive
    // execv.
    int goPipe[2], resPipe[2];
    if (::pipe2(goPipe, O_CLOEXEC) != 0) throw BenchError("pipe failed");
    if (::pipe2(resPipe, O_CLOEXEC) != 0) {
        ::close(goPipe[0]);
        ::close(goPipe[1]);
        throw BenchError("pipe failed");
    }
    // The argument strings are built before fork(), so the child has no memory to allocate between
    // fork() and execv().
    std::string records = std::to_string(cfg.records);
    std::string baseArg = std::to_string(base);
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.3f", cfg.seconds);
    const std::string cache = std::to_string(cacheSize);
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid < 0) throw BenchError("fork failed");
    if (pid == 0) {
        ::dup2(goPipe[0], 0);
        ::dup2(resPipe[1], 1);
        ::close_range(3, ~0u, 0);
        // These options carry the arguments of runChild(). base has two uses there: a writer's
        // first card number, and the seed of a process's random numbers.
        const char* argv[] = {cfg.self.c_str(), "--child", role.c_str(), "--side", side.c_str(),
                              "--dir", dir.c_str(), "--records", records.c_str(),
                              "--base", baseArg.c_str(), "--seconds", secs, "--cache-size", cache.c_str(),
                              nullptr};
        ::execv(cfg.self.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(goPipe[0]);
    ::close(resPipe[1]);
    // The parent has closed its copies of the child's ends, so when the child exits the result
    // pipe reports end of file instead of blocking the reader.
    return {pid, goPipe[1], resPipe[0]};
}

// Reads byte by byte so as not to swallow anything after the newline; the next line stays in the
// pipe for the next call. At end of file or on an error it returns what has come so far, which is
// an empty string for a child that died early.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

// The rate of a role that was not started stays 0.
struct PhaseResult {
    double readerRate = 0;  // all readers together, reads per second
    double writerRate = 0;  // commits per second
};

// Starts the writer (when asked) and the readers, lets them run together
// and collects their rates.
PhaseResult phase(const BenchConfig& cfg, const std::string& side, const std::string& dir,
                  bool writer, int readers, uint32_t base, uint64_t cacheSize) {
    std::vector<Child> kids;
    std::vector<std::string> roles;
    // The pipes are closed before the wait: a child still waiting for its start byte then sees end
    // of file and exits, where otherwise waitpid() would block on it.
    auto reap = [&] {
        for (auto& k : kids) {
            if (k.go >= 0) ::close(k.go);
            if (k.result >= 0) ::close(k.result);
            if (k.pid > 0) {
                int st = 0;
                ::waitpid(k.pid, &st, 0);
            }
        }
    };
    try {
        if (writer) {
            kids.push_back(spawn(cfg, "writer", side, dir, base, cacheSize));
            roles.push_back("writer");
        }
        for (int i = 0; i < readers; ++i) {
            // Each reader gets its own base, 1, 2, 3 and so on, and from it its own sequence of
            // card numbers.
            kids.push_back(spawn(cfg, "reader", side, dir, static_cast<uint32_t>(i + 1), cacheSize));
            roles.push_back("reader");
        }
        // Every process must be ready before any is started, so opening the store and preparing
        // records stay out of the measured time.
        for (auto& k : kids)
            if (readLine(k.result) != "ready") throw BenchError(side + ": a W7 process did not start");
        for (auto& k : kids) {
            char g = 'g';
            if (::write(k.go, &g, 1) != 1) throw BenchError("cannot start a W7 process");
        }
        PhaseResult out;
        for (size_t i = 0; i < kids.size(); ++i) {
            // The children run at the same time and are read in turn; a line from one that
            // finishes early waits in its pipe.
            std::string line = readLine(kids[i].result);
            unsigned long long count = 0;
            double secs = 0;
            // An "error ..." line or an empty one does not parse as two numbers, and its text goes
            // into the message. A third number on the line is ignored.
            if (std::sscanf(line.c_str(), "%llu %lf", &count, &secs) != 2 || secs <= 0)
                throw BenchError(side + ": a W7 " + roles[i] + " failed: " + line);
            double rate = count / secs;
            if (roles[i] == "writer")
                out.writerRate = rate;
            else
                out.readerRate += rate;
        }
        reap();
        return out;
    } catch (...) {
        // Without the signal, reap() would wait until the children that are already running had
        // used up their time.
        for (auto& k : kids)
            if (k.pid > 0) ::kill(k.pid, SIGTERM);
        reap();
        throw;
    }
}

struct ConcurrencyResult {
    double writerAlone = -1;
    double singleReader = -1;
    double readersTogether = -1;
    double readersWithoutWriter = -1;
    double writerWithReaders = -1;
    double scaling = -1;    // readers together / (linear from one reader)
    double slowdown = -1;   // writer alone / writer with readers
};

// The writer's numbers go on after those of earlier phases (*base), so that
// its adds never collide with cards it added before.
ConcurrencyResult concurrency(const BenchConfig& cfg, const std::string& side, const std::string& dir,
                              uint32_t* base, uint64_t cacheSize = 0) {
    // Every run goes through four phases: the writer alone, one reader, the writer with all
    // readers, and all readers without the writer.
    std::vector<double> wa, sr, rt, ro, ww;
    for (int run = 0; run < cfg.runs; ++run) {
        // After a phase with a writer, base moves on by twice the estimated number of adds plus
        // 1000. At 500 commits/s for 3 s about 1500 numbers are used and base moves by 4000, which
        // leaves a gap for a phase that ran a little over.
        PhaseResult a = phase(cfg, side, dir, true, 0, *base, cacheSize);
        *base += static_cast<uint32_t>(a.writerRate * cfg.seconds * 2 + 1000);
        PhaseResult b = phase(cfg, side, dir, false, 1, 0, cacheSize);
        PhaseResult c = phase(cfg, side, dir, true, cfg.readers, *base, cacheSize);
        *base += static_cast<uint32_t>(c.writerRate * cfg.seconds * 2 + 1000);
        PhaseResult d = phase(cfg, side, dir, false, cfg.readers, 0, cacheSize);
        ro.push_back(d.readerRate);
        wa.push_back(a.writerRate);
        sr.push_back(b.readerRate);
        rt.push_back(c.readerRate);
        ww.push_back(c.writerRate);
    }
    ConcurrencyResult out;
    out.writerAlone = median(wa);
    out.singleReader = median(sr);
    out.readersTogether = median(rt);
    out.readersWithoutWriter = median(ro);
    out.writerWithReaders = median(ww);
    // Linear scaling cannot pass the processors there are; the writer takes one.
    unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    // With 8 readers on 4 processors the lanes are 3. If one reader makes 1000/s and all together
    // 2400/s, the scaling is 2400 / 3000 = 0.8. hardware_concurrency() may return 0, which is
    // taken as one processor.
    double lanes = std::min<double>(cfg.readers, std::max(1u, cpus - 1));
    out.scaling = out.readersTogether / (out.singleReader * lanes);
    // 2000/s alone and 1000/s with readers is a slowdown of 2. A writer that made no progress
    // gives -1, printed as n/a, instead of a division by zero.
    out.slowdown = out.writerWithReaders > 0 ? out.writerAlone / out.writerWithReaders : -1;
    return out;
}

// Bytes of heap this process has in use.
uint64_t heapInUse() {
    // glibc serves large requests by mmap and counts them in hblkhd, not in uordblks, so both are
    // needed for the total.
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
}

double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// "CacheSize=64M": the size in the largest unit that divides it.
std::string cacheLabel(uint64_t bytes) {
    // u = -1 means plain bytes. 67,108,864 divides to 65,536 and then to 64, giving "64M"; 1536
    // does not divide evenly and stays "1536".
    const char* units = "KMG";
    int u = -1;
    while (u < 2 && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++u;
    }
    return "CacheSize=" + std::to_string(bytes) + (u >= 0 ? std::string(1, units[u]) : std::string());
}

}  // namespace

// Takes its own copy because it sorts. An even count averages the two middle values, so 1, 4, 2, 3
// give 2.5; an empty vector gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string resultLine(const std::string& title, double engine, double sqlite,
                       const std::string& unit, const std::string& target) {
    // The ratio needs both figures, and a sqlite value above 0 to divide by; 3000 against 1500
    // gives 2.00. The target is only text at the end of the line and is not compared with the
    // ratio.
    std::string ratio = "n/a";
    if (engine >= 0 && sqlite > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", engine / sqlite);
        ratio = buf;
    }
    std::string line = title + ": engine " + formatValue(engine, unit) + ", sqlite " +
                       formatValue(sqlite, unit) + ", ratio " + ratio;
    if (!target.empty()) line += ", target " + target;
    return line;
}

int runWorkloads(const BenchConfig& cfg, const Side& engineSide, const Side& sqliteSide) {
    KartaGenerator gen;
    int status = 0;
    // Turns an exception in one workload into a printed line and status 1, so the workloads after
    // it still run.
    auto guarded = [&](const char* name, const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& ex) {
            print(std::string(name) + " failed: " + ex.what());
            status = 1;
        }
    };
    // Either a missing make function or a null result means there is no engine side; each use of
    // eng below has to allow for that.
    std::unique_ptr<BenchEngine> eng = engineSide.make ? engineSide.make("") : nullptr;
    if (!eng) print("   the engine side is not measured in this run; its figures read n/a");

    if (wants(cfg, '1')) {
        guarded("W1", [&] {
            double engRate = -1;
            CommitCost ec, dc, wc;
            if (eng) engRate = durableAdds(*eng, cfg, gen, &ec);
            auto del = sqliteSide.make("DELETE");
            double delRate = durableAdds(*del, cfg, gen, &dc);
            auto wal = sqliteSide.make("WAL");
            double walRate = durableAdds(*wal, cfg, gen, &wc);
            // The time of one bare sync is the yardstick for the limits in the notes below.
            double bare = bareSyncSeconds(cfg.root);
            const double engSyncs = ec.syncs, delSyncs = dc.syncs, walSyncs = wc.syncs;
            note("durable adds per run %u; per commit (syncs, writes, bytes written): engine %.2f, %.1f, %.0f; "
                 "sqlite DELETE %.2f, %.1f, %.0f; WAL %.2f, %.1f, %.0f",
                 std::min(cfg.commits, cfg.records), ec.syncs, ec.writes, ec.bytes, dc.syncs, dc.writes, dc.bytes,
                 wc.syncs, wc.writes, wc.bytes);
            note("one bare 4 KiB write + fdatasync: %.1f us over existing data, %.1f us appending",
                 bare * 1e6, bareSyncSeconds(cfg.root, true) * 1e6);
            // The limit is what the disk allows at this number of syncs per commit: 2 syncs of 250
            // us give 1 / 0.0005 = 2000/s, so an engine at 1500/s reaches 0.75 of it.
            if (engRate >= 0 && engSyncs > 0)
                note("engine reaches %.2f of this machine's limit (1 / (%.2f syncs x %.1f us) = %.0f/s)",
                     engRate / (1.0 / (engSyncs * bare)), engSyncs, bare * 1e6, 1.0 / (engSyncs * bare));
            note("sqlite DELETE reaches %.2f of its limit, WAL %.2f",
                 delSyncs > 0 ? delRate * delSyncs * bare : 0.0, walSyncs > 0 ? walRate * walSyncs * bare : 0.0);
            print(resultLine("W1 durable adds (WAL)", engRate, walRate, "/s", ""));
            print(resultLine("W1 durable adds", engRate, delRate, "/s", ">= 2.0"));
        });
    }

    // W2 leaves both stores loaded with keys maintained for W3 to W7.
    std::unique_ptr<BenchEngine> sql = sqliteSide.make("DELETE");
    bool loaded = false;
    LoadResult engAfter, engKept, sqlAfter, sqlKept;
    guarded("W2", [&] {
        if (eng) engAfter = bulkLoad(*eng, BulkMode::KeysAfter, cfg, gen);
        sqlAfter = bulkLoad(*sql, BulkMode::KeysAfter, cfg, gen);
        // These loads must come after the ones with keys built later: each load creates its store
        // anew, and the last one is what the following workloads read.
        if (eng) engKept = bulkLoad(*eng, BulkMode::KeysMaintained, cfg, gen);
        sqlKept = bulkLoad(*sql, BulkMode::KeysMaintained, cfg, gen);
        // Set as soon as the loads are done; the printing below depends on whether W2 was asked
        // for, the loading does not.
        loaded = true;
        if (wants(cfg, '2')) {
            note("%u records", cfg.records);
            print(resultLine("W2 bulk load, keys built after (APPEND + BUILD vs CREATE INDEX after)",
                             engAfter.rate, sqlAfter.rate, "/s", ">= 1.5"));
            print(resultLine("W2 bulk load, keys maintained (ADD in LOGOUT/COMMIT vs indexes before)",
                             engKept.rate, sqlKept.rate, "/s", ">= 1.5"));
        }
    });
    if (!loaded) return 1;

    // W6 measures nothing itself and prints the sizes noted by the W2 loads. Without an engine it
    // passes -1, since the unset size of 0 would look like a real figure.
    if (wants(cfg, '6')) {
        note("after the load with keys built after: engine %s, sqlite %s",
             formatValue(eng ? static_cast<double>(engAfter.bytes) : -1, " bytes").c_str(),
             formatValue(static_cast<double>(sqlAfter.bytes), " bytes").c_str());
        print(resultLine("W6 file size after the load", eng ? static_cast<double>(engKept.bytes) : -1,
                         static_cast<double>(sqlKept.bytes), " bytes", "<= 0.75"));
    }

    // W3, W4 and W7 run a second time on the engine with a page cache that
    // holds the whole card file (the engine's CacheSize), against the same
    // SQLite figures. The cache holds the pages expanded, with their
    // entries indexed: the whole card file took 3.2 times its size in the
    // file at 100,000 cards (records of blank-padded text compress well),
    // so 4 times the file and 64 MB leave room.
    uint64_t bigCache = 0;
    // A cacheSize of 0 leaves out the second lines, a positive one is used as given, and a
    // negative one asks for the automatic size. The shifts cut four times the file down to whole
    // megabytes, so a file of 10.3 MB gives 41 + 64 = 105 MB and a short label.
    if (eng && cfg.cacheSize != 0)
        bigCache = cfg.cacheSize > 0 ? static_cast<uint64_t>(cfg.cacheSize)
                                     : ((4 * engKept.bytes) >> 20 << 20) + (64ull << 20);
    const std::string bigLabel = cacheLabel(bigCache);
    if (bigCache && (wants(cfg, '3') || wants(cfg, '4') || wants(cfg, '7')))
        note("second lines: the engine with %s (the file %.0f MB; default limits 20 to 100 pages)",
             bigLabel.c_str(), megabytes(engKept.bytes));

    if (wants(cfg, '3'))
        guarded("W3", [&] {
            double a = eng ? pointReads(*eng, cfg) : -1;
            double b = pointReads(*sql, cfg);
            print(resultLine("W3 point reads", a, b, "/s", ">= 2.0"));
            if (bigCache) {
                // Read after the first pass over the cards, so the memory used with the default
                // limits is already included and the difference shows what the larger cache adds.
                const uint64_t before = heapInUse();
                eng->setCacheSize(bigCache);
                double c = pointReads(*eng, cfg);
                const uint64_t after = heapInUse();
                // Set back after the second heap reading, so that W4 begins with the default
                // limits again.
                eng->setCacheSize(0);
                // The heap may also have shrunk; the test keeps the unsigned difference from
                // wrapping to a huge number.
                note("heap in use: %.0f MB more after W3 with %s than before (the engine's cache with the "
                     "default limits)",
                     megabytes(after > before ? after - before : 0), bigLabel.c_str());
                print(resultLine("W3 point reads, " + bigLabel, c, b, "/s", ">= 2.0"));
            }
        });

    if (wants(cfg, '4'))
        guarded("W4", [&] {
            // sqlite is scanned first because check() compares the engine's results with b.
            // Without an engine, a keeps its -1 rates.
            ScanResult a, b = scans(*sql, cfg, gen);
            // A difference in count or checksum is only noted; the rates are printed all the same
            // and the status does not change.
            auto check = [&](const ScanResult& r) {
                if (r.count != b.count || r.checksum != b.checksum)
                    note("warning: the two sides read different scans (engine %" PRIu64 " cards, sqlite %" PRIu64 ")",
                         r.count, b.count);
            };
            if (eng) {
                a = scans(*eng, cfg, gen);
                check(a);
            }
            print(resultLine("W4 whole-file scan by KAR:FAM_KEY", a.wholeRate, b.wholeRate, "/s", ">= 1.5"));
            print(resultLine("W4 100 cards from a random surname", a.rangeRate, b.rangeRate, "/s", ">= 1.5"));
            if (bigCache) {
                eng->setCacheSize(bigCache);
                ScanResult c = scans(*eng, cfg, gen);
                eng->setCacheSize(0);
                check(c);
                print(resultLine("W4 whole-file scan by KAR:FAM_KEY, " + bigLabel, c.wholeRate, b.wholeRate, "/s",
                                 ">= 1.5"));
                print(resultLine("W4 100 cards from a random surname, " + bigLabel, c.rangeRate, b.rangeRate, "/s",
                                 ">= 1.5"));
            }
        });

    if (wants(cfg, '5'))
        guarded("W5", [&] {
            // Without an engine, a keeps -1 for the rate and for the number of temporary files.
            RebuildResult a, b = rebuild(*sql, cfg);
            if (eng) a = rebuild(*eng, cfg);
            note("temporary files made by the sort of one rebuild: engine %d, sqlite %d", a.tempFiles,
                 b.tempFiles);
            print(resultLine("W5 rebuild of KAR:FAM_KEY", a.rate, b.rate, "/s", ">= 1.5"));
        });

    // This process lets go of both stores before W7 has other processes open the same folders.
    if (eng) eng->close();
    sql->close();

    if (wants(cfg, '7'))
        guarded("W7", [&] {
            // The SQLite store turns to WAL for the readers and the writer.
            sqliteSide.make("WAL")->open(false);
            // The load used the numbers 1 to cfg.records, so the writers begin one above. Each
            // side has its own counter because it moves on by that side's own rate.
            uint32_t sqlBase = cfg.records + 1, engBase = cfg.records + 1;
            ConcurrencyResult a, b = concurrency(cfg, "sqlite", sqliteSide.dir, &sqlBase);
            if (eng) a = concurrency(cfg, "engine", engineSide.dir, &engBase);
            note("%d readers, %.1f s per phase, %u processors", cfg.readers, cfg.seconds,
                 std::thread::hardware_concurrency());
            // Prints one set of engine figures against b, so the second round with the large cache
            // is compared with the same sqlite figures.
            auto lines = [&](const ConcurrencyResult& e, const std::string& suffix) {
                print(resultLine("W7 one reader alone" + suffix, e.singleReader, b.singleReader, "/s", ""));
                print(resultLine("W7 readers together, with the writer" + suffix, e.readersTogether,
                                 b.readersTogether, "/s", ""));
                print(resultLine("W7 readers together, no writer" + suffix, e.readersWithoutWriter,
                                 b.readersWithoutWriter, "/s", ""));
                print(resultLine("W7 writer alone" + suffix, e.writerAlone, b.writerAlone, "/s", ""));
                print(resultLine("W7 writer with the readers" + suffix, e.writerWithReaders, b.writerWithReaders,
                                 "/s", ""));
                print(resultLine("W7 writer slowdown (alone / with readers)" + suffix, e.slowdown, b.slowdown, "x",
                                 ""));
                print(resultLine("W7 reader scaling, share of linear" + suffix, e.scaling, b.scaling, "",
                                 ">= 0.8 (engine share)"));
            };
            lines(a, "");
            // engBase goes on from the first round, whose added cards are still in the store.
            if (bigCache) lines(concurrency(cfg, "engine", engineSide.dir, &engBase, bigCache), ", " + bigLabel);
        });
    return status;
}

int runChild(const std::string& role, const std::string& side, const std::string& dir,
             uint32_t records, uint32_t base, double seconds, uint64_t cacheSize) {
    // Every exception becomes an "error ..." line on stdout, which phase() cannot parse as figures
    // and so quotes in its own message.
    try {
        std::unique_ptr<BenchEngine> e =
            side == "engine" ? makeQuillbayEngine(dir) : makeSqliteEngine(dir, "WAL");
        if (!e) throw BenchError("no " + side + " side in this build");
        const bool writer = role == "writer";
        e->open(!writer);
        if (cacheSize) e->setCacheSize(cacheSize);
        KartaGenerator gen;
        std::vector<KartaImage> recs;
        // The writer makes its records before it reports ready, so generating them is not part of
        // its time.
        if (writer)
            for (uint32_t i = 0; i < 4096; ++i) recs.push_back(gen.make(base + i));
        std::printf("ready\n");
        // stdout is a pipe here and therefore fully buffered; without the flush the parent would
        // wait for a line that is still in the buffer.
        std::fflush(stdout);
        char g;
        // Blocks until the parent sends its byte. If the parent closes the pipe instead, read()
        // returns 0 and the process ends without figures.
        if (::read(0, &g, 1) != 1) return 1;
        std::mt19937_64 rng(base * 7919 + 1);
        std::uniform_int_distribution<uint32_t> pick(1, records);
        uint64_t count = 0, sum = 0;
        KartaImage rec;
        auto t0 = Clock::now();
        double elapsed = 0;
        // elapsed keeps the value that ended the loop, so the rate is worked out from the time
        // really used, which is a little over seconds.
        while ((elapsed = secondsSince(t0)) < seconds) {
            if (writer) {
                // The 4096 prepared images are used in turn and only the number is replaced: with
                // base 100,001, add number 4096 (counting from 0) takes the first image again with
                // the number 104,097.
                KartaImage r = recs[count % recs.size()];
                putDecimal(r.data(), kar::NUM, 7, base + static_cast<int64_t>(count));
                e->addCommitted(r);
                ++count;
            } else {
                // Reads go in groups of 64 between two looks at the clock, so that the clock
                // weighs little. The numbers stay within the loaded cards, whatever a writer adds
                // meanwhile.
                for (int i = 0; i < 64; ++i) {
                    if (!e->get(pick(rng), rec)) throw BenchError("card not found");
                    sum = mixRecord(sum, rec.data());
                    ++count;
                }
            }
        }
        // Closed after the last clock reading, so closing is not counted, and before the figures
        // are sent.
        e->close();
        // The parent uses the count and the seconds. The third number exists so that the result
        // depends on the records read and the compiler has to keep the reads.
        std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(count), elapsed,
                    static_cast<unsigned long long>(sum & 0xFF));
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& ex) {
        std::printf("error %s\n", ex.what());
        std::fflush(stdout);
        return 1;
    }
}

}  // namespace norvala::bench
