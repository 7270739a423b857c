#pragma once
// Any field of a record image as text, and back: the common ground of the
// filters, CSV import and export, the reports and the support tools.
//
// Text forms (code page 1251):
//   STRING            the text without trailing spaces
//   CSTRING           the bytes up to the first zero byte
//   PSTRING           the bytes counted by the length byte
//   DECIMAL           digits with a point before the places: "1234.50", "-7"
//   DATE              dd.mm.yyyy; "" for no date
//   TIME              hh:mm:ss.cc (bytes: hundredths, seconds, minutes,
//                     hours); "" for all zero; read back from hh:mm too
//   BYTE, SHORT, USHORT, LONG, ULONG   decimal digits
//   SREAL, REAL       shortest decimal text that reads back the same value
// Numbers are little-endian in the image, as the engine keeps them.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/picture.h"
#include "dictionary/layout.h"

namespace norvala::dict {

enum class FieldError : uint8_t {
    None,
    UnknownField, // no field of that label in the file
    BadElement,   // element index outside the field's DIM
    TooLong,      // text longer than the field
    BadDate,      // not a date dd.mm.yyyy, or a date that does not exist
    BadTime,      // not a time hh:mm[:ss[.cc]]
    BadNumber,    // not a number
    BadText,      // a zero byte in the text of a zero-terminated string
    OutOfRange,   // a number the field cannot hold
    Unsupported,  // a type that has no text form (GROUP, MEMO, BLOB)
};

// A short English description: "text longer than 20 characters".
std::string fieldErrorText(FieldError e, const FieldDesc& f);

// The text of element `element` (0-based) of field f in record. An element
// outside the field gives "".
std::string fieldText(const FieldDesc& f, const uint8_t* record, int element = 0);

// Stores text into element `element` of field f. On any error the record is
// left as it was, false is returned and *error (when given) says why. An
// empty (or all-space) text clears the field: spaces, zero, no date.
bool setFieldText(const FieldDesc& f, uint8_t* record, int element, std::string_view text,
                  FieldError* error = nullptr);

// The same by label, with an optional 1-based subscript ("KAR:OBRAZ[2]"),
// without regard to case. An unknown label gives "" / UnknownField.
std::string fieldText(const FileLayout& file, const uint8_t* record, std::string_view label);
bool setFieldText(const FileLayout& file, uint8_t* record, std::string_view label,
                  std::string_view text, FieldError* error = nullptr);

// The values a whole-number or DECIMAL field can hold: 0..255 for a BYTE,
// -32768..32767 for a SHORT, -999.99..999.99 for a DECIMAL(5,2). False for
// other types (texts, dates, reals).
bool fieldRange(const FieldDesc& f, NumberRange& range);

// The numeric value of a number field (DECIMAL as its value with the places,
// BYTE and the integers, the reals), or the day number of a DATE. False for
// text and other types.
bool fieldNumber(const FieldDesc& f, const uint8_t* record, int element, double& value);

// Clears a whole field (all its elements) / a whole record of the layout:
// STRING to spaces, everything else to zero. Memos are kept outside the
// record and are the caller's to empty.
void clearField(const FieldDesc& f, uint8_t* record);
void clearRecord(const FileLayout& file, uint8_t* record);

}  // namespace norvala::dict
