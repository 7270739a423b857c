#pragma once
// A table inside a QBF file, as the driver uses it: create and open (with
// the definition check), the record operations (ADD, APPEND, PUT, DELETE,
// GET by record number and by key), walking records in record-number order
// and in key order, counts, and the whole-table operations (EMPTY, REMOVE,
// COPY, RENAME). Holds, WATCH, sequence state and trace are the driver's.
//
// Record images given to and returned by a Table are in the program's code
// page; tables with the OEM attribute keep their texts in the OEM code page
// in the file and are converted on the way in and out.
//
// Operations that change the file put it into writing mode and leave the
// changes pending; endOperation() commits them and ends the access span (the
// driver applies its commit rule through it). Read operations begin a
// reading access span; endOperation() ends it too.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/collation.h"
#include "storage/entry.h"
#include "storage/file.h"
#include "storage/key_encoding.h"
#include "storage/keys.h"
#include "storage/memo.h"
#include "storage/oem.h"
#include "storage/physical_file.h"
#include "storage/table_def.h"
#include "storage/table_name.h"

namespace norvala::storage {

inline constexpr uint8_t kRecordKind = 0xF3;

// Keys of a table's entries (table numbers and record numbers as host integers).
Bytes tablePrefix(uint32_t table);
Bytes recordKey(uint32_t table, uint32_t record);

// A key entry met while walking a key.
struct KeyHit {
    Bytes position;  // the entry's key in the tree (table, key, value[, record])
    uint32_t record = 0;
};

class Table {
public:
    // Creates the table (the file too when missing), replacing a table of
    // that name: table name entry, definition stream, counters, collation
    // entry with the current collation and the OEM flag. The table is closed
    // again. Errors: 45, 47, 75, 79 (layout), file errors.
    static int create(std::string_view name, const std::string& owner, TableDef layout, bool oem,
                      FileSystem* fs = nullptr);

    // Opens a table. declared == nullptr (or a layout of record size 0)
    // takes the stored layout; otherwise the declaration must match it
    // (47). oemDeclared is the OEM attribute used when the table has no
    // collation entry. Errors: 2 (no such file or table), 36 (damaged
    // file or definition), 45, 47, 75, 79, and the file's errors.
    static int open(std::string_view name, const std::string& owner, uint32_t mode, const TableDef* declared,
                    bool oemDeclared, std::unique_ptr<Table>* out, FileSystem* fs = nullptr);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Commits and releases the file (the last user closes it).
    int close();
    // Commits pending changes and ends the access span.
    int endOperation();
    // Drops pending changes (after a failed operation).
    void discard();

    const TableName& name() const { return name_; }
    const TableDef& def() const { return def_; }
    uint32_t number() const { return number_; }
    bool oem() const { return oem_; }
    const CollationBlock& collation() const { return collation_; }
    // After a full BUILD has stored a new collation block.
    void setCollation(const CollationBlock& block) { collation_ = block; }
    PhysicalFile& file() { return *file_; }
    MemoSet& memos() { return memos_; }
    size_t recordSize() const { return def_.recordSize; }

    // --- record operations -----------------------------------------------
    // ADD: draws the record number, maintains the keys (40 on a duplicate;
    // the number stays used), stores the record and, unless withMemos is
    // false, the memos of memos().
    int add(const uint8_t* image, uint32_t* record, bool withMemos = true);
    // APPEND: as ADD without key upkeep; keys only lower their rebuild point.
    int append(const uint8_t* image, uint32_t* record, bool withMemos = true);
    // PUT: rewrites a record (33 when it is gone, 40 on a duplicate); the
    // memos are written when withMemos and the record was not read with
    // NOMEMO (memos().memosRead()).
    int put(uint32_t record, const uint8_t* image, bool withMemos = true);
    // DELETE: removes a record, its key entries and its memos (33 when gone).
    int erase(uint32_t record);
    // GET by record number (35 when missing); reads the memos into memos()
    // unless readMemos is false (NOMEMO); watch keeps the MEMO copies.
    int get(uint32_t record, uint8_t* image, bool readMemos = true, bool watch = false);
    // WATCH: true when a stored MEMO of the record differs from what the
    // last get(..., watch = true) read.
    bool memosChanged(uint32_t record);
    // The stored image only (no memos), in the program's code page.
    int readImage(uint32_t record, uint8_t* image);
    bool exists(uint32_t record);
    // GET by key: the record whose key value equals the probe's (for a DUP
    // key the one with the lowest record number). 35 when none.
    int findByKey(size_t key, const uint8_t* probe, uint32_t* record);

    // --- walking ---------------------------------------------------------
    // Record-number order: the first record after `after` (0: the first of
    // the table) / the last record before `before` (0: the last). 33 at the end.
    int nextRecord(uint32_t after, uint32_t* record);
    int previousRecord(uint32_t before, uint32_t* record);
    // Key order from a position (a KeyHit::position or keyPosition(); empty:
    // from the start or the end), strictly after or before it, or from the
    // entry at the position itself when inclusive. Entries whose record no
    // longer exists are skipped. 33 at the end.
    int nextInKey(size_t key, std::string_view position, KeyHit* hit, bool inclusive = false);
    int previousInKey(size_t key, std::string_view position, KeyHit* hit, bool inclusive = false);
    // The position of a record's key entry built from an image.
    Bytes keyPosition(size_t key, const uint8_t* image, uint32_t record) const;

    // --- counts ----------------------------------------------------------
    int recordCount(uint32_t* out);
    int keyCount(size_t key, uint32_t* out);
    // The key scope of this table (for the key functions of keys.h).
    KeyScope scope() const { return KeyScope{number_, &def_, &collation_, oem_}; }

    // --- whole table -----------------------------------------------------
    // EMPTY: deletes every record, key entry and memo, and the collation
    // entry; rewrites the definition stream and the counters. The table
    // then weighs its keys by the current collation and takes the declared
    // OEM attribute, as it will when it is opened again.
    int empty();
    // REMOVE: deletes the table; the file itself when it was its last table
    // (and nobody else in the process has it open). 2 when missing.
    static int remove(std::string_view name, const std::string& owner, FileSystem* fs = nullptr);
    // COPY / RENAME to a new name (file and/or table). RENAME onto an
    // existing table gives 5; COPY replaces it. COPY takes the collation
    // entry along; RENAME deletes it.
    static int copy(std::string_view from, std::string_view to, const std::string& owner,
                    FileSystem* fs = nullptr);
    static int rename(std::string_view from, std::string_view to, const std::string& owner,
                      FileSystem* fs = nullptr);

private:
    Table() = default;
    static int createImpl(std::string_view name, const std::string& owner, TableDef layout, bool oem,
                          FileSystem* fs);
    static int openImpl(std::string_view name, const std::string& owner, uint32_t mode, const TableDef* declared,
                        bool oemDeclared, std::unique_ptr<Table>* out, FileSystem* fs);
    int addImpl(const uint8_t* image, uint32_t* record, bool appendMode, bool withMemos);
    int writeDefinitionAndCounters();
    int stepKey(size_t key, std::string_view position, bool forward, bool inclusive, KeyHit* hit);

    TableName name_;
    TableDef def_;
    uint32_t number_ = 0;
    bool oem_ = false;
    bool oemDeclared_ = false;  // the OEM attribute of the declaration
    CollationBlock collation_{};
    PhysicalFile* file_ = nullptr;
    FileSystem* fs_ = nullptr;
    std::vector<OemField> oemFields_;
    MemoSet memos_;

    // Key-order walks step a cursor that stays in its leaf page while the
    // tree is unchanged, instead of descending from the root on each step.
    TreeCursor& keyCursor();
    std::optional<TreeCursor> keyCursor_;
    PhysicalFile* keyCursorFile_ = nullptr;
    // The record entry exists() found last: a walk checks that a key
    // entry's record is there and then reads it, and the read takes the
    // image from here while the tree has not changed since.
    Bytes probeImage_;
    uint32_t probeRecord_ = 0;
    uint64_t probeStamp_ = 0;
    PhysicalFile* probeFile_ = nullptr;
    // The leaf the memo lookups of GET ended in last: the chunks of every
    // record of the table lie side by side, and a table whose records carry
    // few memos has them all in one or two leaves.
    LeafHint memoHint_;
    // Where ADD, PUT and DELETE last found the counter entries and put
    // key entries and records: the next one goes straight there.
    UpkeepHints hints_;
};

}  // namespace norvala::storage
