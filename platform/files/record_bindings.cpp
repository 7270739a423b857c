/*
 * Gives filters access to a record's fields, to the program variables and to values bound by the
 * caller. resolve turns a name into a slot number whose range tells the source, and value uses
 * that range to choose where to read. Field values are decoded from the raw record bytes on each
 * call, through a function that supplies the current buffer. The same decoding serves
 * compareFieldValues, which orders two record images by one field.
 */
#include "platform/files/record_bindings.h"

#include <cstring>

#include "base/casefold.h"
#include "base/values.h"
#include "platform/files/data_file.h"
#include "storage/collation.h"

namespace norvala::files {

namespace st = storage;

namespace {

template <class T>
T readLE(const uint8_t* p) {
    T v{};
    std::memcpy(&v, p, sizeof(T));  // the engine keeps numbers little-endian, as this machine does
    return v;
}

std::string_view textOf(const st::FieldDef& f, const uint8_t* p, std::size_t len) {
    const char* c = reinterpret_cast<const char*>(p);
    switch (f.type) {
        case st::FieldType::CString: {
            std::size_t n = 0;
            while (n < len && c[n] != '\0') ++n;
            return std::string_view(c, n);
        }
        case st::FieldType::PString: {
            // The first byte holds the length; it is capped at the room that follows, so a damaged
            // length cannot lead past the field.
            std::size_t n = len ? std::min<std::size_t>(p[0], len - 1) : 0;
            return std::string_view(c + 1, n);
        }
        default:
            return trimRight(std::string_view(c, len));
    }
}

}  // namespace

FilterValue fieldValue(const st::FieldDef& f, const uint8_t* record, int element) {
    // An element count of 0 means a single value and must not reach the division below. With size
    // 12 and 3 elements each takes 4 bytes, and element 2 starts 8 bytes into the field.
    const uint16_t elements = f.elements ? f.elements : 1;
    if (element < 0 || element >= elements) return FilterValue::ofText({});
    const std::size_t es = f.size / elements;
    const uint8_t* p = record + f.offset + std::size_t(element) * es;
    switch (f.type) {
        case st::FieldType::String:
        case st::FieldType::CString:
        case st::FieldType::PString:
            return FilterValue::ofText(std::string(textOf(f, p, es)));
        case st::FieldType::Decimal:
        case st::FieldType::PDecimal: {
            // Packed decimals hold two digits per byte less one half-byte for the sign, so 4 bytes
            // give 7 digits. The decoded integer is then scaled: 12345 with 2 places becomes
            // 123.45.
            const int digits = int(es) * 2 - 1;
            const int64_t scaled = packed::decode(p, digits);
            return FilterValue::ofNumber(double(scaled) / double(packed::pow10(f.places)));
        }
        case st::FieldType::Date:
            return FilterValue::ofDate(readDate(p));
        case st::FieldType::Byte:
            return FilterValue::ofNumber(p[0]);
        case st::FieldType::Short:
            return FilterValue::ofNumber(readLE<int16_t>(p));
        case st::FieldType::UShort:
            return FilterValue::ofNumber(readLE<uint16_t>(p));
        case st::FieldType::Long:
            return FilterValue::ofNumber(readLE<int32_t>(p));
        case st::FieldType::ULong:
        case st::FieldType::Time:
            return FilterValue::ofNumber(readLE<uint32_t>(p));
        case st::FieldType::SReal:
            return FilterValue::ofNumber(readLE<float>(p));
        case st::FieldType::Real:
            return FilterValue::ofNumber(readLE<double>(p));
        case st::FieldType::Group:
            break;
    }
    return FilterValue::ofText(std::string(reinterpret_cast<const char*>(p), es));
}

namespace {
// Texts in the order of the keys: case folded, then by the weights of the
// collation new tables store (so that Ё sorts next to Е).
int compareTexts(std::string_view x, std::string_view y) {
    // Unlike the filter's own text comparison, which goes by byte values, this one goes by folded
    // weights. When one text is the beginning of the other, the shorter sorts first.
    const st::CollationBlock& c = st::currentCollation();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t wx = c.ansiWeight(base::foldCase(uint8_t(x[i])));
        const uint8_t wy = c.ansiWeight(base::foldCase(uint8_t(y[i])));
        if (wx != wy) return wx < wy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}
}  // namespace

int compareFieldValues(const st::FieldDef& f, const uint8_t* a, const uint8_t* b) {
    FilterValue x = fieldValue(f, a), y = fieldValue(f, b);
    // Both values come from the same field definition, so checking the kind of one is enough.
    if (x.kind == FilterValue::Kind::Text) return compareTexts(x.text, y.text);
    return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
}

// The layout is kept by reference and must outlive these bindings.
RecordBindings::RecordBindings(const st::TableDef& layout, std::function<const uint8_t*()> buffer)
    : layout_(layout), buffer_(std::move(buffer)) {}

RecordBindings::RecordBindings(DataFile& file)
    : layout_(file.layout()), buffer_([&file] { return file.buffer(); }) {}

void RecordBindings::bind(std::string name, std::function<FilterValue()> value) {
    for (auto& [n, v] : extra_) {
        if (base::equalFolded(n, name)) {
            // Replacing in place keeps the entry's index, and with it the slot number that
            // compiled filters may hold.
            v = std::move(value);
            return;
        }
    }
    extra_.emplace_back(std::move(name), std::move(value));
}

// The order settles clashes: names bound by the caller win over full field labels, then come
// unique bare field names, then program variables.
int RecordBindings::resolve(std::string_view name) const {
    for (std::size_t i = 0; i < extra_.size(); ++i)
        if (base::equalFolded(extra_[i].first, name)) return kExtraBase + int(i);
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
        const st::FieldDef& f = layout_.fields[i];
        if (f.type == st::FieldType::Group) continue;
        if (base::equalFolded(f.label, name)) return int(i);
    }
    // A bare field name ("num" of "TRU:NUM") when it names exactly one field.
    if (name.find(':') == std::string_view::npos) {
        int found = -1;
        for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
            std::string_view l = layout_.fields[i].label;
            std::size_t colon = l.find(':');
            if (colon != std::string_view::npos && base::equalFolded(l.substr(colon + 1), name)) {
                if (found >= 0) {
                    // Marks the bare name as ambiguous; being negative, it fails the test below
                    // just as "not found" does.
                    found = -2;
                    break;
                }
                found = int(i);
            }
        }
        // A program variable takes precedence over a bare field name, so numg keeps its meaning
        // even if a field PREFIX:NUMG exists.
        if (found >= 0 && program_.resolve(name) < 0) return found;
    }
    int p = program_.resolve(name);
    if (p >= 0) return kProgramBase + p;
    return -1;
}

FilterValue RecordBindings::value(int slot) const {
    // The ranges are tested from the highest base down, since an extra slot would also pass the
    // program test. Slot 1048577 is program variable 1, and slot 2097153 is the second bound name.
    if (slot >= kExtraBase) {
        std::size_t i = std::size_t(slot - kExtraBase);
        if (i < extra_.size() && extra_[i].second) return extra_[i].second();
        return FilterValue::ofText({});
    }
    if (slot >= kProgramBase) return program_.value(slot - kProgramBase);
    if (slot >= 0 && std::size_t(slot) < layout_.fields.size()) {
        const uint8_t* rec = buffer_ ? buffer_() : nullptr;
        // Without a record a field reads as empty text, which compares as 0 with numbers and
        // dates.
        if (rec == nullptr) return FilterValue::ofText({});
        return fieldValue(layout_.fields[std::size_t(slot)], rec);
    }
    return FilterValue::ofText({});
}

}  // namespace norvala::files
