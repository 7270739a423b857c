// The demo generator, run as the program it is (norvala-demo) into a
// temporary folder with a small staff, and its files read back through the
// dictionary's access objects: sound files, the counts asked for, every
// card's mirrored fields equal to its latest dependent records, the staffing
// table's occupied rates, the same files for the same seed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/records/records.h"
#include "dictionary/setup.h"
#include "storage/memo.h"
#include "tools/demo/demo_data.h"
#include "tools/qbf/qbf_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
using dict::FileId;

// The expected shares below are rounded from this: 8% is 4.8, so 5 dismissed, and 10% is 6
// part-timers. A new count must still leave enough employees for the checks that want at least one
// of a kind.
constexpr int kCount = 60;
// Set in the environment before the generator starts, so the child process inherits the same date
// that the tests work with.
constexpr const char* kToday = "15.06.2026";

std::string u8(std::string_view cp1251) { return base::cp1251ToUtf8(cp1251); }

// Runs the generator; returns its exit status.
int runTool(const std::string& args) {
    // Only the program's path is quoted here; the arguments go to the shell as they are, so
    // callers quote their own folder names. The output is thrown away, which leaves the exit
    // status as the only result.
    const std::string cmd = std::string("\"") + NORVALA_DEMO_TOOL + "\" " + args + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // A run ended by a signal, or a shell that could not be started, gives -1, which equals none
    // of the statuses the tests expect.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The text of a data file, for comparing two files by content. The command's status and error text
// are dropped, so a failed dump may come back short or empty; the caller checks the length before
// it trusts an equality.
std::string dump(const fs::path& file) {
    std::ostringstream out, err;
    norvala::qbf::run({"dump", file.string()}, out, err);
    return out.str();
}

// The two vectors run in step: memos[i] belongs to records[i], with an empty string where a record
// has no memo.
template <class R>
struct Read {
    std::vector<R> records;
    std::vector<std::string> memos;  // first memo of each record, trimmed
};

// The generator runs once for the whole suite, and each test then reads the same folder "a". A
// test must therefore leave those files as they are; one that needs other data generates it into a
// folder of its own beside "a".
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("NORVALA_TODAY", kToday, 1);
        // The process number keeps test programs running at the same time apart. Numbers are
        // reused in time, so a folder left under this name is removed first.
        root_ = new fs::path(fs::temp_directory_path() / ("norvala_demo_" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        fs::create_directories(*root_);
        // The status is only stored here; SetUp asserts it for each test, so a failed generator
        // shows up as a failure of every test in the suite.
        status_ = runTool("--count " + std::to_string(kCount) + " \"" + (*root_ / "a").string() + "\"");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*root_);
        delete root_;
        ::unsetenv("NORVALA_TODAY");
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running against missing files.
        ASSERT_EQ(status_, 0);
        old_ = fs::current_path();
        // The layouts' disk names and the photograph paths on the cards are relative, so the data
        // folder has to be the working directory before anything is opened.
        fs::current_path(*root_ / "a");
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("DemoTest");
        today_ = norvala::today();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the context goes while the dictionary is still set
        // up, and the working directory is left before the suite removes it.
        ctx_.reset();
        dict::tearDown();
        fs::current_path(old_);
    }

    // Reads a whole file in sequence. The record type picks the file through its fileId, so
    // callers name only the type.
    template <class R>
    Read<R> read() {
        Read<R> out;
        dict::FileAccess& a = dict::access(R::fileId);
        a.open(*ctx_);
        EXPECT_EQ(a.use(*ctx_), dict::Level::Benign);
        files::DataFile& f = a.file(*ctx_);
        int e = f.setFile();
        // setFile places the reading before the first record and next delivers one at a time. The
        // end of the file and a read error both leave the loop the same way, so a file broken
        // halfway shows as too few records, not as an error here.
        while (e == 0 && (e = f.next()) == 0) {
            R r;
            // The record is copied out byte for byte because the buffer is filled anew by each
            // next. This holds only while the record type has exactly the layout of the file's
            // record.
            std::memcpy(static_cast<void*>(&r), f.buffer(), sizeof r);
            out.records.push_back(r);
            storage::MemoSet* m = f.object().memos();
            // A file without memos has no memo set. An empty string is still added, since skipping
            // it would shift the memos against the records.
            out.memos.push_back(m && m->count() ? std::string(trimRight(m->memo(0))) : std::string());
        }
        a.close(*ctx_);
        return out;
    }
    // Groups the records by employee number, each group in the order in which they were read. The
    // tests look employees up with [], which gives an empty vector for one who has no records.
    template <class R>
    std::map<int64_t, std::vector<R>> byEmployee() {
        std::map<int64_t, std::vector<R>> m;
        for (const R& r : read<R>().records) m[r.num.value()].push_back(r);
        return m;
    }

    static fs::path* root_;
    static int status_;
    fs::path old_;
    std::unique_ptr<files::ThreadContext> ctx_;
    int32_t today_ = 0;
};
fs::path* Demo::root_ = nullptr;
int Demo::status_ = -1;

TEST_F(Demo, EveryFileIsSoundAndTheCountsAreAsAsked) {
    for (const dict::FileLayout* l : dict::allLayouts()) {
        SCOPED_TRACE(l->label);
        ASSERT_TRUE(fs::exists(l->diskName));
        std::ostringstream out, err;
        EXPECT_EQ(norvala::qbf::run({"check", l->diskName}, out, err), 0) << out.str() << err.str();
        // These two are expected to exist and pass the check, but to hold no records; each other
        // layout must have at least one.
        const bool empty = l->id == FileId::Ka2 || l->id == FileId::Ucheba;
        dict::FileAccess& a = dict::access(l->id);
        a.open(*ctx_);
        a.use(*ctx_);
        const int64_t n = a.file(*ctx_).records();
        a.close(*ctx_);
        if (empty) {
            EXPECT_EQ(n, 0);
        } else {
            EXPECT_GT(n, 0);
        }
    }
    const auto cards = read<dict::KartaRecord>();
    ASSERT_EQ(int(cards.records.size()), kCount);
    int dismissed = 0, dismissedThisYear = 0, partTimers = 0, memos = 0;
    std::set<int64_t> numbers;
    for (std::size_t i = 0; i < cards.records.size(); ++i) {
        const dict::KartaRecord& k = cards.records[i];
        SCOPED_TRACE(k.num.value());
        numbers.insert(k.num.value());
        // A dismissal date must come with its reason, its order and the order's date. The
        // dismissals of the current year are counted apart for the check after the loop.
        if (!k.data_uvol.isNull()) {
            ++dismissed;
            EXPECT_FALSE(k.prichina_uvol.empty());
            EXPECT_FALSE(k.prikaz_uvol.empty());
            EXPECT_FALSE(k.data_prikaz_uvol.isNull());
            if (yearOf(k.data_uvol.dayNumber()) == yearOf(today_)) ++dismissedThisYear;
        }
        if (k.sovmestitel) ++partTimers;
        if (!cards.memos[i].empty()) {
            // The memo is kept in the program's code page like the fields.
            ++memos;
            const std::string memo = u8(cards.memos[i]);
            EXPECT_TRUE(memo.ends_with(".")) << memo;
            // The basic Russian letters begin with byte 0xD0 or 0xD1 in UTF-8, while Latin
            // letters, digits and spaces lie below 0x80. The memo must thus open with a letter of
            // the text, not with a blank or a stray sign.
            EXPECT_GE(static_cast<unsigned char>(memo[0]), 0xD0) << memo;
        }
        // The fields every card has.
        for (std::string_view f : {k.fam.view(), k.nom.view(), k.per.view(), k.mesto.view(), k.gragd.view(),
                                   k.obraz[0].view(), k.semja.view(), k.pase.view(), k.pase_vyd.view(),
                                   k.adres[0].view(), k.adres[1].view(), k.telefon.view(), k.naci.view(),
                                   k.mesto_ucheby[0].view(), k.diplom.view(), k.prof[0].view(), k.post.view()})
            EXPECT_FALSE(f.empty());
        EXPECT_GT(k.datr.dayNumber(), 0);
        EXPECT_GT(k.pase_dat.dayNumber(), k.datr.dayNumber());
        EXPECT_LE(k.pase_dat.dayNumber(), today_);
        EXPECT_GT(k.data_zap.dayNumber(), k.datr.dayNumber());
        // Patronymics in the form of the employee's sex.
        const std::string per = u8(k.per.view());
        // For example Петрович for a man and Петровна for a woman; a nonzero sex field means a
        // man.
        EXPECT_TRUE(per.ends_with(k.pol ? "ич" : "на")) << per;
        // Men carry their military registration.
        if (k.pol) {
            EXPECT_FALSE(k.zvanie.empty());
            EXPECT_FALSE(k.voenkomat.empty());
        }
        // ###-###-### ##
        const std::string s = k.strach.str();
        // Eleven digits, two hyphens and a space make 14 characters, with the separators at
        // positions 3, 7 and 11. The size is asserted first, so a wrong length is reported once
        // and not character by character.
        ASSERT_EQ(s.size(), 14u) << s;
        for (std::size_t j = 0; j < s.size(); ++j) {
            if (j == 3 || j == 7) EXPECT_EQ(s[j], '-');
            else if (j == 11) EXPECT_EQ(s[j], ' ');
            else EXPECT_TRUE(s[j] >= '0' && s[j] <= '9') << s;
        }
        // The photograph, relative to the data folder: a 120x160 bitmap.
        const std::string foto = k.foto.str();
        ASSERT_FALSE(foto.empty());
        EXPECT_TRUE(fs::path(foto).is_relative()) << foto;
        // The relative path opens only because SetUp made the data folder the working directory.
        std::ifstream in(foto, std::ios::binary);
        ASSERT_TRUE(in) << foto;
        unsigned char h[26] = {};
        in.read(reinterpret_cast<char*>(h), sizeof h);
        EXPECT_EQ(h[0], 'B');
        EXPECT_EQ(h[1], 'M');
        // A bitmap header keeps the width at byte 18 and the height at byte 22, lowest byte first.
        // Two bytes of each are enough here: 120 is 0x78 followed by 0.
        EXPECT_EQ(h[18] | h[19] << 8, 120);
        EXPECT_EQ(h[22] | h[23] << 8, 160);
        // The headers take 14 + 40 = 54 bytes. A row of 120 pixels at 3 bytes is 360 bytes,
        // already a multiple of 4, so no padding is added: 54 + 360 × 160 = 57654.
        EXPECT_EQ(fs::file_size(foto), 54u + 120u * 3u * 160u);
    }
    // With 60 different numbers, the smallest 1 and the largest 60, the numbers can only be 1 to
    // 60 without a gap.
    EXPECT_EQ(numbers.size(), std::size_t(kCount));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kCount);
    EXPECT_EQ(dismissed, int(std::lround(kCount * 0.08)));
    EXPECT_GE(dismissedThisYear, 1);
    // Together with the line above, this wants at least one dismissal in the current year and at
    // least one in an earlier year.
    EXPECT_LT(dismissedThisYear, dismissed);
    EXPECT_EQ(partTimers, int(std::lround(kCount * 0.10)));
    EXPECT_GT(memos, 0);
    EXPECT_EQ(int(read<dict::BolnicaRecord>().records.size()), 3);
}

TEST_F(Demo, CardsMirrorTheirLatestRecords) {
    auto rabota = byEmployee<dict::RabotaRecord>();
    auto attestat = byEmployee<dict::AttestatRecord>();
    auto sertifik = byEmployee<dict::SertifikRecord>();
    auto povysh = byEmployee<dict::PovyshRecord>();
    auto podgot = byEmployee<dict::PodgotRecord>();
    int overdue = 0, dueSoon = 0, withCategory = 0;
    for (const dict::KartaRecord& k : read<dict::KartaRecord>().records) {
        const int64_t num = k.num.value();
        SCOPED_TRACE(num);
        // Appointments: one to three, the latest marked and mirrored.
        const auto& rab = rabota[num];
        ASSERT_GE(rab.size(), 1u);
        ASSERT_LE(rab.size(), 3u);
        // Of two appointments on the same day max_element gives the first one read, so that is the
        // one that would have to carry the mark. The assertion on the size above makes the
        // iterator valid to dereference.
        const auto latest = std::max_element(rab.begin(), rab.end(), [](const auto& a, const auto& b) {
            return a.data.dayNumber() < b.data.dayNumber();
        });
        // Compares addresses, not contents: exactly the record found must be marked, even if
        // another one holds equal values.
        for (const auto& r : rab) EXPECT_EQ(r.ind, &r == &*latest ? 1 : 0);
        EXPECT_EQ(k.post, latest->dolgnost);
        EXPECT_EQ(k.strukt, latest->strukt);
        EXPECT_EQ(k.otdelenie, latest->otdelenie);
        EXPECT_EQ(k.proff, latest->prof);
        EXPECT_EQ(k.str.value(), latest->str.value());
        // Relies on the order of reading: the employee's first appointment in the file has to be
        // the one dated on the day of hiring.
        EXPECT_EQ(k.data_zap.dayNumber(), rab.front().data.dayNumber());
        // Attestation: category and date of the latest.
        const auto& att = attestat[num];
        // Without attestations the card must show neither category nor date, so a value left on
        // the card alone is also caught.
        if (att.empty()) {
            EXPECT_TRUE(k.kategor.empty());
            EXPECT_TRUE(k.dataa.isNull());
        } else {
            ++withCategory;
            const auto a = std::max_element(att.begin(), att.end(), [](const auto& x, const auto& y) {
                return x.datad.dayNumber() < y.datad.dayNumber();
            });
            for (const auto& r : att) EXPECT_EQ(r.ind, &r == &*a ? 1 : 0);
            EXPECT_EQ(k.kategor, a->kategor);
            EXPECT_EQ(k.dataa, a->datad);
            const std::string cat = u8(a->kategor.view());
            EXPECT_TRUE(cat == "Высшая" || cat == "Первая" || cat == "Вторая") << cat;
            // From 1826 days on an attestation counts as overdue, and from 1556 (1826 - 270) to
            // 1825 as due soon: an age of 1600 days is due soon, 1826 is overdue. Dismissed
            // employees count in neither.
            const int age = today_ - k.dataa.dayNumber();
            if (k.data_uvol.isNull() && age >= 1826) ++overdue;
            if (k.data_uvol.isNull() && age >= 1826 - 270 && age < 1826) ++dueSoon;
        }
        // Certificate: the date of the latest.
        const auto& ser = sertifik[num];
        if (ser.empty()) {
            EXPECT_TRUE(k.datas.isNull());
        } else {
            const auto s = std::max_element(ser.begin(), ser.end(), [](const auto& x, const auto& y) {
                return x.datad.dayNumber() < y.datad.dayNumber();
            });
            for (const auto& r : ser) EXPECT_EQ(r.ind, &r == &*s ? 1 : 0);
            EXPECT_EQ(k.datas, s->datad);
        }
        // Advanced training: the latest by its start; the card takes its
        // document date.
        const auto& pov = povysh[num];
        if (pov.empty()) {
            EXPECT_TRUE(k.datap.isNull());
        } else {
            // Unlike the lists above, the mark is not tied to one particular record: if several
            // courses share the latest start, any one of them may carry it, but exactly one must.
            // The card is compared with the marked record, so it follows that choice.
            int marked = 0;
            int32_t latestStart = 0;
            for (const auto& r : pov) latestStart = std::max(latestStart, r.datan.dayNumber());
            for (const auto& r : pov) {
                if (!r.ind) continue;
                ++marked;
                EXPECT_EQ(r.datan.dayNumber(), latestStart);
                EXPECT_EQ(k.datap, r.datad);
            }
            EXPECT_EQ(marked, 1);
        }
        // The same rule for the mark, but no field of the card is compared with these records.
        const auto& pod = podgot[num];
        if (!pod.empty()) {
            int32_t latestStart = 0;
            for (const auto& r : pod) latestStart = std::max(latestStart, r.datan.dayNumber());
            int marked = 0;
            for (const auto& r : pod)
                if (r.ind) {
                    ++marked;
                    EXPECT_EQ(r.datan.dayNumber(), latestStart);
                }
            EXPECT_EQ(marked, 1);
        }
        // Nothing of an employee after today or after the dismissal.
        const int32_t end = k.data_uvol.isNull() ? today_ : k.data_uvol.dayNumber();
        for (const auto& r : rab) EXPECT_LE(r.data.dayNumber(), end);
        for (const auto& r : ser) EXPECT_LE(r.datad.dayNumber(), end);
        for (const auto& r : att) EXPECT_LE(r.datad.dayNumber(), end);
    }
    // Attestations of every age: some overdue, some due within months.
    EXPECT_GT(withCategory, kCount / 4);
    // One attestation of either kind is enough for this sum.
    EXPECT_GT(overdue + dueSoon, 0);
}

TEST_F(Demo, SeniorityAndMarksOfTheEmploymentHistory) {
    auto trud = byEmployee<dict::TrudRecord>();
    int gaps = 0, broken = 0;
    for (const dict::KartaRecord& k : read<dict::KartaRecord>().records) {
        const int64_t num = k.num.value();
        SCOPED_TRACE(num);
        // A copy, because the periods are sorted next, newest start first. The loop below then
        // walks back in time, which both marks depend on.
        auto periods = trud[num];
        ASSERT_FALSE(periods.empty());
        std::sort(periods.begin(), periods.end(),
                  [](const auto& a, const auto& b) { return a.datan.dayNumber() > b.datan.dayNumber(); });
        // The period here comes last: open while in service, ended on the
        // dismissal date otherwise.
        const auto& here = periods.front();
        // An employee in service has an open period at the front, and its missing end date reads
        // as day number 0 in the loop below.
        if (k.data_uvol.isNull()) {
            EXPECT_TRUE(here.datak.isNull());
        } else {
            EXPECT_EQ(here.datak, k.data_uvol);
        }
        int open = 0, marked = 0, chainBroken = 0;
        // The start of the period visited just before, which is the later one in time; 0 while
        // there is none.
        int32_t g = 0;
        for (const auto& p : periods) {
            const int32_t to = p.datak.dayNumber();
            if (to == 0) {
                ++open;
                // An open period has no seniority stored yet. Its start is still kept, so that the
                // gap to the period before it is measured.
                EXPECT_EQ(p.stagd.value() + p.stagm.value() + p.stagg.value(), 0);
                g = p.datan.dayNumber();
                continue;
            }
            EXPECT_LT(p.datan.dayNumber(), to);
            // The stored seniority must equal what the generator's own function gives for the same
            // two dates; the function itself is tested at the end against fixed values.
            const demo::Span s = demo::dateDifference(p.datan.dayNumber(), to);
            EXPECT_EQ(p.stagd.value(), s.days);
            EXPECT_EQ(p.stagm.value(), s.months);
            EXPECT_EQ(p.stagg.value(), s.years);
            EXPECT_GE(s.days, 0);
            EXPECT_LT(s.days, 31);
            EXPECT_GE(s.months, 0);
            EXPECT_LT(s.months, 12);
            // IND on the latest finished period only.
            EXPECT_EQ(p.ind, marked == 0 ? 1 : 0);
            ++marked;
            // IND1: 0 along the uninterrupted chain, 1 from the first gap of
            // more than 30 days back; a gap of exactly 30 leaves the mark.
            if (g != 0) {
                // A period ending on day 1000 with the next starting on day 1031 has a gap of 31
                // and breaks the chain, and the break lasts for the earlier periods. Walking back,
                // gaps of 5, 31, 30 and 4 expect the marks 0, 1, 0 and 1: the 30 has no mark of
                // its own but does not mend the chain.
                const int32_t gap = g - to;
                ++gaps;
                if (gap > 30) chainBroken = 1, ++broken;
                EXPECT_EQ(p.ind1, gap == 30 ? 0 : chainBroken) << "gap " << gap;
            } else {
                // Reached only for the latest period of a dismissed employee, which has no later
                // period to be measured against.
                EXPECT_EQ(p.ind1, 0);
            }
            g = p.datan.dayNumber();
        }
        EXPECT_LE(open, 1);
        if (!k.data_uvol.isNull()) {
            EXPECT_EQ(open, 0);
        }
        // Medical periods carry the profession code.
        for (const auto& p : periods) {
            // Concerns only periods in the card's present profession, and only where that
            // profession has a row other than 0.
            if (p.nom == k.proff && k.str.value() != 0) {
                EXPECT_FALSE(p.kod_prof.empty());
            }
        }
    }
    EXPECT_GT(gaps, 0);
    EXPECT_GT(broken, 0);
    // Some gaps must break the chain and some must not, otherwise one side of the rule above would
    // go untested.
    EXPECT_LT(broken, gaps);
}

TEST_F(Demo, OccupiedRatesCountTheCurrentMainJobs) {
    std::map<int64_t, dict::KartaRecord> cards;
    for (const auto& k : read<dict::KartaRecord>().records) cards[k.num.value()] = k;
    std::map<int64_t, std::string> departments;
    for (const auto& o : read<dict::OtdeleniRecord>().records) departments[o.numo.value()] = o.nom.str();
    std::map<std::string, int> professionRow;
    for (const auto& p : read<dict::ProfRecord>().records) professionRow[p.prof.str()] = int(p.str.value());
    // The key is the department number with the post's name, since the same post can occur in
    // several departments.
    std::map<std::pair<int64_t, std::string>, int> expected;
    std::set<std::pair<int64_t, std::string>> posts;
    for (const auto& p : read<dict::PosttRecord>().records) posts.insert({p.numo.value(), p.nom.str()});
    for (const auto& r : read<dict::RabotaRecord>().records) {
        SCOPED_TRACE(r.num.value());
        // Every appointment names a post of the staffing table, its
        // department by number and name, and its profession's row.
        EXPECT_TRUE(posts.count({r.numo.value(), r.dolgnost.str()})) << u8(r.dolgnost.view());
        EXPECT_EQ(departments[r.numo.value()], r.otdelenie.str());
        ASSERT_TRUE(professionRow.count(r.prof.str())) << u8(r.prof.view());
        EXPECT_EQ(professionRow[r.prof.str()], r.str.value());
        const auto& k = cards.at(r.num.value());
        // An appointment fills a rate when it is the employee's latest, the employee is still in
        // service and the job is not part-time. One of these missing, and it counts nowhere.
        if (r.ind == 1 && k.data_uvol.isNull() && k.sovmestitel == 0) ++expected[{r.numo.value(), r.dolgnost.str()}];
    }
    int occupied = 0, vacant = 0;
    for (const auto& p : read<dict::PosttRecord>().records) {
        SCOPED_TRACE(u8(p.nom.view()));
        // A post that nobody holds is not in the map; [] adds it with 0, which is then the
        // expected figure.
        const int want = expected[{p.numo.value(), p.nom.str()}];
        EXPECT_EQ(p.kolv, want);
        EXPECT_GT(p.kol, 0);
        occupied += p.kolv;
        // Each post is limited to 0 by itself, so an overfilled post cannot cancel the vacancies
        // of another.
        vacant += std::max(0, p.kol - p.kolv);
    }
    // 60 - 5 - 6 = 49. The sum comes out only if no dismissed employee is a part-timer as well,
    // for such a person would be subtracted twice.
    EXPECT_EQ(occupied, kCount - int(std::lround(kCount * 0.08)) - int(std::lround(kCount * 0.10)));
    EXPECT_GT(vacant, 0);
}

TEST_F(Demo, ReferenceListsHoldWhatTheFormsCount) {
    // Both sides of the comparisons are in UTF-8: the stored names are converted here and the
    // literals below are written in it.
    std::map<std::string, int> rows;
    for (const auto& p : read<dict::ProfRecord>().records) rows[u8(p.prof.view())] = int(p.str.value());
    const std::pair<const char*, int> form17[] = {
        {"Врач-терапевт", 5},        {"Врач-хирург", 24},          {"Врач-кардиолог", 7},
        {"Врач-невролог", 53},       {"Врач-педиатр", 45},         {"Врач-акушер-гинеколог", 44},
        {"Врач-анестезиолог-реаниматолог", 30}, {"Провизор-технолог", 90}, {"Фельдшер", 98},
        {"Акушерка", 99},            {"Медицинская сестра", 106},  {"Операционная медицинская сестра", 108},
        {"Медицинская сестра-анестезист", 109}, {"Зубной врач", 129}, {"Фармацевт", 136},
        {"Младшая медицинская сестра по уходу за больными", 138}, {"Санитар", 0},
    };
    for (const auto& [name, row] : form17) {
        SCOPED_TRACE(name);
        // The presence has to be asserted first: [] would add a missing name with 0, and
        // "Санитар", whose expected row is 0, would then pass without being in the list.
        ASSERT_TRUE(rows.count(name));
        EXPECT_EQ(rows[name], row);
    }
    std::map<std::string, std::string> groups;
    for (const auto& s : read<dict::SpecRecord>().records) groups[u8(s.spec.view())] = u8(s.spec50.view());
    for (const char* s : {"Лечебное дело", "Педиатрия", "Медико-профилактическое дело", "Стоматология", "Фармация",
                          "Сестринское дело", "Акушерское дело", "Стоматология ортопедическая",
                          "Лабораторная диагностика", "Медицинская оптика"}) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(groups.count(s));
        // Each of these specialties is its own group, so the group's name repeats the specialty's.
        EXPECT_EQ(groups[s], s);
    }
    std::set<std::string> categories;
    for (const auto& r : read<dict::KotegorRecord>().records) categories.insert(u8(r.kategor.view()));
    // The categories must be exactly these three, whereas the education list below may hold other
    // entries too.
    EXPECT_EQ(categories, (std::set<std::string>{"Высшая", "Первая", "Вторая"}));
    std::set<std::string> education;
    for (const auto& r : read<dict::ObrazRecord>().records) education.insert(u8(r.obraz.view()));
    EXPECT_TRUE(education.count("высшее") && education.count("среднее"));

    // Graduates: how they came, their education and specialty as form 50
    // counts them; those who left this year with their reason.
    const std::set<std::string> arrived = {"самостоятельно", "с направлением службы занятости населения",
                                           "с удостоверением о направлении на работу", "по договорам (контрактам)"};
    const std::set<std::string> left = {"по причинам предусмотренным законом",
                                        "необеспечение условий договора (контракта)"};
    int graduates = 0, graduatesLeft = 0;
    for (const auto& k : read<dict::KartaRecord>().records) {
        SCOPED_TRACE(k.num.value());
        // An empty way of arrival marks a card that is not a graduate's, and such a card must not
        // carry a graduate's reason for leaving.
        if (k.pribyl.empty()) {
            EXPECT_TRUE(k.uvol_vypusk.empty());
            continue;
        }
        EXPECT_TRUE(arrived.count(u8(k.pribyl.view()))) << u8(k.pribyl.view());
        const std::string edu = u8(k.obraz[0].view());
        EXPECT_TRUE(edu == "высшее" || edu == "среднее") << edu;
        EXPECT_TRUE(groups.count(u8(k.prof[2].view())));
        // A graduate still in service must have been hired this year, one who left must have left
        // this year; the hiring date of the latter is not checked.
        if (k.data_uvol.isNull()) {
            ++graduates;
            EXPECT_EQ(yearOf(k.data_zap.dayNumber()), yearOf(today_));
        } else {
            ++graduatesLeft;
            EXPECT_EQ(yearOf(k.data_uvol.dayNumber()), yearOf(today_));
            EXPECT_TRUE(left.count(u8(k.uvol_vypusk.view())));
        }
    }
    EXPECT_GE(graduates, 1);
    EXPECT_GE(graduatesLeft, 1);
}

TEST_F(Demo, LeaveTotalsAndFamilyNumbers) {
    for (const auto& r : read<dict::OtpuskRecord>().records) {
        SCOPED_TRACE(r.num.value());
        EXPECT_EQ(r.sroks.value(), r.srok1.value() + r.srok2.value() + r.srok3.value());
        EXPECT_EQ(r.srok_itog.value(), r.srok.value() + r.sroks.value());
        // Both end days belong to the leave, hence the 1: from day 100 to day 127 it lasts 28
        // days.
        EXPECT_EQ(r.datak.dayNumber() - r.datan.dayNumber() + 1, r.srok_itog.value());
    }
    std::set<int64_t> members;
    const auto sostav = read<dict::SostavRecord>().records;
    // The second value of insert is false for a number already seen, so family members are
    // numbered uniquely across all employees, not just within one family.
    for (const auto& r : sostav) EXPECT_TRUE(members.insert(r.nums.value()).second);
    EXPECT_GT(sostav.size(), 0u);
}

TEST_F(Demo, TheSameSeedGivesTheSameFiles) {
    // Folder "a" comes from the suite's set-up, run without a seed. "b" repeats that command and
    // must match it, while "c" differs only in its seed and must not.
    const fs::path b = *root_ / "b", c = *root_ / "c";
    ASSERT_EQ(runTool("--count " + std::to_string(kCount) + " \"" + b.string() + "\""), 0);
    ASSERT_EQ(runTool("--count " + std::to_string(kCount) + " --seed 7 \"" + c.string() + "\""), 0);
    const fs::path a = *root_ / "a";
    for (const char* f : {"KARTA.QBF", "RABOTA.QBF", "TRUD.QBF", "ATTESTAT.QBF", "POSTT.QBF", "SOSTAV.QBF"}) {
        SCOPED_TRACE(f);
        const std::string da = dump(a / f);
        // Guards the comparison: two failed dumps could both be empty and would otherwise count as
        // equal.
        EXPECT_GT(da.size(), 100u);
        EXPECT_EQ(da, dump(b / f));
    }
    EXPECT_NE(dump(a / "KARTA.QBF"), dump(c / "KARTA.QBF"));
    std::ifstream pa(a / "photos" / "0001.bmp", std::ios::binary), pb(b / "photos" / "0001.bmp", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pa), {}), std::string(std::istreambuf_iterator<char>(pb), {}));
}

// Stands outside the fixture, as it needs no generated data, only the exit statuses: 1 for a
// folder that already holds a data file, 2 for arguments that cannot be used.
TEST(DemoTool, RefusesAFolderInUseAndBadCounts) {
    const fs::path dir = fs::temp_directory_path() / ("norvala_demo_cli_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "KARTA.QBF") << "the user's own file"; }
    // The writing stream closed at the end of its block above, so the text is on disk before the
    // tool looks into the folder. It is read back afterwards to show that the refusal left it
    // untouched.
    EXPECT_EQ(runTool("\"" + dir.string() + "\""), 1);
    std::ifstream in(dir / "KARTA.QBF");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
    const struct {
        const char* args;
        int status;
    } cases[] = {{"--count abc x", 2}, {"--count -5 x", 2}, {"--count", 2}, {"", 2}, {"--bogus x", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(runTool(c.args), c.status);
    }
    fs::remove_all(dir);
}

// The seniority of a period: days, months and years with the borrows.
TEST(DateDifference, TheBorrowsOfDaysAndMonths) {
    // The expected days borrow the length of the month in which the period starts. From 10.5.2000
    // to 5.5.2003 the days give 5 - 10 + 31 = 26, with May's 31; the months then give 5 - 5 - 1 +
    // 12 = 11, and the years 3 - 1 = 2. The two cases from 20.2 to 10.3 differ only by the leap
    // day: 19 days in 2004, 18 in 2001.
    const struct {
        int d1, m1, y1, d2, m2, y2;
        demo::Span want;
    } cases[] = {
        {1, 2, 2001, 1, 3, 2001, {0, 1, 0}},     {31, 1, 2001, 1, 3, 2001, {1, 1, 0}},
        {20, 2, 2004, 10, 3, 2004, {19, 0, 0}},  {10, 5, 2000, 5, 5, 2003, {26, 11, 2}},
        {20, 5, 2000, 10, 7, 2005, {21, 1, 5}},  {15, 3, 2000, 15, 3, 2003, {0, 0, 3}},
        {20, 2, 2001, 10, 3, 2001, {18, 0, 0}},  {15, 11, 2019, 10, 2, 2021, {25, 2, 1}},
        {1, 1, 2020, 31, 12, 2020, {30, 11, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.d1) + "." + std::to_string(c.m1) + "." + std::to_string(c.y1) + " - " +
                     std::to_string(c.d2) + "." + std::to_string(c.m2) + "." + std::to_string(c.y2));
        const demo::Span s = demo::dateDifference(dayNumber(c.d1, c.m1, c.y1), dayNumber(c.d2, c.m2, c.y2));
        EXPECT_EQ(s.days, c.want.days);
        EXPECT_EQ(s.months, c.want.months);
        EXPECT_EQ(s.years, c.want.years);
    }
    // An end of 0 stands for an open period and gives an empty span, in line with the zeros
    // expected of open periods in the employment history.
    EXPECT_EQ(demo::dateDifference(dayNumber(1, 1, 2020), 0), demo::Span{});
}

}  // namespace
