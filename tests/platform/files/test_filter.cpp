/*
 * Checks how filter expressions are compiled and evaluated: comparisons of dates, numbers and
 * texts, joined conditions, dates given as text, and the rejection of malformed input. A test puts
 * values into the bindings, compiles the expression against them and evaluates it with the same
 * object. Names are turned into slot numbers by the bindings, and values are fetched by slot, so a
 * slot number has to keep its meaning between the two steps.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/files/filter.h"

using norvala::files::Filter;
using norvala::files::FilterBindings;
using norvala::files::FilterValue;

namespace {

// Names bound to values by upper-cased name, as the file layer binds fields
// and program variables.
class MapBindings : public FilterBindings {
public:
    // The index in this vector is the slot number handed out by resolve.
    std::vector<std::pair<std::string, FilterValue>> slots;

    // The name must be given in upper case, since resolve folds only the name it is asked for. An
    // existing name is overwritten in place, which keeps its slot number.
    void set(const std::string& name, FilterValue v) {
        for (auto& [n, val] : slots)
            if (n == name) {
                val = std::move(v);
                return;
            }
        slots.emplace_back(name, std::move(v));
    }
    int resolve(std::string_view name) const override {
        std::string up;
        // The cast matters for bytes above 0x7F: std::toupper is undefined for negative values
        // other than EOF.
        for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].first == up) return static_cast<int>(i);
        return -1;
    }
    // There is no range check: the slot must come from a successful resolve, not be its -1.
    FilterValue value(int slot) const override { return slots[static_cast<size_t>(slot)].second; }
};

bool run(const std::string& expr, const MapBindings& b) {
    Filter f;
    std::string error;
    // A failed compile marks the test as failed but doesn't stop it; the evaluation below still
    // runs.
    EXPECT_TRUE(f.compile(expr, b, &error)) << expr << ": " << error;
    return f.evaluate(b);
}

}  // namespace

// Day 0 is the empty date and equals the empty text; 73000 is a real date and differs from it.
// Both ~= and <> mean "not equal".
TEST(Filter, DismissalDateAgainstEmptyText) {
    MapBindings b;
    b.set("KAR:DATA_UVOL", FilterValue::ofDate(0));
    EXPECT_TRUE(run("(KAR:data_uvol='')", b));
    EXPECT_FALSE(run("(KAR:data_uvol~='')", b));
    b.set("KAR:DATA_UVOL", FilterValue::ofDate(73000));
    EXPECT_FALSE(run("(KAR:data_uvol='')", b));
    EXPECT_TRUE(run("(KAR:data_uvol~='')", b));
    EXPECT_TRUE(run("(KAR:DATA_UVOL<>'')", b));
}

TEST(Filter, FieldAgainstProgramVariable) {
    MapBindings b;
    b.set("TRU:NUM", FilterValue::ofNumber(1234567));
    b.set("NUMG", FilterValue::ofNumber(1234567));
    EXPECT_TRUE(run("(TRU:num=numg)", b));
    b.set("NUMG", FilterValue::ofNumber(7));
    EXPECT_FALSE(run("(TRU:num=numg)", b));
}

TEST(Filter, OverdueListExpression) {
    // The expression also covers loose spelling: a keyword right after a closing quote, mixed case
    // in names and a number with a leading zero. The three dates are joined by "or", so one of
    // them on or before D is enough.
    const std::string expr =
        "(KAR:data_uvol=''and((KAR:str>=04 and KAR:str<=82)or(KAR:str>=96 and KAR:str<=132))"
        "and KAR:sovmestitel=0 and(KAR:datap<=d or KAR:datas<=d or KAR:dataa<=d))";
    struct Case {
        int32_t uvol;
        double str;
        double sovm;
        int32_t datap, datas, dataa;
        bool expected;
    };
    // Dates are day numbers, so the cases can be set a day before, on or after this one.
    const int32_t d = 80000;
    const Case cases[] = {
        {0, 10, 0, d - 1, d + 5, d + 5, true},    // training overdue
        {0, 10, 0, d + 1, d + 1, d, true},        // attestation exactly on the day
        {0, 10, 0, d + 1, d + 1, d + 1, false},   // nothing overdue
        {0, 3, 0, 0, 0, 0, false},                // row 3 is no doctor nor middle staff
        {0, 96, 0, 0, 0, 0, true},                // missing dates are overdue
        {0, 132, 0, 0, d + 1, d + 1, true},
        {0, 133, 0, 0, 0, 0, false},
        {0, 50, 1, 0, 0, 0, false},               // part-timer
        {d, 50, 0, 0, 0, 0, false},               // dismissed
    };
    // For str 132 the second range holds and datap 0 <= 80000, so the result is true although the
    // other two dates lie ahead. For 133 neither range holds, and the zero dates no longer matter.
    for (const auto& c : cases) {
        MapBindings b;
        b.set("KAR:DATA_UVOL", FilterValue::ofDate(c.uvol));
        b.set("KAR:STR", FilterValue::ofNumber(c.str));
        b.set("KAR:SOVMESTITEL", FilterValue::ofNumber(c.sovm));
        b.set("KAR:DATAP", FilterValue::ofDate(c.datap));
        b.set("KAR:DATAS", FilterValue::ofDate(c.datas));
        b.set("KAR:DATAA", FilterValue::ofDate(c.dataa));
        b.set("D", FilterValue::ofDate(d));
        EXPECT_EQ(run(expr, b), c.expected) << c.str << " " << c.datap;
    }
}

TEST(Filter, TextsCompareWithoutTrailingSpaces) {
    MapBindings b;
    b.set("GRA:GRAGD", FilterValue::ofText("\xD0\xEE\xF1\xF1\xE8\xFF    "));  // "Россия" in 1251
    EXPECT_TRUE(run("GRA:GRAGD='\xD0\xEE\xF1\xF1\xE8\xFF'", b));
    // 0xD0 has to rank above 'A' (0x41); compared as signed char it would be negative and come out
    // below.
    EXPECT_TRUE(run("GRA:GRAGD>'A'", b));
    EXPECT_FALSE(run("GRA:GRAGD=''", b));
    b.set("GRA:GRAGD", FilterValue::ofText("     "));
    EXPECT_TRUE(run("GRA:GRAGD=''", b));
    // A doubled quote inside a text stands for one quote.
    EXPECT_TRUE(run("'it''s'='it''s'", b));
}

TEST(Filter, DatesAgainstDateTextAndPrecedence) {
    MapBindings b;
    b.set("ATT:DATAD", FilterValue::ofDate(norvala::files::filterTextToDay("05.03.2002")));
    EXPECT_TRUE(run("ATT:DATAD='05.03.2002'", b));
    // The right-hand texts are compared as dates, not character by character: as plain text
    // "05.03.2002" would sort before "4.3.2002" and the second half would fail.
    EXPECT_TRUE(run("ATT:DATAD<'06.03.2002' AND ATT:DATAD>'4.3.2002'", b));
    EXPECT_TRUE(run("not ATT:DATAD='' or 1=2 and 1=1", b));
    EXPECT_FALSE(run("~(ATT:DATAD~='')", b));
    // An empty expression filters nothing out.
    EXPECT_TRUE(run("", b));
}

TEST(Filter, DayNumbersOfDateTexts) {
    EXPECT_EQ(norvala::files::filterTextToDay("01.01.1801"), 4);
    EXPECT_EQ(norvala::files::filterTextToDay("31.12.9999"), 2994626);
    // A day that doesn't exist, a two-digit year and a text that is no date all give 0, the same
    // number as the empty date.
    EXPECT_EQ(norvala::files::filterTextToDay("31.02.2002"), 0);
    EXPECT_EQ(norvala::files::filterTextToDay("1.1.02"), 0);
    EXPECT_EQ(norvala::files::filterTextToDay("abc"), 0);
}

TEST(Filter, MalformedExpressionsAreErrorsNotCrashes) {
    MapBindings b;
    b.set("KAR:NUM", FilterValue::ofNumber(1));
    const char* bad[] = {"(KAR:num=1",   "KAR:num=",      "KAR:nosuch=1", "'open",
                         "KAR:num=1)",   "KAR:num = = 1", "and",          "((((",
                         "KAR:num=1 or", "#",             "-"};
    // Nesting this deep must end in an ordinary error; a parser that recursed for each sign
    // without a limit could exhaust the stack.
    const std::string deep(100000, '(');
    const std::string tilde(100000, '~');
    std::vector<std::string> all(std::begin(bad), std::end(bad));
    all.push_back(deep + "1=1");
    all.push_back(tilde + "1=1");
    for (const std::string& e : all) {
        Filter f;
        std::string error;
        EXPECT_FALSE(f.compile(e, b, &error)) << e;
        EXPECT_NE(error.find("column"), std::string::npos) << e;
        EXPECT_TRUE(f.evaluate(b));  // a failed filter lets everything through
    }
}
