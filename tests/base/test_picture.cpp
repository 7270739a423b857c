/*
 * Pins down how dates, numbers, digit patterns, texts and times turn into display text and back,
 * mostly through tables of input and expected result. Numbers travel as scaled integers, so 123450
 * with two places stands for 1234.50. Parsers report success by their return value, and a refused
 * input leaves the output argument as it was, which the tests prove by presetting it to a marker.
 * Entry fields are judged twice: a state function rates the text after a key or a paste, and a
 * reader decides on the finished text. NumberRange supplies the bounds to both for numbers.
 */
#include "base/picture.h"

#include <gtest/gtest.h>

#include "base/values.h"

using namespace norvala;

TEST(DatePicture, FormatsDdMmYyyyAndBlankForNoDate) {
    EXPECT_EQ(formatDate(dayNumber(5, 3, 2002)), "05.03.2002");
    EXPECT_EQ(formatDate(dayNumber(29, 12, 1800)), "29.12.1800");
    EXPECT_EQ(formatDate(kLastDay), "31.12.9999");
    // Zero means no date; negative numbers and those past kLastDay are shown blank as well instead
    // of as a made-up date.
    EXPECT_EQ(formatDate(0), "");
    EXPECT_EQ(formatDate(-3), "");
    EXPECT_EQ(formatDate(kLastDay + 1), "");
}

struct DateCase {
    const char* text;
    bool ok;
    int d, m, y;  // 0,0,0 = no date
};

TEST(DatePicture, ParseTable) {
    // The two separators must match, so "05.03-2002" fails, and without separators exactly eight
    // digits are needed. Day and month may have one digit, but the year needs four and must not
    // lie before 1800 in these rows. Blank text succeeds and means no date.
    const DateCase cases[] = {
        {"05.03.2002", true, 5, 3, 2002},   {"5.3.2002", true, 5, 3, 2002},
        {" 05.03.2002 ", true, 5, 3, 2002}, {"05/03/2002", true, 5, 3, 2002},
        {"05-03-2002", true, 5, 3, 2002},   {"05032002", true, 5, 3, 2002},
        {"29.02.2000", true, 29, 2, 2000},  {"31.12.9999", true, 31, 12, 9999},
        {"", true, 0, 0, 0},                {"   ", true, 0, 0, 0},
        {"29.02.2001", false, 0, 0, 0},     {"31.04.2002", false, 0, 0, 0},
        {"00.03.2002", false, 0, 0, 0},     {"05.13.2002", false, 0, 0, 0},
        {"05.03.02", false, 0, 0, 0},       {"05.03.20021", false, 0, 0, 0},
        {"05.03.1799", false, 0, 0, 0},     {"05.03-2002", false, 0, 0, 0},
        {"5..2002", false, 0, 0, 0},        {"ab.cd.efgh", false, 0, 0, 0},
        {"05.03.2002x", false, 0, 0, 0},    {"123.03.2002", false, 0, 0, 0},
        {"01.01.10000", false, 0, 0, 0},    {"99999999", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A marker no row expects, so a write on a failed parse would show up.
        int32_t day = 777;
        EXPECT_EQ(parseDate(c.text, day), c.ok) << c.text;
        if (c.ok) {
            // A zero day in the table means no date, which is stored as 0 and must not go through
            // dayNumber.
            EXPECT_EQ(day, c.d ? dayNumber(c.d, c.m, c.y) : 0) << c.text;
        } else {
            EXPECT_EQ(day, 777) << c.text << ": unchanged on error";
        }
    }
}

TEST(DatePicture, RoundTripsThroughTheText) {
    // Runs from the lowest number shown as a date, 1, to the highest, kLastDay; 0 is left out
    // because its text is blank.
    for (int32_t n : {1, 4, 36524, 73000, 1000000, kLastDay}) {
        int32_t back = 0;
        ASSERT_TRUE(parseDate(formatDate(n), back)) << n;
        EXPECT_EQ(back, n);
    }
}

// digits counts all digits, including the decimal places: 7 and 2 leave five before the point.
// scaled is the value times ten to the power of places, and blank asks for empty text instead of a
// zero.
struct NumberCase {
    int digits, places;
    bool blank;
    int64_t scaled;
    const char* shown;
};

TEST(NumberPicture, FormatTable) {
    // A value with too many digits fills the width with # rather than losing a digit: 10000000
    // with two places is 100000.00, eight digits for seven, and gives eight signs because the
    // point has its own column. The minus sign is not counted, so -99 fits two digits. For -5 the
    // sign must be kept separately, as the whole part -5 / 100 is 0.
    const NumberCase cases[] = {
        {3, 0, false, 5, "5"},          {3, 0, true, 0, ""},         {3, 0, false, 0, "0"},
        {7, 2, true, 123450, "1234.50"}, {7, 2, true, 0, ""},         {7, 2, false, 0, "0.00"},
        {7, 2, false, -5, "-0.05"},     {3, 0, false, 999, "999"},   {3, 0, false, 1000, "###"},
        {7, 2, false, 10000000, "########"}, {2, 0, false, -99, "-99"},
    };
    for (const auto& c : cases) {
        const Picture p = Picture::number(c.digits, c.places, c.blank);
        EXPECT_EQ(p.formatNumber(c.scaled), c.shown) << c.digits << "," << c.places << " " << c.scaled;
    }
}

TEST(NumberPicture, AlignmentPadsToTheWidth) {
    const Picture right = Picture::number(4);
    EXPECT_EQ(right.width(), 4);
    EXPECT_EQ(right.pad(right.formatNumber(17)), "  17");
    const Picture left = Picture::number(4, 0, false, Picture::Align::Left);
    EXPECT_EQ(left.pad(left.formatNumber(17)), "17  ");
    const Picture money = Picture::number(7, 2);
    // Seven digits plus one column for the point.
    EXPECT_EQ(money.width(), 8);
    EXPECT_EQ(money.pad(money.formatNumber(150)), "    1.50");
    const Picture centred = Picture::date(Picture::Align::Center);
    // A blank date still fills the ten columns of dd.mm.yyyy.
    EXPECT_EQ(centred.pad(""), std::string(10, ' '));
    EXPECT_EQ(Picture::text(3).pad("abcdef"), "abcdef");  // never cut when shown
}

TEST(NumberPicture, ParseChecksDigitsAndPlaces) {
    const Picture p = Picture::number(7, 2);
    int64_t v = -1;
    // Comma and point both separate decimals, and missing places are filled with zeros: "1234,5"
    // becomes 1234.50, stored as 123450.
    EXPECT_TRUE(p.parseNumber("1234,5", v));
    EXPECT_EQ(v, 123450);
    // Empty input is valid and reads as 0, so success alone does not tell the caller that
    // something was typed.
    EXPECT_TRUE(p.parseNumber("", v));
    EXPECT_EQ(v, 0);
    // The marker has to survive both refusals below.
    v = 42;
    EXPECT_FALSE(p.parseNumber("123456", v));  // six whole digits, five allowed
    EXPECT_FALSE(p.parseNumber("12x", v));
    EXPECT_EQ(v, 42);
    const Picture three = Picture::number(3);
    EXPECT_TRUE(three.parseNumber("138", v));
    EXPECT_EQ(v, 138);
    EXPECT_FALSE(three.parseNumber("1380", v));
    EXPECT_FALSE(three.parseNumber("2.6", v));  // refused, never rounded to 3
    EXPECT_EQ(v, 138);
    // The sign takes no digit place.
    EXPECT_TRUE(three.parseNumber("-12", v));
    EXPECT_EQ(v, -12);
}

TEST(PatternPicture, InsuranceNumberShape) {
    // The outer P letters only enclose the shape. Each # stands for a digit and the other
    // characters are literal, so the width is 11 digits plus two dashes and a space, 14 in all.
    const Picture p = Picture::pattern("P###-###-### ##P");
    ASSERT_EQ(p.kind(), Picture::Kind::Pattern);
    EXPECT_EQ(p.shape(), "###-###-### ##");
    EXPECT_EQ(p.width(), 14);
    EXPECT_EQ(p.digits(), 11);
    // Both stored forms show alike.
    EXPECT_EQ(p.formatText("12345678901"), "123-456-789 01");
    EXPECT_EQ(p.formatText("123-456-789 01      "), "123-456-789 01");
    EXPECT_EQ(p.formatText("                    "), "");
    EXPECT_EQ(p.formatText("1234"), "123-4");  // a short value is shown as far as it goes
}

// stored is null for refused input and must not be read unless ok is true.
struct PatternCase {
    const char* typed;
    bool ok;
    const char* stored;
};

TEST(PatternPicture, ParseTable) {
    const Picture p = Picture::pattern("P###-###-### ##P");
    // The digits may come bare or with the separators of the pattern, and the separators are put
    // back for storing. Separators alone count as empty input. Other separators are refused even
    // where the number of digits is right.
    const PatternCase cases[] = {
        {"12345678901", true, "123-456-789 01"},
        {"123-456-789 01", true, "123-456-789 01"},
        {"  123-456-789 01  ", true, "123-456-789 01"},
        {"", true, ""},
        {"   -   -       ", true, ""},
        {"1234567890", false, nullptr},    // a digit short
        {"123456789012", false, nullptr},  // a digit too many
        {"123-456-78a 01", false, nullptr},
        {"123#456#789 01", false, nullptr},
        {"123/456/789 01", false, nullptr},
    };
    for (const auto& c : cases) {
        std::string stored = "untouched";
        EXPECT_EQ(p.parseText(c.typed, stored), c.ok) << c.typed;
        // Tests ok first, so the null pointer of a refused row is never turned into a string.
        EXPECT_EQ(stored, c.ok ? c.stored : "untouched") << c.typed;
    }
    std::string digits;
    // The third argument asks for the digits alone, without the separators.
    ASSERT_TRUE(p.parseText("123-456-789 01", digits, true));
    EXPECT_EQ(digits, "12345678901");
}

// With no # between the P letters there is nothing to fill in, so the result is a text picture as
// wide as the literal "abc".
TEST(PatternPicture, PatternWithoutDigitsIsAText) {
    const Picture p = Picture::pattern("PabcP");
    EXPECT_EQ(p.kind(), Picture::Kind::Text);
    EXPECT_EQ(p.width(), 3);
}

TEST(TextPicture, RefusesTooLongInputInsteadOfCutting) {
    const Picture p = Picture::text(5);
    std::string s = "keep";
    // The limit counts bytes, and in code page 1251 each letter is one byte, so six letters exceed
    // five.
    EXPECT_FALSE(p.parseText("\xC8\xE2\xE0\xED\xEE\xE2", s));  // six letters of 1251
    EXPECT_EQ(s, "keep");
    // Trailing spaces go before the length is checked: seven bytes are given, four remain, and
    // these fit.
    EXPECT_TRUE(p.parseText("\xC8\xE2\xE0\xED   ", s));
    EXPECT_EQ(s, "\xC8\xE2\xE0\xED");
    EXPECT_EQ(p.formatText("ab   "), "ab");
    EXPECT_EQ(p.formatText("abcdefgh"), "abcde");  // a column shows the first characters
    // The cut comes first and the trimming second: five characters give "abcd ", which then loses
    // its space.
    EXPECT_EQ(p.formatText("abcd  fgh"), "abcd");
    // A text picture made without a width sets no limit.
    EXPECT_EQ(Picture::text().formatText("any length at all  "), "any length at all");
}

// --- Times ------------------------------------------------------------------

TEST(TimePicture, ParseAndFormatTable) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;  // formatTime of what was read
    };
    // Hours and minutes are required; seconds may be missing, but hundredths are taken only after
    // seconds, so "12:30.5" fails. A third digit after the point is refused, not rounded. Blank
    // text succeeds as no time and is shown blank.
    const Case cases[] = {
        {"13:05:07.25", true, "13:05:07.25"}, {"8:30", true, "08:30:00.00"},
        {" 08:30:15 ", true, "08:30:15.00"},  {"23:59:59.99", true, "23:59:59.99"},
        {"", true, ""},                       {"   ", true, ""},
        {"24:00", false, ""},                 {"12:60", false, ""},
        {"12", false, ""},                    {"12:30:61", false, ""},
        {"12:30:00.100", false, ""},          {"1:2:3:4", false, ""},
        {"12-30", false, ""},                 {"ab:cd", false, ""},
        {"123:00", false, ""},                {"12:30.5", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A recognisable value, so that any part written by a failed parse is noticed.
        TimeParts t{1, 2, 3, 4};
        ASSERT_EQ(parseTime(c.text, t), c.ok);
        if (c.ok) {
            EXPECT_EQ(formatTime(t), c.shown);
        } else {
            EXPECT_EQ(t, (TimeParts{1, 2, 3, 4})) << "unchanged on error";
        }
    }
}

TEST(TimePicture, StoredFormIsHundredthsSecondsMinutesHours) {
    uint8_t bytes[4] = {};
    // The parts are given from hours down to hundredths, but the bytes are stored in the opposite
    // order: 13:05:07.25 becomes 25, 7, 5, 13.
    writeTime(bytes, TimeParts{13, 5, 7, 25});
    EXPECT_EQ(bytes[0], 25);
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(bytes[2], 5);
    EXPECT_EQ(bytes[3], 13);
    EXPECT_EQ(formatTime(readTime(bytes)), "13:05:07.25");
    // Four zero bytes mean no time, so they show as blank and not as 00:00:00.00.
    const uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_TRUE(readTime(none).empty());
    EXPECT_EQ(formatTime(readTime(none)), "");
}

// --- Number entries ------------------------------------------------------------

// The range a number entry of a field type takes, and the words the range
// message uses for it.
TEST(NumberRange, TextNamesTheBoundsOfEveryNumericType) {
    struct Case {
        const char* what;
        NumberRange range;
        const char* text;
    };
    // ofDigits(5, 2) allows 99999 hundredths either way, thus 999.99. within keeps the part common
    // to both ranges and the finer places: four digits with two places, cut to 0..255, give 0.00
    // to 99.99. The number of places also sets how the bounds are written.
    const Case cases[] = {
        {"BYTE", NumberRange::of(0, 255), "0 and 255"},
        {"SHORT", NumberRange::of(-32768, 32767), "-32768 and 32767"},
        {"USHORT", NumberRange::of(0, 65535), "0 and 65535"},
        {"LONG", NumberRange::of(-2147483648LL, 2147483647LL), "-2147483648 and 2147483647"},
        {"ULONG", NumberRange::of(0, 4294967295LL), "0 and 4294967295"},
        {"DECIMAL(5,2)", NumberRange::ofDigits(5, 2), "-999.99 and 999.99"},
        {"DECIMAL(7,0)", NumberRange::ofDigits(7), "-9999999 and 9999999"},
        {"DECIMAL(3,3)", NumberRange::ofDigits(3, 3), "-0.999 and 0.999"},
        {"2 digits on a BYTE", NumberRange::ofDigits(2).within(NumberRange::of(0, 255)), "0 and 99"},
        {"unsigned 3 digits", NumberRange::ofDigits(3, 0, false), "0 and 999"},
        {"1..99", NumberRange::of(1, 99), "1 and 99"},
        {"2 places on a BYTE", NumberRange::ofDigits(4, 2).within(NumberRange::of(0, 255)), "0.00 and 99.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.range.text(), c.text);
    }
}

// With fewer places a bound must not step outside the original range: -9.95 becomes -9, because
// -10 would lie below it, and 0.05 becomes 0. More places scale exactly, so -995 turns into -9950.
TEST(NumberRange, OtherPlacesMoveBoundsInwards) {
    const NumberRange r = NumberRange::of(-995, 5, 2);  // -9.95 .. 0.05
    const NumberRange whole = r.at(0);
    EXPECT_EQ(whole.lowest, -9);
    EXPECT_EQ(whole.highest, 0);
    const NumberRange finer = r.at(3);
    EXPECT_EQ(finer.lowest, -9950);
    EXPECT_EQ(finer.highest, 50);
    // Ranges that do not meet allow nothing.
    const NumberRange none = NumberRange::of(10, 20).within(NumberRange::of(30, 40));
    EXPECT_GT(none.lowest, none.highest);
    EXPECT_FALSE(none.contains(15));
    EXPECT_FALSE(none.contains(35));
    // Scaling a range at the limits holds them instead of wrapping round.
    const NumberRange wide = NumberRange::ofDigits(18).at(5);
    EXPECT_GT(wide.highest, 0);
    EXPECT_LT(wide.lowest, 0);
    EXPECT_EQ(NumberRange::ofDigits(2).wholeDigits(), 2);
    EXPECT_EQ(NumberRange::ofDigits(5, 2).wholeDigits(), 3);
    // Whole digits follow from the bound itself here: 255 has three.
    EXPECT_EQ(NumberRange::of(0, 255).wholeDigits(), 3);
}

TEST(NumberEntry, ReadTable) {
    const NumberRange rates = NumberRange::ofDigits(2).within(NumberRange::of(0, 255));  // 0..99
    const NumberRange row = NumberRange::of(1, 99);
    const NumberRange money = NumberRange::ofDigits(5, 2);  // -999.99..999.99
    struct Case {
        const char* typed;
        const NumberRange* range;
        NumberEntry result;
        int64_t scaled;
    };
    // Empty text reads as 0 and still has to lie in the range, so it is Empty for 0..99 but
    // OutOfRange for 1..99. Surplus places are allowed if they are zeros, as in "1.250". Where
    // both faults apply, places are reported before range, as "-999.999" shows. Twenty digits
    // overflow 64 bits and must come out as OutOfRange, not as a wrapped number.
    const Case cases[] = {
        {"12", &rates, NumberEntry::Ok, 12},
        {" 7 ", &rates, NumberEntry::Ok, 7},
        {"007", &rates, NumberEntry::Ok, 7},
        {"+5", &rates, NumberEntry::Ok, 5},
        {"-0", &rates, NumberEntry::Ok, 0},
        {"", &rates, NumberEntry::Empty, 0},
        {"  ", &rates, NumberEntry::Empty, 0},
        // Never rounded: a fraction in a whole-number entry is refused.
        {"2,5", &rates, NumberEntry::TooManyPlaces, 0},
        {"0,5", &rates, NumberEntry::TooManyPlaces, 0},
        {"2.4", &rates, NumberEntry::TooManyPlaces, 0},
        {"2,0", &rates, NumberEntry::Ok, 2},  // zeros lose nothing
        {"-5", &rates, NumberEntry::OutOfRange, 0},
        {"100", &rates, NumberEntry::OutOfRange, 0},
        {"ab", &rates, NumberEntry::NotANumber, 0},
        {"5a", &rates, NumberEntry::NotANumber, 0},
        {"--5", &rates, NumberEntry::NotANumber, 0},
        {"5-", &rates, NumberEntry::NotANumber, 0},
        {"-", &rates, NumberEntry::NotANumber, 0},
        {".", &rates, NumberEntry::NotANumber, 0},
        {"1 2", &rates, NumberEntry::NotANumber, 0},
        {"0", &row, NumberEntry::OutOfRange, 0},
        {"", &row, NumberEntry::OutOfRange, 0},
        {"1", &row, NumberEntry::Ok, 1},
        {"1,25", &money, NumberEntry::Ok, 125},
        {"-1.5", &money, NumberEntry::Ok, -150},
        {"1.250", &money, NumberEntry::Ok, 125},
        {"1.255", &money, NumberEntry::TooManyPlaces, 0},
        {"999.99", &money, NumberEntry::Ok, 99999},
        {"1000", &money, NumberEntry::OutOfRange, 0},
        {"-999.999", &money, NumberEntry::TooManyPlaces, 0},
        {"1.2.3", &money, NumberEntry::NotANumber, 0},
        {"12345678901234567890", &money, NumberEntry::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\" in " + c.range->text());
        int64_t v = 4242;
        EXPECT_EQ(readNumberEntry(c.typed, *c.range, v), c.result);
        // Empty is a success too and writes 0; the other results must leave v alone.
        if (c.result == NumberEntry::Ok || c.result == NumberEntry::Empty) {
            EXPECT_EQ(v, c.scaled);
        } else {
            EXPECT_EQ(v, 4242) << "unchanged on error";
        }
    }
}

// Invalid refuses the key, Intermediate lets the user go on typing, and Acceptable could be read
// as it stands.
TEST(NumberEntry, StateWhileTyping) {
    const NumberRange rates = NumberRange::ofDigits(2, 0, false);  // 0..99
    const NumberRange row = NumberRange::of(0, 138);
    const NumberRange fromOne = NumberRange::of(1, 99);
    const NumberRange money = NumberRange::ofDigits(5, 2);
    struct Case {
        const char* typed;
        const NumberRange* range;
        EntryState state;
    };
    // While typing, the digit count decides what is refused, and the bound only what is complete:
    // for 0..138, "150" has three digits and stays Intermediate, while "1381" has one too many.
    // Typing is stricter than reading a finished entry, which takes "+5" and outer spaces.
    const Case cases[] = {
        {"", &rates, EntryState::Acceptable},
        {"5", &rates, EntryState::Acceptable},
        {"99", &rates, EntryState::Acceptable},
        {"100", &rates, EntryState::Invalid},  // a third digit the field cannot hold
        {"-", &rates, EntryState::Invalid},    // no negatives: no sign
        {"-5", &rates, EntryState::Invalid},
        {"2,", &rates, EntryState::Invalid},   // no places: no separator
        {"2,5", &rates, EntryState::Invalid},
        {"a", &rates, EntryState::Invalid},
        {"5a", &rates, EntryState::Invalid},
        {"+5", &rates, EntryState::Invalid},
        {" 5", &rates, EntryState::Invalid},
        {"150", &row, EntryState::Intermediate},  // three digits, beyond the bound
        {"138", &row, EntryState::Acceptable},
        {"1381", &row, EntryState::Invalid},
        {"", &fromOne, EntryState::Intermediate},
        {"0", &fromOne, EntryState::Intermediate},
        {"-", &money, EntryState::Intermediate},
        {"-1", &money, EntryState::Acceptable},
        {"1,", &money, EntryState::Acceptable},
        {",5", &money, EntryState::Acceptable},
        {".", &money, EntryState::Intermediate},
        {"1,25", &money, EntryState::Acceptable},
        {"1,255", &money, EntryState::Invalid},
        {"1,2,", &money, EntryState::Invalid},
        {"9999", &money, EntryState::Invalid},
        {"-1-", &money, EntryState::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\" in " + c.range->text());
        EXPECT_EQ(numberEntryState(c.typed, *c.range), c.state);
    }
}

namespace {
// Types keys one by one at the end of a date entry as a line edit with the
// validator would: a refused key leaves the text as it was.
std::string typeDate(std::string_view keys, EntryState& last) {
    std::string text;
    last = EntryState::Acceptable;
    for (char k : keys) {
        std::string next = text + k;
        // The cursor is passed by reference along with the text: an inserted point makes the text
        // longer, and the cursor has to move with it.
        int cursor = int(next.size());
        const EntryState s = dateEntryState(next, cursor);
        // Skipping keeps both text and last from the latest accepted key, so the state returned
        // always belongs to the text returned.
        if (s == EntryState::Invalid) continue;
        EXPECT_EQ(cursor, int(next.size())) << "the cursor stays at the end";
        text = next;
        last = s;
    }
    return text;
}
}  // namespace

TEST(DateEntry, TypingTable) {
    struct Case {
        const char* keys;
        const char* shown;
        EntryState state;
    };
    // A point is put in when the next digit needs it, so "0503" gives "05.03" with no point at the
    // end. A key that rules out any valid day or month is refused at once: after "13.1" a 3 would
    // make month 13. A day that fails only against month or year, such as 31.02, stays
    // Intermediate so that it can still be corrected.
    const Case cases[] = {
        {"05032002", "05.03.2002", EntryState::Acceptable},  // the points come by themselves
        {"05.03.2002", "05.03.2002", EntryState::Acceptable},
        {"5.3.2002", "5.3.2002", EntryState::Acceptable},
        {"1/2/2003", "1.2.2003", EntryState::Acceptable},
        {"1,2-2003", "1.2.2003", EntryState::Acceptable},
        {"", "", EntryState::Acceptable},  // no date
        {"0503", "05.03", EntryState::Intermediate},
        {"31022002", "31.02.2002", EntryState::Intermediate},  // no such day: refused on save
        {"29022001", "29.02.2001", EntryState::Intermediate},
        {"29022000", "29.02.2000", EntryState::Acceptable},
        {"05031799", "05.03.1799", EntryState::Intermediate},
        {"ab", "", EntryState::Acceptable},           // letters are refused
        {"0a5b0c3d2e0f0g2", "05.03.2002", EntryState::Acceptable},
        {"45", "4", EntryState::Intermediate},        // no day 45
        {"00", "0", EntryState::Intermediate},
        {"0.", "0", EntryState::Intermediate},
        {"1313", "13.1", EntryState::Intermediate},   // no month 13
        {"05.00", "05.0", EntryState::Intermediate},
        {"0503200212", "05.03.2002", EntryState::Acceptable},  // the year has four digits
        {"05..", "05.", EntryState::Intermediate},
        {".", "", EntryState::Acceptable},
        {"5.3.20021", "5.3.2002", EntryState::Acceptable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EntryState s{};
        EXPECT_EQ(typeDate(c.keys, s), c.shown);
        EXPECT_EQ(s, c.state);
    }
}

TEST(DateEntry, PastedTexts) {
    struct Case {
        const char* text;
        EntryState state;
        const char* after;
    };
    // Pasted separators are still turned into points, but bare digits stay bare. The after text
    // counts only for rows that are not Invalid.
    const Case cases[] = {
        {"05032002", EntryState::Acceptable, "05032002"},  // the eight digits alone
        {"0503", EntryState::Intermediate, "0503"},
        {"050320021", EntryState::Invalid, "050320021"},
        {"05/03/2002", EntryState::Acceptable, "05.03.2002"},
        {"05.03.2002.", EntryState::Invalid, "05.03.2002."},
        {"5 марта", EntryState::Invalid, "5 марта"},
        {"32.01.2002", EntryState::Invalid, "32.01.2002"},
        {"01.13.2002", EntryState::Invalid, "01.13.2002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        int cursor = 0;  // pasted with the cursor elsewhere: no point put in
        EXPECT_EQ(dateEntryState(text, cursor), c.state);
        if (c.state != EntryState::Invalid) {
            EXPECT_EQ(text, c.after);
        }
    }
}

TEST(TrimSpaces, DropsLeadingSpacesAndTrailingPadding) {
    // Just the space character is dropped in front, so the leading tab stays, as do the spaces
    // between words.
    const std::pair<const char*, const char*> cases[] = {
        {"  ab  ", "ab"}, {"ab", "ab"}, {"", ""}, {"   ", ""}, {" a b ", "a b"}, {"\tab", "\tab"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(trimSpaces(in), out);
    }
    // The explicit length carries the two NULs into the view; trailing NUL bytes count as padding
    // just like spaces.
    EXPECT_EQ(trimSpaces(std::string_view("ab \0\0", 5)), "ab");
}
