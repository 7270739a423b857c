/*
 * Turns the fields of a record image into key bytes that sort by plain byte comparison, and wraps
 * them into key entries. For each component, appendKeyValue finds the field by number and has
 * encodeComponent append exactly the field's size in bytes, so that values of one key have equal
 * length and compare component by component. Text goes through weight tables cached per thread;
 * numbers are turned big-endian and adjusted for their sign. isNullKey looks at the same fields
 * unencoded. checkKeys has to accept a definition first, because the encoders skip an unknown
 * field without reporting it.
 */
#include "storage/key_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/casefold.h"
#include "storage/entry_keys.h"
#include "storage/errors.h"

namespace norvala::storage {

namespace {

// Tries the number as a position first, which hits at once when fields are numbered in order. The
// stored number is compared as well, so a list with gaps or another order falls through to the
// search. Null when no field has the number.
const FieldDef* fieldByNumber(const TableDef& def, uint16_t number) {
    if (number < def.fields.size() && def.fields[number].number == number) return &def.fields[number];
    for (const FieldDef& f : def.fields)
        if (f.number == number) return &f;
    return nullptr;
}

bool isText(FieldType t) {
    return t == FieldType::String || t == FieldType::CString || t == FieldType::PString ||
           t == FieldType::Group;
}

// The field's bytes; bytes past the end of the image read as zero, so a
// damaged definition can never make the encoder read beyond the record.
// Copied into dst (field.size bytes).
void copyField(const FieldDef& field, const uint8_t* image, size_t imageSize, char* dst) {
    size_t n = 0;
    // The offset is tested before the subtraction, which would otherwise wrap around. A 4-byte
    // field at offset 10 of a 12-byte image copies 2 bytes and gets 2 zeros.
    if (field.offset < imageSize) {
        n = std::min<size_t>(field.size, imageSize - field.offset);
        std::memcpy(dst, image + field.offset, n);
    }
    if (n < field.size) std::memset(dst + n, 0, field.size - n);
}

// The significant text of a text field's bytes.
std::string_view textOf(const FieldDef& field, std::string_view raw) {
    const size_t size = raw.size();
    switch (field.type) {
        case FieldType::CString: {
            // A CSTRING that fills its field has no zero byte; the whole field is then the text.
            const size_t end = raw.find('\0');
            return raw.substr(0, end == std::string_view::npos ? size : end);
        }
        case FieldType::PString: {
            // The length byte is capped by what the field can hold: a 10-byte PSTRING with length
            // byte 200 yields 9 characters.
            const size_t len = size == 0 ? 0 : std::min<size_t>(uint8_t(raw[0]), size - 1);
            return raw.substr(size == 0 ? 0 : 1, len);
        }
        default:
            return raw;
    }
}

// The text arrives in the program's code page while the OEM weights are indexed by OEM character,
// so the character is converted before the lookup.
uint8_t weigh(const CollationBlock& coll, bool oem, uint8_t c) {
    return oem ? coll.oemWeight(ansiToOemChar(c)) : coll.ansiWeight(c);
}

// A block's weights folded into one table per use: the weight of each
// character as a key byte, with and without NOCASE. Derived once per block
// and kept for the thread; the block's bytes are compared on each use, so a
// block changed in place is derived again.
struct TextWeights {
    std::array<uint8_t, 1088> seen{};  // weights, partners, classes, expansions
    bool valid = false;
    bool oem = false;
    bool expansions = false;
    uint8_t plain[256];
    uint8_t folded[256];
};

// Finds the tables by the block's content, not its address, so equal blocks share a slot. On a
// miss the four slots are refilled in turn; the returned reference is good only until later misses
// on this thread reuse its slot.
const TextWeights& textWeights(const CollationBlock& coll, bool oem) {
    thread_local TextWeights cache[4];
    thread_local unsigned nextSlot = 0;
    for (const TextWeights& w : cache)
        if (w.valid && w.oem == oem && std::memcmp(w.seen.data(), coll.bytes.data(), w.seen.size()) == 0) return w;
    TextWeights& w = cache[nextSlot++ % 4];
    std::memcpy(w.seen.data(), coll.bytes.data(), w.seen.size());
    w.oem = oem;
    w.expansions = coll.bytes[1024] != 0;
    for (unsigned c = 0; c < 256; ++c) {
        w.plain[c] = weigh(coll, oem, uint8_t(c));
        // An upper-case character takes the weight of its partner, so both cases give the same key
        // byte.
        w.folded[c] = weigh(coll, oem, coll.isUpper(uint8_t(c)) ? coll.partner(uint8_t(c)) : uint8_t(c));
    }
    w.valid = true;
    return w;
}

// Appends the weighed text of a text field (its field.size bytes in raw).
void encodeText(const FieldDef& field, std::string_view raw, bool nocase, const CollationBlock& coll, bool oem,
                Bytes& out) {
    // Both paths below append exactly size bytes, whatever the length of the text; fixed-length
    // components depend on it.
    const size_t size = raw.size();
    const std::string_view text = textOf(field, raw);
    const TextWeights& w = textWeights(coll, oem);
    if (!w.expansions) {
        // One key byte per character, then the zero padding weighed.
        const uint8_t* table = nocase ? w.folded : w.plain;
        const size_t at = out.size();
        out.resize(at + size);
        char* dst = out.data() + at;
        for (size_t i = 0; i < text.size(); ++i) dst[i] = char(table[uint8_t(text[i])]);
        // The padding is the weight of character zero, not a raw zero: "ab" in a 5-byte CSTRING
        // gives two weights and then three times plain[0].
        if (text.size() < size) std::memset(dst + text.size(), w.plain[0], size - text.size());
        return;
    }
    Bytes value;
    // One byte more than the field, because an expansion adds two bytes before the size is tested.
    value.reserve(size + 1);
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
        // Folded before the expansion is looked up, so that both cases expand alike. This is also
        // why the plain weights are enough at the end.
        if (nocase && coll.isUpper(c)) c = coll.partner(c);
        uint8_t first = 0;
        uint8_t second = 0;
        if (coll.expansion(c, &first, &second)) {
            value.push_back(char(first));
            value.push_back(char(second));
        } else {
            value.push_back(char(c));
        }
        if (value.size() >= size) break;
    }
    value.resize(size, '\0');  // zero padding of CSTRING and PSTRING; the cut after expansions
    for (char& ch : value) ch = char(w.plain[static_cast<uint8_t>(ch)]);
    out += value;
}

}  // namespace

// High byte first makes byte order follow numeric order: 255 is 00 00 00 FF and sorts before 256,
// 00 00 01 00.
void putBigEndian32(Bytes& out, uint32_t v) {
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

// Reads through unsigned bytes, as a negative char would spread its sign over the higher bytes.
// Four bytes must be readable at p.
uint32_t getBigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}

// Appends field.size bytes for one component and leaves what out already holds alone. Descending
// order comes from complementing every byte, which reverses the order of values of equal length.
void encodeComponent(const FieldDef& field, bool descending, bool nocase, const CollationBlock& coll,
                     bool oem, const uint8_t* image, size_t imageSize, Bytes& out) {
    if (isText(field.type)) {
        // The field's bytes straight from the image when they lie inside it.
        thread_local Bytes padded;
        std::string_view raw;
        if (size_t(field.offset) + field.size <= imageSize) {
            raw = std::string_view(reinterpret_cast<const char*>(image) + field.offset, field.size);
        } else {
            padded.resize(field.size);
            copyField(field, image, imageSize, padded.data());
            raw = padded;
        }
        const size_t start = out.size();
        encodeText(field, raw, nocase, coll, oem, out);
        if (descending)
            for (size_t i = start; i < out.size(); ++i) out[i] = char(~out[i]);
        return;
    }
    const size_t at = out.size();
    out.resize(at + field.size);
    char* raw = out.data() + at;
    const size_t n = field.size;
    copyField(field, image, imageSize, raw);
    bool invert = false;
    switch (field.type) {
        case FieldType::Short:
        case FieldType::Long:
            std::reverse(raw, raw + n);
            // Flipping the sign bit puts negative numbers first: as SHORT, -1 becomes 7F FF, 0
            // becomes 80 00 and 1 becomes 80 01.
            if (n != 0) raw[0] = char(raw[0] ^ 0x80);
            break;
        case FieldType::UShort:
        case FieldType::ULong:
        case FieldType::Date:
        case FieldType::Time:
            std::reverse(raw, raw + n);
            break;
        case FieldType::SReal:
        case FieldType::Real:
            std::reverse(raw, raw + n);
            if (n != 0) {
                // A negative number is complemented as a whole, so a larger magnitude sorts lower;
                // a positive one only gets its top bit set. As SREAL, -2.0 gives 3F FF FF FF, -1.0
                // gives 40 7F FF FF and 1.0 gives BF 80 00 00.
                if (uint8_t(raw[0]) & 0x80)
                    invert = true;
                else
                    raw[0] = char(raw[0] | 0x80);
            }
            break;
        case FieldType::Decimal:
            if (n != 0) {
                // A nonzero high half of the first byte marks a negative number. It is cleared so
                // that only digits count, then the value is complemented: 01 23 becomes 81 23,
                // while F1 23 becomes 7E DC.
                if (uint8_t(raw[0]) & 0xF0) {
                    raw[0] = char(raw[0] & 0x0F);
                    invert = true;
                }
                raw[0] = char(raw[0] ^ 0x80);
            }
            break;
        default:  // BYTE and the rest: the bytes as they are
            break;
    }
    // Two complements cancel out, so a negative REAL in a descending component keeps its reversed
    // bytes.
    if (descending != invert)
        for (size_t i = 0; i < n; ++i) raw[i] = char(~raw[i]);
}

// Unknown fields add nothing here, just as appendKeyValue skips them, so the length matches what
// is built.
size_t keyValueLength(const TableDef& def, const KeyDef& key) {
    size_t n = 0;
    for (const KeyComponent& c : key.components)
        if (const FieldDef* f = fieldByNumber(def, c.field)) n += f->size;
    return n;
}

void appendKeyValue(const KeyScope& scope, const KeyDef& key, const uint8_t* image, Bytes& out) {
    const TableDef& def = *scope.def;
    // Without a stored block the current collation is used. Entries and probes of one key must be
    // weighed with the same block, or lookups miss.
    const CollationBlock& coll = scope.collation ? *scope.collation : currentCollation();
    const bool nocase = key.has(key_attr::NoCase);
    for (const KeyComponent& c : key.components) {
        const FieldDef* f = fieldByNumber(def, c.field);
        if (!f) continue;  // refused by checkKeys when the table is opened
        encodeComponent(*f, c.descending, nocase, coll, scope.oem, image, def.recordSize, out);
    }
}

Bytes buildKeyValue(const KeyScope& scope, const KeyDef& key, const uint8_t* image) {
    Bytes out;
    out.reserve(keyValueLength(*scope.def, key));
    appendKeyValue(scope, key, image, out);
    return out;
}

// One component that is not null is enough to give the record an entry. The test reads raw field
// bytes, so no weights or sort direction play a part.
bool isNullKey(const TableDef& def, const KeyDef& key, const uint8_t* image) {
    if (!key.has(key_attr::Opt)) return false;
    thread_local Bytes buffer;
    for (const KeyComponent& c : key.components) {
        const FieldDef* f = fieldByNumber(def, c.field);
        if (!f) continue;
        buffer.resize(f->size);
        copyField(*f, image, def.recordSize, buffer.data());
        const Bytes& raw = buffer;
        bool null = true;
        switch (f->type) {
            case FieldType::String:
            case FieldType::Group:
                null = std::all_of(raw.begin(), raw.end(), [](char ch) { return ch == ' '; });
                break;
            case FieldType::CString:
            case FieldType::PString:
                null = raw.empty() || raw[0] == '\0';
                break;
            default:
                null = std::all_of(raw.begin(), raw.end(), [](char ch) { return ch == '\0'; });
                break;
        }
        if (!null) return false;
    }
    return true;
}

Bytes keyPrefix(uint32_t table, uint8_t keyNumber) { return entry_keys::tablePrefix(table, keyNumber); }

Bytes keyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record, bool dup) {
    return entry_keys::keyEntryKey(table, keyNumber, value, dup, record);
}

Entry keyEntry(uint32_t table, uint8_t keyNumber, std::string_view value, uint32_t record, bool dup) {
    Entry e;
    e.key = keyEntryKey(table, keyNumber, value, record, dup);
    if (!dup) e.payload = entry_keys::identifierPayload(record);
    return e;
}

// Tells the two layouts apart by the payload, so callers need not know whether the key has DUP. An
// entry too short to hold a number gives 0.
uint32_t keyEntryRecord(const Entry& entry) {
    const Bytes& src = entry.payload.size() >= 4 ? entry.payload : entry.key;
    if (src.size() < 4) return 0;
    return getBigEndian32(src.data() + src.size() - 4);
}

int checkKeys(const TableDef& def) {
    if (def.keys.size() > kMaxKeys) return err::InvalidRecordDeclaration;
    for (const KeyDef& key : def.keys) {
        // Only a dynamic index may be declared without components; it gets them when it is built.
        if (key.components.empty() && !key.has(key_attr::DynamicIndex)) return err::InvalidRecordDeclaration;
        size_t length = 0;
        for (const KeyComponent& c : key.components) {
            const FieldDef* f = fieldByNumber(def, c.field);
            if (!f) return err::InvalidRecordDeclaration;
            if (f->elements >= 2) return err::InvalidFieldType;
            if (size_t(f->offset) + f->size > def.recordSize) return err::InvalidRecordDeclaration;
            length += f->size;
        }
        // table number, key number, value, record number, and the payload
        if (4 + 1 + length + 4 + 4 > kMaxEntryBytes) return err::InvalidRecordDeclaration;
    }
    return 0;
}

// Collects into a local list, so *out is untouched on an error. "-Name, +Date" gives Name
// descending and Date ascending.
int parseIndexComponents(const TableDef& def, std::string_view text, std::vector<KeyComponent>* out) {
    std::vector<KeyComponent> comps;
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        bool descending = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            descending = text[pos] == '-';
            ++pos;
        }
        const size_t comma = text.find(',', pos);
        const std::string_view name = text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
        if (name.empty()) return err::InvalidIndexString;
        const FieldDef* found = nullptr;
        for (const FieldDef& f : def.fields) {
            if (base::equalFolded(f.name, name)) {
                found = &f;
                break;
            }
        }
        if (!found) return err::InvalidIndexString;
        if (found->elements >= 2) return err::InvalidFieldType;
        comps.push_back(KeyComponent{found->number, descending});
        if (comma == std::string_view::npos) break;
        // After a trailing comma pos equals the text's length, which substr still accepts; the
        // empty name is then refused.
        pos = comma + 1;
    }
    if (comps.size() > 0xFFFF) return err::InvalidIndexString;
    *out = std::move(comps);
    return 0;
}

}  // namespace norvala::storage
