#include "staffing/recount.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "dictionary/access.h"
#include "dictionary/keys.h"
#include "dictionary/records/records.h"
#include "storage/errors.h"

namespace norvala::staffing {

namespace {

using dict::FileId;
using dict::Level;

template <class R>
R recordIn(const uint8_t* buffer) {
    R r;
    std::memcpy(&r, buffer, sizeof(R));
    return r;
}

template <class R>
void storeIn(uint8_t* buffer, const R& r) {
    std::memcpy(buffer, &r, sizeof(R));
}

// A post as the recount identifies it: the department number and the 60
// characters of the name, compared exactly (no case folding, no trimming).
using PostId = std::pair<int64_t, std::string>;

// Opens the file through its relation object and closes it again at the
// end of the scope.
class OpenedFile {
public:
    OpenedFile(files::ThreadContext& context, FileId id) : context_(context), id_(id) {
        ok_ = dict::relation(id_).open(context_) == Level::Benign &&
              dict::access(id_).use(context_) == Level::Benign;
    }
    ~OpenedFile() { dict::relation(id_).close(context_); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    bool ok() const { return ok_; }

private:
    files::ThreadContext& context_;
    FileId id_;
    bool ok_ = false;
};

// True at the end of a sequence or when a keyed read found nothing, false
// after a read error (which the access layer has shown).
bool endedCleanly(files::ThreadContext& context, FileId id) {
    const int e = dict::access(id).file(context).error();
    return e == 0 || e == storage::err::RecordNotAvailable || e == storage::err::RecordNotFound;
}

}  // namespace

RecountResult recountOccupiedRates(files::ThreadContext& context) {
    RecountResult result;
    OpenedFile postt(context, FileId::Postt);
    OpenedFile karta(context, FileId::Karta);
    OpenedFile rabota(context, FileId::Rabota);

    // Who occupies what: one pass over the current appointments.
    std::map<PostId, int> occupants;
    if (rabota.ok() && karta.ok()) {
        dict::FileAccess& rab = dict::access(FileId::Rabota);
        dict::FileAccess& kar = dict::access(FileId::Karta);
        const int karNumKey = dict::keyNumber(FileId::Karta, "KAR:NUM_KEY");
        files::DataFile& rabFile = rab.file(context);
        if (rabFile.setFile() == 0) {
            while (rab.next(context) == Level::Benign) {
                const auto appointment = recordIn<dict::RabotaRecord>(rab.buffer(context));
                if (appointment.ind != 1) continue;
                dict::KartaRecord probe{};
                probe.num = appointment.num;
                storeIn(kar.buffer(context), probe);
                // A card that is not there (or cannot be read) counts nobody.
                if (kar.fetch(context, karNumKey) != Level::Benign) {
                    if (!endedCleanly(context, FileId::Karta)) result.complete = false;
                    continue;
                }
                const auto card = recordIn<dict::KartaRecord>(kar.buffer(context));
                if (!(card.num == appointment.num)) continue;
                if (!card.data_uvol.isNull() || card.sovmestitel != 0) continue;
                ++occupants[{appointment.numo.value(), std::string(appointment.dolgnost.raw())}];
            }
            if (!endedCleanly(context, FileId::Rabota)) result.complete = false;
        } else {
            result.complete = false;
        }
    } else {
        result.complete = false;
    }

    // Appointments that could not all be read would give counts that look
    // current but are not: the posts keep the counts of the last full pass
    // (the access layer has said what went wrong).
    if (!result.complete) return result;

    // Every post gets its count; only the posts whose count changed are
    // written, so a pass over an unchanged table writes nothing.
    if (!postt.ok()) {
        result.complete = false;
        return result;
    }
    dict::FileAccess& pos = dict::access(FileId::Postt);
    files::DataFile& posFile = pos.file(context);
    if (posFile.setFile() != 0) {
        result.complete = false;
        return result;
    }
    while (pos.next(context) == Level::Benign) {
        ++result.posts;
        auto post = recordIn<dict::PosttRecord>(pos.buffer(context));
        int count = 0;
        if (auto it = occupants.find({post.numo.value(), std::string(post.nom.raw())}); it != occupants.end()) {
            count = it->second;
            result.occupants += count;
        }
        if (count > kMaxOccupiedRates) {
            ++result.capped;
            count = kMaxOccupiedRates;
        }
        if (post.kolv == count) continue;
        post.kolv = uint8_t(count);
        storeIn(pos.buffer(context), post);
        if (pos.update(context) != Level::Benign) {
            // The access layer has shown why; the counts written so far stay.
            result.complete = false;
            return result;
        }
        ++result.written;
    }
    if (!endedCleanly(context, FileId::Postt)) result.complete = false;
    return result;
}

}  // namespace norvala::staffing
