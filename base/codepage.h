#pragma once
// Code pages: texts are code page 1251 in memory and its OEM counterpart,
// code page 866, in the data files; Qt and the CSV tool speak UTF-8.
//
// The 1251 <-> 866 conversion is one-to-one over all 256 bytes, so every
// byte typed comes back unchanged: bytes below 0x80 stay; the 77 characters
// the two pages share map to each other (the Russian letters, Ё/ё, Є/є, Ї/ї,
// Ў/ў, №, ¤, °, · and the non-breaking space); the 51 bytes of each page
// left over pair off in ascending order (1251's 0x80 with 866's 0xB0, ...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvala::base {

uint8_t ansiToOem(uint8_t c);
uint8_t oemToAnsi(uint8_t c);

void ansiToOemInPlace(char* text, size_t len);
void oemToAnsiInPlace(char* text, size_t len);
std::string ansiToOem(std::string_view text);
std::string oemToAnsi(std::string_view text);

// Code page 1251 and Unicode. Every byte has a character; the one byte the
// code page leaves undefined (0x98) stands for U+0098 both ways.
char32_t cp1251ToUnicode(uint8_t c);
// The byte of a character, or -1 when code page 1251 has none.
int unicodeToCp1251(char32_t u);

std::string cp1251ToUtf8(std::string_view text);
// Characters without a byte in code page 1251, and malformed UTF-8
// sequences, become `replacement`.
std::string utf8ToCp1251(std::string_view text, char replacement = '?');

}  // namespace norvala::base
