#include "storage/key_encoding.h"

#include <algorithm>
#include <cstring>

#include "base/casefold.h"
#include "storage/entry_keys.h"
#include "storage/errors.h"

namespace norvala::storage {

namespace {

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
Bytes fieldBytes(const FieldDef& field, const uint8_t* image, size_t imageSize) {
    Bytes b(field.size, '\0');
    if (field.offset < imageSize) {
        const size_t n = std::min<size_t>(field.size, imageSize - field.offset);
        std::memcpy(b.data(), image + field.offset, n);
    }
    return b;
}

void encodeText(const FieldDef& field, const Bytes& raw, bool nocase, const CollationBlock& coll, bool oem,
                Bytes& out) {
    const size_t size = raw.size();
    // The significant text of the field.
    std::string_view text;
    switch (field.type) {
        case FieldType::CString: {
            const size_t end = raw.find('\0');
            text = std::string_view(raw).substr(0, end == Bytes::npos ? size : end);
            break;
        }
        case FieldType::PString: {
            const size_t len = size == 0 ? 0 : std::min<size_t>(uint8_t(raw[0]), size - 1);
            text = std::string_view(raw).substr(size == 0 ? 0 : 1, len);
            break;
        }
        default:
            text = raw;
            break;
    }
    Bytes value;
    value.reserve(size);
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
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
    for (char& ch : value) {
        const auto c = static_cast<uint8_t>(ch);
        ch = char(oem ? coll.oemWeight(ansiToOemChar(c)) : coll.ansiWeight(c));
    }
    out += value;
}

}  // namespace

void putBigEndian32(Bytes& out, uint32_t v) {
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

uint32_t getBigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}

void encodeComponent(const FieldDef& field, bool descending, bool nocase, const CollationBlock& coll,
                     bool oem, const uint8_t* image, size_t imageSize, Bytes& out) {
    Bytes raw = fieldBytes(field, image, imageSize);
    bool invert = false;
    if (isText(field.type)) {
        const size_t start = out.size();
        encodeText(field, raw, nocase, coll, oem, out);
        if (descending)
            for (size_t i = start; i < out.size(); ++i) out[i] = char(~out[i]);
        return;
    }
    switch (field.type) {
        case FieldType::Short:
        case FieldType::Long:
            std::reverse(raw.begin(), raw.end());
            if (!raw.empty()) raw[0] = char(raw[0] ^ 0x80);
            break;
        case FieldType::UShort:
        case FieldType::ULong:
        case FieldType::Date:
        case FieldType::Time:
            std::reverse(raw.begin(), raw.end());
            break;
        case FieldType::SReal:
        case FieldType::Real:
            std::reverse(raw.begin(), raw.end());
            if (!raw.empty()) {
                if (uint8_t(raw[0]) & 0x80)
                    invert = true;
                else
                    raw[0] = char(raw[0] | 0x80);
            }
            break;
        case FieldType::Decimal:
            if (!raw.empty()) {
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
    if (descending != invert)
        for (char& c : raw) c = char(~c);
    out += raw;
}

size_t keyValueLength(const TableDef& def, const KeyDef& key) {
    size_t n = 0;
    for (const KeyComponent& c : key.components)
        if (const FieldDef* f = fieldByNumber(def, c.field)) n += f->size;
    return n;
}

Bytes buildKeyValue(const KeyScope& scope, const KeyDef& key, const uint8_t* image) {
    const TableDef& def = *scope.def;
    const CollationBlock& coll = scope.collation ? *scope.collation : currentCollation();
    const bool nocase = key.has(key_attr::NoCase);
    Bytes out;
    out.reserve(keyValueLength(def, key));
    for (const KeyComponent& c : key.components) {
        const FieldDef* f = fieldByNumber(def, c.field);
        if (!f) continue;  // refused by checkKeys when the table is opened
        encodeComponent(*f, c.descending, nocase, coll, scope.oem, image, def.recordSize, out);
    }
    return out;
}

bool isNullKey(const TableDef& def, const KeyDef& key, const uint8_t* image) {
    if (!key.has(key_attr::Opt)) return false;
    for (const KeyComponent& c : key.components) {
        const FieldDef* f = fieldByNumber(def, c.field);
        if (!f) continue;
        const Bytes raw = fieldBytes(*f, image, def.recordSize);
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

uint32_t keyEntryRecord(const Entry& entry) {
    const Bytes& src = entry.payload.size() >= 4 ? entry.payload : entry.key;
    if (src.size() < 4) return 0;
    return getBigEndian32(src.data() + src.size() - 4);
}

int checkKeys(const TableDef& def) {
    if (def.keys.size() > kMaxKeys) return err::InvalidRecordDeclaration;
    for (const KeyDef& key : def.keys) {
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
        pos = comma + 1;
    }
    if (comps.size() > 0xFFFF) return err::InvalidIndexString;
    *out = std::move(comps);
    return 0;
}

}  // namespace norvala::storage
