#include "base/picture.h"

#include <gtest/gtest.h>

#include "base/values.h"

using namespace norvala;

TEST(DatePicture, FormatsDdMmYyyyAndBlankForNoDate) {
    EXPECT_EQ(formatDate(dayNumber(5, 3, 2002)), "05.03.2002");
    EXPECT_EQ(formatDate(dayNumber(29, 12, 1800)), "29.12.1800");
    EXPECT_EQ(formatDate(kLastDay), "31.12.9999");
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
        int32_t day = 777;
        EXPECT_EQ(parseDate(c.text, day), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(day, c.d ? dayNumber(c.d, c.m, c.y) : 0) << c.text;
        } else {
            EXPECT_EQ(day, 777) << c.text << ": unchanged on error";
        }
    }
}

TEST(DatePicture, RoundTripsThroughTheText) {
    for (int32_t n : {1, 4, 36524, 73000, 1000000, kLastDay}) {
        int32_t back = 0;
        ASSERT_TRUE(parseDate(formatDate(n), back)) << n;
        EXPECT_EQ(back, n);
    }
}

struct NumberCase {
    int digits, places;
    bool blank;
    int64_t scaled;
    const char* shown;
};

TEST(NumberPicture, FormatTable) {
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
    EXPECT_EQ(money.width(), 8);
    EXPECT_EQ(money.pad(money.formatNumber(150)), "    1.50");
    const Picture centred = Picture::date(Picture::Align::Center);
    EXPECT_EQ(centred.pad(""), std::string(10, ' '));
    EXPECT_EQ(Picture::text(3).pad("abcdef"), "abcdef");  // never cut when shown
}

TEST(NumberPicture, ParseChecksDigitsAndPlaces) {
    const Picture p = Picture::number(7, 2);
    int64_t v = -1;
    EXPECT_TRUE(p.parseNumber("1234,5", v));
    EXPECT_EQ(v, 123450);
    EXPECT_TRUE(p.parseNumber("", v));
    EXPECT_EQ(v, 0);
    v = 42;
    EXPECT_FALSE(p.parseNumber("123456", v));  // six whole digits, five allowed
    EXPECT_FALSE(p.parseNumber("12x", v));
    EXPECT_EQ(v, 42);
    const Picture three = Picture::number(3);
    EXPECT_TRUE(three.parseNumber("138", v));
    EXPECT_EQ(v, 138);
    EXPECT_FALSE(three.parseNumber("1380", v));
    EXPECT_TRUE(three.parseNumber("2.6", v));  // rounds to a whole number
    EXPECT_EQ(v, 3);
}

TEST(PatternPicture, InsuranceNumberShape) {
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

struct PatternCase {
    const char* typed;
    bool ok;
    const char* stored;
};

TEST(PatternPicture, ParseTable) {
    const Picture p = Picture::pattern("P###-###-### ##P");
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
        EXPECT_EQ(stored, c.ok ? c.stored : "untouched") << c.typed;
    }
    std::string digits;
    ASSERT_TRUE(p.parseText("123-456-789 01", digits, true));
    EXPECT_EQ(digits, "12345678901");
}

TEST(PatternPicture, PatternWithoutDigitsIsAText) {
    const Picture p = Picture::pattern("PabcP");
    EXPECT_EQ(p.kind(), Picture::Kind::Text);
    EXPECT_EQ(p.width(), 3);
}

TEST(TextPicture, RefusesTooLongInputInsteadOfCutting) {
    const Picture p = Picture::text(5);
    std::string s = "keep";
    EXPECT_FALSE(p.parseText("\xC8\xE2\xE0\xED\xEE\xE2", s));  // six letters of 1251
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(p.parseText("\xC8\xE2\xE0\xED   ", s));
    EXPECT_EQ(s, "\xC8\xE2\xE0\xED");
    EXPECT_EQ(p.formatText("ab   "), "ab");
    EXPECT_EQ(p.formatText("abcdefgh"), "abcde");  // a column shows the first characters
    EXPECT_EQ(p.formatText("abcd  fgh"), "abcd");
    EXPECT_EQ(Picture::text().formatText("any length at all  "), "any length at all");
}
