/*
 * Compiles a filter text into a tree of nodes and evaluates that tree against current values. The
 * parser descends from OR through AND, NOT and comparisons to single operands, and that call order
 * gives the operators their binding strength. Names become slot numbers while parsing; the tree
 * keeps neither the text nor the bindings, so evaluation needs bindings whose slots mean the same
 * as at compile time. During evaluation evalBool works out conditions and eval works out values,
 * each handing the other the node kinds it does not handle itself.
 */
#include "platform/files/filter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/values.h"

namespace norvala::files {

namespace {

enum class Op : uint8_t { Const, Slot, Not, And, Or, Eq, Ne, Lt, Le, Gt, Ge };

// The colon makes TRU:num a single name, and bytes from 0x80 up admit letters outside ASCII.
// word() uses the same test to find the end of an operator, so NOTE is not taken for NOT.
bool isNameChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c >= 0x80;
}


// A text read as a number: leading and trailing spaces ignored, an empty
// text is 0, and reading stops at the first character that is no part of a
// number (as the classic expression languages do).
double textToNumber(std::string_view s) {
    s = trimSpaces(s);
    // strtod stops at a terminating zero, which a string_view does not promise, hence the copy.
    std::string buf(s);
    return std::strtod(buf.c_str(), nullptr);
}

}  // namespace

// op decides which members count: Const uses constant, Slot uses slot, Not uses left alone, and
// the other operators use both children.
struct Filter::Node {
    Op op = Op::Const;
    FilterValue constant;
    int slot = -1;
    std::unique_ptr<Node> left, right;
};

namespace {

using Node = Filter::Node;

class Parser {
public:
    Parser(std::string_view text, const FilterBindings& b) : s_(text), b_(b) {}

    // The whole text has to be used up: for "1=1)" the comparison parses, the ")" is left over,
    // and the text is rejected at column 4. error may be null and is written only on failure.
    std::unique_ptr<Node> parse(std::string* error) {
        auto n = parseOr();
        if (n && !failed_) {
            skipSpace();
            if (pos_ < s_.size()) fail("unexpected text");
        }
        if (failed_) {
            if (error) *error = error_;
            return nullptr;
        }
        return n;
    }

private:
    std::string_view s_;
    const FilterBindings& b_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool failed_ = false;

    // Nesting is bounded so that a hostile text cannot exhaust the stack.
    static constexpr int kMaxDepth = 200;
    // Parentheses and negations share this counter. Callers lower it again after the inner part,
    // so it measures nesting and not the total: 200 open levels pass, the 201st fails.
    bool deeper() {
        if (++depth_ > kMaxDepth) {
            fail("expression nested too deeply");
            return false;
        }
        return true;
    }
    std::string error_;

    void fail(const std::string& what) {
        // The first failure wins, because it lies nearest to the cause. The column comes from
        // pos_, so callers that have read ahead set pos_ back to the start of the token before
        // failing.
        if (failed_) return;
        failed_ = true;
        error_ = "Invalid filter expression: " + what + " at column " + std::to_string(pos_ + 1);
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' ||
                                    s_[pos_] == '\n'))
            ++pos_;
    }

    // A word operator (AND, OR, NOT) at the current position, in any case,
    // not followed by a name character.
    bool word(std::string_view w) {
        // w has to be in upper case, as only the text's side is raised. On a mismatch nothing but
        // spaces has been consumed, so the caller can try something else at the same place.
        skipSpace();
        if (pos_ + w.size() > s_.size()) return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != w[i]) return false;
        if (pos_ + w.size() < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_ + w.size()])))
            return false;
        pos_ += w.size();
        return true;
    }

    static std::unique_ptr<Node> binary(Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Each turn of the loop makes the tree so far the left child, so a OR b OR c becomes (a OR b)
    // OR c. Operands come from parseAnd, so a OR b AND c becomes a OR (b AND c).
    std::unique_ptr<Node> parseOr() {
        auto l = parseAnd();
        while (!failed_ && word("OR")) l = binary(Op::Or, std::move(l), parseAnd());
        return failed_ ? nullptr : std::move(l);
    }

    std::unique_ptr<Node> parseAnd() {
        auto l = parseNot();
        while (!failed_ && word("AND")) l = binary(Op::And, std::move(l), parseNot());
        return failed_ ? nullptr : std::move(l);
    }

    std::unique_ptr<Node> parseNot() {
        skipSpace();
        bool negate = false;
        // A ~ directly followed by = is left alone, since ~= is the "not equal" operator.
        if (pos_ < s_.size() && s_[pos_] == '~' && !(pos_ + 1 < s_.size() && s_[pos_ + 1] == '=')) {
            ++pos_;
            negate = true;
        } else if (word("NOT")) {
            negate = true;
        }
        if (negate) {
            if (!deeper()) return nullptr;
            // Recursing here permits NOT NOT x. The chain ends in parseComparison, so NOT a=b
            // negates the whole comparison and not just a.
            auto inner = parseNot();
            --depth_;
            if (failed_) return nullptr;
            return binary(Op::Not, std::move(inner), nullptr);
        }
        return parseComparison();
    }

    bool comparisonOp(Op* op) {
        skipSpace();
        auto at = [&](std::string_view t) {
            if (s_.substr(pos_, t.size()) == t) {
                pos_ += t.size();
                return true;
            }
            return false;
        };
        // The two-character operators must be tried first: otherwise "<=" would match as "<" and
        // leave "=" where an operand is expected.
        if (at("~=") || at("<>")) *op = Op::Ne;
        else if (at("<=") || at("=<")) *op = Op::Le;
        else if (at(">=") || at("=>")) *op = Op::Ge;
        else if (at("=")) *op = Op::Eq;
        else if (at("<")) *op = Op::Lt;
        else if (at(">")) *op = Op::Gt;
        else return false;
        return true;
    }

    std::unique_ptr<Node> parseComparison() {
        auto l = parsePrimary();
        if (failed_) return nullptr;
        Op op;
        // There is one comparison at most per level, so in a=b=c the second = is left over and
        // becomes an error. An operand may be a condition in parentheses, which eval turns into 1
        // or 0.
        if (comparisonOp(&op)) {
            auto r = parsePrimary();
            if (failed_) return nullptr;
            return binary(op, std::move(l), std::move(r));
        }
        return l;
    }

    std::unique_ptr<Node> parsePrimary() {
        skipSpace();
        if (pos_ >= s_.size()) {
            fail("expression ends too early");
            return nullptr;
        }
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '(') {
            ++pos_;
            if (!deeper()) return nullptr;
            auto inner = parseOr();
            --depth_;
            if (failed_) return nullptr;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ')') {
                fail("missing ')'");
                return nullptr;
            }
            ++pos_;
            return inner;
        }
        if (c == '\'' || c == '"') {
            char quote = static_cast<char>(c);
            size_t start = pos_++;
            std::string text;
            for (;;) {
                if (pos_ >= s_.size()) {
                    // Points the error column at the opening quote instead of the end of the text.
                    pos_ = start;
                    fail("text without its closing quote");
                    return nullptr;
                }
                if (s_[pos_] == quote) {
                    // A doubled quote stands for one quote character, so 'it''s' yields it's; a
                    // single one ends the literal.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == quote) {
                        text += quote;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += s_[pos_++];
            }
            auto n = std::make_unique<Node>();
            n->constant = FilterValue::ofText(std::move(text));
            return n;
        }
        // A sign is part of the literal, as the language has no arithmetic. "5." and ".5" are
        // accepted, a lone sign or point is not. Exponents are not scanned, so 1e5 ends after the
        // 1. A name cannot begin with a digit, because this branch comes first.
        if (std::isdigit(c) || c == '.' || c == '-' || c == '+') {
            size_t start = pos_;
            if (c == '-' || c == '+') ++pos_;
            bool digits = false;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                ++pos_;
                digits = true;
            }
            if (pos_ < s_.size() && s_[pos_] == '.') {
                ++pos_;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                    ++pos_;
                    digits = true;
                }
            }
            if (!digits) {
                pos_ = start;
                fail("bad number");
                return nullptr;
            }
            auto n = std::make_unique<Node>();
            n->constant = FilterValue::ofNumber(textToNumber(s_.substr(start, pos_ - start)));
            return n;
        }
        if (isNameChar(c)) {
            size_t start = pos_;
            while (pos_ < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            std::string_view name = s_.substr(start, pos_ - start);
            int slot = b_.resolve(name);
            if (slot < 0) {
                pos_ = start;
                fail("unknown name '" + std::string(name) + "'");
                return nullptr;
            }
            auto n = std::make_unique<Node>();
            n->op = Op::Slot;
            n->slot = slot;
            return n;
        }
        fail("unexpected character");
        return nullptr;
    }
};

// A text counts as true when it holds anything but trailing spaces, so the text '0' is true while
// the number 0 is false.
bool truthy(const FilterValue& v) {
    switch (v.kind) {
    case FilterValue::Kind::Text: return !trimRight(v.text).empty();
    case FilterValue::Kind::Number:
    case FilterValue::Kind::Date: return v.number != 0;
    }
    return false;
}

// Numeric view of a value when the other side is a date or number.
double asNumber(const FilterValue& v, bool otherIsDate) {
    if (v.kind != FilterValue::Kind::Text) return v.number;
    if (otherIsDate) {
        std::string_view t = trimSpaces(v.text);
        if (t.empty()) return 0;
        // A text that is no valid date gives 0 and falls through to the plain number reading.
        // Against a date '05.03.2024' becomes a day number, against a number it reads as 5.03.
        if (int32_t d = filterTextToDay(t)) return d;
    }
    return textToNumber(v.text);
}

int compareValues(const FilterValue& a, const FilterValue& b) {
    using K = FilterValue::Kind;
    // Only two texts compare as texts: '10' sorts before '9' here, while '10' against the number 9
    // is greater.
    if (a.kind == K::Text && b.kind == K::Text) {
        std::string_view x = trimRight(a.text), y = trimRight(b.text);
        int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    double x = asNumber(a, b.kind == K::Date), y = asNumber(b, a.kind == K::Date);
    if (std::isnan(x) || std::isnan(y)) return x == y ? 0 : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

FilterValue eval(const Node& n, const FilterBindings& b);

bool evalBool(const Node& n, const FilterBindings& b) {
    switch (n.op) {
    case Op::Not: return !evalBool(*n.left, b);
    case Op::And: return evalBool(*n.left, b) && evalBool(*n.right, b);
    case Op::Or: return evalBool(*n.left, b) || evalBool(*n.right, b);
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        int c = compareValues(eval(*n.left, b), eval(*n.right, b));
        switch (n.op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Le: return c <= 0;
        case Op::Gt: return c > 0;
        default: return c >= 0;
        }
    }
    case Op::Const:
    // eval answers these two kinds directly and sends the rest back to evalBool, so the mutual
    // recursion always moves down the tree and ends.
    case Op::Slot: return truthy(eval(n, b));
    }
    return false;
}

FilterValue eval(const Node& n, const FilterBindings& b) {
    switch (n.op) {
    case Op::Const: return n.constant;
    case Op::Slot: return b.value(n.slot);
    default: return FilterValue::ofNumber(evalBool(n, b) ? 1 : 0);
    }
}

}  // namespace

// These members are defined here and not in the header because destroying the unique_ptr needs the
// complete Node.
Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

bool Filter::compile(std::string_view text, const FilterBindings& bindings, std::string* error) {
    // The old tree goes first, so a failed compile leaves no earlier condition in force.
    root_.reset();
    if (trimSpaces(text).empty()) return true;
    Parser p(text, bindings);
    root_ = p.parse(error);
    return root_ != nullptr;
}

bool Filter::empty() const { return root_ == nullptr; }

bool Filter::evaluate(const FilterBindings& bindings) const {
    return root_ ? evalBool(*root_, bindings) : true;
}

int32_t filterTextToDay(std::string_view text) {
    text = trimSpaces(text);
    int part[3] = {0, 0, 0};
    int idx = 0, digits = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // Four digits per part at most, which also keeps the accumulated value far from
            // overflow.
            if (++digits > 4) return 0;
            part[idx] = part[idx] * 10 + (ch - '0');
        } else if (ch == '.' && digits > 0 && idx < 2) {
            ++idx;
            digits = 0;
        } else {
            return 0;
        }
    }
    // Exactly two points and a four-digit year are required: "5.3.2024" gives 5, 3 and 2024, while
    // "5.3.24" gives 0.
    if (idx != 2 || digits != 4) return 0;
    return norvala::dayNumber(part[0], part[1], part[2]);
}

}  // namespace norvala::files
