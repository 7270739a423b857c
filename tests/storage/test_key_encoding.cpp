/*
 * Checks that record fields become byte strings whose plain comparison gives the order a key
 * needs: by number, date or collation weight, and reversed for descending components. The helpers
 * build a one-field table and a raw record image, pass them through buildKeyValue with a
 * one-component key, and compare the resulting bytes. Further tests cover what surrounds such a
 * value: null keys, index entries that carry a record number, checks of key declarations and the
 * parsing of component strings. Text goes through a collation block, which the last test changes
 * in place between two passes.
 */
#include "storage/key_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "storage/errors.h"

using namespace norvala::storage;

namespace {

// One field at offset 0 of a record of exactly its size.
TableDef single(FieldType type, uint16_t size) {
    TableDef def;
    def.recordSize = size;
    FieldDef f;
    f.type = type;
    f.name = "F";
    f.size = size;
    // Size and element length agree, so the field is a single value and not an array; tests that
    // need an array change elements afterwards.
    f.elementLength = size;
    f.elementSize = uint8_t(size);
    def.fields.push_back(f);
    return def;
}

template <class T>
std::string bytesOf(T v) {
    // The copy keeps the host's byte order, as the record buffer holds it. Turning that into a
    // comparable order is the encoder's work.
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

Bytes encode(const TableDef& def, const std::string& image, bool descending = false, uint8_t attrs = 0,
             const CollationBlock* coll = nullptr, bool oem = false) {
    // The key has one component, field 0, and its direction is set on the component, not on the
    // key. The image must hold at least recordSize bytes, since a bare pointer is passed on.
    KeyDef k;
    k.attributes = attrs;
    k.components.push_back({0, descending});
    // The scope keeps a pointer to the block, so the default one is a local that lives until
    // buildKeyValue has returned.
    const CollationBlock block = installationCollation();
    KeyScope scope{7, &def, coll ? coll : &block, oem};
    return buildKeyValue(scope, k, reinterpret_cast<const uint8_t*>(image.data()));
}

// Asserts that the images encode in strictly ascending order.
void expectAscending(const TableDef& def, const std::vector<std::string>& images, bool descending = false,
                     uint8_t attrs = 0) {
    // Comparing neighbours is enough, because strict order carries over from pair to pair. Writing
    // i + 1 < size() avoids the unsigned wrap of size() - 1 on an empty list.
    for (size_t i = 0; i + 1 < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(encode(def, images[i], descending, attrs), encode(def, images[i + 1], descending, attrs));
    }
}

// Packed decimal of `digits` (odd) digits: a sign nibble (0 or 0xF), then
// the digits of |scaled|.
std::string packed(int digits, long long scaled) {
    const bool negative = scaled < 0;
    unsigned long long v = negative ? -scaled : scaled;
    std::string nibbles(size_t(digits), '\0');
    // Digits are taken from the low end, so short numbers get leading zeros: 100 with five digits
    // becomes 0 0 1 0 0.
    for (int i = digits - 1; i >= 0; --i) {
        nibbles[size_t(i)] = char(v % 10);
        v /= 10;
    }
    std::string out;
    // The sign shares the first byte with the first digit, which is why the digit count must be
    // odd. For five digits, -12345 gives F1 23 45, three bytes.
    out.push_back(char((negative ? 0xF0 : 0x00) | nibbles[0]));
    for (int i = 1; i + 1 < digits + 1; i += 2) out.push_back(char(nibbles[size_t(i)] << 4 | nibbles[size_t(i + 1)]));
    return out;
}

std::string padded(std::string s, size_t n) {
    // Besides filling with blanks, resize cuts a string longer than n.
    s.resize(n, ' ');
    return s;
}

}  // namespace

TEST(KeyEncoding, IntegersOrderNumerically) {
    // The values sit on byte and sign boundaries, where a wrong encoding shows. On a little-endian
    // host 255 is FF 00 00 00 and 256 is 00 01 00 00, which compare the wrong way round unless the
    // bytes are reversed.
    expectAscending(single(FieldType::Long, 4),
                    {bytesOf<int32_t>(std::numeric_limits<int32_t>::min()), bytesOf<int32_t>(-256),
                     bytesOf<int32_t>(-1), bytesOf<int32_t>(0), bytesOf<int32_t>(1), bytesOf<int32_t>(255),
                     bytesOf<int32_t>(256), bytesOf<int32_t>(std::numeric_limits<int32_t>::max())});
    expectAscending(single(FieldType::Short, 2), {bytesOf<int16_t>(-32768), bytesOf<int16_t>(-1),
                                                  bytesOf<int16_t>(0), bytesOf<int16_t>(1), bytesOf<int16_t>(32767)});
    expectAscending(single(FieldType::UShort, 2), {bytesOf<uint16_t>(0), bytesOf<uint16_t>(1),
                                                   bytesOf<uint16_t>(255), bytesOf<uint16_t>(256),
                                                   bytesOf<uint16_t>(65535)});
    // Unsigned values must keep their top bit: flipping it as for signed ones would put 0x80000000
    // below 0.
    expectAscending(single(FieldType::ULong, 4), {bytesOf<uint32_t>(0), bytesOf<uint32_t>(1), bytesOf<uint32_t>(65536),
                                                  bytesOf<uint32_t>(0x80000000u), bytesOf<uint32_t>(0xFFFFFFFFu)});
    expectAscending(single(FieldType::Byte, 1), {"\x00", "\x01", "\x7F", "\x80", "\xFF"});
    // Flipping the sign bit and storing the high byte first turns 1 into 80 00 00 01. By the same
    // rule -1 becomes 7F FF FF FF, just below 0 at 80 00 00 00.
    EXPECT_EQ(encode(single(FieldType::Long, 4), bytesOf<int32_t>(1)), std::string("\x80\x00\x00\x01", 4));
}

TEST(KeyEncoding, DescendingLongOrdersInReverse) {
    const auto def = single(FieldType::Long, 4);
    // The images run 1, 0, -1 and their keys must still ascend. Inverting every bit of the
    // ascending form gives 7F FF FF FE, 7F FF FF FF and 80 00 00 00.
    expectAscending(def, {bytesOf<int32_t>(1), bytesOf<int32_t>(0), bytesOf<int32_t>(-1)}, true);
}

TEST(KeyEncoding, RealsOrderNumericallyWithNegativesBelowPositives) {
    // The bit patterns of negative reals grow with magnitude, so flipping the sign bit alone is
    // not enough: -1.0 would begin 3F F0 and -2.5 would begin 40 04, the wrong way round.
    expectAscending(single(FieldType::Real, 8),
                    {bytesOf(-std::numeric_limits<double>::infinity()), bytesOf(-1e300), bytesOf(-2.5),
                     bytesOf(-1.0), bytesOf(-1e-300), bytesOf(0.0), bytesOf(1e-300), bytesOf(3.0), bytesOf(1e300),
                     bytesOf(std::numeric_limits<double>::infinity())});
    expectAscending(single(FieldType::SReal, 4),
                    {bytesOf(-2.5f), bytesOf(-1.0f), bytesOf(0.0f), bytesOf(0.5f), bytesOf(3.0f)});
    expectAscending(single(FieldType::Real, 8), {bytesOf(3.0), bytesOf(0.0), bytesOf(-1.0), bytesOf(-2.5)}, true);
}

TEST(KeyEncoding, DecimalsOrderByValue) {
    const auto def = single(FieldType::Decimal, 3);  // DECIMAL(5,2)
    // The arguments are scaled by 100, so -12345 stands for -123.45. Negative values need their
    // digits reversed in order, and the F sign nibble must end up below the 0 of positive ones.
    expectAscending(def, {packed(5, -99999), packed(5, -12345), packed(5, -100), packed(5, -1), packed(5, 0),
                          packed(5, 1), packed(5, 100), packed(5, 12345), packed(5, 99999)});
    expectAscending(def, {packed(5, 500), packed(5, 0), packed(5, -500)}, true);
    // The image 01 23 45 keeps its digits and gains the top bit, which lifts it above the negative
    // values.
    EXPECT_EQ(encode(def, packed(5, 12345)), "\x81\x23\x45");
}

TEST(KeyEncoding, DatesAndTimesOrderChronologically) {
    // The record holds the day first and the year last, low byte first: 5 March 2002 is 05 03 D2
    // 07. Compared as stored, 1 April would come before 6 March, so the key has to lead with the
    // year.
    auto date = [](int d, int m, int y) { return std::string{char(d), char(m), char(y & 0xFF), char(y >> 8)}; };
    expectAscending(single(FieldType::Date, 4),
                    {date(31, 12, 1801), date(5, 3, 2002), date(6, 3, 2002), date(1, 4, 2002), date(1, 1, 2003)});
    // On a little-endian host 100 begins with 64 and 8640000 with 00, so the stored bytes would
    // sort these two in reverse.
    expectAscending(single(FieldType::Time, 4), {bytesOf<uint32_t>(0), bytesOf<uint32_t>(100), bytesOf<uint32_t>(8640000)});
}

TEST(KeyEncoding, NoCaseMakesCapitalsAndSmallLettersEqual) {
    const auto def = single(FieldType::String, 10);
    struct Case {
        const char* a;
        const char* b;
    };
    // The Cyrillic text is given as Windows-1251 bytes. Its letters pair at different distances:
    // C8 with E8 is 20 hex apart, A8 with B8 just 10, so adding a constant would miss the second
    // pair.
    const Case cases[] = {
        {"Smith", "SMITH"},
        {"\xC8\xE2\xE0\xED\xEE\xE2", "\xC8\xC2\xC0\xCD\xCE\xC2"},  // Иванов ИВАНОВ
        {"\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"},                  // ёлка ЁЛКА
        {"\xEF\xE5\xF2\xF0\xEE\xE2 a", "\xCF\xC5\xD2\xD0\xCE\xC2 A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        for (bool oem : {false, true}) {
            const CollationBlock block = installationCollation();
            EXPECT_EQ(encode(def, padded(c.a, 10), false, key_attr::NoCase, &block, oem),
                      encode(def, padded(c.b, 10), false, key_attr::NoCase, &block, oem));
            // Without NOCASE the capitals are another value, ordered before the small letters.
            EXPECT_GT(encode(def, padded(c.a, 10), false, 0, &block, oem),
                      encode(def, padded(c.b, 10), false, 0, &block, oem));
        }
    }
    // The key holds the small letters' weights.
    EXPECT_EQ(encode(def, padded("ABC", 10), false, key_attr::NoCase), padded("abc", 10));
    // Latin-only settings do not pair Cyrillic letters.
    const CollationBlock latin = latinCollation();
    // C8 and E8 are the capital and small form of one Cyrillic letter. This block does not pair
    // them, so even with NoCase they keep different weights.
    EXPECT_NE(encode(def, padded("\xC8", 10), false, key_attr::NoCase, &latin),
              encode(def, padded("\xE8", 10), false, key_attr::NoCase, &latin));
}

// Blank padding weighs less than a letter, so "A" comes before "AB", and capitals come before
// small letters. The Cyrillic case shows that weights decide and not codes: A8 is lower than C5,
// yet its word sorts between those starting with C5 and C6.
TEST(KeyEncoding, StringsOrderByWeights) {
    const auto def = single(FieldType::String, 8);
    expectAscending(def, {padded("", 8), padded("A", 8), padded("AB", 8), padded("B", 8), padded("a", 8)});
    // Ежов < Ёлкин < Жуков < Яковлев
    expectAscending(def, {padded("\xC5\xE6\xEE\xE2", 8), padded("\xA8\xEB\xEA\xE8\xED", 8),
                          padded("\xC6\xF3\xEA\xEE\xE2", 8), padded("\xDF\xEA\xEE\xE2\xEB\xE5\xE2", 8)});
    expectAscending(def, {padded("B", 8), padded("A", 8)}, true);
}

TEST(KeyEncoding, CStringAndPStringUseOnlyTheirText) {
    const auto c = single(FieldType::CString, 6);
    // Bytes left behind the terminator must not reach the key, or two equal texts would get
    // different keys. The rest is filled so that the value keeps the field's length.
    EXPECT_EQ(encode(c, std::string("ab\0xyz", 6)), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(encode(c, std::string("ab\0xyz", 6)), encode(c, std::string("ab\0\0\0\0", 6)));
    EXPECT_EQ(encode(c, "abcdef"), "abcdef");  // no terminator within the field
    // The fill is lower than a blank, so a text comes before the same text followed by a blank.
    EXPECT_LT(encode(c, std::string("ab\0\0\0\0", 6)), encode(c, std::string("ab \0\0\0", 6)));
    // The first byte is the length, so a 6-byte field holds at most 5 characters, and the key
    // drops that byte and is filled at the end. The literals are split after the escape because
    // "\x02ab" would be read as one longer hex number.
    const auto p = single(FieldType::PString, 6);
    EXPECT_EQ(encode(p, std::string("\x02" "abzzz", 6)), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(encode(p, std::string("\x05" "abcde", 6)), std::string("abcde\0", 6));
    // A length byte past the field is cut at the field.
    EXPECT_EQ(encode(p, std::string("\xFF" "abcde", 6)), std::string("abcde\0", 6));
    EXPECT_EQ(encode(p, std::string("\x02" "ABzzz", 6), false, key_attr::NoCase), std::string("ab\0\0\0\0", 6));
}

TEST(KeyEncoding, NullKeysOfOptKeys) {
    struct Case {
        FieldType type;
        std::string image;
        bool null;
    };
    // What counts as null depends on the type: blanks for String and Group, a leading zero byte
    // for CString and PString, zero bytes throughout for the others shown. The test is on bytes,
    // not on value: -0.0f has its sign bit set and so is not null.
    const Case cases[] = {
        {FieldType::String, "    ", true},         {FieldType::String, "  x ", false},
        {FieldType::String, std::string(4, '\0'), false},
        {FieldType::Group, "    ", true},          {FieldType::CString, std::string("\0abc", 4), true},
        {FieldType::CString, std::string("a\0\0\0", 4), false},
        {FieldType::PString, std::string("\0abc", 4), true}, {FieldType::PString, "\x01" "a  ", false},
        {FieldType::Long, std::string(4, '\0'), true}, {FieldType::Long, bytesOf<int32_t>(-1), false},
        {FieldType::Decimal, std::string(4, '\0'), true}, {FieldType::SReal, bytesOf(-0.0f), false},
        {FieldType::Date, std::string(4, '\0'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const auto def = single(c.type, 4);
        KeyDef opt;
        opt.attributes = key_attr::Opt;
        opt.components.push_back({0, false});
        // The same key without Opt is not null for any of these images.
        KeyDef plain = opt;
        plain.attributes = 0;
        const auto* img = reinterpret_cast<const uint8_t*>(c.image.data());
        EXPECT_EQ(isNullKey(def, opt, img), c.null);
        EXPECT_FALSE(isNullKey(def, plain, img));
    }
    // Every component must be null.
    TableDef def;
    def.recordSize = 8;
    def.fields = {single(FieldType::String, 4).fields[0], single(FieldType::Long, 4).fields[0]};
    // Both fields come from single() at offset 0, so the second is moved behind the first and
    // numbered by hand.
    def.fields[1].offset = 4;
    def.fields[1].number = 1;
    KeyDef two;
    two.attributes = key_attr::Opt;
    two.components = {{0, false}, {1, false}};
    const std::string blank = std::string("    ") + std::string(4, '\0');
    // The text part is blank but the number is 3, so the key as a whole is not null.
    const std::string half = std::string("    ") + bytesOf<int32_t>(3);
    EXPECT_TRUE(isNullKey(def, two, reinterpret_cast<const uint8_t*>(blank.data())));
    EXPECT_FALSE(isNullKey(def, two, reinterpret_cast<const uint8_t*>(half.data())));
}

TEST(KeyEncoding, KeyValueConcatenatesComponentsAndEntriesCarryTheRecord) {
    TableDef def;
    def.recordSize = 7;
    FieldDef name = single(FieldType::String, 3).fields[0];
    FieldDef num = single(FieldType::Long, 4).fields[0];
    num.offset = 3;
    num.number = 1;
    def.fields = {name, num};
    KeyDef k;
    // Components follow the key's order, not the record's: first the number, descending, then the
    // name.
    k.components = {{1, true}, {0, false}};
    const std::string image = std::string("abc") + bytesOf<int32_t>(1);
    const CollationBlock block = installationCollation();
    KeyScope scope{0x01020304, &def, &block, false};
    const Bytes value = buildKeyValue(scope, k, reinterpret_cast<const uint8_t*>(image.data()));
    // The number 1 encodes as 80 00 00 01 and inverted as 7F FF FF FE. The name follows
    // uninverted, because the direction belongs to each component. The table number from the scope
    // is not part of the value.
    EXPECT_EQ(value, std::string("\x7F\xFF\xFF\xFE" "abc", 7));
    EXPECT_EQ(keyValueLength(def, k), 7u);

    // The entry key starts with the table number, high byte first, and one byte for the key
    // number; then comes the value. A unique key keeps the record number in the payload, so two
    // records with equal values get the same entry key.
    const Entry unique = keyEntry(0x01020304, 3, value, 0x0A0B0C0D, false);
    EXPECT_EQ(unique.key, std::string("\x01\x02\x03\x04\x03", 5) + value);
    EXPECT_EQ(unique.payload, "\x0A\x0B\x0C\x0D");
    EXPECT_EQ(keyEntryRecord(unique), 0x0A0B0C0Du);
    // With duplicates allowed, the record number moves from the payload to the end of the key.
    // Equal values then still give distinct entries, and high byte first puts record 2 before
    // record 256.
    const Entry dup = keyEntry(0x01020304, 3, value, 0x0A0B0C0D, true);
    EXPECT_EQ(dup.key, unique.key + "\x0A\x0B\x0C\x0D");
    EXPECT_TRUE(dup.payload.empty());
    EXPECT_EQ(keyEntryRecord(dup), 0x0A0B0C0Du);
    // DUP entries of one value order by record number.
    EXPECT_LT(keyEntry(1, 0, "v", 2, true).key, keyEntry(1, 0, "v", 256, true).key);
}

TEST(KeyEncoding, ChecksKeyDeclarations) {
    // Returns a fresh valid declaration each time, so each block below breaks one thing without
    // touching the others.
    auto base = [] {
        TableDef def = single(FieldType::String, 10);
        KeyDef k;
        k.components.push_back({0, false});
        def.keys.push_back(k);
        return def;
    };
    EXPECT_EQ(checkKeys(base()), 0);
    {
        TableDef def = base();
        // Two elements of 5 bytes still fill the 10-byte field, so being an array is the sole
        // reason for the refusal.
        def.fields[0].elements = 2;
        def.fields[0].elementLength = 5;
        EXPECT_EQ(checkKeys(def), err::InvalidFieldType);
    }
    {
        TableDef def = base();
        // The limit is inclusive: 240 keys pass and the 241st is refused. Key numbers up to there
        // fit the single byte they get in an entry.
        def.keys.resize(240, def.keys[0]);
        EXPECT_EQ(checkKeys(def), 0);
        def.keys.push_back(def.keys[0]);
        EXPECT_EQ(checkKeys(def), err::InvalidRecordDeclaration);
    }
    {
        TableDef def = base();
        def.keys[0].components[0].field = 5;
        EXPECT_EQ(checkKeys(def), err::InvalidRecordDeclaration);
    }
    {
        TableDef def = base();
        def.recordSize = 8;  // the field runs past the record
        EXPECT_EQ(checkKeys(def), err::InvalidRecordDeclaration);
    }
    {
        TableDef def = base();
        // A key without components is an error, except for a dynamic index, whose components can
        // be given later as a string.
        def.keys[0].components.clear();
        EXPECT_EQ(checkKeys(def), err::InvalidRecordDeclaration);
        def.keys[0].attributes = key_attr::Index | key_attr::DynamicIndex;
        EXPECT_EQ(checkKeys(def), 0);
    }
}

TEST(KeyEncoding, ParsesDynamicIndexComponentStrings) {
    TableDef def;
    def.recordSize = 30;
    const char* names[] = {"KAR:FAM", "KAR:IM", "Num", "ARR"};
    for (uint16_t i = 0; i < 4; ++i) {
        FieldDef f = single(FieldType::String, 5).fields[0];
        f.name = names[i];
        f.number = i;
        f.offset = uint16_t(i * 5);
        // ARR is a known name but an array, so it gives a field type error and not the string
        // error of an unknown name.
        if (i == 3) f.elements = 2;
        def.fields.push_back(f);
    }
    struct Case {
        const char* text;
        int rc;
        std::vector<KeyComponent> want;
    };
    // A component is optional blanks, an optional sign, then the name in either case; no sign or +
    // means ascending, - descending. A blank after the sign or the name is refused, as is the
    // empty component that a trailing comma leaves.
    const Case cases[] = {
        {"KAR:FAM", 0, {{0, false}}},
        {"kar:fam,-KAR:IM", 0, {{0, false}, {1, true}}},
        {"  +num,  -kar:im,KAR:FAM", 0, {{2, false}, {1, true}, {0, false}}},
        {"KAR:FAM ", err::InvalidIndexString, {}},   // nothing else before the ","
        {"KAR:FAM,", err::InvalidIndexString, {}},
        {"", err::InvalidIndexString, {}},
        {"KAR:OTCH", err::InvalidIndexString, {}},
        {"+ KAR:FAM", err::InvalidIndexString, {}},
        {"*KAR:FAM", err::InvalidIndexString, {}},
        {"ARR", err::InvalidFieldType, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts with a marker entry. Success must replace it, which the size check
        // proves, and failure must leave the list as it was.
        std::vector<KeyComponent> out = {{9, true}};
        EXPECT_EQ(parseIndexComponents(def, c.text, &out), c.rc);
        if (c.rc == 0) {
            ASSERT_EQ(out.size(), c.want.size());
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(out[i].field, c.want[i].field);
                EXPECT_EQ(out[i].descending, c.want[i].descending);
            }
        } else {
            ASSERT_EQ(out.size(), 1u);  // untouched
        }
    }
}

TEST(KeyEncoding, DamagedDefinitionsNeverReadPastTheRecord) {
    TableDef def = single(FieldType::String, 4);
    // The field claims bytes 2 to 5 of a 4-byte record. The encoder takes the two that exist,
    // "cd", and fills up to the declared size, so the key keeps its length.
    def.fields[0].offset = 2;  // runs 2 bytes past the record
    KeyDef k;
    k.components.push_back({0, false});
    const CollationBlock block = installationCollation();
    KeyScope scope{1, &def, &block, false};
    const std::string image = "abcd";
    EXPECT_EQ(buildKeyValue(scope, k, reinterpret_cast<const uint8_t*>(image.data())), std::string("cd\0\0", 4));
}

// Text components weigh every byte from the block as it is now: in ANSI or
// OEM, with or without NOCASE, padding included, and again after the block
// was changed in place (the encoder derives its byte tables from a block
// and must notice the change).
TEST(KeyEncoding, TextWeightsFollowTheBlockAsItIsNow) {
    CollationBlock block = installationCollation();
    const std::string text = "\xC8\xE2\xE0\xED\xEE\xE2 Ab\xA8\xB8";  // Иванов Ab Ёё
    // Works out the expected key byte by byte through the block's own accessors, as a slow
    // reference for the encoder. Case folding comes first, on the ANSI byte; conversion to OEM
    // follows, and the weight is looked up last.
    auto expected = [&](FieldType type, bool nocase, bool oem) {
        // String is padded with blanks, which are folded and weighed like text. The other two
        // types are filled below with the weight of byte 0, which need not be 0: after the change
        // its ANSI weight is 255.
        const std::string body = type == FieldType::String ? padded(text, 16) : text;
        Bytes want;
        for (char ch : body) {
            uint8_t c = uint8_t(ch);
            if (nocase && block.isUpper(c)) c = block.partner(c);
            want.push_back(char(oem ? block.oemWeight(ansiToOemChar(c)) : block.ansiWeight(c)));
        }
        const size_t size = 16;
        while (want.size() < size) want.push_back(char(oem ? block.oemWeight(ansiToOemChar(0)) : block.ansiWeight(0)));
        return want;
    };
    auto image = [&](FieldType type) {
        std::string img(16, '\0');
        if (type == FieldType::String) img = padded(text, 16);
        if (type == FieldType::CString) img.replace(0, text.size(), text);
        if (type == FieldType::PString) {
            // The text is 11 bytes long, so with the length byte it fills 12 of the 16, and the
            // tail stays zero.
            img[0] = char(text.size());
            img.replace(1, text.size(), text);
        }
        return img;
    };
    // The first pass uses the installation's settings and the second the changed ones. The block
    // keeps its address, so tables remembered by address alone would give the old weights.
    for (int pass = 0; pass < 2; ++pass) {
        for (FieldType type : {FieldType::String, FieldType::CString, FieldType::PString})
            for (bool nocase : {false, true})
                for (bool oem : {false, true}) {
                    SCOPED_TRACE(testing::Message() << int(type) << " " << nocase << oem << " pass " << pass);
                    const TableDef def = single(type, 16);
                    EXPECT_EQ(encode(def, image(type), false, nocase ? key_attr::NoCase : 0, &block, oem),
                              expected(type, nocase, oem));
                }
        // Change the block in place: other weights, and a new case pair.
        for (int c = 0; c < 256; ++c) {
            // Both formulas give each byte a different weight, and the two tables differ from each
            // other, so a mix-up of bytes or tables shows in the key.
            block.ansiWeights()[c] = uint8_t(255 - c);
            block.oemWeights()[c] = uint8_t(c ^ 0x55);
        }
        // A blank now folds to an underscore, so with NoCase the padding changes too: its ANSI
        // weight becomes 255 - 95 = 160 instead of 255 - 32 = 223.
        block.classes()[' '] = char_class::Upper;
        block.partners()[' '] = '_';
    }
}
