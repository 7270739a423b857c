/*
 * Builds one plan record for each card that isPlannedDoctor accepts and stores it in UCHEBA.
 * createPlan checks that a plan can be made, walks the cards, gathers a doctor's three lists of
 * records and hands them to buildPlanRecord, which itself touches no file. The settings' date is
 * the reference for both the seniority in the institution and the five-year window, so it is
 * checked before a file is opened. clearPlan must run before a second createPlan, which refuses
 * while UCHEBA holds records.
 */
#include "reports/rules/plan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/codepage.h"
#include "dictionary/access.h"
#include "employees/rules/employee_records.h"
#include "employees/rules/seniority.h"
#include "platform/files/globals.h"
#include "storage/driver_ops.h"
#include "storage/errors.h"

namespace norvala::reports {

namespace {

using dict::FileId;
using dict::Level;

// Clamps to what the three-digit column can hold, so an oversized sum is stored as the nearest
// limit instead of being passed to set() out of range.
void storePart(Decimal<3, 0>& field, int value) {
    const int64_t limit = Decimal<3, 0>::maxScaled();
    field.set(std::clamp<int64_t>(value, -limit, limit));
}

// Of the dates found (in the order found), the positions of those within the
// window before the plan date, at most five: when there are more, the five
// latest, still in the order found.
std::vector<std::size_t> placesInWindow(const std::vector<int32_t>& found, int32_t planDate, bool* more) {
    std::vector<std::size_t> taken;
    // A date later than the plan date gives a negative difference and passes. With plan date
    // 150000, day 148175 is exactly 1825 back and is taken, 148174 is not. The subtraction is done
    // in 64 bits so that extreme day numbers cannot overflow.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i] != 0 && int64_t(planDate) - found[i] <= kPlanWindowDays) taken.push_back(i);
    *more = taken.size() > kPlanPlaces;
    if (*more) {
        std::vector<std::size_t> latest = taken;
        // The latest dates first; among equal dates the one found first.
        std::stable_sort(latest.begin(), latest.end(),
                         [&](std::size_t a, std::size_t b) { return found[a] > found[b]; });
        // Days 50, 80, 60, 70, 90, 40, all in the window, sort to positions 4, 1, 3, 2, 0, 5. The
        // cut drops position 5, the oldest date, and sorting the positions themselves gives 0 to
        // 4, which is the order found again.
        latest.resize(kPlanPlaces);
        std::sort(latest.begin(), latest.end());
        taken = latest;
    }
    return taken;
}

std::string cp1251(const std::string& utf8) { return base::utf8ToCp1251(utf8); }

}  // namespace

PlanSettings PlanSettings::fromProgramVariables() {
    PlanSettings s;
    s.date = globals::datplan;
    for (int i = 0; i < 6; ++i) s.subdivisions[std::size_t(i)] = *globals::ochstrukt(i + 1);
    for (int i = 0; i < 3; ++i) s.posts[std::size_t(i)] = *globals::ochpost(i + 1);
    return s;
}

std::string surnameAndInitials(const dict::KartaRecord& card) {
    std::string s(card.fam.view());
    const std::string_view nom = card.nom.view(), per = card.per.view();
    // Names are left-aligned; a name typed with leading spaces still gives
    // its first letter.
    auto initial = [](std::string_view name) {
        // One char is one letter because the card's text is in code page 1251; an empty name or
        // one of blanks gives no initial.
        const std::size_t at = name.find_first_not_of(' ');
        return at == std::string_view::npos ? std::string() : std::string(1, name[at]) + ".";
    };
    const std::string initials = initial(nom) + initial(per);
    if (!initials.empty()) s += " " + initials;
    return s;
}

int subdivisionPlace(const FixedString<60>& strukt, const PlanSettings& settings) {
    for (std::size_t i = 0; i < settings.subdivisions.size(); ++i)
        if (settings.subdivisions[i].raw() == strukt.raw()) return int(i) + 1;
    return kOtherSubdivision;
}

int postPlace(const FixedString<60>& post, const PlanSettings& settings) {
    for (std::size_t i = 0; i < settings.posts.size(); ++i)
        if (settings.posts[i].raw() == post.raw()) return int(i) + 1;
    return kOtherPost;
}

bool isPlannedDoctor(const dict::KartaRecord& card) {
    const int64_t row = card.str.value();
    return card.data_uvol.isNull() && row >= 4 && row <= 82 && card.sovmestitel == 0;
}

PlanRecordBuild buildPlanRecord(const dict::KartaRecord& card, std::span<const dict::TrudRecord> periods,
                                std::span<const dict::SertifikRecord> certificates,
                                std::span<const dict::PovyshRecord> trainings, const PlanSettings& settings) {
    PlanRecordBuild b;
    dict::UchebaRecord& u = b.record;
    u.fam.assign(surnameAndInitials(card));
    u.post = card.post;
    u.strukt = card.strukt;
    u.kategor = card.kategor;
    u.data_kategor = card.dataa;
    u.ind_strukt.set(subdivisionPlace(card.strukt, settings));
    u.ind_post.set(postPlace(card.post, settings));

    // Seniority. The medical seniority is carried into months and years as
    // the history list shows it, so that its two-digit columns hold it.
    employees::Seniority medical;
    employees::Seniority here;
    // A closed period without a profession code adds to neither figure. An open period with one
    // adds its stored length to the medical sum and also sets the seniority here, which is
    // computed afresh up to the plan date.
    for (const dict::TrudRecord& p : periods) {
        if (!p.kod_prof.empty()) {
            medical.days += int(p.stagd.value());
            medical.months += int(p.stagm.value());
            medical.years += int(p.stagg.value());
        }
        // With several open periods the last one in the file counts.
        if (p.datak.isNull()) here = employees::dateDifference(p.datan.dayNumber(), settings.date);
    }
    // The sums are carried once, after the loop: at 30 days to a month, 45 days and 11 months
    // become 15 days and 12 months, and so 1 year and 0 months.
    medical = employees::normalise(medical);
    storePart(u.stagdm, medical.days);
    storePart(u.stagmm, medical.months);
    storePart(u.staggm, medical.years);
    storePart(u.stagdb, here.days);
    storePart(u.stagmb, here.months);
    storePart(u.staggb, here.years);

    // Certificates and trainings, read back from the last record of the file.
    std::vector<int32_t> found;
    // Because of the reversed walk, data_sert[0] gets the kept certificate nearest the end of the
    // list, which need not be the latest by date.
    for (auto it = certificates.rbegin(); it != certificates.rend(); ++it) found.push_back(it->datad.dayNumber());
    std::size_t place = 0;
    for (std::size_t i : placesInWindow(found, settings.date, &b.moreCertificates))
        u.data_sert[place++].setDayNumber(found[i]);

    std::vector<const dict::PovyshRecord*> backwards;
    found.clear();
    for (auto it = trainings.rbegin(); it != trainings.rend(); ++it) {
        // backwards and found grow together, so one position gives both a training's date and its
        // kind. The pointers refer into trainings, which the caller keeps alive during the call.
        backwards.push_back(&*it);
        found.push_back(it->datad.dayNumber());
    }
    place = 0;
    for (std::size_t i : placesInWindow(found, settings.date, &b.moreTrainings)) {
        u.data_povysh[place].setDayNumber(found[i]);
        u.vid_povysh[place] = backwards[i]->vid1;
        ++place;
    }
    return b;
}

int64_t planRecords(files::ThreadContext& context) {
    employees::FileInUse use(context, FileId::Ucheba);
    if (!use.ok()) return -1;
    return dict::access(FileId::Ucheba).file(context).records();
}

PlanOutcome createPlan(files::ThreadContext& context, const PlanSettings& settings) {
    PlanOutcome out;
    if (settings.date == 0) {
        out.refusal = cp1251("Не введена дата отчета. Стаж и сроки сертификатов и повышения квалификации "
                             "считаются на эту дату: введите её и создайте план снова.");
        return out;
    }
    employees::FileInUse ucheba(context, FileId::Ucheba);
    if (!ucheba.ok()) {
        out.complete = false;
        return out;
    }
    dict::FileAccess& plan = dict::access(FileId::Ucheba);
    if (plan.file(context).records() > 0) {
        out.refusal = cp1251("План уже создан. Чтобы создать его заново, сначала очистите план.");
        return out;
    }
    employees::FileInUse karta(context, FileId::Karta);
    if (!karta.ok()) {
        out.complete = false;
        return out;
    }
    // Set before the first card is read: from here on a failure leaves created true and complete
    // false, with the records already inserted still in UCHEBA. If there are some, the next
    // attempt is refused until clearPlan has run.
    out.created = true;
    auto cards = dict::access(FileId::Karta).view(context, 0);
    cards->rewind();
    while (cards->next()) {
        dict::KartaRecord card;
        std::memcpy(&card, cards->row().image.data(), sizeof card);
        if (!isPlannedDoctor(card)) continue;
        const int64_t n = card.num.value();
        std::vector<employees::Stored<dict::TrudRecord>> trud;
        std::vector<employees::Stored<dict::SertifikRecord>> sert;
        std::vector<employees::Stored<dict::PovyshRecord>> pov;
        if (!employees::readEmployeeRecords(context, n, trud) || !employees::readEmployeeRecords(context, n, sert) ||
            !employees::readEmployeeRecords(context, n, pov)) {
            out.complete = false;
            return out;
        }
        std::vector<dict::TrudRecord> periods;
        std::vector<dict::SertifikRecord> certificates;
        std::vector<dict::PovyshRecord> trainings;
        for (const auto& s : trud) periods.push_back(s.record);
        for (const auto& s : sert) certificates.push_back(s.record);
        for (const auto& s : pov) trainings.push_back(s.record);
        const PlanRecordBuild b = buildPlanRecord(card, periods, certificates, trainings, settings);
        if (b.moreCertificates || b.moreTrainings) ++out.moreThanFive;
        // insert takes the record from the file's buffer, so the copy has to come first.
        std::memcpy(plan.buffer(context), &b.record, sizeof b.record);
        if (plan.insert(context) != Level::Benign) {
            out.complete = false;
            return out;
        }
        ++out.doctors;
    }
    if (cards->error() != 0) {
        dict::access(FileId::Karta).throwMessage(context, 1);
        out.complete = false;
    }
    return out;
}

std::string clearPlan(files::ThreadContext& context) {
    files::DataFile& f = dict::access(FileId::Ucheba).file(context);
    // An open file is closed before its removal; a failed close ends the call here, with the plan
    // still in place.
    if (f.isOpen() && f.close() != 0)
        return cp1251("План не очищен: файл плана не закрывается (" + base::cp1251ToUtf8(f.errorText()) + ").");
    f.call(storage::op::REMOVE);
    const int e = f.error();
    // A file that was not there counts as cleared, so clearing twice succeeds.
    if (e == 0 || e == storage::err::FileNotFound) return {};
    if (e == storage::err::AccessDenied)
        return cp1251("План не очищен: план открыт в другом окне или в другой копии программы. Закройте там "
                      "план (окно плана, список или печать) и очистите его снова.");
    return cp1251("План не очищен: файл плана не удаляется (" + base::cp1251ToUtf8(f.errorText()) + ").");
}

}  // namespace norvala::reports
