#pragma once
// The value types that records are made of. Each type is exactly its stored
// byte image (alignment 1, no padding, trivially copyable), so a record struct
// built from them is the record image that the engine stores, byte for byte.
//
//   FixedString<N>  STRING(n): n bytes of code page 1251, space-padded, no
//                   terminator. Trailing spaces are not part of the value.
//   Decimal<D,P>    DECIMAL(d,p): packed decimal, D digits, P after the point.
//   Date            DATE: day, month, year (u16 little-endian); all zero = none.
//   Byte            BYTE: unsigned 8-bit number.
//   Dim<T,K>        DIM(k): K elements of T one after another.
//
// In memory dates are day numbers: day 4 is 1 January 1801 (day 1 is
// 29 December 1800), the largest is 2994626 (31 December 9999), 0 is no date.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace norvala {

using Byte = uint8_t;

// ---------------------------------------------------------------------------
// Fixed strings

// Trailing spaces (and NUL bytes, which a damaged or zero-filled image may
// hold) are padding, not text.
std::string_view trimRight(std::string_view s);
// trimRight, and leading spaces dropped too: a typed value, a label.
std::string_view trimSpaces(std::string_view s);

template <std::size_t N>
struct FixedString {
    static_assert(N > 0, "a STRING holds at least one byte");
    static constexpr std::size_t length = N;

    char bytes[N];

    constexpr FixedString() { clear(); }
    explicit FixedString(std::string_view s) { assign(s); }

    constexpr void clear() {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = ' ';
    }
    // Stores s left-aligned, padded with spaces; a longer s is cut to N bytes.
    void assign(std::string_view s) {
        const std::size_t n = s.size() < N ? s.size() : N;
        std::memcpy(bytes, s.data(), n);
        std::memset(bytes + n, ' ', N - n);
    }
    // True when s fits without being cut (trailing spaces do not count).
    static bool fits(std::string_view s) { return trimRight(s).size() <= N; }
    FixedString& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    // From a string of another width: the text, cut or padded to N.
    template <std::size_t M>
        requires(M != N)
    FixedString& operator=(const FixedString<M>& o) {
        assign(o.view());
        return *this;
    }

    // The text without its trailing spaces.
    std::string_view view() const { return trimRight(std::string_view(bytes, N)); }
    std::string str() const { return std::string(view()); }
    // All N bytes as stored.
    std::string_view raw() const { return std::string_view(bytes, N); }
    bool empty() const { return view().empty(); }

    char* data() { return bytes; }
    const char* data() const { return bytes; }
    static constexpr std::size_t size() { return N; }

    template <std::size_t M>
    bool operator==(const FixedString<M>& o) const {
        return view() == o.view();
    }
    bool operator==(std::string_view s) const { return view() == trimRight(s); }
};

// ---------------------------------------------------------------------------
// Packed decimals
//
// Layout of DECIMAL(d,p) in (d+1)/2 bytes: the high half of the first byte is
// the sign (0 positive, 0xF written for a negative value, any non-zero value
// read as negative); then the digits, most significant first, one per half
// byte, starting in the low half of the first byte. An even d would leave one
// half byte spare; it is stored as a leading zero digit (so the byte count is
// d/2 + 1, which equals (d+1)/2 for every odd d the records use).
//
// A half byte above 9 in a digit position cannot come from a write of ours;
// it reads as 9, the nearest digit, so a damaged value stays in range and
// never reads larger than the field can hold.

namespace packed {
constexpr std::size_t bytesFor(int digits) { return std::size_t(digits / 2 + 1); }
// 10^n for n in 0..18.
int64_t pow10(int n);
// The value scaled by 10^places, i.e. the digits as one integer with the sign.
// `bad`, when given, is set when a digit half byte was above 9. Digit counts
// outside 1..18 read nothing and give 0 with `bad` set.
int64_t decode(const uint8_t* p, int digits, bool* bad = nullptr);
// Writes v (scaled by 10^places) in `digits` digits. Returns false and writes
// nothing when |v| needs more digits than the field has.
bool encode(uint8_t* p, int digits, int64_t v);
// The scaled value as text with a point before the last `places` digits:
// "1234.50", "-0.05", "17". No leading zeros, no thousands separators.
std::string toText(int64_t scaled, int places);
enum class ParseResult { Ok, Empty, BadCharacter, OutOfRange };
// Reads "-1234.5", "+12", "12,50" (a comma is taken as the point), " 7 ".
// Digits beyond `places` after the point are rounded half away from zero.
// An empty (or all-space) text reads as 0 and returns Empty.
ParseResult parse(std::string_view text, int digits, int places, int64_t& scaled);
}  // namespace packed

template <int D, int P>
struct Decimal {
    static_assert(D >= 1 && D <= 18, "DECIMAL holds 1 to 18 digits");
    static_assert(P >= 0 && P <= D, "DECIMAL places lie within its digits");
    static constexpr int digits = D;
    static constexpr int places = P;
    static constexpr std::size_t byteCount = packed::bytesFor(D);

    uint8_t bytes[byteCount];

    constexpr Decimal() : bytes{} {}

    // The value times 10^P.
    int64_t scaled() const { return packed::decode(bytes, D); }
    // Stores v (the value times 10^P). Out of range: false, value unchanged.
    bool setScaled(int64_t v) { return packed::encode(bytes, D, v); }
    // For DECIMAL(d,0): the whole number itself.
    int64_t value() const { return scaled(); }
    bool set(int64_t v) { return setScaled(v); }

    double toDouble() const { return double(scaled()) / double(packed::pow10(P)); }
    std::string text() const { return packed::toText(scaled(), P); }
    // Parses text (see packed::parse); on an error the value is unchanged.
    bool setText(std::string_view t) {
        int64_t v = 0;
        const auto r = packed::parse(t, D, P, v);
        if (r != packed::ParseResult::Ok && r != packed::ParseResult::Empty) return false;
        return setScaled(v);
    }
    bool isZero() const { return scaled() == 0; }
    constexpr void clear() {
        for (auto& b : bytes) b = 0;
    }
    // The largest scaled magnitude the field holds: 10^D - 1.
    static int64_t maxScaled() { return packed::pow10(D) - 1; }

    bool operator==(const Decimal& o) const { return scaled() == o.scaled(); }
};

// ---------------------------------------------------------------------------
// Dates and day numbers

inline constexpr int32_t kNoDate = 0;
inline constexpr int32_t kFirstDay = 1;        // 29 December 1800
inline constexpr int32_t kLastDay = 2994626;   // 31 December 9999

// The day number of a calendar date; 0 when the date does not exist (month
// outside 1..12, day outside the month) or lies outside 29.12.1800 .. 31.12.9999.
int32_t dayNumber(int day, int month, int year);
// True when day.month.year is a real calendar date within the day range.
bool isValidDate(int day, int month, int year);
// Day, month and year of a day number; day 0 (and anything outside
// 1..kLastDay) gives all zero.
void splitDayNumber(int32_t dayNo, int& day, int& month, int& year);
int dayOf(int32_t dayNo);    // DAY: 1..31, 0 for no date
int monthOf(int32_t dayNo);  // MONTH: 1..12, 0 for no date
int yearOf(int32_t dayNo);   // YEAR: 1800..9999, 0 for no date
bool isLeapYear(int year);
int daysInMonth(int month, int year);  // 0 for a month outside 1..12

// TODAY as a day number. The environment variable NORVALA_TODAY, when it holds
// a valid date dd.mm.yyyy, overrides the system clock (for repeatable tests and
// demonstrations); otherwise the local date of the system clock.
int32_t today();

struct Date {
    uint8_t bytes[4];  // day, month, year low byte, year high byte

    constexpr Date() : bytes{} {}

    // The stored date as a day number: all zero, month 0, day 0 or any date
    // that does not exist reads as 0; a year above 9999 reads as 31.12.9999.
    int32_t dayNumber() const;
    // Stores a day number: 0 (or below 0) stores no date; above the last day
    // stores 31.12.9999.
    void setDayNumber(int32_t dayNo);
    // Stores the calendar date as given, without checking it.
    void setStored(int day, int month, int year) {
        bytes[0] = uint8_t(day);
        bytes[1] = uint8_t(month);
        bytes[2] = uint8_t(year & 0xFF);
        bytes[3] = uint8_t((year >> 8) & 0xFF);
    }
    int storedDay() const { return bytes[0]; }
    int storedMonth() const { return bytes[1]; }
    int storedYear() const { return bytes[2] | (bytes[3] << 8); }
    bool isNull() const { return dayNumber() == 0; }
    constexpr void clear() {
        for (auto& b : bytes) b = 0;
    }
    bool operator==(const Date& o) const { return dayNumber() == o.dayNumber(); }
};

// Reads the stored DATE form at p (4 bytes) / writes it.
int32_t readDate(const uint8_t* p);
void writeDate(uint8_t* p, int32_t dayNo);

// ---------------------------------------------------------------------------
// Times of day
//
// The stored TIME form is 4 bytes: hundredths, seconds, minutes, hours. All
// zero is no time.

struct TimeParts {
    int hours = 0;       // 0..23
    int minutes = 0;     // 0..59
    int seconds = 0;     // 0..59
    int hundredths = 0;  // 0..99
    bool empty() const { return hours == 0 && minutes == 0 && seconds == 0 && hundredths == 0; }
    bool operator==(const TimeParts&) const = default;
};

// Reads the stored TIME form at p (4 bytes) as it stands / writes it.
TimeParts readTime(const uint8_t* p);
void writeTime(uint8_t* p, const TimeParts& t);

// ---------------------------------------------------------------------------
// DIM arrays: element [1] of a layout is index 0 here.

template <class T, std::size_t K>
struct Dim {
    static_assert(K > 0);
    static constexpr std::size_t count = K;
    T e[K]{};  // value-initialised: STRING elements spaces, the rest zero

    T& operator[](std::size_t i) { return e[i]; }
    const T& operator[](std::size_t i) const { return e[i]; }
    static constexpr std::size_t size() { return K; }
    T* begin() { return e; }
    T* end() { return e + K; }
    const T* begin() const { return e; }
    const T* end() const { return e + K; }
};

// ---------------------------------------------------------------------------

// A record type made of these value types is its own byte image.
template <class R>
inline constexpr bool isRecordImage =
    std::is_trivially_copyable_v<R> && std::is_standard_layout_v<R> && alignof(R) == 1;

// Clears a record: STRING fields to spaces, every other field to zero (the
// value types' default state).
template <class R>
void clearRecord(R& r) {
    static_assert(isRecordImage<R>);
    r = R{};
}

static_assert(isRecordImage<FixedString<20>>);
static_assert(isRecordImage<Decimal<7, 2>>);
static_assert(isRecordImage<Date>);
static_assert(isRecordImage<Dim<FixedString<20>, 3>>);
static_assert(sizeof(FixedString<20>) == 20);
static_assert(sizeof(Decimal<7, 2>) == 4 && sizeof(Decimal<1, 0>) == 1 && sizeof(Decimal<5, 0>) == 3);
static_assert(sizeof(Date) == 4);
static_assert(sizeof(Dim<Date, 5>) == 20);

}  // namespace norvala
