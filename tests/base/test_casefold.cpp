/*
 * Tests case folding on single bytes of code page 1251 and on strings of them. A table of known
 * pairs fixes particular letters, a sweep over the 256 byte values checks that the functions agree
 * with one another, and the remaining tests cover bytes without case and the string functions.
 */
#include "base/casefold.h"

#include <gtest/gtest.h>

#include <set>

using namespace norvala::base;

namespace {

struct PairCase {
    uint8_t lower;
    uint8_t upper;
    const char* what;
};

// The 15 pairs beyond the Latin and Russian ones are listed in full because their distances vary:
// 0x10 from 0xB8 to 0xA8, 1 from 0xB3 to 0xB2, 0x19 from 0xBC to 0xA3. Latin and Russian letters
// lie 0x20 from their capitals, so a few samples stand for them.
const PairCase kPairs[] = {
    {'a', 'A', "Latin a"},       {'z', 'Z', "Latin z"},        {0xE0, 0xC0, "Cyrillic a"},
    {0xE5, 0xC5, "Cyrillic ie"}, {0xFF, 0xDF, "Cyrillic ya"},  {0xB8, 0xA8, "io"},
    {0xBA, 0xAA, "ukrainian ie"}, {0xBF, 0xAF, "yi"},          {0xB3, 0xB2, "byelorussian i"},
    {0xA2, 0xA1, "short u"},     {0xB4, 0xA5, "ghe upturn"},   {0x90, 0x80, "dje"},
    {0x83, 0x81, "gje"},         {0x9A, 0x8A, "lje"},          {0x9C, 0x8C, "nje"},
    {0x9D, 0x8D, "kje"},         {0x9E, 0x8E, "tshe"},         {0x9F, 0x8F, "dzhe"},
    {0xBC, 0xA3, "je"},          {0xBE, 0xBD, "dze"},
};

}  // namespace

TEST(CaseFold, PairedLettersFoldToUpperAndBack) {
    for (const auto& p : kPairs) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(foldCase(p.lower), p.upper);
        EXPECT_EQ(foldCase(p.upper), p.upper);
        EXPECT_EQ(lowerCase(p.upper), p.lower);
        EXPECT_EQ(lowerCase(p.lower), p.lower);
        EXPECT_TRUE(isUpperLetter(p.upper));
        EXPECT_TRUE(isLowerLetter(p.lower));
        EXPECT_FALSE(isUpperLetter(p.lower));
    }
}

TEST(CaseFold, EveryPairIsMutualAndCountsMatchTheCodePage) {
    int uppers = 0;
    int lowers = 0;
    std::set<uint8_t> images;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<uint8_t>(c);
        images.insert(foldCase(b));
        if (isLowerLetter(b)) {
            ++lowers;
            EXPECT_EQ(lowerCase(foldCase(b)), b) << c;
            EXPECT_NE(foldCase(b), b) << c;
        } else {
            // Capitals take this branch as well as bytes without case: folding must leave both
            // alone.
            EXPECT_EQ(foldCase(b), b) << c;
        }
        if (isUpperLetter(b)) {
            ++uppers;
            EXPECT_EQ(foldCase(lowerCase(b)), b) << c;
        }
    }
    // 26 Latin, 32 Russian and 15 further pairs.
    EXPECT_EQ(uppers, 73);
    EXPECT_EQ(lowers, 73);
    // Each small letter shares its image with its capital, which leaves 183 values. A smaller
    // count would mean that separate letters had run together.
    EXPECT_EQ(images.size(), 256u - 73u);
}

TEST(CaseFold, NonLettersStayUnchanged) {
    // '@' and '[' stand right before 'A' and right after 'Z', so a letter range that is one too
    // wide fails here.
    for (uint8_t c : {uint8_t('0'), uint8_t('9'), uint8_t(' '), uint8_t('@'), uint8_t('['),
                      uint8_t(0x00), uint8_t(0x98), uint8_t(0xB9) /* numero */,
                      uint8_t(0xB0) /* degree */, uint8_t(0xA0) /* nbsp */, uint8_t(0xBB) /* guillemet */}) {
        EXPECT_EQ(foldCase(c), c) << int(c);
        EXPECT_EQ(lowerCase(c), c) << int(c);
    }
}

TEST(CaseFold, StringsCompareWithoutRegardToCase) {
    const std::string ivanov = "\xC8\xE2\xE0\xED\xEE\xE2";  // Иванов
    const std::string upper = "\xC8\xC2\xC0\xCD\xCE\xC2";   // ИВАНОВ
    EXPECT_EQ(foldCase(ivanov), upper);
    EXPECT_TRUE(equalFolded(ivanov, upper));
    EXPECT_TRUE(startsWithFolded(ivanov, "\xE8\xE2"));   // ив
    EXPECT_TRUE(startsWithFolded(upper, "\xE8\xE2"));
    // A text shorter than the prefix does not match, even though it agrees as far as it goes.
    EXPECT_FALSE(startsWithFolded("\xE8", "\xE8\xE2"));
    // The first letter lies 0x10 from its capital and the other three 0x20, so both distances
    // occur in one string.
    EXPECT_TRUE(equalFolded("\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"));  // ёлка / ЁЛКА
    EXPECT_TRUE(equalFolded("Smith", "SMITH"));
    EXPECT_FALSE(equalFolded("Smith", "Smyth"));
    EXPECT_FALSE(equalFolded("abc", "abcd"));
    // When the folded beginnings are equal, the shorter string sorts first.
    EXPECT_LT(compareFolded("abc", "ABCD"), 0);
    EXPECT_GT(compareFolded("b", "A"), 0);
    EXPECT_EQ(compareFolded("", ""), 0);
    std::string buf = "mixed \xEC\xE8\xF0";
    foldCaseInPlace(buf.data(), buf.size());
    EXPECT_EQ(buf, "MIXED \xCC\xC8\xD0");
}
