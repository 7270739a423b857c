/*
 * Keeps a table's key entries in step with its records, together with a counter per key that holds
 * the number of entries and a rebuild point: the record number from which the key needs building,
 * 0 when it is complete. maintainKeys applies one record change; INDEX keys and appends only lower
 * the rebuild point. BUILD scans the records from that point, sorts their key values outside the
 * tree and has a Builder bring the entries and the counter up to date. Lookups and duplicate
 * checks read the same entries, either in the file or in the private tree of a dynamic index.
 * buildKey and buildTable enter writing mode themselves when the file is not in it yet.
 */
#include "storage/keys.h"

#include <algorithm>
#include <cstring>

#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/identifier.h"
#include "storage/oem.h"

namespace norvala::storage {

// ---------------------------------------------------------------------------
// MemoryKeyTree

int MemoryKeyTree::findExact(std::string_view key, std::optional<Entry>& out) {
    // A miss is no error: the result is 0 and out stays empty. The entry is a copy, so later
    // changes to the map do not affect it.
    out.reset();
    auto it = entries_.find(key);
    if (it != entries_.end()) out = Entry{it->first, it->second};
    return 0;
}

int MemoryKeyTree::findNext(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    // Strictly after key: an entry equal to key is passed over, so a caller that accepts it must
    // try findExact first.
    auto it = entries_.upper_bound(key);
    if (it != entries_.end()) out = Entry{it->first, it->second};
    return 0;
}

int MemoryKeyTree::findPrevious(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    // lower_bound gives the first key not below the one asked for, so one step back is strictly
    // before it. At begin() there is nothing to step back to.
    auto it = entries_.lower_bound(key);
    if (it == entries_.begin()) return 0;
    --it;
    out = Entry{it->first, it->second};
    return 0;
}

int MemoryKeyTree::findAtOrBefore(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    // With keys 10, 20 and 30, asking for 20 gives 20 here but 10 from findPrevious; asking for 25
    // gives 20 from both.
    auto it = entries_.upper_bound(key);
    if (it == entries_.begin()) return 0;
    --it;
    out = Entry{it->first, it->second};
    return 0;
}

int MemoryKeyTree::insert(const Entry& entry) {
    if (entry.key.size() + entry.payload.size() > kMaxEntryBytes) return ierr::EntryTooLong;
    // emplace leaves an existing entry as it is, so KeyExists means that nothing changed.
    if (!entries_.emplace(entry.key, entry.payload).second) return ierr::KeyExists;
    return 0;
}

int MemoryKeyTree::remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return ierr::EntryOrderAtDelete;
    entries_.erase(it);
    return 0;
}

int MemoryKeyTree::forEachFrom(std::string_view from, const std::function<bool(const Entry&)>& callback) {
    // Starts at the first key not below from. Each entry is handed over as a copy, whose key still
    // marks the place when the callback has removed the entry itself.
    auto it = entries_.lower_bound(from);
    while (it != entries_.end()) {
        Entry e{it->first, it->second};
        if (!callback(e)) break;
        // The callback may have changed the map: continue after e's key.
        it = entries_.upper_bound(e.key);
    }
    return 0;
}

int MemoryKeyTree::forEachBackFrom(std::string_view from, const std::function<bool(const Entry&)>& callback) {
    // upper_bound followed by a step back includes an entry equal to from. After the callback,
    // lower_bound of the same key and a step back reach the next lower entry, even when this one
    // is gone.
    auto it = entries_.upper_bound(from);
    while (it != entries_.begin()) {
        --it;
        Entry e{it->first, it->second};
        if (!callback(e)) break;
        it = entries_.lower_bound(e.key);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Counters

namespace {

// Bytes missing at the end count as zero, so a short payload is never read past its end.
uint32_t getLittle32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        if (at + i < b.size()) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

}  // namespace

Bytes counterKey(uint32_t table, uint8_t selector) { return entry_keys::counterKey(table, selector); }

Bytes counterPayload(const Counter& c) { return entry_keys::counterPayload(c.count, c.second); }

Bytes collationEntryKey(uint32_t table) { return entry_keys::collationKey(table); }

// A missing counter is not an error: *out is cleared, and only found tells it from a stored
// counter of zeros. When the tree fails, *out keeps its old value.
int readCounter(KeyTree& tree, uint32_t table, uint8_t selector, Counter* out, bool* found) {
    std::optional<Entry> e;
    if (int rc = tree.findExact(counterKey(table, selector), e)) return rc;
    *out = Counter{};
    if (found) *found = e.has_value();
    if (e) {
        out->count = getLittle32(e->payload, 0);
        out->second = getLittle32(e->payload, 4);
    }
    return 0;
}

int writeCounter(KeyTree& tree, uint32_t table, uint8_t selector, const Counter& c) {
    return tree.store(Entry{counterKey(table, selector), counterPayload(c)});
}

// Wraps the file as a tree, so counters in the file and in a dynamic index's private tree go
// through the same code.
int readCounter(PhysicalFile& file, uint32_t table, uint8_t selector, Counter* out, bool* found) {
    FileKeyTree t(file);
    return readCounter(t, table, selector, out, found);
}

int writeCounter(PhysicalFile& file, uint32_t table, uint8_t selector, const Counter& c) {
    FileKeyTree t(file);
    return writeCounter(t, table, selector, c);
}

namespace {

void decodeCounter(const Bytes& payload, Counter* out) {
    out->count = getLittle32(payload, 0);
    out->second = getLittle32(payload, 4);
}

}  // namespace

// The hint goes with one counter's key; upkeep holds one for each key and passes the same one to
// the write.
int readCounter(PhysicalFile& file, uint32_t table, uint8_t selector, Counter* out, bool* found, LeafHint& hint) {
    thread_local Bytes payload;
    bool there = false;
    if (int rc = file.readHinted(counterKey(table, selector), payload, &there, hint)) return rc;
    *out = Counter{};
    if (found) *found = there;
    if (there) decodeCounter(payload, out);
    return 0;
}

int writeCounter(PhysicalFile& file, uint32_t table, uint8_t selector, const Counter& c, LeafHint& hint) {
    return file.storeHinted(Entry{counterKey(table, selector), counterPayload(c)}, hint);
}

// Zero counters suit an empty table: no entries, and rebuild point 0, which means complete.
int createCounters(PhysicalFile& file, const KeyScope& scope) {
    if (int rc = writeCounter(file, scope.table, kTableCounter, Counter{})) return rc;
    // The limit of 240 keys also keeps k within the single byte of a key number.
    for (size_t k = 0; k < scope.def->keys.size() && k < kMaxKeys; ++k)
        if (int rc = writeCounter(file, scope.table, uint8_t(k), Counter{})) return rc;
    return 0;
}

int recordCount(PhysicalFile& file, uint32_t table, uint32_t* out) {
    Counter c;
    int rc = readCounter(file, table, kTableCounter, &c);
    *out = c.count;
    return rc;
}

// Counts entries, not records: records with a null OPT key, and those left to the next BUILD, are
// not in it.
int keyCount(PhysicalFile& file, uint32_t table, uint8_t keyNumber, uint32_t* out) {
    Counter c;
    int rc = readCounter(file, table, keyNumber, &c);
    *out = c.count;
    return rc;
}

int adjustRecordCount(PhysicalFile& file, uint32_t table, int delta) {
    Counter c;
    if (int rc = readCounter(file, table, kTableCounter, &c)) return rc;
    // Stops at 0 instead of wrapping: a count of 0 changed by -1 stays 0 and does not become
    // 4294967295.
    if (delta < 0)
        c.count = c.count >= uint32_t(-delta) ? c.count - uint32_t(-delta) : 0;
    else
        c.count += uint32_t(delta);
    return writeCounter(file, table, kTableCounter, c);
}

// Moves the point down only. From point 50, record 70 changes nothing and record 30 makes it 30;
// from 0, record 70 makes it 70. The record must not be 0, because a stored 0 reads as complete.
int lowerRebuildPoint(PhysicalFile& file, uint32_t table, uint8_t keyNumber, uint32_t record) {
    Counter c;
    if (int rc = readCounter(file, table, keyNumber, &c)) return rc;
    if (c.second != 0 && c.second <= record) return 0;
    c.second = record;
    return writeCounter(file, table, keyNumber, c);
}

// Judges by the counters alone and reads no key entry. A key number out of range and a dynamic
// index count as undamaged.
int isKeyDamaged(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, bool* damaged) {
    *damaged = false;
    if (keyNumber >= scope.def->keys.size() || keyNumber >= kMaxKeys) return 0;
    const KeyDef& key = scope.def->keys[keyNumber];
    if (key.has(key_attr::DynamicIndex)) return 0;
    std::optional<Entry> e;
    if (int rc = file.findExact(counterKey(scope.table, uint8_t(keyNumber)), e)) return rc;
    // A full counter is two 4-byte numbers; a missing one or one of another size means damage.
    if (!e || e->payload.size() != 8) {
        *damaged = true;
        return 0;
    }
    // Upkeep leaves the entries of deleted records in an INDEX until its next BUILD, so its count
    // may rightly exceed the number of records.
    if (key.has(key_attr::Index)) return 0;
    std::optional<Entry> table;
    if (int rc = file.findExact(counterKey(scope.table, kTableCounter), table)) return rc;
    // Without the table's own counter there is nothing to compare with.
    if (table && table->payload.size() == 8 && getLittle32(e->payload, 0) > getLittle32(table->payload, 0))
        *damaged = true;
    return 0;
}

int findDamagedKey(PhysicalFile& file, const KeyScope& scope, bool* damaged, size_t* keyNumber) {
    *damaged = false;
    // Stops at the first damaged key; *keyNumber is set only when *damaged is.
    for (size_t k = 0; k < scope.def->keys.size() && k < kMaxKeys; ++k) {
        if (int rc = isKeyDamaged(file, scope, k, damaged)) return rc;
        if (*damaged) {
            *keyNumber = k;
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Upkeep

namespace {

// The key entry of image into out's buffers; false when there is none (no
// image, or a null OPT key).
bool entryFor(const KeyScope& scope, const KeyDef& key, size_t keyNumber, const uint8_t* image, uint32_t record,
              Entry& out) {
    // A null image stands for "no record on this side", which is how adding and deleting pass
    // through the same code as changing.
    if (!image || isNullKey(*scope.def, key, image)) return false;
    // The buffers still hold the entry of an earlier key or record, so both are cleared. The
    // layout must stay the one that keyPrefix and keyEntryKey give, since lookups build their
    // probes with those.
    out.key.clear();
    appendIdentifier(out.key, scope.table);
    out.key.push_back(char(keyNumber));
    appendKeyValue(scope, key, image, out.key);
    out.payload.clear();
    putBigEndian32(key.has(key_attr::Dup) ? out.key : out.payload, record);
    return true;
}

// Keys [from, to) of one change. On a duplicate in key k, *failedAt = k.
int maintainRange(PhysicalFile& file, const KeyScope& scope, const uint8_t* newImage, const uint8_t* oldImage,
                  uint32_t record, bool append, size_t from, size_t to, size_t* failedAt, UpkeepHints& hints) {
    // For each key, works out the old and new entry, inserts the new one, then removes the old one
    // and adjusts the count. Inserting first matters: when key k reports a duplicate it still has
    // its old entry, so the caller only has to undo the keys before k.
    const TableDef& def = *scope.def;
    for (size_t k = from; k < to && k < def.keys.size(); ++k) {
        const KeyDef& key = def.keys[k];
        // The entries of a dynamic index live in its own tree, not in the file.
        if (key.has(key_attr::DynamicIndex)) continue;
        // A lazy key has its entries left alone here; only its rebuild point moves, and BUILD does
        // the rest.
        const bool lazy = key.has(key_attr::Index) || append;
        Counter counter;
        bool haveCounter = false;
        if (lazy) {
            // A record at or past the rebuild point is left to the next
            // BUILD: nothing to build for it (APPEND after the first).
            if (int rc = readCounter(file, scope.table, uint8_t(k), &counter, nullptr, hints.keyCounters[k]))
                return rc;
            haveCounter = true;
            if (counter.second != 0 && record >= counter.second) continue;
        }
        // Two buffers, because both entries are needed at the same time; they keep their capacity
        // from call to call.
        thread_local Entry oldBuffer, newBuffer;
        const Entry* oldEntry = entryFor(scope, key, k, oldImage, record, oldBuffer) ? &oldBuffer : nullptr;
        const Entry* newEntry = entryFor(scope, key, k, newImage, record, newBuffer) ? &newBuffer : nullptr;
        // Equal tree keys mean nothing to do, also without DUP: the payload is the record number,
        // which is the same on both sides.
        if (oldEntry && newEntry && oldEntry->key == newEntry->key) continue;
        if (!oldEntry && !newEntry) continue;

        // Read only now, so that a key the change does not touch costs no counter access.
        if (!haveCounter)
            if (int rc = readCounter(file, scope.table, uint8_t(k), &counter, nullptr, hints.keyCounters[k]))
                return rc;

        if (lazy) {
            if (counter.second == 0 || record < counter.second) {
                // With the key complete, a change to record 40 makes the point 40; a later change
                // to record 25 lowers it to 25.
                counter.second = record;
                if (int rc = writeCounter(file, scope.table, uint8_t(k), counter, hints.keyCounters[k])) return rc;
            }
            continue;
        }

        const bool dup = key.has(key_attr::Dup);
        int delta = 0;
        if (newEntry) {
            // The insert itself finds an entry with the same key (and then
            // changes nothing): only then is the entry looked at.
            const int ins = file.insertHinted(*newEntry, hints.keyEntries[k]);
            if (ins == ierr::KeyExists) {
                // The entry belongs either to this record, and is then accepted without being
                // counted again, or to another one. With DUP the record number is part of the key,
                // so a match can only be this record.
                std::optional<Entry> existing;
                if (int rc = file.findExact(newEntry->key, existing)) return rc;
                if (existing && !dup && keyEntryRecord(*existing) != record) {
                    *failedAt = k;
                    return err::DuplicateKey;
                }
                // Already there for this record: nothing to insert.
            } else if (ins != 0) {
                return ins;
            } else {
                ++delta;
            }
        }
        if (oldEntry) {
            std::optional<Entry> existing;
            if (int rc = file.findExact(oldEntry->key, existing)) return rc;
            // Without DUP the value may belong to another record, for example when a BUILD met two
            // equal values and kept the first. That entry must stay; a missing entry is passed
            // over and does not change the count.
            if (existing && keyEntryRecord(*existing) == record) {
                if (int rc = file.remove(oldEntry->key)) return rc;
                --delta;
            }
        }
        // Replacing one entry by another gives +1 and -1, and then the counter need not be
        // written.
        if (delta != 0) {
            if (delta < 0)
                counter.count = counter.count > 0 ? counter.count - 1 : 0;
            else
                counter.count += 1;
            if (int rc = writeCounter(file, scope.table, uint8_t(k), counter, hints.keyCounters[k])) return rc;
        }
    }
    return 0;
}

}  // namespace

// Applies one record change to the keys below keyLimit: oldImage is null for a new record,
// newImage for a deleted one. On err::DuplicateKey the keys already changed are put back; if that
// fails, its error is returned instead.
int maintainKeys(PhysicalFile& file, const KeyScope& scope, const uint8_t* newImage, const uint8_t* oldImage,
                 uint32_t record, bool append, size_t keyLimit, UpkeepHints* hints) {
    UpkeepHints local;
    UpkeepHints& h = hints ? *hints : local;
    const size_t keys = scope.def->keys.size();
    // maintainRange indexes both lists by key number, so they need a slot for every key. A list of
    // another length is started afresh.
    if (h.keyCounters.size() != keys) h.keyCounters.assign(keys, LeafHint{});
    if (h.keyEntries.size() != keys) h.keyEntries.assign(keys, LeafHint{});
    size_t failedAt = 0;
    const int rc = maintainRange(file, scope, newImage, oldImage, record, append, 0, keyLimit, &failedAt, h);
    if (rc == err::DuplicateKey) {
        // Undo keys 0 .. failedAt-1 by the reverse change.
        size_t ignored = 0;
        // Swapping the images takes the new entries out and puts the old ones back. A rebuild
        // point lowered on the way stays lowered, which only makes the next BUILD start earlier.
        if (int undo = maintainRange(file, scope, oldImage, newImage, record, append, 0, failedAt, &ignored, h))
            return undo;
    }
    return rc;
}

// Finds the record whose key value equals that of image. With a dynamic index, its components and
// its private tree take the place of the declared key and the file. *record is 0 unless a record
// was found.
int findRecordByKey(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const uint8_t* image,
                    uint32_t* record, DynamicIndex* dynamic) {
    *record = 0;
    if (keyNumber >= scope.def->keys.size()) return err::RecordNotFound;
    const KeyDef& declared = scope.def->keys[keyNumber];
    KeyDef dynKey;
    const KeyDef* key = &declared;
    FileKeyTree fileTree(file);
    KeyTree* tree = &fileTree;
    if (dynamic) {
        dynKey = dynamicKeyDef(declared, *dynamic);
        key = &dynKey;
        tree = &dynamic->tree;
    }
    const Bytes value = buildKeyValue(scope, *key, image);
    // Holds for a dynamic index too, since its entries carry the same table and key number.
    const Bytes prefix = keyPrefix(scope.table, uint8_t(keyNumber)) + value;
    std::optional<Entry> e;
    if (!key->has(key_attr::Dup)) {
        if (int rc = tree->findExact(prefix, e)) return rc;
    } else {
        // The lowest record number among equal values: the first entry at
        // or after the value with record number 0.
        Bytes probe = prefix;
        putBigEndian32(probe, 0);
        if (int rc = tree->findExact(probe, e)) return rc;
        // findNext skips an entry equal to the probe, hence the exact try before it. With records
        // 7 and 12 under one value, the probe with record 0 sorts before both and findNext gives
        // 7.
        if (!e) {
            if (int rc = tree->findNext(probe, e)) return rc;
        }
        // The next entry may belong to another value, key or table. Only one with the same prefix
        // and exactly four bytes more is a match.
        if (e && (e->key.size() != prefix.size() + 4 || e->key.compare(0, prefix.size(), prefix) != 0))
            e.reset();
    }
    if (!e) return err::RecordNotFound;
    *record = keyEntryRecord(*e);
    return 0;
}

// Asks beforehand whether image would collide in one key, without changing anything. currentRecord
// 0 means a new record, so any owner counts as a duplicate; otherwise the record's own entry does
// not. It sees only entries in the tree, not records still waiting for a BUILD.
int checkDuplicate(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const uint8_t* image,
                   uint32_t currentRecord, bool* duplicate) {
    *duplicate = false;
    if (keyNumber >= scope.def->keys.size()) return 0;
    const KeyDef& key = scope.def->keys[keyNumber];
    // With DUP equal values are allowed, a dynamic index has no entries in the file, and a null
    // OPT key has no entry at all.
    if (key.has(key_attr::Dup) || key.has(key_attr::DynamicIndex) || isNullKey(*scope.def, key, image)) return 0;
    std::optional<Entry> e;
    if (int rc = file.findExact(keyPrefix(scope.table, uint8_t(keyNumber)) + buildKeyValue(scope, key, image), e))
        return rc;
    *duplicate = e && (currentRecord == 0 || keyEntryRecord(*e) != currentRecord);
    return 0;
}

int checkAnyDuplicate(PhysicalFile& file, const KeyScope& scope, const uint8_t* image, uint32_t currentRecord,
                      bool* duplicate, size_t* keyNumber) {
    *duplicate = false;
    // Goes by declaration order, so the first key with a collision is reported; *keyNumber stays
    // untouched when there is none.
    for (size_t k = 0; k < scope.def->keys.size(); ++k) {
        if (int rc = checkDuplicate(file, scope, k, image, currentRecord, duplicate)) return rc;
        if (*duplicate) {
            *keyNumber = k;
            return 0;
        }
    }
    return 0;
}

// Only the components are replaced; attributes such as DUP, OPT and NOCASE come from the
// declaration.
KeyDef dynamicKeyDef(const KeyDef& declared, const DynamicIndex& index) {
    KeyDef k = declared;
    k.components = index.components;
    return k;
}

// The low seven bits of the result are set for every granularity, so progress events come at most
// once in 128 records. Granularity 100 gives 256 - 129 = 127, and granularity 1 gives 25600 - 129
// = 25471.
uint32_t buildProgressMask(int granularity) {
    const int g = std::clamp(granularity, 1, 100);
    return uint32_t((101 - g) * 256 - 129);
}

// ---------------------------------------------------------------------------
// BUILD

namespace {

Bytes recordEntryKey(uint32_t table, uint32_t record) { return entry_keys::recordKey(table, record); }

// What one build works on. The tree and the key are held by reference and must outlive the build.
struct BuildTarget {
    KeyTree& tree;        // where the key entries go
    const KeyDef& key;    // with its components
    uint8_t keyNumber;
    bool dynamic;
    uint32_t start;       // first record number to index
    bool clearFromStart;  // delete the entries at or past start first
};

// The text fields under the key's components: the only ones a key value
// needs converted from OEM.
std::vector<OemField> keyTextFields(const TableDef& def, const KeyDef& key, const std::vector<OemField>& all) {
    std::vector<OemField> out;
    for (const OemField& f : all) {
        for (const KeyComponent& c : key.components) {
            if (c.field >= def.fields.size()) continue;
            const FieldDef& fd = def.fields[c.field];
            // Tests for overlap, not equality, because a GROUP component can cover several text
            // fields. A GROUP at 0 of size 30 takes in text at 10 of size 20; a field at 0 of size
            // 10 only touches one at 10 and is left out.
            if (f.offset < uint32_t(fd.offset) + fd.size && uint32_t(fd.offset) < f.offset + f.size) {
                out.push_back(f);
                break;
            }
        }
    }
    return out;
}

// The BUILD of one key, used in one of two ways: run() does everything, or prepareShared(), feed()
// for each record and finishShared() share a scan with other keys. Both turn records into sorter
// items and then bring the tree up to date. It keeps references to the scope, the target and the
// options, which must outlive it.
class Builder {
public:
    Builder(PhysicalFile& file, const KeyScope& scope, BuildTarget& target, const BuildOptions& options)
        : file_(file), scope_(scope), t_(target), opt_(options), fileTree_(file) {}

    int run(bool* abandoned) {
        const int rc = runSteps(abandoned);
        // After a cancel the scan has already stored the counter, after an abandon nothing more is
        // written, and a dynamic index is marked by its built flag instead.
        if (rc != 0 && rc != err::BuildCancelled && !*abandoned && !t_.dynamic) {
            // A build that failed part way may have deleted entries it did
            // not put back: the key needs a rebuild from its start, and the
            // count is what the key holds now.
            uint32_t point = t_.start;
            if (conflict_ != 0 && conflict_ < point) point = conflict_;
            storeCounter(point);
        }
        return rc;
    }

    uint32_t conflict() const { return conflict_; }

    // Leaves the counter consistent after a cancel: the key may miss
    // entries from the start on.
    int storeCancelled() { return storeCounter(t_.start); }

private:
    int runSteps(bool* abandoned) {
        *abandoned = false;
        if (int rc = readCounter(t_.tree, scope_.table, t_.keyNumber, &counter_)) return rc;
        // A build that only adds entries goes on from the stored count, which covers the entries
        // already there.
        count_ = counter_.count;
        // A rebuild over the key's own entries in the file merges them with
        // the sorted items (mergeSorted); a private tree starts empty.
        const bool merge = t_.clearFromStart && !t_.dynamic;
        if (t_.clearFromStart && !merge)
            if (int rc = clearEntries()) return rc;

        // An item is the key value followed by the big-endian record number, so among equal values
        // the lowest record comes first and gets the entry in a key without DUP.
        const size_t valueLen = keyValueLength(*scope_.def, t_.key);
        ExternalSorter sorter(valueLen + 4, opt_.tempFileSystem ? *opt_.tempFileSystem : posixFileSystem(),
                              opt_.tempDir, opt_.sortLimits);
        if (int rc = scan(sorter, abandoned)) return rc;
        if (*abandoned) return 0;
        return merge ? mergeSorted(sorter) : insertSorted(sorter);
    }

public:
    // BUILD of several keys over one scan of the records (no filter, no
    // progress events): feed() gets every record of the scan, then
    // finish() clears, inserts and counts each key's entries in turn.
    int prepareShared() {
        // Called once before the first feed(); it sets up the sorter and the buffers that feed()
        // relies on.
        if (int rc = readCounter(t_.tree, scope_.table, t_.keyNumber, &counter_)) return rc;
        const TableDef& def = *scope_.def;
        valueLen_ = keyValueLength(def, t_.key);
        sorter_ = std::make_unique<ExternalSorter>(valueLen_ + 4,
                                                   opt_.tempFileSystem ? *opt_.tempFileSystem : posixFileSystem(),
                                                   opt_.tempDir, opt_.sortLimits);
        if (scope_.oem) keyText_ = keyTextFields(def, t_.key, oemFields(def));
        image_.assign(def.recordSize, 0);
        return 0;
    }
    uint32_t start() const { return t_.start; }
    // stored: the raw image, zero-padded to the record size. True when the
    // record was taken (its key is not null).
    int feed(uint32_t record, const std::vector<uint8_t>& stored, bool* taken) {
        *taken = false;
        // The shared scan begins at the lowest start among the keys, so each key drops earlier
        // records itself: with starts 5 and 40, record 20 goes only to the first. Null is judged
        // on the raw image, before any conversion.
        if (record < t_.start || isNullKey(*scope_.def, t_.key, stored.data())) return 0;
        *taken = true;
        const uint8_t* img = stored.data();
        if (scope_.oem) {
            // Converts a copy, because the same raw image goes to the other keys next.
            image_ = stored;
            recordFromOem(image_.data(), image_.size(), keyText_);
            img = image_.data();
        }
        item_ = buildKeyValue(scope_, t_.key, img);
        // add() gets no length, so the item must be exactly as long as the sorter was told:
        // valueLen_ plus 4.
        item_.resize(valueLen_, '\0');
        putBigEndian32(item_, record);
        return sorter_->add(item_.data());
    }
    // The rest of the build after the shared scan, with run()'s handling
    // of a failure part way.
    int finishShared(int scanResult) {
        // A failed scan has not touched this key's entries, so its counter is left alone. A
        // failure after that may have changed them, and the key is marked for rebuilding from its
        // start.
        int rc = scanResult;
        if (rc == 0) rc = sorter_->finish();
        if (rc == 0) {
            count_ = counter_.count;
            rc = t_.clearFromStart ? mergeSorted(*sorter_) : insertSorted(*sorter_);
        }
        if (rc != 0 && (scanResult == 0)) {
            uint32_t point = t_.start;
            if (conflict_ != 0 && conflict_ < point) point = conflict_;
            storeCounter(point);
        }
        // Let go as soon as this key is done, not held until the other keys are finished.
        sorter_.reset();
        return rc;
    }

private:
    // The key entry of a sorted item, built into entry's buffers.
    void itemEntry(const uint8_t* item, size_t valueLen, bool dup, const Bytes& prefix, Entry& entry,
                   uint32_t* record) const {
        *record = getBigEndian32(reinterpret_cast<const char*>(item) + valueLen);
        entry.key.assign(prefix);
        // Value and record number lie side by side in the item just as a DUP key needs them, so
        // one append takes both.
        entry.key.append(reinterpret_cast<const char*>(item), dup ? valueLen + 4 : valueLen);
        if (dup)
            entry.payload.clear();
        else
            entry.payload.assign(reinterpret_cast<const char*>(item) + valueLen, 4);
    }

    // Keeps the lowest record that lost its value to another; 0 stands for none. It is stored as
    // the rebuild point, so the next BUILD tries again from there.
    void noteConflict(uint32_t record) {
        if (conflict_ == 0 || record < conflict_) conflict_ = record;
    }

    int insertSorted(ExternalSorter& sorter) {
        const size_t valueLen = keyValueLength(*scope_.def, t_.key);
        const bool dup = t_.key.has(key_attr::Dup);
        // Insert the items in order, each next to the one before. An entry
        // that is there already is only looked at then: it belongs to this
        // record (the item is dropped) or to another (a conflict).
        const Bytes prefix = keyPrefix(scope_.table, t_.keyNumber);
        // False for DUP keys that are dynamic or an INDEX. There an entry already present is
        // unexpected, and KeyExists ends the build as an error.
        const bool lookUp = !dup || (!t_.dynamic && !t_.key.has(key_attr::Index));
        LeafHint hint;
        Entry entry;
        for (;;) {
            const uint8_t* item = nullptr;
            if (int rc = sorter.next(&item)) return rc;
            if (!item) break;
            uint32_t record = 0;
            itemEntry(item, valueLen, dup, prefix, entry, &record);
            const int ins = t_.tree.insertHinted(entry, hint);
            if (ins == ierr::KeyExists && lookUp) {
                std::optional<Entry> existing;
                if (int rc = t_.tree.findExact(entry.key, existing)) return rc;
                // If records 3 and 8 share a value in a key without DUP, 3 is inserted first and 8
                // becomes the conflict.
                if (existing && keyEntryRecord(*existing) != record) noteConflict(record);
                continue;
            }
            if (ins) return ins;
            ++count_;
            if (int rc = maybeCheckpoint()) return rc;
        }
        // Without a conflict this stores 0, which marks the key complete.
        return storeCounter(conflict_);
    }

    // Rebuild of the key's entries from the start on, in the file's tree:
    // what deleting them and inserting the sorted items would leave, found
    // by walking the key's entries beside the items. Entries the items give
    // again stay as they are; only the others are deleted, inserted or
    // given their record. Entries of records before the start stay, and
    // items that meet them conflict, as after the deletion.
    int mergeSorted(ExternalSorter& sorter) {
        const size_t valueLen = keyValueLength(*scope_.def, t_.key);
        const bool dup = t_.key.has(key_attr::Dup);
        const Bytes prefix = keyPrefix(scope_.table, t_.keyNumber);
        const uint32_t before = count_;
        // kept and winners make up the final count: old entries that stay, and items that have an
        // entry. removed and added serve only the running count at checkpoints.
        uint32_t kept = 0, winners = 0, removed = 0, added = 0;
        TreeCursor cur(file_);
        if (int rc = cur.seekForward(prefix)) return rc;
        auto inKey = [&] {
            return cur.valid() && cur.entry().key.size() >= prefix.size() &&
                   cur.entry().key.compare(0, prefix.size(), prefix) == 0;
        };
        // The current count while the merge runs: the entries as they were,
        // less those deleted, plus those inserted.
        auto progress = [&] {
            // The stored count may be lower than the number of entries really there, so the
            // difference stops at 0 instead of wrapping.
            count_ = before + added > removed ? before + added - removed : 0;
        };
        // Passes the existing entry: deleted when its record is past the
        // start, else kept.
        auto passExisting = [&]() -> int {
            const Entry& e = cur.entry();
            if (keyEntryRecord(e) >= t_.start) {
                // Copied first, because e refers to the cursor's own entry.
                const Bytes key = e.key;
                if (int rc = file_.remove(key)) return rc;
                ++removed;
            } else {
                ++kept;
            }
            return cur.next();
        };
        Bytes lastKey;
        uint32_t lastOwner = 0;
        bool haveLast = false;
        Entry entry;
        for (;;) {
            const uint8_t* item = nullptr;
            if (int rc = sorter.next(&item)) return rc;
            if (!item) break;
            uint32_t record = 0;
            itemEntry(item, valueLen, dup, prefix, entry, &record);
            // The cursor has already moved past this value, so without this test the item would be
            // inserted a second time.
            if (haveLast && entry.key == lastKey) {
                // The same value again (keys without DUP): the first one won.
                if (lastOwner != record) noteConflict(record);
                continue;
            }
            // Items come in rising order, so no later item can give an entry that sorts below this
            // one.
            while (inKey() && cur.entry().key < entry.key)
                if (int rc = passExisting()) return rc;
            if (inKey() && cur.entry().key == entry.key) {
                const uint32_t owner = keyEntryRecord(cur.entry());
                // With start 10, an entry of record 4 stays, and an item of record 15 with the
                // same value becomes a conflict.
                if (owner < t_.start) {
                    // An entry that stays: the item conflicts with it.
                    ++kept;
                    lastOwner = owner;
                    if (owner != record) noteConflict(record);
                } else {
                    ++winners;
                    lastOwner = record;
                    // The old owner is inside the range being rebuilt, so the entry goes to the
                    // item's record; the tree key stays and only the payload changes.
                    if (owner != record) {
                        if (int rc = file_.store(entry)) return rc;
                    }
                }
                if (int rc = cur.next()) return rc;
            } else {
                if (int rc = file_.insert(entry)) return rc;
                ++added;
                ++winners;
                lastOwner = record;
            }
            lastKey = entry.key;
            haveLast = true;
            progress();
            if (int rc = maybeCheckpoint()) return rc;
        }
        // Entries after the last item were not given again: those at or past the start go, earlier
        // ones stay.
        while (inKey()) {
            if (int rc = passExisting()) return rc;
            progress();
            if (int rc = maybeCheckpoint()) return rc;
        }
        // Counted from the entries met, so a wrong count stored before does not carry over.
        count_ = kept + winners;
        return storeCounter(conflict_);
    }

    int clearEntries() {
        const Bytes prefix = keyPrefix(scope_.table, t_.keyNumber);
        // The callback can only say whether to go on, so an error is carried out in this variable;
        // the walk itself then still returns 0.
        int failure = 0;
        uint32_t kept = 0;
        const uint32_t before = count_;
        uint32_t removed = 0;
        int rc = t_.tree.forEachFrom(prefix, [&](const Entry& e) {
            if (e.key.compare(0, prefix.size(), prefix) != 0) return false;
            if (keyEntryRecord(e) >= t_.start) {
                if ((failure = t_.tree.remove(e.key)) != 0) return false;
                ++removed;
                if (t_.tree.dirtyPageCount() >= opt_.commitDirtyPages) {
                    count_ = before > removed ? before - removed : 0;
                    // The counter goes in before the commit, so what is committed already says
                    // that the key needs building from its start.
                    if ((failure = storeCounter(t_.start)) != 0) return false;
                    if ((failure = t_.tree.commit()) != 0) return false;
                }
            } else {
                ++kept;
            }
            return true;
        });
        if (rc || failure) {
            // After a failure the count reflects the entries deleted so far, since run() stores it
            // with the rebuild point.
            count_ = before > removed ? before - removed : 0;
            return rc ? rc : failure;
        }
        count_ = kept;
        return 0;
    }

    // Reads the records from the start on and adds an item for each one that is not null and
    // passes the filter. Nothing is written to the tree during the scan, except the counter after
    // a cancel.
    int scan(ExternalSorter& sorter, bool* abandoned) {
        const TableDef& def = *scope_.def;
        // Record keys are 9 bytes, the first 5 common to the table's records and the last 4 the
        // record number. A key with another prefix or length ends the scan.
        const Bytes prefix = recordEntryKey(scope_.table, 0).substr(0, 5);
        std::vector<uint8_t> local;
        uint8_t* buffer = opt_.recordBuffer;
        if (!buffer) {
            local.assign(def.recordSize, 0);
            buffer = local.data();
        }
        std::vector<uint8_t> stored(def.recordSize);
        const std::vector<OemField> oemText = scope_.oem ? oemFields(def) : std::vector<OemField>{};
        const size_t valueLen = keyValueLength(def, t_.key);
        // Without a filter or progress events nothing looks at the buffer
        // while the scan runs: only the text fields under the key's
        // components are converted per record, and the buffer receives the
        // last record in full when the scan ends.
        const bool keyOnly = scope_.oem && !opt_.filter && !opt_.progress;
        const std::vector<OemField> keyText = keyOnly ? keyTextFields(def, t_.key, oemText) : std::vector<OemField>{};
        std::vector<uint8_t> last;
        Bytes item;
        int failure = 0;
        int32_t progressCounter = -1;
        uint32_t scanned = 0;
        int rc = file_.forEachFrom(recordEntryKey(scope_.table, t_.start), PhysicalFile::Direction::Forward, true,
                                   [&](const Entry& e) {
            if (e.key.size() != 9 || e.key.compare(0, 5, prefix) != 0) return false;
            const uint32_t record = getBigEndian32(e.key.data() + 5);
            ++scanned;
            // A payload shorter than the record would otherwise leave bytes of the previous record
            // behind; a longer one is cut.
            std::fill(stored.begin(), stored.end(), 0);
            std::memcpy(stored.data(), e.payload.data(), std::min(e.payload.size(), stored.size()));
            if (!isNullKey(def, t_.key, stored.data()) && keyOnly) {
                // Kept raw, because the next step converts only the key's text in place; the full
                // conversion for the buffer is done once at the end.
                last = stored;
                recordFromOem(stored.data(), def.recordSize, keyText);
                item = buildKeyValue(scope_, t_.key, stored.data());
                item.resize(valueLen, '\0');
                putBigEndian32(item, record);
                if ((failure = sorter.add(item.data())) != 0) return false;
            } else if (!isNullKey(def, t_.key, stored.data())) {
                std::memcpy(buffer, stored.data(), stored.size());
                if (scope_.oem) recordFromOem(buffer, def.recordSize, oemText);
                // The filter sees the whole record, converted, in the buffer. A record it refuses
                // gets no item but still counts as scanned.
                if (!opt_.filter || opt_.filter(buffer)) {
                    item = buildKeyValue(scope_, t_.key, buffer);
                    item.resize(valueLen, '\0');
                    putBigEndian32(item, record);
                    if ((failure = sorter.add(item.data())) != 0) return false;
                }
            }
            // The counter starts at -1 and runs down. With mask 127 the first event comes at -128,
            // after 127 records, and then one after every 128.
            --progressCounter;
            if (opt_.progress && opt_.progressMask != 0 && (uint32_t(progressCounter) & opt_.progressMask) == 0) {
                switch (opt_.progress(scanned)) {
                    case BuildProgress::Continue:
                        break;
                    case BuildProgress::Cancel:
                        failure = err::BuildCancelled;
                        return false;
                    case BuildProgress::Abandon:
                        *abandoned = true;
                        return false;
                }
            }
            return true;
        });
        if (keyOnly && !last.empty()) {
            std::memcpy(buffer, last.data(), last.size());
            recordFromOem(buffer, def.recordSize, oemText);
        }
        // Tested before any error: an abandoned build writes nothing more, not even its counter.
        if (*abandoned) return 0;
        if (rc) return rc;
        if (failure == err::BuildCancelled) {
            sorter.cancel();
            // Stored and committed at once, so that a key in the file stays marked as needing a
            // build from its start.
            if (int st = storeCancelled()) return st;
            if (int cm = t_.tree.commit()) return cm;
            return err::BuildCancelled;
        }
        if (failure) return failure;
        return sorter.finish();
    }

    // Commits whenever enough pages are dirty, so a large build does not gather them all. Until
    // the end the counter names the start as rebuild point: if the build breaks off, the next one
    // begins there again and insertSorted drops the items that already have their entry.
    int maybeCheckpoint() {
        if (t_.tree.dirtyPageCount() < opt_.commitDirtyPages) return 0;
        uint32_t point = t_.start;
        if (conflict_ != 0 && conflict_ < point) point = conflict_;
        if (int rc = storeCounter(point)) return rc;
        return t_.tree.commit();
    }

    int storeCounter(uint32_t rebuildPoint) {
        Counter c = counter_;
        c.count = count_;
        // A dynamic index is built whole or not at all and has no rebuild point.
        c.second = t_.dynamic ? 0 : rebuildPoint;
        counter_ = c;
        return writeCounter(t_.tree, scope_.table, t_.keyNumber, c);
    }

    PhysicalFile& file_;
    const KeyScope& scope_;
    BuildTarget& t_;
    const BuildOptions& opt_;
    FileKeyTree fileTree_;
    Counter counter_;
    uint32_t count_ = 0;
    uint32_t conflict_ = 0;
    // Shared scans.
    std::unique_ptr<ExternalSorter> sorter_;
    std::vector<OemField> keyText_;
    std::vector<uint8_t> image_;
    Bytes item_;
    size_t valueLen_ = 0;
};

// Runs fn in writing mode, ending the writing mode again when it began it.
template <class Fn>
int inWritingMode(PhysicalFile& file, Fn fn) {
    // Only the call that began writing mode ends it, so builds can run inside a caller's own.
    // After an abandon it is left as it is.
    const bool began = !file.writing();
    if (began)
        if (int rc = file.beginWriting()) return rc;
    bool abandoned = false;
    int rc = fn(&abandoned);
    if (began && !abandoned) {
        // Runs after a failure too, but the error from fn is the one returned.
        const int end = file.endWriting();
        if (rc == 0) rc = end;
    }
    return rc;
}

int buildOne(PhysicalFile& file, const KeyScope& scope, BuildTarget& target, const BuildOptions& options,
             bool* abandoned) {
    Builder b(file, scope, target, options);
    int rc = b.run(abandoned);
    // Committed before the conflict is reported: with err::DuplicateKey the key is kept, holding
    // one record of each equal value.
    if (rc == 0 && !*abandoned) rc = target.tree.commit();
    if (rc == 0 && b.conflict() != 0) rc = err::DuplicateKey;
    return rc;
}

// BUILD of every key that is not an INDEX, with one scan of the records
// for all of them: each key takes the records from its own start on, and
// then each is cleared, filled and counted in declaration order, as the
// builds one by one would leave them.
int buildShared(PhysicalFile& file, const KeyScope& scope, const BuildOptions& options) {
    const TableDef& def = *scope.def;
    FileKeyTree tree(file);
    // The builders keep references to the elements, so the list must be complete before the first
    // builder is made.
    std::vector<BuildTarget> targets;
    targets.reserve(def.keys.size());
    for (size_t k = 0; k < def.keys.size(); ++k) {
        const KeyDef& key = def.keys[k];
        if (key.has(key_attr::Index) || key.has(key_attr::DynamicIndex)) continue;
        Counter counter;
        if (int rc = readCounter(file, scope.table, uint8_t(k), &counter)) return rc;
        const uint32_t start = options.fullBuild ? 1 : counter.second;
        if (start == 0) continue;
        targets.push_back(BuildTarget{tree, key, uint8_t(k), false, start, options.fullBuild});
    }
    // Still commits, because buildTable may have stored a new collation block just before.
    if (targets.empty()) return file.commit();
    std::vector<std::unique_ptr<Builder>> builders;
    uint32_t from = UINT32_MAX;
    for (BuildTarget& t : targets) {
        builders.push_back(std::make_unique<Builder>(file, scope, t, options));
        if (int rc = builders.back()->prepareShared()) return rc;
        from = std::min(from, t.start);
    }
    // The scan: raw images, each key converting only its own text.
    const Bytes prefix = recordEntryKey(scope.table, 0).substr(0, 5);
    std::vector<uint8_t> stored(def.recordSize);
    std::vector<uint8_t> last;  // the last record the last key took, raw
    size_t lastOwner = 0;
    int failure = 0;
    int rc = file.forEachFrom(recordEntryKey(scope.table, from), PhysicalFile::Direction::Forward, true,
                              [&](const Entry& e) {
        if (e.key.size() != 9 || e.key.compare(0, 5, prefix) != 0) return false;
        const uint32_t record = getBigEndian32(e.key.data() + 5);
        std::fill(stored.begin(), stored.end(), 0);
        std::memcpy(stored.data(), e.payload.data(), std::min(e.payload.size(), stored.size()));
        for (size_t b = 0; b < builders.size(); ++b) {
            bool taken = false;
            if ((failure = builders[b]->feed(record, stored, &taken)) != 0) return false;
            // Building one by one would leave the last key's last record in the buffer. If key 0
            // takes records 1 to 9 and key 1 takes 1 to 6, record 6 is kept, since records 7 to 9
            // come from an earlier key.
            if (taken && b >= lastOwner) {
                last = stored;
                lastOwner = b;
            }
        }
        return true;
    });
    if (options.recordBuffer && !last.empty()) {
        std::memcpy(options.recordBuffer, last.data(), last.size());
        if (scope.oem) recordFromOem(options.recordBuffer, def.recordSize, oemFields(def));
    }
    const int scanResult = rc ? rc : failure;
    int result = 0;
    for (auto& b : builders) {
        // A scan error comes back from the first builder, before any key has changed. Otherwise
        // each key is finished and committed before the next one starts.
        const int one = b->finishShared(scanResult);
        if (one == 0) {
            if (int cm = tree.commit()) return cm;
            // A duplicate does not stop the other keys; it is reported once all are done.
            if (b->conflict() != 0) result = err::DuplicateKey;
            continue;
        }
        return one;
    }
    if (int cm = file.commit()) return cm;
    return result;
}

}  // namespace

// Builds one declared key, an INDEX included; a dynamic index goes through buildDynamicIndex. A
// key that is already complete returns 0 at once, without entering writing mode.
int buildKey(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const BuildOptions& options) {
    if (keyNumber >= scope.def->keys.size()) return err::InvalidIndexString;
    const KeyDef& key = scope.def->keys[keyNumber];
    if (key.has(key_attr::DynamicIndex)) return err::InvalidIndexString;
    Counter counter;
    if (int rc = readCounter(file, scope.table, uint8_t(keyNumber), &counter)) return rc;
    const uint32_t start = options.fullBuild ? 1 : counter.second;
    if (start == 0) return 0;  // complete
    FileKeyTree tree(file);
    // An INDEX is always cleared from its start, because upkeep leaves outdated entries in it;
    // another key is only added to unless the build is a full one.
    BuildTarget target{tree, key, uint8_t(keyNumber), false, start,
                       options.fullBuild || key.has(key_attr::Index)};
    return inWritingMode(file, [&](bool* abandoned) { return buildOne(file, scope, target, options, abandoned); });
}

// Builds the keys that are neither INDEX nor dynamic, in declaration order. A full build first
// stores the collation block and encodes with that very block, so that entries and stored block
// agree.
int buildTable(PhysicalFile& file, const KeyScope& scope, const BuildOptions& options) {
    KeyScope used = scope;
    CollationBlock fresh;
    if (options.fullBuild) {
        // The current block is stored anew only when the caller takes it for
        // the table handle; otherwise the handle would go on encoding keys
        // with its old block, so the old one is stored and used again.
        fresh = options.collationOut ? currentCollation()
                                     : (scope.collation ? *scope.collation : currentCollation());
        used.collation = &fresh;
    }
    return inWritingMode(file, [&](bool* abandoned) {
        if (options.fullBuild) {
            const Bytes key = collationEntryKey(scope.table);
            std::optional<Entry> old;
            if (int rc = file.findExact(key, old)) return rc;
            if (old)
                if (int rc = file.remove(key)) return rc;
            if (int rc = file.insert(Entry{key, collationPayload(fresh, scope.oem)})) return rc;
            // Handed to the caller only after the block was stored, so a failure leaves the
            // caller's block unchanged.
            if (options.collationOut) *options.collationOut = fresh;
        }
        int result = 0;
        // Progress events and filters belong to one key's scan at a time, so the single shared
        // scan is used only without them.
        if (!options.progress && !options.filter) return buildShared(file, used, options);
        for (size_t k = 0; k < scope.def->keys.size(); ++k) {
            const KeyDef& key = scope.def->keys[k];
            if (key.has(key_attr::Index) || key.has(key_attr::DynamicIndex)) continue;
            Counter counter;
            if (int rc = readCounter(file, scope.table, uint8_t(k), &counter)) return rc;
            const uint32_t start = options.fullBuild ? 1 : counter.second;
            if (start == 0) continue;
            FileKeyTree tree(file);
            BuildTarget target{tree, key, uint8_t(k), false, start, options.fullBuild};
            const int rc = buildOne(file, used, target, options, abandoned);
            // Leaves without a commit; the keys still to come are not built.
            if (*abandoned) return 0;
            if (rc == err::DuplicateKey) {
                result = rc;
                continue;
            }
            if (rc) return rc;
        }
        if (int rc = file.commit()) return rc;
        return result;
    });
}

// Fills index with its own components and entries, always from record 1. Several dynamic indexes
// can exist side by side, as each has its own tree.
int buildDynamicIndex(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, std::string_view components,
                      DynamicIndex* index, const BuildOptions& options) {
    if (keyNumber >= scope.def->keys.size() || keyNumber >= kMaxKeys) return err::InvalidIndexString;
    std::vector<KeyComponent> parsed;
    // Parsed before anything is changed, so a bad component string leaves the previous index
    // usable.
    if (int rc = parseIndexComponents(*scope.def, components, &parsed)) return rc;
    index->components = std::move(parsed);
    index->tree.clear();
    // Stays false until the build has ended, so a failed, cancelled or abandoned one leaves the
    // index marked as not built.
    index->built = false;
    if (int rc = writeCounter(index->tree, scope.table, uint8_t(keyNumber), Counter{})) return rc;
    const KeyDef key = dynamicKeyDef(scope.def->keys[keyNumber], *index);
    BuildTarget target{index->tree, key, uint8_t(keyNumber), true, 1, false};
    bool abandoned = false;
    // The private tree takes the entries; the file is only read.
    Builder b(file, scope, target, options);
    int rc = b.run(&abandoned);
    if (abandoned) return 0;
    if (rc == 0 && b.conflict() != 0) rc = err::DuplicateKey;
    // Equal values without DUP still leave a usable index in which the lowest record has the
    // entry; the caller gets err::DuplicateKey all the same.
    index->built = rc == 0 || rc == err::DuplicateKey;
    return rc;
}

}  // namespace norvala::storage
