#include "dictionary/records/records.h"

namespace norvala::dict {

namespace {

constexpr MemoDesc kKartaMemos[] = {
    {"KAR:DOP_SVED", 1000, 0},  // additional information, free text
};

const FileLayout kKartaLayout{FileId::Karta, "KARTA", "KAR", "KARTA.QBF", "karta",
    sizeof(KartaRecord), kKartaFields, std::span<const MemoDesc>(kKartaMemos)};
const FileLayout kKa2Layout{FileId::Ka2, "KA2", "KA2", "KA2.QBF", "ka2",
    sizeof(Ka2Record), kKa2Fields, {}};
const FileLayout kRabotaLayout{FileId::Rabota, "RABOTA", "RAB", "RABOTA.QBF", "rabota",
    sizeof(RabotaRecord), kRabotaFields, {}};
const FileLayout kTrudLayout{FileId::Trud, "TRUD", "TRU", "TRUD.QBF", "trud",
    sizeof(TrudRecord), kTrudFields, {}};
const FileLayout kAttestatLayout{FileId::Attestat, "ATTESTAT", "ATT", "ATTESTAT.QBF", "attestat",
    sizeof(AttestatRecord), kAttestatFields, {}};
const FileLayout kSostavLayout{FileId::Sostav, "SOSTAV", "SOS", "SOSTAV.QBF", "sostav",
    sizeof(SostavRecord), kSostavFields, {}};
const FileLayout kPovyshLayout{FileId::Povysh, "POVYSH", "POV", "POVYSH.QBF", "povysh",
    sizeof(PovyshRecord), kPovyshFields, {}};
const FileLayout kPodgotLayout{FileId::Podgot, "PODGOT", "POD", "PODGOT.QBF", "podgot",
    sizeof(PodgotRecord), kPodgotFields, {}};
const FileLayout kSertifikLayout{FileId::Sertifik, "SERTIFIK", "SER", "SERTIFIK.QBF", "sertifikat",
    sizeof(SertifikRecord), kSertifikFields, {}};
const FileLayout kOtpuskLayout{FileId::Otpusk, "OTPUSK", "OTP", "OTPUSK.QBF", "otpusk",
    sizeof(OtpuskRecord), kOtpuskFields, {}};
const FileLayout kUchebaLayout{FileId::Ucheba, "UCHEBA", "UCH", "UCHEBA.QBF", "ucheba",
    sizeof(UchebaRecord), kUchebaFields, {}};
const FileLayout kBolnicaLayout{FileId::Bolnica, "BOLNICA", "BOL", "BOLNICA.QBF", "bolnica",
    sizeof(BolnicaRecord), kBolnicaFields, {}};
const FileLayout kOtdeleniLayout{FileId::Otdeleni, "OTDELENI", "OTD", "OTDELENI.QBF", "otdelenie",
    sizeof(OtdeleniRecord), kOtdeleniFields, {}};
const FileLayout kPosttLayout{FileId::Postt, "POSTT", "POS", "POSTT.QBF", "postt",
    sizeof(PosttRecord), kPosttFields, {}};
const FileLayout kProfLayout{FileId::Prof, "PROF", "PRO", "PROF.QBF", "prof",
    sizeof(ProfRecord), kProfFields, {}};
const FileLayout kSpecLayout{FileId::Spec, "SPEC", "SPE", "SPEC.QBF", "spec",
    sizeof(SpecRecord), kSpecFields, {}};
const FileLayout kDolgnostLayout{FileId::Dolgnost, "DOLGNOST", "DOL", "DOLGNOST.QBF", "dolgnost",
    sizeof(DolgnostRecord), kDolgnostFields, {}};
const FileLayout kGragdLayout{FileId::Gragd, "GRAGD", "GRA", "GRAGD.QBF", "gragd",
    sizeof(GragdRecord), kGragdFields, {}};
const FileLayout kObrazLayout{FileId::Obraz, "OBRAZ", "OBR", "OBRAZ.QBF", "obraz",
    sizeof(ObrazRecord), kObrazFields, {}};
const FileLayout kPoobrazLayout{FileId::Poobraz, "POOBRAZ", "POO", "POOBRAZ.QBF", "poobraz",
    sizeof(PoobrazRecord), kPoobrazFields, {}};
const FileLayout kDoobrazLayout{FileId::Doobraz, "DOOBRAZ", "DOO", "DOOBRAZ.QBF", "doobraz",
    sizeof(DoobrazRecord), kDoobrazFields, {}};
const FileLayout kKvalifLayout{FileId::Kvalif, "KVALIF", "KVA", "KVALIF.QBF", "kvalif",
    sizeof(KvalifRecord), kKvalifFields, {}};
const FileLayout kPaseLayout{FileId::Pase, "PASE", "PAS", "PASE.QBF", "pase",
    sizeof(PaseRecord), kPaseFields, {}};
const FileLayout kSemjaLayout{FileId::Semja, "SEMJA", "SEM", "SEMJA.QBF", "semja",
    sizeof(SemjaRecord), kSemjaFields, {}};
const FileLayout kZvanieLayout{FileId::Zvanie, "ZVANIE", "ZVA", "ZVANIE.QBF", "zvanie",
    sizeof(ZvanieRecord), kZvanieFields, {}};
const FileLayout kGodenLayout{FileId::Goden, "GODEN", "GOD", "GODEN.QBF", "goden",
    sizeof(GodenRecord), kGodenFields, {}};
const FileLayout kVoenkomaLayout{FileId::Voenkoma, "VOENKOMA", "VOE", "VOENKOMA.QBF", "voenkomat",
    sizeof(VoenkomaRecord), kVoenkomaFields, {}};
const FileLayout kKategoriLayout{FileId::Kategori, "KATEGORI", "KAT", "KATEGORI.QBF", "kategori",
    sizeof(KategoriRecord), kKategoriFields, {}};
const FileLayout kKotegorLayout{FileId::Kotegor, "KOTEGOR", "KOT", "KOTEGOR.QBF", "kotegor",
    sizeof(KotegorRecord), kKotegorFields, {}};
const FileLayout kRezultatLayout{FileId::Rezultat, "REZULTAT", "REZ", "REZULTAT.QBF", "rezultat",
    sizeof(RezultatRecord), kRezultatFields, {}};
const FileLayout kUslovieLayout{FileId::Uslovie, "USLOVIE", "USL", "USLOVIE.QBF", "uslovie",
    sizeof(UslovieRecord), kUslovieFields, {}};
const FileLayout kVidKvalLayout{FileId::VidKval, "VID_KVAL", "VID", "VID_KVAL.QBF", "vid_kvalif",
    sizeof(VidKvalRecord), kVidKvalFields, {}};
const FileLayout kDocumentLayout{FileId::Document, "DOCUMENT", "DOC", "DOCUMENT.QBF", "document",
    sizeof(DocumentRecord), kDocumentFields, {}};
const FileLayout kOsnovaLayout{FileId::Osnova, "OSNOVA", "OSN", "OSNOVA.QBF", "osnova",
    sizeof(OsnovaRecord), kOsnovaFields, {}};
const FileLayout kOtosnovaLayout{FileId::Otosnova, "OTOSNOVA", "OTO", "OTOSNOVA.QBF", "otosnova",
    sizeof(OtosnovaRecord), kOtosnovaFields, {}};
const FileLayout kOtvidLayout{FileId::Otvid, "OTVID", "OTV", "OTVID.QBF", "otvid",
    sizeof(OtvidRecord), kOtvidFields, {}};
const FileLayout kNaciLayout{FileId::Naci, "NACI", "NAC", "NACI.QBF", "naci",
    sizeof(NaciRecord), kNaciFields, {}};

const FileLayout* const kAll[] = {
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
static_assert(std::size(kAll) == kFileCount);

}  // namespace

std::span<const FileLayout* const> allLayouts() { return kAll; }

}  // namespace norvala::dict
