// The driver's operations: open and close, reads with holds and WATCH, the
// sequences of SET, RESET, NEXT, PREVIOUS and SKIP, the changes, locks,
// transactions and the whole-table operations.
#include <algorithm>
#include <cstring>
#include <thread>

#include "storage/driver_holds.h"
#include "storage/driver_internal.h"
#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/identifier.h"
#include "storage/txn_physical.h"

namespace norvala::storage {
namespace driver_detail {

// Operations of driver_props.cpp.
int runPropertyOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a,
                         const std::vector<std::string>& strings, std::string& result, bool& hasResult,
                         int32_t* value, bool* handled);
// Operations of driver_build.cpp.
int runBuildOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a,
                      const std::vector<std::string>& strings, bool* handled);

namespace {

// Neither a hold nor a table lock blocks inside acquire, so waiting is done by polling. This is
// the pause between tries of a HOLD and of a LOCK without a time limit; a LOCK with a limit pauses
// 1000 ms instead.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// Record numbers in position strings: 4 bytes, big-endian, as in keys.
uint32_t be32(std::string_view s) {
    uint32_t v = 0;
    readIdentifier(s, 0, &v);  // leaves 0 when fewer than 4 bytes
    return v;
}

// The POSITION operations put these bytes at the front of their string, and RESET and REGET read
// them back with be32, so both functions must keep the same format.
std::string be32Bytes(uint32_t v) { return entry_keys::identifierPayload(v); }

// One call's view of the file, its handle, the arguments and the open table. It holds references
// only, so whatever must outlast the call (current record, sequence, holds) is written to h.
// runOperation builds it only after checking that a table is open, and h.table must not be
// replaced while it is in use.
struct Op {
    FileObject& f;
    TableHandle& h;
    const CallArgs& a;
    Table& t;

    const TableDef& def() const { return t.def(); }
    uint8_t* buf() { return f.record.data(); }

    // Turns the 1-based key number of the call into a 0-based index. With three keys, a.key 3
    // gives k = 2, while 0 and 4 are refused and leave k untouched.
    int keyIndex(size_t* k) const {
        if (a.key < 1 || size_t(a.key) > def().keys.size()) return err::InvalidRecordDeclaration;
        *k = size_t(a.key - 1);
        return 0;
    }
    bool isDynamic(size_t k) const { return def().keys[k].has(key_attr::DynamicIndex); }
    // A dynamic index counts as a key with duplicates whatever its other attributes say. keyPos
    // passes true for it as well; the two must agree, or positions built from a value would not
    // match the entries.
    bool isDup(size_t k) const {
        return def().keys[k].has(key_attr::Dup) || def().keys[k].has(key_attr::DynamicIndex);
    }
    // The components of a dynamic index are chosen when it is built, so they come from the handle
    // and not from the declaration. Before the first build the declared definition is returned.
    KeyDef keyDefFor(size_t k) const {
        if (isDynamic(k)) {
            auto it = h.dynamic.find(k);
            if (it != h.dynamic.end()) return dynamicKeyDef(def().keys[k], it->second);
        }
        return def().keys[k];
    }
    Bytes keyValue(size_t k, const uint8_t* image) const {
        KeyDef kd = keyDefFor(k);
        return buildKeyValue(t.scope(), kd, image);
    }
    // The components of a dynamic index are kept in this handle, so its entry key is put together
    // here; for other keys the table does it.
    Bytes keyPos(size_t k, const uint8_t* image, uint32_t record) const {
        if (!isDynamic(k)) return t.keyPosition(k, image, record);
        return keyEntryKey(t.number(), uint8_t(k), keyValue(k, image), record, true);
    }
    // Builds a position from a bare value, with no record image needed. The record number may be
    // one that no record has, such as 0 or 0xFFFFFFFF, to mark a bound before or after the entries
    // of a value.
    Bytes keyPosOfValue(size_t k, std::string_view value, uint32_t record) const {
        return keyEntryKey(t.number(), uint8_t(k), value, record, isDup(k));
    }

    // One step in key order, strictly after (forward) or before the position
    // (empty: from the start or the end). Entries of records gone are skipped.
    int keyStep(size_t k, std::string_view pos, bool forward, KeyHit* hit) {
        // Two sources stand behind the same interface: the table steps through its stored keys,
        // and the rest of this method walks the handle's in-memory tree of a dynamic index.
        if (!isDynamic(k)) return forward ? t.nextInKey(k, pos, hit) : t.previousInKey(k, pos, hit);
        auto it = h.dynamic.find(k);
        // A dynamic index that was not built yet reads as one without entries: the caller gets the
        // same code as at the end of a key.
        if (it == h.dynamic.end() || !it->second.built) return err::RecordNotAvailable;
        MemoryKeyTree& tree = it->second.tree;
        const Bytes prefix = keyPrefix(t.number(), uint8_t(k));
        // Every entry of the index lies below the first key of the next
        // key number, whatever bytes its value holds.
        const Bytes end = keyPrefix(t.number(), uint8_t(k + 1));
        Bytes at(pos);
        if (at.empty()) at = forward ? prefix : end;
        for (;;) {
            std::optional<Entry> e;
            int rc = forward ? tree.findNext(at, e) : tree.findPrevious(at, e);
            if (rc) return rc;
            // The tree search knows nothing of key numbers, so leaving this index is noticed by
            // the prefix. The size test makes sure that four bytes for a record number follow the
            // prefix before they are read.
            if (!e || e->key.compare(0, prefix.size(), prefix) != 0 || e->key.size() < prefix.size() + 4)
                return err::RecordNotAvailable;
            uint32_t rec = keyEntryRecord(*e);
            if (!t.exists(rec)) {
                // Going on from the skipped entry itself moves strictly onward, so the loop cannot
                // meet the same entry twice.
                at = e->key;
                continue;
            }
            hit->position = e->key;
            hit->record = rec;
            return 0;
        }
    }

    // The entry at the position, else the nearest in the direction of travel.
    int keySeek(size_t k, const Bytes& pos, bool forward, KeyHit* hit) {
        // Stepping is strict, so an entry exactly at pos would be missed. Adding a zero byte gives
        // the smallest string above pos, and one step back from there lands on pos if it exists.
        // For "AB" the step back from "AB\0" finds "AB", or else a lower entry such as "AA", which
        // fails the comparison.
        KeyHit exact;
        Bytes after = pos;
        after.push_back('\0');
        if (keyStep(k, after, false, &exact) == 0 && exact.position == pos) {
            *hit = exact;
            return 0;
        }
        // No exact entry: the neighbour is returned with success. A caller that needs the entry
        // itself must compare hit.position, as REGETkey does.
        return keyStep(k, pos, forward, hit);
    }

    int findByKey(size_t k, uint32_t* record) {
        if (!isDynamic(k)) return t.findByKey(k, buf(), record);
        // Record number 0 sorts before the real entries of the value, so the strict step forward
        // finds the one with the lowest record number. If records 7 and 12 share the value, the
        // search starts at value + 0 and returns 7.
        Bytes pos = keyPosOfValue(k, keyValue(k, buf()), 0);
        KeyHit hit;
        if (keyStep(k, pos, true, &hit) != 0) return err::RecordNotFound;
        // The last four bytes are the record number and differ by design; the bytes before them
        // must be equal, otherwise the step ran on to the next value.
        if (hit.position.size() != pos.size() || hit.position.compare(0, pos.size() - 4, pos, 0, pos.size() - 4) != 0)
            return err::RecordNotFound;
        *record = hit.record;
        return 0;
    }

    // --- holds ------------------------------------------------------------
    void releaseHeld() {
        // Record number 0 means that nothing is held, so this can be called on any path, also
        // twice in a row.
        if (h.heldRecord) {
            HoldTable::process().release(t.file(), h.heldRecord, &h);
            h.heldRecord = 0;
        }
    }
    // HOLD, WATCH and NOMEMO apply to one read. Every way out of readRecord clears them, so that a
    // request from a failed read does not act on a later one.
    void clearReadRequests() {
        h.holdAsked = false;
        h.watchAsked = false;
        h.nomemoAsked = false;
    }

    // Reads record rec into the buffer (the steps of every read).
    int readRecord(uint32_t rec) {
        // The previous hold goes first, even if this read then fails. The handle remembers a
        // single held record, and overwriting heldRecord without a release would leave the old one
        // held.
        releaseHeld();
        auto fail = [&](int e) {
            h.current = 0;
            clearReadRequests();
            return e;
        };
        // Callers pass 0 for a record number out of range or a position string that is too short,
        // so those cases end here, with the hold released and no current record.
        if (rec == 0) return fail(err::RecordNotFound);
        if (h.holdAsked) {
            // The record must exist before its lock byte is taken.
            std::vector<uint8_t> probe(def().recordSize);
            // The probe's bytes are thrown away. The record is read again by t.get once it is
            // held, because it may change while this handle waits.
            if (int e = t.readImage(rec, probe.data())) return fail(e);
            h.waitStart = std::chrono::steady_clock::now();
            int lockError = 0;
            while (!HoldTable::process().acquire(t.file(), rec, &h, &lockError)) {
                if (lockError) return fail(lockError);
                // End the access span while waiting, so that the holder
                // (which needs the writer lock to change its record) can go on.
                t.endOperation();
                h.deferred = 0;
                // A negative timeout waits without limit. With 0 the test is true after the first
                // failed try, so the record is tried exactly once.
                if (h.holdTimeout >= 0 &&
                    std::chrono::steady_clock::now() - h.waitStart >= std::chrono::seconds(h.holdTimeout)) {
                    // Unlike the failures above, a timeout keeps h.current. NEXT and PREVIOUS also
                    // put their sequence back on this code, so the program can repeat the call and
                    // get the same record.
                    clearReadRequests();
                    return err::RecordHeld;
                }
                std::this_thread::sleep_for(kRetryPause);
            }
            // Noted before the read, so that releaseHeld gives the record back if t.get fails.
            h.heldRecord = rec;
        }
        int e = t.get(rec, buf(), !h.nomemoAsked, h.watchAsked);
        if (e != 0) {
            releaseHeld();
            h.current = 0;
            clearReadRequests();
            return e;
        }
        // The image as read, apart from the buffer that the program may change. PUT compares it
        // with the stored record after a WATCH, and POSITIONkey takes the key value from it.
        h.saved.assign(f.record.begin(), f.record.begin() + def().recordSize);
        h.current = rec;
        // Must come before clearReadRequests, which resets watchAsked.
        h.watchedValid = h.watchAsked;
        clearReadRequests();
        return 0;
    }

    // --- sequences --------------------------------------------------------
    int keyStart(Sequence& s, bool forward, KeyHit* hit) {
        // With duplicates the start is a bound just outside the value's entries, so a strict step
        // is enough. In a key without duplicates the start can be the wanted entry itself, which
        // only keySeek finds.
        if (s.dupValue) return keyStep(s.key, forward ? s.forwardStart : s.backwardStart, forward, hit);
        return keySeek(s.key, s.forwardStart, forward, hit);
    }

    // Finds the first record of a sequence. SET and RESET only note where to start; the search
    // waits until here because the direction is known only at the first step. Modes in record
    // order leave their place in posRecord, modes in key order leave it in posKey, and seqStep
    // goes on from there.
    int resolveStart(Sequence& s, bool forward, uint32_t* rec) {
        KeyHit hit;
        int e = 0;
        switch (s.mode) {
            case SeqMode::None:
            case SeqMode::File:
                // Record number 0 stands for the open end: the first record going forward, the
                // last going back.
                e = forward ? t.nextRecord(0, rec) : t.previousRecord(0, rec);
                if (e == 0) s.posRecord = *rec;
                return e;
            case SeqMode::FileRecord:
                // The start record itself comes first if it exists, otherwise its neighbour in the
                // direction of travel, otherwise the last record. With records 1, 2 and 5, a start
                // at 3 gives 5 forward and 2 backward, and a start at 9 going forward gives 5.
                if (s.startRecord && t.exists(s.startRecord)) {
                    *rec = s.startRecord;
                } else {
                    e = forward ? t.nextRecord(s.startRecord, rec) : t.previousRecord(s.startRecord, rec);
                    if (e != 0) e = t.previousRecord(0, rec);
                    if (e != 0) return e;
                }
                s.posRecord = *rec;
                return 0;
            case SeqMode::FileKey:
                // The key only locates the first record. From then on the sequence runs in record
                // order, so this case keeps posRecord and returns before posKey is set.
                if ((e = keyStart(s, forward, &hit)) != 0) return e;
                *rec = hit.record;
                s.posRecord = hit.record;
                return 0;
            case SeqMode::Key:
                if ((e = keyStep(s.key, "", forward, &hit)) != 0) return e;
                break;
            case SeqMode::KeyValue:
                if ((e = keyStart(s, forward, &hit)) != 0) return e;
                break;
            case SeqMode::KeyValueRecord:
                if ((e = keySeek(s.key, s.forwardStart, forward, &hit)) != 0) return e;
                break;
            case SeqMode::KeyRecord:
                if (s.startRecord && t.exists(s.startRecord)) {
                    // The position is built from the stored record and not from the buffer, whose
                    // key fields may hold something else.
                    std::vector<uint8_t> image(def().recordSize);
                    if ((e = t.readImage(s.startRecord, image.data())) != 0) return e;
                    hit.position = keyPos(s.key, image.data(), s.startRecord);
                    hit.record = s.startRecord;
                } else if ((e = keyStep(s.key, "", false, &hit)) != 0) {
                    return e;
                }
                break;
        }
        *rec = hit.record;
        s.posKey = hit.position;
        return 0;
    }

    // Moves the sequence one record; 33 at its end (the position is kept).
    int seqStep(Sequence& s, bool forward, uint32_t* rec) {
        // The sequence continues after the record read last: with record 5 current, NEXT looks for
        // the first record after 5. Without a current record the sequence is pending and starts at
        // the first or last record.
        if (s.mode == SeqMode::None) {
            // No SET: record-number order from the current record.
            s.mode = SeqMode::File;
            s.keyOrder = false;
            s.pending = h.current == 0;
            s.posRecord = h.current;
        }
        // The flag is cleared only on success, so after a failed start the next call searches
        // again, in its own direction.
        if (s.pending) {
            int e = resolveStart(s, forward, rec);
            if (e == err::RecordNotFound) e = err::RecordNotAvailable;
            if (e != 0) return e;
            s.pending = false;
            return 0;
        }
        if (!s.keyOrder) {
            int e = forward ? t.nextRecord(s.posRecord, rec) : t.previousRecord(s.posRecord, rec);
            if (e == 0 && *rec == 0) e = err::RecordNotAvailable;
            if (e != 0) return e == err::RecordNotFound ? err::RecordNotAvailable : e;
            s.posRecord = *rec;
            return 0;
        }
        // posKey is a key position and not a record, and the step is strict, so the sequence goes
        // on correctly even if the entry it stood on has been removed since.
        KeyHit hit;
        int e = keyStep(s.key, s.posKey, forward, &hit);
        if (e != 0) return e == err::RecordNotFound ? err::RecordNotAvailable : e;
        s.posKey = hit.position;
        *rec = hit.record;
        return 0;
    }

    // Starts from an empty Sequence so that no start value of an earlier SET survives. Callers
    // therefore fill in startRecord, forwardStart and backwardStart after this call, never before
    // it.
    void setSequence(SeqMode mode, size_t key, bool keyOrder) {
        h.seq = Sequence{};
        h.seq.mode = mode;
        h.seq.key = key;
        h.seq.keyOrder = keyOrder;
        h.seq.pending = true;
    }

    // Starts around the buffer's key value (42 and 45).
    void setValueStart(size_t k) {
        // The value is taken from the buffer now, so what the program does to the buffer before
        // the first NEXT does not move the start.
        Bytes value = keyValue(k, buf());
        // The two bounds enclose all entries of the value. If records 7 and 12 share it, NEXT
        // starts above record 0 and gets 7, and PREVIOUS starts below 0xFFFFFFFF and gets 12.
        if (isDup(k)) {
            h.seq.dupValue = true;
            h.seq.forwardStart = keyPosOfValue(k, value, 0);
            h.seq.backwardStart = keyPosOfValue(k, value, 0xFFFFFFFFu);
        } else {
            h.seq.forwardStart = h.seq.backwardStart = keyPosOfValue(k, value, 0);
        }
    }

    // --- changes ----------------------------------------------------------
    // PUT and DELETE work on the current record under its lock byte: held
    // already by this handle, or taken once (busy: another holder has it).
    // The lock and the hold end with the operation.
    template <class Change>
    int underRecordLock(int busy, Change change) {
        if (h.current == 0) return err::RecordNotAvailable;
        // A copy, because erase sets h.current to 0 inside change and the release below still
        // needs the number.
        const uint32_t rec = h.current;
        HoldTable& holds = HoldTable::process();
        int lockError = 0;
        // A single try without waiting. An error of the lock itself is reported in preference to
        // the caller's busy code.
        if (!holds.heldBy(t.file(), rec, &h) && !holds.acquire(t.file(), rec, &h, &lockError))
            return lockError ? lockError : busy;
        const int e = change(rec);
        // Runs whether or not the change succeeded. heldRecord is cleared with it, so that
        // releaseHeld does not release the same record again.
        holds.release(t.file(), rec, &h);
        if (h.heldRecord == rec) h.heldRecord = 0;
        return e;
    }

    int put(bool commitNow) {
        return underRecordLock(err::AccessDenied, [&](uint32_t rec) { return putLocked(rec, commitNow); });
    }

    // Expects the record's lock to be held, which underRecordLock sees to. The order matters:
    // writer access first, then the comparison for WATCH, then the change, so that nobody can
    // alter the record between comparing and writing.
    int putLocked(uint32_t rec, bool commitNow) {
        // The stored image is compared as the writer: a reading access span
        // may still show a state that another station has changed since.
        int e = t.file().beginWriting();
        if (e != 0) return e;
        std::vector<uint8_t> stored(def().recordSize);
        e = t.readImage(rec, stored.data());
        if (e != 0) return e == err::RecordNotFound ? err::RecordNotAvailable : e;
        // The record counts as changed if its size, its bytes or its memos differ from what was
        // read. Nothing is written then, and watchedValid stays set, so repeating the PUT without
        // a new read is compared again.
        if (h.watchedValid) {
            bool changed = h.saved.size() != stored.size() ||
                           std::memcmp(h.saved.data(), stored.data(), stored.size()) != 0 ||
                           t.memosChanged(rec);
            if (changed) return err::RecordChanged;
        }
        e = t.put(rec, buf(), t.memos().memosRead());
        if (e == err::RecordNotFound) e = err::RecordNotAvailable;
        if (e != 0) return e;
        // The stored record now equals the buffer, so the saved image follows it. The watch ends
        // with the successful change.
        h.saved.assign(f.record.begin(), f.record.begin() + def().recordSize);
        h.watchedValid = false;
        // The record stays held until its change is committed.
        if (commitNow) {
            // ruleApplied notes that the commit rule has already run for this operation.
            e = applyCommitRule(f, h, false);
            h.ruleApplied = true;
        }
        return e;
    }

    // The lock is tried once, and a record held elsewhere gives RecordNotAvailable here where PUT
    // gives AccessDenied. After a successful delete there is no current record, so a second DELETE
    // is refused until another record becomes current.
    int erase() {
        return underRecordLock(err::RecordNotAvailable, [&](uint32_t rec) {
            int e = t.erase(rec);
            if (e == err::RecordNotFound) e = err::RecordNotAvailable;
            if (e != 0) return e;
            h.current = 0;
            h.watchedValid = false;
            e = applyCommitRule(f, h, false);
            h.ruleApplied = true;
            return e;
        });
    }

    // --- locks ------------------------------------------------------------
    int lock(int seconds) {
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            int lockError = 0;
            // The table lock goes through the same hold table as record holds, under the table's
            // number in place of a record number.
            if (HoldTable::process().acquire(t.file(), t.number(), &h, &lockError)) {
                h.locked = true;
                return 0;
            }
            if (lockError) return lockError;
            // As in readRecord, the access span must not stay open during the wait, or the holder
            // could be kept from finishing its work.
            t.endOperation();
            h.deferred = 0;
            // A negative count waits without limit and 0 tries once. With 3 the tries come at
            // about 0, 1, 2 and 3 seconds, and the last failure returns.
            if (seconds >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
                return err::FileAlreadyLocked;
            std::this_thread::sleep_for(seconds >= 0 ? std::chrono::milliseconds(1000) : kRetryPause);
        }
    }
};

bool hasTableSeparator(std::string_view n) { return n.find(kTableSeparator) != std::string_view::npos; }

}  // namespace

// Offers the code to the property and build operations first; either may claim it through handled.
// Next come the operations that work without an open table, then the check for one, then the rest
// on an Op. The return value is the error code, while numbers go out through value and strings
// through result with hasResult set.
int runOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a, const std::vector<std::string>& strings,
                 std::string& result, bool& hasResult, int32_t* value) {
    FileSystem* fs = fsOf(f);
    bool handled = false;
    int pe = runPropertyOperation(f, h, code, a, strings, result, hasResult, value, &handled);
    if (handled) return pe;
    pe = runBuildOperation(f, h, code, a, strings, &handled);
    if (handled) return pe;

    // Operations that need no open table.
    switch (code) {
        case op::OPEN:
        case op::SHARE: {
            if (h.fullName.find_first_not_of(' ') == std::string::npos) return err::InvalidFilename;
            uint32_t mode = uint32_t(a.value);
            // A declaration with record size 0 is passed as null, and the layout found in the file
            // is copied to h.def further down.
            const TableDef* declared = h.def.recordSize > 0 ? &h.def : nullptr;
            std::unique_ptr<Table> t;
            int e = Table::open(h.fullName, h.owner, mode, declared, (h.attributes & file_attr::Oem) != 0, &t, fs);
            if (e != 0) return e;
            // A key found damaged is refused with 46: the program rebuilds
            // the keys (BUILD of the closed table) and opens again.
            bool damaged = false;
            size_t which = 0;
            e = findDamagedKey(t->file(), t->scope(), &damaged, &which);
            // The access span is ended even if the search for damage failed; the earlier error is
            // the one reported.
            if (int ee = t->endOperation(); e == 0) e = ee;
            if (e == 0 && damaged) e = err::InvalidKeyFile;
            if (e != 0) {
                t->close();
                return e;
            }
            // The handle and the state bits change only from here on, so a refused open leaves
            // them as they were.
            h.table = std::move(t);
            h.openMode = mode;
            if (!declared) h.def = h.table->def();
            if (f.record.size() < h.table->def().recordSize) f.record.resize(h.table->def().recordSize);
            h.current = 0;
            h.seq = Sequence{};
            h.saved.clear();
            h.deferred = 0;
            f.state |= file_state::Open;
            // 0x30 covers the three denying modes but not DenyNone (0x40). OpenDefault is 0x12 and
            // sets both bits; ShareDefault is 0x42 and sets AllowsWrite only.
            if (mode & 0x30) f.state |= file_state::DeniesOthers;
            if (mode & 0x03) f.state |= file_state::AllowsWrite;
            return 0;
        }
        case op::CREATE: {
            if (!(h.attributes & file_attr::Create)) return err::NoCreateAttribute;
            if (h.fullName.find_first_not_of(' ') == std::string::npos) return err::InvalidFilename;
            if (h.def.recordSize == 0) return err::InvalidRecordDeclaration;
            return Table::create(h.fullName, h.owner, h.def, (h.attributes & file_attr::Oem) != 0, fs);
        }
        case op::CLOSE:
            return closeTable(f, h);
        case op::NAME:
            hasResult = true;
            result = (h.table && f.has(file_state::Open)) ? h.table->name().fullName() : h.fullName;
            return 0;
        case op::REMOVE:
            return Table::remove(h.fullName, h.owner, fs);
        case op::COPY:
        case op::RENAME: {
            const std::string& to = strings.empty() ? std::string() : strings[0];
            if (to.find_first_not_of(' ') == std::string::npos) return err::InvalidFilename;
            if (h.table) {
                // What this handle changed goes with the copy.
                if (int e = h.table->endOperation()) return e;
            }
            // A whole file (neither name carries a table) cannot be renamed
            // from under this handle's open table.
            if (code == op::RENAME && h.table && !hasTableSeparator(to) && !hasTableSeparator(h.fullName))
                return 52;
            if (code == op::COPY) return Table::copy(h.fullName, to, h.owner, fs);
            return Table::rename(h.fullName, to, h.owner, fs);
        }
        case op::COMMIT: {
            int e = txnCommit();
            // The table's access span is ended even if the commit failed, but the commit's error
            // takes precedence.
            if (h.table) {
                int ee = h.table->endOperation();
                if (e == 0) e = ee;
            }
            return e;
        }
        case op::ROLLBACK:
            txnRollback();
            return 0;
        case op::STREAM:
            return 0;
        case op::FLUSH:
            return 0;  // the commit rule commits at once for FLUSH
        case op::INVIEW:
            // While streaming no view is started, so the matching ENDVIEW finds inView false and
            // applies no commit rule.
            if (!f.has(file_state::Stream)) h.inView = true;
            return 0;
        case op::ENDVIEW:
            if (h.inView) {
                h.inView = false;
                if (h.table) return applyCommitRule(f, h, true);
            }
            return 0;
        case op::HOLDfile:
            // Only a note for the next read: nothing is locked until readRecord knows the record.
            h.holdAsked = true;
            h.holdTimeout = -1;
            return 0;
        case op::HOLDfilesec:
            h.holdAsked = true;
            // Any negative count becomes -1, no limit. The upper bound keeps a 64-bit count from
            // being cut when it is narrowed to int.
            h.holdTimeout = a.value < 0 ? -1 : int(std::min<int64_t>(a.value, 1 << 30));
            return 0;
        case op::WATCH:
            h.watchAsked = true;
            return 0;
        case op::NOMEMO:
            h.nomemoAsked = true;
            return 0;
        case op::RELEASE:
            if (h.table && h.heldRecord) {
                HoldTable::process().release(h.table->file(), h.heldRecord, &h);
                h.heldRecord = 0;
            }
            return 0;
        case op::Internal:
            // The entry point is driverCall itself (see the registration
            // record); a 32-bit result cannot carry its address.
            return 0;
        default:
            break;
    }

    // Separates a known operation on a closed table from an unknown code. A new operation that
    // needs an open table must be listed here too, or it reports UnsupportedFunction while the
    // table is closed.
    if (!h.table) {
        // Every other known operation needs an open table.
        switch (code) {
            case op::ADD: case op::BOF: case op::APPEND: case op::DELETE: case op::DUPLICATE: case op::EMPTY:
            case op::EOF_: case op::GETfilekey: case op::GETfileptr: case op::GETkeyptr: case op::LOCKfile:
            case op::LOCKfilesec: case op::LOGOUT: case op::NEXT: case op::PACK: case op::POINTERfile:
            case op::POINTERkey: case op::PUT: case op::PREVIOUS: case op::RECORDSfile: case op::RECORDSkey:
            case op::SETfile: case op::SETfilekey: case op::SETfileptr: case op::SETkey: case op::SETkeykey:
            case op::SETkeyptr: case op::SETkeykeyptr: case op::SKIP: case op::UNLOCK: case op::BYTES:
            case op::PUTfileptr: case op::DUPLICATEkey: case op::POSITIONfile: case op::POSITIONkey:
            case op::RESETfile: case op::RESETkey: case op::REGETfile: case op::REGETkey: case op::QUERY_KEY:
                return err::FileNotOpen;
            default:
                return err::UnsupportedFunction;
        }
    }

    Op o{f, h, a, *h.table};
    Table& t = *h.table;
    size_t k = 0;
    int e = 0;
    switch (code) {
        // --- reads ----------------------------------------------------------
        case op::GETfilekey: {
            if ((e = o.keyIndex(&k))) return e;
            uint32_t rec = 0;
            e = o.findByKey(k, &rec);
            // readRecord is not reached when the key value is missing, so its failure steps are
            // repeated here: the hold goes, there is no current record, and the read requests are
            // dropped.
            if (e != 0) {
                o.releaseHeld();
                h.current = 0;
                o.clearReadRequests();
                return e;
            }
            return o.readRecord(rec);
        }
        case op::GETfileptr:
            return o.readRecord(a.recno < 1 || a.recno > 0xFFFFFFFFLL ? 0 : uint32_t(a.recno));
        case op::GETkeyptr:
            // The key number is only checked; the record is read by its number and the sequence is
            // not touched.
            if ((e = o.keyIndex(&k))) return e;
            return o.readRecord(a.recno < 1 || a.recno > 0xFFFFFFFFLL ? 0 : uint32_t(a.recno));
        case op::REGETfile: {
            const std::string& pos = strings[0];
            return o.readRecord(pos.size() >= 4 ? be32(pos) : 0);
        }
        case op::REGETkey: {
            if ((e = o.keyIndex(&k))) return e;
            const std::string& pos = strings[0];
            if (pos.size() < 4) return o.readRecord(0);
            uint32_t rec = be32(pos);
            Bytes entry = o.keyPosOfValue(k, std::string_view(pos).substr(4), rec);
            KeyHit hit;
            // keySeek may return a neighbour, so both the entry and its record must match. A
            // record whose key value has changed since the position was taken is therefore not
            // found.
            if (o.keySeek(k, entry, true, &hit) != 0 || hit.position != entry || hit.record != rec)
                return o.readRecord(0);
            return o.readRecord(rec);
        }
        case op::NEXT:
        case op::PREVIOUS: {
            // Kept because seqStep moves the sequence before the record is held. Only a timeout
            // puts it back; after other read errors the next call goes on past the record.
            Sequence before = h.seq;
            uint32_t rec = 0;
            e = o.seqStep(h.seq, code == op::NEXT, &rec);
            if (e != 0) {
                o.clearReadRequests();
                return e;
            }
            e = o.readRecord(rec);
            if (e == err::RecordHeld) h.seq = before;  // the same record again on the next try
            return e;
        }
        case op::BOF:
        case op::EOF_: {
            // The step is tried on a copy, so asking does not move the real sequence. EOF looks
            // forward and BOF backward, and a step that fails gives 1.
            Sequence probe = h.seq;
            uint32_t rec = 0;
            e = o.seqStep(probe, code == op::EOF_, &rec);
            *value = e == 0 ? 0 : 1;
            return 0;
        }
        case op::SKIP: {
            const int64_t n = a.value;
            const bool forward = n >= 0;
            // The magnitude in unsigned arithmetic: -n does not exist for the
            // most negative count.
            const uint64_t steps = forward ? uint64_t(n) : uint64_t(0) - uint64_t(n);
            for (uint64_t i = 0; i < steps; ++i) {
                uint32_t rec = 0;
                // Moves the sequence without reading, so the buffer and the current record stay as
                // they are. In record order at 10, with 11, 12 and 13 present, SKIP by 2 passes 11
                // and 12, and the following NEXT reads 13.
                if (o.seqStep(h.seq, forward, &rec) != 0) break;  // ends quietly
            }
            return 0;
        }
        // --- sequences -------------------------------------------------------
        case op::SETfile:
            o.setSequence(SeqMode::File, 0, false);
            return 0;
        case op::SETfileptr:
            if (a.recno < 1) {
                o.setSequence(SeqMode::File, 0, false);
            } else {
                o.setSequence(SeqMode::FileRecord, 0, false);
                // Clamped instead of cast: 4294967297 would otherwise wrap to record 1.
                h.seq.startRecord = a.recno > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(a.recno);
            }
            return 0;
        case op::SETfilekey:
            if ((e = o.keyIndex(&k))) return e;
            o.setSequence(SeqMode::FileKey, k, false);
            o.setValueStart(k);
            return 0;
        case op::SETkey:
            if ((e = o.keyIndex(&k))) return e;
            o.setSequence(SeqMode::Key, k, true);
            return 0;
        case op::SETkeykey:
            if ((e = o.keyIndex(&k))) return e;
            o.setSequence(SeqMode::KeyValue, k, true);
            o.setValueStart(k);
            return 0;
        case op::SETkeyptr:
            if ((e = o.keyIndex(&k))) return e;
            if (a.recno < 1) {
                o.setSequence(SeqMode::Key, k, true);
            } else {
                o.setSequence(SeqMode::KeyRecord, k, true);
                h.seq.startRecord = a.recno > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(a.recno);
            }
            return 0;
        case op::SETkeykeyptr: {
            if ((e = o.keyIndex(&k))) return e;
            o.setSequence(SeqMode::KeyValueRecord, k, true);
            uint32_t rec = a.recno < 0 ? 0 : a.recno > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(a.recno);
            // Only forwardStart is set, because this mode uses keySeek from the same position in
            // both directions. An entry that does not exist starts the sequence at its neighbour.
            h.seq.forwardStart = o.keyPosOfValue(k, o.keyValue(k, o.buf()), rec);
            return 0;
        }
        case op::RESETfile: {
            const std::string& pos = strings[0];
            uint32_t rec = pos.size() >= 4 ? be32(pos) : 0;
            if (rec < 1) {
                o.setSequence(SeqMode::File, 0, false);
            } else {
                o.setSequence(SeqMode::FileRecord, 0, false);
                h.seq.startRecord = rec;
            }
            return 0;
        }
        case op::RESETkey: {
            if ((e = o.keyIndex(&k))) return e;
            const std::string& pos = strings[0];
            uint32_t rec = pos.size() >= 4 ? be32(pos) : 0;
            // The string has the layout POSITIONkey builds: four bytes of record number, then the
            // key value. The value comes from the string, so the buffer's contents do not matter.
            std::string_view v = pos.size() >= 4 ? std::string_view(pos).substr(4) : std::string_view();
            o.setSequence(SeqMode::KeyValueRecord, k, true);
            h.seq.forwardStart = o.keyPosOfValue(k, v, rec);
            return 0;
        }
        case op::QUERY_KEY:
            *value = (h.seq.mode != SeqMode::None && h.seq.keyOrder) ? int32_t(h.seq.key + 1) : 0;
            return 0;
        case op::POSITIONfile:
            hasResult = true;
            // Without a current record this gives four zero bytes, which RESETfile takes as the
            // whole file from its start.
            result = be32Bytes(h.current);
            return 0;
        case op::POSITIONkey: {
            if ((e = o.keyIndex(&k))) return e;
            hasResult = true;
            // The image as read is preferred, because the program may have changed key fields in
            // the buffer and the position would then match no entry.
            const uint8_t* image = h.saved.size() >= t.def().recordSize ? h.saved.data() : o.buf();
            result = be32Bytes(h.current) + o.keyValue(k, image);
            return 0;
        }
        case op::POINTERfile:
            *value = int32_t(h.current);
            return 0;
        case op::POINTERkey:
            if ((e = o.keyIndex(&k))) return e;
            *value = int32_t(h.current);
            return 0;
        // --- counts ------------------------------------------------------------
        case op::RECORDSfile: {
            uint32_t n = 0;
            if ((e = t.recordCount(&n))) return e;
            *value = int32_t(n);
            return 0;
        }
        case op::RECORDSkey: {
            if ((e = o.keyIndex(&k))) return e;
            uint32_t n = 0;
            if (o.isDynamic(k)) {
                KeyHit hit;
                Bytes pos;
                // A dynamic index is counted by walking it. keyStep passes over entries of deleted
                // records, so they are not counted.
                while (o.keyStep(k, pos, true, &hit) == 0) {
                    ++n;
                    pos = hit.position;
                }
            } else if ((e = t.keyCount(k, &n))) {
                return e;
            }
            *value = int32_t(n);
            return 0;
        }
        case op::BYTES: {
            if (f.has(file_state::CurrentRecord)) {
                *value = int32_t(t.def().recordSize);
                return 0;
            }
            uint32_t n = 0;
            if ((e = t.recordCount(&n))) return e;
            *value = int32_t(uint64_t(n) * t.def().recordSize);
            return 0;
        }
        case op::DUPLICATE: {
            bool dup = false;
            size_t which = 0;
            // The current record is left out of the check, otherwise it would be reported as a
            // duplicate of itself. Without one, 0 leaves nothing out, as for a record about to be
            // added.
            uint32_t cur = f.has(file_state::CurrentRecord) ? h.current : 0;
            if ((e = checkAnyDuplicate(t.file(), t.scope(), o.buf(), cur, &dup, &which))) return e;
            *value = dup ? 1 : 0;
            return 0;
        }
        case op::DUPLICATEkey: {
            if ((e = o.keyIndex(&k))) return e;
            bool dup = false;
            uint32_t cur = f.has(file_state::CurrentRecord) ? h.current : 0;
            // A dynamic index accepts duplicates, so it is not checked and the answer is 0.
            if (!o.isDynamic(k) && (e = checkDuplicate(t.file(), t.scope(), k, o.buf(), cur, &dup))) return e;
            *value = dup ? 1 : 0;
            return 0;
        }
        // --- changes -------------------------------------------------------------
        case op::ADD:
        case op::APPEND: {
            uint32_t rec = 0;
            e = code == op::ADD ? t.add(o.buf(), &rec, true) : t.append(o.buf(), &rec, true);
            if (e != 0) return e;
            // The added record becomes the current one, with its saved image, so PUT, DELETE or
            // POSITION can follow without a read.
            h.current = rec;
            h.saved.assign(f.record.begin(), f.record.begin() + t.def().recordSize);
            h.watchedValid = false;
            return 0;
        }
        case op::PUT:
            if (t.memos().memosRead() && (e = t.memos().checkStorable())) return e;
            return o.put(true);
        case op::PUTfileptr:
            // Refused before the held record is let go.
            if (t.memos().memosRead() && (e = t.memos().checkStorable())) return e;
            o.releaseHeld();
            // The saved image belongs to the record read before, so comparing it with the new
            // target would be meaningless.
            h.watchedValid = false;
            h.current = a.recno < 1 || a.recno > 0xFFFFFFFFLL ? 0 : uint32_t(a.recno);
            // A record that does not exist becomes 0, and put then answers RecordNotAvailable
            // without taking a lock.
            if (h.current && !t.exists(h.current)) h.current = 0;
            return o.put(true);
        case op::DELETE:
            return o.erase();
        case op::EMPTY:
            o.releaseHeld();
            // Dynamic indexes, the current record and the sequence all refer to records that are
            // about to go, so they are dropped together.
            h.dynamic.clear();
            h.current = 0;
            h.seq = Sequence{};
            return t.empty();
        // --- locks and transactions -----------------------------------------------
        case op::LOCKfile:
            return o.lock(-1);
        case op::LOCKfilesec:
            // A negative count means a single try here, whereas HOLDfilesec takes it as no limit.
            return o.lock(a.value < 0 ? 0 : int(std::min<int64_t>(a.value, 1 << 30)));
        case op::UNLOCK:
            if (h.locked) {
                HoldTable::process().release(t.file(), t.number(), &h);
                h.locked = false;
            }
            return 0;
        case op::LOGOUT:
            return txnJoin(t.file());
        default:
            return err::UnsupportedFunction;
    }
}

}  // namespace driver_detail
}  // namespace norvala::storage
