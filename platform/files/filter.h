#pragma once
// Filter expressions of the lists and reports, such as "(KAR:data_uvol='')",
// "(TRU:num=numg)" or "(KAR:str>=04 and KAR:str<=82 and KAR:datap<=d)".
//
// The language: parentheses; NOT (also written ~) , AND, OR; the comparisons
// = ~= <> < <= > >= (=< and => too); text literals in single quotes (a quote
// inside is doubled); number literals; names of fields (PREFIX:NAME) and of
// bound program variables, in any letter case. Dates compare as day numbers
// and the empty text '' stands for "no date" (day 0) when compared with a
// date. A text compared with a number is read as a number; two texts compare
// byte by byte (code page 1251) with trailing spaces ignored.
//
// An expression is compiled once against its bindings, which turn each name
// into a slot; evaluation then asks the bindings for the slot's current value.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvala::files {

struct FilterValue {
    enum class Kind : uint8_t { Text, Number, Date };
    Kind kind = Kind::Text;
    std::string text;    // Text: code page 1251 bytes
    double number = 0;   // Number; Date: the day number (0 = no date)

    static FilterValue ofText(std::string t) { return {Kind::Text, std::move(t), 0}; }
    static FilterValue ofNumber(double n) { return {Kind::Number, {}, n}; }
    static FilterValue ofDate(int32_t day) { return {Kind::Date, {}, double(day)}; }
};

// What the names of an expression stand for.
class FilterBindings {
public:
    virtual ~FilterBindings() = default;
    // The slot of a name (given as written), or -1 when the name is unknown.
    virtual int resolve(std::string_view name) const = 0;
    // The current value of a slot returned by resolve.
    virtual FilterValue value(int slot) const = 0;
};

class Filter {
public:
    Filter();
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    // Compiles text. On a malformed expression returns false and sets error
    // to a description with the column where it went wrong. An empty or
    // all-space text compiles to a filter that is always true.
    bool compile(std::string_view text, const FilterBindings& bindings, std::string* error);

    bool empty() const;  // always true
    // Evaluates with the bindings' current values. A filter that failed to
    // compile (or was never compiled) is always true.
    bool evaluate(const FilterBindings& bindings) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

// Reads a date written dd.mm.yyyy (also d.m.yyyy) as a day number; 0 when the
// text is not such a valid date.
int32_t filterTextToDay(std::string_view text);

}  // namespace norvala::files
