#pragma once
// The name under which the engine is given a table: a file name that may
// carry the table's name after the two characters "\!". One file can hold
// several tables; the table name entry of the file maps each name to its
// table number.
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/entry.h"

namespace norvala::storage {

// The table name a table gets when its file name carries none.
inline constexpr std::string_view kUnnamedTable = "UNNAMED";
// The separator between the file name and the table name.
inline constexpr std::string_view kTableSeparator = "\\!";
// Extension given to a file name that has none.
inline constexpr std::string_view kDefaultExtension = ".QBF";
// Longest table name accepted (the key of its name entry must stay small).
inline constexpr size_t kMaxTableNameLength = 255;

struct TableName {
    std::string file;   // the completed file name
    std::string table;  // upper-cased; "UNNAMED" without one
    bool unnamed() const { return table == kUnnamedTable; }
    // The full name: the file name, then "\!" and the table name unless the
    // table is unnamed.
    std::string fullName() const;
};

// Splits a given name into its file and table parts. The first "\!" whose
// preceding part is not an existing directory separates the two; a "\!"
// that follows a directory stays in the path and the search goes on after
// it. The table name is upper-cased and the file name completed with
// completeFileName(). Returns 0, or 45 (invalid file name) when the file part
// is empty or the table name is too long.
int splitTableName(std::string_view given, TableName& out);

// Completes a file name: ".QBF" is added when its last path component has no
// extension. A trailing dot counts as an explicit empty extension and is
// kept as it stands.
std::string completeFileName(std::string_view file);

// Upper-cases a table name by the character set's case pairs.
std::string upperTableName(std::string_view name);

// The key of the file-wide table name entry: 0xFE, then the upper-cased name.
Bytes tableNameKey(std::string_view upperName);
inline constexpr uint8_t kTableNameKind = 0xFE;

}  // namespace norvala::storage
