/*
 * Turns the raw bytes of a table record into display text. One field element is located from its
 * offset, checked against the record length and then formatted according to its type. The column
 * functions walk the same field list, one producing headings and the other values, and must skip
 * and count fields alike so that both lists line up. Nothing is kept between calls.
 */
#include "storage/driver_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/values.h"

namespace norvala::storage {
namespace {

// Copies through memcpy because a field may start at any byte offset, where dereferencing a cast
// pointer could be misaligned. The bytes are taken in the host's byte order.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}


// The size of an array field covers all its elements: size 12 with 3 elements gives 4 bytes each.
// Zero elements means a plain field and must not reach the division.
size_t elementBytes(const FieldDef& f) {
    if (f.elements == 0) return f.size;
    return f.size / f.elements;
}

// Reads byte 0 unconditionally, so n must be at least 1. With places 2, the bytes 10 01 23 45
// (hex) give the digits 0012345 and the text -123.45.
std::string decimalText(const uint8_t* p, size_t n, unsigned places) {
    // Packed: sign in the high half of byte 0, then digits, most significant first.
    bool negative = (p[0] >> 4) != 0;
    std::string digits;
    for (size_t i = 0; i < n; ++i) {
        // Half-bytes above 9 are shown as 9, so the result holds decimal digits only.
        if (i > 0) digits.push_back(static_cast<char>('0' + std::min(9, p[i] >> 4)));
        digits.push_back(static_cast<char>('0' + std::min(9, p[i] & 0x0F)));
    }
    while (digits.size() < places + 1) digits.insert(digits.begin(), '0');
    // The padding above leaves at least one digit before the point: a lone 5 with places 2 becomes
    // 005, then 0.05.
    std::string intPart = digits.substr(0, digits.size() - places);
    std::string frac = digits.substr(digits.size() - places);
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = intPart;
    if (places) out += "." + frac;
    // A zero value drops its sign, so -0.00 is never shown.
    bool zero = out.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero) out.insert(out.begin(), '-');
    return out;
}

}  // namespace

const char* fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Byte: return "BYTE";
        case FieldType::Short: return "SHORT";
        case FieldType::UShort: return "USHORT";
        case FieldType::Date: return "DATE";
        case FieldType::Time: return "TIME";
        case FieldType::Long: return "LONG";
        case FieldType::ULong: return "ULONG";
        case FieldType::SReal: return "SREAL";
        case FieldType::Real: return "REAL";
        case FieldType::Decimal: return "DECIMAL";
        case FieldType::PDecimal: return "PDECIMAL";
        case FieldType::String: return "STRING";
        case FieldType::CString: return "CSTRING";
        case FieldType::PString: return "PSTRING";
        case FieldType::Group: return "GROUP";
    }
    return "UNKNOWN";
}

std::string fieldElementText(const FieldDef& f, const uint8_t* record, size_t recordSize,
                             unsigned element) {
    size_t eb = elementBytes(f);
    size_t off = size_t(f.offset) + size_t(element) * eb;
    // This check comes before p is formed, and it also guarantees the cases below at least one
    // readable byte.
    if (f.type == FieldType::Group || eb == 0 || off + eb > recordSize) return "";
    const uint8_t* p = record + off;
    char buf[64];
    switch (f.type) {
        case FieldType::Byte: return std::to_string(p[0]);
        case FieldType::Short: return eb >= 2 ? std::to_string(load<int16_t>(p)) : "";
        case FieldType::UShort: return eb >= 2 ? std::to_string(load<uint16_t>(p)) : "";
        case FieldType::Long: return eb >= 4 ? std::to_string(load<int32_t>(p)) : "";
        case FieldType::ULong: return eb >= 4 ? std::to_string(load<uint32_t>(p)) : "";
        case FieldType::SReal:
            if (eb < 4) return "";
            std::snprintf(buf, sizeof buf, "%.7g", double(load<float>(p)));
            return buf;
        case FieldType::Real:
            if (eb < 8) return "";
            std::snprintf(buf, sizeof buf, "%.15g", load<double>(p));
            return buf;
        case FieldType::Date: {
            if (eb < 4) return "";
            // The year is stored low byte first: E8 07 (hex) is 2024.
            unsigned year = p[2] | (unsigned(p[3]) << 8);
            if (p[0] == 0 && p[1] == 0 && year == 0) return "";
            std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", unsigned(p[0]), unsigned(p[1]), year);
            return buf;
        }
        case FieldType::Time: {
            if (eb < 4) return "";
            std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%02u", unsigned(p[3]), unsigned(p[2]),
                          unsigned(p[1]), unsigned(p[0]));
            return buf;
        }
        case FieldType::Decimal:
        case FieldType::PDecimal: return decimalText(p, eb, f.places);
        case FieldType::String: return std::string(trimRight(std::string_view(reinterpret_cast<const char*>(p), eb)));
        case FieldType::CString: {
            size_t n = 0;
            while (n < eb && p[n]) ++n;
            return std::string(reinterpret_cast<const char*>(p), n);
        }
        case FieldType::PString: {
            // The count byte is limited to the bytes that follow it: a count of 200 in a 10-byte
            // field yields 9 characters.
            size_t n = std::min<size_t>(p[0], eb - 1);
            return std::string(reinterpret_cast<const char*>(p + 1), n);
        }
        case FieldType::Group: break;
    }
    return "";
}

std::vector<std::string> fieldColumnNames(const TableDef& def) {
    std::vector<std::string> out;
    for (const auto& f : def.fields) {
        if (f.type == FieldType::Group) continue;
        const std::string& n = f.label.empty() ? f.name : f.label;
        if (f.elements <= 1) {
            out.push_back(n);
        } else {
            for (unsigned i = 1; i <= f.elements; ++i) out.push_back(n + "[" + std::to_string(i) + "]");
        }
    }
    return out;
}

std::vector<std::string> fieldColumnValues(const TableDef& def, const uint8_t* record,
                                           size_t recordSize) {
    std::vector<std::string> out;
    for (const auto& f : def.fields) {
        if (f.type == FieldType::Group) continue;
        unsigned n = f.elements <= 1 ? 1 : f.elements;
        // An unreadable element still adds an empty text, which keeps later values under their own
        // headings.
        for (unsigned i = 0; i < n; ++i) out.push_back(fieldElementText(f, record, recordSize, i));
    }
    return out;
}

}  // namespace norvala::storage
