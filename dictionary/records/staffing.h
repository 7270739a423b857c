#pragma once
// Record layouts: the staffing table: subdivisions, their departments and the posts of each department.
//
// Each struct is the exact byte image of one record of its file; the
// static_asserts pin its size and the offset of every field. Next to it,
// the file's field descriptors, built from the struct itself.
#include <cstddef>

#include "dictionary/layout.h"

namespace norvala::dict {

// BOLNICA (prefix BOL, 63 bytes).
struct BolnicaRecord {
    static constexpr FileId fileId = FileId::Bolnica;
    Decimal<5, 0> num;  // BOL:NUM: number of the subdivision; unique, assigned by the auto-numbered key BOL:NUM_KEY
    FixedString<60> nom;  // BOL:NOM: name of the subdivision
};
static_assert(isRecordImage<BolnicaRecord>);
static_assert(sizeof(BolnicaRecord) == 63);
static_assert(offsetof(BolnicaRecord, num) == 0);
static_assert(offsetof(BolnicaRecord, nom) == 3);

inline constexpr FieldDesc kBolnicaFields[] = {
    NORVALA_FIELD(BolnicaRecord, num, "BOL:NUM"),
    NORVALA_FIELD(BolnicaRecord, nom, "BOL:NOM"),
};
static_assert(coversRecord(kBolnicaFields, sizeof(BolnicaRecord)));

// OTDELENI (prefix OTD, 66 bytes).
struct OtdeleniRecord {
    static constexpr FileId fileId = FileId::Otdeleni;
    Decimal<5, 0> num;  // OTD:NUM: number of the subdivision the department belongs to (BOL:NUM)
    Decimal<5, 0> numo;  // OTD:NUMO: number of the department; unique, assigned by the auto-numbered key OTD:NUMO_KEY
    FixedString<60> nom;  // OTD:NOM: name of the department
};
static_assert(isRecordImage<OtdeleniRecord>);
static_assert(sizeof(OtdeleniRecord) == 66);
static_assert(offsetof(OtdeleniRecord, num) == 0);
static_assert(offsetof(OtdeleniRecord, numo) == 3);
static_assert(offsetof(OtdeleniRecord, nom) == 6);

inline constexpr FieldDesc kOtdeleniFields[] = {
    NORVALA_FIELD(OtdeleniRecord, num, "OTD:NUM"),
    NORVALA_FIELD(OtdeleniRecord, numo, "OTD:NUMO"),
    NORVALA_FIELD(OtdeleniRecord, nom, "OTD:NOM"),
};
static_assert(coversRecord(kOtdeleniFields, sizeof(OtdeleniRecord)));

// POSTT (prefix POS, 65 bytes).
struct PosttRecord {
    static constexpr FileId fileId = FileId::Postt;
    Decimal<5, 0> numo;  // POS:NUMO: number of the department the post belongs to (OTD:NUMO)
    FixedString<60> nom;  // POS:NOM: name of the post
    Byte kol{};  // POS:KOL: number of staff positions of this post in the department
    Byte kolv{};  // POS:KOLV: number of those positions held by employees in service (recounted by the staffing list)
};
static_assert(isRecordImage<PosttRecord>);
static_assert(sizeof(PosttRecord) == 65);
static_assert(offsetof(PosttRecord, numo) == 0);
static_assert(offsetof(PosttRecord, nom) == 3);
static_assert(offsetof(PosttRecord, kol) == 63);
static_assert(offsetof(PosttRecord, kolv) == 64);

inline constexpr FieldDesc kPosttFields[] = {
    NORVALA_FIELD(PosttRecord, numo, "POS:NUMO"),
    NORVALA_FIELD(PosttRecord, nom, "POS:NOM"),
    NORVALA_FIELD(PosttRecord, kol, "POS:KOL"),
    NORVALA_FIELD(PosttRecord, kolv, "POS:KOLV"),
};
static_assert(coversRecord(kPosttFields, sizeof(PosttRecord)));

}  // namespace norvala::dict
