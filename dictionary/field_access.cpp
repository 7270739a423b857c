/*
 * Converts single fields between their bytes in a record buffer and the text form that people read
 * and type, and also gives their numeric value and range. The descriptor decides everything:
 * intKind picks out the integer types, which share one path, and a switch handles the others. The
 * label overloads resolve a name to a field and element and pass on to the descriptor versions.
 * Elements count from 0 here. Nothing is kept between calls; the caller owns the record and must
 * supply a buffer that fits the layout.
 */
#include "dictionary/field_access.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "base/picture.h"
#include "base/values.h"

namespace norvala::dict {

namespace {

// Starts at the highest byte, so the result does not depend on the machine's byte order: the bytes
// 34 12 give 0x1234.
uint64_t readLe(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Keeps the low n bytes and drops the rest, so the caller checks the range first. A negative
// number arrives in two's complement: -2 in 2 bytes becomes FE FF.
void writeLe(uint8_t* p, int n, uint64_t v) {
    for (int i = 0; i < n; ++i) {
        p[i] = uint8_t(v & 0xFF);
        v >>= 8;
    }
}

// Integer text: optional sign, digits only.
bool parseInteger(std::string_view text, int64_t& v, FieldError& err) {
    text = trimSpaces(text);
    // An empty cell counts as 0 and not as an error.
    if (text.empty()) {
        v = 0;
        return true;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus but no plus, so the plus is stepped over here; a lone sign is no
    // number.
    if (*first == '+') ++first;
    if (first == last) {
        err = FieldError::BadNumber;
        return false;
    }
    const auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range) {
        err = FieldError::OutOfRange;
        return false;
    }
    // from_chars stops at the first character it cannot use, so the end is compared as well: "12a"
    // is refused instead of being read as 12.
    if (r.ec != std::errc() || r.ptr != last) {
        err = FieldError::BadNumber;
        return false;
    }
    return true;
}

// A DECIMAL descriptor whose digits, places and element size agree.
bool decimalFits(const FieldDesc& f) {
    // 18 digits is the most for which every value fits an int64_t. A descriptor that fails here
    // reads as empty text and cannot be written.
    return f.digits >= 1 && f.digits <= 18 && f.places <= f.digits &&
           packed::bytesFor(f.digits) == f.elementSize();
}

struct IntKind {
    int bytes;
    bool isSigned;
};

// False means that the type is no integer, and the callers then go on to their own switch.
bool intKind(FieldType t, IntKind& k) {
    switch (t) {
        case FieldType::Byte: k = {1, false}; return true;
        case FieldType::Short: k = {2, true}; return true;
        case FieldType::UShort: k = {2, false}; return true;
        case FieldType::Long: k = {4, true}; return true;
        case FieldType::ULong: k = {4, false}; return true;
        default: return false;
    }
}

// Subtracts 2^bits when the sign bit is set: a Short holding FFFE is 65534 - 65536 = -2. The shift
// by the full width is valid because intKind allows 4 bytes at most.
int64_t readInt(const uint8_t* p, IntKind k) {
    const uint64_t raw = readLe(p, k.bytes);
    if (!k.isSigned) return int64_t(raw);
    const int bits = k.bytes * 8;
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return (raw & sign) ? int64_t(raw) - int64_t(uint64_t(1) << bits) : int64_t(raw);
}

std::string realText(double v) {
    char buf[64];
    // The shortest of 15 or 17 significant digits that reads back the same.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    // 0.1 passes with 15 digits. The sum 0.1 + 0.2 prints as 0.3, which reads back as another
    // number, so it is written as 0.30000000000000004.
    if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

std::string fieldErrorText(FieldError e, const FieldDesc& f) {
    switch (e) {
        case FieldError::None: return "no error";
        case FieldError::UnknownField: return "no such field in the file";
        case FieldError::BadElement:
            return "element outside 1.." + std::to_string(f.elements);
        case FieldError::TooLong:
            return "text longer than " + std::to_string(f.elementSize()) + " characters";
        case FieldError::BadDate: return "not a valid date (dd.mm.yyyy)";
        case FieldError::BadText: return "text holds a zero byte";
        case FieldError::BadTime: return "not a valid time (hh:mm:ss.cc)";
        case FieldError::BadNumber: return "not a number";
        case FieldError::OutOfRange:
            if (f.type == FieldType::Decimal)
                return "number outside the field's " + std::to_string(f.digits) + " digits" +
                       (f.places ? " (" + std::to_string(f.places) + " after the point)" : "");
            // Decimals were answered above, so this serves the integer types: a Short gives
            // "number outside -32768..32767".
            if (NumberRange r; fieldRange(f, r))
                return "number outside " + packed::toText(r.lowest, r.places) + ".." +
                       packed::toText(r.highest, r.places);
            return "number out of range";
        case FieldError::Unsupported:
            return std::string("no text form for a ") + fieldTypeName(f.type) + " field";
    }
    return "error";
}

// A bad element, a size too small for the type and a type without a text form all give an empty
// text, which cannot be told from an empty field.
std::string fieldText(const FieldDesc& f, const uint8_t* record, int element) {
    if (element < 0 || element >= f.elements) return {};
    const uint16_t es = f.elementSize();
    // With offset 10 and 4 bytes per element, element 2 starts at byte 18.
    const uint8_t* p = record + f.offset + std::size_t(element) * es;
    IntKind ik{};
    if (intKind(f.type, ik)) {
        if (es < ik.bytes) return {};
        return std::to_string(readInt(p, ik));
    }
    switch (f.type) {
        case FieldType::String:
            return std::string(trimRight(std::string_view(reinterpret_cast<const char*>(p), es)));
        case FieldType::CString: {
            const void* z = std::memchr(p, 0, es);
            // Without a zero byte the whole element is text, so the search never runs past it.
            const std::size_t n = z ? std::size_t(static_cast<const uint8_t*>(z) - p) : es;
            return std::string(reinterpret_cast<const char*>(p), n);
        }
        case FieldType::PString: {
            if (es == 0) return {};
            // The length byte comes from the record and may claim too much, so it is limited to
            // the room there is: in a 20-byte element a length of 200 is cut to 19.
            const std::size_t n = std::min<std::size_t>(p[0], es - 1u);
            return std::string(reinterpret_cast<const char*>(p + 1), n);
        }
        case FieldType::Decimal:
            if (!decimalFits(f)) return {};
            return packed::toText(packed::decode(p, f.digits), f.places);
        case FieldType::Date:
            if (es < 4) return {};
            return formatDate(readDate(p));
        case FieldType::Time:
            if (es < 4) return {};
            return formatTime(readTime(p));
        case FieldType::SReal: {
            if (es < 4) return {};
            float v;
            // Copied rather than read through a float pointer, since a field can start at any
            // offset, aligned or not.
            std::memcpy(&v, p, 4);
            return realText(double(v));
        }
        case FieldType::Real: {
            if (es < 8) return {};
            double v;
            std::memcpy(&v, p, 8);
            return realText(v);
        }
        default: return {};
    }
}

// Text that does not fit is refused, not shortened. *error is reset at the start, so after a
// success it is None; error may be null.
bool setFieldText(const FieldDesc& f, uint8_t* record, int element, std::string_view text,
                  FieldError* error) {
    FieldError err = FieldError::None;
    auto fail = [&](FieldError e) {
        if (error) *error = e;
        return false;
    };
    if (error) *error = FieldError::None;
    if (element < 0 || element >= f.elements) return fail(FieldError::BadElement);
    const uint16_t es = f.elementSize();
    uint8_t* p = record + f.offset + std::size_t(element) * es;

    IntKind ik{};
    if (intKind(f.type, ik)) {
        int64_t v = 0;
        if (!parseInteger(text, v, err)) return fail(err);
        const int bits = ik.bytes * 8;
        // Worked out in 64 bits, so the unsigned limits fit too: a Byte allows 0 to 255, a Short
        // -32768 to 32767, a ULong 0 to 4294967295.
        const int64_t lo = ik.isSigned ? -(int64_t(1) << (bits - 1)) : 0;
        const int64_t hi = ik.isSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
        if (v < lo || v > hi) return fail(FieldError::OutOfRange);
        writeLe(p, ik.bytes, uint64_t(v));
        return true;
    }
    switch (f.type) {
        case FieldType::String: {
            const std::string_view t = trimRight(text);
            if (t.size() > es) return fail(FieldError::TooLong);
            std::memcpy(p, t.data(), t.size());
            // Fills the rest with spaces, which also removes a longer earlier value: "AB" in 5
            // bytes is stored with three spaces. The size check above keeps the count from going
            // below zero.
            std::memset(p + t.size(), ' ', es - t.size());
            return true;
        }
        case FieldType::CString: {
            // Room for the terminating zero byte.
            const std::string_view t = trimRight(text);
            if (es == 0 || t.size() > std::size_t(es) - 1) return fail(FieldError::TooLong);
            // fieldText stops at the first zero byte, so a text holding one would come back cut
            // short.
            if (std::memchr(t.data(), 0, t.size())) return fail(FieldError::BadText);
            std::memcpy(p, t.data(), t.size());
            std::memset(p + t.size(), 0, es - t.size());
            return true;
        }
        case FieldType::PString: {
            const std::string_view t = trimRight(text);
            // One byte holds the length, so 255 characters is the limit even in a larger element.
            if (es == 0 || t.size() > std::size_t(es) - 1 || t.size() > 255)
                return fail(FieldError::TooLong);
            p[0] = uint8_t(t.size());
            std::memcpy(p + 1, t.data(), t.size());
            std::memset(p + 1 + t.size(), 0, es - 1u - t.size());
            return true;
        }
        case FieldType::Decimal: {
            int64_t v = 0;
            // v is the number without its point: with 2 places 12.50 is held as 1250, and
            // fieldNumber divides by 100 to get it back. The text is judged before the descriptor,
            // so bad text is reported as such even for a field that cannot be written.
            const auto r = packed::parse(text, f.digits, f.places, v);
            if (r == packed::ParseResult::BadCharacter) return fail(FieldError::BadNumber);
            if (r == packed::ParseResult::OutOfRange) return fail(FieldError::OutOfRange);
            if (!decimalFits(f)) return fail(FieldError::Unsupported);
            if (!packed::encode(p, f.digits, v)) return fail(FieldError::OutOfRange);
            return true;
        }
        case FieldType::Date: {
            if (es < 4) return fail(FieldError::Unsupported);
            int32_t day = 0;
            if (!parseDate(text, day)) return fail(FieldError::BadDate);
            writeDate(p, day);
            return true;
        }
        case FieldType::Time: {
            TimeParts t;
            if (es < 4) return fail(FieldError::Unsupported);
            if (!parseTime(text, t)) return fail(FieldError::BadTime);
            writeTime(p, t);
            return true;
        }
        case FieldType::SReal:
        case FieldType::Real: {
            const std::string t(trimSpaces(text));
            double v = 0;
            // Blank text leaves v at 0, as it does for the integer types.
            if (!t.empty()) {
                std::string norm = t;
                // A comma is taken as the decimal point, so "1,5" and "1.5" both give 1.5.
                for (char& c : norm)
                    if (c == ',') c = '.';
                char* end = nullptr;
                // strtod sets errno on a range error but does not reset it on success, so an old
                // value has to be removed first.
                errno = 0;
                v = std::strtod(norm.c_str(), &end);
                // strtod must have used the whole text; "1,5x" stops at the x and is no number.
                if (end != norm.c_str() + norm.size()) return fail(FieldError::BadNumber);
                // "inf" and "nan" are accepted by strtod as complete numbers, so they are turned
                // away here.
                if (!std::isfinite(v) || errno == ERANGE) return fail(FieldError::OutOfRange);
            }
            if (f.type == FieldType::SReal) {
                if (es < 4) return fail(FieldError::Unsupported);
                // Tested while v is still a double, because converting a value outside float's
                // range is undefined. Lost precision is no error: 0.1 is stored as the nearest
                // float and fieldText shows 0.10000000149011612.
                if (std::fabs(v) > 3.4028234663852886e38) return fail(FieldError::OutOfRange);
                const float fv = float(v);
                std::memcpy(p, &fv, 4);
            } else {
                if (es < 8) return fail(FieldError::Unsupported);
                std::memcpy(p, &v, 8);
            }
            return true;
        }
        default: return fail(FieldError::Unsupported);
    }
}

// An unknown label gives an empty text; only the setter reports UnknownField.
std::string fieldText(const FileLayout& file, const uint8_t* record, std::string_view label) {
    const FieldRef r = file.resolve(label);
    return r ? fieldText(*r.field, record, r.element) : std::string();
}

bool setFieldText(const FileLayout& file, uint8_t* record, std::string_view label,
                  std::string_view text, FieldError* error) {
    const FieldRef r = file.resolve(label);
    if (!r) {
        if (error) *error = FieldError::UnknownField;
        return false;
    }
    return setFieldText(*r.field, record, r.element, text, error);
}

// range is left as it was when the result is false, which is the case for dates, times, reals and
// texts, and for a Decimal whose descriptor does not fit.
bool fieldRange(const FieldDesc& f, NumberRange& range) {
    IntKind ik{};
    if (intKind(f.type, ik)) {
        const int bits = ik.bytes * 8;
        range = NumberRange::of(ik.isSigned ? -(int64_t(1) << (bits - 1)) : 0,
                                ik.isSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1);
        return true;
    }
    if (f.type == FieldType::Decimal && decimalFits(f)) {
        range = NumberRange::ofDigits(f.digits, f.places);
        return true;
    }
    return false;
}

// value is set only when the result is true. A date counts as its day number, so dates can be
// compared and subtracted; texts and times have no number.
bool fieldNumber(const FieldDesc& f, const uint8_t* record, int element, double& value) {
    if (element < 0 || element >= f.elements) return false;
    const uint16_t es = f.elementSize();
    const uint8_t* p = record + f.offset + std::size_t(element) * es;
    IntKind ik{};
    if (intKind(f.type, ik)) {
        if (es < ik.bytes) return false;
        value = double(readInt(p, ik));
        return true;
    }
    switch (f.type) {
        case FieldType::Decimal:
            if (!decimalFits(f)) return false;
            // A double is exact for integers up to 2^53, about 15 digits, so a Decimal of up to 18
            // digits may come out rounded.
            value = double(packed::decode(p, f.digits)) / double(packed::pow10(f.places));
            return true;
        case FieldType::Date:
            if (es < 4) return false;
            value = double(readDate(p));
            return true;
        case FieldType::SReal: {
            if (es < 4) return false;
            float v;
            std::memcpy(&v, p, 4);
            value = double(v);
            return true;
        }
        case FieldType::Real:
            if (es < 8) return false;
            std::memcpy(&value, p, 8);
            return true;
        default: return false;
    }
}

void clearField(const FieldDesc& f, uint8_t* record) {
    // Covers all f.size bytes of the field, not one element of elementSize() bytes.
    std::memset(record + f.offset, f.type == FieldType::String ? ' ' : 0, f.size);
}

// Zeros everything first and then puts spaces into the String fields, so bytes that belong to no
// field are zero as well. record must have room for recordSize bytes. Overlay fields are passed
// over, so they write no spaces of their own.
void clearRecord(const FileLayout& file, uint8_t* record) {
    std::memset(record, 0, file.recordSize);
    for (const auto& f : file.fields) {
        if (!f.overlay && f.type == FieldType::String) clearField(f, record);
    }
}

}  // namespace norvala::dict
