/*
 * Checks the character tables behind string index keys: conversion between code pages 1251 and
 * 866, weights, case partners, expansions and the stored payload form. Tests take a block from
 * installationCollation() or latinCollation(), sometimes edit it, and read it back through its
 * accessors. The ordering tests go further: they put text into a one-field record, run
 * buildKeyValue with the block and an OEM flag, and compare the resulting bytes, where a smaller
 * key sorts earlier. The current collation outlives a single test, so the one that replaces it
 * restores the installation block.
 */
#include "storage/collation.h"

#include <gtest/gtest.h>

#include <set>

#include "base/casefold.h"
#include "storage/key_encoding.h"

using namespace norvala::storage;

namespace {

// The single field starts at offset 0 and fills the whole record, so the text bytes can serve
// directly as the record image.
TableDef oneString(uint16_t size, FieldType type = FieldType::String) {
    TableDef def;
    def.recordSize = size;
    FieldDef f;
    f.type = type;
    f.offset = 0;
    f.name = "NAME";
    f.size = size;
    f.elementLength = size;
    def.fields.push_back(f);
    return def;
}

Bytes key(const TableDef& def, const CollationBlock& coll, bool oem, bool nocase, std::string text) {
    // Pads with spaces or cuts to the record size, because the key builder reads the text as a
    // full record.
    text.resize(def.recordSize, ' ');
    KeyDef k;
    k.attributes = nocase ? key_attr::NoCase : 0;
    k.components.push_back({0, false});
    // The scope holds plain pointers to the caller's table and block, which need to live only
    // until buildKeyValue returns.
    KeyScope scope{1, &def, &coll, oem};
    return buildKeyValue(scope, k, reinterpret_cast<const uint8_t*>(text.data()));
}

}  // namespace

TEST(Collation, OemConversionIsOneToOneAndMapsTheSharedCharacters) {
    std::set<uint8_t> images;
    for (int c = 0; c < 256; ++c) {
        images.insert(ansiToOemChar(uint8_t(c)));
        EXPECT_EQ(oemToAnsiChar(ansiToOemChar(uint8_t(c))), c);
        if (c < 0x80) {
            EXPECT_EQ(ansiToOemChar(uint8_t(c)), c);
        }
    }
    // 256 distinct images of 256 inputs mean no two characters share an OEM byte, so converting
    // back loses nothing.
    EXPECT_EQ(images.size(), 256u);
    // Each pair is {1251, 866}. The first six are the ends of the letter runs: 0xC0..0xEF move
    // down by 0x40, 0xF0..0xFF by 0x10.
    const int shared[][2] = {{0xC0, 0x80}, {0xDF, 0x9F}, {0xE0, 0xA0}, {0xEF, 0xAF}, {0xF0, 0xE0},
                             {0xFF, 0xEF}, {0xA8, 0xF0}, {0xB8, 0xF1}, {0xB9, 0xFC}, {0xA0, 0xFF},
                             {0xB0, 0xF8}, {0xB7, 0xFA}, {0xA4, 0xFD}};
    for (const auto& p : shared) EXPECT_EQ(ansiToOemChar(uint8_t(p[0])), p[1]) << p[0];
    // The left-over bytes pair off in ascending order: 1251's 0x80 with 866's 0xB0.
    EXPECT_EQ(ansiToOemChar(0x80), 0xB0);
    EXPECT_EQ(ansiToOemChar(0x81), 0xB1);
}

TEST(Collation, InstallationBlockPairsEveryLetterOfTheCodePage) {
    const CollationBlock b = installationCollation();
    int uppers = 0;
    for (int c = 0; c < 256; ++c) {
        const auto ch = uint8_t(c);
        EXPECT_EQ(b.isUpper(ch), norvala::base::isUpperLetter(ch)) << c;
        EXPECT_EQ((b.classBits(ch) & char_class::Lower) != 0, norvala::base::isLowerLetter(ch)) << c;
        if (b.isUpper(ch)) {
            ++uppers;
            EXPECT_EQ(b.partner(ch), norvala::base::lowerCase(ch)) << c;
            // Partners must lead back to each other: 'Q' to 'q' and 'q' to 'Q'.
            EXPECT_EQ(b.partner(b.partner(ch)), ch) << c;
        }
    }
    // The loop only compares the block with the case folding functions; the fixed total also
    // catches a letter missing from both.
    EXPECT_EQ(uppers, 73);
    EXPECT_EQ(b.partner(0xA8), 0xB8);  // Ё -> ё
    EXPECT_EQ(b.partner(0xC8), 0xE8);  // И -> и
    EXPECT_EQ(b.partner('Q'), 'q');
    EXPECT_EQ(b.bytes[1024], 0);
    uint8_t x = 0;
    uint8_t y = 0;
    EXPECT_FALSE(b.expansion('a', &x, &y));
}

TEST(Collation, InstallationWeightsAreOneToOneWithYoAfterYe) {
    const CollationBlock b = installationCollation();
    std::set<uint8_t> ansi;
    std::set<uint8_t> oem;
    for (int c = 0; c < 256; ++c) {
        ansi.insert(b.ansiWeight(uint8_t(c)));
        oem.insert(b.oemWeight(uint8_t(c)));
        // Each OEM character weighs as its code page 1251 counterpart.
        EXPECT_EQ(b.oemWeight(ansiToOemChar(uint8_t(c))), b.ansiWeight(uint8_t(c))) << c;
    }
    EXPECT_EQ(ansi.size(), 256u);
    EXPECT_EQ(oem.size(), 256u);
    for (int c = 0; c < 0xA8; ++c) EXPECT_EQ(b.ansiWeight(uint8_t(c)), c);
    // Е and Ж are neighbours in the code page (0xC5, 0xC6), yet their weights lie two apart to
    // leave room for Ё, whose code 0xA8 is far away.
    EXPECT_EQ(b.ansiWeight(0xC5) + 1, b.ansiWeight(0xA8));  // Е Ё
    EXPECT_EQ(b.ansiWeight(0xA8) + 1, b.ansiWeight(0xC6));  // Ё Ж
    EXPECT_EQ(b.ansiWeight(0xE5) + 1, b.ansiWeight(0xB8));  // е ё
    EXPECT_EQ(b.ansiWeight(0xB8) + 1, b.ansiWeight(0xE6));  // ё ж
    // Stops at 0xFE because each step looks at c + 1. The strict rise across 0xDF and 0xE0 also
    // puts these capitals before the small letters.
    for (int c = 0xC0; c < 0xFF; ++c) EXPECT_LT(b.ansiWeight(uint8_t(c)), b.ansiWeight(uint8_t(c + 1)));
}

TEST(Collation, LatinBlockIsTheIdentityWithLatinPairsOnly) {
    const CollationBlock b = latinCollation();
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(b.ansiWeight(uint8_t(c)), c);
        EXPECT_EQ(b.oemWeight(uint8_t(c)), c);
    }
    EXPECT_TRUE(b.isUpper('A'));
    EXPECT_EQ(b.partner('A'), 'a');
    // 0xC8 is a letter in the installation block; here it is no capital and is its own partner.
    EXPECT_FALSE(b.isUpper(0xC8));
    EXPECT_EQ(b.partner(0xC8), 0xC8);
}

TEST(Collation, PayloadRoundTripsAndShortPayloadIsRefused) {
    CollationBlock b = installationCollation();
    // Moves the block away from its default, so the comparison below fails if the payload drops
    // the settings.
    b.settings()[5] = 0x5A;  // further settings are kept as they are
    for (bool oem : {false, true}) {
        const Bytes p = collationPayload(b, oem);
        ASSERT_EQ(p.size(), 1153u);
        CollationBlock back;
        // Starts as the opposite of the expected value, so the parser has to write it to pass.
        bool flag = !oem;
        ASSERT_TRUE(parseCollationPayload(p, &back, &flag));
        EXPECT_EQ(flag, oem);
        EXPECT_TRUE(back == b);
    }
    CollationBlock untouched = latinCollation();
    bool flag = true;
    // One byte short of the full 1153. A refusal must leave both outputs as they were, which the
    // next two checks confirm.
    EXPECT_FALSE(parseCollationPayload(collationPayload(b, false).substr(0, 1152), &untouched, &flag));
    EXPECT_TRUE(untouched == latinCollation());
    EXPECT_TRUE(flag);
    EXPECT_FALSE(parseCollationPayload("", &untouched, &flag));
}

TEST(Collation, CurrentCollationStartsAsTheInstallationBlock) {
    EXPECT_TRUE(currentCollation() == installationCollation());
    setCurrentCollation(latinCollation());
    EXPECT_TRUE(currentCollation() == latinCollation());
    // Later tests in the same process would otherwise run with the Latin block.
    setCurrentCollation(installationCollation());
}

TEST(Collation, RussianSurnamesSortAlphabetically) {
    const TableDef def = oneString(8);
    const CollationBlock b = installationCollation();
    // Ежов < Ёлкин < Жуков, with and without case, stored in OEM or not.
    const char* words[] = {"\xC5\xE6\xEE\xE2", "\xA8\xEB\xEA\xE8\xED", "\xC6\xF3\xEA\xEE\xE2"};
    for (bool oem : {false, true})
        for (bool nocase : {false, true}) {
            // Raw bytes would put Ёлкин first, since 0xA8 is below 0xC5; the weights move it
            // behind Ежов.
            EXPECT_LT(key(def, b, oem, nocase, words[0]), key(def, b, oem, nocase, words[1]));
            EXPECT_LT(key(def, b, oem, nocase, words[1]), key(def, b, oem, nocase, words[2]));
        }
    // ёлка sorts between елка and жук.
    EXPECT_LT(key(def, b, false, false, "\xE5\xEB"), key(def, b, false, false, "\xB8\xEB"));
    EXPECT_LT(key(def, b, false, false, "\xB8\xEB"), key(def, b, false, false, "\xE6"));
    // OEM storage keeps the order of the program's code page.
    EXPECT_EQ(key(def, b, true, true, words[1]), key(def, b, false, true, words[1]));
}

TEST(Collation, AStoredBlockDecidesTheOrder) {
    const TableDef def = oneString(2);
    CollationBlock reversed = latinCollation();
    for (int c = 0; c < 256; ++c) {
        // Turns the order round for ANSI only: 'a' (0x61) weighs 0x9E and 'b' (0x62) weighs 0x9D,
        // so "a" sorts after "b". The OEM weights stay ascending, which shows which table was
        // used.
        reversed.ansiWeights()[c] = uint8_t(255 - c);
        reversed.oemWeights()[c] = uint8_t(c);
    }
    EXPECT_GT(key(def, reversed, false, false, "a"), key(def, reversed, false, false, "b"));
    // OEM tables weigh the OEM bytes with the OEM weights.
    EXPECT_LT(key(def, reversed, true, false, "a"), key(def, reversed, true, false, "b"));
    // 0xC0 is converted to 0x80 first and then weighed as itself; the ANSI table would have given
    // 255 - 0xC0 = 0x3F.
    EXPECT_EQ(key(def, reversed, true, false, "\xC0")[0], char(0x80));  // А is 0x80 in OEM
}

TEST(Collation, ExpansionsSortOneCharacterAsTwoAndAreCutToTheField) {
    CollationBlock b = latinCollation();
    ASSERT_TRUE(b.addExpansion(0xB9, 'N', 'o'));  // № sorts as "No"
    uint8_t x = 0;
    uint8_t y = 0;
    ASSERT_TRUE(b.expansion(0xB9, &x, &y));
    EXPECT_EQ(x, 'N');
    EXPECT_EQ(y, 'o');
    // The record is "№12" and one space. Expanded it takes five bytes, so the space falls off. The
    // literal is split because \xB9 would otherwise swallow the digits into the escape.
    EXPECT_EQ(key(oneString(4), b, false, false, "\xB9" "12"), "No12");
    // The expansion alone fills both bytes, and the "1" is lost.
    EXPECT_EQ(key(oneString(2), b, false, false, "\xB9" "1"), "No");
    TableDef cdef = oneString(5, FieldType::CString);
    // The explicit length keeps the embedded zero and the "xx" after it. The key ends at that zero
    // and is filled up with zeros, so leftover bytes behind a terminator don't affect the order.
    std::string img("\xB9" "7\0xx", 5);
    KeyDef k;
    k.components.push_back({0, false});
    KeyScope scope{1, &cdef, &b, false};
    EXPECT_EQ(buildKeyValue(scope, k, reinterpret_cast<const uint8_t*>(img.data())), std::string("No7\0\0", 5));
    // № already takes one place, so characters 1 to 15 fill the other fifteen.
    for (uint8_t c = 1; c < kCollationMaxExpansions; ++c) EXPECT_TRUE(b.addExpansion(c, 'a', 'b'));
    EXPECT_FALSE(b.addExpansion(0x7F, 'a', 'b'));  // the list holds 16
    EXPECT_FALSE(b.addExpansion(0, 'a', 'b'));
}
