// Code pages 1251, 866 and UTF-8.
#include <gtest/gtest.h>

#include <set>

#include "base/codepage.h"

using namespace norvala::base;

// 256 different images show that no two bytes collide, and the way back must restore each byte.
// The lower half stays as it is, so the upper half has to map onto itself.
TEST(CodePage, OemConversionIsABijectionOverAllBytes) {
    std::set<int> images;
    for (int c = 0; c < 256; ++c) {
        const uint8_t o = ansiToOem(uint8_t(c));
        images.insert(o);
        EXPECT_EQ(oemToAnsi(o), c) << c;
        if (c < 0x80) {
            EXPECT_EQ(o, c) << "bytes below 0x80 stay";
        } else {
            EXPECT_GE(o, 0x80) << c;
        }
    }
    EXPECT_EQ(images.size(), 256u);
}

TEST(CodePage, SharedCharactersMapToEachOther) {
    struct Case {
        uint8_t ansi;
        uint8_t oem;
        const char* what;
    };
    // The Russian letters move by two distances: 0xC0 to 0xEF go down by 0x40, and 0xF0 to 0xFF by
    // 0x10. The samples 0xEF and 0xF0 lie on either side of that break.
    const Case cases[] = {
        {0xC0, 0x80, "А"}, {0xCF, 0x8F, "П"}, {0xD0, 0x90, "Р"}, {0xDF, 0x9F, "Я"},
        {0xE0, 0xA0, "а"}, {0xEF, 0xAF, "п"}, {0xF0, 0xE0, "р"}, {0xFF, 0xEF, "я"},
        {0xA8, 0xF0, "Ё"}, {0xB8, 0xF1, "ё"}, {0xAA, 0xF2, "Є"}, {0xBA, 0xF3, "є"},
        {0xAF, 0xF4, "Ї"}, {0xBF, 0xF5, "ї"}, {0xA1, 0xF6, "Ў"}, {0xA2, 0xF7, "ў"},
        {0xB0, 0xF8, "°"}, {0xB7, 0xFA, "·"}, {0xB9, 0xFC, "№"}, {0xA4, 0xFD, "¤"},
        {0xA0, 0xFF, "no-break space"},
    };
    for (const Case& c : cases) EXPECT_EQ(ansiToOem(c.ansi), c.oem) << c.what;
}

TEST(CodePage, LeftOverBytesPairOffInAscendingOrder) {
    // 1251's left-overs start 0x80 0x81 0x82 ...; 866's are 0xB0..0xDF, then 0xF9, 0xFB, 0xFE.
    EXPECT_EQ(ansiToOem(0x80), 0xB0);
    EXPECT_EQ(ansiToOem(0x81), 0xB1);
    EXPECT_EQ(ansiToOem(0x82), 0xB2);
    // Lower than any byte value, so the first left-over passes the comparison.
    int previous = -1;
    int count = 0;
    for (int c = 0x80; c < 0x100; ++c) {
        const uint32_t u = cp1251ToUnicode(uint8_t(c));
        // The code pages share 64 Russian letters and 13 other characters, 77 of the 128 upper
        // bytes. The 51 that remain match the 48 bytes from 0xB0 to 0xDF plus the three single
        // ones on the 866 side.
        const bool shared = (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451 || u == 0x0404 ||
                            u == 0x0454 || u == 0x0407 || u == 0x0457 || u == 0x040E || u == 0x045E ||
                            u == 0xB0 || u == 0xB7 || u == 0x2116 || u == 0xA4 || u == 0xA0;
        if (shared) continue;
        ++count;
        EXPECT_GT(ansiToOem(uint8_t(c)), previous) << c;
        previous = ansiToOem(uint8_t(c));
    }
    EXPECT_EQ(count, 51);
    EXPECT_EQ(previous, 0xFE);
}

TEST(CodePage, BufferConversions) {
    std::string name = "\xC8\xE2\xE0\xED\xEE\xE2 \xB9 5";  // Иванов № 5
    const std::string original = name;
    ansiToOemInPlace(name.data(), name.size());
    EXPECT_EQ(name, "\x88\xA2\xA0\xAD\xAE\xA2 \xFC 5");
    // The string overloads return a converted copy, which must agree with the in-place result.
    EXPECT_EQ(oemToAnsi(name), original);
    EXPECT_EQ(ansiToOem(original), name);
    oemToAnsiInPlace(name.data(), name.size());
    EXPECT_EQ(name, original);
}

// The buffer conversions pass over runs of low bytes eight at a time; any
// byte anywhere in a buffer of any length converts as it does alone.
TEST(CodePage, BufferConversionsMatchTheByteConversionsEverywhere) {
    // The lengths lie around multiples of eight: 7 is a tail alone, 8 one full word, 9 a word and
    // one byte, 23 two words and the longest tail.
    for (size_t len : {1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
        for (size_t at = 0; at < len; ++at) {
            for (int c = 0; c < 256; c += 5) {
                std::string text(len, ' ');
                text[at] = char(c);
                // The mirrored position gets the complement, so a byte below 0x80 is paired with
                // one above it. In the middle of an odd length both positions are the same and the
                // complement wins; since 255 is a multiple of 5, the same values are still
                // covered.
                text[len - 1 - at] = char(255 - c);
                std::string oem = text, ansi = text;
                ansiToOemInPlace(oem.data(), oem.size());
                oemToAnsiInPlace(ansi.data(), ansi.size());
                // Checking the whole buffer, not just the two bytes set, also catches a conversion
                // that disturbs their neighbours.
                for (size_t i = 0; i < len; ++i) {
                    ASSERT_EQ(uint8_t(oem[i]), ansiToOem(uint8_t(text[i]))) << len << " " << at << " " << c;
                    ASSERT_EQ(uint8_t(ansi[i]), oemToAnsi(uint8_t(text[i]))) << len << " " << at << " " << c;
                }
            }
        }
    }
}

TEST(CodePage, Utf8RoundTripsEveryByte) {
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, char(c));
        const std::string utf8 = cp1251ToUtf8(one);
        EXPECT_EQ(utf8ToCp1251(utf8), one) << c;
        EXPECT_EQ(unicodeToCp1251(cp1251ToUnicode(uint8_t(c))), c) << c;
    }
    // 1251 assigns no character to 0x98. Mapping it to the code point of the same number is what
    // lets this byte make the round trip too.
    EXPECT_EQ(cp1251ToUnicode(0x98), U'\u0098');
}

TEST(CodePage, Utf8Texts) {
    EXPECT_EQ(cp1251ToUtf8("\xC8\xE2\xE0\xED\xEE\xE2"), "Иванов");
    EXPECT_EQ(cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
    // The digit 1 is written as \x31 because a hex escape takes in every hex digit that follows:
    // \xB91 would be read as one escape.
    EXPECT_EQ(utf8ToCp1251("Ёлка №1"), "\xA8\xEB\xEA\xE0 \xB9\x31");
    EXPECT_EQ(cp1251ToUtf8("\x88"), "€");
}

// A character without a 1251 byte gives one replacement however many bytes it has, three for the
// CJK character and four for the emoji. A malformed sequence also gives one, and a broken lead
// byte does not swallow the ASCII letter after it.
TEST(CodePage, Utf8WithoutA1251ByteOrMalformed) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"CJK character", "a\xE4\xB8\xADz", "a?z"},
        {"emoji", "\xF0\x9F\x98\x80", "?"},
        {"lone continuation", "\x80x", "?x"},
        {"cut sequence", "x\xD0", "x?"},
        {"overlong slash", "\xC0\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"broken then ok", "\xD0\x41", "?A"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToCp1251(c.in), c.out) << c.name;
    EXPECT_EQ(utf8ToCp1251("\xE4\xB8\xAD", '_'), "_");
    // Unlike U+0098, this code point has no byte: 0x99 stands for the trade mark sign in 1251.
    EXPECT_EQ(unicodeToCp1251(U'\u0099'), -1);
}

// The in-place conversions take eight bytes at a time (plain ASCII passed
// over, words of ASCII and Russian letters converted at once): every byte
// value, at every position of a word and of the tail, still converts as the
// table says, and converts back.
TEST(CodePage, InPlaceConversionAtEveryPositionAndLength) {
    // Lengths run from the empty buffer to two full words with a tail of four bytes.
    for (size_t len = 0; len <= 20; ++len) {
        // When at equals len no byte is replaced, so the plain pattern is tested as well.
        for (size_t at = 0; at <= len; ++at) {
            for (int c = 0x80; c < 0x100; c += 3) {
                std::string text(len, 'a');
                // Even positions get Russian letters, from 0xC0 up to 0xF6 at k = 18, and odd ones
                // ASCII from 0x21 to 0x33. Full words thus mix both kinds, and from k = 16 on the
                // letters lie past the break at 0xF0.
                for (size_t k = 0; k < len; ++k) text[k] = static_cast<char>(k % 2 ? ' ' + k : 0xC0 + 3 * k);
                if (at < len) text[at] = static_cast<char>(c);
                // For odd c the last byte becomes a letter between 0xF0 and 0xFE, for example 0xFC
                // for c = 0x83. It replaces the byte set above when at is the last position.
                if (len > 0 && c % 2) text[len - 1] = static_cast<char>(0xFF - c % 16);
                std::string oem = text;
                ansiToOemInPlace(oem.data(), oem.size());
                for (size_t k = 0; k < len; ++k)
                    ASSERT_EQ(ansiToOem(uint8_t(text[k])), uint8_t(oem[k])) << len << " " << at << " " << c << " " << k;
                oemToAnsiInPlace(oem.data(), oem.size());
                ASSERT_EQ(text, oem) << len << " " << at << " " << c;
            }
        }
    }
}
