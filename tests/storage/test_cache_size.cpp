// The page caches' size given by the user: "CacheSize" in the settings file
// and SEND "CACHESIZE=", and what a file's cache keeps under either limit,
// with one process and with another station committing beside it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "storage/options.h"
#include "storage/page_cache.h"
#include "storage/physical_file.h"
#include "support_tree_util.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

constexpr uint64_t K = 1024, M = 1024 * 1024, G = 1024 * M;

// Command and answer both pass through the strings of f, so the answer has to be popped before the
// next command is pushed. The error code stays in f for the caller to check.
std::string send(FileObject& f, const std::string& command) {
    f.pushString(command);
    driverCall(op::SEND, f);
    return f.popString();
}

// A file that cannot be opened gives an empty string, so a search for an expected line fails in
// the test's own check and nothing is thrown.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(CacheSizeText, SizesWithAndWithoutUnits) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    };
    // The largest accepted sizes stand beside the first refused ones: 17179869183G is 2^64 - 2^30
    // and still fits, while one G more does not. Blanks may surround the number and its unit, but
    // nothing may follow the unit, not even a B.
    const Case cases[] = {
        {"0", true, 0},
        {"65536", true, 65536},
        {"64M", true, 64 * M},
        {"64m", true, 64 * M},
        {"512K", true, 512 * K},
        {"512k", true, 512 * K},
        {"2G", true, 2 * G},
        {"1g", true, G},
        {"  64M  ", true, 64 * M},
        {"64 M", true, 64 * M},
        {"18446744073709551615", true, UINT64_MAX},
        {"17179869183G", true, 17179869183ull * G},
        {"", false, 0},
        {"   ", false, 0},
        {"M", false, 0},
        {"-1", false, 0},
        {"+64M", false, 0},
        {"1.5G", false, 0},
        {"64MB", false, 0},
        {"64T", false, 0},
        {"64M 2", false, 0},
        {"lots", false, 0},
        {"18446744073709551616", false, 0},  // beyond 64 bits
        {"17179869184G", false, 0},          // 2^64 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No case expects 12345, so a parser that stored anything on a refused text, even 0, would
        // be noticed.
        uint64_t bytes = 12345;
        EXPECT_EQ(parseCacheSize(c.text, &bytes), c.ok);
        EXPECT_EQ(bytes, c.ok ? c.bytes : 12345u) << "a bad size leaves the result alone";
    }
}

TEST(CacheSizeText, WrittenInTheLargestExactUnitAndReadBackAlike) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // A unit is used only if it divides the size without a rest: 1536K is one and a half M and
    // stays in K, G + M is 1025M, and 1025 bytes get no unit at all.
    for (const Case& c : {Case{0, "0"}, Case{64 * M, "64M"}, Case{1536 * K, "1536K"}, Case{1000, "1000"},
                          Case{3 * G, "3G"}, Case{1025, "1025"}, Case{G + M, "1025M"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatCacheSize(c.bytes), c.text);
        uint64_t back = 0;
        ASSERT_TRUE(parseCacheSize(formatCacheSize(c.bytes), &back));
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(CacheSizeText, SendRecognisesTheCommand) {
    using Kd = SendCommand::Kind;
    struct Case {
        const char* cmd;
        Kd kind;
        bool assigns;
        const char* value;
    };
    // The bare word only asks, while "CACHESIZE=" assigns an empty value; assigns is what tells
    // the two apart, as value is empty in both. Case does not matter, and blanks around the value
    // are dropped.
    const Case cases[] = {
        {"CACHESIZE", Kd::CacheSize, false, ""},
        {"CACHESIZE=64M", Kd::CacheSize, true, "64M"},
        {"cachesize = 1g ", Kd::CacheSize, true, "1g"},
        {"CacheSize=", Kd::CacheSize, true, ""},
        {"TCF CACHESIZE=1M", Kd::Tcf, false, ""},  // "TCF" anywhere comes first
        {"FULLBUILD=ON", Kd::FullBuild, true, "ON"},
        {"CACHE=64M", Kd::None, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        SendCommand s = parseSendCommand(c.cmd);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.assigns, c.assigns);
        EXPECT_EQ(s.value, c.value);
    }
}

// Through the entry point, as a program sends it: each answer is the size
// before the command, a bad size changes nothing.
class CacheSizeDriver : public DriverTest {
protected:
    // The limit belongs to the process and not to one file, so it is reset before the test, which
    // counts on starting from 0, and again afterwards, so that later tests do not inherit it.
    void SetUp() override {
        DriverTest::SetUp();
        resetCacheSizeSetting();
    }
    void TearDown() override {
        DriverTest::TearDown();
        resetCacheSizeSetting();
    }
};

TEST_F(CacheSizeDriver, SendAnswersWithTheSizeBeforeTheChange) {
    FileObject& f = created(path("send.qbf"));
    struct Step {
        const char* command;
        const char* answer;
        uint64_t after;
    };
    // The order matters, because each step starts from the limit the one above it left. Sizes come
    // back in their written form, so 1g is answered as 1G, and 12X and -5 leave it there. An empty
    // value is not treated as a bad size here: it sets the limit to 0.
    const Step steps[] = {
        {"CACHESIZE", "0", 0},
        {"CACHESIZE=64M", "0", 64 * M},
        {"CACHESIZE", "64M", 64 * M},
        {"cachesize = 1g", "64M", G},
        {"CACHESIZE=12X", "1G", G},
        {"CACHESIZE=-5", "1G", G},
        {"CACHESIZE=1000", "1G", 1000},
        {"CACHESIZE=0", "1000", 0},
        {"CACHESIZE=2M", "0", 2 * M},
        {"CACHESIZE=", "2M", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(send(f, s.command), s.answer);
        // This holds for 12X and -5 too: a refused size shows in the unchanged limit, not in an
        // error code.
        EXPECT_EQ(f.error(), 0);
        EXPECT_EQ(PageCache::byteLimit(), s.after);
    }
}

TEST_F(CacheSizeDriver, ABadSizeBySendIsTraced) {
    FileObject& f = created(path("traced.qbf"));
    const fs::path log = dir_ / "trace.log";
    // The trace file has to be set before the two sends, since the log read at the end must hold
    // what they caused.
    f.pushString(log.string());
    CallArgs a;
    a.property = 29443;
    driverCall(op::SET_PROPERTY, f, a);
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(send(f, "CACHESIZE=8M"), "0");
    EXPECT_EQ(send(f, "CACHESIZE=plenty"), "8M");
    EXPECT_EQ(PageCache::byteLimit(), 8 * M);
    const std::string text = readText(log);
    EXPECT_NE(text.find("CACHESIZE=plenty ignored"), std::string::npos) << text;
    // The accepted size must not be reported, so a trace that complained about every CACHESIZE
    // command would fail here.
    EXPECT_EQ(text.find("CACHESIZE=8M ignored"), std::string::npos) << text;
}

// The settings file is read at the first table handle of the process.
class CacheSizeSettings : public CacheSizeDriver {
protected:
    // The base class comes first because dir_ is needed for the configuration folder. The variable
    // must point there before a test creates its first table, as that is when the settings are
    // read.
    void SetUp() override {
        CacheSizeDriver::SetUp();
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved_ = x, had_ = true;
        fs::create_directories(dir_ / "config" / "norvala");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    // had_ tells a variable that was set, even to an empty text, from one that was absent, so the
    // environment is left exactly as it was found.
    void TearDown() override {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        CacheSizeDriver::TearDown();
    }
    // The temporary stream replaces the old text and closes at the end of the statement, so the
    // file is complete before the next driver call.
    void writeIni(const std::string& text) { std::ofstream(dir_ / "config" / "norvala" / "quillbay.ini") << text; }

    std::string saved_;
    bool had_ = false;
};

TEST_F(CacheSizeSettings, TheSettingsFileGivesTheSize) {
    struct Case {
        const char* what;
        std::string ini;
        uint64_t limit;
        const char* traced;  // a line the trace must hold, or nullptr
    };
    // In the cases that use this, the trace settings stand below the bad CacheSize, so the
    // complaint must reach the log even in that order.
    const std::string traced = "Profile=1\nTraceFile=" + (dir_ / "settings.log").string() + "\n";
    const Case cases[] = {
        {"megabytes", "[RTQUILLBAY]\nCacheSize=64M\n", 64 * M, nullptr},
        {"kilobytes, any case", "[rtquillbay]\ncachesize = 512k\n", 512 * K, nullptr},
        {"plain bytes", "[RTQUILLBAY]\nCacheSize=3000000\n", 3000000, nullptr},
        {"empty value", "[RTQUILLBAY]\nCacheSize=\n", 0, nullptr},
        {"no key", "[RTQUILLBAY]\nProfile=0\n", 0, nullptr},
        {"another section", "[OTHER]\nCacheSize=64M\n", 0, nullptr},
        {"bad value", "[RTQUILLBAY]\nCacheSize=lots\n" + traced, 0, "CacheSize=lots ignored"},
        {"bad unit", "[RTQUILLBAY]\nCacheSize=64MB\n" + traced, 0, "CacheSize=64MB ignored"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset only the first case would count, because the settings are read once in
        // a process. It has to come before the table is created.
        resetCacheSizeSetting();
        // Removes the log of an earlier case, so that its lines cannot satisfy this one. When
        // there is no log, fs::remove just returns false.
        fs::remove(dir_ / "settings.log");
        writeIni(c.ini);
        FileObject& f = created(path("ini" + std::to_string(n++) + ".qbf"));
        EXPECT_EQ(f.error(), 0);
        EXPECT_EQ(PageCache::byteLimit(), c.limit);
        if (c.traced) {
            EXPECT_NE(readText(dir_ / "settings.log").find(c.traced), std::string::npos);
        }
        call(f, op::CLOSE);
    }
}

TEST_F(CacheSizeSettings, ReadOnceAndSendHasTheLastWord) {
    writeIni("[RTQUILLBAY]\nCacheSize=64M\n");
    FileObject& a = created(path("a.qbf"));
    EXPECT_EQ(PageCache::byteLimit(), 64 * M);
    // A later change of the file does not reach the running process.
    writeIni("[RTQUILLBAY]\nCacheSize=128M\n");
    // Creating another table is what would trigger a second reading, so the limit still being 64M
    // shows that the new text was not taken up.
    FileObject& b = created(path("b.qbf"));
    EXPECT_EQ(PageCache::byteLimit(), 64 * M);
    EXPECT_EQ(send(b, "CACHESIZE=1M"), "64M");
    created(path("c.qbf"));
    EXPECT_EQ(PageCache::byteLimit(), 1 * M);
    // The size set through b is answered through a as well, since all tables share one limit. The
    // table created in between did not bring the settings file's value back.
    EXPECT_EQ(send(a, "CACHESIZE"), "1M");
}

// ---- What a file's cache keeps --------------------------------------------

namespace {

// Enough entries for a tree of more than 200 pages, which the random reads require before they
// start.
constexpr int kEntries = 6000;

// Text that compresses about as records do: words of varying letters.
Bytes payloadOf(uint32_t i, const char* tag = "") {
    // The seed depends on i alone, so the same number gives the same payload at any time and in
    // either process, and tests can work out the expected text again without storing it. The
    // length, 300 to 799 bytes, is drawn before the words and does not depend on the tag.
    std::mt19937 rng(i * 2654435761u + 1);
    Bytes s = tag;
    const size_t len = 300 + rng() % 500;
    while (s.size() < len) {
        const size_t word = 2 + rng() % 9;
        for (size_t k = 0; k < word && s.size() < len; ++k) s.push_back(char('a' + rng() % 26));
        s.push_back(' ');
    }
    // Cuts the blank that is still added when the last word has already reached the full length.
    s.resize(len);
    return s;
}

// The pages the file's tree has.
size_t pagesOf(const PhysicalFile& f) {
    size_t n = 0;
    // Class 0 is left out. The sum of the others is what cachedPageCount must equal once the whole
    // tree has been read into the cache.
    for (int c = 1; c < int(kClassCount); ++c) n += f.header().pageCount(c);
    return n;
}

// Every test gets its own folder with a file of kEntries entries, written in one go and closed
// again, so the test's own open begins with nothing cached. A failed assertion in SetUp keeps the
// test body from running.
class CacheLimits : public ::testing::Test {
protected:
    void SetUp() override {
        resetCacheSizeSetting();
        std::string tmpl = (fs::temp_directory_path() / "norvala-cache-XXXXXX").string();
        // mkdtemp fills in the X's within tmpl itself and returns a pointer into it; dir_ takes a
        // copy, so tmpl may go out of scope.
        dir_ = ::mkdtemp(tmpl.data());
        name_ = (dir_ / "cards.qbf").string();
        PhysicalFile* f = treetest::openFile(posixFileSystem(), name_);
        ASSERT_TRUE(f);
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < kEntries; ++i) ASSERT_EQ(0, f->insert(Entry{treetest::keyOf(i), payloadOf(i)}));
        ASSERT_EQ(0, f->endWriting());
        ASSERT_EQ(0, f->close());
    }
    void TearDown() override {
        resetCacheSizeSetting();
        fs::remove_all(dir_);
    }
    PhysicalFile* open() { return treetest::openFile(posixFileSystem(), name_); }

    fs::path dir_;
    std::string name_;
};

}  // namespace

// Random reads over a file of some hundred pages: by default never more
// than 100 cached pages; with a limit in bytes never more than the limit,
// however many pages that is.
TEST_F(CacheLimits, RandomReadsKeepToTheLimit) {
    struct Case {
        const char* what;
        uint64_t limit;
        size_t fewestPeak;  // the peak of cached pages reaches at least this
    };
    // The upper limits alone would also pass with a cache that keeps nothing, hence a peak to be
    // reached. For 8M it lies 20 pages above kTrimCeiling, which shows that a limit in bytes
    // replaces the page count and is not applied on top of it.
    for (const Case& c : {Case{"page counts", 0, PageCache::kTrimFloor}, Case{"256K", 256 * K, 4},
                          Case{"8M", 8 * M, PageCache::kTrimCeiling + 20}}) {
        SCOPED_TRACE(c.what);
        PageCache::setByteLimit(c.limit);
        PhysicalFile* f = open();
        ASSERT_TRUE(f);
        ASSERT_GT(pagesOf(*f), 200u) << "the file is too small to fill the cache";
        // The fixed seed gives the same order of reads in every run, so a failure at "read k" can
        // be repeated.
        std::mt19937 rng(42);
        size_t peak = 0;
        Bytes payload;
        for (int k = 0; k < 5000; ++k) {
            const uint32_t i = rng() % kEntries;
            bool found = false;
            ASSERT_EQ(0, f->readExact(treetest::keyOf(i), payload, &found));
            ASSERT_TRUE(found);
            ASSERT_EQ(payload, payloadOf(i)) << "entry " << i;
            f->endSpan();
            // Counted after endSpan, so the limits apply to what stays cached between two reads,
            // not to what a single read may hold while it runs.
            peak = std::max(peak, f->cachedPageCount());
            if (c.limit) {
                ASSERT_LE(f->cachedCleanBytes(), c.limit) << "read " << k;
            } else {
                ASSERT_LE(f->cachedPageCount(), PageCache::kTrimCeiling) << "read " << k;
            }
        }
        EXPECT_GE(peak, c.fewestPeak);
        EXPECT_EQ(0, f->close());
    }
}

// With a limit above the file the whole tree stays after one pass; a page
// written by a commit still leaves the cache, the others stay.
TEST_F(CacheLimits, ALargeCacheHoldsTheFileAndACommitDropsTheWrittenPages) {
    // Far more than needed: 6000 payloads of at most 799 bytes come to less than 5 MB.
    PageCache::setByteLimit(1 * G);
    PhysicalFile* f = open();
    ASSERT_TRUE(f);
    auto all = treetest::contents(*f);
    ASSERT_EQ(all.size(), size_t(kEntries));
    f->endSpan();
    const size_t pages = pagesOf(*f);
    EXPECT_EQ(f->cachedPageCount(), pages);
    // The tree has more pages than the page count rule would keep, so finding all of them cached
    // must be due to the byte limit.
    ASSERT_GT(pages, PageCache::kTrimCeiling);

    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->store(Entry{treetest::keyOf(17), "changed"}));
    ASSERT_EQ(0, f->store(Entry{treetest::keyOf(4000), "changed too"}));
    // Both counts must be taken before endWriting, while the changed pages are still dirty and in
    // the cache. The two keys lie far apart, so at least two pages are expected.
    const size_t dirty = f->dirtyPageCount();
    const size_t cached = f->cachedPageCount();
    ASSERT_GE(dirty, 2u);
    ASSERT_EQ(0, f->endWriting());
    // The changed pages leave, and so do the pages placement moved to make
    // room (they are written too); the rest of the file stays.
    EXPECT_LE(f->cachedPageCount(), cached - dirty);
    // Rules out a commit that simply empties the cache, which the upper bound above would accept.
    EXPECT_GT(f->cachedPageCount(), cached / 2);

    all[treetest::keyOf(17)] = "changed";
    all[treetest::keyOf(4000)] = "changed too";
    EXPECT_EQ(treetest::contents(*f), all);
    f->endSpan();
    EXPECT_EQ(f->cachedPageCount(), pagesOf(*f)) << "the written pages are read again once";
    EXPECT_EQ(0, f->close());
}

// Another station's commit: the reader's cache, holding the whole file,
// is dropped at its next access span, which shows the new state.
TEST_F(CacheLimits, AnotherStationsCommitIsSeenAtTheNextSpan) {
    struct Case {
        const char* what;
        uint64_t limit;
    };
    int round = 0;
    for (const Case& c : {Case{"whole file cached", 1 * G}, Case{"page counts", 0}}) {
        SCOPED_TRACE(c.what);
        // The second round works on the file the first one changed, so the number goes into the
        // removed key, the new key and the payloads. Repeating round 1 would look for an entry
        // already removed and insert one already there. Keys 1 and 2 are not multiples of 97, so
        // no rewritten entry is removed.
        ++round;
        // One byte through go tells the child that the reader's cache is filled, and one byte
        // through done tells the parent that the commit is over. This places the commit between
        // the reader's two spans.
        int go[2], done[2];
        ASSERT_EQ(0, ::pipe(go));
        ASSERT_EQ(0, ::pipe(done));
        // The other station: started before this process opens the file, so
        // that no handle of ours crosses the fork.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave by _exit on every path; if it returned, it would go on running the
        // tests as a second process. The codes 10 to 15 tell the parent which step failed.
        if (pid == 0) {
            char g = 0;
            if (::read(go[0], &g, 1) != 1) ::_exit(10);
            PhysicalFile* w = treetest::openFile(posixFileSystem(), name_);
            if (!w || w->beginWriting()) ::_exit(11);
            // Rewrites 62 entries, from 0 to 5917, spread over the whole key range. The tagged
            // text is the same in both rounds, so it is the digit at its end that makes the second
            // round a real change.
            for (uint32_t i = 0; i < kEntries; i += 97)
                if (w->store(Entry{treetest::keyOf(i), payloadOf(i, "round ") + char('0' + round)})) ::_exit(12);
            if (w->remove(treetest::keyOf(uint32_t(round))) ||
                w->insert(Entry{"new " + std::to_string(round), "from the other station"}))
                ::_exit(13);
            // Commit and close come before the byte is sent, so the parent never reads while the
            // change is half done.
            if (w->endWriting() || w->close()) ::_exit(14);
            const char d = 'd';
            ::_exit(::write(done[1], &d, 1) == 1 ? 0 : 15);
        }
        ::close(go[0]);
        ::close(done[1]);

        PageCache::setByteLimit(c.limit);
        PhysicalFile* f = open();
        ASSERT_TRUE(f);
        // Fills the cache with the old state and also serves as the model, to which the other
        // station's changes are applied by hand below.
        auto expected = treetest::contents(*f);
        f->endSpan();
        // Under the page count rule the cache cannot hold the whole tree, so this is asked only
        // when there is a byte limit.
        if (c.limit) {
            EXPECT_EQ(f->cachedPageCount(), pagesOf(*f));
        }

        const char g = 'g';
        ASSERT_EQ(::write(go[1], &g, 1), 1);
        char d = 0;
        // If the child ends early, this read returns 0 and does not block, because the parent has
        // closed its own copy of the writing end.
        ASSERT_EQ(::read(done[0], &d, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ::close(go[1]);
        ::close(done[0]);

        // Repeats the child's store, remove and insert on the model; a change to one side needs
        // the same change on the other.
        for (uint32_t i = 0; i < kEntries; i += 97)
            expected[treetest::keyOf(i)] = payloadOf(i, "round ") + char('0' + round);
        expected.erase(treetest::keyOf(uint32_t(round)));
        expected["new " + std::to_string(round)] = "from the other station";
        Bytes payload;
        bool found = false;
        // Key 97 is one of the rewritten entries, so a page kept from the old state would show
        // here. It is read before the full pass, so no earlier access can have refreshed the
        // cache.
        ASSERT_EQ(0, f->readExact(treetest::keyOf(97), payload, &found));
        EXPECT_TRUE(found);
        EXPECT_EQ(payload, expected[treetest::keyOf(97)]) << "the first read of the next span";
        EXPECT_EQ(treetest::contents(*f), expected);
        f->endSpan();
        EXPECT_EQ(0, f->close());
    }
}
