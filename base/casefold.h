#pragma once
// Case folding of code page 1251 text: the one function behind every
// comparison that ignores case (case-insensitive keys, locator searches,
// lookup completion). Letters are upper-cased by the character set's case
// pairs: Latin a-z, the Russian letters а-я with ё, and the other paired
// letters of the code page (ђ ѓ љ њ ќ ћ џ ў ј ґ є ї і ѕ).
#include <cstdint>
#include <string>
#include <string_view>

namespace norvala::base {

// The upper-case partner of a lower-case letter; every other byte unchanged.
uint8_t foldCase(uint8_t c);
inline char foldCase(char c) { return static_cast<char>(foldCase(static_cast<uint8_t>(c))); }

// The lower-case partner of an upper-case letter; every other byte unchanged.
uint8_t lowerCase(uint8_t c);

bool isUpperLetter(uint8_t c);
bool isLowerLetter(uint8_t c);

// Byte-string versions.
std::string foldCase(std::string_view text);
void foldCaseInPlace(char* text, size_t len);

// Compares two texts as their folded forms (unsigned bytes): <0, 0, >0.
int compareFolded(std::string_view a, std::string_view b);
bool equalFolded(std::string_view a, std::string_view b);
// True when text begins with prefix, ignoring case ("ив" prefixes "Иванов").
bool startsWithFolded(std::string_view text, std::string_view prefix);

}  // namespace norvala::base
