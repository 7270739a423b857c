#pragma once
// A table's definition stream: its fields, memos and keys as the file keeps
// them, cut into definition chunk entries of 512 bytes. Also the rules a
// layout must keep (supported types, limits, nesting) and the check of a
// layout the program declares against the one stored in the file.
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/entry.h"
#include "storage/table_def.h"

namespace norvala::storage {

inline constexpr uint8_t kDefinitionKind = 0xFA;
inline constexpr size_t kDefinitionChunkSize = 512;

inline constexpr uint16_t kMaxRecordSize = 15000;
inline constexpr size_t kMaxTableKeys = 240;
inline constexpr uint16_t kMaxMemoSize = 64000;
inline constexpr uint16_t kMaxGroupDepth = 100;
// A memo chunk's key holds the memo number in one byte.
inline constexpr size_t kMaxMemos = 256;

// True for the types the engine stores and converts itself.
bool isSupportedFieldType(FieldType type);
// True for STRING, CSTRING and PSTRING.
bool isTextFieldType(FieldType type);

// Encodes the definition stream of a layout.
Bytes encodeDefinition(const TableDef& def);

// Parses a definition stream into a layout (labels are taken from the stored
// names). Every count and length is checked against the bytes present and
// the layout against itself (fields inside the record, key components naming
// existing fields); a damaged stream returns 36 (invalid data file) and
// leaves out unspecified. Returns 0 on success.
int decodeDefinition(std::string_view stream, TableDef& out);

// The key of definition chunk n of a table: table number (big-endian), 0xFA,
// n as u16 little-endian.
Bytes definitionChunkKey(uint32_t table, uint16_t chunk);
// The stream cut into chunk entries of 512 bytes (the last holds the rest).
std::vector<Entry> definitionChunks(uint32_t table, const Bytes& stream);

// Completes a layout the program declares: numbers the fields in order,
// takes a missing external name from the label, and marks overlays (a field
// that does not lie beyond the previous one while not nested deeper than it,
// a field declared over another one, and everything inside a group that is
// an overlay). Field depths must be set (1 = directly in the record group).
void completeDeclaredLayout(TableDef& def);

// Checks a layout against the engine's rules. Returns 0, or
//   47 record larger than 15000 bytes, more than 240 keys, a MEMO larger
//      than 64000 bytes, more than 256 memos, a field outside the record, a
//      key component naming no field;
//   75 a record that is not a group, groups nested more than 100 deep, a
//      key component that is an array;
//   79 a field of an unsupported type that is not an overlay.
int validateLayout(const TableDef& def);

// Compares a declared layout with the stored one: record size, counts, each
// field's type, offset, elements, size, overlay flag, number and type
// specific numbers, each memo's kind and (MEMOs only) declared size, each
// key's attributes (PRIMARY excepted) and components. Names, labels and
// pictures may differ. Returns 0 or 47.
int compareLayouts(const TableDef& declared, const TableDef& stored);

}  // namespace norvala::storage
