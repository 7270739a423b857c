#pragma once
// The keys of the 37 files and the engine's table definition with them.
//
// Every key is optional and ignores case. The four unique keys (KAR:NUM_KEY,
// SOS:NUMS_KEY, BOL:NUM_KEY, OTD:NUMO_KEY) are their files' primary keys and
// are numbered by the access objects; every other key allows duplicates.
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/layout.h"
#include "storage/table_def.h"

namespace norvala::dict {

// The key flags handed to the engine.
inline constexpr uint8_t kDupKeyFlags = 0x07;     // duplicates, optional, case-insensitive
inline constexpr uint8_t kUniqueKeyFlags = 0x16;  // optional, case-insensitive, primary

struct KeyDesc {
    FileId file;
    const char* label;                   // "KAR:NUM_KEY"
    std::vector<const char*> components;  // field labels, all ascending
    bool unique;                         // unique, primary and auto-numbered
    uint8_t flags() const { return unique ? kUniqueKeyFlags : kDupKeyFlags; }
    // How messages name the key: the prefix as declared, the rest in
    // small letters ("KAR:num_key").
    std::string messageLabel() const;
};

// The keys of a file, in their order in the table (key 1 first).
std::span<const KeyDesc* const> keysOf(FileId file);
// 1-based number of the key of that label (any letter case) in its file;
// 0 when the file has no such key.
int keyNumber(FileId file, std::string_view label);
// The file's auto-numbered key (1-based), 0 for a file without one.
int autoNumberKey(FileId file);

// The file's table definition for the engine: fields and memos as declared
// by its layout, and its keys.
storage::TableDef fileTable(FileId file);

}  // namespace norvala::dict
