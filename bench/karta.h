#pragma once
// The benchmark's records: employee cards in the exact 1830-byte image of the
// KARTA file, filled with realistic Russian texts in code page 1251, and the
// six keys of the card file. Both sides of the benchmark store these images.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvala::bench {

inline constexpr size_t kKartaSize = 1830;
using KartaImage = std::array<uint8_t, kKartaSize>;

enum class FieldKind : uint8_t { Decimal, String, Date, Byte };

// One field of the card: label, kind, offset, bytes of one element, elements,
// and for decimals the digits and places.
struct KartaField {
    const char* label;
    FieldKind kind;
    uint16_t offset;
    uint16_t elementSize;
    uint16_t elements;
    uint8_t digits = 0;
    uint8_t places = 0;
    uint16_t size() const { return static_cast<uint16_t>(elementSize * elements); }
};

// The 50 fields in record order.
const std::vector<KartaField>& kartaFields();

// Offsets of the fields the keys and the generator use.
namespace kar {
inline constexpr uint16_t NUM = 0;         // DECIMAL(7,0), 4 bytes
inline constexpr uint16_t FAM = 4;         // STRING(20)
inline constexpr uint16_t NOM = 24;        // STRING(20)
inline constexpr uint16_t PER = 44;        // STRING(20)
inline constexpr uint16_t DATR = 64;       // DATE
inline constexpr uint16_t MESTO = 68;      // STRING(150)
inline constexpr uint16_t GRAGD = 218;     // STRING(20)
inline constexpr uint16_t OBRAZ = 238;     // STRING(20) DIM(3)
inline constexpr uint16_t PROF = 298;      // STRING(60) DIM(4)
inline constexpr uint16_t KOD_PROF = 538;  // STRING(20) DIM(3)
inline constexpr uint16_t KVALIF = 598;    // STRING(20)
inline constexpr uint16_t DIPLOM = 618;    // STRING(30)
inline constexpr uint16_t TRUD = 648;      // BYTE DIM(2)
inline constexpr uint16_t SEMJA = 650;     // STRING(20)
inline constexpr uint16_t PASE = 670;      // STRING(20)
inline constexpr uint16_t PASE_VYD = 690;  // STRING(40)
inline constexpr uint16_t PASE_DAT = 730;  // DATE
inline constexpr uint16_t ADRES = 734;     // STRING(60) DIM(2)
inline constexpr uint16_t TELEFON = 854;   // STRING(20)
inline constexpr uint16_t DATA_ZAP = 874;  // DATE
inline constexpr uint16_t ZVANIE = 878;    // STRING(20)
inline constexpr uint16_t VUS = 898;       // STRING(10)
inline constexpr uint16_t GODEN = 908;     // STRING(40)
inline constexpr uint16_t VOENKOMAT = 948; // STRING(20)
inline constexpr uint16_t SPESUCHET = 968; // STRING(10)
inline constexpr uint16_t NAGRADA = 978;   // STRING(40)
inline constexpr uint16_t DOP_MASH = 1018; // BYTE DIM(4)
inline constexpr uint16_t PRAVA = 1022;    // STRING(20)
inline constexpr uint16_t DATA_UVOL = 1042;        // DATE
inline constexpr uint16_t PRICHINA_UVOL = 1046;    // STRING(25)
inline constexpr uint16_t PRIKAZ_UVOL = 1071;      // STRING(10)
inline constexpr uint16_t DATA_PRIKAZ_UVOL = 1081; // DATE
inline constexpr uint16_t DATD = 1085;     // DATE
inline constexpr uint16_t POL = 1089;      // BYTE
inline constexpr uint16_t NACI = 1090;     // STRING(20)
inline constexpr uint16_t STRACH = 1110;   // STRING(20)
inline constexpr uint16_t MESTO_UCHEBY = 1130;  // STRING(60) DIM(3)
inline constexpr uint16_t KATEGOR = 1310;  // STRING(20)
inline constexpr uint16_t POST = 1330;     // STRING(60)
inline constexpr uint16_t DATAS = 1390;    // DATE
inline constexpr uint16_t STRUKT = 1394;   // STRING(60)
inline constexpr uint16_t OTDELENIE = 1454;  // STRING(60)
inline constexpr uint16_t STR = 1514;      // DECIMAL(3,0), 2 bytes
inline constexpr uint16_t DATAA = 1516;    // DATE
inline constexpr uint16_t DATAP = 1520;    // DATE
inline constexpr uint16_t PRIBYL = 1524;   // STRING(45)
inline constexpr uint16_t SOVMESTITEL = 1569;  // BYTE
inline constexpr uint16_t UVOL_VYPUSK = 1570;  // STRING(50)
inline constexpr uint16_t PROFF = 1620;    // STRING(60)
inline constexpr uint16_t FOTO = 1680;     // STRING(150)
}  // namespace kar

// The keys of the card file, in declaration order.
struct KartaKeyPart {
    uint16_t offset;
    uint16_t size;
};
struct KartaKey {
    const char* label;
    bool unique;
    std::vector<KartaKeyPart> parts;
};
const std::vector<KartaKey>& kartaKeys();
inline constexpr int kNumKey = 0;  // KAR:NUM_KEY
inline constexpr int kFamKey = 1;  // KAR:FAM_KEY

// UTF-8 text (Russian letters, Ё/ё, №, ASCII) to code page 1251. A character
// the page does not have becomes '?'.
std::string toCp1251(std::string_view utf8);

// Upper-cases code page 1251 text by its case pairs (Latin and Cyrillic,
// Ё/ё included), as case-insensitive keys compare it.
std::string foldCp1251(std::string_view text);

// Stored forms.
void putString(uint8_t* rec, uint16_t offset, uint16_t size, std::string_view cp1251);
void putDecimal(uint8_t* rec, uint16_t offset, uint8_t digits, int64_t value);
int64_t getDecimal(const uint8_t* rec, uint16_t offset, uint8_t digits);
void putDate(uint8_t* rec, uint16_t offset, int day, int month, int year);

// A text field without its trailing spaces.
std::string_view fieldText(const uint8_t* rec, uint16_t offset, uint16_t size);

// Text as bytes whose unsigned order is the order of the card file's keys:
// case folded, Cyrillic letters in alphabet order with Yo right after Ye.
std::string collationBytes(std::string_view cp1251);

// The value of one part of a key as the sorted column of the peer stores it:
// the trimmed text in collation bytes; empty for an empty field (an optional
// key keeps no entry when all its parts are empty).
std::string keyColumn(const uint8_t* rec, const KartaKey& key, size_t part);

// Deterministic generator: the card with employee number num (1-based) is the
// same in every run and every process.
class KartaGenerator {
public:
    explicit KartaGenerator(uint64_t seed = 20261218) : seed_(seed) {}
    KartaImage make(uint32_t num) const;
    // A surname drawn from the generator's list for the given draw, in code
    // page 1251 (for scans that start at a surname).
    std::string surname(uint64_t draw) const;
    size_t surnameCount() const;

private:
    uint64_t seed_;
};

}  // namespace norvala::bench
