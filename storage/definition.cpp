/*
 * Converts a table layout to and from its stored byte stream, and checks layouts against the
 * engine's limits and against each other. encodeDefinition writes a fixed header of version,
 * record size and three counts, then fields, memos and keys, and definitionChunks cuts the result
 * into entries. decodeDefinition reads the same sequence, so the two must change together. On the
 * declaring side, completeDeclaredLayout fills in numbers and overlay flags, which validateLayout
 * and compareLayouts then rely on.
 */
#include "storage/definition.h"

#include <algorithm>

#include "storage/entry_keys.h"
#include "storage/errors.h"

namespace norvala::storage {

namespace {

// These two tests decide which extra values follow a field's common part. Encoding, decoding and
// comparing all use them, so a type added here changes the stream format.
bool hasTypeNumbersDecimal(uint8_t t) {
    return t == static_cast<uint8_t>(FieldType::Decimal) || t == static_cast<uint8_t>(FieldType::PDecimal);
}
bool hasTypeNumbersText(uint8_t t) {
    return t == static_cast<uint8_t>(FieldType::String) || t == static_cast<uint8_t>(FieldType::CString) ||
           t == static_cast<uint8_t>(FieldType::PString);
}

// Appends to a buffer owned by the caller, which must outlive the writer. Numbers go low byte
// first: 0x0102 is written as 02 01.
class Writer {
public:
    explicit Writer(Bytes& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    // Bytes then a zero; an empty string as 0x00 0x00. A zero byte inside the
    // text would end it early, so the text is cut there.
    void str(std::string_view s) {
        size_t z = s.find('\0');
        if (z != std::string_view::npos) s = s.substr(0, z);
        // Tested after the cut, so a text that begins with a zero byte is also written as empty.
        // The second zero is the mark that the reader expects after a leading zero.
        if (s.empty()) {
            u8(0);
            u8(0);
            return;
        }
        out_.append(s);
        u8(0);
    }

private:
    Bytes& out_;
};

// Reads with a failure flag that, once set, stays set. Numbers read past the end come back as 0,
// so a caller can read several values and test ok() once, before it relies on them.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    uint8_t u8() {
        if (pos_ >= in_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<uint8_t>(in_[pos_++]);
    }
    uint16_t u16() {
        uint16_t lo = u8();
        uint16_t hi = u8();
        return static_cast<uint16_t>(lo | (hi << 8));
    }
    // A string: its bytes up to a zero; a leading zero is followed by one
    // more byte (0 empty, 1 absent; both read as empty).
    std::string str() {
        if (!ok_) return {};
        // Without a terminator the string would run past the stream, so this counts as damage and
        // not as a shorter text.
        size_t z = in_.find('\0', pos_);
        if (z == std::string_view::npos) {
            ok_ = false;
            return {};
        }
        if (z == pos_) {
            pos_++;
            uint8_t mark = u8();
            if (mark > 1) ok_ = false;
            return {};
        }
        std::string s(in_.substr(pos_, z - pos_));
        pos_ = z + 1;
        return s;
    }
    size_t remaining() const { return pos_ <= in_.size() ? in_.size() - pos_ : 0; }

private:
    std::string_view in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Smallest encoded sizes, to refuse counts that the stream cannot hold
// before anything is allocated for them.
constexpr size_t kMinFieldBytes = 1 + 2 + 2 + 2 + 2 + 2 + 2;
constexpr size_t kMinMemoBytes = 2 + 2 + 2 + 2;
// Two strings of at least two bytes each, one attribute byte and the component count; the
// components themselves are checked once their count is known.
constexpr size_t kMinKeyBytes = 2 + 2 + 1 + 2;

}  // namespace

bool isSupportedFieldType(FieldType type) {
    switch (type) {
        case FieldType::Byte:
        case FieldType::Short:
        case FieldType::UShort:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Long:
        case FieldType::ULong:
        case FieldType::SReal:
        case FieldType::Real:
        case FieldType::Decimal:
        case FieldType::String:
        case FieldType::CString:
        case FieldType::PString:
        case FieldType::Group:
            return true;
        default:
            return false;
    }
}

bool isTextFieldType(FieldType type) {
    return type == FieldType::String || type == FieldType::CString || type == FieldType::PString;
}

Bytes encodeDefinition(const TableDef& def) {
    Bytes out;
    Writer w(out);
    // The version records whether the layout has a BLOB. Decoding accepts 1 and 2 and otherwise
    // reads both alike.
    w.u16(def.hasBlob() ? 2 : 1);
    w.u16(def.recordSize);
    w.u16(static_cast<uint16_t>(def.fields.size()));
    w.u16(static_cast<uint16_t>(def.memos.size()));
    w.u16(static_cast<uint16_t>(def.keys.size()));
    for (const FieldDef& f : def.fields) {
        auto t = static_cast<uint8_t>(f.type);
        w.u8(t);
        w.u16(f.offset);
        // A field stores one name, with the label standing in when there is none. Memos and keys
        // store name and label separately.
        w.str(f.name.empty() ? f.label : f.name);
        w.u16(f.elements);
        w.u16(f.size);
        w.u16(f.overlay ? 1 : 0);
        w.u16(f.number);
        if (hasTypeNumbersDecimal(t)) {
            w.u8(f.places);
            w.u8(f.elementSize);
        } else if (hasTypeNumbersText(t)) {
            w.u16(f.elementLength);
            w.str(f.picture);
        }
    }
    for (const MemoDef& m : def.memos) {
        w.str(m.name);
        w.str(m.label);
        w.u16(m.size);
        w.u16(m.attributes);
    }
    for (const KeyDef& k : def.keys) {
        w.str(k.name);
        w.str(k.label);
        w.u8(k.attributes);
        w.u16(static_cast<uint16_t>(k.components.size()));
        for (const KeyComponent& c : k.components) {
            w.u16(c.field);
            w.u16(c.descending ? 1 : 0);
        }
    }
    return out;
}

int decodeDefinition(std::string_view stream, TableDef& out) {
    constexpr int kDamaged = err::InvalidDataFile;
    Reader r(stream);
    // Parsed into a local layout and moved to out only at the end, so no failing return hands over
    // half a layout.
    TableDef def;
    uint16_t version = r.u16();
    def.recordSize = r.u16();
    uint16_t fieldCount = r.u16();
    uint16_t memoCount = r.u16();
    uint16_t keyCount = r.u16();
    if (!r.ok() || (version != 1 && version != 2)) return kDamaged;
    if (def.recordSize == 0 || def.recordSize > kMaxRecordSize) return kDamaged;
    // Two fields, one memo and one key need at least 2 * 13 + 8 + 7 = 41 more bytes. Comparing
    // that with what remains keeps a damaged count from causing a large reservation.
    if (size_t(fieldCount) * kMinFieldBytes + size_t(memoCount) * kMinMemoBytes +
            size_t(keyCount) * kMinKeyBytes >
        r.remaining())
        return kDamaged;
    def.fields.reserve(fieldCount);
    for (uint16_t i = 0; i < fieldCount; ++i) {
        FieldDef f;
        uint8_t t = r.u8();
        f.type = static_cast<FieldType>(t);
        f.offset = r.u16();
        f.name = r.str();
        f.label = f.name;
        f.elements = r.u16();
        f.size = r.u16();
        uint16_t overlay = r.u16();
        f.number = r.u16();
        if (hasTypeNumbersDecimal(t)) {
            f.places = r.u8();
            f.elementSize = r.u8();
        } else if (hasTypeNumbersText(t)) {
            f.elementLength = r.u16();
            f.picture = r.str();
        }
        // The stored number must equal the field's position, because key components refer to
        // fields by that index. The overlay word may only be 0 or 1.
        if (!r.ok() || overlay > 1 || f.number != i) return kDamaged;
        f.overlay = overlay == 1;
        // The sum is formed wider than 16 bits: offset 65000 with size 1000 gives 66000 and is
        // refused, where a 16-bit sum would wrap to 464. A field may end exactly at the record's
        // end.
        if (size_t(f.offset) + f.size > def.recordSize) return kDamaged;
        // The length of one element cannot exceed the size of the whole field, or access to an
        // element would leave the field.
        if (hasTypeNumbersText(t) && f.elementLength > f.size) return kDamaged;
        if (hasTypeNumbersDecimal(t) && f.elementSize > f.size) return kDamaged;
        def.fields.push_back(std::move(f));
    }
    def.memos.reserve(memoCount);
    for (uint16_t i = 0; i < memoCount; ++i) {
        MemoDef m;
        m.name = r.str();
        m.label = r.str();
        m.size = r.u16();
        m.attributes = r.u16();
        if (!r.ok()) return kDamaged;
        def.memos.push_back(std::move(m));
    }
    def.keys.reserve(keyCount);
    for (uint16_t i = 0; i < keyCount; ++i) {
        KeyDef k;
        k.name = r.str();
        k.label = r.str();
        k.attributes = r.u8();
        uint16_t n = r.u16();
        // Each component takes four bytes, a field index and a direction, so the count is checked
        // before space is reserved. A key with no components is accepted.
        if (!r.ok() || size_t(n) * 4 > r.remaining()) return kDamaged;
        k.components.reserve(n);
        for (uint16_t c = 0; c < n; ++c) {
            KeyComponent comp;
            comp.field = r.u16();
            uint16_t desc = r.u16();
            // Refusing an index beyond the field count here lets later code use comp.field
            // directly as an index into def.fields.
            if (!r.ok() || desc > 1 || comp.field >= fieldCount) return kDamaged;
            comp.descending = desc == 1;
            k.components.push_back(comp);
        }
        def.keys.push_back(std::move(k));
    }
    // Bytes left over after the last key are not treated as damage.
    if (!r.ok()) return kDamaged;
    // The record group itself is not stored: a stored layout describes a
    // record; its nesting is unknown and taken as flat.
    def.recordIsGroup = true;
    def.groupDepth = 1;
    out = std::move(def);
    return err::Ok;
}

Bytes definitionChunkKey(uint32_t table, uint16_t chunk) { return entry_keys::definitionKey(table, chunk); }

std::vector<Entry> definitionChunks(uint32_t table, const Bytes& stream) {
    std::vector<Entry> out;
    // A stream of 1200 bytes becomes chunks 0, 1 and 2 of 512, 512 and 176 bytes.
    for (size_t off = 0, n = 0; off < stream.size(); off += kDefinitionChunkSize, ++n)
        out.push_back({definitionChunkKey(table, static_cast<uint16_t>(n)),
                       stream.substr(off, kDefinitionChunkSize)});
    // Even an empty stream yields one entry, so the result is never empty.
    if (out.empty()) out.push_back({definitionChunkKey(table, 0), Bytes()});
    return out;
}

// Works in one forward pass, since each field is judged by the one before it and by the overlay
// group around it. Overlay flags are only set, never cleared, so those already declared survive.
void completeDeclaredLayout(TableDef& def) {
    // overlayGroupDepth: depth of the innermost overlay group we are inside,
    // 0 when none.
    uint16_t overlayGroupDepth = 0;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        FieldDef& f = def.fields[i];
        f.number = static_cast<uint16_t>(i);
        if (f.name.empty()) f.name = f.label;
        // A field at the group's own depth or shallower lies outside it, so the group is left
        // before the field is judged. If a depth 1 overlay group has a depth 2 member, the member
        // is marked, and the next depth 1 field is judged by its offset again.
        if (overlayGroupDepth != 0 && f.depth <= overlayGroupDepth) overlayGroupDepth = 0;
        if (i > 0) {
            const FieldDef& prev = def.fields[i - 1];
            // The depth test spares the first member of a group, which shares the group's offset
            // but is nested deeper and so is no overlay.
            if (f.offset <= prev.offset && f.depth <= prev.depth) f.overlay = true;
        }
        if (overlayGroupDepth != 0) f.overlay = true;
        // Only the outermost overlay group is remembered. Replacing its depth with that of a
        // nested one would end the marking too early, at the first field after the inner group.
        if (f.type == FieldType::Group && f.overlay && overlayGroupDepth == 0) overlayGroupDepth = f.depth;
    }
}

// The first broken rule decides the error, so the order of the checks matters when a layout breaks
// several.
int validateLayout(const TableDef& def) {
    if (!def.recordIsGroup || def.groupDepth > kMaxGroupDepth) return err::InvalidFieldType;
    if (def.recordSize > kMaxRecordSize) return err::InvalidRecordDeclaration;
    if (def.keys.size() > kMaxTableKeys) return err::InvalidRecordDeclaration;
    if (def.memos.size() > kMaxMemos) return err::InvalidRecordDeclaration;
    // The size limit applies to MEMOs alone; a BLOB's declared size is not checked.
    for (const MemoDef& m : def.memos)
        if (!m.isBlob() && m.size > kMaxMemoSize) return err::InvalidRecordDeclaration;
    for (const FieldDef& f : def.fields) {
        // An overlay is let through whatever its type, so the overlay flags must already be set,
        // as completeDeclaredLayout does.
        if (!f.overlay && !isSupportedFieldType(f.type)) return err::UnsupportedDataType;
        if (size_t(f.offset) + f.size > def.recordSize) return err::InvalidRecordDeclaration;
    }
    for (const KeyDef& k : def.keys) {
        for (const KeyComponent& c : k.components) {
            if (c.field >= def.fields.size()) return err::InvalidRecordDeclaration;
            // The index check above must come first, as this line uses the index. An element count
            // of 0 or 1 means a single value.
            if (def.fields[c.field].elements >= 2) return err::InvalidFieldType;
        }
    }
    return err::Ok;
}

int compareLayouts(const TableDef& declared, const TableDef& stored) {
    constexpr int kMismatch = err::InvalidRecordDeclaration;
    // Equal counts are established first, so the loops below can index both layouts by the same
    // position.
    if (declared.recordSize != stored.recordSize || declared.fields.size() != stored.fields.size() ||
        declared.memos.size() != stored.memos.size() || declared.keys.size() != stored.keys.size())
        return kMismatch;
    for (size_t i = 0; i < declared.fields.size(); ++i) {
        const FieldDef& a = declared.fields[i];
        const FieldDef& b = stored.fields[i];
        // Number and overlay flag take part, so the declared layout must have been completed
        // before it is compared.
        if (a.type != b.type || a.offset != b.offset || a.elements != b.elements || a.size != b.size ||
            a.overlay != b.overlay || a.number != b.number)
            return kMismatch;
        auto t = static_cast<uint8_t>(a.type);
        if (hasTypeNumbersDecimal(t) && (a.places != b.places || a.elementSize != b.elementSize))
            return kMismatch;
        if (hasTypeNumbersText(t) && a.elementLength != b.elementLength) return kMismatch;
    }
    for (size_t i = 0; i < declared.memos.size(); ++i) {
        const MemoDef& a = declared.memos[i];
        const MemoDef& b = stored.memos[i];
        // A BLOB's chunk 0 begins with its size, so a MEMO read over a BLOB
        // (or the reverse) would show the wrong bytes.
        if (a.isBlob() != b.isBlob()) return kMismatch;
        if (!a.isBlob() && a.size != b.size) return kMismatch;
    }
    for (size_t i = 0; i < declared.keys.size(); ++i) {
        const KeyDef& a = declared.keys[i];
        const KeyDef& b = stored.keys[i];
        // Masking the PRIMARY bit on both sides lets keys differ in it alone, while a difference
        // in any other attribute bit is a mismatch.
        if ((a.attributes & ~key_attr::Primary) != (b.attributes & ~key_attr::Primary)) return kMismatch;
        if (a.components.size() != b.components.size()) return kMismatch;
        // Components are compared position by position, so the same fields in another order do not
        // match.
        for (size_t c = 0; c < a.components.size(); ++c)
            if (a.components[c].field != b.components[c].field ||
                a.components[c].descending != b.components[c].descending)
                return kMismatch;
    }
    return err::Ok;
}

}  // namespace norvala::storage
