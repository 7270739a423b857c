// The training and attestation plan: one doctor's plan record from the card
// and the doctor's records, and the plan made, refused and cleared over real
// files.
#include <gtest/gtest.h>

#include <filesystem>

#include "employees/rules/seniority.h"
#include "platform/files/globals.h"
#include "reports/rules/plan.h"
#include "tests/employees/rules/support_folder.h"

namespace {

using namespace norvala;
using dict::FileId;
using employees_test::cp1251;
using employees_test::day;
using employees_test::utf8;

// Shared by the record builders below, so a card, its periods, certificates and trainings belong
// together without further setting. A record meant for someone else needs its num overwritten.
constexpr int64_t kDoctor = 1234567;

// The zeroed record has no dismissal date and sovmestitel 0, so with str 10 this is a doctor in
// service in the main job. Texts are given in UTF-8 and stored in cp1251.
dict::KartaRecord doctor(const char* fam, const char* nom, const char* per, const char* strukt = "",
                         const char* post = "") {
    dict::KartaRecord k{};
    k.num.set(kDoctor);
    k.fam.assign(cp1251(fam));
    k.nom.assign(cp1251(nom));
    k.per.assign(cp1251(per));
    k.strukt.assign(cp1251(strukt));
    k.post.assign(cp1251(post));
    k.str.set(10);
    return k;
}

// An empty start or end leaves that date unset; without an end the period is open. The seniority
// is stored as given and is not worked out from the dates, so a test can make the two disagree.
// Its members run days, months, years: {29, 11, 8} is 8 years, 11 months and 29 days.
dict::TrudRecord period(const char* start, const char* end, const char* kod, employees::Seniority s = {}) {
    dict::TrudRecord p{};
    p.num.set(kDoctor);
    if (*start) p.datan.setDayNumber(day(start));
    if (*end) p.datak.setDayNumber(day(end));
    p.kod_prof.assign(kod);
    p.stagd.set(s.days);
    p.stagm.set(s.months);
    p.stagg.set(s.years);
    return p;
}

// Takes a day number rather than a text so that tests can count days from the plan date; 0 stands
// for no date.
dict::SertifikRecord certificate(int32_t date) {
    dict::SertifikRecord r{};
    r.num.set(kDoctor);
    r.datad.setDayNumber(date);
    return r;
}

dict::PovyshRecord training(int32_t date, const char* kind) {
    dict::PovyshRecord r{};
    r.num.set(kDoctor);
    r.datad.setDayNumber(date);
    r.vid1.assign(cp1251(kind));
    return r;
}

// Leaves the subdivision and post slots empty, which matters to the tests that look up an empty
// name.
reports::PlanSettings settingsFor(const char* date) {
    reports::PlanSettings s;
    s.date = day(date);
    return s;
}

TEST(PlanRecord, SurnameAndInitials) {
    struct Case {
        const char *fam, *nom, *per, *shown;
    };
    // A missing name or patronymic drops its initial together with the point. The small ё stays
    // small, and the twenty-letter surname still gets both initials uncut.
    const Case cases[] = {
        {"Иванова", "Анна", "Петровна", "Иванова А.П."},
        {"Римский-Корсаков", "Николай", "Андреевич", "Римский-Корсаков Н.А."},
        {"Смит", "Джон", "", "Смит Д."},  // no patronymic: no dangling point
        {"Безымянный", "", "", "Безымянный"},
        {"Ёлкина", "ёлка", "Юрьевна", "Ёлкина ё.Ю."},
        {"Длиннофамильная-Двой", "Александра", "Константиновна", "Длиннофамильная-Двой А.К."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(utf8(reports::surnameAndInitials(doctor(c.fam, c.nom, c.per))), c.shown);
    }
}

TEST(PlanRecord, SubdivisionAndPostTakeTheFirstSlotNamingThemElseTheLastPlace) {
    // Subdivision slots 0, 1, 3, 4 and 5 are filled and slot 2 stays empty, as does post slot 2.
    // Places count from 1, so slot 5 is place 6; a name found in no slot gets place 7 among
    // subdivisions and 4 among posts.
    reports::PlanSettings s = settingsFor("15.03.2005");
    s.subdivisions[0].assign(cp1251("Поликлиника"));
    s.subdivisions[1].assign(cp1251("Стационар"));
    s.subdivisions[3].assign(cp1251("Стационар"));
    s.subdivisions[4].assign(cp1251("Лаборатория"));
    s.subdivisions[5].assign(cp1251("Аптека"));
    s.posts[0].assign(cp1251("Заведующий отделением"));
    s.posts[1].assign(cp1251("Врач-терапевт"));
    struct Case {
        const char *strukt, *post;
        int placeStrukt, placePost;
    };
    const Case cases[] = {
        {"Стационар", "Врач-терапевт", 2, 2},  // named in slots 2 and 4
        {"Поликлиника", "Заведующий отделением", 1, 1},
        {"Аптека", "Провизор", 6, 4},
        {"Администрация", "Врач-хирург", 7, 4},
        {"стационар", "врач-терапевт", 7, 4},  // all 60 characters compared as they are
        {"", "", 3, 3},                        // an empty slot matches an empty name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strukt) + " / " + c.post);
        const auto b = reports::buildPlanRecord(doctor("Иванова", "Анна", "Петровна", c.strukt, c.post), {}, {},
                                                {}, s);
        // The place is only an index beside the name: the record must also carry the card's own
        // subdivision and post, even when no slot names them.
        EXPECT_EQ(b.record.ind_strukt.value(), c.placeStrukt);
        EXPECT_EQ(b.record.ind_post.value(), c.placePost);
        EXPECT_EQ(utf8(b.record.strukt.str()), c.strukt);
        EXPECT_EQ(utf8(b.record.post.str()), c.post);
    }
}

// Two sums are checked. The medical one adds the stored seniority of the periods that have a
// kod_prof; the one in the institution is counted from the start of the open period to the plan
// date and ignores the stored figures.
TEST(PlanRecord, SeniorityInTheInstitutionRunsFromTheOpenPeriodToThePlanDate) {
    struct Case {
        const char* name;
        std::vector<dict::TrudRecord> periods;
        employees::Seniority medical, here;
    };
    // Up to 15.03.2005, a start on 10.01.2000 gives 5 days, 2 months, 5 years. From 20.01.2000 the
    // days would be 15 - 20, so a month is borrowed as 31 days: 26 days, 1 month, 5 years. In the
    // carried sums 45 days become 15 and one month, and the twelfth month becomes a third year;
    // the period without a code adds nothing, or the years would be 4.
    const Case cases[] = {
        {"from 10.01.2000", {period("10.01.2000", "", "2211")}, {0, 0, 0}, {5, 2, 5}},
        {"from 20.01.2000", {period("20.01.2000", "", "2211")}, {0, 0, 0}, {26, 1, 5}},
        {"no open period",
         {period("01.09.1990", "31.08.1999", "2211", {29, 11, 8})},
         {29, 11, 8},
         {0, 0, 0}},
        {"no medical period",
         {period("01.09.1990", "31.08.1999", "", {29, 11, 8}), period("10.01.2000", "", "")},
         {0, 0, 0},
         {5, 2, 5}},
        // Medical seniority carried into months and years: 45/11/2 is 15/0/3.
        {"medical sums carried",
         {period("01.01.1990", "26.07.1991", "3221", {25, 6, 1}), period("01.01.1980", "21.06.1981", "3221", {20, 5, 1}),
          period("01.09.1982", "01.09.1983", "", {0, 0, 1})},
         {15, 0, 3},
         {0, 0, 0}},
        // Two open periods: the last one in the file counts.
        {"two open periods", {period("20.01.2000", "", ""), period("10.01.2000", "", "")}, {0, 0, 0}, {5, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = reports::buildPlanRecord(doctor("Иванова", "Анна", "Петровна"), c.periods, {}, {},
                                                settingsFor("15.03.2005"));
        const dict::UchebaRecord& u = b.record;
        EXPECT_EQ(u.stagdm.value(), c.medical.days);
        EXPECT_EQ(u.stagmm.value(), c.medical.months);
        EXPECT_EQ(u.staggm.value(), c.medical.years);
        EXPECT_EQ(u.stagdb.value(), c.here.days);
        EXPECT_EQ(u.stagmb.value(), c.here.months);
        EXPECT_EQ(u.staggb.value(), c.here.years);
    }
}

// The window has a lower edge but no upper one: a date after the plan is taken, and so is one
// exactly 1825 days before it.
TEST(PlanRecord, CertificatesAndTrainingsWithin1825DaysBeforeThePlanDateInTheOrderFound) {
    const int32_t plan = day("15.03.2005");
    // In physical order; the plan reads them from the last one back.
    const std::vector<dict::SertifikRecord> certificates = {
        certificate(plan - 1825),  // exactly five years: taken
        certificate(plan - 1826),  // a day more: not
        certificate(plan + 30),    // after the plan date: taken
        certificate(0),            // no date: not
        certificate(plan - 100),
    };
    const std::vector<dict::PovyshRecord> trainings = {
        training(plan - 2000, "ТУ"),
        training(plan - 10, "ОУ"),
        training(plan - 1825, "ПП"),
    };
    const auto b = reports::buildPlanRecord(doctor("Иванова", "Анна", "Петровна"), {}, certificates, trainings,
                                            settingsFor("15.03.2005"));
    const dict::UchebaRecord& u = b.record;
    // Read from the back, the certificates give plan - 100, skip the missing date, give plan + 30,
    // skip plan - 1826 and end with plan - 1825. The slots keep that reading order and are not
    // sorted by date.
    EXPECT_EQ(u.data_sert[0].dayNumber(), plan - 100);
    EXPECT_EQ(u.data_sert[1].dayNumber(), plan + 30);
    EXPECT_EQ(u.data_sert[2].dayNumber(), plan - 1825);
    // Slots past the last one taken stay blank, with no gaps left for the records skipped.
    EXPECT_TRUE(u.data_sert[3].isNull());
    EXPECT_TRUE(u.data_sert[4].isNull());
    // Date and kind share an index, so a skipped training must drop out of both arrays: the one
    // 2000 days old leaves neither its date nor its ТУ.
    EXPECT_EQ(u.data_povysh[0].dayNumber(), plan - 1825);
    EXPECT_EQ(utf8(u.vid_povysh[0].str()), "ПП");
    EXPECT_EQ(u.data_povysh[1].dayNumber(), plan - 10);
    EXPECT_EQ(utf8(u.vid_povysh[1].str()), "ОУ");
    EXPECT_TRUE(u.data_povysh[2].isNull());
    EXPECT_TRUE(u.vid_povysh[2].empty());
    EXPECT_FALSE(b.moreCertificates);
    EXPECT_FALSE(b.moreTrainings);
}

// Two steps are at work: the dates decide which five stay, and the reading order decides where
// they go.
TEST(PlanRecord, MoreThanFiveInTheWindowKeepsTheFiveLatest) {
    const int32_t plan = day("15.03.2005");
    std::vector<dict::SertifikRecord> certificates;
    std::vector<dict::PovyshRecord> trainings;
    // Seven of each, entered in no order of date.
    const int ages[] = {300, 1800, 50, 1000, 1700, 10, 600};
    // All seven ages are below 1825, so the limit of five is what drops the 1700 and 1800. The
    // kind holds the age as text, which lets the check below see that date and kind stayed
    // together.
    for (int age : ages) {
        certificates.push_back(certificate(plan - age));
        trainings.push_back(training(plan - age, std::to_string(age).c_str()));
    }
    const auto b = reports::buildPlanRecord(doctor("Иванова", "Анна", "Петровна"), {}, certificates, trainings,
                                            settingsFor("15.03.2005"));
    // The flags tell the caller that something in the window was left out; they would stay false
    // with five or fewer.
    EXPECT_TRUE(b.moreCertificates);
    EXPECT_TRUE(b.moreTrainings);
    // The five latest (10, 50, 300, 600, 1000 days old) in the order found
    // reading back from the last record: 600, 10, 1000, 50, 300.
    const int kept[] = {600, 10, 1000, 50, 300};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.record.data_sert[i].dayNumber(), plan - kept[i]);
        EXPECT_EQ(b.record.data_povysh[i].dayNumber(), plan - kept[i]);
        EXPECT_EQ(b.record.vid_povysh[i].str(), std::to_string(kept[i]));
    }
}

// Runs the plan over real files, with one named subdivision and one named post. The other slots
// stay empty on purpose, since an empty post is expected to match the first of them.
class Plan : public employees_test::DataFolder {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base one, so it has to be called by hand, and first,
        // before the test uses the folder.
        DataFolder::SetUp();
        settings_ = settingsFor("15.03.2005");
        settings_.subdivisions[0].assign(cp1251("Стационар"));
        settings_.posts[0].assign(cp1251("Врач-терапевт"));
    }
    // The doctors of the folder, and others who do not belong in the plan.
    void addStaff() {
        dict::KartaRecord k = doctor("Иванова", "Анна", "Петровна", "Стационар", "Врач-терапевт");
        k.kategor.assign(cp1251("Первая"));
        k.dataa.setDayNumber(day("20.06.2003"));
        add(k);
        // str 82 still counts as a doctor here, while the nurse with 100 and the pharmacist with
        // 90 below get no plan record. His subdivision is in no slot and his post is empty.
        dict::KartaRecord other = card(100000, "Петров", 82);
        other.strukt.assign(cp1251("Поликлиника"));
        add(other);
        dict::KartaRecord nurse = card(100001, "Сидорова", 100);
        add(nurse);
        dict::KartaRecord dismissed = card(100002, "Уволенный", 10);
        // Dismissed before the plan date of 15.03.2005.
        dismissed.data_uvol.setDayNumber(day("01.01.2005"));
        add(dismissed);
        dict::KartaRecord partTimer = card(100003, "Совместитель", 10);
        partTimer.sovmestitel = 1;
        add(partTimer);
        dict::KartaRecord pharmacist = card(100004, "Провизор", 90);
        add(pharmacist);

        // The open period gives the seniority in the institution and stores no medical figures;
        // the closed one supplies the medical 6 years and 4 months.
        add(period("10.01.2000", "", "2211"));
        add(period("01.09.1993", "31.12.1999", "2211", {0, 4, 6}));
        dict::TrudRecord others = period("01.01.1980", "", "2211");
        // period() numbers its record for kDoctor; without this line the period would be added to
        // Иванова's, and as a later open period it would replace her start of 10.01.2000.
        others.num.set(100000);
        add(others);
        add(certificate(day("01.02.2002")));
        dict::SertifikRecord othersCertificate = certificate(day("01.03.2004"));
        othersCertificate.num.set(100000);
        add(othersCertificate);
        add(training(day("10.10.2001"), "ТУ"));
    }
    // Reads the plan back from its file in physical order, so the tests check what was really
    // written.
    std::vector<dict::UchebaRecord> plan() {
        std::vector<dict::UchebaRecord> out;
        for (const auto& s : all<dict::UchebaRecord>()) out.push_back(s.record);
        return out;
    }
    reports::PlanSettings settings_;
};

// Six cards go in and two doctors come out. Each must get their own periods and certificates,
// though the records of both lie in the same files.
TEST_F(Plan, OneRecordPerDoctorInServiceInTheMainJob) {
    addStaff();
    const reports::PlanOutcome out = reports::createPlan(*ctx_, settings_);
    EXPECT_TRUE(out.created);
    EXPECT_TRUE(out.complete);
    EXPECT_TRUE(out.refusal.empty());
    EXPECT_EQ(out.doctors, 2);
    EXPECT_EQ(out.moreThanFive, 0);
    const auto records = plan();
    ASSERT_EQ(records.size(), 2u);
    const dict::UchebaRecord& u = records[0];
    EXPECT_EQ(utf8(u.fam.str()), "Иванова А.П.");
    EXPECT_EQ(u.ind_strukt.value(), 1);
    EXPECT_EQ(u.ind_post.value(), 1);
    EXPECT_EQ(utf8(u.kategor.str()), "Первая");
    EXPECT_EQ(u.data_kategor.dayNumber(), day("20.06.2003"));
    // Medical seniority comes from the stored 6 years and 4 months, and the institution's from
    // 10.01.2000 to 15.03.2005: 5 years, 2 months, 5 days.
    EXPECT_EQ(u.staggm.value(), 6);
    EXPECT_EQ(u.stagmm.value(), 4);
    EXPECT_EQ(u.stagdb.value(), 5);
    EXPECT_EQ(u.stagmb.value(), 2);
    EXPECT_EQ(u.staggb.value(), 5);
    EXPECT_EQ(u.data_sert[0].dayNumber(), day("01.02.2002"));
    EXPECT_TRUE(u.data_sert[1].isNull());  // the other doctor's certificate is his
    EXPECT_EQ(u.data_povysh[0].dayNumber(), day("10.10.2001"));
    EXPECT_EQ(utf8(u.vid_povysh[0].str()), "ТУ");
    EXPECT_EQ(u.ucheba.value(), 0);
    EXPECT_EQ(u.attestat.value(), 0);
    EXPECT_EQ(u.pereattestat.value(), 0);

    const dict::UchebaRecord& p = records[1];
    EXPECT_EQ(utf8(p.fam.str()), "Петров");
    EXPECT_EQ(p.ind_strukt.value(), 7);
    // No post: the first empty post slot names it.
    EXPECT_EQ(p.ind_post.value(), 2);
    // Open since 01.01.1980, which makes 25 full years by 15.03.2005.
    EXPECT_EQ(p.staggb.value(), 25);
    EXPECT_EQ(p.data_sert[0].dayNumber(), day("01.03.2004"));
    EXPECT_EQ(reports::planRecords(*ctx_), 2);
    EXPECT_TRUE(sink_.numbers.empty());
}

// Date 0 is the empty date. The refusal has to come before the plan file is created, hence the
// check that no file exists.
TEST_F(Plan, AnEmptyPlanDateIsRefusedAndNothingIsWritten) {
    addStaff();
    settings_.date = 0;
    const reports::PlanOutcome out = reports::createPlan(*ctx_, settings_);
    EXPECT_FALSE(out.created);
    EXPECT_NE(utf8(out.refusal).find("дата"), std::string::npos) << utf8(out.refusal);
    EXPECT_FALSE(std::filesystem::exists("UCHEBA.QBF"));
}

TEST_F(Plan, ClearingRemovesTheFileAndAPlanIsMadeAgainOnlyAfterIt) {
    addStaff();
    // The plan window holds the plan file open the whole time.
    dict::FileAccess& ucheba = dict::access(FileId::Ucheba);
    // Opened in the same context that creates and clears the plan, so both have to work while
    // their own caller holds the file. The close at the end pairs with this call.
    ucheba.open(*ctx_);
    ASSERT_EQ(reports::createPlan(*ctx_, settings_).doctors, 2);

    // A second plan over the first would lose the years typed into it.
    const reports::PlanOutcome again = reports::createPlan(*ctx_, settings_);
    EXPECT_FALSE(again.created);
    EXPECT_FALSE(again.refusal.empty());
    EXPECT_EQ(reports::planRecords(*ctx_), 2);

    // An empty string means the plan was cleared; otherwise the text gives the reason.
    EXPECT_EQ(reports::clearPlan(*ctx_), "");
    EXPECT_FALSE(std::filesystem::exists("UCHEBA.QBF"));
    // Clearing a plan that is gone is no error either.
    EXPECT_EQ(reports::clearPlan(*ctx_), "");

    // Here the settings come from the program variables instead of settings_. ochstrukt counts
    // from 1, so number 2 puts Поликлиника at place 2.
    globals::datplan = day("01.11.2006");
    globals::ochstrukt(2)->assign(cp1251("Поликлиника"));
    const reports::PlanOutcome made = reports::createPlan(*ctx_, reports::PlanSettings::fromProgramVariables());
    EXPECT_TRUE(made.created);
    EXPECT_EQ(made.doctors, 2);
    EXPECT_TRUE(std::filesystem::exists("UCHEBA.QBF"));
    const auto records = plan();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].ind_strukt.value(), 2);   // Петров's Поликлиника is second now
    // From 10.01.2000 to 01.11.2006 is six full years. The training of 10.10.2001 is 1848 days old
    // by then, past the 1825.
    EXPECT_EQ(records[0].staggb.value(), 6);       // to the new plan date
    EXPECT_TRUE(records[0].data_povysh[0].isNull());  // 10.10.2001 is too old now
    ucheba.close(*ctx_);
    EXPECT_TRUE(sink_.numbers.empty());
}

TEST_F(Plan, APlanOpenInAnotherWindowIsNotClearedAndStaysWhole) {
    addStaff();
    ASSERT_EQ(reports::createPlan(*ctx_, settings_).doctors, 2);
    // The plan list of a second plan window reads the plan meanwhile.
    files::ThreadContext other("UchebaSet");
    dict::FileAccess& ucheba = dict::access(FileId::Ucheba);
    ucheba.open(other);
    // Stops the test if the second context cannot really use the file, as a refusal to clear would
    // then prove nothing.
    ASSERT_EQ(ucheba.use(other), dict::Level::Benign);

    EXPECT_FALSE(reports::clearPlan(*ctx_).empty());
    EXPECT_TRUE(std::filesystem::exists("UCHEBA.QBF"));
    // Once the other user lets go, the two records must still be there and the same clearing must
    // succeed.
    ucheba.close(other);
    EXPECT_EQ(reports::planRecords(*ctx_), 2);
    EXPECT_EQ(reports::clearPlan(*ctx_), "");
    EXPECT_FALSE(std::filesystem::exists("UCHEBA.QBF"));
}

}  // namespace
