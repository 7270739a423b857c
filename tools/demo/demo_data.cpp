/*
 * Invents the staff of a hospital and writes it into the program's data files. generate sets up a
 * Generator whose run turns the staffing table into posts, hands out roles and posts, and builds
 * each employee's card and dependent rows in memory; only then are the reference lists, the
 * staffing and the staff written, and the occupied rates recounted. Random choices draw on one
 * Rng, so adding, dropping or moving a draw changes what is made after it. Dates count back from
 * the day of the run, so the output depends on that day as well as on the seed.
 */
#include "tools/demo/demo_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/records/records.h"
#include "employees/rules/seniority.h"
#include "staffing/recount.h"
#include "storage/memo.h"
#include "tools/demo/catalog.h"
#include "tools/demo/portrait.h"

namespace norvala::demo {

using dict::FileId;

// ---------------------------------------------------------------------------
// Dates

Span dateDifference(int32_t start, int32_t end) {
    // The employment history's own rule, so the demo's seniority is what
    // the program computes.
    const employees::Seniority s = employees::dateDifference(start, end);
    return Span{s.days, s.months, s.years};
}

namespace {

// Moves a date by whole years, back for a negative count. A 29 February that lands in a common
// year becomes the 28th: 29.02.2020 plus one year is 28.02.2021. Start from the original date each
// time, since the 29th does not come back once lost.
int32_t addYears(int32_t day, int years) {
    int d, m, y;
    splitDayNumber(day, d, m, y);
    y += years;
    if (m == 2 && d == 29 && !isLeapYear(y)) d = 28;
    return dayNumber(d, m, y);
}

int yearOfDay(int32_t day) { return yearOf(day); }

// ---------------------------------------------------------------------------
// A small deterministic generator (the same numbers on every platform).

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ^ 0x9E3779B97F4A7C15ull) {}
    // The SplitMix64 step: the state advances by a fixed odd constant and the result is a
    // scrambled copy of it. Unsigned 64-bit arithmetic wraps by definition, so the sequence
    // follows from the seed alone.
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // a..b inclusive.
    int range(int a, int b) {
        // An empty or one-value range returns a without drawing, so the number of draws depends on
        // the limits. Otherwise range(20, 30) adds a remainder of 0 to 10 to 20.
        if (b <= a) return a;
        return a + int(next() % uint64_t(b - a + 1));
    }
    int32_t day(int32_t a, int32_t b) { return b <= a ? a : a + int32_t(next() % uint64_t(b - a + 1)); }
    // Draws a number from 0 to 999999 and compares it with the share: 0.08 is met by draws below
    // 80000. One number is drawn even for a share of 0 or 1.
    bool chance(double p) { return double(next() % 1000000) < p * 1000000.0; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        // The list must not be empty, since the draw is divided by its size. The result refers
        // into the list and lives only as long as it does.
        return v[std::size_t(next() % v.size())];
    }
    template <class T>
    void shuffle(std::vector<T>& v) {
        // Swaps from the back, each place with a random one at or before it, so n elements take n
        // - 1 draws. std::shuffle would leave the order to the library's implementation.
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[std::size_t(next() % i)]);
    }

private:
    uint64_t s_;
};

// ---------------------------------------------------------------------------
// Texts into fields, in code page 1251; a text that does not fit is an
// error of the catalogue, not something to cut silently.

template <std::size_t N>
void put(FixedString<N>& f, std::string_view utf8) {
    // The length is checked after the conversion because N counts bytes of the code page: a
    // Cyrillic letter takes one there and two in UTF-8, so a five-letter Russian word needs 5
    // places, not 10.
    const std::string t = base::utf8ToCp1251(utf8);
    if (t.size() > N)
        throw std::logic_error("demo text longer than " + std::to_string(N) + " characters: " + std::string(utf8));
    f.assign(t);
}

std::string digits(Rng& r, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + r.range(0, 9));
    return s;
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An insurance number ###-###-### ## with its check number.
std::string insuranceNumber(Rng& r) {
    std::string d = digits(r, 9);
    // Changed before the sum is taken, so that the check number belongs to the digits actually
    // printed.
    if (d[0] == '0') d[0] = '1';
    int sum = 0;
    // The weights run from 9 for the first digit down to 1 for the last. For 112233445 the sum is
    // 9+8+14+12+15+12+12+8+5 = 95.
    for (int i = 0; i < 9; ++i) sum += (d[std::size_t(i)] - '0') * (9 - i);
    // A sum below 100 is the check number itself, 100 and 101 give 00, and a larger one is reduced
    // modulo 101. A remainder of 100 does not fit two digits and becomes 00 as well: 201 leaves
    // 100, hence 00.
    int check = sum < 100 ? sum : (sum == 100 || sum == 101) ? 0 : sum % 101;
    if (check == 100) check = 0;
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3) + " " + two(check);
}

// ---------------------------------------------------------------------------
// The staffing table in memory.

struct Post {
    // The four pointers refer into the catalogue's own lists and own nothing, so those lists must
    // stay in place while posts exist. Professions can therefore be compared by address.
    const Subdivision* sub;
    const Department* dept;
    const PostDef* def;
    const Profession* prof;
    int64_t bolNum = 0;
    int64_t numo = 0;
    bool head = false;  // a head of a department or of the hospital
};

// A text shorter than the prefix compares unequal and gives false, so no length test is needed
// first.
bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// Decided by the beginning of the post's name alone, with stems that cover the male and female
// endings. The answer raises the age and pay, adds leave, and keeps the post from graduates,
// part-timers and dismissed employees.
bool isHead(const std::string& post) {
    return startsWith(post, "Заведующ") || startsWith(post, "Главн") || startsWith(post, "Заместитель") ||
           startsWith(post, "Старшая");
}

// Matches the catalogue's names letter by letter, so a department or profession renamed there
// drops out of this list without an error. The result decides the working conditions of an
// appointment and the extra days of leave.
bool harmful(const Post& p) {
    const std::string d = p.dept->name;
    const std::string prof = p.prof->name;
    return d == "Отделение анестезиологии и реанимации" || d == "Рентгеновское отделение" ||
           d == "Патологоанатомическое отделение" || d == "Клинико-диагностическая лаборатория" ||
           prof == "Операционная медицинская сестра" || prof == "Врач-психиатр" || prof == "Врач-инфекционист";
}

// The junior staff and the other personnel are left out. Only these three groups get certificates
// and attestations, and part-timers are taken from them.
bool medical(Group g) { return g == Group::Doctor || g == Group::Pharmacist || g == Group::Middle; }

// ---------------------------------------------------------------------------
// One employee while it is being made.

struct Person {
    bool male = false;
    std::string fam, nom, per;  // UTF-8
    std::string fatherName;     // the first name the patronymic comes from
    int32_t birth = 0;
};

// A card and the rows that hang on it, tied together by the card's number, which every row
// repeats. Nothing here reaches a file until the whole staff has been made.
struct Employee {
    dict::KartaRecord card;
    std::string memo;  // UTF-8
    std::vector<dict::RabotaRecord> rabota;
    std::vector<dict::TrudRecord> trud;
    std::vector<dict::AttestatRecord> attestat;
    std::vector<dict::SostavRecord> sostav;
    std::vector<dict::PovyshRecord> povysh;
    std::vector<dict::PodgotRecord> podgot;
    std::vector<dict::SertifikRecord> sertifik;
    std::vector<dict::OtpuskRecord> otpusk;
};

// GraduateLeft: a graduate of last year dismissed this year.
enum class Role { Regular, PartTimer, Dismissed, Graduate, GraduateLeft, NewHire };

// Good for a single run: run appends to posts_, so a second call would double the staffing. The
// options and the summary are held by reference and must outlive the object.
class Generator {
public:
    Generator(const Options& o, Summary& s)
        : opt_(o), sum_(s), rng_(o.seed), today_(norvala::today()), year_(yearOfDay(today_)) {}

    void run(files::ThreadContext& ctx);

private:
    void buildStaffing();
    void assignPosts(const std::vector<Role>& roles, std::vector<const Post*>& posts);
    Person person(bool male, int32_t birthFrom, int32_t birthTo);
    void makeEmployee(int64_t num, Role role, const Post& post, bool dismissedThisYear, Employee& e);
    void history(Employee& e, const Person& p, const Post& post, int32_t careerStart, int32_t hire, int32_t end,
                 bool dismissed);
    void appointments(Employee& e, const Post& post, int32_t hire, int32_t end, Role role);
    void qualification(Employee& e, const Post& post, int32_t careerStart, int32_t end, int32_t diploma,
                       bool graduate);
    void leave(Employee& e, const Post& post, int32_t hire, int32_t end);
    void family(Employee& e, const Person& p, const std::string& semja);
    void photo(Employee& e, const Person& p, const Post& post);

    template <class R>
    void writeFile(files::ThreadContext& ctx, const std::vector<R>& records,
                   const std::vector<std::string>* memos = nullptr);
    void writeLookups(files::ThreadContext& ctx);

    const Options& opt_;
    Summary& sum_;
    Rng rng_;
    // Read once, so a run across midnight keeps to one date. It has to stay declared before year_,
    // because members are initialised in the order of declaration and year_ is computed from it.
    int32_t today_;
    int year_;
    // The assigned posts and the chains of appointments point into this vector, so it must not
    // grow after buildStaffing.
    std::vector<Post> posts_;
    std::vector<Employee> staff_;
    // Runs on across all employees, which keeps the number of a family member unique in the whole
    // file and not just within one family.
    int64_t nextMember_ = 1;
};

// Picks at random among the posts of one profession with the given head flag, leaving out avoid,
// which is compared by address. With no candidate it returns null and draws nothing.
const Post* findPost(const std::vector<Post>& posts, const Profession* prof, bool head, Rng& rng,
                     const Post* avoid) {
    std::vector<const Post*> c;
    for (const Post& p : posts)
        if (p.prof == prof && p.head == head && &p != avoid) c.push_back(&p);
    return c.empty() ? nullptr : rng.pick(c);
}

// Makes one entry per line of the staffing table, whatever its number of rates. Department numbers
// run on through the subdivisions and do not start again at 1, and posts with the same numbers
// stand next to each other, which the writing in run relies on.
void Generator::buildStaffing() {
    int64_t bol = 0, numo = 0;
    for (const Subdivision& s : staffingTable()) {
        ++bol;
        for (const Department& d : s.departments) {
            ++numo;
            for (const PostDef& p : d.posts)
                posts_.push_back({&s, &d, &p, &professionByName(p.profession), bol, numo, isHead(p.name)});
        }
    }
}

// In-service main-job employees fill the established rates in a random
// order (the rest stay vacant); part-timers and dismissed employees take any
// post; graduates start on a post that is not a head's.
void Generator::assignPosts(const std::vector<Role>& roles, std::vector<const Post*>& out) {
    // One slot per rate: a post with three rates is listed three times and can be given out three
    // times.
    std::vector<const Post*> slots;
    for (const Post& p : posts_)
        for (int i = 0; i < p.def->rates; ++i) slots.push_back(&p);
    rng_.shuffle(slots);
    out.assign(roles.size(), nullptr);
    // Takes the first acceptable slot, which is a random one after the shuffle, and removes it so
    // that the rate is not given twice. When none is left it draws from the whole table, going
    // beyond the rates; accept must therefore fit at least one post.
    auto take = [&](auto accept) -> const Post* {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (accept(*slots[i])) {
                const Post* p = slots[i];
                slots.erase(slots.begin() + std::ptrdiff_t(i));
                return p;
            }
        std::vector<const Post*> any;
        for (const Post& p : posts_)
            if (accept(p)) any.push_back(&p);
        return rng_.pick(any);
    };
    // The graduates choose first because they accept the fewest posts; after the others, the
    // suitable slots might be gone. One who left this year uses up a slot too.
    for (std::size_t i = 0; i < roles.size(); ++i)
        if (roles[i] == Role::Graduate || roles[i] == Role::GraduateLeft)
            out[i] = take([](const Post& p) {
                return !p.head && (p.prof->group == Group::Doctor || p.prof->group == Group::Middle) &&
                       p.prof->row != 84;
            });
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (out[i]) continue;
        if (roles[i] == Role::Regular || roles[i] == Role::NewHire)
            out[i] = take([](const Post&) { return true; });
    }
    // What remains are part-timers and the other dismissed. Their posts are drawn without using up
    // a slot, so they do not take a rate away from the main staff.
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (out[i]) continue;
        std::vector<const Post*> any;
        for (const Post& p : posts_)
            if (!p.head && (roles[i] != Role::PartTimer || medical(p.prof->group))) any.push_back(&p);
        out[i] = rng_.pick(any);
    }
}

// The patronymic comes from a father drawn for the purpose, in the form for the person's sex, and
// his first name is kept so that family can later add a father whose name matches it. The person's
// own first name is a separate draw.
Person Generator::person(bool male, int32_t birthFrom, int32_t birthTo) {
    Person p;
    p.male = male;
    const std::string fam = rng_.pick(surnames());
    const MaleName& father = rng_.pick(maleNames());
    p.fatherName = father.name;
    if (male) {
        p.fam = fam;
        p.nom = rng_.pick(maleNames()).name;
        p.per = father.patronymicMale;
    } else {
        p.fam = femaleSurname(fam);
        p.nom = rng_.pick(femaleNames());
        p.per = father.patronymicFemale;
    }
    p.birth = rng_.day(birthFrom, birthTo);
    return p;
}

void Generator::run(files::ThreadContext& ctx) {
    buildStaffing();
    const int n = opt_.employees;
    // Rounds to the nearest whole person. With 200 employees: 16 dismissed, 20 part-timers, 8
    // graduates and 6 new hires, which leaves 150 regular ones. From 10 employees on there is at
    // least one graduate, even where the share rounds to 0.
    auto share = [n](double f) { return int(std::lround(n * f)); };
    const int dismissed = share(0.08), part = share(0.10), graduates = std::max(n >= 10 ? 1 : 0, share(0.04)),
              newHires = share(0.03);
    // Half of the dismissed left this year; one or two of those were
    // graduates of last year.
    const int dismissedThisYear = (dismissed + 1) / 2;
    // Cannot exceed the number who left this year, so with nobody dismissed it is 0. Of 16
    // dismissed, 8 left this year and 2 of those are graduates.
    const int graduatesLeft = std::min(dismissedThisYear, dismissed >= 4 ? 2 : 1);
    std::vector<Role> roles(std::size_t(n), Role::Regular);
    std::size_t at = 0;
    for (int i = 0; i < graduatesLeft && at < roles.size(); ++i) roles[at++] = Role::GraduateLeft;
    // Starts at graduatesLeft because those already placed count among the dismissed; the total
    // stays at dismissed.
    for (int i = graduatesLeft; i < dismissed && at < roles.size(); ++i) roles[at++] = Role::Dismissed;
    for (int i = 0; i < part && at < roles.size(); ++i) roles[at++] = Role::PartTimer;
    for (int i = 0; i < graduates && at < roles.size(); ++i) roles[at++] = Role::Graduate;
    for (int i = 0; i < newHires && at < roles.size(); ++i) roles[at++] = Role::NewHire;
    // The roles were laid out in blocks; mixing them spreads them over the personnel numbers.
    rng_.shuffle(roles);
    std::vector<const Post*> assigned;
    assignPosts(roles, assigned);

    // The graduates who left already count towards this year's quota. The first ordinary
    // dismissals met in the loop fill the rest, 6 in the example of 200, and later ones fall in
    // earlier years.
    int leftThisYear = graduatesLeft;
    staff_.resize(std::size_t(n));
    // Relative to the working directory, and needed before the loop, since each employee's picture
    // is written while the employee is being made.
    std::filesystem::create_directories("photos");
    for (int i = 0; i < n; ++i) {
        const Role role = roles[std::size_t(i)];
        bool thisYear = role == Role::GraduateLeft;
        if (role == Role::Dismissed && leftThisYear < dismissedThisYear) {
            thisYear = true;
            ++leftThisYear;
        }
        makeEmployee(i + 1, role, *assigned[std::size_t(i)], thisYear, staff_[std::size_t(i)]);
    }

    writeLookups(ctx);

    std::vector<dict::BolnicaRecord> bolnica;
    std::vector<dict::OtdeleniRecord> otdeleni;
    std::vector<dict::PosttRecord> postt;
    for (const Post& p : posts_) {
        // A new record starts whenever the number differs from that of the last one, which works
        // because posts_ is grouped. A subdivision or department without posts gets no record.
        if (bolnica.empty() || bolnica.back().num.value() != p.bolNum) {
            dict::BolnicaRecord b;
            b.num.set(p.bolNum);
            put(b.nom, p.sub->name);
            bolnica.push_back(b);
        }
        if (otdeleni.empty() || otdeleni.back().numo.value() != p.numo) {
            dict::OtdeleniRecord o;
            o.num.set(p.bolNum);
            o.numo.set(p.numo);
            put(o.nom, p.dept->name);
            otdeleni.push_back(o);
        }
        dict::PosttRecord r;
        r.numo.set(p.numo);
        put(r.nom, p.def->name);
        // The field is a single byte, so a post may have at most 255 rates.
        r.kol = uint8_t(p.def->rates);
        postt.push_back(r);
    }
    writeFile(ctx, bolnica);
    writeFile(ctx, otdeleni);
    writeFile(ctx, postt);

    std::vector<dict::KartaRecord> karta;
    std::vector<std::string> memos;
    std::vector<dict::RabotaRecord> rabota;
    std::vector<dict::TrudRecord> trud;
    std::vector<dict::AttestatRecord> attestat;
    std::vector<dict::SostavRecord> sostav;
    std::vector<dict::PovyshRecord> povysh;
    std::vector<dict::PodgotRecord> podgot;
    std::vector<dict::SertifikRecord> sertifik;
    std::vector<dict::OtpuskRecord> otpusk;
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    // Walking the staff in order keeps the rows of each file sorted by personnel number, and
    // memos[i] stays the note of karta[i], as writeFile expects.
    for (const Employee& e : staff_) {
        karta.push_back(e.card);
        memos.push_back(e.memo);
        append(rabota, e.rabota);
        append(trud, e.trud);
        append(attestat, e.attestat);
        append(sostav, e.sostav);
        append(povysh, e.povysh);
        append(podgot, e.podgot);
        append(sertifik, e.sertifik);
        append(otpusk, e.otpusk);
    }
    writeFile(ctx, karta, &memos);
    writeFile(ctx, rabota);
    writeFile(ctx, trud);
    writeFile(ctx, attestat);
    writeFile(ctx, sostav);
    writeFile(ctx, povysh);
    writeFile(ctx, podgot);
    writeFile(ctx, sertifik);
    writeFile(ctx, otpusk);
    // The reduced card and the plan stay empty (the program fills neither
    // from here), but exist, so every file of the folder is there.
    writeFile(ctx, std::vector<dict::Ka2Record>{});
    writeFile(ctx, std::vector<dict::UchebaRecord>{});

    // Comes last because it is given only the context and has to work from what is in the files.
    const staffing::RecountResult rc = staffing::recountOccupiedRates(ctx);
    if (!rc.complete) throw std::runtime_error("the recount of occupied rates failed");
}

// ---------------------------------------------------------------------------

void Generator::makeEmployee(int64_t num, Role role, const Post& post, bool dismissedThisYear, Employee& e) {
    // Fixes the dates first, then fills the card from top to bottom, and leaves the dependent rows
    // to the helpers called near the end.
    const Profession& prof = *post.prof;
    const Group g = prof.group;
    const bool graduateLeft = role == Role::GraduateLeft;
    const bool graduate = role == Role::Graduate || graduateLeft;
    const bool dismissed = role == Role::Dismissed || graduateLeft;
    const bool male = rng_.chance(post.def->maleShare);
    const int32_t jan1 = dayNumber(1, 1, year_);

    // Dismissal, hiring and the start of the career, from today backwards.
    int32_t end = today_, dismissal = 0;
    // From here on end is the last day that counts for the employee: the dismissal, or today for
    // those in service. This year's dismissals lie between 1 January and yesterday; on 1 January
    // itself the range shrinks to that day. The others lie in the six years before.
    if (dismissed) {
        dismissal = dismissedThisYear ? rng_.day(jan1, std::max(jan1, today_ - 1))
                                      : rng_.day(addYears(jan1, -6), jan1 - 1);
        end = dismissal;
    }
    int minAge = 20, maxAge = 62;
    switch (g) {
        case Group::Doctor: minAge = 26, maxAge = 66; break;
        case Group::Pharmacist: minAge = 23, maxAge = 62; break;
        case Group::Middle: minAge = 20, maxAge = 62; break;
        case Group::Junior: minAge = 19, maxAge = 60; break;
        case Group::Other: minAge = 22, maxAge = 63; break;
    }
    // Applied after the group's limits, so a head doctor is at least 38.
    if (post.head) minAge += 12;
    int32_t hire;
    if (graduate) {
        const int age = g == Group::Doctor ? 24 : 20;
        // Replaces the limits of the group: a graduate is 24 or 25 as a doctor and 20 or 21
        // otherwise.
        minAge = age, maxAge = age + 1;
    }
    // Both ages are meant as of end. With end on 1 March 2024 and ages 26 to 66, the birthday
    // falls between 2 March 1957 and 1 March 1998: the oldest would turn 67 the next day, the
    // youngest turns 26 on that day.
    const Person p = person(male, addYears(end, -maxAge - 1) + 1, addYears(end, -minAge));
    // School ends at 17; a college two years later, a university five or six.
    const int studyYears = g == Group::Doctor ? 23 : g == Group::Pharmacist ? 22 : g == Group::Middle ? 19
                           : *prof.base                                  ? 22
                                                                         : 17;
    // The diploma at the end of June of the last year of study.
    int32_t diploma = dayNumber(rng_.range(20, 30), 6, yearOfDay(addYears(p.birth, studyYears)));
    // For doctors, 400 days leave room for an internship of about a year; the others begin within
    // two months of the diploma.
    int32_t careerStart = g == Group::Doctor ? diploma + 400 : diploma + rng_.range(20, 60);
    // For graduates the order is turned round: the hiring is drawn first and the diploma counted
    // back from it, replacing the one derived from the birthday. With the career starting on the
    // day of hiring, history finds no room for earlier jobs.
    if (role == Role::Graduate) {
        hire = rng_.day(jan1, today_);
        // Doctors come after their internship, the others straight from school.
        diploma = g == Group::Doctor ? hire - rng_.range(380, 420) : hire - rng_.range(20, 60);
        careerStart = hire;
    } else if (graduateLeft) {
        // Hired in July to September of last year, so the dismissal this year always falls after
        // the hiring.
        hire = rng_.day(dayNumber(1, 7, year_ - 1), dayNumber(30, 9, year_ - 1));
        diploma = g == Group::Doctor ? hire - rng_.range(380, 420) : hire - rng_.range(20, 60);
        careerStart = hire;
    } else if (role == Role::NewHire) {
        hire = rng_.day(jan1, today_);
        // Moves the career back to at least 400 days before the hiring, so that even a young
        // newcomer can have worked elsewhere.
        careerStart = std::min(careerStart, hire - 400);
    } else {
        // The 380 days are more than a year, so a regular employee in service never counts as
        // hired this year. A dismissed one has served at least 200 days.
        const int32_t latest = dismissed ? end - 200 : end - 380;
        // When the career would begin after latest, both limits are the same and the hiring is set
        // to latest; the next line then pulls the career back to it, keeping careerStart no later
        // than hire.
        hire = rng_.day(std::min(careerStart, latest), latest);
        if (hire < careerStart) careerStart = hire;
    }
    if (dismissal && dismissal <= hire) dismissal = end = hire + 30;

    dict::KartaRecord& k = e.card;
    k.num.set(num);
    put(k.fam, p.fam);
    put(k.nom, p.nom);
    put(k.per, p.per);
    k.datr.setDayNumber(p.birth);
    put(k.mesto, rng_.pick(birthPlaces()));
    put(k.gragd, rng_.chance(0.95) ? "Российская Федерация" : rng_.pick(lookupValues("GRAGD")));
    k.pol = male ? 1 : 0;
    {
        // The list holds pairs, the male form before the female one. Pair 3 for a woman is entry 3
        // * 2 + 1 = 7. Pair 0 is taken in 85 of 100 cases and the other pairs share the rest, so
        // the list needs an even length and this order.
        const auto& naci = lookupValues("NACI");
        const std::size_t pair = rng_.chance(0.85) ? 0 : std::size_t(rng_.range(1, int(naci.size() / 2) - 1));
        put(k.naci, naci[pair * 2 + (male ? 0 : 1)]);
    }

    // Education.
    const bool higher = g == Group::Doctor || g == Group::Pharmacist ||
                        (g == Group::Other && *prof.base && std::string(prof.name) != "Заведующий хозяйством");
    // The housekeeping manager belongs here whatever base the catalogue gives, which is why the
    // test for higher education leaves that profession out by name.
    const bool middleSchool = g == Group::Middle || std::string(prof.name) == "Заведующий хозяйством" ||
                              std::string(prof.name) == "Повар" || std::string(prof.name) == "Электромонтер";
    if (higher) {
        put(k.obraz[0], "высшее");
        static const std::vector<std::string> med = {
            "Тверская государственная медицинская академия", "Тверской государственный медицинский университет",
            "Смоленская государственная медицинская академия", "Ярославская государственная медицинская академия",
            "Первый МГМУ им. И.М. Сеченова"};
        static const std::vector<std::string> pharm = {"Пятигорская фармацевтическая академия",
                                                       "Санкт-Петербургская химико-фармацевтическая академия"};
        static const std::vector<std::string> other = {"Тверской государственный университет",
                                                       "Тверской государственный технический университет",
                                                       "Тверская государственная сельскохозяйственная академия"};
        put(k.mesto_ucheby[0], rng_.pick(g == Group::Doctor ? med : g == Group::Pharmacist ? pharm : other));
        put(k.diplom, (yearOfDay(diploma) < 2000 ? "ЦВ " : yearOfDay(diploma) < 2012 ? "ВСГ " : "107704 ") +
                          digits(rng_, 7));
        if (g == Group::Doctor) {
            // Not just a text on the card: qualification reads it back to choose between 24 and 11
            // months of postgraduate training.
            const bool ord = rng_.chance(0.35);
            put(k.obraz[1], ord ? "ординатура" : "интернатура");
            put(k.mesto_ucheby[1], "Тверская государственная медицинская академия");
        }
    } else if (middleSchool) {
        put(k.obraz[0], "среднее");
        static const std::vector<std::string> colleges = {"Тверской медицинский колледж", "Ржевский медицинский колледж",
                                                          "Вышневолоцкий медицинский колледж",
                                                          "Кашинский медицинский колледж"};
        static const std::vector<std::string> tech = {"Тверской политехнический колледж",
                                                      "Тверской колледж сервиса и туризма"};
        put(k.mesto_ucheby[0], rng_.pick(g == Group::Middle ? colleges : tech));
        put(k.diplom, (yearOfDay(diploma) < 1995 ? "ЗТ " : "СБ ") + digits(rng_, 7));
    } else {
        put(k.obraz[0], rng_.chance(0.8) ? "среднее общее" : "основное общее");
        put(k.mesto_ucheby[0], "МОУ СОШ № " + std::to_string(rng_.range(1, 53)) + " г. Твери");
        put(k.diplom, "аттестат " + digits(rng_, 2) + " АБ " + digits(rng_, 7));
    }
    k.datd.setDayNumber(diploma);
    if (medical(g) && rng_.chance(0.12)) {
        put(k.obraz[2], rng_.chance(0.5) ? "переподготовка" : "курсы");
        put(k.mesto_ucheby[2], "Тверской государственный медицинский университет");
    }
    put(k.prof[0], prof.name);
    put(k.kod_prof[0], prof.code);
    if (g == Group::Doctor && rng_.chance(0.12)) {
        const Profession& second = professionByName(rng_.chance(0.5) ? "Врач ультразвуковой диагностики"
                                                                      : "Врач функциональной диагностики");
        // Both references lead into the catalogue, so equal addresses mean the same profession;
        // nobody gets the main profession a second time.
        if (&second != &prof) {
            put(k.prof[1], second.name);
            put(k.kod_prof[1], second.code);
        }
    } else if (g == Group::Middle && rng_.chance(0.08)) {
        const Profession& second = professionByName("Медицинская сестра по массажу");
        if (&second != &prof) {
            put(k.prof[1], second.name);
            put(k.kod_prof[1], second.code);
        }
    }
    // Elements 2 and 3 belong to the specialty of the diploma: its name, with the code beside it,
    // and then its group of form 50. Without a base all of them stay empty.
    if (*prof.base) {
        const Specialty& s = specialtyByName(prof.base);
        put(k.prof[2], s.name);
        put(k.kod_prof[2], s.code);
        put(k.prof[3], s.group50);
    }
    put(k.kvalif, prof.qualification);
    k.trud[0] = g == Group::Doctor && rng_.chance(0.12) ? 1 : 0;
    k.trud[1] = g == Group::Doctor && rng_.chance(0.03) ? 1 : 0;

    // Family status, passport, address.
    const int age = dateDifference(p.birth, today_).years;
    std::string semja;
    {
        // One draw is compared with rising limits. At 50 they are 0.70 married, 0.82 divorced and
        // 0.87 widowed, and the rest is single. Where the age condition fails the draw falls
        // through to single, as 0.85 does at 40.
        const double married = age < 24 ? 0.2 : age < 30 ? 0.55 : 0.7;
        const double x = double(rng_.range(0, 999)) / 1000.0;
        if (x < married) semja = male ? "женат" : "замужем";
        else if (x < married + 0.12 && age >= 25) semja = male ? "разведен" : "разведена";
        else if (x < married + 0.17 && age >= 45) semja = male ? "вдовец" : "вдова";
        else semja = male ? "холост" : "не замужем";
    }
    // family compares this text word for word to decide on a spouse and children, so the wordings
    // must be changed in both places.
    put(k.semja, semja);
    // The passport dates from the latest of the birthdays 14, 20 and 45 that lies more than 90
    // days back. The margin covers the up to 60 days added below: someone who turned 45 two months
    // ago still carries the one from 20.
    int32_t issued = addYears(p.birth, 14);
    if (addYears(p.birth, 45) < today_ - 90) issued = addYears(p.birth, 45);
    else if (addYears(p.birth, 20) < today_ - 90) issued = addYears(p.birth, 20);
    issued = std::min(today_ - 1, issued + rng_.range(3, 60));
    put(k.pase, "28 " + two(yearOfDay(issued) % 100) + " " + digits(rng_, 6));
    put(k.pase_vyd, rng_.pick(lookupValues("PASE")));
    k.pase_dat.setDayNumber(issued);
    const bool village = rng_.chance(0.1);
    const std::string house = ", д. " + std::to_string(rng_.range(1, 120));
    const std::string home = village ? rng_.pick(villages()) + house
                                     : "г. Тверь, " + rng_.pick(streets()) + house + ", кв. " +
                                           std::to_string(rng_.range(1, 180));
    put(k.adres[0], home);
    // In four cases out of five the second address repeats the first; otherwise it is a fresh one
    // in the city.
    put(k.adres[1], rng_.chance(0.8) ? home
                                     : "г. Тверь, " + rng_.pick(streets()) + ", д. " +
                                           std::to_string(rng_.range(1, 90)) + ", кв. " +
                                           std::to_string(rng_.range(1, 150)));
    put(k.telefon, rng_.chance(0.85) ? "8-9" + digits(rng_, 2) + "-" + digits(rng_, 3) + "-" + digits(rng_, 2) +
                                           "-" + digits(rng_, 2)
                                     : "(4822) " + digits(rng_, 2) + "-" + digits(rng_, 2) + "-" + digits(rng_, 2));
    k.data_zap.setDayNumber(hire);
    put(k.strach, insuranceNumber(rng_));

    // Military registration of the men.
    if (male) {
        // Ranks are chosen by position: 7 to 9, or up to 11 for heads, among doctors and
        // pharmacists, and 0 to 5 for the rest. The list needs at least 12 entries, and reordering
        // it changes who gets what. The list of fitness below needs three.
        const auto& ranks = lookupValues("ZVANIE");
        if (g == Group::Doctor || g == Group::Pharmacist) {
            put(k.zvanie, ranks[std::size_t(rng_.range(7, post.head ? 11 : 9))]);
            put(k.vus, "9" + digits(rng_, 2) + "00" + std::to_string(rng_.range(1, 5)));
        } else {
            put(k.zvanie, ranks[std::size_t(rng_.range(0, 5))]);
            put(k.vus, std::to_string(rng_.range(100, 899)) + "00" + std::to_string(rng_.range(1, 9)));
        }
        const auto& fit = lookupValues("GODEN");
        put(k.goden, fit[std::size_t(rng_.chance(0.7) ? 0 : rng_.range(1, 2))]);
        put(k.voenkomat, rng_.pick(lookupValues("VOENKOMA")));
        put(k.spesuchet, post.head ? "состоит" : "нет");
    }

    static const std::vector<std::string> awards = {
        "Отличник здравоохранения", "Почетная грамота Минздрава России", "Заслуженный врач РФ",
        "Почетная грамота губернатора", "Ветеран труда", "Благодарность главного врача"};
    // Only after ten full years of service; the years are tested first, so the others use no draw
    // here.
    if (dateDifference(hire, end).years >= 10 && rng_.chance(0.25)) {
        std::string a = rng_.pick(awards);
        if (a == "Заслуженный врач РФ" && g != Group::Doctor) a = "Отличник здравоохранения";
        put(k.nagrada, a);
    }
    k.dop_mash[0] = rng_.chance(0.08) ? 1 : 0;
    k.dop_mash[1] = rng_.chance(g == Group::Junior ? 0.2 : 0.75) ? 1 : 0;
    k.dop_mash[2] = rng_.chance(0.03) ? 1 : 0;
    // A driver by profession has a licence without a draw, because the comparison comes first.
    const bool drives = std::string(prof.name) == "Водитель автомобиля" || rng_.chance(male ? 0.6 : 0.3);
    k.dop_mash[3] = drives ? 1 : 0;
    if (drives) put(k.prava, std::string(prof.name) == "Водитель автомобиля" ? "B, C, D" : rng_.chance(0.8) ? "B" : "B, C");

    if (dismissed) {
        k.data_uvol.setDayNumber(dismissal);
        static const std::vector<std::string> reasons = {"высвобождением", "уходом на пенсию",
                                                         "по собственному желанию", "др. причины"};
        // The employee's own wish takes 55 of 100 cases outright and a quarter of the rest. The
        // two lines after it fit the reason to the age: no retirement below 55, and from 60 on
        // mostly retirement. Their order does not matter, as the ages do not overlap.
        std::string reason = rng_.chance(0.55) ? reasons[2] : rng_.pick(reasons);
        if (reason == reasons[1] && age < 55) reason = reasons[2];
        if (age >= 60 && rng_.chance(0.7)) reason = reasons[1];
        put(k.prichina_uvol, reason);
        put(k.prikaz_uvol, std::to_string(rng_.range(10, 480)) + "-к");
        // The order is signed up to three days ahead, but not before the day of hiring.
        k.data_prikaz_uvol.setDayNumber(std::max(hire, dismissal - rng_.range(0, 3)));
        if (graduateLeft)
            put(k.uvol_vypusk, rng_.chance(0.5) ? "по причинам предусмотренным законом"
                                                : "необеспечение условий договора (контракта)");
    }
    if (graduate) {
        static const std::vector<std::string> arrived = {
            "самостоятельно", "с направлением службы занятости населения",
            "с удостоверением о направлении на работу", "по договорам (контрактам)"};
        put(k.pribyl, rng_.chance(0.4) ? arrived[0] : rng_.pick(arrived));
    }
    k.sovmestitel = role == Role::PartTimer ? 1 : 0;

    static const std::vector<std::string> notes = {
        "Член профсоюза.", "Донор крови.", "Член профсоюза. Наставник молодых специалистов.",
        "Имеет ребенка-инвалида, дополнительные выходные дни.", "Председатель совета медицинских сестер.",
        "Прошел(а) обучение по охране труда.", "Член аттестационной комиссии больницы."};
    if (rng_.chance(0.3)) e.memo = rng_.pick(notes);

    // The card has to be filled this far before the helpers run: history copies the reason for
    // dismissal from it, and qualification reads the kind of postgraduate training. Both history
    // and the others take the personnel number from it.
    history(e, p, post, careerStart, hire, end, dismissed);
    appointments(e, post, hire, end, role);
    qualification(e, post, careerStart, end, diploma, graduate);
    leave(e, post, hire, end);
    family(e, p, semja);
    photo(e, p, post);

    ++sum_.employees;
    if (dismissed) ++sum_.dismissed;
    // Someone hired and dismissed is counted only among the dismissed; the counters for hiring and
    // graduates take in those in service alone.
    if (dismissed && yearOfDay(dismissal) == year_) ++sum_.dismissedThisYear;
    if (role == Role::PartTimer) ++sum_.partTimers;
    if (!dismissed && yearOfDay(hire) == year_) ++sum_.hiredThisYear;
    if (!dismissed && graduate) ++sum_.graduates;
}

// The periods of work before this hospital (with gaps between some of
// them) and the period here, open while the employee is in service; then
// the marks as the employment history list sets them.
void Generator::history(Employee& e, const Person&, const Post& post, int32_t careerStart, int32_t hire,
                        int32_t end, bool dismissed) {
    const Profession& prof = *post.prof;
    const int64_t num = e.card.num.value();
    // A period with to equal to 0 is still open.
    struct Period {
        int32_t from, to;
        std::string place, nom, code, reason;
    };
    std::vector<Period> periods;
    static const std::vector<std::string> medPlaces = {
        "ГБУЗ «Областная клиническая больница»", "ГБУЗ «Городская клиническая больница № 6»",
        "ГБУЗ «Ржевская центральная районная больница»", "ГБУЗ «Городская поликлиника № 3»",
        "ГБУЗ «Детская городская клиническая больница № 1»", "ГБУЗ «Станция скорой медицинской помощи»",
        "ООО «Медицинский центр «Здоровье»", "ГБУЗ «Конаковская ЦРБ»", "ФГБУЗ «Клиническая больница № 8 ФМБА»"};
    static const std::vector<std::pair<std::string, std::string>> otherJobs = {
        {"ООО «Тверьторг»", "Продавец"}, {"ОАО «Тверской вагоностроительный завод»", "Контролер ОТК"},
        {"МУП «Тверьгорэлектро»", "Оператор"}, {"ООО «Агроторг»", "Кассир"},
        {"ГКУ «Центр социальной поддержки населения»", "Специалист"}};
    static const std::vector<std::string> reasons = {
        "по собственному желанию", "перевод в другое учреждение", "в связи с переездом",
        "сокращение штата", "окончание срочного трудового договора"};
    // The beginning of the period that follows in time. The loop goes backwards from the hiring
    // and adds up to three earlier jobs, each ending before t.
    int32_t t = hire;
    for (int k = 0; k < 3; ++k) {
        // About 60 of 100 gaps are short, 12 lie between 28 and 33 days, on both sides of the
        // limit of 30 used for the marks below, and 28 are longer, up to 700 days.
        const int gap = rng_.chance(0.6) ? rng_.range(1, 20) : rng_.chance(0.3) ? rng_.range(28, 33)
                                                                                : rng_.range(34, 700);
        const int32_t to = t - gap;
        // A job lasts from 300 days to eight years but cannot begin before the career does. If
        // that cuts it below 180 days, the career is used up and no further job is added; for
        // graduates this happens at the first try.
        const int32_t from = std::max(careerStart, to - rng_.range(300, 8 * 365));
        if (to - from < 180) break;
        Period pd;
        pd.from = from;
        pd.to = to;
        // Medical staff had the same profession in another medical institution and use no draw for
        // this test; of the others, half did something else.
        if (medical(prof.group) || rng_.chance(0.5)) {
            pd.place = rng_.pick(medPlaces);
            pd.nom = prof.name;
            pd.code = prof.code;
        } else {
            const auto& j = rng_.pick(otherJobs);
            pd.place = j.first;
            pd.nom = j.second;
        }
        pd.reason = rng_.pick(reasons);
        periods.push_back(pd);
        t = from;
    }
    // This hospital.
    Period here{hire, dismissed ? end : 0, "ГБУЗ «Городская клиническая больница № 1» г. Твери", prof.name,
                prof.code, dismissed ? base::cp1251ToUtf8(e.card.prichina_uvol.str()) : ""};
    // The reason was turned back into UTF-8 because put converts from UTF-8 once more when the row
    // is filled.
    periods.push_back(here);
    // Earliest first. The marking below walks the rows from the end and takes them to be in this
    // order.
    std::sort(periods.begin(), periods.end(), [](const Period& a, const Period& b) { return a.from < b.from; });
    for (const Period& pd : periods) {
        dict::TrudRecord r;
        r.num.set(num);
        r.datan.setDayNumber(pd.from);
        r.datak.setDayNumber(pd.to);
        put(r.mesto, pd.place);
        put(r.nom, pd.nom);
        put(r.kod_prof, pd.code);
        put(r.prichina, pd.reason);
        const Span s = dateDifference(pd.from, pd.to);
        r.stagd.set(s.days);
        r.stagm.set(s.months);
        r.stagg.set(s.years);
        e.trud.push_back(r);
    }
    // The marks, latest start first: IND on the latest finished period,
    // IND1 from the first gap of more than 30 days backwards.
    int last = 1, broken = 0;
    // The start of the next later period, 0 while there is none. The gap is g minus the end of the
    // earlier period: if the later one starts on day 1000 and the earlier ended on day 985, it is
    // 15.
    int32_t g = 0;
    for (auto it = e.trud.rbegin(); it != e.trud.rend(); ++it) {
        dict::TrudRecord& r = *it;
        const int32_t to = r.datak.dayNumber();
        if (g != 0) {
            const int32_t gap = g - to;
            // A short gap inherits broken, so the mark stays 0 up to the first long gap and is 1
            // for the periods before it. A gap of exactly 30 days meets neither condition and
            // leaves the mark as it was.
            if (gap < 30) r.ind1 = uint8_t(broken);
            if (gap > 30) broken = 1, r.ind1 = 1;
        }
        // An open period still serves as the neighbour for the gap of the one before it, but it
        // does not use up last, so IND goes to the latest period that has ended.
        if (to == 0) {
            g = r.datan.dayNumber();
            r.ind1 = 0;  // open periods are never written by the marking
            continue;
        }
        // last is 1 for the first finished period met and 0 afterwards, so only one row carries
        // the mark.
        r.ind = uint8_t(last);
        g = r.datan.dayNumber();
        last = 0;
    }
}

void Generator::appointments(Employee& e, const Post& post, int32_t hire, int32_t end, Role role) {
    const int64_t num = e.card.num.value();
    const int years = dateDifference(hire, end).years;
    int count = 1;
    // Under two full years there is only the hiring; from two years on one transfer is possible,
    // from six years on two.
    if (years >= 2) count += rng_.range(0, years >= 6 ? 2 : 1);
    // Dates: the hiring, then transfers in order, at least half a year apart.
    std::vector<int32_t> dates = {hire};
    for (int i = 1; i < count; ++i) {
        // A transfer comes at least 180 days after the previous date and 60 days before the end;
        // when that leaves no room, the list stays shorter than count.
        const int32_t from = dates.back() + 180, to = end - 60;
        if (to <= from) break;
        // The upper limit is half the remaining time plus 200 days, which leaves room for another
        // transfer. Hired on day 0 with the end on day 3000, the first falls between day 180 and
        // day 180 + 1380 + 200 = 1760.
        dates.push_back(rng_.day(from, std::min(to, from + (to - from) / 2 + 200)));
    }
    // Posts: the last one is the current post; before it a post of the same
    // profession (not a head's), or of the same staff group.
    std::vector<const Post*> chain(dates.size(), &post);
    // Fills every place but the last, which already holds the current post. With no other post of
    // the profession or the group, the current one is repeated, so no entry is null.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const Post* earlier = findPost(posts_, post.prof, false, rng_, &post);
        if (!earlier) {
            std::vector<const Post*> same;
            for (const Post& p : posts_)
                if (p.prof->group == post.prof->group && !p.head && &p != &post) same.push_back(&p);
            earlier = same.empty() ? &post : rng_.pick(same);
        }
        chain[i] = earlier;
    }
    // The grounds are taken by position: 0 to 2 for a hiring, 3 and 4 for a move within the
    // department, 5 for another department and 6 for becoming a head. The list needs at least
    // seven entries in this order.
    const auto& grounds = lookupValues("OSNOVA");
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const Post& p = *chain[i];
        const Profession& prof = *p.prof;
        dict::RabotaRecord r;
        r.num.set(num);
        r.data.setDayNumber(dates[i]);
        std::string ground;
        if (i == 0)
            ground = role == Role::PartTimer ? grounds[1] : role == Role::Graduate ? grounds[2] : grounds[0];
        else
            ground = p.dept == chain[i - 1]->dept ? grounds[std::size_t(rng_.range(3, 4))] : grounds[5];
        if (p.head && i > 0) ground = grounds[6];
        put(r.osnova, ground);
        r.data_pr.setDayNumber(dates[i] - rng_.range(0, 4));
        put(r.num_pr, std::to_string(rng_.range(1, 480)) + "-к");
        put(r.strukt, p.sub->name);
        put(r.otdelenie, p.dept->name);
        put(r.prof, prof.name);
        std::string cat;
        switch (prof.group) {
            case Group::Doctor: cat = "Врачи"; break;
            // The rows from 135 on count as middle staff although their group is Pharmacist.
            case Group::Pharmacist: cat = prof.row >= 135 ? "Средний медперсонал" : "Провизоры"; break;
            case Group::Middle: cat = "Средний медперсонал"; break;
            case Group::Junior: cat = "Младший медперсонал"; break;
            case Group::Other: cat = "Прочий персонал"; break;
        }
        if (p.head && p.dept->name == std::string("Администрация")) cat = "Руководители";
        put(r.kategor, cat);
        int grade = 0, low = 0, high = 0;
        switch (prof.group) {
            case Group::Doctor: grade = rng_.range(13, 16), low = 42000, high = 68000; break;
            case Group::Pharmacist: grade = rng_.range(10, 14), low = 30000, high = 45000; break;
            case Group::Middle: grade = rng_.range(8, 11), low = 26000, high = 38000; break;
            case Group::Junior: grade = rng_.range(2, 4), low = 17000, high = 21000; break;
            case Group::Other: grade = rng_.range(4, 12), low = 18000, high = 40000; break;
        }
        // Raises the pay range together with the grade, which stops at 18. It has to come before
        // both are stored below.
        if (p.head) grade = std::min(18, grade + 2), low += 12000, high += 20000;
        r.razrad.set(grade);
        // Drawn in steps of 50 and stored in hundredths: 42000 / 50 = 840, and 840 * 5000 =
        // 4200000, which is 42000.00.
        r.tarif.setScaled(int64_t(rng_.range(low / 50, high / 50)) * 5000);
        put(r.uslovie, harmful(p) ? "вредные" : "нормальные");
        put(r.sootvetstvei, rng_.chance(0.97) ? "да" : "нет");
        r.numo.set(p.numo);
        r.str.set(prof.row);
        put(r.dolgnost, p.def->name);
        r.ind = i + 1 == dates.size() ? 1 : 0;
        e.rabota.push_back(r);
    }
    // The card repeats the latest appointment, so the two must agree. There is always one, since
    // the list of dates starts with the hiring.
    const dict::RabotaRecord& latest = e.rabota.back();
    e.card.post = latest.dolgnost;
    e.card.strukt = latest.strukt;
    e.card.otdelenie = latest.otdelenie;
    e.card.str = latest.str;
    e.card.proff = latest.prof;
}

// Postgraduate training, certificates every five years with the training
// before each, and attestations for a category; some renewals were missed
// (overdue), and the latest ones are of every age, so some expire soon.
void Generator::qualification(Employee& e, const Post& post, int32_t careerStart, int32_t end, int32_t diploma,
                              bool graduate) {
    const Profession& prof = *post.prof;
    const int64_t num = e.card.num.value();
    // Without a clinical specialty there are no trainings, certificates or attestations, and the
    // matching dates on the card stay unset.
    if (!medical(prof.group) || !*prof.clinical) return;
    const Specialty& spec = specialtyByName(prof.clinical);
    const bool doctor = prof.group == Group::Doctor;
    static const std::vector<std::string> academies = {
        "Тверской государственный медицинский университет", "РМАНПО Минздрава России, г. Москва",
        "Северо-Западный ГМУ им. И.И. Мечникова"};
    static const std::vector<std::string> colleges = {"Тверской медицинский колледж",
                                                      "ГБОУ ДПО «Центр повышения квалификации специалистов»"};

    // Internship or residency of the doctors; specialisation of some nurses.
    if (doctor || rng_.chance(0.2)) {
        // The field already holds text in the code page, so the word is converted before the
        // comparison; the UTF-8 literal would not match.
        const bool residency = doctor && e.card.obraz[1] == base::utf8ToCp1251("ординатура");
        dict::PodgotRecord r;
        r.num.set(num);
        const int32_t from = diploma + rng_.range(30, 45);
        const int months = doctor ? (residency ? 24 : 11) : 3;
        // A month counts as 30 days, so a residency runs 720 days and an internship 330, cut off
        // at the end of service.
        const int32_t to = std::min(end, from + months * 30);
        r.datan.setDayNumber(from);
        r.datak.setDayNumber(to);
        r.srok.set(months);
        put(r.spec, spec.name);
        put(r.spec50, spec.group50);
        put(r.numd, digits(rng_, 6));
        r.datad.setDayNumber(to);
        if (from < end) e.podgot.push_back(r);
        // A second training falls at least 3000 days into the career and starts no later than 200
        // days before the end, so its 120 days are over by then. It is a copy of the first, which
        // keeps the specialty.
        if (doctor && !graduate && rng_.chance(0.15) && careerStart + 3000 < end - 200) {
            dict::PodgotRecord re = r;
            const int32_t f2 = rng_.day(careerStart + 3000, end - 200);
            re.datan.setDayNumber(f2);
            re.datak.setDayNumber(f2 + 120);
            re.srok.set(4);
            put(re.numd, digits(rng_, 6));
            re.datad.setDayNumber(f2 + 120);
            e.podgot.push_back(re);
        }
        for (std::size_t i = 0; i < e.podgot.size(); ++i) e.podgot[i].ind = i + 1 == e.podgot.size() ? 1 : 0;
    }

    // Certificates, each after a training cycle (the first after the
    // internship or the school).
    std::vector<int32_t> certs;
    // The later of the two dates is used, so no certificate comes before the diploma, and it is
    // limited to end. The loop below therefore runs at least once and certs is never empty.
    int32_t c = std::max(careerStart - 10, diploma + 20);
    if (c > end) c = end;
    while (c <= end) {
        certs.push_back(c);
        // The next one comes up to 150 days before five years are over, as a renewal in good time.
        // The last date can lie anywhere in the five years before end.
        c = addYears(c, 5) - rng_.range(0, 150);
    }
    if (certs.size() > 1 && rng_.chance(0.12)) certs.pop_back();  // a renewal missed: overdue
    for (std::size_t i = 0; i < certs.size(); ++i) {
        dict::SertifikRecord r;
        r.num.set(num);
        r.datad.setDayNumber(certs[i]);
        put(r.numd, (doctor ? "А" : "Б") + digits(rng_, 7));
        put(r.spec, spec.name);
        put(r.spec50, spec.group50);
        put(r.mesto, rng_.pick(doctor || prof.group == Group::Pharmacist ? academies : colleges));
        r.ind = i + 1 == certs.size() ? 1 : 0;
        e.sertifik.push_back(r);
        // The training cycle before a renewal.
        if (i == 0) continue;
        dict::PovyshRecord t;
        t.num.set(num);
        const bool retraining = rng_.chance(0.1);
        const int months = retraining ? 4 : 1;
        // The training ends one to five days before the new certificate. Counting both days, a
        // one-month cycle takes 29 days: it begins 30 - 2 = 28 days before its end.
        const int32_t to = certs[i] - rng_.range(1, 5);
        const int32_t from = to - months * 30 + 2;
        t.datan.setDayNumber(from);
        t.datak.setDayNumber(to);
        t.srok.set(months);
        put(t.mesto, rng_.pick(doctor || prof.group == Group::Pharmacist ? academies : colleges));
        if (retraining) {
            put(t.vid, "Профессиональная переподготовка по специальности «" + spec.name + "»");
            put(t.vid1, "ПП");
            put(t.document, "диплом");
        } else if (rng_.chance(0.6)) {
            put(t.vid, "Общее усовершенствование «" + spec.name + "»");
            put(t.vid1, "ОУ");
            put(t.document, rng_.chance(0.7) ? "удостоверение" : "свидетельство");
        } else {
            put(t.vid, "Сертификационный цикл «" + spec.name + "»");
            put(t.vid1, "СЦ");
            put(t.document, "сертификат");
        }
        put(t.numd, digits(rng_, 6));
        t.datad.setDayNumber(to);
        e.povysh.push_back(t);
    }
    // A thematic course now and then between the cycles.
    if (certs.size() >= 2 && rng_.chance(0.3)) {
        // At least 400 days after the first certificate; a short career shrinks the range to that
        // one day, and the test below then drops a course that would not be over before end.
        const int32_t from = rng_.day(certs.front() + 400, std::max(certs.front() + 400, end - 60));
        if (from + 14 < end) {
            dict::PovyshRecord t;
            t.num.set(num);
            t.datan.setDayNumber(from);
            t.datak.setDayNumber(from + 13);
            // The term is in months, and a course of 14 days makes none.
            t.srok.set(0);
            put(t.mesto, rng_.pick(doctor || prof.group == Group::Pharmacist ? academies : colleges));
            put(t.vid, "Тематическое усовершенствование «Неотложные состояния»");
            put(t.vid1, "ТУ");
            put(t.document, "удостоверение");
            put(t.numd, digits(rng_, 6));
            t.datad.setDayNumber(from + 13);
            e.povysh.push_back(t);
        }
    }
    // The thematic course was added last but may lie between the cycles. The order must be put
    // right before the mark and the card's date are taken from the last row.
    std::sort(e.povysh.begin(), e.povysh.end(), [](const dict::PovyshRecord& a, const dict::PovyshRecord& b) {
        return a.datan.dayNumber() < b.datan.dayNumber();
    });
    for (std::size_t i = 0; i < e.povysh.size(); ++i) e.povysh[i].ind = i + 1 == e.povysh.size() ? 1 : 0;

    // Attestations: the second category after three years, then every five
    // years one higher or the same again.
    if (rng_.chance(0.75)) {
        std::vector<int32_t> dates;
        // The first attestation comes three years and 30 to 400 days into the career. A shorter
        // career gives no dates and so no rows.
        int32_t a = addYears(careerStart, 3) + rng_.range(30, 400);
        while (a <= end) {
            dates.push_back(a);
            a = addYears(a, 5) - rng_.range(0, 120);
        }
        // Dropped only when there is more than one, so an earlier category remains.
        if (dates.size() > 1 && rng_.chance(0.15)) dates.pop_back();  // not renewed: overdue
        int level = 0;  // 0 second, 1 first, 2 highest
        static const char* names[] = {"Вторая", "Первая", "Высшая"};
        for (std::size_t i = 0; i < dates.size(); ++i) {
            dict::AttestatRecord r;
            r.num.set(num);
            std::string result = "присвоена";
            if (i > 0) {
                // Rises by one step at most and stops at 2. A career may read: second assigned,
                // first raised, first confirmed. At the highest level no number is drawn.
                if (level < 2 && rng_.chance(0.4)) ++level, result = "повышена";
                else result = "подтверждена";
            }
            put(r.kategor, names[level]);
            put(r.rezultat, result);
            put(r.numd, std::to_string(rng_.range(1, 350)) + "/" + two(yearOfDay(dates[i]) % 100));
            r.datad.setDayNumber(dates[i]);
            r.ind = i + 1 == dates.size() ? 1 : 0;
            e.attestat.push_back(r);
        }
    }
    dict::KartaRecord& k = e.card;
    // The card repeats the latest row of each list. The tests are needed because an empty vector
    // has no last element.
    if (!e.attestat.empty()) {
        k.kategor = e.attestat.back().kategor;
        k.dataa = e.attestat.back().datad;
    }
    if (!e.sertifik.empty()) k.datas = e.sertifik.back().datad;
    if (!e.povysh.empty()) k.datap = e.povysh.back().datad;
}

// The annual leave of the last three working years.
void Generator::leave(Employee& e, const Post& post, int32_t hire, int32_t end) {
    const int64_t num = e.card.num.value();
    const int years = dateDifference(hire, end).years;
    // With 7 full years of service the loop covers the working years 5, 6 and 7, the last one
    // still running; with fewer than two it starts at 0.
    const int first = std::max(0, years - 2);
    for (int y = first; y <= years; ++y) {
        // Counted from the hiring each time, so a date of 29 February does not drift. The working
        // year ends the day before the next anniversary.
        const int32_t from = addYears(hire, y), to = addYears(hire, y + 1) - 1;
        const int32_t start = from + rng_.range(90, 330);
        dict::OtpuskRecord r;
        r.num.set(num);
        r.datanr.setDayNumber(from);
        r.datakr.setDayNumber(to);
        put(r.osnova, rng_.chance(0.85) ? "график отпусков" : "заявление работника");
        put(r.vid, "ежегодный");
        const int days = 28;
        // Extra days come on top of the 28: 7 or 14 for harmful conditions, 3 for heads and 3 once
        // ten years were served by the start of the working year. The most is 28 + 14 + 3 + 3 =
        // 48.
        const int add1 = harmful(post) ? (rng_.chance(0.5) ? 14 : 7) : 0;
        const int add2 = post.head ? 3 : 0;
        const int add3 = dateDifference(hire, from).years >= 10 ? 3 : 0;
        r.srok.set(days);
        r.srok1.set(add1);
        r.srok2.set(add2);
        r.srok3.set(add3);
        r.sroks.set(add1 + add2 + add3);
        r.srok_itog.set(days + add1 + add2 + add3);
        r.datan.setDayNumber(start);
        // The first day counts, hence the minus one: 28 days from day 100 end on day 127. Only
        // leave that is over by end is stored, so none lies in the future.
        r.datak.setDayNumber(start + days + add1 + add2 + add3 - 1);
        if (start + days + add1 + add2 + add3 <= end) e.otpusk.push_back(r);
    }
    // Now and then a few days without pay.
    if (rng_.chance(0.1) && !e.otpusk.empty()) {
        // Copied from the last leave to keep its working year, and the old end date is read before
        // it is overwritten. The terms are then all set again, as the copy still holds the annual
        // ones.
        dict::OtpuskRecord r = e.otpusk.back();
        const int32_t start = r.datak.dayNumber() + rng_.range(20, 60);
        if (start + 3 <= end) {
            put(r.osnova, "заявление работника");
            put(r.vid, "без оплаты");
            r.srok.set(3);
            r.srok1.set(0);
            r.srok2.set(0);
            r.srok3.set(0);
            r.sroks.set(0);
            r.srok_itog.set(3);
            r.datan.setDayNumber(start);
            r.datak.setDayNumber(start + 2);
            e.otpusk.push_back(r);
        }
    }
}

// Spouse, children with the father's patronymic, for the young a parent.
void Generator::family(Employee& e, const Person& p, const std::string& semja) {
    const int64_t num = e.card.num.value();
    const int age = dateDifference(p.birth, today_).years;
    // Stores one relative under the employee's number and takes the next member number, so the
    // rows are numbered in the order of these calls.
    auto add = [&](const std::string& rel, const std::string& fam, const std::string& nom, const std::string& per,
                   int32_t birth) {
        dict::SostavRecord r;
        r.num.set(num);
        r.nums.set(nextMember_++);
        put(r.igdiven, rel);
        put(r.fam, fam);
        put(r.nom, nom);
        put(r.per, per);
        r.datr.setDayNumber(birth);
        e.sostav.push_back(r);
    };
    // The male form of the family's surname.
    std::string maleFam = p.fam;
    // A woman's surname is led back to the male form by trying the list, since husband, sons and
    // father need it. Without a match her own form would stay.
    if (!p.male) {
        for (const std::string& s : surnames())
            if (femaleSurname(s) == p.fam) maleFam = s;
    }
    const bool married = semja == "женат" || semja == "замужем";
    // A man gives his children their patronymic himself. For a woman it is the husband's name set
    // below, or a random one if she is divorced or widowed.
    std::string fatherName = p.male ? p.nom : "";
    if (married) {
        // Born up to five years earlier or four later than the employee, and at least 7000 days,
        // about 19 years, before today. The surname drawn for the spouse is not used; the family's
        // own is.
        const Person spouse = person(!p.male, addYears(p.birth, -5), std::min(today_ - 7000, addYears(p.birth, 4)));
        if (p.male) {
            add("жена", femaleSurname(maleFam), spouse.nom, spouse.per, spouse.birth);
        } else {
            add("муж", maleFam, spouse.nom, spouse.per, spouse.birth);
            fatherName = spouse.nom;
        }
    }
    if (age >= 24 && semja != "холост" && semja != "не замужем") {
        if (fatherName.empty()) fatherName = rng_.pick(maleNames()).name;
        // Looked up by name to get both forms of the patronymic; a name not in the list leaves the
        // patronymic empty.
        const MaleName* father = nullptr;
        for (const MaleName& m : maleNames())
            if (fatherName == m.name) father = &m;
        const int kids = rng_.range(0, 3);
        for (int i = 0; i < kids; ++i) {
            // Child i is born between the employee's ages 22 + 3i and three years later, but
            // before 40 and at least 30 days ago. For an employee of 27 the third would start at
            // 28, in the future, so the loop ends; later children would only be later still.
            const int32_t from = addYears(p.birth, 22 + i * 3), to = std::min(today_ - 30, addYears(p.birth, 40));
            if (from >= to) break;
            const bool son = rng_.chance(0.5);
            const int32_t birth = rng_.day(from, std::min(to, addYears(from, 3)));
            if (son)
                add("сын", maleFam, rng_.pick(maleNames()).name, father ? father->patronymicMale : "", birth);
            else
                add("дочь", femaleSurname(maleFam), rng_.pick(femaleNames()), father ? father->patronymicFemale : "",
                    birth);
        }
    }
    // Parents are listed for the young only. The father takes the first name behind the employee's
    // patronymic, and he is left out in four cases of ten. The mother is 20 to 32 years older, the
    // father 21 to 35.
    if (age < 35 && rng_.chance(0.4)) {
        const MaleName* father = nullptr;
        for (const MaleName& m : maleNames())
            if (p.fatherName == m.name) father = &m;
        add("мать", femaleSurname(maleFam), rng_.pick(femaleNames()), rng_.pick(maleNames()).patronymicFemale,
            rng_.day(addYears(p.birth, -32), addYears(p.birth, -20)));
        if (rng_.chance(0.6) && father)
            add("отец", maleFam, father->name, rng_.pick(maleNames()).patronymicMale,
                rng_.day(addYears(p.birth, -35), addYears(p.birth, -21)));
    }
}

void Generator::photo(Employee& e, const Person& p, const Post& post) {
    static const uint32_t backgrounds[] = {0x7F9CC0, 0x8FB0A0, 0xB0A8C8, 0xC8B48C, 0x98B8C8, 0xA0A0A8, 0xC09890};
    static const uint32_t skins[] = {0xF2CFB3, 0xE8BE9C, 0xD9A982, 0xF5D9C4};
    static const uint32_t hairs[] = {0x2A1E16, 0x4A3222, 0x7A5434, 0xA88A5A, 0xC8B078, 0x8C8C8C, 0x1E1E22};
    PortraitStyle s;
    // The upper limits of these draws are the last indexes of the tables above; a colour added
    // there needs a wider range here.
    s.background = backgrounds[rng_.range(0, 6)];
    s.skin = skins[rng_.range(0, 3)];
    const int age = dateDifference(p.birth, today_).years;
    s.hair = age > 55 && rng_.chance(0.6) ? 0xB4B4B4 : hairs[rng_.range(0, 6)];
    s.longHair = !p.male && rng_.chance(0.7);
    const Group g = post.prof->group;
    s.coat = medical(g) ? (post.prof->row == 108 || post.prof->row == 109 ? 0x6AA8A0 : 0xF4F4F4)
                        : (g == Group::Junior ? 0xA8C8E0 : 0x4A5468);
    // Initials: the first letters of the surname and the first name, in UTF-8.
    auto first = [](const std::string& s) {
        // One byte for an ASCII letter and two otherwise, which is right for Cyrillic. An empty
        // name gives an empty initial.
        const unsigned char c = static_cast<unsigned char>(s[0]);
        return s.substr(0, c < 0x80 ? 1 : 2);
    };
    char name[32];
    // Padded to four digits, as in photos/0007.bmp; longer numbers simply take more room, and 32
    // bytes hold any 64-bit one. The same relative path goes onto the card.
    std::snprintf(name, sizeof name, "photos/%04lld.bmp", static_cast<long long>(e.card.num.value()));
    if (!writePortrait(name, s, first(p.nom) + first(p.fam)))
        throw std::runtime_error(std::string("cannot write ") + name);
    put(e.card.foto, name);
    ++sum_.photos;
}

// ---------------------------------------------------------------------------
// Writing: each file's records in one transaction.

template <class R>
void Generator::writeFile(files::ThreadContext& ctx, const std::vector<R>& records,
                          const std::vector<std::string>* memos) {
    // The record type selects the file through its fileId, so a vector cannot end up in the wrong
    // one.
    dict::FileAccess& a = dict::access(R::fileId);
    const std::string label = a.layout().label;
    a.open(ctx);
    // Closes the file on every way out, the exceptions and the early return for an empty list
    // included. It is set up right after open, before anything can throw in between.
    struct Closer {
        dict::FileAccess& a;
        files::ThreadContext& ctx;
        ~Closer() { a.close(ctx); }
    } closer{a, ctx};
    if (a.use(ctx) != dict::Level::Benign) throw std::runtime_error(label + ": the file cannot be opened");
    files::DataFile& f = a.file(ctx);
    // Opening was all an empty file needed; no transaction is started for it.
    if (records.empty()) {
        sum_.records[label] = 0;
        return;
    }
    if (f.logout() != 0) throw std::runtime_error(label + ": no transaction: " + f.errorText());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The record is copied as raw bytes, so R must match the file's record byte for byte.
        // memos, where given, must be as long as records.
        std::memcpy(f.buffer(), &records[i], sizeof(R));
        // Every memo is set for every record, with an empty text where there is none; otherwise
        // the text of the previous record could be added again.
        if (storage::MemoSet* m = f.object().memos())
            for (std::size_t j = 0; j < m->count(); ++j)
                m->setMemo(j, memos && j == 0 ? base::utf8ToCp1251((*memos)[i]) : std::string());
        if (f.add() != 0) {
            // The text is fetched before the rollback, which might replace the error. No record of
            // this file remains, while files committed earlier keep theirs.
            const std::string why = f.errorText();
            f.rollback();
            throw std::runtime_error(label + ": record " + std::to_string(i + 1) + " cannot be added: " + why);
        }
    }
    if (f.commit() != 0) throw std::runtime_error(label + ": the commit failed: " + f.errorText());
    sum_.records[label] = int(records.size());
}

// Turns a list of texts into records that consist of one text field. The text goes through put
// first, for the conversion and the length check, and is then copied over the whole record.
template <class R>
std::vector<R> oneField(const std::vector<std::string>& values) {
    std::vector<R> out;
    for (const std::string& v : values) {
        // A one-field record is exactly its text.
        static_assert(sizeof(R) == sizeof(FixedString<sizeof(R)>));
        FixedString<sizeof(R)> f;
        put(f, v);
        R r;
        std::memcpy(static_cast<void*>(&r), &f, sizeof r);
        out.push_back(r);
    }
    return out;
}

// Needs buildStaffing to have run, since the list of posts is collected from posts_. The other
// lists come straight from the catalogue.
void Generator::writeLookups(files::ThreadContext& ctx) {
    std::vector<dict::ProfRecord> prof;
    for (const Profession& p : professions()) {
        dict::ProfRecord r;
        put(r.prof, p.name);
        put(r.kod_prof, p.code);
        r.str.set(p.row);
        prof.push_back(r);
    }
    writeFile(ctx, prof);
    std::vector<dict::SpecRecord> spec;
    for (const Specialty& s : specialties()) {
        dict::SpecRecord r;
        put(r.spec, s.name);
        put(r.kod_spec, s.code);
        put(r.spec50, s.group50);
        spec.push_back(r);
    }
    writeFile(ctx, spec);
    // The post dictionary: every post of the staffing table once.
    std::vector<std::string> posts;
    // A post found in several departments is listed once. The sorting afterwards goes by the bytes
    // of the UTF-8 text.
    for (const Post& p : posts_)
        if (std::find(posts.begin(), posts.end(), p.def->name) == posts.end()) posts.push_back(p.def->name);
    std::sort(posts.begin(), posts.end());
    writeFile(ctx, oneField<dict::DolgnostRecord>(posts));
    writeFile(ctx, oneField<dict::GragdRecord>(lookupValues("GRAGD")));
    writeFile(ctx, oneField<dict::ObrazRecord>(lookupValues("OBRAZ")));
    writeFile(ctx, oneField<dict::PoobrazRecord>(lookupValues("POOBRAZ")));
    writeFile(ctx, oneField<dict::DoobrazRecord>(lookupValues("DOOBRAZ")));
    writeFile(ctx, oneField<dict::KvalifRecord>(lookupValues("KVALIF")));
    writeFile(ctx, oneField<dict::PaseRecord>(lookupValues("PASE")));
    writeFile(ctx, oneField<dict::SemjaRecord>(lookupValues("SEMJA")));
    writeFile(ctx, oneField<dict::ZvanieRecord>(lookupValues("ZVANIE")));
    writeFile(ctx, oneField<dict::GodenRecord>(lookupValues("GODEN")));
    writeFile(ctx, oneField<dict::VoenkomaRecord>(lookupValues("VOENKOMA")));
    writeFile(ctx, oneField<dict::KategoriRecord>(lookupValues("KATEGORI")));
    writeFile(ctx, oneField<dict::KotegorRecord>(lookupValues("KOTEGOR")));
    writeFile(ctx, oneField<dict::RezultatRecord>(lookupValues("REZULTAT")));
    writeFile(ctx, oneField<dict::UslovieRecord>(lookupValues("USLOVIE")));
    writeFile(ctx, oneField<dict::VidKvalRecord>(lookupValues("VID_KVAL")));
    writeFile(ctx, oneField<dict::DocumentRecord>(lookupValues("DOCUMENT")));
    writeFile(ctx, oneField<dict::OsnovaRecord>(lookupValues("OSNOVA")));
    writeFile(ctx, oneField<dict::OtosnovaRecord>(lookupValues("OTOSNOVA")));
    writeFile(ctx, oneField<dict::OtvidRecord>(lookupValues("OTVID")));
    writeFile(ctx, oneField<dict::NaciRecord>(lookupValues("NACI")));
}

}  // namespace

// Zero employees are allowed and give the reference lists and the staffing with no staff. The
// options are tested before any file is touched; a failure later on throws and leaves the files
// already written as they are.
Summary generate(const Options& options, files::ThreadContext& context) {
    if (options.employees < 0) throw std::invalid_argument("the number of employees cannot be negative");
    Summary s;
    Generator g(options, s);
    g.run(context);
    return s;
}

}  // namespace norvala::demo
