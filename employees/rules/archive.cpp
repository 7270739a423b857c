#include "employees/rules/archive.h"

#include <cstring>
#include <vector>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/records/records.h"
#include "dictionary/messages.h"
#include "storage/errors.h"

namespace norvala::employees {

namespace {

using dict::FileId;
using dict::Level;

// The nine files of an employee, in the order erase passes them, with the
// label of each file's employee number.
struct Owned {
    FileId file;
    const char* numberField;
};
constexpr Owned kOwned[] = {
    {FileId::Karta, "KAR:NUM"},    {FileId::Attestat, "ATT:NUM"}, {FileId::Otpusk, "OTP:NUM"},
    {FileId::Sertifik, "SER:NUM"}, {FileId::Trud, "TRU:NUM"},     {FileId::Rabota, "RAB:NUM"},
    {FileId::Povysh, "POV:NUM"},   {FileId::Sostav, "SOS:NUM"},   {FileId::Podgot, "POD:NUM"},
};

// How long erase waits for each file's table lock before it gives up.
constexpr int kLockSeconds = 2;

int64_t numberIn(FileId file, const char* label, const uint8_t* record) {
    const std::string text = dict::fieldText(dict::layout(file), record, label);
    return text.empty() ? 0 : std::stoll(text);
}

bool endedCleanly(int e) {
    return e == 0 || e == storage::err::RecordNotAvailable || e == storage::err::RecordNotFound;
}

}  // namespace

ArchiveResult restoreEmployee(files::ThreadContext& ctx, int64_t number) {
    ArchiveResult result;
    dict::FileAccess& kar = dict::access(FileId::Karta);
    if (kar.open(ctx) != Level::Benign || kar.use(ctx) != Level::Benign) {
        kar.close(ctx);
        return result;
    }
    files::DataFile& f = kar.file(ctx);
    // The records to restore, found first: writing changes no record
    // number, but a sequence is not read across writes.
    std::vector<int64_t> cards;
    if (f.setFile() == 0) {
        while (kar.next(ctx) == Level::Benign) {
            dict::KartaRecord r;
            std::memcpy(&r, kar.buffer(ctx), sizeof r);
            if (r.num.value() == number) cards.push_back(f.pointer());
        }
    }
    bool ok = endedCleanly(f.error());
    for (int64_t recno : cards) {
        if (!ok) break;
        if (kar.fetchAt(ctx, recno, true) != Level::Benign) {
            ok = false;
            break;
        }
        dict::KartaRecord r;
        std::memcpy(&r, kar.buffer(ctx), sizeof r);
        r.data_uvol.clear();
        std::memcpy(kar.buffer(ctx), &r, sizeof r);
        if (kar.update(ctx) != Level::Benign) {
            ok = false;
            break;
        }
        ++result.records;
    }
    kar.close(ctx);
    result.done = ok;
    return result;
}

ArchiveResult eraseEmployee(files::ThreadContext& ctx, int64_t number) {
    ArchiveResult result;
    std::vector<dict::FileAccess*> opened;
    auto closeAll = [&] {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it) (*it)->close(ctx);
    };
    for (const Owned& o : kOwned) {
        dict::FileAccess& a = dict::access(o.file);
        if (a.open(ctx) != Level::Benign) {
            closeAll();
            return result;
        }
        opened.push_back(&a);
        if (a.use(ctx) != Level::Benign) {
            closeAll();
            return result;
        }
    }

    // One transaction over the nine files: each table locked, then joined.
    std::vector<files::DataFile*> locked;
    bool joined = false;
    auto unlockAll = [&] {
        for (files::DataFile* f : locked) f->unlock();
    };
    auto fail = [&](dict::FileAccess& a, int message) {
        // The message names the failed call, taken before the rollback.
        const dict::MessageArgs args = a.messageArgs(ctx);
        if (joined) dict::access(FileId::Karta).file(ctx).rollback();
        unlockAll();
        dict::showMessageNow(message, args);
        closeAll();
        result.records = 0;
        return result;
    };
    for (const Owned& o : kOwned) {
        dict::FileAccess& a = dict::access(o.file);
        files::DataFile& f = a.file(ctx);
        int e = f.lock(kLockSeconds);
        if (e == 0) {
            locked.push_back(&f);
            e = f.logout();
            joined = joined || e == 0;
        }
        if (e != 0) return fail(a, 21);
    }
    for (const Owned& o : kOwned) {
        dict::FileAccess& a = dict::access(o.file);
        files::DataFile& f = a.file(ctx);
        std::vector<int64_t> doomed;
        bool inService = false;
        if (f.setFile() != 0) return fail(a, 11);
        while (f.next() == 0)
            if (numberIn(o.file, o.numberField, f.buffer()) == number) {
                doomed.push_back(f.pointer());
                if (o.file == FileId::Karta && dict::fieldText(dict::layout(o.file), f.buffer(), "KAR:DATA_UVOL").empty())
                    inService = true;
            }
        if (!endedCleanly(f.error())) return fail(a, 11);
        // The archive may show an employee that another station has erased
        // or returned to service meanwhile: then nothing is erased, neither
        // that employee's records nor those of a new card that has taken
        // the number since.
        if (o.file == FileId::Karta && (doomed.empty() || inService)) return fail(a, 6);
        for (int64_t recno : doomed) {
            if (f.getAt(recno) != 0 || f.remove() != 0) return fail(a, 11);
            ++result.records;
        }
    }
    dict::FileAccess& kar = dict::access(FileId::Karta);
    if (kar.file(ctx).commit() != 0) {
        const dict::MessageArgs args = kar.messageArgs(ctx);
        unlockAll();
        // A commit that fails after its commit point has still deleted the
        // records: judged by whether the card is still there.
        bool gone = true;
        files::DataFile& f = kar.file(ctx);
        if (f.setFile() == 0)
            while (f.next() == 0) gone = gone && numberIn(FileId::Karta, "KAR:NUM", f.buffer()) != number;
        if (!gone) {
            dict::showMessageNow(11, args);
            closeAll();
            result.records = 0;
            return result;
        }
    }
    unlockAll();
    closeAll();
    result.done = true;
    return result;
}

}  // namespace norvala::employees
