#pragma once
// A table's declared or stored layout: its fields, memos and keys. The
// program declares it (from the dictionary's record layouts); the engine
// stores it as the table's definition stream and checks the two against each
// other when a table is opened.
#include <cstdint>
#include <string>
#include <vector>

namespace norvala::storage {

// Field type codes, as stored in the definition stream.
enum class FieldType : uint8_t {
    Byte = 1,
    Short = 2,
    UShort = 3,
    Date = 4,
    Time = 5,
    Long = 6,
    ULong = 7,
    SReal = 8,
    Real = 9,
    Decimal = 10,
    PDecimal = 11,
    String = 18,
    CString = 19,
    PString = 20,
    Group = 22,
};

// A field type's name as the declarations write it ("STRING", "DECIMAL");
// "UNKNOWN" for a code that names no type.
const char* fieldTypeName(FieldType t);

struct FieldDef {
    FieldType type = FieldType::Byte;
    uint16_t offset = 0;
    std::string name;   // external name, or the label when there is none
    std::string label;  // not stored in the file
    uint16_t elements = 1;
    uint16_t size = 0;  // elements x element size
    bool overlay = false;
    uint16_t number = 0;       // 0-based position of the field
    uint8_t places = 0;        // DECIMAL, PDECIMAL
    uint8_t elementSize = 0;   // DECIMAL, PDECIMAL: bytes of one element
    uint16_t elementLength = 0;  // STRING, CSTRING, PSTRING
    std::string picture;         // STRING, CSTRING, PSTRING
    uint16_t depth = 0;  // nesting below the record group (1 = directly in it); not stored
};

namespace memo_attr {
inline constexpr uint16_t Binary = 2;
inline constexpr uint16_t Blob = 4;
}  // namespace memo_attr

struct MemoDef {
    std::string name;
    std::string label;
    uint16_t size = 0;  // a MEMO's declared size in bytes
    uint16_t attributes = 0;
    bool isBlob() const { return (attributes & memo_attr::Blob) != 0; }
};

namespace key_attr {
inline constexpr uint8_t Dup = 1;
inline constexpr uint8_t Opt = 2;
inline constexpr uint8_t NoCase = 4;
inline constexpr uint8_t Kept = 8;
inline constexpr uint8_t Primary = 0x10;
inline constexpr uint8_t Index = 0x20;
inline constexpr uint8_t DynamicIndex = 0x40;
}  // namespace key_attr

struct KeyComponent {
    uint16_t field = 0;  // field number
    bool descending = false;
};

struct KeyDef {
    std::string name;
    std::string label;
    uint8_t attributes = 0;
    std::vector<KeyComponent> components;
    bool has(uint8_t attr) const { return (attributes & attr) != 0; }
};

struct TableDef {
    uint16_t recordSize = 0;
    std::vector<FieldDef> fields;
    std::vector<MemoDef> memos;
    std::vector<KeyDef> keys;
    uint16_t groupDepth = 1;  // deepest nesting of groups, the record group counted
    bool recordIsGroup = true;
    bool hasBlob() const {
        for (const auto& m : memos)
            if (m.isBlob()) return true;
        return false;
    }
};

}  // namespace norvala::storage
