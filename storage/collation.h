#pragma once
// The collation block of a table: the 1152 bytes of character weights and
// case pairs that a table stores in its collation entry and that its key
// encoding uses. A table keeps the block it was created with (or last
// rebuilt with), so a file written under other settings keeps its order.
//
// Layout (offsets in the block):
//   0    256  weight of each character of ANSI (code page 1251) strings
//   256  256  weight of each character of OEM (code page 866) strings
//   512  256  case partner of each character
//   768  256  class bits: 1 upper-case letter, 2 lower-case letter
//   1024  64  expansions: up to 16 entries (character, first and second
//             replacement, one unused byte), ended by a character 0
//   1088  64  further settings, stored and restored unchanged
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/entry.h"

namespace norvala::storage {

inline constexpr size_t kCollationBlockSize = 1152;
inline constexpr size_t kCollationMaxExpansions = 16;

namespace char_class {
inline constexpr uint8_t Upper = 1;
inline constexpr uint8_t Lower = 2;
}  // namespace char_class

struct CollationBlock {
    std::array<uint8_t, kCollationBlockSize> bytes{};

    uint8_t ansiWeight(uint8_t c) const { return bytes[c]; }
    uint8_t oemWeight(uint8_t c) const { return bytes[256 + c]; }
    uint8_t partner(uint8_t c) const { return bytes[512 + c]; }
    uint8_t classBits(uint8_t c) const { return bytes[768 + c]; }
    bool isUpper(uint8_t c) const { return (classBits(c) & char_class::Upper) != 0; }
    // The expansion of c (one character sorting as two), if the block has one.
    bool expansion(uint8_t c, uint8_t* first, uint8_t* second) const;

    uint8_t* ansiWeights() { return bytes.data(); }
    uint8_t* oemWeights() { return bytes.data() + 256; }
    uint8_t* partners() { return bytes.data() + 512; }
    uint8_t* classes() { return bytes.data() + 768; }
    uint8_t* expansions() { return bytes.data() + 1024; }
    uint8_t* settings() { return bytes.data() + 1088; }
    // Adds an expansion; false when the list is full or c is 0.
    bool addExpansion(uint8_t c, uint8_t first, uint8_t second);

    bool operator==(const CollationBlock&) const = default;
};

// The platform's character conversion of one byte between code page 1251
// and its OEM counterpart (one-to-one over all 256 values).
uint8_t ansiToOemChar(uint8_t c);
uint8_t oemToAnsiChar(uint8_t c);

// The platform's settings without a character-set setting: identity
// weights, and only Latin a-z paired with A-Z.
CollationBlock latinCollation();

// The settings of this installation, which every new table stores: case
// pairs for all paired letters of code page 1251 (Latin, Russian with Ё/ё,
// and the others of the code page), weights that order the code page by its
// byte values except that Ё sorts right after Е and ё right after е (so
// Russian words sort alphabetically), and OEM weights that give each OEM
// character the weight of its code page 1251 counterpart, so a table orders
// alike whether it stores its texts in OEM or not. No expansions.
CollationBlock installationCollation();

// The platform's current collation, stored by CREATE and by a full BUILD of
// a table. Starts as installationCollation(); a setting may replace it.
const CollationBlock& currentCollation();
void setCurrentCollation(const CollationBlock& block);

// The payload of a collation entry: the table's OEM flag, then the block.
Bytes collationPayload(const CollationBlock& block, bool oem);
// Reads a collation entry's payload (any non-zero flag counts as OEM; bytes
// past the block are ignored). Returns false, leaving out and oem untouched,
// when the payload is shorter than 1 + 1152 bytes.
bool parseCollationPayload(std::string_view payload, CollationBlock* out, bool* oem);

}  // namespace norvala::storage
