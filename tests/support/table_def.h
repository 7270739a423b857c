#pragma once
// Engine table definitions for the tests, built one way everywhere: a field
// by its type, offset and size (an array's elements, a decimal's places), a
// key by its field numbers and attributes, a memo by its size, and the whole
// definition completed as the declarations complete it (names, numbers,
// element sizes).
//
//   TableDef d = table(28, {field(FieldType::Long, 0, 4, "CAR:NUM"),
//                           field(FieldType::String, 4, 20, "CAR:NAME")},
//                      {key("CAR:NUM_KEY", {0}, key_attr::Primary)});
//
// or, with the offsets counted on:
//
//   TableDef d = TableBuilder().field(FieldType::Long, 4, "R:NUM")
//                              .field(FieldType::String, 20, "R:NAME")
//                              .key("R:NUM_KEY", {"R:NUM"}, key_attr::Primary)
//                              .build();
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/table_def.h"

namespace norvala::testing {

using storage::FieldType;

// size: the whole field in bytes (elements × element size).
storage::FieldDef field(FieldType type, uint16_t offset, uint16_t size, std::string label,
                        uint16_t elements = 1, uint8_t places = 0, uint16_t depth = 1);
// components: field numbers (0-based), ascending; a negative number stands
// for that field descending (-1 - number).
storage::KeyDef key(std::string label, std::vector<int> components, uint8_t attributes);
storage::MemoDef memo(std::string label, uint16_t size, uint16_t attributes = 0);

// The definition of those fields, keys and memos, completed.
storage::TableDef table(uint16_t recordSize, std::vector<storage::FieldDef> fields,
                        std::vector<storage::KeyDef> keys = {}, std::vector<storage::MemoDef> memos = {});

class TableBuilder {
public:
    // A field at the next offset.
    TableBuilder& field(FieldType type, uint16_t size, std::string label, uint16_t elements = 1,
                        uint8_t places = 0);
    // A key over fields given by their labels (ascending).
    TableBuilder& key(std::string label, std::initializer_list<std::string> fields, uint8_t attributes);
    TableBuilder& memo(std::string label, uint16_t size, uint16_t attributes = 0);
    // The record ends after the last field, unless a larger size is given.
    storage::TableDef build(uint16_t recordSize = 0) const;

private:
    uint16_t offset_ = 0;
    std::vector<storage::FieldDef> fields_;
    std::vector<storage::KeyDef> keys_;
    std::vector<storage::MemoDef> memos_;
};

}  // namespace norvala::testing
