/*
 * Builds, serves and serializes the 1152-byte table that decides how characters sort and pair by
 * case. A block starts zero-filled; latinCollation and installationCollation fill its weight,
 * partner and class areas through the accessors that point into the one byte array. The current
 * block is shared by the whole process and starts as the installation's. collationPayload and
 * parseCollationPayload are inverses that put a flag byte before the raw block.
 */
#include "storage/collation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/casefold.h"
#include "base/codepage.h"

namespace norvala::storage {

uint8_t ansiToOemChar(uint8_t c) { return base::ansiToOem(c); }
uint8_t oemToAnsiChar(uint8_t c) { return base::oemToAnsi(c); }

bool CollationBlock::expansion(uint8_t c, uint8_t* first, uint8_t* second) const {
    if (c == 0) return false;
    for (size_t i = 0; i < kCollationMaxExpansions; ++i) {
        const uint8_t* e = bytes.data() + 1024 + 4 * i;
        // Entries are packed from the front, so the first zero character ends the search. A full
        // list has no terminator; the loop bound ends it instead.
        if (e[0] == 0) return false;
        if (e[0] == c) {
            *first = e[1];
            *second = e[2];
            return true;
        }
    }
    return false;
}

bool CollationBlock::addExpansion(uint8_t c, uint8_t first, uint8_t second) {
    if (c == 0) return false;
    for (size_t i = 0; i < kCollationMaxExpansions; ++i) {
        uint8_t* e = bytes.data() + 1024 + 4 * i;
        // Taking the first free or matching entry means a character added again replaces its old
        // expansion, even in a full list, and never appears twice.
        if (e[0] == 0 || e[0] == c) {
            e[0] = c;
            e[1] = first;
            e[2] = second;
            e[3] = 0;
            return true;
        }
    }
    return false;
}

CollationBlock latinCollation() {
    CollationBlock b;
    for (int c = 0; c < 256; ++c) {
        b.ansiWeights()[c] = uint8_t(c);
        b.oemWeights()[c] = uint8_t(c);
        b.partners()[c] = uint8_t(c);
    }
    for (int i = 0; i < 26; ++i) {
        b.partners()['A' + i] = uint8_t('a' + i);
        b.partners()['a' + i] = uint8_t('A' + i);
        b.classes()['A' + i] = char_class::Upper;
        b.classes()['a' + i] = char_class::Lower;
    }
    return b;
}

CollationBlock installationCollation() {
    CollationBlock b;
    // The order of the code page: byte values ascending, with Ё moved to just
    // after Е and ё to just after е. The weight of a byte is its rank, so the
    // weights stay one-to-one and no two texts collide in a unique key.
    std::vector<uint8_t> order;
    order.reserve(256);
    for (int c = 0; c < 256; ++c) {
        // Both are skipped at their byte positions because they are inserted after their base
        // letters below. All 256 values thus appear once and each rank fits a byte.
        if (c == 0xA8 || c == 0xB8) continue;
        order.push_back(uint8_t(c));
        if (c == 0xC5) order.push_back(0xA8);  // Е, Ё
        if (c == 0xE5) order.push_back(0xB8);  // е, ё
    }
    // For example, 0xC5 gets rank 195, 0xA8 gets 196 and 0xC6 gets 197; from 0xE6 on, rank and
    // byte value agree again.
    for (size_t rank = 0; rank < order.size(); ++rank) b.ansiWeights()[order[rank]] = uint8_t(rank);
    for (int c = 0; c < 256; ++c) {
        const auto ch = uint8_t(c);
        // The weight is stored under the converted byte, so a text gets the same weights in either
        // character set.
        b.oemWeights()[ansiToOemChar(ch)] = b.ansiWeights()[ch];
        if (base::isUpperLetter(ch)) {
            b.partners()[c] = base::lowerCase(ch);
            b.classes()[c] = char_class::Upper;
        } else if (base::isLowerLetter(ch)) {
            b.partners()[c] = base::foldCase(ch);
            b.classes()[c] = char_class::Lower;
        } else {
            b.partners()[c] = ch;
        }
    }
    return b;
}

namespace {
CollationBlock& currentBlock() {
    static CollationBlock block = installationCollation();
    return block;
}
}  // namespace

const CollationBlock& currentCollation() { return currentBlock(); }
// Overwrites the shared block in place, so a reference obtained earlier from currentCollation
// shows the new values.
void setCurrentCollation(const CollationBlock& block) { currentBlock() = block; }

Bytes collationPayload(const CollationBlock& block, bool oem) {
    Bytes out;
    out.reserve(1 + kCollationBlockSize);
    out.push_back(oem ? char(1) : char(0));
    out.append(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size());
    return out;
}

bool parseCollationPayload(std::string_view payload, CollationBlock* out, bool* oem) {
    if (payload.size() < 1 + kCollationBlockSize) return false;
    *oem = payload[0] != 0;
    std::memcpy(out->bytes.data(), payload.data() + 1, kCollationBlockSize);
    return true;
}

}  // namespace norvala::storage
