#include "employees/rules/remarking.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "dictionary/access.h"
#include "employees/rules/employee_records.h"
#include "storage/errors.h"

namespace norvala::employees {

namespace {

using dict::Level;

// The positions of the records from the oldest to the latest: by the date of
// the list's order, then by record number (the order of equal key values).
template <class R, class DateOf>
std::vector<std::size_t> oldestFirst(const std::vector<Stored<R>>& records, DateOf dateOf) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int32_t da = dateOf(records[a].record), db = dateOf(records[b].record);
        if (da != db) return da < db;
        return records[a].recno < records[b].recno;
    });
    return order;
}

enum class WriteOutcome { Written, Gone, Failed };

// Writes new marks into the stored record: the record is read again, so that
// only the marks change and whatever else another station wrote stays, and
// written when it still belongs to the employee.
template <class R, class Apply>
WriteOutcome writeMarks(files::ThreadContext& context, int64_t recno, int64_t employee, Apply apply) {
    dict::FileAccess& a = dict::access(R::fileId);
    if (a.fetchAt(context, recno) != Level::Benign)
        return endedCleanly(context, R::fileId) ? WriteOutcome::Gone : WriteOutcome::Failed;
    R r;
    std::memcpy(&r, a.buffer(context), sizeof r);
    if (r.num.value() != employee) return WriteOutcome::Gone;
    apply(r);
    std::memcpy(a.buffer(context), &r, sizeof r);
    return a.update(context) == Level::Benign ? WriteOutcome::Written : WriteOutcome::Failed;
}

// The pass of the lists whose only mark is IND on the latest record.
// mirror(latest) is called with the latest record, or nullptr when the
// employee has none, once all the employee's records were read.
template <class R, class DateOf, class Mirror>
RemarkResult remarkLatest(files::ThreadContext& context, int64_t employee, DateOf dateOf, Mirror mirror) {
    RemarkResult result;
    FileInUse use(context, R::fileId);
    std::vector<Stored<R>> records;
    if (!use.ok() || !readEmployeeRecords(context, employee, records)) {
        result.complete = false;
        return result;
    }
    result.records = int(records.size());
    const std::vector<std::size_t> order = oldestFirst(records, dateOf);
    const Stored<R>* latest = order.empty() ? nullptr : &records[order.back()];
    result.latest = latest ? latest->recno : 0;
    mirror(latest ? &latest->record : nullptr);

    // Latest first, then back in time.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Stored<R>& s = records[*it];
        const uint8_t wanted = &s == latest ? 1 : 0;
        if (s.record.ind == wanted) continue;
        const WriteOutcome w = writeMarks<R>(context, s.recno, employee, [wanted](R& r) { r.ind = wanted; });
        if (w == WriteOutcome::Failed) {
            result.complete = false;
            return result;
        }
        if (w == WriteOutcome::Written) ++result.written;
    }
    return result;
}

}  // namespace

RemarkResult remarkPeriods(files::ThreadContext& context, int64_t employee) {
    using dict::TrudRecord;
    RemarkResult result;
    FileInUse use(context, TrudRecord::fileId);
    std::vector<Stored<TrudRecord>> periods;
    if (!use.ok() || !readEmployeeRecords(context, employee, periods)) {
        result.complete = false;
        return result;
    }
    result.records = int(periods.size());
    const auto order = oldestFirst(periods, [](const TrudRecord& p) { return p.datan.dayNumber(); });

    // Back in time from the period that started last. laterStart is the
    // start of the next later period once there is one.
    bool haveLater = false;
    int32_t laterStart = 0;
    uint8_t broken = 0;
    bool last = true;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Stored<TrudRecord>& s = periods[*it];
        const int32_t end = s.record.datak.dayNumber();
        // An open period has no end: against a later period it is a gap of
        // more than 30 days.
        if (haveLater && int64_t(laterStart) - end > kChainGapDays) broken = 1;
        haveLater = true;
        laterStart = s.record.datan.dayNumber();
        if (end == 0) continue;  // open periods keep their marks

        const uint8_t ind = last ? 1 : 0;
        if (last) result.latest = s.recno;
        last = false;
        const uint8_t ind1 = broken;
        if (s.record.ind == ind && s.record.ind1 == ind1) continue;
        const WriteOutcome w = writeMarks<TrudRecord>(context, s.recno, employee, [&](TrudRecord& r) {
            r.ind = ind;
            r.ind1 = ind1;
        });
        if (w == WriteOutcome::Failed) {
            result.complete = false;
            return result;
        }
        if (w == WriteOutcome::Written) ++result.written;
    }
    return result;
}

RemarkResult remarkAppointments(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card) {
    using dict::RabotaRecord;
    return remarkLatest<RabotaRecord>(
        context, employee, [](const RabotaRecord& r) { return r.data.dayNumber(); },
        [&card](const RabotaRecord* latest) {
            card.strukt.clear();
            card.otdelenie.clear();
            card.post.clear();
            card.proff.clear();
            card.str.clear();
            if (!latest) return;
            card.strukt = latest->strukt;
            card.otdelenie = latest->otdelenie;
            card.post = latest->dolgnost;
            card.proff = latest->prof;
            card.str = latest->str;
        });
}

RemarkResult remarkAttestations(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card) {
    using dict::AttestatRecord;
    return remarkLatest<AttestatRecord>(
        context, employee, [](const AttestatRecord& r) { return r.datad.dayNumber(); },
        [&card](const AttestatRecord* latest) {
            card.kategor.clear();
            card.dataa.clear();
            if (!latest) return;
            card.kategor = latest->kategor;
            card.dataa = latest->datad;
        });
}

RemarkResult remarkTrainings(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card) {
    using dict::PovyshRecord;
    return remarkLatest<PovyshRecord>(
        context, employee, [](const PovyshRecord& r) { return r.datan.dayNumber(); },
        [&card](const PovyshRecord* latest) {
            card.datap.clear();
            if (latest) card.datap = latest->datad;
        });
}

RemarkResult remarkPostgraduate(files::ThreadContext& context, int64_t employee) {
    using dict::PodgotRecord;
    return remarkLatest<PodgotRecord>(
        context, employee, [](const PodgotRecord& r) { return r.datan.dayNumber(); },
        [](const PodgotRecord*) {});
}

RemarkResult remarkCertificates(files::ThreadContext& context, int64_t employee, dict::KartaRecord& card) {
    using dict::SertifikRecord;
    return remarkLatest<SertifikRecord>(
        context, employee, [](const SertifikRecord& r) { return r.datad.dayNumber(); },
        [&card](const SertifikRecord* latest) {
            card.datas.clear();
            if (latest) card.datas = latest->datad;
        });
}

}  // namespace norvala::employees
