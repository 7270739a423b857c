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
    // Number: as packed decimals read text (point or comma, rounding beyond
    // the places); empty is 0. False for bad characters or too many digits.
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
