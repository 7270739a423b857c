#pragma once
// Key upkeep of a table: the key entries of each record, the counter
// entries of the table and of each key, finding a record by key value, the
// DUPLICATE check, and BUILD of keys with its external sort.
//
// Every function works on the tree of the table's PhysicalFile and takes a
// KeyScope (storage/key_encoding.h): the table number, the table's
// definition, its stored collation block and its OEM attribute. Record
// images are the program's record buffers (code page 1251). Functions that
// change the tree need the file in writing mode (PhysicalFile::beginWriting);
// the BUILD functions switch to it themselves when it is not. Results are 0,
// a driver error code (40, 76, 93 ...), or an error of the tree passed on.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/entry.h"
#include "storage/file.h"
#include "storage/key_encoding.h"
#include "storage/physical_file.h"
#include "storage/sorter.h"

namespace norvala::storage {

// ---------------------------------------------------------------------------
// Trees that hold key entries: the table's own file, or the private in-memory
// tree of a dynamic INDEX.

class KeyTree {
public:
    virtual ~KeyTree() = default;
    virtual int findExact(std::string_view key, std::optional<Entry>& out) = 0;
    virtual int findNext(std::string_view key, std::optional<Entry>& out) = 0;
    virtual int findPrevious(std::string_view key, std::optional<Entry>& out) = 0;
    virtual int insert(const Entry& entry) = 0;
    // insert() for sorted runs: the file's tree goes straight to the leaf
    // of the previous insert when the key belongs there.
    virtual int insertHinted(const Entry& entry, LeafHint& hint) {
        (void)hint;
        return insert(entry);
    }
    virtual int remove(std::string_view key) = 0;
    // Insert, or replace the payload of the entry with the same key.
    virtual int store(const Entry& entry) {
        std::optional<Entry> e;
        if (int rc = findExact(entry.key, e)) return rc;
        if (e) {
            if (e->payload == entry.payload) return 0;
            if (int rc = remove(entry.key)) return rc;
        }
        return insert(entry);
    }
    // Forward walk over the entries with key >= from, as PhysicalFile's.
    virtual int forEachFrom(std::string_view from, const std::function<bool(const Entry&)>& callback) = 0;
    virtual size_t dirtyPageCount() const = 0;
    virtual int commit() = 0;
};

class FileKeyTree : public KeyTree {
public:
    explicit FileKeyTree(PhysicalFile& file) : file_(file) {}
    int findExact(std::string_view key, std::optional<Entry>& out) override { return file_.findExact(key, out); }
    int findNext(std::string_view key, std::optional<Entry>& out) override { return file_.findNext(key, out); }
    int findPrevious(std::string_view key, std::optional<Entry>& out) override {
        return file_.findPrevious(key, out);
    }
    int insert(const Entry& entry) override { return file_.insert(entry); }
    int insertHinted(const Entry& entry, LeafHint& hint) override { return file_.insertHinted(entry, hint); }
    int remove(std::string_view key) override { return file_.remove(key); }
    int store(const Entry& entry) override { return file_.store(entry); }
    int forEachFrom(std::string_view from, const std::function<bool(const Entry&)>& callback) override {
        return file_.forEachFrom(from, PhysicalFile::Direction::Forward, true, callback);
    }
    size_t dirtyPageCount() const override { return file_.dirtyPageCount(); }
    int commit() override { return file_.commit(); }

private:
    PhysicalFile& file_;
};

// An ordered map of entries in memory; never dirty, commit does nothing.
class MemoryKeyTree : public KeyTree {
public:
    int findExact(std::string_view key, std::optional<Entry>& out) override;
    int findNext(std::string_view key, std::optional<Entry>& out) override;
    int findPrevious(std::string_view key, std::optional<Entry>& out) override;
    // The greatest entry whose key is not greater than key.
    int findAtOrBefore(std::string_view key, std::optional<Entry>& out);
    int insert(const Entry& entry) override;  // ierr::KeyExists when present
    int remove(std::string_view key) override;  // ierr::EntryOrderAtDelete when absent
    int forEachFrom(std::string_view from, const std::function<bool(const Entry&)>& callback) override;
    // Backward walk over the entries with key <= from.
    int forEachBackFrom(std::string_view from, const std::function<bool(const Entry&)>& callback);
    size_t dirtyPageCount() const override { return 0; }
    int commit() override { return 0; }
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::map<Bytes, Bytes, std::less<>> entries_;
};

// A dynamic INDEX of one table handle: its components (from the component
// string of its BUILD) and its private tree, which holds the key entries
// under the table number and key number like the file's tree, plus its own
// counter entry.
struct DynamicIndex {
    std::vector<KeyComponent> components;
    MemoryKeyTree tree;
    bool built = false;
};

// ---------------------------------------------------------------------------
// Counter entries (kind 0xF6): per table (selector 0xF3) and per key.

inline constexpr uint8_t kTableCounter = 0xF3;

struct Counter {
    uint32_t count = 0;
    uint32_t second = 0;  // a key's rebuild point; the table's free flags value
};

Bytes counterKey(uint32_t table, uint8_t selector);
Bytes counterPayload(const Counter& c);
// Reads a counter; a missing entry reads as zeros (*found false).
int readCounter(KeyTree& tree, uint32_t table, uint8_t selector, Counter* out, bool* found = nullptr);
// Replaces (or creates) a counter entry.
int writeCounter(KeyTree& tree, uint32_t table, uint8_t selector, const Counter& c);
int readCounter(PhysicalFile& file, uint32_t table, uint8_t selector, Counter* out, bool* found = nullptr);
int writeCounter(PhysicalFile& file, uint32_t table, uint8_t selector, const Counter& c);

// The same through a hint of where the counter entry was found last
// (PhysicalFile::readHinted / storeHinted): the upkeep of every ADD reads
// and rewrites the same few counter entries.
int readCounter(PhysicalFile& file, uint32_t table, uint8_t selector, Counter* out, bool* found, LeafHint& hint);
int writeCounter(PhysicalFile& file, uint32_t table, uint8_t selector, const Counter& c, LeafHint& hint);

// Where the upkeep of one table handle last found its counter entries and
// put its key entries and records (see LeafHint). Owned by the handle;
// sized by maintainKeys.
struct UpkeepHints {
    LeafHint tableCounter;
    LeafHint record;
    std::vector<LeafHint> keyCounters;  // per key
    std::vector<LeafHint> keyEntries;   // per key
    void reset() {
        tableCounter.reset();
        record.reset();
        keyCounters.clear();
        keyEntries.clear();
    }
};

// Creates the counter entries of the table and of each key with counts 0
// (CREATE and EMPTY), replacing existing ones.
int createCounters(PhysicalFile& file, const KeyScope& scope);
// RECORDS of the table and of a key.
int recordCount(PhysicalFile& file, uint32_t table, uint32_t* out);
int keyCount(PhysicalFile& file, uint32_t table, uint8_t keyNumber, uint32_t* out);
// Adds delta to the table's record count (ADD +1, DELETE -1), not below 0.
int adjustRecordCount(PhysicalFile& file, uint32_t table, int delta);
// Lowers a key's rebuild point to record (APPEND, changes of an INDEX).
int lowerRebuildPoint(PhysicalFile& file, uint32_t table, uint8_t keyNumber, uint32_t record);

// A damaged key: one whose counter entry is missing or not two words long,
// or, for a key kept up to date (not an INDEX), counts more entries than
// the table has records. Such a key cannot be trusted from its rebuild
// point on, so it has to be built anew from record 1. A dynamic INDEX
// lives in memory and is never damaged; an INDEX may count the entries of
// deleted records until its next BUILD.
int isKeyDamaged(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, bool* damaged);
// The first damaged key of the table (*damaged false when there is none).
int findDamagedKey(PhysicalFile& file, const KeyScope& scope, bool* damaged, size_t* keyNumber);

// ---------------------------------------------------------------------------
// Upkeep and lookups.

// Brings the key entries of keys 0 .. keyLimit-1 up to date for a change of
// record `record`: ADD passes only newImage, DELETE only oldImage, PUT both
// (the other is nullptr). Dynamic INDEX keys are skipped. INDEX keys, and
// every key when append is set (APPEND), only get their rebuild point
// lowered. Returns 0, or err::DuplicateKey (40) when the new image would
// duplicate a value of a key without DUP: the keys before that key are then
// restored and nothing is left changed.
// hints, when given, are the handle's UpkeepHints.
int maintainKeys(PhysicalFile& file, const KeyScope& scope, const uint8_t* newImage, const uint8_t* oldImage,
                 uint32_t record, bool append, size_t keyLimit, UpkeepHints* hints = nullptr);
inline int maintainKeys(PhysicalFile& file, const KeyScope& scope, const uint8_t* newImage,
                        const uint8_t* oldImage, uint32_t record, bool append = false) {
    return maintainKeys(file, scope, newImage, oldImage, record, append, scope.def->keys.size());
}

// GET / SET by key: the record whose key value equals the one built from
// image. For a key without DUP the exact entry; for a DUP key the equal
// value with the lowest record number. Returns 0 with *record, or
// err::RecordNotFound (35). For a dynamic INDEX pass its DynamicIndex: the
// search then runs in its private tree with its components.
int findRecordByKey(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const uint8_t* image,
                    uint32_t* record, DynamicIndex* dynamic = nullptr);

// DUPLICATE of one key: *duplicate is true when another record (any record
// when currentRecord is 0) holds the value built from image. Keys with DUP,
// dynamic INDEX keys and null OPT values never report one.
int checkDuplicate(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const uint8_t* image,
                   uint32_t currentRecord, bool* duplicate);
// DUPLICATE of the table: the first key that reports one (*keyNumber), or
// *duplicate false.
int checkAnyDuplicate(PhysicalFile& file, const KeyScope& scope, const uint8_t* image, uint32_t currentRecord,
                      bool* duplicate, size_t* keyNumber);

// ---------------------------------------------------------------------------
// BUILD.

// The answer of a build-progress event.
enum class BuildProgress { Continue, Cancel, Abandon };

// The progress mask for a build-event granularity g (clamped to 1..100):
// (101 - g) * 256 - 129; g = 100 gives an event every 128 records.
uint32_t buildProgressMask(int granularity);

struct BuildOptions {
    // FULLBUILD: rebuild from record 1 even when the key is complete.
    bool fullBuild = false;
    // BUILD with filter: records for which it returns false get no entry. It
    // sees the record image in the program's code page.
    std::function<bool(const uint8_t* recordImage)> filter;
    // Build-progress events: called when (counter & progressMask) == 0,
    // with the counter starting at -1 and decreasing by one per record
    // scanned. Cancel ends the build with err::BuildCancelled (93); Abandon
    // (the table was closed during the event) ends it at once with 0.
    std::function<BuildProgress(uint32_t recordsScanned)> progress;
    uint32_t progressMask = 0;
    // Receives each scanned record (recordSize bytes, code page 1251), so
    // it holds the last one when BUILD returns. May be null.
    uint8_t* recordBuffer = nullptr;
    // Commit whenever the tree holds this many dirty pages.
    size_t commitDirtyPages = 400;
    // The sorter's temporary file.
    FileSystem* tempFileSystem = nullptr;  // null: the real file system
    std::string tempDir;                   // empty: $TMPDIR or the system's
    ExternalSorter::Limits sortLimits{};
    // BUILD of the table with full build: receives the collation block
    // stored anew (the table handle's block from then on).
    CollationBlock* collationOut = nullptr;
};

// BUILD of key keyNumber (not a dynamic INDEX). Starts at the key's rebuild
// point (nothing to do when it is 0) or, with full build, at record 1.
// Returns 0, err::DuplicateKey (40) when records conflicted (the key then
// keeps the first conflicting record as its rebuild point), 93, or an error.
int buildKey(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, const BuildOptions& options);

// BUILD of the table: every key that is not an INDEX. With full build the
// current collation block is first stored as the table's collation entry
// and used for the keys; the caller must take it for the table handle
// through options.collationOut (without one, the table's own block is
// stored again, so the handle's keys stay consistent). Keys after one that conflicts are still built;
// the result is then 40.
int buildTable(PhysicalFile& file, const KeyScope& scope, const BuildOptions& options);

// BUILD of a dynamic INDEX: parses the component string (errors 76, 75)
// into index->components, discards the index's previous tree and fills a
// new one from all records (filter and progress as above).
int buildDynamicIndex(PhysicalFile& file, const KeyScope& scope, size_t keyNumber, std::string_view components,
                      DynamicIndex* index, const BuildOptions& options);

// The KeyDef to encode a dynamic INDEX with: the declared key with the
// index's components.
KeyDef dynamicKeyDef(const KeyDef& declared, const DynamicIndex& index);

// The collation entry's key (table number, 0xFB, 1).
Bytes collationEntryKey(uint32_t table);

}  // namespace norvala::storage
