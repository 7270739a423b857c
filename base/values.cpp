/*
 * Converts between stored bytes and the values used in calculations: packed decimals to int64_t,
 * four-byte dates to day numbers, four-byte times to TimeParts. Calendar work goes through
 * daysFromCivil and civilFromDays, shifted by kEpoch, and both dayNumber and splitDayNumber hold
 * to the range kFirstDay to kLastDay. Day number 0 is the answer for a date that is missing or
 * refused, so callers test for it instead of an error code. Outside state enters only through
 * today(), which reads an environment variable and the clock.
 */
#include "base/values.h"

#include <cstdlib>
#include <ctime>

namespace norvala {

// Drops NUL bytes as well as spaces, in any mixture. The result is a view into the caller's
// characters and lives no longer than they do.
std::string_view trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return s.substr(0, n);
}

std::string_view trimSpaces(std::string_view s) {
    s = trimRight(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// ---------------------------------------------------------------------------
// Packed decimals

namespace packed {

// Holds n to 0..18 instead of failing; 10^18 is the largest power of ten that fits an int64_t.
// pow10(n) - 1 is the largest number of n digits, as the limits below use it.
int64_t pow10(int n) {
    static constexpr int64_t table[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000};
    if (n < 0) return 1;
    if (n > 18) n = 18;
    return table[n];
}

namespace {
// Half byte i of the digit area: i = 0 is the low half of byte 0.
int nibbleAt(const uint8_t* p, int i) {
    // The sign takes the high half of byte 0, so digits start at position 1: odd positions are low
    // halves, even ones high halves. i = 1 is position 2, the high half of byte 1.
    const int pos = i + 1;  // position counted from the sign half byte
    const uint8_t b = p[pos / 2];
    return (pos % 2) ? (b & 0x0F) : (b >> 4);
}
}  // namespace

// Builds the value from the most significant digit down. In a two-byte field the hex bytes 01 23
// give 123 and F1 23 give -123. Damage does not stop the reading; it is reported through bad,
// which may be null.
int64_t decode(const uint8_t* p, int digits, bool* bad) {
    if (digits < 1 || digits > 18) {  // no such field: nothing is read
        if (bad) *bad = true;
        return 0;
    }
    const int slots = int(bytesFor(digits)) * 2 - 1;  // digit half bytes
    int64_t v = 0;
    bool damaged = false;
    for (int i = 0; i < slots; ++i) {
        int d = nibbleAt(p, i);
        // A to F are not decimal digits. Such a half byte counts as 9, so 01 A3 reads as 193 and
        // is marked damaged.
        if (d > 9) {
            d = 9;
            damaged = true;
        }
        v = v * 10 + d;
    }
    // A spare leading digit (even digit counts) must not take the value
    // beyond the field's digits.
    const int64_t limit = pow10(digits) - 1;
    // Two digits kept in two bytes show the case: 01 23 would read as 123 and is held at 99.
    if (v > limit) {
        v = limit;
        damaged = true;
    }
    if (bad) *bad = damaged;
    // Any sign half byte other than 0 means minus, not just the F that encode writes.
    return (p[0] >> 4) != 0 ? -v : v;
}

// The bytes are put together in out and copied at the end, so p is untouched when the result is
// false. -123 in two bytes becomes F1 23.
bool encode(uint8_t* p, int digits, int64_t v) {
    if (digits < 1 || digits > 18) return false;
    const int64_t limit = pow10(digits) - 1;
    // Compare without negating, so INT64_MIN cannot overflow.
    if (v > limit || v < -limit) return false;
    const bool negative = v < 0;
    uint64_t m = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const std::size_t n = bytesFor(digits);
    const int slots = int(n) * 2 - 1;
    uint8_t out[10] = {};
    // Runs from the last position backwards because the remainder by 10 yields the lowest digit
    // first; positions left over get zeros.
    for (int i = slots - 1; i >= 0; --i) {
        const int d = int(m % 10);
        m /= 10;
        const int pos = i + 1;
        if (pos % 2)
            out[pos / 2] |= uint8_t(d);
        else
            out[pos / 2] |= uint8_t(d << 4);
    }
    if (negative) out[0] |= 0xF0;  // zero is all bytes 0, never "minus zero"
    std::memcpy(p, out, n);
    return true;
}

std::string toText(int64_t scaled, int places) {
    const bool negative = scaled < 0;
    uint64_t m = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    std::string digits = std::to_string(m);
    if (places > 0) {
        // Makes sure a digit stands before the point: 5 at two places becomes "005", then "0.05".
        // The sign is added afterwards, or it would be counted as a digit.
        if (int(digits.size()) <= places) digits.insert(0, std::size_t(places + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - std::size_t(places), 1, '.');
    }
    if (negative && m != 0) digits.insert(0, 1, '-');
    return digits;
}

// Rounds digits beyond the places, where readNumberEntry refuses them. Halves go away from zero:
// at no places "2,5" gives 3 and "-2,5" gives -3. scaled is 0 for every result other than Ok.
ParseResult parse(std::string_view text, int digits, int places, int64_t& scaled) {
    scaled = 0;
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i == n) return ParseResult::Empty;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    const int64_t limit = pow10(digits) - 1;
    uint64_t whole = 0;
    int wholeDigits = 0, fracDigits = 0;
    uint64_t frac = 0;
    int roundDigit = -1;  // first digit beyond the places kept
    bool seenPoint = false, anyDigit = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' || c == ',') {
            if (seenPoint) return ParseResult::BadCharacter;
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9') return ParseResult::BadCharacter;
        anyDigit = true;
        const int d = c - '0';
        if (!seenPoint) {
            if (whole == 0 && d == 0) continue;  // leading zeros
            if (++wholeDigits > 18) return ParseResult::OutOfRange;
            whole = whole * 10 + uint64_t(d);
        } else if (fracDigits < places) {
            frac = frac * 10 + uint64_t(d);
            ++fracDigits;
        } else if (roundDigit < 0) {
            // The first surplus digit alone decides the rounding; later ones are still checked to
            // be digits.
            roundDigit = d;
        }
    }
    if (!anyDigit) return ParseResult::BadCharacter;
    if (wholeDigits > digits - places) return ParseResult::OutOfRange;
    // Brings frac to the full places: "2.5" at two places has read 5 and needs 50, for 2 * 100 +
    // 50 = 250.
    for (; fracDigits < places; ++fracDigits) frac *= 10;
    uint64_t m = whole * uint64_t(pow10(places)) + frac;
    if (roundDigit >= 5) ++m;
    // Has to follow the rounding, which can add a digit: with three digits and one place, "99.95"
    // gives 999, rounds to 1000 and is refused.
    if (m > uint64_t(limit)) return ParseResult::OutOfRange;
    scaled = negative ? -int64_t(m) : int64_t(m);
    return ParseResult::Ok;
}

}  // namespace packed

// ---------------------------------------------------------------------------
// Day numbers

namespace {
// Days from 1 March of year 0 style civil counting (proleptic Gregorian).
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count with the year before, so the leap day comes at the very end of a
    // counting year and shifts no month inside it.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153/5 term gives the days before each month, counted from March: 0, 31, 61 and so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days; the last term makes 1 January 1970 day 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // spill into the next.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp is 0 for March, so 10 and 11 are January and February, for which the next line adds the
    // year back.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Day 4 is 1 January 1801. constexpr, so that day numbers computed during
// static initialisation elsewhere are right too.
constexpr int64_t kEpoch = daysFromCivil(1801, 1, 1) - 4;
}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int month, int year) {
    static constexpr int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : len[month - 1];
}

int32_t dayNumber(int day, int month, int year) {
    // Checked before converting, because daysFromCivil would quietly turn 31 April into 1 May.
    if (year < 1800 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(month, year))
        return 0;
    const int64_t n = daysFromCivil(year, month, day) - kEpoch;
    if (n < kFirstDay || n > kLastDay) return 0;
    return int32_t(n);
}

bool isValidDate(int day, int month, int year) { return dayNumber(day, month, year) != 0; }

void splitDayNumber(int32_t dayNo, int& day, int& month, int& year) {
    if (dayNo < kFirstDay || dayNo > kLastDay) {
        day = month = year = 0;
        return;
    }
    civilFromDays(int64_t(dayNo) + kEpoch, year, month, day);
}

int dayOf(int32_t dayNo) {
    int d, m, y;
    splitDayNumber(dayNo, d, m, y);
    return d;
}
int monthOf(int32_t dayNo) {
    int d, m, y;
    splitDayNumber(dayNo, d, m, y);
    return m;
}
int yearOf(int32_t dayNo) {
    int d, m, y;
    splitDayNumber(dayNo, d, m, y);
    return y;
}

namespace {
// Strict dd.mm.yyyy, as the override is documented.
int32_t parseOverride(const char* s) {
    // getenv gives null for an unset variable, and a string_view must not be built from null. The
    // 0 makes today() fall back on the clock, as does a malformed date.
    if (!s) return 0;
    const std::string_view v(s);
    if (v.size() != 10 || v[2] != '.' || v[5] != '.') return 0;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 3, 6}, lens[3] = {2, 2, 4};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < lens[k]; ++j) {
            const char c = v[std::size_t(starts[k] + j)];
            if (c < '0' || c > '9') return 0;
            parts[k] = parts[k] * 10 + (c - '0');
        }
    }
    return dayNumber(parts[0], parts[1], parts[2]);
}
}  // namespace

int32_t today() {
    if (const int32_t o = parseOverride(std::getenv("NORVALA_TODAY"))) return o;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_mon counts from 0 and tm_year from 1900.
    return dayNumber(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

int32_t Date::dayNumber() const { return readDate(bytes); }

void Date::setDayNumber(int32_t dayNo) { writeDate(bytes, dayNo); }

// Day, month, then the year with its low byte first: 5 March 2002 is 05 03 D2 07 in hex.
int32_t readDate(const uint8_t* p) {
    const int day = p[0], month = p[1], year = p[2] | (p[3] << 8);
    if (day == 0 || month == 0 || month > 12 || day > 31) return 0;
    if (year > 9999) return kLastDay;
    return norvala::dayNumber(day, month, year);
}

void writeDate(uint8_t* p, int32_t dayNo) {
    // Capped before splitting, since splitDayNumber gives zeros past the end and the date would be
    // stored as none. Numbers below kFirstDay do become four zero bytes.
    if (dayNo > kLastDay) dayNo = kLastDay;
    int d = 0, m = 0, y = 0;
    splitDayNumber(dayNo, d, m, y);
    p[0] = uint8_t(d);
    p[1] = uint8_t(m);
    p[2] = uint8_t(y & 0xFF);
    p[3] = uint8_t((y >> 8) & 0xFF);
}

// The smallest unit comes first: 08:30:00.00 is 00 00 1E 08 in hex. The parts are not
// range-checked.
TimeParts readTime(const uint8_t* p) {
    TimeParts t;
    t.hundredths = p[0];
    t.seconds = p[1];
    t.minutes = p[2];
    t.hours = p[3];
    return t;
}

// Each part gets one byte, so only 0 to 255 comes back unchanged.
void writeTime(uint8_t* p, const TimeParts& t) {
    p[0] = uint8_t(t.hundredths);
    p[1] = uint8_t(t.seconds);
    p[2] = uint8_t(t.minutes);
    p[3] = uint8_t(t.hours);
}

}  // namespace norvala
