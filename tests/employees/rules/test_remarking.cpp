// The latest-record marks of the dependent lists over real files: which
// record each pass marks, what it mirrors into the card, and that another
// employee's records are never touched.
#include <gtest/gtest.h>

#include <map>

#include "base/picture.h"
#include "employees/rules/remarking.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using dict::FileId;
using employees_test::cp1251;
using employees_test::day;
using employees_test::utf8;

// Employee numbers beyond five digits, so that nothing narrower than
// KAR:NUM carries them.
constexpr int64_t kEmployee = 1234567;
constexpr int64_t kOther = 100000;

class Remarking : public employees_test::DataFolder {
protected:
    int64_t addPeriod(int64_t num, const char* start, const char* end, int ind = 0, int ind1 = 0) {
        dict::TrudRecord p{};
        p.num.set(num);
        if (*start) p.datan.setDayNumber(day(start));
        if (*end) p.datak.setDayNumber(day(end));
        p.nom.assign(cp1251("Врач"));
        p.ind = uint8_t(ind);
        p.ind1 = uint8_t(ind1);
        return add(p);
    }
    // The other employee's records with marks that a pass over them would
    // change, dated among this employee's.
    void addOtherEmployeesPeriods() {
        others_.clear();
        others_.push_back(addPeriod(kOther, "01.01.2001", "31.12.2001", 1, 1));
        others_.push_back(addPeriod(kOther, "01.01.2008", "01.02.2008", 1, 1));
        others_.push_back(addPeriod(kOther, "01.06.2010", "", 1, 1));
    }
    void expectOtherEmployeesPeriodsUntouched() {
        for (int64_t r : others_) {
            SCOPED_TRACE(r);
            const auto p = at<dict::TrudRecord>(r);
            EXPECT_EQ(p.ind, 1);
            EXPECT_EQ(p.ind1, 1);
        }
    }
    std::vector<int64_t> others_;
};

// A date `days` before the given one, as dd.mm.yyyy.
std::string before(const char* date, int days) { return formatDate(day(date) - days); }

TEST_F(Remarking, PeriodsGapsOf20And30DaysKeepTheChainAndOf31DaysBreakIt) {
    struct Case {
        int gapToCurrent;  // days from the end of period B to the start of the current job
        int gapToB;        // from the end of period A to the start of B
        int ind1B, ind1A;
    };
    const Case cases[] = {
        {20, 20, 0, 0},
        {31, 20, 1, 1},  // a break before B: B and everything older is out
        {20, 31, 0, 1},
        {30, 30, 0, 0},  // exactly 30 days is no break
        {31, 30, 1, 1},
        {1, 0, 0, 0},    // the next day; and starting on the day A ended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gaps " + std::to_string(c.gapToCurrent) + ", " + std::to_string(c.gapToB));
        TearDown();
        SetUp();
        addOtherEmployeesPeriods();
        const char* current = "01.06.2010";
        const char* startB = "01.01.2005";
        // Marks as an older pass may have left them: all wrong.
        const int64_t a = addPeriod(kEmployee, "01.01.2000", before(startB, c.gapToB).c_str(), 1, 1 - c.ind1A);
        const int64_t o = addPeriod(kEmployee, current, "", 0, 1);
        const int64_t b = addPeriod(kEmployee, startB, before(current, c.gapToCurrent).c_str(), 0, 1 - c.ind1B);

        const employees::RemarkResult r = employees::remarkPeriods(*ctx_, kEmployee);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.records, 3);
        EXPECT_EQ(r.latest, b);
        const auto pa = at<dict::TrudRecord>(a), pb = at<dict::TrudRecord>(b), po = at<dict::TrudRecord>(o);
        EXPECT_EQ(pb.ind, 1);
        EXPECT_EQ(pa.ind, 0);
        EXPECT_EQ(pb.ind1, c.ind1B);
        EXPECT_EQ(pa.ind1, c.ind1A);
        // The open period keeps the marks it had.
        EXPECT_EQ(po.ind, 0);
        EXPECT_EQ(po.ind1, 1);
        expectOtherEmployeesPeriodsUntouched();
        EXPECT_TRUE(sink_.numbers.empty());
    }
}

TEST_F(Remarking, PeriodsWithoutAnOpenOneStartTheChainAtTheLatestFinishedPeriod) {
    addOtherEmployeesPeriods();
    const int64_t a = addPeriod(kEmployee, "01.01.1995", "31.12.1999", 1, 0);
    // The latest period still carries the break mark of an older pass.
    const int64_t b = addPeriod(kEmployee, "01.06.2000", "31.12.2004", 0, 1);
    const employees::RemarkResult r = employees::remarkPeriods(*ctx_, kEmployee);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(at<dict::TrudRecord>(b).ind, 1);
    EXPECT_EQ(at<dict::TrudRecord>(b).ind1, 0);
    EXPECT_EQ(at<dict::TrudRecord>(a).ind, 0);
    EXPECT_EQ(at<dict::TrudRecord>(a).ind1, 1);  // 152 days before B
    expectOtherEmployeesPeriodsUntouched();

    // A second pass over unchanged marks writes nothing.
    EXPECT_EQ(employees::remarkPeriods(*ctx_, kEmployee).written, 0);
}

TEST_F(Remarking, PeriodsASecondOpenPeriodBreaksTheChainForEveryOlderPeriod) {
    const int64_t older = addPeriod(kEmployee, "01.01.2005", "31.12.2009");
    const int64_t firstOpen = addPeriod(kEmployee, "01.01.2010", "");
    const int64_t secondOpen = addPeriod(kEmployee, "01.01.2015", "");
    employees::remarkPeriods(*ctx_, kEmployee);
    EXPECT_EQ(at<dict::TrudRecord>(older).ind, 1);
    EXPECT_EQ(at<dict::TrudRecord>(older).ind1, 1);
    EXPECT_EQ(at<dict::TrudRecord>(firstOpen).ind1, 0);
    EXPECT_EQ(at<dict::TrudRecord>(secondOpen).ind1, 0);
}

TEST_F(Remarking, PeriodsWithEqualStartsMarkTheOneAddedLast) {
    const int64_t first = addPeriod(kEmployee, "01.01.2005", "31.12.2006");
    const int64_t second = addPeriod(kEmployee, "01.01.2005", "31.12.2007");
    // A period without a start date counts as the oldest.
    const int64_t undated = addPeriod(kEmployee, "", "31.12.2004", 1, 0);
    const employees::RemarkResult r = employees::remarkPeriods(*ctx_, kEmployee);
    EXPECT_EQ(r.latest, second);
    EXPECT_EQ(at<dict::TrudRecord>(second).ind, 1);
    EXPECT_EQ(at<dict::TrudRecord>(first).ind, 0);
    EXPECT_EQ(at<dict::TrudRecord>(undated).ind, 0);
}

class Appointments : public Remarking {
protected:
    int64_t appoint(int64_t num, const char* date, const char* post, int str, int ind = 1) {
        dict::RabotaRecord r{};
        r.num.set(num);
        r.data.setDayNumber(day(date));
        r.strukt.assign(cp1251("Стационар"));
        r.otdelenie.assign(cp1251(std::string("Отделение ") + post));
        r.dolgnost.assign(cp1251(post));
        r.prof.assign(cp1251(std::string("Профессия ") + post));
        r.str.set(str);
        r.ind = uint8_t(ind);  // the form writes 1 before every write
        return add(r);
    }
    std::map<int64_t, int> marks() {
        std::map<int64_t, int> m;
        for (const auto& s : all<dict::RabotaRecord>()) m[s.recno] = s.record.ind;
        return m;
    }
};

TEST_F(Appointments, TheLatestAppointmentIsMarkedAndMirroredIntoTheCardBufferOnly) {
    const dict::KartaRecord stored = card(kEmployee, "Иванова");
    add(stored);
    dict::KartaRecord buffer = stored;
    const int64_t othersOld = appoint(kOther, "01.01.2003", "Санитар", 130);
    const int64_t othersNew = appoint(kOther, "01.01.2009", "Санитар", 130);

    // The first appointment, then an older one, then a newer one.
    int64_t first = appoint(kEmployee, "01.03.2004", "Врач-терапевт", 10);
    employees::RemarkResult r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.latest, first);
    EXPECT_EQ(utf8(buffer.post.str()), "Врач-терапевт");
    EXPECT_EQ(utf8(buffer.strukt.str()), "Стационар");
    EXPECT_EQ(utf8(buffer.otdelenie.str()), "Отделение Врач-терапевт");
    EXPECT_EQ(utf8(buffer.proff.str()), "Профессия Врач-терапевт");
    EXPECT_EQ(buffer.str.value(), 10);

    const int64_t older = appoint(kEmployee, "01.03.2000", "Врач-интерн", 12);
    r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.latest, first);
    EXPECT_EQ(r.written, 1);  // the older one had 1 from its form
    EXPECT_EQ(utf8(buffer.post.str()), "Врач-терапевт");
    EXPECT_EQ(marks().at(older), 0);

    const int64_t newer = appoint(kEmployee, "01.09.2008", "Заведующий", 5);
    r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.latest, newer);
    EXPECT_EQ(utf8(buffer.post.str()), "Заведующий");
    EXPECT_EQ(buffer.str.value(), 5);
    auto m = marks();
    EXPECT_EQ(m.at(newer), 1);
    EXPECT_EQ(m.at(first), 0);
    EXPECT_EQ(m.at(older), 0);
    // The other employee's marks are as they were written.
    EXPECT_EQ(m.at(othersOld), 1);
    EXPECT_EQ(m.at(othersNew), 1);

    // The card in the file is the card saved, not the buffer.
    const auto inFile = all<dict::KartaRecord>().front().record;
    EXPECT_TRUE(inFile.post.empty());
    EXPECT_EQ(inFile.str.value(), 10);
    EXPECT_EQ(buffer.str.value(), 5);
    EXPECT_TRUE(sink_.numbers.empty());
}

TEST_F(Appointments, ACancelledFormStillLeavesExactlyOneMark) {
    dict::KartaRecord buffer = card(kEmployee, "Петров");
    // Two appointments marked by their forms, one not at all.
    const int64_t a = appoint(kEmployee, "01.03.2000", "Врач-интерн", 12, 1);
    const int64_t b = appoint(kEmployee, "01.03.2004", "Врач-терапевт", 10, 0);
    const int64_t c = appoint(kEmployee, "01.03.2002", "Врач-стажёр", 11, 1);
    const employees::RemarkResult r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.written, 3);
    const auto m = marks();
    EXPECT_EQ(m.at(a), 0);
    EXPECT_EQ(m.at(b), 1);
    EXPECT_EQ(m.at(c), 0);
}

TEST_F(Appointments, DeletingTheOnlyAppointmentEmptiesTheCardsPlace) {
    dict::KartaRecord buffer = card(kEmployee, "Сидоров");
    const int64_t only = appoint(kEmployee, "01.03.2004", "Врач-терапевт", 10);
    employees::remarkAppointments(*ctx_, kEmployee, buffer);
    ASSERT_EQ(buffer.str.value(), 10);
    removeRecord(FileId::Rabota, only);
    const employees::RemarkResult r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.records, 0);
    EXPECT_EQ(r.latest, 0);
    EXPECT_TRUE(buffer.strukt.empty());
    EXPECT_TRUE(buffer.otdelenie.empty());
    EXPECT_TRUE(buffer.post.empty());
    EXPECT_TRUE(buffer.proff.empty());
    EXPECT_EQ(buffer.str.value(), 0);
    // The rest of the card is the card's own.
    EXPECT_EQ(utf8(buffer.fam.str()), "Сидоров");
}

TEST_F(Appointments, AnUnreadableFileLeavesTheCardAsItWas) {
    dict::KartaRecord buffer = card(kEmployee, "Козлова");
    buffer.post.assign(cp1251("Врач-терапевт"));
    buffer.str.set(10);
    damage(FileId::Rabota);
    const employees::RemarkResult r = employees::remarkAppointments(*ctx_, kEmployee, buffer);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(sink_.numbers.empty());  // the access layer said why
    expectFatal(23);                      // and ends the program
    EXPECT_EQ(utf8(buffer.post.str()), "Врач-терапевт");
    EXPECT_EQ(buffer.str.value(), 10);
    EXPECT_EQ(dict::access(FileId::Rabota).users(*ctx_), 0);
}

class Qualifications : public Remarking {
protected:
    int64_t attest(int64_t num, const char* date, const char* category) {
        dict::AttestatRecord r{};
        r.num.set(num);
        if (*date) r.datad.setDayNumber(day(date));
        r.kategor.assign(cp1251(category));
        return add(r);
    }
    int64_t certify(int64_t num, const char* date) {
        dict::SertifikRecord r{};
        r.num.set(num);
        r.datad.setDayNumber(day(date));
        return add(r);
    }
    int64_t train(int64_t num, const char* start, const char* document) {
        dict::PovyshRecord r{};
        r.num.set(num);
        r.datan.setDayNumber(day(start));
        r.datad.setDayNumber(day(document));
        return add(r);
    }
};

TEST_F(Qualifications, ALaterAttestationMirrorsCategoryAndDateAndAnOlderOneDoesNot) {
    dict::KartaRecord buffer = card(kEmployee, "Иванова");
    attest(kOther, "01.01.2012", "Высшая");
    const int64_t first = attest(kEmployee, "15.05.2005", "Вторая");
    employees::remarkAttestations(*ctx_, kEmployee, buffer);
    EXPECT_EQ(utf8(buffer.kategor.str()), "Вторая");
    EXPECT_EQ(buffer.dataa.dayNumber(), day("15.05.2005"));

    const int64_t later = attest(kEmployee, "20.06.2010", "Первая");
    employees::remarkAttestations(*ctx_, kEmployee, buffer);
    EXPECT_EQ(utf8(buffer.kategor.str()), "Первая");
    EXPECT_EQ(buffer.dataa.dayNumber(), day("20.06.2010"));
    EXPECT_EQ(at<dict::AttestatRecord>(later).ind, 1);
    EXPECT_EQ(at<dict::AttestatRecord>(first).ind, 0);

    const int64_t older = attest(kEmployee, "01.02.2001", "Высшая");
    const employees::RemarkResult r = employees::remarkAttestations(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.latest, later);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(utf8(buffer.kategor.str()), "Первая");
    EXPECT_EQ(buffer.dataa.dayNumber(), day("20.06.2010"));
    EXPECT_EQ(at<dict::AttestatRecord>(older).ind, 0);
    // An attestation without a document date is older than every dated one.
    const int64_t undated = attest(kEmployee, "", "Высшая");
    EXPECT_EQ(employees::remarkAttestations(*ctx_, kEmployee, buffer).latest, later);
    EXPECT_EQ(at<dict::AttestatRecord>(undated).ind, 0);
}

TEST_F(Qualifications, DeletingTheOnlyCertificateZeroesTheCardsDate) {
    dict::KartaRecord buffer = card(kEmployee, "Иванова");
    const int64_t others = certify(kOther, "01.01.2001");
    const int64_t only = certify(kEmployee, "10.10.2006");
    employees::remarkCertificates(*ctx_, kEmployee, buffer);
    EXPECT_EQ(buffer.datas.dayNumber(), day("10.10.2006"));
    EXPECT_EQ(at<dict::SertifikRecord>(only).ind, 1);
    removeRecord(FileId::Sertifik, only);
    employees::remarkCertificates(*ctx_, kEmployee, buffer);
    EXPECT_TRUE(buffer.datas.isNull());
    EXPECT_EQ(at<dict::SertifikRecord>(others).ind, 0);  // never marked by this pass
}

TEST_F(Qualifications, TheLatestTrainingIsTheLatestStartAndTheCardTakesItsDocumentDate) {
    dict::KartaRecord buffer = card(kEmployee, "Иванова");
    const int64_t early = train(kEmployee, "01.02.2003", "30.06.2009");  // the document came late
    const int64_t a = train(kEmployee, "01.09.2006", "30.09.2006");
    const int64_t b = train(kEmployee, "01.09.2006", "15.10.2006");  // the same start, added later
    const employees::RemarkResult r = employees::remarkTrainings(*ctx_, kEmployee, buffer);
    EXPECT_EQ(r.latest, b);
    EXPECT_EQ(buffer.datap.dayNumber(), day("15.10.2006"));
    EXPECT_EQ(at<dict::PovyshRecord>(b).ind, 1);
    EXPECT_EQ(at<dict::PovyshRecord>(a).ind, 0);
    EXPECT_EQ(at<dict::PovyshRecord>(early).ind, 0);
}

TEST_F(Qualifications, PostgraduateTrainingIsMarkedAndTheCardKeepsNothing) {
    dict::PodgotRecord p{};
    p.num.set(kEmployee);
    p.datan.setDayNumber(day("01.09.1995"));
    const int64_t older = add(p);
    p.datan.setDayNumber(day("01.09.1998"));
    const int64_t newer = add(p);
    const employees::RemarkResult r = employees::remarkPostgraduate(*ctx_, kEmployee);
    EXPECT_EQ(r.latest, newer);
    EXPECT_EQ(at<dict::PodgotRecord>(newer).ind, 1);
    EXPECT_EQ(at<dict::PodgotRecord>(older).ind, 0);
}

TEST_F(Qualifications, TwoCardsEachRemarkOnlyTheirOwnEmployee) {
    // Two cards open at once, each with its list, each in its own context.
    files::ThreadContext other("Karta");
    dict::KartaRecord mine = card(kEmployee, "Иванова"), theirs = card(kOther, "Петров");
    certify(kEmployee, "01.01.2010");
    certify(kOther, "01.01.2011");
    employees::remarkCertificates(*ctx_, kEmployee, mine);
    employees::remarkCertificates(other, kOther, theirs);
    EXPECT_EQ(mine.datas.dayNumber(), day("01.01.2010"));
    EXPECT_EQ(theirs.datas.dayNumber(), day("01.01.2011"));
    for (const auto& s : all<dict::SertifikRecord>()) EXPECT_EQ(s.record.ind, 1);
}

}  // namespace
