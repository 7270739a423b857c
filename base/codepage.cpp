// Code page tables and conversions between 1251, 866 and UTF-8.
#include "base/codepage.h"

#include <array>
#include <cstring>

namespace norvala::base {

namespace {

// The upper halves of the two code pages as Unicode.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 undefined)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  //
};

struct Tables {
    std::array<uint8_t, 256> toOem{};
    std::array<uint8_t, 256> toAnsi{};
};

constexpr Tables buildTables() {
    Tables t;
    for (int i = 0; i < 0x80; ++i) t.toOem[i] = t.toAnsi[i] = static_cast<uint8_t>(i);
    bool ansiDone[128] = {};
    bool oemDone[128] = {};
    // Shared characters map to each other.
    for (int a = 0; a < 128; ++a) {
        for (int o = 0; o < 128; ++o) {
            if (kCp1251High[a] == kCp866High[o]) {
                t.toOem[0x80 + a] = static_cast<uint8_t>(0x80 + o);
                t.toAnsi[0x80 + o] = static_cast<uint8_t>(0x80 + a);
                ansiDone[a] = oemDone[o] = true;
            }
        }
    }
    // The rest pair off in ascending order.
    int o = 0;
    for (int a = 0; a < 128; ++a) {
        if (ansiDone[a]) continue;
        while (oemDone[o]) ++o;
        t.toOem[0x80 + a] = static_cast<uint8_t>(0x80 + o);
        t.toAnsi[0x80 + o] = static_cast<uint8_t>(0x80 + a);
        oemDone[o] = true;
    }
    return t;
}

constexpr Tables kTables = buildTables();

constexpr int countShared() {
    int n = 0;
    for (int a = 0; a < 128; ++a)
        for (int o = 0; o < 128; ++o)
            if (kCp1251High[a] == kCp866High[o]) ++n;
    return n;
}
static_assert(countShared() == 77, "the two code pages share 77 characters");
static_assert(kTables.toOem[0x80] == 0xB0, "the left-over bytes pair off in ascending order");
static_assert(kTables.toOem[0xC0] == 0x80 && kTables.toOem[0xA8] == 0xF0, "А and Ё");

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns the character and advances
// i, or returns -1 (advancing past the malformed bytes) for a bad sequence.
long decodeUtf8(std::string_view text, size_t& i) {
    const uint8_t b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len;
    char32_t u;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, u = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, u = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, u = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    size_t j = i + 1;
    for (int k = 1; k < len; ++k, ++j) {
        if (j >= text.size() || (static_cast<uint8_t>(text[j]) & 0xC0) != 0x80) {
            i = j;
            return -1;
        }
        u = (u << 6) | (static_cast<uint8_t>(text[j]) & 0x3F);
    }
    i = j;
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return -1;
    return static_cast<long>(u);
}

// Reverse table of code page 1251's upper half, sorted by character.
struct ReverseEntry {
    char16_t u;
    uint8_t b;
};

constexpr std::array<ReverseEntry, 128> buildReverse() {
    std::array<ReverseEntry, 128> r{};
    for (int i = 0; i < 128; ++i) r[i] = {kCp1251High[i], static_cast<uint8_t>(0x80 + i)};
    for (int i = 1; i < 128; ++i)  // insertion sort, at compile time
        for (int j = i; j > 0 && r[j - 1].u > r[j].u; --j) {
            ReverseEntry t = r[j];
            r[j] = r[j - 1];
            r[j - 1] = t;
        }
    return r;
}

constexpr std::array<ReverseEntry, 128> kReverse = buildReverse();

}  // namespace

uint8_t ansiToOem(uint8_t c) { return kTables.toOem[c]; }
uint8_t oemToAnsi(uint8_t c) { return kTables.toAnsi[c]; }

namespace {

constexpr bool lowHalfStays() {
    for (int c = 0; c < 0x80; ++c)
        if (kTables.toOem[c] != c || kTables.toAnsi[c] != c) return false;
    return true;
}
static_assert(lowHalfStays(), "bytes below 0x80 are the same in both code pages");

constexpr uint64_t kHigh = 0x8080808080808080ull;

// Maps every byte through the table. Bytes below 0x80 map to themselves,
// and texts are mostly such bytes (Latin letters, digits, the spaces that
// pad fields), so eight of them at a time are passed over when none has
// its top bit set.
void mapInPlace(char* text, size_t len, const std::array<uint8_t, 256>& table) {
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        if ((w & kHigh) == 0) continue;
        for (size_t k = i; k < i + 8; ++k) text[k] = static_cast<char>(table[static_cast<uint8_t>(text[k])]);
    }
    for (; i < len; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}

// The Russian letters of code page 1251 lie in one block, 0xC0 to 0xFF,
// that moves down as two pieces: 0xC0-0xEF to 0x80-0xAF (by 0x40) and
// 0xF0-0xFF to 0xE0-0xEF (by 0x10).
constexpr bool russianBlockMoves() {
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (kTables.toOem[c] != (c < 0xF0 ? c - 0x40 : c - 0x10)) return false;
    return true;
}
static_assert(russianBlockMoves(), "the Russian letters move by 0x40 and 0x10");

// A word of eight bytes that are ASCII or Russian letters, converted at
// once: each letter byte loses 0x40 (0x10 from 0xF0 on), no byte borrows
// from its neighbour.
inline uint64_t lettersToOem(uint64_t w) {
    const uint64_t high = w & kHigh;
    const uint64_t top4 = w & (w << 1) & (w << 2) & (w << 3) & kHigh;  // bytes 0xF0 and above
    return w - ((high >> 1) - (top4 >> 1) + (top4 >> 3));
}

}  // namespace

void ansiToOemInPlace(char* text, size_t len) {
    // Words of ASCII and Russian letters (the texts of this program) take
    // the arithmetic path; a word with any other high byte (0x80-0xBF:
    // punctuation, Yo, the Ukrainian letters) goes byte by byte.
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        const uint64_t high = w & kHigh;
        if (high == 0) continue;
        if ((high & ~(w << 1)) == 0) {  // every high byte also has bit 6: 0xC0 and above
            w = lettersToOem(w);
            std::memcpy(text + i, &w, 8);
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) text[k] = static_cast<char>(kTables.toOem[static_cast<uint8_t>(text[k])]);
    }
    for (; i < len; ++i) text[i] = static_cast<char>(kTables.toOem[static_cast<uint8_t>(text[i])]);
}

void oemToAnsiInPlace(char* text, size_t len) { mapInPlace(text, len, kTables.toAnsi); }

std::string ansiToOem(std::string_view text) {
    std::string s(text);
    ansiToOemInPlace(s.data(), s.size());
    return s;
}

std::string oemToAnsi(std::string_view text) {
    std::string s(text);
    oemToAnsiInPlace(s.data(), s.size());
    return s;
}

char32_t cp1251ToUnicode(uint8_t c) { return c < 0x80 ? char32_t(c) : char32_t(kCp1251High[c - 0x80]); }

int unicodeToCp1251(char32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    if (u > 0xFFFF) return -1;
    size_t lo = 0, hi = kReverse.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kReverse[mid].u < u)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < kReverse.size() && kReverse[lo].u == u) return kReverse[lo].b;
    return -1;
}

std::string cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) appendUtf8(out, cp1251ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string utf8ToCp1251(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const long u = decodeUtf8(text, i);
        const int b = u < 0 ? -1 : unicodeToCp1251(static_cast<char32_t>(u));
        out.push_back(b < 0 ? replacement : static_cast<char>(b));
    }
    return out;
}

}  // namespace norvala::base
