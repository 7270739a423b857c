/*
 * Checks fixed-width text, packed decimals and dates by their stored bytes as well as by their
 * values. Tests store a value, compare the object's bytes with a literal and read it back, or
 * write raw bytes into the object to see how damaged content reads. Dates go both ways between
 * stored day, month and year bytes and one running day number, in which 0 stands for no date. The
 * closing test clears a record built from these types, so their sizes and the absence of padding
 * matter to it.
 */
#include "base/values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace norvala;

namespace {
// Copies the sizeof(T) bytes of an object as they lie in memory. Padding would be copied too, with
// contents nobody set, so it suits only types whose members fill them completely.
template <class T>
std::vector<uint8_t> bytesOf(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return std::vector<uint8_t>(p, p + sizeof(T));
}
}  // namespace

// --- STRING ---------------------------------------------------------------

// Computed while the program's statics are initialised, before main: the
// calendar must already be right then.
const int32_t kDayAtStaticInit = dayNumber(15, 6, 2026);

// The first value comes from a call made before main, the second from one made inside the test.
// The order of dynamic initialisation between source files is not fixed, so dayNumber must not
// lean on data that another file fills at startup.
TEST(DayNumbers, AreRightDuringStaticInitialisation) {
    EXPECT_EQ(kDayAtStaticInit, dayNumber(15, 6, 2026));
    EXPECT_EQ(yearOf(kDayAtStaticInit), 2026);
}

TEST(FixedString, DefaultIsAllSpaces) {
    FixedString<5> s;
    EXPECT_EQ(s.raw(), "     ");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.str(), "");
}

TEST(FixedString, ShortTextIsPaddedAndReadsBackTrimmed) {
    FixedString<8> s;
    s = "\xC8\xE2\xE0\xED";  // Иван in code page 1251
    EXPECT_EQ(s.raw(), std::string("\xC8\xE2\xE0\xED    "));
    EXPECT_EQ(s.str(), "\xC8\xE2\xE0\xED");
    EXPECT_TRUE(s == "\xC8\xE2\xE0\xED");
    EXPECT_TRUE(s == "\xC8\xE2\xE0\xED   ");  // trailing spaces do not count
    EXPECT_FALSE(s == "\xC8\xE2\xE0");
}

TEST(FixedString, FullWidthKeepsEveryByteAndNoTerminator) {
    struct Two {
        FixedString<4> a;
        FixedString<4> b;
    } t;
    t.a = "abcd";
    t.b = "wxyz";
    EXPECT_EQ(t.a.str(), "abcd");
    // The two fields lie side by side, so the eight bytes read as one text only when each field is
    // exactly four bytes wide and holds no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t), 8), "abcdwxyz");
}

TEST(FixedString, CopiesBetweenWidths) {
    FixedString<6> wide;
    wide = "abcdef";
    FixedString<3> narrow;
    narrow = wide;
    EXPECT_EQ(narrow.raw(), "abc");
    FixedString<8> wider;
    wider = wide;
    EXPECT_EQ(wider.raw(), "abcdef  ");
    // Assignment from another width must not displace the plain same-width copy; otherwise the
    // type could no longer be copied as raw bytes.
    static_assert(std::is_trivially_copy_assignable_v<FixedString<6>>);
}

TEST(FixedString, TooLongTextIsCut) {
    FixedString<3> s;
    s = "abcdef";
    EXPECT_EQ(s.raw(), "abc");
    EXPECT_FALSE(FixedString<3>::fits("abcd"));
    // Six characters fit a width of three because the trailing spaces are left out of the count.
    EXPECT_TRUE(FixedString<3>::fits("abc   "));
}

TEST(FixedString, LeadingSpacesAreKeptTrailingNulsAreIgnored) {
    FixedString<6> s;
    s = "  ab";
    EXPECT_EQ(s.str(), "  ab");
    // Writes past the assignment operator, which would pad with spaces, to get a field filled up
    // with NUL bytes.
    std::memcpy(s.bytes, "xy\0\0\0\0", 6);
    EXPECT_EQ(s.str(), "xy");
    FixedString<3> other;
    other = "xy";
    EXPECT_TRUE(s == other);  // different widths compare by text
}

// --- DECIMAL ----------------------------------------------------------------

TEST(Decimal, TariffExamples) {
    Decimal<7, 2> t;
    ASSERT_TRUE(t.setText("1234.5"));
    // The first half-byte is the sign and seven digits follow. With two decimals 1234.5 becomes
    // 123450, padded to 0123450, which gives the half-bytes 0 0, 1 2, 3 4, 5 0.
    EXPECT_EQ(bytesOf(t), (std::vector<uint8_t>{0x00, 0x12, 0x34, 0x50}));
    EXPECT_EQ(t.scaled(), 123450);
    EXPECT_EQ(t.text(), "1234.50");
    ASSERT_TRUE(t.setText("-1234.5"));
    EXPECT_EQ(bytesOf(t), (std::vector<uint8_t>{0xF0, 0x12, 0x34, 0x50}));
    EXPECT_EQ(t.scaled(), -123450);
    EXPECT_EQ(t.text(), "-1234.50");
    EXPECT_DOUBLE_EQ(t.toDouble(), -1234.5);
}

TEST(Decimal, ZeroIsAllBytesZeroNeverMinusZero) {
    Decimal<7, 2> t;
    EXPECT_EQ(bytesOf(t), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The minus sign must be dropped when the number is zero, so that a stored zero has a single
    // byte image.
    ASSERT_TRUE(t.setText("-0.00"));
    EXPECT_EQ(bytesOf(t), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(t.text(), "0.00");
}

TEST(Decimal, AnyNonZeroSignHalfReadsNegative) {
    Decimal<3, 0> d;
    // The half-bytes are 1, 1, 2, 3: a sign of 1 is not zero, so the digits 123 read as -123.
    d.bytes[0] = 0x11;
    d.bytes[1] = 0x23;
    EXPECT_EQ(d.value(), -123);
    d.bytes[0] = 0xF0;
    d.bytes[1] = 0x00;
    EXPECT_EQ(d.value(), 0);  // minus zero reads as zero
}

TEST(Decimal, SizesAndLimits) {
    Decimal<1, 0> one;
    ASSERT_TRUE(one.set(7));
    EXPECT_EQ(bytesOf(one), std::vector<uint8_t>{0x07});
    EXPECT_FALSE(one.set(10));
    EXPECT_EQ(one.value(), 7);  // unchanged after a refused store
    ASSERT_TRUE(one.set(-9));
    EXPECT_EQ(bytesOf(one), std::vector<uint8_t>{0xF9});

    Decimal<5, 0> five;
    ASSERT_TRUE(five.set(99999));
    EXPECT_EQ(bytesOf(five), (std::vector<uint8_t>{0x09, 0x99, 0x99}));
    EXPECT_FALSE(five.set(100000));
    // INT64_MIN has no positive counterpart in int64_t, so a limit check that simply negated it
    // would overflow.
    EXPECT_FALSE(five.set(INT64_MIN));

    Decimal<7, 0> num;
    ASSERT_TRUE(num.set(1234567));
    EXPECT_EQ(bytesOf(num), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67}));
    EXPECT_EQ((Decimal<7, 0>::maxScaled()), 9999999);
}

TEST(Decimal, EvenDigitCountKeepsASpareLeadingHalfByte) {
    Decimal<4, 1> d;
    // A sign and four digits make five half-bytes, rounded up to three bytes. The spare half-byte
    // comes right after the sign, and reading must ignore it: with a 1 there the digits would be
    // 19999.
    static_assert(sizeof(d) == 3);
    ASSERT_TRUE(d.setText("999.9"));
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0x00, 0x99, 0x99}));
    EXPECT_FALSE(d.setText("1000"));
    d.bytes[0] = 0x01;  // a damaged spare digit cannot exceed the field
    EXPECT_EQ(d.scaled(), 9999);
}

TEST(Decimal, BadDigitHalfBytesReadAsNine) {
    Decimal<3, 0> d;
    d.bytes[0] = 0x0A;
    d.bytes[1] = 0xF3;
    bool bad = false;
    // The half-bytes are 0, A, F, 3. The sign is plus, A and F each count as 9, and the result is
    // 993 with the flag raised.
    EXPECT_EQ(packed::decode(d.bytes, 3, &bad), 993);
    EXPECT_TRUE(bad);
    d.bytes[0] = 0x01;
    d.bytes[1] = 0x23;
    // The flag is still true from the call before, so decode has to set it to false itself for
    // good digits.
    EXPECT_EQ(packed::decode(d.bytes, 3, &bad), 123);
    EXPECT_FALSE(bad);
    // All 0xFF: negative, every digit 9.
    Decimal<7, 2> t;
    std::memset(t.bytes, 0xFF, 4);
    EXPECT_EQ(t.scaled(), -9999999);
}

struct ParseCase {
    const char* text;
    packed::ParseResult result;
    int64_t scaled;
};

TEST(Decimal, ParseTable) {
    using R = packed::ParseResult;
    // Parsed with seven digits and two decimals. A third decimal rounds half away from zero, so
    // 1.005 gives 101 and -1.005 gives -101. The range is checked after rounding: 99999.995 would
    // become 10000000, above 9999999. A comma works as the decimal point.
    const ParseCase cases[] = {
        {"1234.5", R::Ok, 123450},    {" 12,5 ", R::Ok, 1250},      {"+7", R::Ok, 700},
        {"-0.05", R::Ok, -5},         {".5", R::Ok, 50},            {"5.", R::Ok, 500},
        {"0001.25", R::Ok, 125},      {"1.005", R::Ok, 101},        {"1.004", R::Ok, 100},
        {"-1.005", R::Ok, -101},      {"99999.99", R::Ok, 9999999}, {"99999.995", R::OutOfRange, 0},
        {"100000", R::OutOfRange, 0}, {"", R::Empty, 0},            {"   ", R::Empty, 0},
        {"1.2.3", R::BadCharacter, 0}, {"12a", R::BadCharacter, 0}, {"-", R::BadCharacter, 0},
        {"1 2", R::BadCharacter, 0},  {"99999999999999999999", R::OutOfRange, 0},
    };
    for (const auto& c : cases) {
        int64_t v = -1;
        EXPECT_EQ(packed::parse(c.text, 7, 2, v), c.result) << c.text;
        if (c.result == R::Ok) {
            EXPECT_EQ(v, c.scaled) << c.text;
        }
    }
}

TEST(Decimal, SetTextRefusesBadInputAndKeepsValue) {
    Decimal<3, 0> d;
    ASSERT_TRUE(d.setText("42"));
    EXPECT_FALSE(d.setText("4x"));
    EXPECT_FALSE(d.setText("1000"));
    EXPECT_EQ(d.value(), 42);
    // The parser reports blank text as Empty, yet setText accepts it and stores zero, unlike bad
    // characters or a number too large, which keep the old value.
    EXPECT_TRUE(d.setText(""));  // empty input is zero
    EXPECT_EQ(d.value(), 0);
}

TEST(Decimal, TextOfSmallFractions) {
    EXPECT_EQ(packed::toText(5, 2), "0.05");
    EXPECT_EQ(packed::toText(-5, 2), "-0.05");
    EXPECT_EQ(packed::toText(0, 2), "0.00");
    EXPECT_EQ(packed::toText(17, 0), "17");
    EXPECT_EQ(packed::toText(-170, 1), "-17.0");
}

// --- DATE -----------------------------------------------------------------

TEST(Date, FifthOfMarch2002StoredForm) {
    Date d;
    d.setDayNumber(dayNumber(5, 3, 2002));
    // The year takes two bytes, low byte first: 2002 is 0x07D2, stored as D2 07.
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0x05, 0x03, 0xD2, 0x07}));
    EXPECT_EQ(d.storedYear(), 2002);
    EXPECT_EQ(dayOf(d.dayNumber()), 5);
    EXPECT_EQ(monthOf(d.dayNumber()), 3);
    EXPECT_EQ(yearOf(d.dayNumber()), 2002);
}

TEST(Date, DayNumberAnchors) {
    // Day 1 is 29.12.1800, so 30 and 31 December are 2 and 3 and the new year starts at 4.
    EXPECT_EQ(dayNumber(1, 1, 1801), 4);
    EXPECT_EQ(dayNumber(29, 12, 1800), 1);
    EXPECT_EQ(dayNumber(28, 12, 1800), 0);  // before day 1
    EXPECT_EQ(dayNumber(31, 12, 9999), kLastDay);
    EXPECT_EQ(kLastDay, 2994626);
    EXPECT_EQ(dayNumber(1, 1, 10000), 0);
    // Consecutive days across month, leap day and century boundaries.
    EXPECT_EQ(dayNumber(1, 3, 2000) - dayNumber(28, 2, 2000), 2);  // 2000 is leap
    EXPECT_EQ(dayNumber(1, 3, 1900) - dayNumber(28, 2, 1900), 1);  // 1900 is not
    EXPECT_EQ(dayNumber(29, 2, 1900), 0);
    EXPECT_EQ(dayNumber(1, 1, 2003) - dayNumber(31, 12, 2002), 1);
}

TEST(Date, SplitRoundTripsEveryDayOfSomeYears) {
    for (int y : {1801, 1900, 2000, 2024, 9999}) {
        // Starting from the last day of the year before also checks the step into 1 January. For
        // 1801 that start is day 3.
        int32_t prev = dayNumber(31, 12, y - 1);
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= daysInMonth(m, y); ++d) {
                const int32_t n = dayNumber(d, m, y);
                ASSERT_EQ(n, prev + 1) << d << "." << m << "." << y;
                int dd, mm, yy;
                splitDayNumber(n, dd, mm, yy);
                ASSERT_EQ(dd, d);
                ASSERT_EQ(mm, m);
                ASSERT_EQ(yy, y);
                prev = n;
            }
        }
    }
}

TEST(Date, ZeroAndOutOfRangeDayNumbersSplitToZero) {
    // Starting at 1 shows that the first call writes zeros instead of leaving its outputs
    // untouched.
    int d = 1, m = 1, y = 1;
    splitDayNumber(0, d, m, y);
    EXPECT_EQ(d + m + y, 0);
    splitDayNumber(-5, d, m, y);
    EXPECT_EQ(d + m + y, 0);
    splitDayNumber(kLastDay + 1, d, m, y);
    EXPECT_EQ(d + m + y, 0);
    EXPECT_EQ(dayOf(0), 0);
    EXPECT_EQ(yearOf(kLastDay), 9999);
}

struct StoredCase {
    uint8_t b[4];
    int32_t expected;
};

TEST(Date, StoredFormsThatReadAsNoDateOrClamp) {
    // A year above 9999 becomes the last day, but only after the day and month have passed: 1
    // January 65535 clamps, while day 32 in the same year gives 0.
    const StoredCase cases[] = {
        {{0, 0, 0, 0}, 0},                              // no date
        {{0, 3, 0xD2, 0x07}, 0},                        // day 0
        {{5, 0, 0xD2, 0x07}, 0},                        // month 0
        {{5, 13, 0xD2, 0x07}, 0},                       // month 13
        {{31, 4, 0xD2, 0x07}, 0},                       // 31 April
        {{29, 2, 0xD2, 0x07}, 0},                       // 29.02.2002
        {{29, 2, 0xD0, 0x07}, dayNumber(29, 2, 2000)},  // leap day
        {{1, 1, 0, 0}, 0},                              // year 0
        {{1, 1, 0x10, 0x27}, kLastDay},                 // year 10000
        {{1, 1, 0xFF, 0xFF}, kLastDay},                 // year 65535
        {{32, 1, 0xFF, 0xFF}, 0},                       // day 32 stays impossible
        {{31, 12, 0x0F, 0x27}, kLastDay},               // 31.12.9999
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readDate(c.b), c.expected)
            << int(c.b[0]) << "." << int(c.b[1]) << "." << (c.b[2] | c.b[3] << 8);
    }
}

TEST(Date, WritingClampsAndZeroIsAllZero) {
    Date d;
    d.setDayNumber(kLastDay + 100);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{31, 12, 0x0F, 0x27}));
    d.setDayNumber(0);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0, 0, 0, 0}));
    d.setDayNumber(-7);
    EXPECT_TRUE(d.isNull());
    d.setDayNumber(1);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{29, 12, 0x08, 0x07}));
}

// Puts the environment variable back after each test, since it belongs to the whole process.
// hadOld_ tells a variable that was unset from one that was set to empty text.
class TodayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("NORVALA_TODAY");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
    }
    void TearDown() override {
        if (hadOld_)
            setenv("NORVALA_TODAY", old_.c_str(), 1);
        else
            unsetenv("NORVALA_TODAY");
    }
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(TodayTest, OverrideIsUsedWhenValid) {
    setenv("NORVALA_TODAY", "18.12.2026", 1);
    EXPECT_EQ(today(), dayNumber(18, 12, 2026));
}

TEST_F(TodayTest, InvalidOverrideFallsBackToTheClock) {
    unsetenv("NORVALA_TODAY");
    const int32_t clock = today();
    EXPECT_GT(clock, dayNumber(1, 1, 2020));
    for (const char* bad : {"31.02.2026", "1.1.2026", "18-12-2026", "", "18.12.2026x"}) {
        setenv("NORVALA_TODAY", bad, 1);
        const int32_t t = today();
        // Midnight may pass between the two readings of the clock, so the next day is accepted as
        // well.
        EXPECT_GE(t, clock) << bad;  // the clock, not a parse of the bad text
        EXPECT_LE(t, clock + 1) << bad;
    }
}

// --- Records --------------------------------------------------------------

TEST(Record, ClearSetsStringsToSpacesAndTheRestToZero) {
    struct Rec {
        Decimal<7, 0> num;
        FixedString<3> name;
        Date born;
        Byte flag;
        Dim<FixedString<2>, 2> codes;
    } r;
    static_assert(isRecordImage<Rec> && sizeof(Rec) == 4 + 3 + 4 + 1 + 4);
    // The filler differs from both zero and space, so a byte that clearRecord left out would show
    // in the comparison.
    std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
    clearRecord(r);
    EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{0, 0, 0, 0, ' ', ' ', ' ', 0, 0, 0, 0, 0, ' ', ' ',
                                                ' ', ' '}));
}
