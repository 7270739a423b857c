#pragma once
// Keys (and small payloads) of every kind of entry a file's tree holds.
// Entries of a table begin with the table number (4 bytes, big-endian) and a
// kind byte; file-wide entries begin with the kind byte alone.
//
//   key entry      table, key number n (0..239), encoded key value
//                  [, record number for keys that allow duplicates]
//   record         table, 0xF3, record number                  (9 bytes)
//   counter        table, 0xF6, 0xF3 or the key number         (6 bytes)
//   definition     table, 0xFA, chunk number (u16 LE)          (7 bytes)
//   collation      table, 0xFB, 1                              (6 bytes)
//   memo chunk     table, 0xFC, record, memo number, chunk (u16 BE) (12 bytes)
//   table name     0xFE, the name in upper case
//   pending commit 0xFF
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/entry.h"

namespace norvala::storage::entry_keys {

// Kind bytes.
inline constexpr uint8_t kMaxKeyNumber = 239;
inline constexpr uint8_t kRecord = 0xF3;
inline constexpr uint8_t kCounter = 0xF6;
inline constexpr uint8_t kDefinition = 0xFA;
inline constexpr uint8_t kCollation = 0xFB;
inline constexpr uint8_t kMemo = 0xFC;
inline constexpr uint8_t kTableName = 0xFE;
inline constexpr uint8_t kPendingCommit = 0xFF;
// The counter entry of the table itself (instead of a key number).
inline constexpr uint8_t kTableCounterSelector = 0xF3;

inline constexpr size_t kTablePrefixSize = 5;

enum class Kind {
    Empty,          // the empty key entry every tree holds
    KeyEntry,
    Record,
    Counter,
    Definition,
    Collation,
    Memo,
    TableName,
    PendingCommit,
    Unknown,        // a table entry of an unassigned kind, or too short
};

// --- builders ----------------------------------------------------------------

// Table number and kind: the prefix shared by every entry of that kind of
// the table (the start of its run in the tree).
Bytes tablePrefix(uint32_t table, uint8_t kind);
// key number n; for keys that allow duplicates pass withRecord and the
// record number, which closes the key.
Bytes keyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view encodedValue, bool withRecord = false,
                  uint32_t record = 0);
Bytes recordKey(uint32_t table, uint32_t record);
Bytes counterKey(uint32_t table, uint8_t selector);
Bytes definitionKey(uint32_t table, uint16_t chunk);
Bytes collationKey(uint32_t table);
Bytes memoKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk);
// The name is upper-cased (ASCII letters; other bytes as given).
Bytes tableNameKey(std::string_view name);
Bytes pendingCommitKey();

// Payloads.
// Record number payload of a unique key's entry, and a table name entry's.
Bytes identifierPayload(uint32_t value);
Bytes counterPayload(uint32_t count, uint32_t second);
Bytes pendingCommitPayload(uint32_t transaction, std::string_view controlFile);

// --- parsers -------------------------------------------------------------------

struct ParsedKey {
    Kind kind = Kind::Unknown;
    uint32_t table = 0;      // table entries
    uint8_t keyNumber = 0;   // key entries
    uint8_t selector = 0;    // counter entries
    uint32_t record = 0;     // record, memo, and key entries with a record suffix
    uint8_t memo = 0;        // memo chunks
    uint16_t chunk = 0;      // definition and memo chunks
    // Key entries: value (and suffix); table name: the name. Views into the
    // key that was parsed, which must outlive it.
    std::string_view rest;
};

// Classifies a key and takes its fields apart. Returns false (kind Unknown)
// when the key is not a well-formed key of its kind. Key entries cannot tell
// by themselves whether a record suffix closes them: rest holds the value
// with any suffix; use splitRecordSuffix for keys that allow duplicates.
bool parseKey(std::string_view key, ParsedKey& out);

// For a key entry of a key that allows duplicates: splits the last 4 bytes
// off as the record number. False when the key is too short.
bool splitRecordSuffix(std::string_view keyEntry, std::string_view* value, uint32_t* record);

bool parseIdentifierPayload(std::string_view payload, uint32_t* value);
bool parseCounterPayload(std::string_view payload, uint32_t* count, uint32_t* second);
// The control file name is the text up to the terminating zero, which must
// be present.
bool parsePendingCommitPayload(std::string_view payload, uint32_t* transaction, std::string* controlFile);

}  // namespace norvala::storage::entry_keys
