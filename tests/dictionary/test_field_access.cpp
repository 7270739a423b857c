/*
 * Checks the conversion between the bytes of a record and the text a user sees or types, for
 * record layouts and for hand-made field descriptors. Most tests write text through setFieldText
 * into a buffer filled with 0x5A, then look at the raw bytes, read them back with fieldText or
 * fieldNumber, and compare. Refused input must report a FieldError and leave the bytes as they
 * were. Elements are counted from 0 when passed as a number but from 1 in a label's subscript.
 * Other tests compare the descriptor-driven clear with the record structs' own defaults and check
 * the limits that fieldRange reports.
 */
#include "dictionary/field_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "dictionary/records/records.h"

using namespace norvala;
using namespace norvala::dict;

namespace {
// A record image of `file` that starts filled with a marker byte, so that a
// write touching bytes outside its field shows.
struct Image {
    // The layout is held by reference, so it must outlive the image; the tests pass what layout()
    // returns.
    explicit Image(const FileLayout& f) : file(f), bytes(f.recordSize, 0x5A) {}
    const FileLayout& file;
    std::vector<uint8_t> bytes;
    const FieldDesc& fd(const char* label) const {
        const FieldDesc* f = file.field(label);
        EXPECT_NE(f, nullptr) << label;
        return *f;
    }
    std::string get(const char* label, int element = 0) const {
        return fieldText(fd(label), bytes.data(), element);
    }
    bool set(const char* label, std::string_view text, FieldError* e = nullptr, int element = 0) {
        return setFieldText(fd(label), bytes.data(), element, text, e);
    }
};

// Copies the whole field, so a field with several elements gives the bytes of all of them in
// order.
std::vector<uint8_t> slice(const Image& im, const char* label) {
    const FieldDesc& f = im.fd(label);
    return std::vector<uint8_t>(im.bytes.begin() + f.offset, im.bytes.begin() + f.offset + f.size);
}
}  // namespace

TEST(FieldAccess, TextRoundTripsOfEachRecordType) {
    Image im(layout(FileId::Rabota));
    ASSERT_TRUE(im.set("RAB:TARIF", "1234.5"));
    // Seven digits with two after the point take four bytes: a sign half-byte, then the digits
    // 0123450. With sign 0 that makes 00 12 34 50.
    EXPECT_EQ(slice(im, "RAB:TARIF"), (std::vector<uint8_t>{0x00, 0x12, 0x34, 0x50}));
    EXPECT_EQ(im.get("RAB:TARIF"), "1234.50");
    // A comma is taken as the decimal point too, and a minus shows only in the first half-byte,
    // which becomes F.
    ASSERT_TRUE(im.set("RAB:TARIF", "-1234,5"));
    EXPECT_EQ(slice(im, "RAB:TARIF"), (std::vector<uint8_t>{0xF0, 0x12, 0x34, 0x50}));
    ASSERT_TRUE(im.set("RAB:DATA", "05.03.2002"));
    // A date is stored as day, month and a two-byte year with the low byte first: 2002 is 0x07D2,
    // hence D2 07.
    EXPECT_EQ(slice(im, "RAB:DATA"), (std::vector<uint8_t>{0x05, 0x03, 0xD2, 0x07}));
    EXPECT_EQ(im.get("RAB:DATA"), "05.03.2002");
    ASSERT_TRUE(im.set("RAB:NUM_PR", "12"));
    // Text shorter than the field is padded with spaces on the right, and reading strips them
    // again.
    EXPECT_EQ(slice(im, "RAB:NUM_PR"), (std::vector<uint8_t>{'1', '2', ' ', ' ', ' '}));
    EXPECT_EQ(im.get("RAB:NUM_PR"), "12");
    ASSERT_TRUE(im.set("RAB:IND", "1"));
    EXPECT_EQ(im.get("RAB:IND"), "1");
    ASSERT_TRUE(im.set("RAB:STR", "138"));
    EXPECT_EQ(im.get("RAB:STR"), "138");
    // Neighbours of every field written keep their marker bytes.
    EXPECT_EQ(im.bytes[layout(FileId::Rabota).field("RAB:OSNOVA")->offset], 0x5A);
}

TEST(FieldAccess, FullWidthTextAndTrailingSpaces) {
    Image im(layout(FileId::Otvid));
    ASSERT_TRUE(im.set("OTV:VID", "0123456789"));
    EXPECT_EQ(im.get("OTV:VID"), "0123456789");
    // The input has ten characters, which just fit. The eight spaces after "ab" are stored like
    // padding, so they can't be told from it on reading.
    ASSERT_TRUE(im.set("OTV:VID", "ab        "));  // padding in the input is not text
    EXPECT_EQ(im.get("OTV:VID"), "ab");
    EXPECT_EQ(std::string(im.bytes.begin(), im.bytes.end()), "ab        ");
}

struct BadCase {
    FileId file;
    const char* label;
    const char* text;
    FieldError error;
};

TEST(FieldAccess, BadInputIsRefusedAndLeavesTheRecordAlone) {
    // Several rows sit just past a limit: 21 characters for a 20-character name, 10000000 for a
    // number of seven digits, 256 and -1 for a byte. RAB:TARIF keeps five digits before the point,
    // so the six of 100000 don't fit. A number far too long for an integer must still come out as
    // OutOfRange and not wrap round to a value that fits.
    const BadCase cases[] = {
        {FileId::Karta, "KAR:FAM", "123456789012345678901", FieldError::TooLong},
        {FileId::Karta, "KAR:DATR", "31.02.2002", FieldError::BadDate},
        {FileId::Karta, "KAR:DATR", "yesterday", FieldError::BadDate},
        {FileId::Karta, "KAR:DATR", "01.01.1700", FieldError::BadDate},
        {FileId::Karta, "KAR:NUM", "10000000", FieldError::OutOfRange},
        {FileId::Karta, "KAR:NUM", "12a", FieldError::BadNumber},
        {FileId::Karta, "KAR:STR", "-1000", FieldError::OutOfRange},
        {FileId::Karta, "KAR:POL", "256", FieldError::OutOfRange},
        {FileId::Karta, "KAR:POL", "-1", FieldError::OutOfRange},
        {FileId::Karta, "KAR:POL", "1.5", FieldError::BadNumber},
        {FileId::Karta, "KAR:POL", "+", FieldError::BadNumber},
        {FileId::Karta, "KAR:POL", "99999999999999999999999", FieldError::OutOfRange},
        {FileId::Rabota, "RAB:TARIF", "100000", FieldError::OutOfRange},
        {FileId::Rabota, "RAB:TARIF", "1.2.3", FieldError::BadNumber},
        {FileId::Ucheba, "UCH:IND_STRUKT", "10", FieldError::OutOfRange},
    };
    for (const auto& c : cases) {
        Image im(layout(c.file));
        // The copy is compared after the refused write, so a setter that clears or half-fills the
        // field before finding the error is caught.
        const auto before = im.bytes;
        FieldError e = FieldError::None;
        EXPECT_FALSE(im.set(c.label, c.text, &e)) << c.label << " " << c.text;
        EXPECT_EQ(e, c.error) << c.label << " " << c.text;
        EXPECT_EQ(im.bytes, before) << c.label << " " << c.text;
        EXPECT_FALSE(fieldErrorText(e, im.fd(c.label)).empty());
    }
}

TEST(FieldAccess, ErrorTextsNameTheLimit) {
    const FileLayout& kar = layout(FileId::Karta);
    EXPECT_EQ(fieldErrorText(FieldError::TooLong, *kar.field("KAR:FAM")),
              "text longer than 20 characters");
    // The message gives the descriptor's total digits and, in brackets, how many of them follow
    // the point.
    EXPECT_EQ(fieldErrorText(FieldError::OutOfRange, *layout(FileId::Rabota).field("RAB:TARIF")),
              "number outside the field's 7 digits (2 after the point)");
    EXPECT_EQ(fieldErrorText(FieldError::OutOfRange, *kar.field("KAR:POL")), "number outside 0..255");
    EXPECT_EQ(fieldErrorText(FieldError::BadElement, *kar.field("KAR:OBRAZ")),
              "element outside 1..3");
}

TEST(FieldAccess, EmptyTextClearsTheField) {
    Image im(layout(FileId::Karta));
    for (const char* label : {"KAR:FAM", "KAR:DATR", "KAR:NUM", "KAR:POL"}) {
        // Text made only of spaces counts as empty. It clears the field and is accepted even where
        // letters or a lone sign would be a bad number or date.
        ASSERT_TRUE(im.set(label, "  ")) << label;
    }
    EXPECT_EQ(slice(im, "KAR:FAM"), std::vector<uint8_t>(20, ' '));
    EXPECT_EQ(slice(im, "KAR:DATR"), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(slice(im, "KAR:NUM"), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(slice(im, "KAR:POL"), std::vector<uint8_t>(1, 0));
    // An all-zero date shows as empty text, while an all-zero decimal is the ordinary number 0.
    EXPECT_EQ(im.get("KAR:DATR"), "");
    EXPECT_EQ(im.get("KAR:NUM"), "0");
}

TEST(FieldAccess, DimElements) {
    Image im(layout(FileId::Ucheba));
    // The element argument counts from 0, so 4 is the fifth date. At four bytes a date it starts 4
    // * 4 = 16 bytes into the field, and its first byte is the day, 1. Byte 15 is the last one of
    // the date before it.
    ASSERT_TRUE(im.set("UCH:DATA_SERT", "01.02.2003", nullptr, 4));
    const FieldDesc& f = im.fd("UCH:DATA_SERT");
    EXPECT_EQ(im.bytes[f.offset + 16], 1);
    EXPECT_EQ(im.bytes[f.offset + 15], 0x5A);  // element 4 untouched
    EXPECT_EQ(im.get("UCH:DATA_SERT", 4), "01.02.2003");
    FieldError e = FieldError::None;
    // The valid indexes are 0 to 4, so 5 and -1 are the nearest ones outside on either side. A
    // write there reports BadElement, and a read gives empty text.
    EXPECT_FALSE(im.set("UCH:DATA_SERT", "01.02.2003", &e, 5));
    EXPECT_EQ(e, FieldError::BadElement);
    EXPECT_FALSE(im.set("UCH:DATA_SERT", "01.02.2003", &e, -1));
    EXPECT_EQ(im.get("UCH:DATA_SERT", 5), "");
}

TEST(FieldAccess, DamagedImagesReadSafely) {
    Image im(layout(FileId::Karta));
    // With every byte 0xFF the sign half-byte is F, which gives the minus, and each digit
    // half-byte is above 9 and is read as 9.
    std::memset(im.bytes.data(), 0xFF, im.bytes.size());
    EXPECT_EQ(im.get("KAR:DATR"), "");            // 255.255.65535 is no date
    EXPECT_EQ(im.get("KAR:NUM"), "-9999999");     // every digit reads as 9
    EXPECT_EQ(im.get("KAR:POL"), "255");
    EXPECT_EQ(im.get("KAR:FAM").size(), 20u);     // 0xFF is a letter of 1251
    std::memset(im.bytes.data(), 0, im.bytes.size());
    EXPECT_EQ(im.get("KAR:FAM"), "");             // zero bytes are padding
    double v = -1;
    // The cleared date still counts as a number, so the call succeeds and v changes from -1 to 0.
    ASSERT_TRUE(fieldNumber(im.fd("KAR:DATR"), im.bytes.data(), 0, v));
    EXPECT_EQ(v, 0);
}

TEST(FieldAccess, FieldNumberOfNumbersAndDates) {
    Image im(layout(FileId::Rabota));
    ASSERT_TRUE(im.set("RAB:TARIF", "12.25"));
    // Dates turn into day numbers. 1 January 1801 is day 4, which puts day 0 on 28 December 1800.
    ASSERT_TRUE(im.set("RAB:DATA", "01.01.1801"));
    double v = 0;
    ASSERT_TRUE(fieldNumber(im.fd("RAB:TARIF"), im.bytes.data(), 0, v));
    EXPECT_DOUBLE_EQ(v, 12.25);
    ASSERT_TRUE(fieldNumber(im.fd("RAB:DATA"), im.bytes.data(), 0, v));
    EXPECT_EQ(v, 4);
    EXPECT_FALSE(fieldNumber(im.fd("RAB:PROF"), im.bytes.data(), 0, v));
}

// Types that the engine's tables may declare though no record here uses them.
TEST(FieldAccess, IntegerRealAndTerminatedStringTypes) {
    uint8_t rec[32];
    std::memset(rec, 0x5A, sizeof rec);
    // Each descriptor gives label, type, offset, size and element count. The fields lie end to end
    // in `rec`: 0 to 1, 2 to 5, 6 to 13, 14 to 18, 19 to 23 and 24 to 31. The later time field
    // reuses the start of the group's bytes.
    const FieldDesc sh{"T:S", FieldType::Short, 0, 2, 1};
    const FieldDesc ul{"T:U", FieldType::ULong, 2, 4, 1};
    const FieldDesc re{"T:R", FieldType::Real, 6, 8, 1};
    const FieldDesc cs{"T:C", FieldType::CString, 14, 5, 1};
    const FieldDesc ps{"T:P", FieldType::PString, 19, 5, 1};
    const FieldDesc gr{"T:G", FieldType::Group, 24, 8, 1};
    FieldError e = FieldError::None;
    ASSERT_TRUE(setFieldText(sh, rec, 0, "-2", &e));
    // -2 in 16 bits is 0xFFFE, stored with the low byte first.
    EXPECT_EQ(rec[0], 0xFE);
    EXPECT_EQ(rec[1], 0xFF);
    EXPECT_EQ(fieldText(sh, rec), "-2");
    EXPECT_FALSE(setFieldText(sh, rec, 0, "32768", &e));
    EXPECT_EQ(e, FieldError::OutOfRange);
    ASSERT_TRUE(setFieldText(ul, rec, 0, "4294967295"));
    EXPECT_EQ(fieldText(ul, rec), "4294967295");
    EXPECT_FALSE(setFieldText(ul, rec, 0, "-1", &e));
    // The double nearest to 0.1 isn't exactly 0.1, so the reader must give back the short form and
    // not a long tail of digits.
    ASSERT_TRUE(setFieldText(re, rec, 0, "0.1"));
    EXPECT_EQ(fieldText(re, rec), "0.1");
    // 1e999 is beyond the largest double and must be refused, not stored as infinity.
    EXPECT_FALSE(setFieldText(re, rec, 0, "1e999", &e));
    EXPECT_EQ(e, FieldError::OutOfRange);
    ASSERT_TRUE(setFieldText(cs, rec, 0, "abcd"));
    EXPECT_EQ(fieldText(cs, rec), "abcd");
    EXPECT_FALSE(setFieldText(cs, rec, 0, "abcde", &e));  // no room for the zero byte
    EXPECT_EQ(e, FieldError::TooLong);
    ASSERT_TRUE(setFieldText(ps, rec, 0, "xy"));
    // The length byte comes first, which leaves four of the five bytes for text.
    EXPECT_EQ(rec[19], 2);
    EXPECT_EQ(fieldText(ps, rec), "xy");
    rec[19] = 200;  // a damaged length byte is cut to the field
    EXPECT_EQ(fieldText(ps, rec).size(), 4u);
    const FieldDesc tm{"T:T", FieldType::Time, 24, 4, 1};
    ASSERT_TRUE(setFieldText(tm, rec, 0, "13:05:07.25"));
    // The smallest unit is stored first: hundredths 25, seconds 7, minutes 5, hour 13.
    EXPECT_EQ(rec[24], 25);
    EXPECT_EQ(rec[27], 13);
    EXPECT_EQ(fieldText(tm, rec), "13:05:07.25");
    // Seconds and hundredths may be left out and are stored as zero; a one-digit hour is shown
    // with two digits.
    ASSERT_TRUE(setFieldText(tm, rec, 0, "8:30"));
    EXPECT_EQ(fieldText(tm, rec), "08:30:00.00");
    // In turn: hour too high, minute too high, no minutes, second too high, three digits of
    // fraction, too many parts, wrong separator.
    for (const char* bad : {"24:00", "12:60", "12", "12:30:61", "12:30:00.100", "1:2:3:4", "12-30"}) {
        EXPECT_FALSE(setFieldText(tm, rec, 0, bad, &e)) << bad;
        EXPECT_EQ(e, FieldError::BadTime) << bad;
    }
    ASSERT_TRUE(setFieldText(tm, rec, 0, ""));
    EXPECT_EQ(fieldText(tm, rec), "");
    EXPECT_FALSE(setFieldText(gr, rec, 0, "x", &e));
    EXPECT_EQ(e, FieldError::Unsupported);
    // A DECIMAL descriptor that does not agree with itself is never read
    // or written beyond its bytes.
    const FieldDesc wide{"T:D", FieldType::Decimal, 28, 4, 1, 20, 0};
    EXPECT_EQ(fieldText(wide, rec), "");
    EXPECT_FALSE(setFieldText(wide, rec, 0, "1", &e));
    double v = 0;
    EXPECT_FALSE(fieldNumber(wide, rec, 0, v));
    // A date takes four bytes, and this field has two.
    const FieldDesc shortDate{"T:D", FieldType::Date, 28, 2, 1};
    EXPECT_EQ(fieldText(shortDate, rec), "");
    EXPECT_FALSE(fieldNumber(shortDate, rec, 0, v));
    // `e` still holds the reason from the refused write to `wide`; the reads after it take no
    // error argument.
    EXPECT_EQ(e, FieldError::Unsupported);
}

// The struct's own cleared state and the descriptor-driven clear agree, for
// every file: strings to spaces, everything else zero.
TEST(FieldAccess, ClearRecordMatchesTheStructDefaults) {
    // The buffer must be at least as big as the largest record, KARTA with 1830 bytes. Raise it if
    // a record outgrows 2048.
    alignas(8) uint8_t raw[2048];
    // The argument serves only to carry the record type; its value isn't read.
    auto check = [&](auto tag) {
        using R = decltype(tag);
        const FileLayout& file = layout(R::fileId);
        std::memset(raw, 0x5A, sizeof raw);
        // Writing R() could zero the storage first and so hide a member that doesn't clear itself.
        // Without the brackets, such a member keeps the 0x5A marker and the comparison fails.
        new (raw) R;  // default-initialised, not value-initialised
        std::vector<uint8_t> fromStruct(raw, raw + sizeof(R));
        std::vector<uint8_t> cleared(file.recordSize, 0x5A);
        clearRecord(file, cleared.data());
        // Comparing the vectors also compares their lengths, so the struct's size must equal the
        // layout's record size.
        EXPECT_EQ(fromStruct, cleared) << file.label;
        for (const auto& f : file.fields) {
            const uint8_t want = f.type == FieldType::String ? ' ' : 0;
            for (int b = f.offset; b < f.offset + f.size; ++b) {
                ASSERT_EQ(cleared[std::size_t(b)], want) << f.label;
            }
        }
    };
    check(KartaRecord{});
    check(Ka2Record{});
    check(RabotaRecord{});
    check(TrudRecord{});
    check(AttestatRecord{});
    check(SostavRecord{});
    check(PovyshRecord{});
    check(PodgotRecord{});
    check(SertifikRecord{});
    check(OtpuskRecord{});
    check(UchebaRecord{});
    check(BolnicaRecord{});
    check(OtdeleniRecord{});
    check(PosttRecord{});
    check(ProfRecord{});
    check(SpecRecord{});
    check(GragdRecord{});
    check(OtvidRecord{});
}

// Every field of every file takes the text it shows back unchanged.
TEST(FieldAccess, EveryFieldRoundTripsItsOwnText) {
    for (const FileLayout* file : allLayouts()) {
        std::vector<uint8_t> rec(file->recordSize);
        clearRecord(*file, rec.data());
        for (const auto& f : file->fields) {
            // The last element is used because its bytes end where the field ends, so a wrong
            // element size would show there.
            const int last = f.elements - 1;
            std::string text;
            switch (f.type) {
                // The text fills the whole width with a byte above 0x7F, so there is no padding to
                // strip and a signed char can't pass for a plain letter.
                case FieldType::String: text = std::string(f.elementSize(), '\xC9'); break;
                case FieldType::Date: text = "31.12.9999"; break;
                case FieldType::Byte: text = "255"; break;
                case FieldType::Decimal:
                    // The longest negative value: seven digits with two places give "-99999.99",
                    // and no places gives no point.
                    text = "-" + std::string(std::size_t(f.digits - f.places), '9') +
                           (f.places ? "." + std::string(f.places, '9') : "");
                    break;
                // A layout that starts to use another field type fails here until it is given a
                // sample text above.
                default: FAIL() << f.label;
            }
            FieldError e = FieldError::None;
            ASSERT_TRUE(setFieldText(f, rec.data(), last, text, &e))
                << f.label << ": " << fieldErrorText(e, f);
            EXPECT_EQ(fieldText(f, rec.data(), last), text) << f.label;
        }
    }
}

TEST(FieldAccess, ByLabelWithSubscripts) {
    const FileLayout& kar = layout(FileId::Karta);
    KartaRecord k;
    // The struct's own bytes serve as the record image, so a write by label can be checked through
    // the struct's members.
    auto* rec = reinterpret_cast<uint8_t*>(&k);
    // Labels ignore case and count elements from 1, so [3] is obraz[2] in the struct.
    ASSERT_TRUE(setFieldText(kar, rec, "kar:obraz[3]", "THIRD"));
    EXPECT_EQ(k.obraz[2].str(), "THIRD");
    EXPECT_EQ(fieldText(kar, rec, "KAR:OBRAZ[3]"), "THIRD");
    EXPECT_EQ(fieldText(kar, rec, "KAR:OBRAZ"), "");  // element [1]
    // A bare name without the prefix is looked up inside the given file.
    ASSERT_TRUE(setFieldText(kar, rec, "datr", "05.03.2002"));
    EXPECT_EQ(k.datr.dayNumber(), dayNumber(5, 3, 2002));
    FieldError e = FieldError::None;
    // By label, a subscript past the last element is an UnknownField, not the BadElement that a
    // numeric index gives.
    EXPECT_FALSE(setFieldText(kar, rec, "KAR:OBRAZ[4]", "x", &e));
    EXPECT_EQ(e, FieldError::UnknownField);
    EXPECT_FALSE(setFieldText(kar, rec, "RAB:TARIF", "1", &e));
    EXPECT_EQ(e, FieldError::UnknownField);
    EXPECT_EQ(fieldText(kar, rec, "KAR:NOPE"), "");
}

// What a number entry on a field of each type may take, and the words the
// range message gives for it.
TEST(FieldAccess, RangeOfEveryNumericType) {
    struct Case {
        FieldDesc field;
        bool numeric;
        const char* text;
    };
    // A decimal's size must be digits / 2 + 1, so 7 digits take 4 bytes and 3 take 2. Nine bytes
    // for 3 digits don't agree, and such a field has no range. Text, date and real fields have
    // none either.
    const Case cases[] = {
        {{"T:B", FieldType::Byte, 0, 1, 1}, true, "0 and 255"},
        {{"T:S", FieldType::Short, 0, 2, 1}, true, "-32768 and 32767"},
        {{"T:US", FieldType::UShort, 0, 2, 1}, true, "0 and 65535"},
        {{"T:L", FieldType::Long, 0, 4, 1}, true, "-2147483648 and 2147483647"},
        {{"T:UL", FieldType::ULong, 0, 4, 1}, true, "0 and 4294967295"},
        {{"T:D", FieldType::Decimal, 0, 4, 1, 7, 2}, true, "-99999.99 and 99999.99"},
        {{"T:D0", FieldType::Decimal, 0, 2, 1, 3, 0}, true, "-999 and 999"},
        {{"T:BAD", FieldType::Decimal, 0, 9, 1, 3, 0}, false, ""},  // size and digits disagree
        {{"T:STR", FieldType::String, 0, 20, 1}, false, ""},
        {{"T:DAT", FieldType::Date, 0, 4, 1}, false, ""},
        {{"T:R", FieldType::Real, 0, 8, 1}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.label);
        NumberRange r;
        ASSERT_EQ(fieldRange(c.field, r), c.numeric);
        if (c.numeric) {
            EXPECT_EQ(r.text(), c.text);
        }
    }
    // The range is the one the field's own text check applies.
    uint8_t rec[8] = {};
    const FieldDesc byte{"T:B", FieldType::Byte, 0, 1, 1};
    EXPECT_TRUE(setFieldText(byte, rec, 0, "255"));
    EXPECT_FALSE(setFieldText(byte, rec, 0, "256"));
    EXPECT_FALSE(setFieldText(byte, rec, 0, "-1"));
}
