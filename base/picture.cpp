/*
 * Turns day numbers, times and scaled integers into display text and reads typed text back,
 * refusing what does not fit instead of rounding or cutting it. Parsers work on locals and write
 * to the caller's variable only on success. Number input passes through shapeOf, which only counts
 * and collects characters; readNumberEntry and numberEntryState then judge the result against a
 * NumberRange, the first for a finished entry, the second for one still being typed. A Picture
 * comes from one of its static makers and is only read afterwards; it hands dates and typed
 * numbers to the free functions.
 */
#include "base/picture.h"

#include "base/values.h"

#include <algorithm>
#include <cstdio>

namespace norvala {

namespace {
// A plain range test also works for negative char values, which bytes above 127 are where char is
// signed; std::isdigit would need them converted to unsigned char first.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
void put2(std::string& out, int v) {
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}
}  // namespace

std::string formatDate(int32_t dayNo) {
    int d = 0, m = 0, y = 0;
    splitDayNumber(dayNo, d, m, y);
    if (d == 0) return {};
    std::string out;
    out.reserve(10);
    put2(out, d);
    out.push_back('.');
    put2(out, m);
    out.push_back('.');
    put2(out, y / 100);
    put2(out, y % 100);
    return out;
}

bool parseDate(std::string_view text, int32_t& dayNo) {
    text = trimSpaces(text);
    if (text.empty()) {
        dayNo = 0;
        return true;
    }
    int parts[3] = {0, 0, 0};
    // Both tests are needed: "5.3.2002" is eight characters long too, but its points send it to
    // the other branch. In "05032002" the fixed positions give 5, 3 and 2002.
    if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        parts[0] = (text[0] - '0') * 10 + (text[1] - '0');
        parts[1] = (text[2] - '0') * 10 + (text[3] - '0');
        for (int i = 4; i < 8; ++i) parts[2] = parts[2] * 10 + (text[std::size_t(i)] - '0');
    } else {
        // d[d] sep m[m] sep yyyy, one kind of separator throughout.
        std::size_t i = 0;
        char sep = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t start = i;
            while (i < text.size() && isDigit(text[i])) {
                parts[k] = parts[k] * 10 + (text[i] - '0');
                ++i;
                // Gives up at the fifth digit of a part, so a long run of digits cannot overflow
                // the int. The exact lengths are checked below.
                if (i - start > 4) return false;
            }
            const std::size_t len = i - start;
            if (k < 2 ? (len < 1 || len > 2) : len != 4) return false;
            if (k < 2) {
                if (i >= text.size()) return false;
                const char c = text[i];
                if (c != '.' && c != '/' && c != '-') return false;
                if (sep && c != sep) return false;
                sep = c;
                ++i;
            }
        }
        if (i != text.size()) return false;
    }
    // dayNumber answers 0 for a date that does not exist or lies outside the calendar. dayNo is
    // written only after that test, so a refused entry leaves the caller's value alone.
    const int32_t n = dayNumber(parts[0], parts[1], parts[2]);
    if (n == 0) return false;
    dayNo = n;
    return true;
}

// ---------------------------------------------------------------------------
// Times

std::string formatTime(const TimeParts& t) {
    if (t.empty()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hours % 100, t.minutes % 100,
                  t.seconds % 100, t.hundredths % 100);
    return buf;
}

bool parseTime(std::string_view text, TimeParts& time) {
    text = trimSpaces(text);
    if (text.empty()) {
        time = TimeParts{};
        return true;
    }
    int parts[4] = {0, 0, 0, 0};
    const int limits[4] = {24, 60, 60, 100};
    const char seps[3] = {':', ':', '.'};
    std::size_t i = 0;
    int k = 0;
    for (;; ++k) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]) && i - start < 2) {
            parts[k] = parts[k] * 10 + (text[i] - '0');
            ++i;
        }
        // A part without digits fails here, which also refuses a trailing separator: after "8:30:"
        // the next part starts at the end of the text.
        if (i == start || parts[k] >= limits[k]) return false;
        if (i == text.size()) break;
        // k == 3 has to be tested first, since seps has three entries and nothing may follow the
        // hundredths.
        if (k == 3 || text[i] != seps[k]) return false;
        ++i;
    }
    if (k < 1) return false;  // at least hours and minutes
    time.hours = parts[0];
    time.minutes = parts[1];
    time.seconds = parts[2];
    time.hundredths = parts[3];
    return true;
}

// ---------------------------------------------------------------------------
// Number entries

namespace {
// a * 10^n, held at the int64 limits instead of overflowing.
int64_t scaleUp(int64_t a, int n) {
    for (int i = 0; i < n; ++i) {
        // The limit is compared before multiplying, because signed overflow is undefined and could
        // turn a wide bound into a wrong one.
        if (a > INT64_MAX / 10) return INT64_MAX;
        if (a < INT64_MIN / 10) return INT64_MIN;
        a *= 10;
    }
    return a;
}
// a / 10^n rounded towards +infinity (up) or -infinity (down).
int64_t scaleDown(int64_t a, int n, bool up) {
    // Integer division truncates towards zero, so each direction needs a correction for one sign
    // only. With n = 1, 15 gives 2 up and 1 down, while -15 gives -1 up and -2 down.
    const int64_t f = packed::pow10(n);
    int64_t q = a / f;
    const int64_t r = a % f;
    if (r != 0 && up && a > 0) ++q;
    if (r != 0 && !up && a < 0) --q;
    return q;
}
}  // namespace

NumberRange NumberRange::ofDigits(int digits, int places, bool negative) {
    // digits is clamped first because it is the upper bound for places. ofDigits(5, 2) has 99999
    // as its highest value, which stands for 999.99.
    digits = std::clamp(digits, 1, 18);
    places = std::clamp(places, 0, digits);
    NumberRange r;
    r.places = places;
    r.highest = packed::pow10(digits) - 1;
    r.lowest = negative ? -r.highest : 0;
    return r;
}

NumberRange NumberRange::of(int64_t lowest, int64_t highest, int places) {
    NumberRange r;
    r.places = std::clamp(places, 0, 18);
    r.lowest = lowest;
    r.highest = highest;
    return r;
}

NumberRange NumberRange::at(int newPlaces) const {
    newPlaces = std::clamp(newPlaces, 0, 18);
    NumberRange r;
    r.places = newPlaces;
    if (newPlaces >= places) {
        r.lowest = scaleUp(lowest, newPlaces - places);
        r.highest = scaleUp(highest, newPlaces - places);
    } else {
        // The lower bound rounds up and the upper one down. From two places to none, -99999..99999
        // becomes -999..999; rounding outwards would admit 1000.
        r.lowest = scaleDown(lowest, places - newPlaces, true);
        r.highest = scaleDown(highest, places - newPlaces, false);
    }
    return r;
}

NumberRange NumberRange::within(const NumberRange& other) const {
    // Bounds can be compared only in the same unit, so other is converted first: 0..50 without
    // places becomes 0..5000 beside a range of two places.
    const NumberRange o = other.at(places);
    NumberRange r = *this;
    r.lowest = std::max(lowest, o.lowest);
    r.highest = std::min(highest, o.highest);
    return r;
}

int NumberRange::wholeDigits() const {
    auto magnitude = [](int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); };
    // The division drops the digits after the point: a bound of 99999 at two places leaves 999, so
    // three digits. Bounds below one whole unit leave 0, which still counts as one digit.
    uint64_t m = std::max(magnitude(lowest), magnitude(highest)) / uint64_t(packed::pow10(places));
    int n = 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

std::string NumberRange::text() const {
    return packed::toText(lowest, places) + " and " + packed::toText(highest, places);
}

namespace {
// What one pass over the characters found, before any range is applied. Digits past the 18th are
// counted in wholeDigits but not added to whole, so the count must be checked before the value is
// used.
struct NumberShape {
    bool negative = false;
    bool point = false;
    int wholeDigits = 0;  // significant ones: leading zeros do not count
    int anyDigits = 0;
    int fracDigits = 0;   // digits after the point that are not trailing zeros
    int fracTyped = 0;    // all digits after the point
    uint64_t whole = 0;
    std::string frac;
    bool bad = false;     // a character no number holds, or one out of place
};

// Neither trims nor stops at the first problem; it sets bad and goes on. A sign counts only in
// first place, so "1-" is bad. "007,50" gives whole 7, wholeDigits 1, anyDigits 5, frac "5",
// fracDigits 1 and fracTyped 2.
NumberShape shapeOf(std::string_view t) {
    NumberShape s;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        s.negative = t[i] == '-';
        ++i;
    }
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' || c == ',') {
            if (s.point) s.bad = true;
            s.point = true;
        } else if (isDigit(c)) {
            ++s.anyDigits;
            if (!s.point) {
                if (s.whole == 0 && c == '0') continue;
                if (++s.wholeDigits <= 18) s.whole = s.whole * 10 + uint64_t(c - '0');
            } else {
                ++s.fracTyped;
                s.frac.push_back(c);
            }
        } else {
            s.bad = true;
        }
    }
    while (!s.frac.empty() && s.frac.back() == '0') s.frac.pop_back();
    s.fracDigits = int(s.frac.size());
    return s;
}
}  // namespace

NumberEntry readNumberEntry(std::string_view typed, const NumberRange& range, int64_t& scaled) {
    const std::string_view t = trimSpaces(typed);
    if (t.empty()) {
        if (!range.contains(0)) return NumberEntry::OutOfRange;
        scaled = 0;
        return NumberEntry::Empty;
    }
    const NumberShape s = shapeOf(t);
    if (s.bad || s.anyDigits == 0) return NumberEntry::NotANumber;
    // Only zeros may follow the places: anything else would be rounded away.
    if (s.fracDigits > range.places) return NumberEntry::TooManyPlaces;
    // At most 18 digits in all keeps the loop below within int64_t. This also turns away an entry
    // whose whole part shapeOf did not collect in full, before s.whole is used.
    if (s.wholeDigits + range.places > 18) return NumberEntry::OutOfRange;
    int64_t v = int64_t(s.whole);
    // Appends the decimals and fills up with zeros to the unit of the range: "2,5" at two places
    // goes 2, 25, 250.
    for (int k = 0; k < range.places; ++k)
        v = v * 10 + (k < s.fracDigits ? s.frac[std::size_t(k)] - '0' : 0);
    if (s.negative) v = -v;
    if (!range.contains(v)) return NumberEntry::OutOfRange;
    scaled = v;
    return NumberEntry::Ok;
}

// Looks at the untrimmed text, so a blank is refused. What further typing cannot cure is Invalid;
// the rest goes to readNumberEntry, where a refusal means only Intermediate. In a range of 10..50,
// "5" is Intermediate, since "50" may follow, and "123" is Invalid for its third digit.
EntryState numberEntryState(std::string_view typed, const NumberRange& range) {
    if (typed.empty()) return range.contains(0) ? EntryState::Acceptable : EntryState::Intermediate;
    const NumberShape s = shapeOf(typed);
    if (s.bad) return EntryState::Invalid;
    if (!typed.empty() && typed.front() == '+') return EntryState::Invalid;
    if (s.negative && !range.allowsNegative()) return EntryState::Invalid;
    if (s.point && range.places == 0) return EntryState::Invalid;
    // Counts every digit typed, unlike readNumberEntry, which ignores trailing zeros: at one place
    // "1.00" is Invalid here but reads as 1.0 there.
    if (s.fracTyped > range.places) return EntryState::Invalid;
    if (s.wholeDigits > range.wholeDigits()) return EntryState::Invalid;
    if (s.anyDigits == 0) return EntryState::Intermediate;
    int64_t v = 0;
    const NumberEntry r = readNumberEntry(typed, range, v);
    return r == NumberEntry::Ok || r == NumberEntry::Empty ? EntryState::Acceptable
                                                           : EntryState::Intermediate;
}

// Edits the caller's text before judging it, so text and cursor may have changed whatever the
// answer. The checks go from the bare digits to the parts between the points, and parseDate
// decides on a complete date.
EntryState dateEntryState(std::string& text, int& cursor) {
    for (char& c : text)
        if (c == ',' || c == '/' || c == '-') c = '.';
    if (text.empty()) return EntryState::Acceptable;
    for (char c : text)
        if (!isDigit(c) && c != '.') return EntryState::Invalid;
    const bool atEnd = cursor == int(text.size());
    // A third digit typed after the day's two: the point goes in before it.
    if (text.find('.') == std::string::npos) {
        // "123" with the cursor at 3 becomes "12.3" with the cursor at 4; the split below then
        // sees two parts.
        if (text.size() == 3 && atEnd) {
            text.insert(2, 1, '.');
            ++cursor;
        } else if (text.size() > 2) {
            // The eight digits alone, pasted at once.
            if (text.size() > 8) return EntryState::Invalid;
            if (text.size() < 8) return EntryState::Intermediate;
            int32_t day = 0;
            return parseDate(text, day) ? EntryState::Acceptable : EntryState::Intermediate;
        }
    }
    std::string parts[3];
    int count = 1;
    for (char c : text) {
        if (c == '.') {
            if (++count > 3) return EntryState::Invalid;
        } else {
            parts[count - 1].push_back(c);
        }
    }
    // The same for the month's two digits.
    if (count == 2 && parts[1].size() == 3 && atEnd) {
        // "05.032" becomes "05.03.2". The parts were split before this insertion, so they and
        // count are adjusted by hand; otherwise the month would still have three digits and be
        // refused.
        text.insert(text.size() - 1, 1, '.');
        ++cursor;
        parts[2] = parts[1].substr(2);
        parts[1].resize(2);
        count = 3;
    }
    auto value = [](const std::string& s) {
        int v = 0;
        for (char c : s) v = v * 10 + (c - '0');
        return v;
    };
    const std::string& d = parts[0];
    const std::string& m = parts[1];
    const std::string& y = parts[2];
    // Lengths are checked before values, so value() converts two digits at most.
    if (d.size() > 2 || m.size() > 2 || y.size() > 4) return EntryState::Invalid;
    if (value(d) > 31 || value(m) > 12) return EntryState::Invalid;
    // A finished day or month (a point after it) is 1 or more.
    if (count > 1 && (d.empty() || value(d) == 0)) return EntryState::Invalid;
    if (count > 2 && (m.empty() || value(m) == 0)) return EntryState::Invalid;
    // A single 0 may still grow into 05, but 00 can no longer become a day. The month follows the
    // same rule.
    if (d.size() == 2 && value(d) == 0) return EntryState::Invalid;
    if (m.size() == 2 && value(m) == 0) return EntryState::Invalid;
    if (count < 3 || y.size() < 4) return EntryState::Intermediate;
    int32_t day = 0;
    return parseDate(text, day) ? EntryState::Acceptable : EntryState::Intermediate;
}

// ---------------------------------------------------------------------------
// Pictures

Picture Picture::text(int width) {
    Picture p;
    p.kind_ = Kind::Text;
    p.width_ = width < 0 ? 0 : width;
    return p;
}

Picture Picture::date(Align align) {
    Picture p;
    p.kind_ = Kind::Date;
    p.align_ = align;
    return p;
}

Picture Picture::number(int digits, int places, bool blankWhenZero, Align align) {
    Picture p;
    p.kind_ = Kind::Number;
    if (digits < 1) digits = 1;
    if (digits > 18) digits = 18;
    if (places < 0) places = 0;
    if (places > digits) places = digits;
    p.digits_ = digits;
    p.places_ = places;
    p.blankWhenZero_ = blankWhenZero;
    p.align_ = align;
    return p;
}

// The P's come off only as a pair, so a lone "P" stays. "P###-###-### ##P" leaves a shape of 14
// characters and digits_ = 11. parseText relies on digits_ being the exact number of # marks.
Picture Picture::pattern(std::string_view pattern) {
    std::string_view shape = pattern;
    if (shape.size() >= 2 && (shape.front() == 'P' || shape.front() == 'p') &&
        (shape.back() == 'P' || shape.back() == 'p'))
        shape = shape.substr(1, shape.size() - 2);
    Picture p;
    if (shape.find('#') == std::string_view::npos) {
        p.kind_ = Kind::Text;
        p.width_ = int(shape.size());
        return p;
    }
    p.kind_ = Kind::Pattern;
    p.shape_ = std::string(shape);
    for (char c : shape) p.digits_ += c == '#';
    return p;
}

int Picture::width() const {
    switch (kind_) {
        case Kind::Date: return 10;
        case Kind::Number: return digits_ + (places_ > 0 ? 1 : 0);
        case Kind::Pattern: return int(shape_.size());
        case Kind::Text: return width_;
    }
    return 0;
}

std::string Picture::formatNumber(int64_t scaled) const {
    if (kind_ != Kind::Number) return packed::toText(scaled, 0);
    if (scaled == 0 && blankWhenZero_) return {};
    // The limit is in scaled units: with 5 digits and 2 places it is 99999, so 100000 (1000.00)
    // shows as six # marks.
    const int64_t limit = packed::pow10(digits_) - 1;
    if (scaled > limit || scaled < -limit) return std::string(std::size_t(width()), '#');
    return packed::toText(scaled, places_);
}

// The norvala:: prefix is needed because the member hides the free function of that name; without
// it this method would call itself.
std::string Picture::formatDate(int32_t dayNo) const { return norvala::formatDate(dayNo); }

std::string Picture::formatText(std::string_view stored) const {
    if (kind_ != Kind::Pattern) {
        // A text picture of a width shows the first `width` characters.
        std::string_view t = trimRight(stored);
        // Trimmed again because the cut may end in spaces: "ab  cd" at width 4 shows as "ab".
        if (width_ > 0 && int(t.size()) > width_) t = trimRight(t.substr(0, std::size_t(width_)));
        return std::string(t);
    }
    // Digits of the stored value, in order; the pattern's own characters
    // (and spaces) are skipped.
    std::string digits;
    for (char c : stored)
        if (isDigit(c)) digits.push_back(c);
    if (digits.empty()) return {};
    std::string out;
    std::size_t next = 0;
    for (char c : shape_) {
        if (c == '#') {
            // "1234" in the shape "###-###-### ##" stops at the fifth # and gives "123-4".
            if (next == digits.size()) break;  // a short value shows as far as it goes
            out.push_back(digits[next++]);
        } else {
            out.push_back(c);
        }
    }
    // Shape characters after the last digit belong to digits not there.
    while (!out.empty() && !isDigit(out.back())) out.pop_back();
    return out;
}

std::string Picture::pad(std::string_view shown) const {
    const int w = width();
    if (w <= 0 || int(shown.size()) >= w) return std::string(shown);
    const std::size_t fill = std::size_t(w) - shown.size();
    switch (align_) {
        case Align::Right: return std::string(fill, ' ') + std::string(shown);
        case Align::Center: {
            // An odd space goes to the right: a fill of 3 puts one before the text and two after
            // it.
            const std::size_t left = fill / 2;
            return std::string(left, ' ') + std::string(shown) + std::string(fill - left, ' ');
        }
        case Align::Left: break;
    }
    return std::string(shown) + std::string(fill, ' ');
}

bool Picture::parseNumber(std::string_view typed, int64_t& scaled) const {
    const int digits = kind_ == Kind::Number ? digits_ : 18;
    const int places = kind_ == Kind::Number ? places_ : 0;
    // The range is symmetric about 0, so an empty entry is accepted and gives 0.
    const NumberEntry r = readNumberEntry(typed, NumberRange::ofDigits(digits, places), scaled);
    return r == NumberEntry::Ok || r == NumberEntry::Empty;
}

bool Picture::parseDate(std::string_view typed, int32_t& dayNo) const {
    return norvala::parseDate(typed, dayNo);
}

bool Picture::parseText(std::string_view typed, std::string& stored, bool digitsOnly) const {
    if (kind_ != Kind::Pattern) {
        const std::string_view t = trimRight(typed);
        if (width_ > 0 && int(t.size()) > width_) return false;
        stored = std::string(t);
        return true;
    }
    std::string digits;
    // Spaces pass even where the shape has none. A typed # is refused although the shape contains
    // it, because there it marks the place of a digit.
    for (char c : typed) {
        if (isDigit(c)) {
            digits.push_back(c);
        } else if (c != ' ' && (c == '#' || shape_.find(c) == std::string::npos)) {
            return false;
        }
    }
    if (digits.empty()) {
        stored.clear();
        return true;
    }
    // Exactly one digit per # means the filling loop below cannot index past the end of digits.
    if (int(digits.size()) != digits_) return false;
    if (digitsOnly) {
        stored = digits;
        return true;
    }
    std::string out;
    std::size_t next = 0;
    for (char c : shape_) out.push_back(c == '#' ? digits[next++] : c);
    stored = out;
    return true;
}

}  // namespace norvala
