#pragma once
// Record layouts: the reference lists: professions and specialties, and the one-field lookup files.
//
// Each struct is the exact byte image of one record of its file; the
// static_asserts pin its size and the offset of every field. Next to it,
// the file's field descriptors, built from the struct itself.
#include <cstddef>

#include "dictionary/layout.h"

namespace norvala::dict {

// PROF (prefix PRO, 82 bytes).
struct ProfRecord {
    static constexpr FileId fileId = FileId::Prof;
    FixedString<60> prof;  // PRO:PROF: name of the profession
    FixedString<20> kod_prof;  // PRO:KOD_PROF: code of the profession
    Decimal<3, 0> str;  // PRO:STR: line number of the profession in the statistical forms
};
static_assert(isRecordImage<ProfRecord>);
static_assert(sizeof(ProfRecord) == 82);
static_assert(offsetof(ProfRecord, prof) == 0);
static_assert(offsetof(ProfRecord, kod_prof) == 60);
static_assert(offsetof(ProfRecord, str) == 80);

inline constexpr FieldDesc kProfFields[] = {
    NORVALA_FIELD(ProfRecord, prof, "PRO:PROF"),
    NORVALA_FIELD(ProfRecord, kod_prof, "PRO:KOD_PROF"),
    NORVALA_FIELD(ProfRecord, str, "PRO:STR"),
};
static_assert(coversRecord(kProfFields, sizeof(ProfRecord)));

// SPEC (prefix SPE, 120 bytes).
struct SpecRecord {
    static constexpr FileId fileId = FileId::Spec;
    FixedString<50> spec;  // SPE:SPEC: name of the specialty
    FixedString<20> kod_spec;  // SPE:KOD_SPEC: code of the specialty
    FixedString<50> spec50;  // SPE:SPEC50: specialty group of statistical form 50
};
static_assert(isRecordImage<SpecRecord>);
static_assert(sizeof(SpecRecord) == 120);
static_assert(offsetof(SpecRecord, spec) == 0);
static_assert(offsetof(SpecRecord, kod_spec) == 50);
static_assert(offsetof(SpecRecord, spec50) == 70);

inline constexpr FieldDesc kSpecFields[] = {
    NORVALA_FIELD(SpecRecord, spec, "SPE:SPEC"),
    NORVALA_FIELD(SpecRecord, kod_spec, "SPE:KOD_SPEC"),
    NORVALA_FIELD(SpecRecord, spec50, "SPE:SPEC50"),
};
static_assert(coversRecord(kSpecFields, sizeof(SpecRecord)));

// DOLGNOST (prefix DOL, 60 bytes).
struct DolgnostRecord {
    static constexpr FileId fileId = FileId::Dolgnost;
    FixedString<60> nom;  // DOL:NOM: names of posts
};
static_assert(isRecordImage<DolgnostRecord>);
static_assert(sizeof(DolgnostRecord) == 60);
static_assert(offsetof(DolgnostRecord, nom) == 0);

inline constexpr FieldDesc kDolgnostFields[] = {
    NORVALA_FIELD(DolgnostRecord, nom, "DOL:NOM"),
};
static_assert(coversRecord(kDolgnostFields, sizeof(DolgnostRecord)));

// GRAGD (prefix GRA, 20 bytes).
struct GragdRecord {
    static constexpr FileId fileId = FileId::Gragd;
    FixedString<20> gragd;  // GRA:GRAGD: citizenships
};
static_assert(isRecordImage<GragdRecord>);
static_assert(sizeof(GragdRecord) == 20);
static_assert(offsetof(GragdRecord, gragd) == 0);

inline constexpr FieldDesc kGragdFields[] = {
    NORVALA_FIELD(GragdRecord, gragd, "GRA:GRAGD"),
};
static_assert(coversRecord(kGragdFields, sizeof(GragdRecord)));

// OBRAZ (prefix OBR, 20 bytes).
struct ObrazRecord {
    static constexpr FileId fileId = FileId::Obraz;
    FixedString<20> obraz;  // OBR:OBRAZ: kinds of education
};
static_assert(isRecordImage<ObrazRecord>);
static_assert(sizeof(ObrazRecord) == 20);
static_assert(offsetof(ObrazRecord, obraz) == 0);

inline constexpr FieldDesc kObrazFields[] = {
    NORVALA_FIELD(ObrazRecord, obraz, "OBR:OBRAZ"),
};
static_assert(coversRecord(kObrazFields, sizeof(ObrazRecord)));

// POOBRAZ (prefix POO, 20 bytes).
struct PoobrazRecord {
    static constexpr FileId fileId = FileId::Poobraz;
    FixedString<20> obraz_posle;  // POO:OBRAZ_POSLE: kinds of postgraduate education
};
static_assert(isRecordImage<PoobrazRecord>);
static_assert(sizeof(PoobrazRecord) == 20);
static_assert(offsetof(PoobrazRecord, obraz_posle) == 0);

inline constexpr FieldDesc kPoobrazFields[] = {
    NORVALA_FIELD(PoobrazRecord, obraz_posle, "POO:OBRAZ_POSLE"),
};
static_assert(coversRecord(kPoobrazFields, sizeof(PoobrazRecord)));

// DOOBRAZ (prefix DOO, 20 bytes).
struct DoobrazRecord {
    static constexpr FileId fileId = FileId::Doobraz;
    FixedString<20> obraz_dop;  // DOO:OBRAZ_DOP: kinds of additional education
};
static_assert(isRecordImage<DoobrazRecord>);
static_assert(sizeof(DoobrazRecord) == 20);
static_assert(offsetof(DoobrazRecord, obraz_dop) == 0);

inline constexpr FieldDesc kDoobrazFields[] = {
    NORVALA_FIELD(DoobrazRecord, obraz_dop, "DOO:OBRAZ_DOP"),
};
static_assert(coversRecord(kDoobrazFields, sizeof(DoobrazRecord)));

// KVALIF (prefix KVA, 20 bytes).
struct KvalifRecord {
    static constexpr FileId fileId = FileId::Kvalif;
    FixedString<20> kvalif;  // KVA:KVALIF: qualifications
};
static_assert(isRecordImage<KvalifRecord>);
static_assert(sizeof(KvalifRecord) == 20);
static_assert(offsetof(KvalifRecord, kvalif) == 0);

inline constexpr FieldDesc kKvalifFields[] = {
    NORVALA_FIELD(KvalifRecord, kvalif, "KVA:KVALIF"),
};
static_assert(coversRecord(kKvalifFields, sizeof(KvalifRecord)));

// PASE (prefix PAS, 40 bytes).
struct PaseRecord {
    static constexpr FileId fileId = FileId::Pase;
    FixedString<40> pase_vyd;  // PAS:PASE_VYD: authorities that issue passports
};
static_assert(isRecordImage<PaseRecord>);
static_assert(sizeof(PaseRecord) == 40);
static_assert(offsetof(PaseRecord, pase_vyd) == 0);

inline constexpr FieldDesc kPaseFields[] = {
    NORVALA_FIELD(PaseRecord, pase_vyd, "PAS:PASE_VYD"),
};
static_assert(coversRecord(kPaseFields, sizeof(PaseRecord)));

// SEMJA (prefix SEM, 20 bytes).
struct SemjaRecord {
    static constexpr FileId fileId = FileId::Semja;
    FixedString<20> semja;  // SEM:SEMJA: marital statuses
};
static_assert(isRecordImage<SemjaRecord>);
static_assert(sizeof(SemjaRecord) == 20);
static_assert(offsetof(SemjaRecord, semja) == 0);

inline constexpr FieldDesc kSemjaFields[] = {
    NORVALA_FIELD(SemjaRecord, semja, "SEM:SEMJA"),
};
static_assert(coversRecord(kSemjaFields, sizeof(SemjaRecord)));

// ZVANIE (prefix ZVA, 20 bytes).
struct ZvanieRecord {
    static constexpr FileId fileId = FileId::Zvanie;
    FixedString<20> zvanie;  // ZVA:ZVANIE: military ranks
};
static_assert(isRecordImage<ZvanieRecord>);
static_assert(sizeof(ZvanieRecord) == 20);
static_assert(offsetof(ZvanieRecord, zvanie) == 0);

inline constexpr FieldDesc kZvanieFields[] = {
    NORVALA_FIELD(ZvanieRecord, zvanie, "ZVA:ZVANIE"),
};
static_assert(coversRecord(kZvanieFields, sizeof(ZvanieRecord)));

// GODEN (prefix GOD, 40 bytes).
struct GodenRecord {
    static constexpr FileId fileId = FileId::Goden;
    FixedString<40> goden;  // GOD:GODEN: degrees of fitness for military service
};
static_assert(isRecordImage<GodenRecord>);
static_assert(sizeof(GodenRecord) == 40);
static_assert(offsetof(GodenRecord, goden) == 0);

inline constexpr FieldDesc kGodenFields[] = {
    NORVALA_FIELD(GodenRecord, goden, "GOD:GODEN"),
};
static_assert(coversRecord(kGodenFields, sizeof(GodenRecord)));

// VOENKOMA (prefix VOE, 20 bytes).
struct VoenkomaRecord {
    static constexpr FileId fileId = FileId::Voenkoma;
    FixedString<20> voenkomat;  // VOE:VOENKOMAT: military registration offices
};
static_assert(isRecordImage<VoenkomaRecord>);
static_assert(sizeof(VoenkomaRecord) == 20);
static_assert(offsetof(VoenkomaRecord, voenkomat) == 0);

inline constexpr FieldDesc kVoenkomaFields[] = {
    NORVALA_FIELD(VoenkomaRecord, voenkomat, "VOE:VOENKOMAT"),
};
static_assert(coversRecord(kVoenkomaFields, sizeof(VoenkomaRecord)));

// KATEGORI (prefix KAT, 20 bytes).
struct KategoriRecord {
    static constexpr FileId fileId = FileId::Kategori;
    FixedString<20> kategor;  // KAT:KATEGOR: personnel categories
};
static_assert(isRecordImage<KategoriRecord>);
static_assert(sizeof(KategoriRecord) == 20);
static_assert(offsetof(KategoriRecord, kategor) == 0);

inline constexpr FieldDesc kKategoriFields[] = {
    NORVALA_FIELD(KategoriRecord, kategor, "KAT:KATEGOR"),
};
static_assert(coversRecord(kKategoriFields, sizeof(KategoriRecord)));

// KOTEGOR (prefix KOT, 20 bytes).
struct KotegorRecord {
    static constexpr FileId fileId = FileId::Kotegor;
    FixedString<20> kategor;  // KOT:KATEGOR: attestation categories
};
static_assert(isRecordImage<KotegorRecord>);
static_assert(sizeof(KotegorRecord) == 20);
static_assert(offsetof(KotegorRecord, kategor) == 0);

inline constexpr FieldDesc kKotegorFields[] = {
    NORVALA_FIELD(KotegorRecord, kategor, "KOT:KATEGOR"),
};
static_assert(coversRecord(kKotegorFields, sizeof(KotegorRecord)));

// REZULTAT (prefix REZ, 20 bytes).
struct RezultatRecord {
    static constexpr FileId fileId = FileId::Rezultat;
    FixedString<20> rezultat;  // REZ:REZULTAT: results of attestation
};
static_assert(isRecordImage<RezultatRecord>);
static_assert(sizeof(RezultatRecord) == 20);
static_assert(offsetof(RezultatRecord, rezultat) == 0);

inline constexpr FieldDesc kRezultatFields[] = {
    NORVALA_FIELD(RezultatRecord, rezultat, "REZ:REZULTAT"),
};
static_assert(coversRecord(kRezultatFields, sizeof(RezultatRecord)));

// USLOVIE (prefix USL, 20 bytes).
struct UslovieRecord {
    static constexpr FileId fileId = FileId::Uslovie;
    FixedString<20> uslovie;  // USL:USLOVIE: working conditions
};
static_assert(isRecordImage<UslovieRecord>);
static_assert(sizeof(UslovieRecord) == 20);
static_assert(offsetof(UslovieRecord, uslovie) == 0);

inline constexpr FieldDesc kUslovieFields[] = {
    NORVALA_FIELD(UslovieRecord, uslovie, "USL:USLOVIE"),
};
static_assert(coversRecord(kUslovieFields, sizeof(UslovieRecord)));

// VID_KVAL (prefix VID, 20 bytes).
struct VidKvalRecord {
    static constexpr FileId fileId = FileId::VidKval;
    FixedString<20> vid;  // VID:VID: kinds of advanced training
};
static_assert(isRecordImage<VidKvalRecord>);
static_assert(sizeof(VidKvalRecord) == 20);
static_assert(offsetof(VidKvalRecord, vid) == 0);

inline constexpr FieldDesc kVidKvalFields[] = {
    NORVALA_FIELD(VidKvalRecord, vid, "VID:VID"),
};
static_assert(coversRecord(kVidKvalFields, sizeof(VidKvalRecord)));

// DOCUMENT (prefix DOC, 20 bytes).
struct DocumentRecord {
    static constexpr FileId fileId = FileId::Document;
    FixedString<20> document;  // DOC:DOCUMENT: kinds of training document
};
static_assert(isRecordImage<DocumentRecord>);
static_assert(sizeof(DocumentRecord) == 20);
static_assert(offsetof(DocumentRecord, document) == 0);

inline constexpr FieldDesc kDocumentFields[] = {
    NORVALA_FIELD(DocumentRecord, document, "DOC:DOCUMENT"),
};
static_assert(coversRecord(kDocumentFields, sizeof(DocumentRecord)));

// OSNOVA (prefix OSN, 100 bytes).
struct OsnovaRecord {
    static constexpr FileId fileId = FileId::Osnova;
    FixedString<100> osnova;  // OSN:OSNOVA: grounds for hiring
};
static_assert(isRecordImage<OsnovaRecord>);
static_assert(sizeof(OsnovaRecord) == 100);
static_assert(offsetof(OsnovaRecord, osnova) == 0);

inline constexpr FieldDesc kOsnovaFields[] = {
    NORVALA_FIELD(OsnovaRecord, osnova, "OSN:OSNOVA"),
};
static_assert(coversRecord(kOsnovaFields, sizeof(OsnovaRecord)));

// OTOSNOVA (prefix OTO, 20 bytes).
struct OtosnovaRecord {
    static constexpr FileId fileId = FileId::Otosnova;
    FixedString<20> osnova;  // OTO:OSNOVA: grounds for leave
};
static_assert(isRecordImage<OtosnovaRecord>);
static_assert(sizeof(OtosnovaRecord) == 20);
static_assert(offsetof(OtosnovaRecord, osnova) == 0);

inline constexpr FieldDesc kOtosnovaFields[] = {
    NORVALA_FIELD(OtosnovaRecord, osnova, "OTO:OSNOVA"),
};
static_assert(coversRecord(kOtosnovaFields, sizeof(OtosnovaRecord)));

// OTVID (prefix OTV, 10 bytes).
struct OtvidRecord {
    static constexpr FileId fileId = FileId::Otvid;
    FixedString<10> vid;  // OTV:VID: kinds of leave
};
static_assert(isRecordImage<OtvidRecord>);
static_assert(sizeof(OtvidRecord) == 10);
static_assert(offsetof(OtvidRecord, vid) == 0);

inline constexpr FieldDesc kOtvidFields[] = {
    NORVALA_FIELD(OtvidRecord, vid, "OTV:VID"),
};
static_assert(coversRecord(kOtvidFields, sizeof(OtvidRecord)));

// NACI (prefix NAC, 20 bytes).
struct NaciRecord {
    static constexpr FileId fileId = FileId::Naci;
    FixedString<20> naci;  // NAC:NACI: nationalities
};
static_assert(isRecordImage<NaciRecord>);
static_assert(sizeof(NaciRecord) == 20);
static_assert(offsetof(NaciRecord, naci) == 0);

inline constexpr FieldDesc kNaciFields[] = {
    NORVALA_FIELD(NaciRecord, naci, "NAC:NACI"),
};
static_assert(coversRecord(kNaciFields, sizeof(NaciRecord)));

}  // namespace norvala::dict
