#pragma once
// Display pictures: how the lists, forms and reports show and read back the
// values of fields and variables.
//
//   dates     dd.mm.yyyy; no date (day 0) shows blank
//   numbers   n digits, optionally with decimal places, optionally blank
//             when zero, left- or right-aligned in their width
//   patterns  an input pattern such as "P###-###-### ##P": the text between
//             the two P's is the shape, # is a digit typed by the user and
//             every other character is supplied by the pattern
//   texts     shown as they are, trailing spaces dropped
//
// Texts are code page 1251 bytes in std::string; every character is one byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/values.h"

namespace norvala {

// --- Dates ----------------------------------------------------------------

// "05.03.2002"; "" for day 0 or a day number outside the calendar.
std::string formatDate(int32_t dayNo);

// Reads a date typed as dd.mm.yyyy. Also accepted: one-digit day and month
// ("5.3.2002"), '/' or '-' in place of the points, and the eight digits alone
// ("05032002"). Surrounding spaces are ignored. An empty text is no date:
// returns true with day 0. Returns false (day unchanged) for anything else,
// a date that does not exist (31.04.2002) and years outside 1800..9999 among
// them.
bool parseDate(std::string_view text, int32_t& dayNo);

// --- Times ----------------------------------------------------------------

// "08:30:00.00" (hh:mm:ss.cc); "" for no time (all parts zero).
std::string formatTime(const TimeParts& time);

// Reads "hh:mm", "hh:mm:ss" or "hh:mm:ss.cc", each part of one or two digits
// (hours below 24, minutes and seconds below 60). Surrounding spaces are
// ignored; an empty text is no time (all zero, true). False (time unchanged)
// for anything else.
bool parseTime(std::string_view text, TimeParts& time);

// --- Number entries -------------------------------------------------------

// The values a number entry may take, counted in units of 10^-places.
struct NumberRange {
    int places = 0;
    int64_t lowest = 0;
    int64_t highest = 0;

    // `digits` digits in all, `places` of them after the point; as far below
    // zero as above it, or from 0 when negative is false.
    static NumberRange ofDigits(int digits, int places = 0, bool negative = true);
    static NumberRange of(int64_t lowest, int64_t highest, int places = 0);

    // The same range counted in another number of places. Bounds that fall
    // between two steps are moved inwards, so nothing outside comes in.
    NumberRange at(int places) const;
    // The values allowed by both, in this range's places. Ranges that do not
    // meet give lowest > highest (nothing is allowed).
    NumberRange within(const NumberRange& other) const;
    bool allowsNegative() const { return lowest < 0; }
    bool contains(int64_t scaled) const { return scaled >= lowest && scaled <= highest; }
    // Digits before the point of the widest bound.
    int wholeDigits() const;
    // The bounds as the range messages name them: "0 and 99",
    // "-999.99 and 999.99".
    std::string text() const;
};

enum class NumberEntry {
    Ok,
    Empty,          // nothing typed: the value 0, which the range allows
    NotANumber,     // letters, a second point, a sign out of place
    TooManyPlaces,  // more digits after the point than the places
    OutOfRange,     // a number the range does not allow
};

// Reads what a person typed into a number entry: an optional sign, digits
// and, only when the range has places, one point or comma followed by at
// most `places` digits. Nothing is rounded: "2,5" in a whole-number entry is
// TooManyPlaces, not 3. Surrounding spaces are ignored; an empty text is 0
// (Empty when the range holds 0, OutOfRange when it does not). `scaled` is
// set only for Ok and Empty.
NumberEntry readNumberEntry(std::string_view typed, const NumberRange& range, int64_t& scaled);

// What an entry holds while it is being typed: a character it cannot hold
// is refused (Invalid), an unfinished value is let through (Intermediate)
// and checked when the form is saved.
enum class EntryState { Invalid, Intermediate, Acceptable };

// Number entries: Invalid for a character other than digits, a sign the
// range does not allow (only negative ranges take '-', and only first), a
// point or comma where the range has no places, a second point, more
// digits before or after the point than the range holds. Intermediate for
// "-", a lone point and values outside the range; Acceptable for a value
// in it (and the empty entry when 0 is).
EntryState numberEntryState(std::string_view typed, const NumberRange& range);

// Date entries, dd.mm.yyyy. A ',', '/' or '-' typed stands for the point,
// and a digit typed at the end after two digits of the day or of the month
// gets its point put in before it; text and cursor are changed to match.
// Also taken: one-digit day and month ("5.3.2002") and the eight digits
// alone. Invalid: any other character, a day above 31 or month above 12,
// more digits than the shape has. Acceptable: empty (no date) or a date
// that exists; Intermediate: a beginning of one, or a complete date that
// does not exist (31.02.2002), refused when the form is saved.
EntryState dateEntryState(std::string& text, int& cursor);

// --- Pictures -------------------------------------------------------------

class Picture {
public:
    enum class Kind : uint8_t { Text, Date, Number, Pattern };
    enum class Align : uint8_t { Left, Right, Center };

    // A text of up to `width` characters (0: any length), left-aligned.
    static Picture text(int width = 0);
    // dd.mm.yyyy, blank when there is no date; left-aligned unless told.
    static Picture date(Align align = Align::Left);
    // A number of `digits` digits in all, `places` of them after the point.
    static Picture number(int digits, int places = 0, bool blankWhenZero = false,
                          Align align = Align::Right);
    // An input pattern "P...P" (the P's may be left out). A pattern without
    // any # is refused: the result is a text picture of the pattern's width.
    static Picture pattern(std::string_view pattern);

    Kind kind() const { return kind_; }
    Align align() const { return align_; }
    int digits() const { return digits_; }
    int places() const { return places_; }
    bool blankWhenZero() const { return blankWhenZero_; }
    // The shape of a pattern without its P's: "###-###-### ##".
    const std::string& shape() const { return shape_; }
    // Characters the picture takes when shown: date 10; number digits, a sign
    // and the point; pattern its shape; text its width (0 = any).
    int width() const;

    // --- Showing
    // A number given as its value times 10^places. Too large for the digits:
    // the width filled with '#', so a wrong figure is never shown as right.
    std::string formatNumber(int64_t scaled) const;
    std::string formatDate(int32_t dayNo) const;
    // Text and pattern pictures. A text picture with a width shows the first
    // `width` characters ("first 50 characters" of a column). For a pattern,
    // the digits of `stored` fill the #'s in order (the pattern's own
    // characters in `stored` are skipped, so both the bare digits and the
    // full shape show alike); an empty value shows blank.
    std::string formatText(std::string_view stored) const;
    // Pads a shown text to width() by the alignment (texts longer than the
    // width are returned as they are).
    std::string pad(std::string_view shown) const;

    // --- Reading back what a person typed
    // Number: as readNumberEntry within the picture's digits (point or
    // comma; empty is 0). False for bad characters, too many digits, and
    // digits beyond the places, which are refused rather than rounded.
    bool parseNumber(std::string_view typed, int64_t& scaled) const;
    bool parseDate(std::string_view typed, int32_t& dayNo) const;
    // Pattern: the typed text must hold no digit at all (stored becomes "") or
    // exactly one digit per #; characters other than digits and the pattern's
    // own are refused. `stored` becomes the full shape with the digits filled
    // in ("123-456-789 01"), or only the digits when digitsOnly is set.
    // Text: cut to the width is refused (false) instead of silently losing
    // characters. On false `stored` is unchanged.
    bool parseText(std::string_view typed, std::string& stored, bool digitsOnly = false) const;

private:
    Kind kind_ = Kind::Text;
    Align align_ = Align::Left;
    int digits_ = 0;
    int places_ = 0;
    bool blankWhenZero_ = false;
    int width_ = 0;
    std::string shape_;
};

}  // namespace norvala
