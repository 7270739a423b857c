#include "base/casefold.h"

#include <array>

namespace norvala::base {
namespace {

struct Pair {
    uint8_t upper;
    uint8_t lower;
};

// Paired letters of code page 1251 outside the contiguous ranges A-Z/a-z and
// А-Я/а-я.
constexpr Pair kExtraPairs[] = {
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
};

struct Tables {
    std::array<uint8_t, 256> upper{};
    std::array<uint8_t, 256> lower{};
    std::array<uint8_t, 256> kind{};  // 1 upper-case letter, 2 lower-case letter
    constexpr Tables() {
        for (int i = 0; i < 256; ++i) {
            upper[i] = static_cast<uint8_t>(i);
            lower[i] = static_cast<uint8_t>(i);
        }
        auto pair = [this](int u, int l) {
            upper[l] = static_cast<uint8_t>(u);
            lower[u] = static_cast<uint8_t>(l);
            kind[u] = 1;
            kind[l] = 2;
        };
        for (int i = 0; i < 26; ++i) pair('A' + i, 'a' + i);
        for (int i = 0; i < 32; ++i) pair(0xC0 + i, 0xE0 + i);
        for (const Pair& p : kExtraPairs) pair(p.upper, p.lower);
    }
};

constexpr Tables kTables;

}  // namespace

uint8_t foldCase(uint8_t c) { return kTables.upper[c]; }
uint8_t lowerCase(uint8_t c) { return kTables.lower[c]; }
bool isUpperLetter(uint8_t c) { return kTables.kind[c] == 1; }
bool isLowerLetter(uint8_t c) { return kTables.kind[c] == 2; }

std::string foldCase(std::string_view text) {
    std::string out(text);
    foldCaseInPlace(out.data(), out.size());
    return out;
}

void foldCaseInPlace(char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) text[i] = foldCase(text[i]);
}

int compareFolded(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = foldCase(static_cast<uint8_t>(a[i]));
        const uint8_t y = foldCase(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareFolded(a, b) == 0;
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && compareFolded(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace norvala::base
