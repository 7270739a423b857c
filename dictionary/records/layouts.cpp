/*
 * Defines one constant layout per data file and gathers them in a table that allLayouts() exposes.
 * Each entry ties a FileId to the file's label, field prefix and file name, and takes its record
 * size and field list from the record struct, so a changed struct carries through without edits
 * here. The lookup functions reach these constants only through that table, so a layout left out
 * of it cannot be found.
 */
#include "dictionary/records/records.h"

namespace norvala::dict {

namespace {

// Memos are listed apart from the fields and are no part of KartaRecord. FileLayout::memo finds
// "KAR:DOP_SVED", while field() returns nullptr for it.
constexpr MemoDesc kKartaMemos[] = {
    {"KAR:DOP_SVED", 1000, 0},  // additional information, free text
};

// The only layout with a memo list; the others pass an empty span, so memo() returns nullptr for
// them whatever the label.
constexpr FileLayout kKartaLayout{FileId::Karta, "KARTA", "KAR", "KARTA.QBF", "karta",
    sizeof(KartaRecord), kKartaFields, std::span<const MemoDesc>(kKartaMemos)};
// Label and prefix are the same text here, so "KA2" finds this layout through layoutByLabel and
// layoutByPrefix alike.
constexpr FileLayout kKa2Layout{FileId::Ka2, "KA2", "KA2", "KA2.QBF", "ka2",
    sizeof(Ka2Record), kKa2Fields, {}};
constexpr FileLayout kRabotaLayout{FileId::Rabota, "RABOTA", "RAB", "RABOTA.QBF", "rabota",
    sizeof(RabotaRecord), kRabotaFields, {}};
// "TRUD" is also a field of KARTA: layoutByLabel("TRUD") gives this layout, but
// layoutOfField("KAR:TRUD") gives KARTA.
constexpr FileLayout kTrudLayout{FileId::Trud, "TRUD", "TRU", "TRUD.QBF", "trud",
    sizeof(TrudRecord), kTrudFields, {}};
constexpr FileLayout kAttestatLayout{FileId::Attestat, "ATTESTAT", "ATT", "ATTESTAT.QBF", "attestat",
    sizeof(AttestatRecord), kAttestatFields, {}};
constexpr FileLayout kSostavLayout{FileId::Sostav, "SOSTAV", "SOS", "SOSTAV.QBF", "sostav",
    sizeof(SostavRecord), kSostavFields, {}};
constexpr FileLayout kPovyshLayout{FileId::Povysh, "POVYSH", "POV", "POVYSH.QBF", "povysh",
    sizeof(PovyshRecord), kPovyshFields, {}};
constexpr FileLayout kPodgotLayout{FileId::Podgot, "PODGOT", "POD", "PODGOT.QBF", "podgot",
    sizeof(PodgotRecord), kPodgotFields, {}};
// The lower-case name is not always the label in lower case: here it is "sertifikat" against
// "SERTIFIK". OTDELENI, VOENKOMA and VID_KVAL differ in the same way, so neither name can be
// derived from the other.
constexpr FileLayout kSertifikLayout{FileId::Sertifik, "SERTIFIK", "SER", "SERTIFIK.QBF", "sertifikat",
    sizeof(SertifikRecord), kSertifikFields, {}};
constexpr FileLayout kOtpuskLayout{FileId::Otpusk, "OTPUSK", "OTP", "OTPUSK.QBF", "otpusk",
    sizeof(OtpuskRecord), kOtpuskFields, {}};
constexpr FileLayout kUchebaLayout{FileId::Ucheba, "UCHEBA", "UCH", "UCHEBA.QBF", "ucheba",
    sizeof(UchebaRecord), kUchebaFields, {}};
constexpr FileLayout kBolnicaLayout{FileId::Bolnica, "BOLNICA", "BOL", "BOLNICA.QBF", "bolnica",
    sizeof(BolnicaRecord), kBolnicaFields, {}};
constexpr FileLayout kOtdeleniLayout{FileId::Otdeleni, "OTDELENI", "OTD", "OTDELENI.QBF", "otdelenie",
    sizeof(OtdeleniRecord), kOtdeleniFields, {}};
// The prefix POS is one letter away from SOS of SOSTAV. Prefixes must stay unique, because
// layoutByPrefix returns the first match and a later duplicate would never be reached.
constexpr FileLayout kPosttLayout{FileId::Postt, "POSTT", "POS", "POSTT.QBF", "postt",
    sizeof(PosttRecord), kPosttFields, {}};
constexpr FileLayout kProfLayout{FileId::Prof, "PROF", "PRO", "PROF.QBF", "prof",
    sizeof(ProfRecord), kProfFields, {}};
constexpr FileLayout kSpecLayout{FileId::Spec, "SPEC", "SPE", "SPEC.QBF", "spec",
    sizeof(SpecRecord), kSpecFields, {}};
constexpr FileLayout kDolgnostLayout{FileId::Dolgnost, "DOLGNOST", "DOL", "DOLGNOST.QBF", "dolgnost",
    sizeof(DolgnostRecord), kDolgnostFields, {}};
constexpr FileLayout kGragdLayout{FileId::Gragd, "GRAGD", "GRA", "GRAGD.QBF", "gragd",
    sizeof(GragdRecord), kGragdFields, {}};
constexpr FileLayout kObrazLayout{FileId::Obraz, "OBRAZ", "OBR", "OBRAZ.QBF", "obraz",
    sizeof(ObrazRecord), kObrazFields, {}};
constexpr FileLayout kPoobrazLayout{FileId::Poobraz, "POOBRAZ", "POO", "POOBRAZ.QBF", "poobraz",
    sizeof(PoobrazRecord), kPoobrazFields, {}};
constexpr FileLayout kDoobrazLayout{FileId::Doobraz, "DOOBRAZ", "DOO", "DOOBRAZ.QBF", "doobraz",
    sizeof(DoobrazRecord), kDoobrazFields, {}};
constexpr FileLayout kKvalifLayout{FileId::Kvalif, "KVALIF", "KVA", "KVALIF.QBF", "kvalif",
    sizeof(KvalifRecord), kKvalifFields, {}};
constexpr FileLayout kPaseLayout{FileId::Pase, "PASE", "PAS", "PASE.QBF", "pase",
    sizeof(PaseRecord), kPaseFields, {}};
constexpr FileLayout kSemjaLayout{FileId::Semja, "SEMJA", "SEM", "SEMJA.QBF", "semja",
    sizeof(SemjaRecord), kSemjaFields, {}};
constexpr FileLayout kZvanieLayout{FileId::Zvanie, "ZVANIE", "ZVA", "ZVANIE.QBF", "zvanie",
    sizeof(ZvanieRecord), kZvanieFields, {}};
constexpr FileLayout kGodenLayout{FileId::Goden, "GODEN", "GOD", "GODEN.QBF", "goden",
    sizeof(GodenRecord), kGodenFields, {}};
constexpr FileLayout kVoenkomaLayout{FileId::Voenkoma, "VOENKOMA", "VOE", "VOENKOMA.QBF", "voenkomat",
    sizeof(VoenkomaRecord), kVoenkomaFields, {}};
constexpr FileLayout kKategoriLayout{FileId::Kategori, "KATEGORI", "KAT", "KATEGORI.QBF", "kategori",
    sizeof(KategoriRecord), kKategoriFields, {}};
// KATEGORI and KOTEGOR both have a field named KATEGOR, so only the prefix, KAT or KOT, tells
// which file a label means.
constexpr FileLayout kKotegorLayout{FileId::Kotegor, "KOTEGOR", "KOT", "KOTEGOR.QBF", "kotegor",
    sizeof(KotegorRecord), kKotegorFields, {}};
constexpr FileLayout kRezultatLayout{FileId::Rezultat, "REZULTAT", "REZ", "REZULTAT.QBF", "rezultat",
    sizeof(RezultatRecord), kRezultatFields, {}};
constexpr FileLayout kUslovieLayout{FileId::Uslovie, "USLOVIE", "USL", "USLOVIE.QBF", "uslovie",
    sizeof(UslovieRecord), kUslovieFields, {}};
constexpr FileLayout kVidKvalLayout{FileId::VidKval, "VID_KVAL", "VID", "VID_KVAL.QBF", "vid_kvalif",
    sizeof(VidKvalRecord), kVidKvalFields, {}};
constexpr FileLayout kDocumentLayout{FileId::Document, "DOCUMENT", "DOC", "DOCUMENT.QBF", "document",
    sizeof(DocumentRecord), kDocumentFields, {}};
constexpr FileLayout kOsnovaLayout{FileId::Osnova, "OSNOVA", "OSN", "OSNOVA.QBF", "osnova",
    sizeof(OsnovaRecord), kOsnovaFields, {}};
// Shares the field name OSNOVA with the OSNOVA file; "OTO:OSNOVA" and "OSN:OSNOVA" lead to
// different layouts.
constexpr FileLayout kOtosnovaLayout{FileId::Otosnova, "OTOSNOVA", "OTO", "OTOSNOVA.QBF", "otosnova",
    sizeof(OtosnovaRecord), kOtosnovaFields, {}};
constexpr FileLayout kOtvidLayout{FileId::Otvid, "OTVID", "OTV", "OTVID.QBF", "otvid",
    sizeof(OtvidRecord), kOtvidFields, {}};
constexpr FileLayout kNaciLayout{FileId::Naci, "NACI", "NAC", "NACI.QBF", "naci",
    sizeof(NaciRecord), kNaciFields, {}};

// The order must follow the FileId values, because layout() uses the id as an index into this
// table. Swapping two entries would still compile, yet layout() would then return another file's
// record size and fields. A new file needs its entry at the position of its FileId.
constexpr const FileLayout* kAll[] = {
    &kKartaLayout,
    &kKa2Layout,
    &kRabotaLayout,
    &kTrudLayout,
    &kAttestatLayout,
    &kSostavLayout,
    &kPovyshLayout,
    &kPodgotLayout,
    &kSertifikLayout,
    &kOtpuskLayout,
    &kUchebaLayout,
    &kBolnicaLayout,
    &kOtdeleniLayout,
    &kPosttLayout,
    &kProfLayout,
    &kSpecLayout,
    &kDolgnostLayout,
    &kGragdLayout,
    &kObrazLayout,
    &kPoobrazLayout,
    &kDoobrazLayout,
    &kKvalifLayout,
    &kPaseLayout,
    &kSemjaLayout,
    &kZvanieLayout,
    &kGodenLayout,
    &kVoenkomaLayout,
    &kKategoriLayout,
    &kKotegorLayout,
    &kRezultatLayout,
    &kUslovieLayout,
    &kVidKvalLayout,
    &kDocumentLayout,
    &kOsnovaLayout,
    &kOtosnovaLayout,
    &kOtvidLayout,
    &kNaciLayout,
};
// Catches a missing or surplus entry at compile time, but checks only the count, not the order.
static_assert(std::size(kAll) == kFileCount);

}  // namespace

// The span refers to constants with static storage, so it and the layout pointers taken from it
// stay valid for the whole run and are never freed by callers.
std::span<const FileLayout* const> allLayouts() { return kAll; }

}  // namespace norvala::dict
