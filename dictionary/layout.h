#pragma once
// Descriptions of the record layouts: for every file, its label, prefix, name
// on disk, record size, memos and one descriptor per field (label, type,
// offset, size, elements, decimal digits and places, overlay). The filter
// evaluator, the reports, CSV import and export and the engine's table
// definition all read these tables.
//
// The tables are built from the record structs themselves (see
// NORVALA_FIELD), so the struct and its table cannot disagree; the structs in
// turn carry static_asserts on their size and every field's offset.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/values.h"
#include "storage/table_def.h"

namespace norvala::dict {

// A record's field types are the engine's type codes of the definition
// stream; memos are kept outside the record (MemoDesc).
using storage::FieldType;
using storage::fieldTypeName;

struct FieldDesc {
    const char* label = "";   // "KAR:FAM": the file's prefix, a colon, the name
    FieldType type = FieldType::Byte;
    uint16_t offset = 0;      // bytes from the start of the record
    uint16_t size = 0;        // all elements together
    uint16_t elements = 1;    // DIM; 1 for a plain field
    uint8_t digits = 0;       // DECIMAL: digits in all
    uint8_t places = 0;       // DECIMAL: digits after the point
    bool overlay = false;     // lies over storage declared before it
    const char* picture = ""; // input pattern of a STRING field, if it has one

    constexpr uint16_t elementSize() const { return elements ? uint16_t(size / elements) : size; }
    // The name after the prefix: "FAM" of "KAR:FAM".
    std::string_view name() const;
    std::string_view prefix() const;
};

namespace memo_attr = storage::memo_attr;

struct MemoDesc {
    const char* label = "";  // "KAR:DOP_SVED"
    uint16_t size = 0;       // declared size in bytes
    uint16_t attributes = 0; // memo_attr bits
    constexpr bool isBlob() const { return (attributes & memo_attr::Blob) != 0; }
};

// The 37 files, in the order of the file list of the dictionary.
enum class FileId : uint8_t {
    Karta, Ka2, Rabota, Trud, Attestat, Sostav, Povysh, Podgot, Sertifik, Otpusk, Ucheba,
    Bolnica, Otdeleni, Postt, Prof, Spec, Dolgnost, Gragd, Obraz, Poobraz, Doobraz, Kvalif,
    Pase, Semja, Zvanie, Goden, Voenkoma, Kategori, Kotegor, Rezultat, Uslovie, VidKval,
    Document, Osnova, Otosnova, Otvid, Naci,
};
inline constexpr std::size_t kFileCount = 37;

// A reference to a field and, for a DIM field, one of its elements (0-based;
// element [1] of a label is index 0).
struct FieldRef {
    const FieldDesc* field = nullptr;
    int element = 0;
    explicit operator bool() const { return field != nullptr; }
};

// One file's layout. Keys and relations live in tables of their own, indexed
// by FileId, so this stays the layout alone.
struct FileLayout {
    FileId id;
    const char* label;        // "KARTA"
    const char* prefix;       // "KAR"
    const char* diskName;     // "KARTA.QBF"
    const char* messageName;  // how messages name the file: "karta"
    uint16_t recordSize;
    std::span<const FieldDesc> fields;
    std::span<const MemoDesc> memos;

    // A field by label, without regard to case: "KAR:FAM", "kar:fam", or the
    // bare name "fam". nullptr when the file has no such field.
    const FieldDesc* field(std::string_view label) const;
    // Index in `fields`, or -1.
    int fieldIndex(std::string_view label) const;
    // A label with an optional 1-based subscript, "KAR:OBRAZ[2]"; without a
    // subscript the first element. Empty on an unknown field or a subscript
    // outside 1..elements (or any subscript on a plain field other than [1]).
    FieldRef resolve(std::string_view label) const;
    const MemoDesc* memo(std::string_view label) const;
};

// All files, in FileId order.
std::span<const FileLayout* const> allLayouts();
const FileLayout& layout(FileId id);
// Lookups without regard to case; nullptr when not found.
const FileLayout* layoutByLabel(std::string_view label);
const FileLayout* layoutByPrefix(std::string_view prefix);
// The file of a field label ("KAR:FAM" -> KARTA), by its prefix.
const FileLayout* layoutOfField(std::string_view fieldLabel);

// ASCII case-insensitive equality; labels are plain ASCII.
bool labelEquals(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Descriptors from the member types of a record struct.

template <class T>
struct FieldTraits;  // left undefined: a member type without a layout type

template <std::size_t N>
struct FieldTraits<FixedString<N>> {
    static constexpr FieldType type = FieldType::String;
    static constexpr uint16_t elements = 1;
    static constexpr uint8_t digits = 0, places = 0;
};
template <int D, int P>
struct FieldTraits<Decimal<D, P>> {
    static constexpr FieldType type = FieldType::Decimal;
    static constexpr uint16_t elements = 1;
    static constexpr uint8_t digits = D, places = P;
};
template <>
struct FieldTraits<Date> {
    static constexpr FieldType type = FieldType::Date;
    static constexpr uint16_t elements = 1;
    static constexpr uint8_t digits = 0, places = 0;
};
template <>
struct FieldTraits<Byte> {
    static constexpr FieldType type = FieldType::Byte;
    static constexpr uint16_t elements = 1;
    static constexpr uint8_t digits = 0, places = 0;
};
template <class T, std::size_t K>
struct FieldTraits<Dim<T, K>> {
    static constexpr FieldType type = FieldTraits<T>::type;
    static constexpr uint16_t elements = uint16_t(K);
    static constexpr uint8_t digits = FieldTraits<T>::digits, places = FieldTraits<T>::places;
};

template <class T>
constexpr FieldDesc makeField(const char* label, std::size_t offset, const char* picture = "") {
    using Tr = FieldTraits<T>;
    return FieldDesc{label,     Tr::type,  uint16_t(offset), uint16_t(sizeof(T)), Tr::elements,
                     Tr::digits, Tr::places, false,           picture};
}

// A field descriptor of member `m` of record struct `R`.
#define NORVALA_FIELD(R, m, label) \
    ::norvala::dict::makeField<decltype(R::m)>(label, offsetof(R, m))
#define NORVALA_FIELD_PIC(R, m, label, pic) \
    ::norvala::dict::makeField<decltype(R::m)>(label, offsetof(R, m), pic)

// True when the fields, in order, cover 0..size exactly: each field that is
// not a declared overlay starts where the previous one ended, and overlays
// lie inside storage already declared.
constexpr bool coversRecord(std::span<const FieldDesc> fields, std::size_t size) {
    std::size_t end = 0;
    for (const auto& f : fields) {
        if (f.overlay) {
            if (std::size_t(f.offset) + f.size > end) return false;
            continue;
        }
        if (f.offset != end || f.size == 0 || f.elements == 0 || f.size % f.elements) return false;
        end += f.size;
    }
    return end == size;
}

}  // namespace norvala::dict
