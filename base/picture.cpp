#include "base/picture.h"

#include "base/values.h"

namespace norvala {

namespace {
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}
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
    const int32_t n = dayNumber(parts[0], parts[1], parts[2]);
    if (n == 0) return false;
    dayNo = n;
    return true;
}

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
    const int64_t limit = packed::pow10(digits_) - 1;
    if (scaled > limit || scaled < -limit) return std::string(std::size_t(width()), '#');
    return packed::toText(scaled, places_);
}

std::string Picture::formatDate(int32_t dayNo) const { return norvala::formatDate(dayNo); }

std::string Picture::formatText(std::string_view stored) const {
    if (kind_ != Kind::Pattern) {
        // A text picture of a width shows the first `width` characters.
        std::string_view t = trimRight(stored);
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
    int64_t v = 0;
    const auto r = packed::parse(typed, digits, places, v);
    if (r != packed::ParseResult::Ok && r != packed::ParseResult::Empty) return false;
    scaled = v;
    return true;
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
