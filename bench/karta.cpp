/*
 * Describes the personnel card as a flat byte image and supplies the helpers that fill it, read it
 * and derive sort keys from it. Text goes through toCp1251 first, since the put functions store
 * bytes as given at an offset within the record. The two tables list where each field and key part
 * lies, and keyColumn uses a key's offsets to cut a column out of a record and turn it into bytes
 * that sort correctly under plain byte comparison. None of the functions checks an offset against
 * the record size, so the caller must keep field and record in step. The tables are the only
 * static data and are constant once built.
 */
#include "bench/karta.h"

#include <cstring>
#include <random>

#include <cstddef>

#include "dictionary/records/personnel.h"

// The card layout of the dictionary is the source of truth; the offsets here
// must agree with it.
namespace norvala::bench {
// A mismatch has to stop the build, because the helpers below address fields by raw offset and
// would otherwise read or write a neighbouring field without any sign of it. These checks cover
// the total size and where each field starts; the widths are typed separately in kartaFields and
// kartaKeys and must be kept in step with the record by hand.
static_assert(sizeof(dict::KartaRecord) == kKartaSize);
static_assert(kar::NUM == offsetof(dict::KartaRecord, num));
static_assert(kar::FAM == offsetof(dict::KartaRecord, fam));
static_assert(kar::NOM == offsetof(dict::KartaRecord, nom));
static_assert(kar::PER == offsetof(dict::KartaRecord, per));
static_assert(kar::DATR == offsetof(dict::KartaRecord, datr));
static_assert(kar::MESTO == offsetof(dict::KartaRecord, mesto));
static_assert(kar::GRAGD == offsetof(dict::KartaRecord, gragd));
static_assert(kar::OBRAZ == offsetof(dict::KartaRecord, obraz));
static_assert(kar::PROF == offsetof(dict::KartaRecord, prof));
static_assert(kar::KOD_PROF == offsetof(dict::KartaRecord, kod_prof));
static_assert(kar::KVALIF == offsetof(dict::KartaRecord, kvalif));
static_assert(kar::DIPLOM == offsetof(dict::KartaRecord, diplom));
static_assert(kar::TRUD == offsetof(dict::KartaRecord, trud));
static_assert(kar::SEMJA == offsetof(dict::KartaRecord, semja));
static_assert(kar::PASE == offsetof(dict::KartaRecord, pase));
static_assert(kar::PASE_VYD == offsetof(dict::KartaRecord, pase_vyd));
static_assert(kar::PASE_DAT == offsetof(dict::KartaRecord, pase_dat));
static_assert(kar::ADRES == offsetof(dict::KartaRecord, adres));
static_assert(kar::TELEFON == offsetof(dict::KartaRecord, telefon));
static_assert(kar::DATA_ZAP == offsetof(dict::KartaRecord, data_zap));
static_assert(kar::ZVANIE == offsetof(dict::KartaRecord, zvanie));
static_assert(kar::VUS == offsetof(dict::KartaRecord, vus));
static_assert(kar::GODEN == offsetof(dict::KartaRecord, goden));
static_assert(kar::VOENKOMAT == offsetof(dict::KartaRecord, voenkomat));
static_assert(kar::SPESUCHET == offsetof(dict::KartaRecord, spesuchet));
static_assert(kar::NAGRADA == offsetof(dict::KartaRecord, nagrada));
static_assert(kar::DOP_MASH == offsetof(dict::KartaRecord, dop_mash));
static_assert(kar::PRAVA == offsetof(dict::KartaRecord, prava));
static_assert(kar::DATA_UVOL == offsetof(dict::KartaRecord, data_uvol));
static_assert(kar::PRICHINA_UVOL == offsetof(dict::KartaRecord, prichina_uvol));
static_assert(kar::PRIKAZ_UVOL == offsetof(dict::KartaRecord, prikaz_uvol));
static_assert(kar::DATA_PRIKAZ_UVOL == offsetof(dict::KartaRecord, data_prikaz_uvol));
static_assert(kar::DATD == offsetof(dict::KartaRecord, datd));
static_assert(kar::POL == offsetof(dict::KartaRecord, pol));
static_assert(kar::NACI == offsetof(dict::KartaRecord, naci));
static_assert(kar::STRACH == offsetof(dict::KartaRecord, strach));
static_assert(kar::MESTO_UCHEBY == offsetof(dict::KartaRecord, mesto_ucheby));
static_assert(kar::KATEGOR == offsetof(dict::KartaRecord, kategor));
static_assert(kar::POST == offsetof(dict::KartaRecord, post));
static_assert(kar::DATAS == offsetof(dict::KartaRecord, datas));
static_assert(kar::STRUKT == offsetof(dict::KartaRecord, strukt));
static_assert(kar::OTDELENIE == offsetof(dict::KartaRecord, otdelenie));
static_assert(kar::STR == offsetof(dict::KartaRecord, str));
static_assert(kar::DATAA == offsetof(dict::KartaRecord, dataa));
static_assert(kar::DATAP == offsetof(dict::KartaRecord, datap));
static_assert(kar::PRIBYL == offsetof(dict::KartaRecord, pribyl));
static_assert(kar::SOVMESTITEL == offsetof(dict::KartaRecord, sovmestitel));
static_assert(kar::UVOL_VYPUSK == offsetof(dict::KartaRecord, uvol_vypusk));
static_assert(kar::PROFF == offsetof(dict::KartaRecord, proff));
static_assert(kar::FOTO == offsetof(dict::KartaRecord, foto));
}  // namespace norvala::bench

namespace norvala::bench {

namespace {

// n is the width of one element, not of the whole field. With dim 4 and n 60, as for KAR:PROF, the
// field covers 240 bytes and element i starts at off + 60 * i.
constexpr KartaField S(const char* l, uint16_t off, uint16_t n, uint16_t dim = 1) {
    return {l, FieldKind::String, off, n, dim};
}
constexpr KartaField D(const char* l, uint16_t off) { return {l, FieldKind::Date, off, 4, 1}; }
constexpr KartaField B(const char* l, uint16_t off, uint16_t dim = 1) {
    return {l, FieldKind::Byte, off, 1, dim};
}
// The byte count follows the packed layout of one sign half byte plus the digits: 7 digits give (7
// + 1) / 2 = 4 bytes, 3 digits give 2. It agrees with packed::bytesFor only for odd digit counts,
// which both uses below have.
constexpr KartaField N(const char* l, uint16_t off, uint8_t digits) {
    return {l, FieldKind::Decimal, off, static_cast<uint16_t>((digits + 1) / 2), 1, digits, 0};
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. Offsets come from the checked constants, while widths, element counts and digits are
// literals that must match the record declaration.
const std::vector<KartaField>& kartaFields() {
    static const std::vector<KartaField> fields = {
        N("KAR:NUM", kar::NUM, 7),
        S("KAR:FAM", kar::FAM, 20),
        S("KAR:NOM", kar::NOM, 20),
        S("KAR:PER", kar::PER, 20),
        D("KAR:DATR", kar::DATR),
        S("KAR:MESTO", kar::MESTO, 150),
        S("KAR:GRAGD", kar::GRAGD, 20),
        S("KAR:OBRAZ", kar::OBRAZ, 20, 3),
        S("KAR:PROF", kar::PROF, 60, 4),
        S("KAR:KOD_PROF", kar::KOD_PROF, 20, 3),
        S("KAR:KVALIF", kar::KVALIF, 20),
        S("KAR:DIPLOM", kar::DIPLOM, 30),
        B("KAR:TRUD", kar::TRUD, 2),
        S("KAR:SEMJA", kar::SEMJA, 20),
        S("KAR:PASE", kar::PASE, 20),
        S("KAR:PASE_VYD", kar::PASE_VYD, 40),
        D("KAR:PASE_DAT", kar::PASE_DAT),
        S("KAR:ADRES", kar::ADRES, 60, 2),
        S("KAR:TELEFON", kar::TELEFON, 20),
        D("KAR:DATA_ZAP", kar::DATA_ZAP),
        S("KAR:ZVANIE", kar::ZVANIE, 20),
        S("KAR:VUS", kar::VUS, 10),
        S("KAR:GODEN", kar::GODEN, 40),
        S("KAR:VOENKOMAT", kar::VOENKOMAT, 20),
        S("KAR:SPESUCHET", kar::SPESUCHET, 10),
        S("KAR:NAGRADA", kar::NAGRADA, 40),
        B("KAR:DOP_MASH", kar::DOP_MASH, 4),
        S("KAR:PRAVA", kar::PRAVA, 20),
        D("KAR:DATA_UVOL", kar::DATA_UVOL),
        S("KAR:PRICHINA_UVOL", kar::PRICHINA_UVOL, 25),
        S("KAR:PRIKAZ_UVOL", kar::PRIKAZ_UVOL, 10),
        D("KAR:DATA_PRIKAZ_UVOL", kar::DATA_PRIKAZ_UVOL),
        D("KAR:DATD", kar::DATD),
        B("KAR:POL", kar::POL),
        S("KAR:NACI", kar::NACI, 20),
        S("KAR:STRACH", kar::STRACH, 20),
        S("KAR:MESTO_UCHEBY", kar::MESTO_UCHEBY, 60, 3),
        S("KAR:KATEGOR", kar::KATEGOR, 20),
        S("KAR:POST", kar::POST, 60),
        D("KAR:DATAS", kar::DATAS),
        S("KAR:STRUKT", kar::STRUKT, 60),
        S("KAR:OTDELENIE", kar::OTDELENIE, 60),
        N("KAR:STR", kar::STR, 3),
        D("KAR:DATAA", kar::DATAA),
        D("KAR:DATAP", kar::DATAP),
        S("KAR:PRIBYL", kar::PRIBYL, 45),
        B("KAR:SOVMESTITEL", kar::SOVMESTITEL),
        S("KAR:UVOL_VYPUSK", kar::UVOL_VYPUSK, 50),
        S("KAR:PROFF", kar::PROFF, 60),
        S("KAR:FOTO", kar::FOTO, 150),
    };
    return fields;
}

// Each part spans one whole field, so its size must equal that field's width in kartaFields. The
// names can mislead: KAR:STR_KEY is over STRUKT, not the decimal STR, and KAR:PROF_KEY is over
// PROFF, not the four-element PROF. Only KAR:NUM_KEY, the one BenchEngine::get reads by, has its
// flag set.
const std::vector<KartaKey>& kartaKeys() {
    static const std::vector<KartaKey> keys = {
        {"KAR:NUM_KEY", true, {{kar::NUM, 4}}},
        {"KAR:FAM_KEY", false, {{kar::FAM, 20}, {kar::NOM, 20}}},
        {"KAR:STR_KEY", false, {{kar::STRUKT, 60}}},
        {"KAR:OTD_KEY", false, {{kar::OTDELENIE, 60}}},
        {"KAR:POS_KEY", false, {{kar::POST, 60}}},
        {"KAR:PROF_KEY", false, {{kar::PROFF, 60}}},
    };
    return keys;
}

// Decodes UTF-8 one code point at a time and emits exactly one byte for each, so the result is
// never longer than the input and the reserve is enough. Continuation bytes are masked without
// being checked.
std::string toCp1251(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // For example D0 96 gives (0x10 << 6) | 0x16 = 0x416, which is stored below as 0xC0 +
            // 6 = 0xC6. The length test in the condition keeps a lead byte at the very end of the
            // text from reading past it.
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            // The numero sign E2 84 96 gives 0x2000 | 0x100 | 0x16 = 0x2116, stored below as 0xB9.
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else {
            // Reached by a stray continuation byte, a sequence cut off by the end of the text, or
            // the lead byte of a four-byte sequence. Only one byte is consumed, so a four-byte
            // character comes out as four question marks.
            cp = '?';
        }
        i += len;
        // The 64 letters from 0x410 to 0x44F lie in the same order in both encodings, so one shift
        // places them at 0xC0..0xFF. Yo lies outside that run in both cases and needs its own
        // entries. A code point without an entry becomes a single question mark.
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp >= 0x410 && cp <= 0x44F)
            out.push_back(static_cast<char>(0xC0 + (cp - 0x410)));
        else if (cp == 0x401)
            out.push_back(static_cast<char>(0xA8));
        else if (cp == 0x451)
            out.push_back(static_cast<char>(0xB8));
        else if (cp == 0x2116)
            out.push_back(static_cast<char>(0xB9));
        else if (cp == 0xA0)
            out.push_back(static_cast<char>(0xA0));
        else
            out.push_back('?');
    }
    return out;
}

// Turns small letters into capitals byte by byte, so the length stays the same. The input must
// already be code page 1251; UTF-8 bytes would be changed as if they were letters.
std::string foldCp1251(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Latin letters and the range 0xE0..0xFF sit exactly 0x20 above their capitals. The
        // remaining letters have no common distance, so they are mapped one by one.
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 0x20);
        else if (c >= 0xE0)
            c = static_cast<unsigned char>(c - 0x20);
        else if (c == 0xB8)
            c = 0xA8;  // ё
        else if (c == 0xBA)
            c = 0xAA;  // є
        else if (c == 0xBF)
            c = 0xAF;  // ї
        else if (c == 0xA2)
            c = 0xA1;  // ў
        else if (c == 0xB3)
            c = 0xB2;  // і
        else if (c == 0xB4)
            c = 0xA5;  // ґ
        ch = static_cast<char>(c);
    }
    return out;
}

// Gives the same image as FixedString::assign: left-aligned, cut at size bytes, the rest spaces.
// For a field with several elements, the caller passes the offset and width of a single element.
void putString(uint8_t* rec, uint16_t offset, uint16_t size, std::string_view text) {
    size_t n = text.size() < size ? text.size() : size;
    std::memcpy(rec + offset, text.data(), n);
    std::memset(rec + offset + n, ' ', size - n);
}

// Expects an odd digit count, so that the half bytes after the sign are exactly the digits. A
// value with too many digits loses its leading ones: 12345678 in 7 digits is stored as 2345678.
void putDecimal(uint8_t* rec, uint16_t offset, uint8_t digits, int64_t value) {
    const size_t bytes = (digits + 1u) / 2u;
    uint8_t* p = rec + offset;
    // The digits are combined into the bytes with OR, and the loop stops once the value is used
    // up, so old contents have to be cleared first.
    std::memset(p, 0, bytes);
    bool negative = value < 0;
    uint64_t v = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    // Nibbles from the last one back; nibble 0 (high half of byte 0) is the sign.
    for (size_t nib = bytes * 2; nib-- > 1 && v != 0;) {
        // For 1234 in 7 digits, nib runs 7, 6, 5, 4 and takes 4, 3, 2, 1, which gives the bytes 00
        // 00 12 34. The loop condition ends after nib 1, so a digit never reaches the sign
        // position.
        uint8_t d = static_cast<uint8_t>(v % 10);
        v /= 10;
        if (nib % 2 == 1)
            p[nib / 2] = static_cast<uint8_t>(p[nib / 2] | d);
        else
            p[nib / 2] = static_cast<uint8_t>(p[nib / 2] | (d << 4));
    }
    if (negative && value != 0) p[0] = static_cast<uint8_t>(p[0] | 0xF0);
}

// Reverses putDecimal and must be given the same digit count, since that decides how many bytes
// are read. Digit half bytes are added up as they stand, without a limit at 9.
int64_t getDecimal(const uint8_t* rec, uint16_t offset, uint8_t digits) {
    const size_t bytes = (digits + 1u) / 2u;
    const uint8_t* p = rec + offset;
    int64_t v = 0;
    for (size_t nib = 1; nib < bytes * 2; ++nib) {
        uint8_t b = p[nib / 2];
        v = v * 10 + ((nib % 2 == 1) ? (b & 0x0F) : (b >> 4));
    }
    // Any non-zero sign half byte counts as negative, not just the 0xF that putDecimal writes.
    return (p[0] & 0xF0) ? -v : v;
}

// Writes the stored DATE form without checking that the date exists. The year goes low byte first:
// 2024 is 0x07E8 and is stored as E8 07. Passing all zeros stores no date.
void putDate(uint8_t* rec, uint16_t offset, int day, int month, int year) {
    rec[offset] = static_cast<uint8_t>(day);
    rec[offset + 1] = static_cast<uint8_t>(month);
    rec[offset + 2] = static_cast<uint8_t>(year & 0xFF);
    rec[offset + 3] = static_cast<uint8_t>((year >> 8) & 0xFF);
}

// Returns a view into the record itself, so it is valid only while the record lives and changes
// with it. Only spaces are trimmed, NUL bytes stay, and an all-space field gives an empty view.
std::string_view fieldText(const uint8_t* rec, uint16_t offset, uint16_t size) {
    const char* p = reinterpret_cast<const char*>(rec + offset);
    size_t n = size;
    while (n > 0 && p[n - 1] == ' ') --n;
    return {p, n};
}

// Makes a byte string whose unsigned byte order is the alphabetical order, ignoring case. Without
// the remapping Yo, 0xA8 after folding, would sort ahead of A at 0xC0. Now Ye becomes 0xE4, Yo
// 0xE5 and Zhe 0xE6. The result is for comparison only: it is no longer readable text, and passing
// it through again would fold the moved letters.
std::string collationBytes(std::string_view text) {
    std::string out = foldCp1251(text);
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        // After folding the capitals 0xC0..0xDF are the only Cyrillic
        // letters left; they move up to 0xDF..0xFF with Yo between Ye and Zhe.
        if (c >= 0xC0 && c <= 0xC5)
            c = static_cast<unsigned char>(c + 0x1F);
        else if (c == 0xA8)
            c = 0xE5;
        else if (c >= 0xC6)
            c = static_cast<unsigned char>(c + 0x20);
        ch = static_cast<char>(c);
    }
    return out;
}

// Yields one column at a time, so a key such as KAR:FAM_KEY needs a call for each of its two
// parts. It suits text parts only: in the packed number of KAR:NUM_KEY a byte 0x61, the digits 6
// and 1, would be folded to 0x41. Trailing spaces are dropped before the mapping, so padding does
// not enter the key.
std::string keyColumn(const uint8_t* rec, const KartaKey& key, size_t part) {
    const KartaKeyPart& kp = key.parts.at(part);
    return collationBytes(fieldText(rec, kp.offset, kp.size));
}

}  // namespace norvala::bench
