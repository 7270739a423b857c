#pragma once
// Encoding of key values: each component of a key is turned into bytes whose
// unsigned byte order is the component's order, and the components are
// concatenated into the key value. The key entry of a record is the table
// number, the key number, the key value and the record number (part of the
// key for keys that allow duplicates, the payload otherwise).
//
// Record images given to these functions are in the program's code page
// (1251): for tables with the OEM attribute the encoding converts text to
// OEM itself before weighing it with the OEM weights.
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/collation.h"
#include "storage/entry.h"
#include "storage/table_def.h"

namespace norvala::storage {

inline constexpr size_t kMaxKeys = 240;

// Everything key encoding needs to know about a table.
struct KeyScope {
    uint32_t table = 0;                         // table number, as issued
    const TableDef* def = nullptr;
    const CollationBlock* collation = nullptr;  // the table's stored block
    bool oem = false;                           // the table's OEM attribute
};

// Checks the keys of a definition: 0; err::InvalidRecordDeclaration (47) for
// more than 240 keys, a component naming no field, a field lying outside the
// record or a key entry too long for the tree; err::InvalidFieldType (75)
// for a component whose field is an array of two or more elements.
int checkKeys(const TableDef& def);

// Appends the encoding of one component (its field read from image).
void encodeComponent(const FieldDef& field, bool descending, bool nocase, const CollationBlock& collation,
                     bool oem, const uint8_t* image, size_t imageSize, Bytes& out);

// The key value of key from a record image of def.recordSize bytes.
Bytes buildKeyValue(const KeyScope& scope, const KeyDef& key, const uint8_t* image);
// The same, appended to out (whose buffer the caller reuses).
void appendKeyValue(const KeyScope& scope, const KeyDef& key, const uint8_t* image, Bytes& out);
// Its length: the sum of the component fields' sizes.
size_t keyValueLength(const TableDef& def, const KeyDef& key);

// True when the key has OPT and every component of image is null: STRING
// and GROUP all spaces, CSTRING and PSTRING a zero first byte, every other
// type all zero bytes.
bool isNullKey(const TableDef& def, const KeyDef& key, const uint8_t* image);

// The tree key of a key entry: table number (big-endian), key number, value,
// and for keys with DUP the record number (big-endian).
Bytes keyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record, bool dup);
// The full key entry (payload: the record number for keys without DUP).
Entry keyEntry(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record, bool dup);
// The record number of a key entry: its last four bytes (key or payload).
uint32_t keyEntryRecord(const Entry& entry);
// The 5-byte prefix shared by all entries of one key.
Bytes keyPrefix(uint32_t table, uint8_t keyNumber);

void putBigEndian32(Bytes& out, uint32_t v);
uint32_t getBigEndian32(const char* p);

// Parses the component string of a dynamic INDEX: components separated by
// ","; before each, spaces are skipped and an optional "+" (ascending) or
// "-" (descending) taken; the rest up to the next "," must be a field's name
// (compared without regard to case). Returns 0 and the components, or
// err::InvalidIndexString (76) for a text that names no field (an empty
// string or an empty component included), or err::InvalidFieldType (75) for
// an array field.
int parseIndexComponents(const TableDef& def, std::string_view text, std::vector<KeyComponent>* out);

}  // namespace norvala::storage
