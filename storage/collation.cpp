#include "storage/collation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/casefold.h"

namespace norvala::storage {

namespace {

// The conversion between code page 1251 and its OEM counterpart (866): bytes
// below 0x80 stay, the characters both pages hold map to each other, and the
// bytes left over on each side pair off in ascending order.
struct OemTables {
    uint8_t toOem[256]{};
    uint8_t toAnsi[256]{};
    constexpr OemTables() {
        bool ansiUsed[256]{};
        bool oemUsed[256]{};
        auto map = [&](int a, int o) {
            toOem[a] = uint8_t(o);
            toAnsi[o] = uint8_t(a);
            ansiUsed[a] = true;
            oemUsed[o] = true;
        };
        for (int c = 0; c < 0x80; ++c) map(c, c);
        for (int i = 0; i < 32; ++i) map(0xC0 + i, 0x80 + i);  // А..Я
        for (int i = 0; i < 16; ++i) map(0xE0 + i, 0xA0 + i);  // а..п
        for (int i = 0; i < 16; ++i) map(0xF0 + i, 0xE0 + i);  // р..я
        const int shared[][2] = {{0xA8, 0xF0}, {0xB8, 0xF1}, {0xAA, 0xF2}, {0xBA, 0xF3}, {0xAF, 0xF4},
                                 {0xBF, 0xF5}, {0xA1, 0xF6}, {0xA2, 0xF7}, {0xB0, 0xF8}, {0xB7, 0xFA},
                                 {0xB9, 0xFC}, {0xA4, 0xFD}, {0xA0, 0xFF}};
        for (const auto& p : shared) map(p[0], p[1]);
        int o = 0x80;
        for (int a = 0x80; a < 256; ++a) {
            if (ansiUsed[a]) continue;
            while (oemUsed[o]) ++o;
            map(a, o);
        }
    }
};

constexpr OemTables kOem;

}  // namespace

uint8_t ansiToOemChar(uint8_t c) { return kOem.toOem[c]; }
uint8_t oemToAnsiChar(uint8_t c) { return kOem.toAnsi[c]; }

bool CollationBlock::expansion(uint8_t c, uint8_t* first, uint8_t* second) const {
    if (c == 0) return false;
    for (size_t i = 0; i < kCollationMaxExpansions; ++i) {
        const uint8_t* e = bytes.data() + 1024 + 4 * i;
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
        if (c == 0xA8 || c == 0xB8) continue;
        order.push_back(uint8_t(c));
        if (c == 0xC5) order.push_back(0xA8);  // Е, Ё
        if (c == 0xE5) order.push_back(0xB8);  // е, ё
    }
    for (size_t rank = 0; rank < order.size(); ++rank) b.ansiWeights()[order[rank]] = uint8_t(rank);
    for (int c = 0; c < 256; ++c) {
        const auto ch = uint8_t(c);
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
