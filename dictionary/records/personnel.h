#pragma once
// Record layouts: the employee card, its dependent files, the training plan and the reduced card.
//
// Each struct is the exact byte image of one record of its file; the
// static_asserts pin its size and the offset of every field. Next to it,
// the file's field descriptors, built from the struct itself.
#include <cstddef>

#include "dictionary/layout.h"

namespace norvala::dict {

// KARTA (prefix KAR, 1830 bytes).
struct KartaRecord {
    static constexpr FileId fileId = FileId::Karta;
    Decimal<7, 0> num;  // KAR:NUM: employee number; unique, assigned by the auto-numbered key KAR:NUM_KEY; links all dependent records
    FixedString<20> fam;  // KAR:FAM: surname
    FixedString<20> nom;  // KAR:NOM: first name
    FixedString<20> per;  // KAR:PER: patronymic
    Date datr;  // KAR:DATR: date of birth
    FixedString<150> mesto;  // KAR:MESTO: place of birth
    FixedString<20> gragd;  // KAR:GRAGD: citizenship, a value of GRAGD
    Dim<FixedString<20>, 3> obraz;  // KAR:OBRAZ: [1] education (value of OBRAZ), [2] postgraduate education (POOBRAZ), [3] additional education (DOOBRAZ)
    Dim<FixedString<60>, 4> prof;  // KAR:PROF: [1] main profession, [2] second profession (both from PRO:PROF), [3] specialty (SPE:SPEC), [4] specialty group of form 50 (SPE:SPEC50)
    Dim<FixedString<20>, 3> kod_prof;  // KAR:KOD_PROF: codes of [1] the main profession, [2] the second profession (PRO:KOD_PROF), [3] the specialty (SPE:KOD_SPEC)
    FixedString<20> kvalif;  // KAR:KVALIF: qualification, a value of KVALIF
    FixedString<30> diplom;  // KAR:DIPLOM: diploma
    Dim<Byte, 2> trud;  // KAR:TRUD: [1] has scientific works, [2] has inventions: 0 no, 1 yes
    FixedString<20> semja;  // KAR:SEMJA: marital status, a value of SEMJA
    FixedString<20> pase;  // KAR:PASE: passport series and number
    FixedString<40> pase_vyd;  // KAR:PASE_VYD: authority that issued the passport, a value of PASE
    Date pase_dat;  // KAR:PASE_DAT: date the passport was issued
    Dim<FixedString<60>, 2> adres;  // KAR:ADRES: [1] address as in the passport, [2] actual address
    FixedString<20> telefon;  // KAR:TELEFON: telephone
    Date data_zap;  // KAR:DATA_ZAP: date the card was filled in
    FixedString<20> zvanie;  // KAR:ZVANIE: military rank, a value of ZVANIE
    FixedString<10> vus;  // KAR:VUS: military registration specialty
    FixedString<40> goden;  // KAR:GODEN: fitness for military service, a value of GODEN
    FixedString<20> voenkomat;  // KAR:VOENKOMAT: military registration office, a value of VOENKOMA
    FixedString<10> spesuchet;  // KAR:SPESUCHET: special military registration
    FixedString<40> nagrada;  // KAR:NAGRADA: awards and distinctions
    Dim<Byte, 4> dop_mash;  // KAR:DOP_MASH: skills outside the specialty, 1 = has it: [1] typewriter, [2] computer, [3] shorthand, [4] driving permit
    FixedString<20> prava;  // KAR:PRAVA: categories of the driving permit
    Date data_uvol;  // KAR:DATA_UVOL: date of dismissal; no date = the employee is in service
    FixedString<25> prichina_uvol;  // KAR:PRICHINA_UVOL: reason for dismissal, one of four fixed texts
    FixedString<10> prikaz_uvol;  // KAR:PRIKAZ_UVOL: number of the dismissal order
    Date data_prikaz_uvol;  // KAR:DATA_PRIKAZ_UVOL: date of the dismissal order
    Date datd;  // KAR:DATD: date the diploma was issued
    Byte pol{};  // KAR:POL: sex: 0 female, 1 male
    FixedString<20> naci;  // KAR:NACI: nationality, a value of NACI
    FixedString<20> strach;  // KAR:STRACH: number of the insurance certificate, typed as ###-###-### ##
    Dim<FixedString<60>, 3> mesto_ucheby;  // KAR:MESTO_UCHEBY: place of study belonging to KAR:OBRAZ [1] to [3]
    FixedString<20> kategor;  // KAR:KATEGOR: qualification category; copy of the latest attestation's ATT:KATEGOR
    FixedString<60> post;  // KAR:POST: post; copy of the latest appointment's RAB:DOLGNOST
    Date datas;  // KAR:DATAS: date of the latest certificate; copy of SER:DATAD
    FixedString<60> strukt;  // KAR:STRUKT: subdivision; copy of the latest appointment's RAB:STRUKT
    FixedString<60> otdelenie;  // KAR:OTDELENIE: department; copy of the latest appointment's RAB:OTDELENIE
    Decimal<3, 0> str;  // KAR:STR: line number of the profession in the statistical forms; copy of the latest appointment's RAB:STR
    Date dataa;  // KAR:DATAA: date of the latest attestation; copy of ATT:DATAD
    Date datap;  // KAR:DATAP: date of the latest advanced training; copy of its POV:DATAD
    FixedString<45> pribyl;  // KAR:PRIBYL: for graduates: how the employee came, one of four fixed texts
    Byte sovmestitel{};  // KAR:SOVMESTITEL: 1 = holds the post as a part-timer, 0 = main job
    FixedString<50> uvol_vypusk;  // KAR:UVOL_VYPUSK: for graduates: reason for dismissal, one of two fixed texts
    FixedString<60> proff;  // KAR:PROFF: profession; copy of the latest appointment's RAB:PROF
    FixedString<150> foto;  // KAR:FOTO: path of the photograph file
};
static_assert(isRecordImage<KartaRecord>);
static_assert(sizeof(KartaRecord) == 1830);
static_assert(offsetof(KartaRecord, num) == 0);
static_assert(offsetof(KartaRecord, fam) == 4);
static_assert(offsetof(KartaRecord, nom) == 24);
static_assert(offsetof(KartaRecord, per) == 44);
static_assert(offsetof(KartaRecord, datr) == 64);
static_assert(offsetof(KartaRecord, mesto) == 68);
static_assert(offsetof(KartaRecord, gragd) == 218);
static_assert(offsetof(KartaRecord, obraz) == 238);
static_assert(offsetof(KartaRecord, prof) == 298);
static_assert(offsetof(KartaRecord, kod_prof) == 538);
static_assert(offsetof(KartaRecord, kvalif) == 598);
static_assert(offsetof(KartaRecord, diplom) == 618);
static_assert(offsetof(KartaRecord, trud) == 648);
static_assert(offsetof(KartaRecord, semja) == 650);
static_assert(offsetof(KartaRecord, pase) == 670);
static_assert(offsetof(KartaRecord, pase_vyd) == 690);
static_assert(offsetof(KartaRecord, pase_dat) == 730);
static_assert(offsetof(KartaRecord, adres) == 734);
static_assert(offsetof(KartaRecord, telefon) == 854);
static_assert(offsetof(KartaRecord, data_zap) == 874);
static_assert(offsetof(KartaRecord, zvanie) == 878);
static_assert(offsetof(KartaRecord, vus) == 898);
static_assert(offsetof(KartaRecord, goden) == 908);
static_assert(offsetof(KartaRecord, voenkomat) == 948);
static_assert(offsetof(KartaRecord, spesuchet) == 968);
static_assert(offsetof(KartaRecord, nagrada) == 978);
static_assert(offsetof(KartaRecord, dop_mash) == 1018);
static_assert(offsetof(KartaRecord, prava) == 1022);
static_assert(offsetof(KartaRecord, data_uvol) == 1042);
static_assert(offsetof(KartaRecord, prichina_uvol) == 1046);
static_assert(offsetof(KartaRecord, prikaz_uvol) == 1071);
static_assert(offsetof(KartaRecord, data_prikaz_uvol) == 1081);
static_assert(offsetof(KartaRecord, datd) == 1085);
static_assert(offsetof(KartaRecord, pol) == 1089);
static_assert(offsetof(KartaRecord, naci) == 1090);
static_assert(offsetof(KartaRecord, strach) == 1110);
static_assert(offsetof(KartaRecord, mesto_ucheby) == 1130);
static_assert(offsetof(KartaRecord, kategor) == 1310);
static_assert(offsetof(KartaRecord, post) == 1330);
static_assert(offsetof(KartaRecord, datas) == 1390);
static_assert(offsetof(KartaRecord, strukt) == 1394);
static_assert(offsetof(KartaRecord, otdelenie) == 1454);
static_assert(offsetof(KartaRecord, str) == 1514);
static_assert(offsetof(KartaRecord, dataa) == 1516);
static_assert(offsetof(KartaRecord, datap) == 1520);
static_assert(offsetof(KartaRecord, pribyl) == 1524);
static_assert(offsetof(KartaRecord, sovmestitel) == 1569);
static_assert(offsetof(KartaRecord, uvol_vypusk) == 1570);
static_assert(offsetof(KartaRecord, proff) == 1620);
static_assert(offsetof(KartaRecord, foto) == 1680);

inline constexpr FieldDesc kKartaFields[] = {
    NORVALA_FIELD(KartaRecord, num, "KAR:NUM"),
    NORVALA_FIELD(KartaRecord, fam, "KAR:FAM"),
    NORVALA_FIELD(KartaRecord, nom, "KAR:NOM"),
    NORVALA_FIELD(KartaRecord, per, "KAR:PER"),
    NORVALA_FIELD(KartaRecord, datr, "KAR:DATR"),
    NORVALA_FIELD(KartaRecord, mesto, "KAR:MESTO"),
    NORVALA_FIELD(KartaRecord, gragd, "KAR:GRAGD"),
    NORVALA_FIELD(KartaRecord, obraz, "KAR:OBRAZ"),
    NORVALA_FIELD(KartaRecord, prof, "KAR:PROF"),
    NORVALA_FIELD(KartaRecord, kod_prof, "KAR:KOD_PROF"),
    NORVALA_FIELD(KartaRecord, kvalif, "KAR:KVALIF"),
    NORVALA_FIELD(KartaRecord, diplom, "KAR:DIPLOM"),
    NORVALA_FIELD(KartaRecord, trud, "KAR:TRUD"),
    NORVALA_FIELD(KartaRecord, semja, "KAR:SEMJA"),
    NORVALA_FIELD(KartaRecord, pase, "KAR:PASE"),
    NORVALA_FIELD(KartaRecord, pase_vyd, "KAR:PASE_VYD"),
    NORVALA_FIELD(KartaRecord, pase_dat, "KAR:PASE_DAT"),
    NORVALA_FIELD(KartaRecord, adres, "KAR:ADRES"),
    NORVALA_FIELD(KartaRecord, telefon, "KAR:TELEFON"),
    NORVALA_FIELD(KartaRecord, data_zap, "KAR:DATA_ZAP"),
    NORVALA_FIELD(KartaRecord, zvanie, "KAR:ZVANIE"),
    NORVALA_FIELD(KartaRecord, vus, "KAR:VUS"),
    NORVALA_FIELD(KartaRecord, goden, "KAR:GODEN"),
    NORVALA_FIELD(KartaRecord, voenkomat, "KAR:VOENKOMAT"),
    NORVALA_FIELD(KartaRecord, spesuchet, "KAR:SPESUCHET"),
    NORVALA_FIELD(KartaRecord, nagrada, "KAR:NAGRADA"),
    NORVALA_FIELD(KartaRecord, dop_mash, "KAR:DOP_MASH"),
    NORVALA_FIELD(KartaRecord, prava, "KAR:PRAVA"),
    NORVALA_FIELD(KartaRecord, data_uvol, "KAR:DATA_UVOL"),
    NORVALA_FIELD(KartaRecord, prichina_uvol, "KAR:PRICHINA_UVOL"),
    NORVALA_FIELD(KartaRecord, prikaz_uvol, "KAR:PRIKAZ_UVOL"),
    NORVALA_FIELD(KartaRecord, data_prikaz_uvol, "KAR:DATA_PRIKAZ_UVOL"),
    NORVALA_FIELD(KartaRecord, datd, "KAR:DATD"),
    NORVALA_FIELD(KartaRecord, pol, "KAR:POL"),
    NORVALA_FIELD(KartaRecord, naci, "KAR:NACI"),
    NORVALA_FIELD_PIC(KartaRecord, strach, "KAR:STRACH", "P###-###-### ##P"),
    NORVALA_FIELD(KartaRecord, mesto_ucheby, "KAR:MESTO_UCHEBY"),
    NORVALA_FIELD(KartaRecord, kategor, "KAR:KATEGOR"),
    NORVALA_FIELD(KartaRecord, post, "KAR:POST"),
    NORVALA_FIELD(KartaRecord, datas, "KAR:DATAS"),
    NORVALA_FIELD(KartaRecord, strukt, "KAR:STRUKT"),
    NORVALA_FIELD(KartaRecord, otdelenie, "KAR:OTDELENIE"),
    NORVALA_FIELD(KartaRecord, str, "KAR:STR"),
    NORVALA_FIELD(KartaRecord, dataa, "KAR:DATAA"),
    NORVALA_FIELD(KartaRecord, datap, "KAR:DATAP"),
    NORVALA_FIELD(KartaRecord, pribyl, "KAR:PRIBYL"),
    NORVALA_FIELD(KartaRecord, sovmestitel, "KAR:SOVMESTITEL"),
    NORVALA_FIELD(KartaRecord, uvol_vypusk, "KAR:UVOL_VYPUSK"),
    NORVALA_FIELD(KartaRecord, proff, "KAR:PROFF"),
    NORVALA_FIELD(KartaRecord, foto, "KAR:FOTO"),
};
static_assert(coversRecord(kKartaFields, sizeof(KartaRecord)));

// KA2 (prefix KA2, 282 bytes).
struct Ka2Record {
    static constexpr FileId fileId = FileId::Ka2;
    Decimal<7, 0> num;  // KA2:NUM: employee number
    FixedString<20> fam;  // KA2:FAM: surname
    FixedString<20> nom;  // KA2:NOM: first name
    FixedString<20> per;  // KA2:PER: patronymic
    Date datr;  // KA2:DATR: date of birth
    FixedString<20> gragd;  // KA2:GRAGD: citizenship
    FixedString<20> semja;  // KA2:SEMJA: marital status
    FixedString<40> pase_vyd;  // KA2:PASE_VYD: authority that issued the passport
    Date pase_dat;  // KA2:PASE_DAT: date the passport was issued
    FixedString<20> telefon;  // KA2:TELEFON: telephone
    FixedString<20> zvanie;  // KA2:ZVANIE: military rank
    FixedString<10> vus;  // KA2:VUS: military registration specialty
    FixedString<40> goden;  // KA2:GODEN: fitness for military service
    FixedString<20> voenkomat;  // KA2:VOENKOMAT: military registration office
    FixedString<20> naci;  // KA2:NACI: nationality
};
static_assert(isRecordImage<Ka2Record>);
static_assert(sizeof(Ka2Record) == 282);
static_assert(offsetof(Ka2Record, num) == 0);
static_assert(offsetof(Ka2Record, fam) == 4);
static_assert(offsetof(Ka2Record, nom) == 24);
static_assert(offsetof(Ka2Record, per) == 44);
static_assert(offsetof(Ka2Record, datr) == 64);
static_assert(offsetof(Ka2Record, gragd) == 68);
static_assert(offsetof(Ka2Record, semja) == 88);
static_assert(offsetof(Ka2Record, pase_vyd) == 108);
static_assert(offsetof(Ka2Record, pase_dat) == 148);
static_assert(offsetof(Ka2Record, telefon) == 152);
static_assert(offsetof(Ka2Record, zvanie) == 172);
static_assert(offsetof(Ka2Record, vus) == 192);
static_assert(offsetof(Ka2Record, goden) == 202);
static_assert(offsetof(Ka2Record, voenkomat) == 242);
static_assert(offsetof(Ka2Record, naci) == 262);

inline constexpr FieldDesc kKa2Fields[] = {
    NORVALA_FIELD(Ka2Record, num, "KA2:NUM"),
    NORVALA_FIELD(Ka2Record, fam, "KA2:FAM"),
    NORVALA_FIELD(Ka2Record, nom, "KA2:NOM"),
    NORVALA_FIELD(Ka2Record, per, "KA2:PER"),
    NORVALA_FIELD(Ka2Record, datr, "KA2:DATR"),
    NORVALA_FIELD(Ka2Record, gragd, "KA2:GRAGD"),
    NORVALA_FIELD(Ka2Record, semja, "KA2:SEMJA"),
    NORVALA_FIELD(Ka2Record, pase_vyd, "KA2:PASE_VYD"),
    NORVALA_FIELD(Ka2Record, pase_dat, "KA2:PASE_DAT"),
    NORVALA_FIELD(Ka2Record, telefon, "KA2:TELEFON"),
    NORVALA_FIELD(Ka2Record, zvanie, "KA2:ZVANIE"),
    NORVALA_FIELD(Ka2Record, vus, "KA2:VUS"),
    NORVALA_FIELD(Ka2Record, goden, "KA2:GODEN"),
    NORVALA_FIELD(Ka2Record, voenkomat, "KA2:VOENKOMAT"),
    NORVALA_FIELD(Ka2Record, naci, "KA2:NACI"),
};
static_assert(coversRecord(kKa2Fields, sizeof(Ka2Record)));

// RABOTA (prefix RAB, 429 bytes).
struct RabotaRecord {
    static constexpr FileId fileId = FileId::Rabota;
    Decimal<7, 0> num;  // RAB:NUM: employee number (KAR:NUM)
    Date data;  // RAB:DATA: date of the appointment
    FixedString<100> osnova;  // RAB:OSNOVA: ground of the appointment, a value of OSNOVA
    Date data_pr;  // RAB:DATA_PR: date of the order
    FixedString<5> num_pr;  // RAB:NUM_PR: number of the order
    FixedString<60> strukt;  // RAB:STRUKT: subdivision (BOL:NOM)
    FixedString<60> otdelenie;  // RAB:OTDELENIE: department (OTD:NOM)
    FixedString<60> prof;  // RAB:PROF: profession (PRO:PROF)
    FixedString<20> kategor;  // RAB:KATEGOR: personnel category, a value of KATEGORI
    Decimal<7, 2> tarif;  // RAB:TARIF: tariff rate
    FixedString<20> uslovie;  // RAB:USLOVIE: working conditions, a value of USLOVIE
    FixedString<20> sootvetstvei;  // RAB:SOOTVETSTVEI: fitness for the post: the text "да" or "нет"
    Byte ind{};  // RAB:IND: 1 on the employee's latest appointment, else 0
    Decimal<5, 0> numo;  // RAB:NUMO: number of the department (OTD:NUMO)
    Decimal<3, 0> razrad;  // RAB:RAZRAD: grade
    Decimal<3, 0> str;  // RAB:STR: line number of the profession (PRO:STR)
    FixedString<60> dolgnost;  // RAB:DOLGNOST: post (POS:NOM)
};
static_assert(isRecordImage<RabotaRecord>);
static_assert(sizeof(RabotaRecord) == 429);
static_assert(offsetof(RabotaRecord, num) == 0);
static_assert(offsetof(RabotaRecord, data) == 4);
static_assert(offsetof(RabotaRecord, osnova) == 8);
static_assert(offsetof(RabotaRecord, data_pr) == 108);
static_assert(offsetof(RabotaRecord, num_pr) == 112);
static_assert(offsetof(RabotaRecord, strukt) == 117);
static_assert(offsetof(RabotaRecord, otdelenie) == 177);
static_assert(offsetof(RabotaRecord, prof) == 237);
static_assert(offsetof(RabotaRecord, kategor) == 297);
static_assert(offsetof(RabotaRecord, tarif) == 317);
static_assert(offsetof(RabotaRecord, uslovie) == 321);
static_assert(offsetof(RabotaRecord, sootvetstvei) == 341);
static_assert(offsetof(RabotaRecord, ind) == 361);
static_assert(offsetof(RabotaRecord, numo) == 362);
static_assert(offsetof(RabotaRecord, razrad) == 365);
static_assert(offsetof(RabotaRecord, str) == 367);
static_assert(offsetof(RabotaRecord, dolgnost) == 369);

inline constexpr FieldDesc kRabotaFields[] = {
    NORVALA_FIELD(RabotaRecord, num, "RAB:NUM"),
    NORVALA_FIELD(RabotaRecord, data, "RAB:DATA"),
    NORVALA_FIELD(RabotaRecord, osnova, "RAB:OSNOVA"),
    NORVALA_FIELD(RabotaRecord, data_pr, "RAB:DATA_PR"),
    NORVALA_FIELD(RabotaRecord, num_pr, "RAB:NUM_PR"),
    NORVALA_FIELD(RabotaRecord, strukt, "RAB:STRUKT"),
    NORVALA_FIELD(RabotaRecord, otdelenie, "RAB:OTDELENIE"),
    NORVALA_FIELD(RabotaRecord, prof, "RAB:PROF"),
    NORVALA_FIELD(RabotaRecord, kategor, "RAB:KATEGOR"),
    NORVALA_FIELD(RabotaRecord, tarif, "RAB:TARIF"),
    NORVALA_FIELD(RabotaRecord, uslovie, "RAB:USLOVIE"),
    NORVALA_FIELD(RabotaRecord, sootvetstvei, "RAB:SOOTVETSTVEI"),
    NORVALA_FIELD(RabotaRecord, ind, "RAB:IND"),
    NORVALA_FIELD(RabotaRecord, numo, "RAB:NUMO"),
    NORVALA_FIELD(RabotaRecord, razrad, "RAB:RAZRAD"),
    NORVALA_FIELD(RabotaRecord, str, "RAB:STR"),
    NORVALA_FIELD(RabotaRecord, dolgnost, "RAB:DOLGNOST"),
};
static_assert(coversRecord(kRabotaFields, sizeof(RabotaRecord)));

// TRUD (prefix TRU, 230 bytes).
struct TrudRecord {
    static constexpr FileId fileId = FileId::Trud;
    Decimal<7, 0> num;  // TRU:NUM: employee number (KAR:NUM)
    Date datan;  // TRU:DATAN: start of the period of work
    Date datak;  // TRU:DATAK: end of the period; no date = still going on
    FixedString<70> mesto;  // TRU:MESTO: place of work
    FixedString<60> nom;  // TRU:NOM: profession or post
    Decimal<3, 0> stagd;  // TRU:STAGD: seniority of the period: days
    Decimal<3, 0> stagm;  // TRU:STAGM: seniority of the period: months
    Decimal<3, 0> stagg;  // TRU:STAGG: seniority of the period: years
    FixedString<20> kod_prof;  // TRU:KOD_PROF: profession code; not empty = a medical profession
    Byte ind{};  // TRU:IND: 1 on the latest finished period, else 0
    Byte ind1{};  // TRU:IND1: 0 on periods of the uninterrupted chain, 1 on periods before a break
    FixedString<60> prichina;  // TRU:PRICHINA: reason for leaving
};
static_assert(isRecordImage<TrudRecord>);
static_assert(sizeof(TrudRecord) == 230);
static_assert(offsetof(TrudRecord, num) == 0);
static_assert(offsetof(TrudRecord, datan) == 4);
static_assert(offsetof(TrudRecord, datak) == 8);
static_assert(offsetof(TrudRecord, mesto) == 12);
static_assert(offsetof(TrudRecord, nom) == 82);
static_assert(offsetof(TrudRecord, stagd) == 142);
static_assert(offsetof(TrudRecord, stagm) == 144);
static_assert(offsetof(TrudRecord, stagg) == 146);
static_assert(offsetof(TrudRecord, kod_prof) == 148);
static_assert(offsetof(TrudRecord, ind) == 168);
static_assert(offsetof(TrudRecord, ind1) == 169);
static_assert(offsetof(TrudRecord, prichina) == 170);

inline constexpr FieldDesc kTrudFields[] = {
    NORVALA_FIELD(TrudRecord, num, "TRU:NUM"),
    NORVALA_FIELD(TrudRecord, datan, "TRU:DATAN"),
    NORVALA_FIELD(TrudRecord, datak, "TRU:DATAK"),
    NORVALA_FIELD(TrudRecord, mesto, "TRU:MESTO"),
    NORVALA_FIELD(TrudRecord, nom, "TRU:NOM"),
    NORVALA_FIELD(TrudRecord, stagd, "TRU:STAGD"),
    NORVALA_FIELD(TrudRecord, stagm, "TRU:STAGM"),
    NORVALA_FIELD(TrudRecord, stagg, "TRU:STAGG"),
    NORVALA_FIELD(TrudRecord, kod_prof, "TRU:KOD_PROF"),
    NORVALA_FIELD(TrudRecord, ind, "TRU:IND"),
    NORVALA_FIELD(TrudRecord, ind1, "TRU:IND1"),
    NORVALA_FIELD(TrudRecord, prichina, "TRU:PRICHINA"),
};
static_assert(coversRecord(kTrudFields, sizeof(TrudRecord)));

// ATTESTAT (prefix ATT, 59 bytes).
struct AttestatRecord {
    static constexpr FileId fileId = FileId::Attestat;
    Decimal<7, 0> num;  // ATT:NUM: employee number (KAR:NUM)
    FixedString<20> kategor;  // ATT:KATEGOR: category awarded: "Высшая", "Первая" or "Вторая"
    FixedString<20> rezultat;  // ATT:REZULTAT: result, a value of REZULTAT
    FixedString<10> numd;  // ATT:NUMD: number of the document
    Date datad;  // ATT:DATAD: date of the document
    Byte ind{};  // ATT:IND: 1 on the employee's latest attestation, else 0
};
static_assert(isRecordImage<AttestatRecord>);
static_assert(sizeof(AttestatRecord) == 59);
static_assert(offsetof(AttestatRecord, num) == 0);
static_assert(offsetof(AttestatRecord, kategor) == 4);
static_assert(offsetof(AttestatRecord, rezultat) == 24);
static_assert(offsetof(AttestatRecord, numd) == 44);
static_assert(offsetof(AttestatRecord, datad) == 54);
static_assert(offsetof(AttestatRecord, ind) == 58);

inline constexpr FieldDesc kAttestatFields[] = {
    NORVALA_FIELD(AttestatRecord, num, "ATT:NUM"),
    NORVALA_FIELD(AttestatRecord, kategor, "ATT:KATEGOR"),
    NORVALA_FIELD(AttestatRecord, rezultat, "ATT:REZULTAT"),
    NORVALA_FIELD(AttestatRecord, numd, "ATT:NUMD"),
    NORVALA_FIELD(AttestatRecord, datad, "ATT:DATAD"),
    NORVALA_FIELD(AttestatRecord, ind, "ATT:IND"),
};
static_assert(coversRecord(kAttestatFields, sizeof(AttestatRecord)));

// SOSTAV (prefix SOS, 91 bytes).
struct SostavRecord {
    static constexpr FileId fileId = FileId::Sostav;
    Decimal<7, 0> num;  // SOS:NUM: employee number (KAR:NUM)
    Decimal<5, 0> nums;  // SOS:NUMS: number of the family member; unique over the file, assigned by the auto-numbered key SOS:NUMS_KEY
    FixedString<20> igdiven;  // SOS:IGDIVEN: relation to the employee
    FixedString<20> fam;  // SOS:FAM: surname
    FixedString<20> nom;  // SOS:NOM: first name
    FixedString<20> per;  // SOS:PER: patronymic
    Date datr;  // SOS:DATR: date of birth
};
static_assert(isRecordImage<SostavRecord>);
static_assert(sizeof(SostavRecord) == 91);
static_assert(offsetof(SostavRecord, num) == 0);
static_assert(offsetof(SostavRecord, nums) == 4);
static_assert(offsetof(SostavRecord, igdiven) == 7);
static_assert(offsetof(SostavRecord, fam) == 27);
static_assert(offsetof(SostavRecord, nom) == 47);
static_assert(offsetof(SostavRecord, per) == 67);
static_assert(offsetof(SostavRecord, datr) == 87);

inline constexpr FieldDesc kSostavFields[] = {
    NORVALA_FIELD(SostavRecord, num, "SOS:NUM"),
    NORVALA_FIELD(SostavRecord, nums, "SOS:NUMS"),
    NORVALA_FIELD(SostavRecord, igdiven, "SOS:IGDIVEN"),
    NORVALA_FIELD(SostavRecord, fam, "SOS:FAM"),
    NORVALA_FIELD(SostavRecord, nom, "SOS:NOM"),
    NORVALA_FIELD(SostavRecord, per, "SOS:PER"),
    NORVALA_FIELD(SostavRecord, datr, "SOS:DATR"),
};
static_assert(coversRecord(kSostavFields, sizeof(SostavRecord)));

// POVYSH (prefix POV, 229 bytes).
struct PovyshRecord {
    static constexpr FileId fileId = FileId::Povysh;
    Decimal<7, 0> num;  // POV:NUM: employee number (KAR:NUM)
    Date datan;  // POV:DATAN: start of the training
    Date datak;  // POV:DATAK: end of the training
    Decimal<3, 0> srok;  // POV:SROK: length in months
    FixedString<70> mesto;  // POV:MESTO: institution
    FixedString<100> vid;  // POV:VID: kind of training
    FixedString<20> document;  // POV:DOCUMENT: kind of document, a value of DOCUMENT
    FixedString<10> numd;  // POV:NUMD: number of the document
    Date datad;  // POV:DATAD: date of the document
    Byte ind{};  // POV:IND: 1 on the employee's latest training, else 0
    FixedString<10> vid1;  // POV:VID1: kind of training, abbreviated
};
static_assert(isRecordImage<PovyshRecord>);
static_assert(sizeof(PovyshRecord) == 229);
static_assert(offsetof(PovyshRecord, num) == 0);
static_assert(offsetof(PovyshRecord, datan) == 4);
static_assert(offsetof(PovyshRecord, datak) == 8);
static_assert(offsetof(PovyshRecord, srok) == 12);
static_assert(offsetof(PovyshRecord, mesto) == 14);
static_assert(offsetof(PovyshRecord, vid) == 84);
static_assert(offsetof(PovyshRecord, document) == 184);
static_assert(offsetof(PovyshRecord, numd) == 204);
static_assert(offsetof(PovyshRecord, datad) == 214);
static_assert(offsetof(PovyshRecord, ind) == 218);
static_assert(offsetof(PovyshRecord, vid1) == 219);

inline constexpr FieldDesc kPovyshFields[] = {
    NORVALA_FIELD(PovyshRecord, num, "POV:NUM"),
    NORVALA_FIELD(PovyshRecord, datan, "POV:DATAN"),
    NORVALA_FIELD(PovyshRecord, datak, "POV:DATAK"),
    NORVALA_FIELD(PovyshRecord, srok, "POV:SROK"),
    NORVALA_FIELD(PovyshRecord, mesto, "POV:MESTO"),
    NORVALA_FIELD(PovyshRecord, vid, "POV:VID"),
    NORVALA_FIELD(PovyshRecord, document, "POV:DOCUMENT"),
    NORVALA_FIELD(PovyshRecord, numd, "POV:NUMD"),
    NORVALA_FIELD(PovyshRecord, datad, "POV:DATAD"),
    NORVALA_FIELD(PovyshRecord, ind, "POV:IND"),
    NORVALA_FIELD(PovyshRecord, vid1, "POV:VID1"),
};
static_assert(coversRecord(kPovyshFields, sizeof(PovyshRecord)));

// PODGOT (prefix POD, 129 bytes).
struct PodgotRecord {
    static constexpr FileId fileId = FileId::Podgot;
    Decimal<7, 0> num;  // POD:NUM: employee number (KAR:NUM)
    Date datan;  // POD:DATAN: start of the training
    Date datak;  // POD:DATAK: end of the training
    Decimal<3, 0> srok;  // POD:SROK: length in months
    FixedString<50> spec;  // POD:SPEC: specialty (SPE:SPEC)
    FixedString<50> spec50;  // POD:SPEC50: specialty group of form 50 (SPE:SPEC50)
    FixedString<10> numd;  // POD:NUMD: number of the diploma
    Date datad;  // POD:DATAD: date of the diploma
    Byte ind{};  // POD:IND: 1 on the employee's latest training, else 0
};
static_assert(isRecordImage<PodgotRecord>);
static_assert(sizeof(PodgotRecord) == 129);
static_assert(offsetof(PodgotRecord, num) == 0);
static_assert(offsetof(PodgotRecord, datan) == 4);
static_assert(offsetof(PodgotRecord, datak) == 8);
static_assert(offsetof(PodgotRecord, srok) == 12);
static_assert(offsetof(PodgotRecord, spec) == 14);
static_assert(offsetof(PodgotRecord, spec50) == 64);
static_assert(offsetof(PodgotRecord, numd) == 114);
static_assert(offsetof(PodgotRecord, datad) == 124);
static_assert(offsetof(PodgotRecord, ind) == 128);

inline constexpr FieldDesc kPodgotFields[] = {
    NORVALA_FIELD(PodgotRecord, num, "POD:NUM"),
    NORVALA_FIELD(PodgotRecord, datan, "POD:DATAN"),
    NORVALA_FIELD(PodgotRecord, datak, "POD:DATAK"),
    NORVALA_FIELD(PodgotRecord, srok, "POD:SROK"),
    NORVALA_FIELD(PodgotRecord, spec, "POD:SPEC"),
    NORVALA_FIELD(PodgotRecord, spec50, "POD:SPEC50"),
    NORVALA_FIELD(PodgotRecord, numd, "POD:NUMD"),
    NORVALA_FIELD(PodgotRecord, datad, "POD:DATAD"),
    NORVALA_FIELD(PodgotRecord, ind, "POD:IND"),
};
static_assert(coversRecord(kPodgotFields, sizeof(PodgotRecord)));

// SERTIFIK (prefix SER, 189 bytes).
struct SertifikRecord {
    static constexpr FileId fileId = FileId::Sertifik;
    Decimal<7, 0> num;  // SER:NUM: employee number (KAR:NUM)
    Date datad;  // SER:DATAD: date of issue
    FixedString<10> numd;  // SER:NUMD: number of the certificate
    FixedString<50> spec;  // SER:SPEC: specialty (SPE:SPEC)
    FixedString<50> spec50;  // SER:SPEC50: specialty group of form 50 (SPE:SPEC50)
    FixedString<70> mesto;  // SER:MESTO: issued by
    Byte ind{};  // SER:IND: 1 on the employee's latest certificate, else 0
};
static_assert(isRecordImage<SertifikRecord>);
static_assert(sizeof(SertifikRecord) == 189);
static_assert(offsetof(SertifikRecord, num) == 0);
static_assert(offsetof(SertifikRecord, datad) == 4);
static_assert(offsetof(SertifikRecord, numd) == 8);
static_assert(offsetof(SertifikRecord, spec) == 18);
static_assert(offsetof(SertifikRecord, spec50) == 68);
static_assert(offsetof(SertifikRecord, mesto) == 118);
static_assert(offsetof(SertifikRecord, ind) == 188);

inline constexpr FieldDesc kSertifikFields[] = {
    NORVALA_FIELD(SertifikRecord, num, "SER:NUM"),
    NORVALA_FIELD(SertifikRecord, datad, "SER:DATAD"),
    NORVALA_FIELD(SertifikRecord, numd, "SER:NUMD"),
    NORVALA_FIELD(SertifikRecord, spec, "SER:SPEC"),
    NORVALA_FIELD(SertifikRecord, spec50, "SER:SPEC50"),
    NORVALA_FIELD(SertifikRecord, mesto, "SER:MESTO"),
    NORVALA_FIELD(SertifikRecord, ind, "SER:IND"),
};
static_assert(coversRecord(kSertifikFields, sizeof(SertifikRecord)));

// OTPUSK (prefix OTP, 62 bytes).
struct OtpuskRecord {
    static constexpr FileId fileId = FileId::Otpusk;
    Decimal<7, 0> num;  // OTP:NUM: employee number (KAR:NUM)
    Date datanr;  // OTP:DATANR: start of the working period the leave is for
    Date datakr;  // OTP:DATAKR: end of that working period
    FixedString<20> osnova;  // OTP:OSNOVA: ground of the leave, a value of OTOSNOVA
    FixedString<10> vid;  // OTP:VID: kind of leave, a value of OTVID
    Decimal<3, 0> srok;  // OTP:SROK: days of the main leave
    Decimal<3, 0> srok1;  // OTP:SROK1: days of additional leave 1
    Decimal<3, 0> srok2;  // OTP:SROK2: days of additional leave 2
    Decimal<3, 0> srok3;  // OTP:SROK3: days of additional leave 3
    Decimal<3, 0> sroks;  // OTP:SROKS: additional leave in total: OTP:SROK1 + OTP:SROK2 + OTP:SROK3
    Decimal<3, 0> srok_itog;  // OTP:SROK_ITOG: leave days in total: OTP:SROK + OTP:SROKS
    Date datan;  // OTP:DATAN: first day of the leave
    Date datak;  // OTP:DATAK: last day of the leave
};
static_assert(isRecordImage<OtpuskRecord>);
static_assert(sizeof(OtpuskRecord) == 62);
static_assert(offsetof(OtpuskRecord, num) == 0);
static_assert(offsetof(OtpuskRecord, datanr) == 4);
static_assert(offsetof(OtpuskRecord, datakr) == 8);
static_assert(offsetof(OtpuskRecord, osnova) == 12);
static_assert(offsetof(OtpuskRecord, vid) == 32);
static_assert(offsetof(OtpuskRecord, srok) == 42);
static_assert(offsetof(OtpuskRecord, srok1) == 44);
static_assert(offsetof(OtpuskRecord, srok2) == 46);
static_assert(offsetof(OtpuskRecord, srok3) == 48);
static_assert(offsetof(OtpuskRecord, sroks) == 50);
static_assert(offsetof(OtpuskRecord, srok_itog) == 52);
static_assert(offsetof(OtpuskRecord, datan) == 54);
static_assert(offsetof(OtpuskRecord, datak) == 58);

inline constexpr FieldDesc kOtpuskFields[] = {
    NORVALA_FIELD(OtpuskRecord, num, "OTP:NUM"),
    NORVALA_FIELD(OtpuskRecord, datanr, "OTP:DATANR"),
    NORVALA_FIELD(OtpuskRecord, datakr, "OTP:DATAKR"),
    NORVALA_FIELD(OtpuskRecord, osnova, "OTP:OSNOVA"),
    NORVALA_FIELD(OtpuskRecord, vid, "OTP:VID"),
    NORVALA_FIELD(OtpuskRecord, srok, "OTP:SROK"),
    NORVALA_FIELD(OtpuskRecord, srok1, "OTP:SROK1"),
    NORVALA_FIELD(OtpuskRecord, srok2, "OTP:SROK2"),
    NORVALA_FIELD(OtpuskRecord, srok3, "OTP:SROK3"),
    NORVALA_FIELD(OtpuskRecord, sroks, "OTP:SROKS"),
    NORVALA_FIELD(OtpuskRecord, srok_itog, "OTP:SROK_ITOG"),
    NORVALA_FIELD(OtpuskRecord, datan, "OTP:DATAN"),
    NORVALA_FIELD(OtpuskRecord, datak, "OTP:DATAK"),
};
static_assert(coversRecord(kOtpuskFields, sizeof(OtpuskRecord)));

// UCHEBA (prefix UCH, 297 bytes).
struct UchebaRecord {
    static constexpr FileId fileId = FileId::Ucheba;
    Decimal<1, 0> ind_strukt;  // UCH:IND_STRUKT: place of the doctor's subdivision in the plan order, 1 to 6, 7 for any other
    FixedString<60> strukt;  // UCH:STRUKT: subdivision
    Decimal<1, 0> ind_post;  // UCH:IND_POST: place of the doctor's post in the plan order, 1 to 3, 4 for any other
    FixedString<40> fam;  // UCH:FAM: surname and initials
    FixedString<60> post;  // UCH:POST: post
    Decimal<3, 0> stagdm;  // UCH:STAGDM: medical seniority: days
    Decimal<3, 0> stagmm;  // UCH:STAGMM: medical seniority: months
    Decimal<3, 0> staggm;  // UCH:STAGGM: medical seniority: years
    Decimal<3, 0> stagdb;  // UCH:STAGDB: seniority in this institution: days
    Decimal<3, 0> stagmb;  // UCH:STAGMB: seniority in this institution: months
    Decimal<3, 0> staggb;  // UCH:STAGGB: seniority in this institution: years
    FixedString<20> kategor;  // UCH:KATEGOR: qualification category
    Date data_kategor;  // UCH:DATA_KATEGOR: date the category was awarded
    Dim<Date, 5> data_sert;  // UCH:DATA_SERT: dates of the doctor's recent certificates
    Dim<Date, 5> data_povysh;  // UCH:DATA_POVYSH: document dates of the doctor's recent advanced trainings
    Decimal<5, 0> ucheba;  // UCH:UCHEBA: year the doctor is due for training
    Decimal<5, 0> attestat;  // UCH:ATTESTAT: year the doctor is due for attestation
    Decimal<5, 0> pereattestat;  // UCH:PEREATTESTAT: year the doctor is due for re-attestation
    Dim<FixedString<10>, 5> vid_povysh;  // UCH:VID_POVYSH: abbreviated kinds of those trainings, parallel to UCH:DATA_POVYSH
};
static_assert(isRecordImage<UchebaRecord>);
static_assert(sizeof(UchebaRecord) == 297);
static_assert(offsetof(UchebaRecord, ind_strukt) == 0);
static_assert(offsetof(UchebaRecord, strukt) == 1);
static_assert(offsetof(UchebaRecord, ind_post) == 61);
static_assert(offsetof(UchebaRecord, fam) == 62);
static_assert(offsetof(UchebaRecord, post) == 102);
static_assert(offsetof(UchebaRecord, stagdm) == 162);
static_assert(offsetof(UchebaRecord, stagmm) == 164);
static_assert(offsetof(UchebaRecord, staggm) == 166);
static_assert(offsetof(UchebaRecord, stagdb) == 168);
static_assert(offsetof(UchebaRecord, stagmb) == 170);
static_assert(offsetof(UchebaRecord, staggb) == 172);
static_assert(offsetof(UchebaRecord, kategor) == 174);
static_assert(offsetof(UchebaRecord, data_kategor) == 194);
static_assert(offsetof(UchebaRecord, data_sert) == 198);
static_assert(offsetof(UchebaRecord, data_povysh) == 218);
static_assert(offsetof(UchebaRecord, ucheba) == 238);
static_assert(offsetof(UchebaRecord, attestat) == 241);
static_assert(offsetof(UchebaRecord, pereattestat) == 244);
static_assert(offsetof(UchebaRecord, vid_povysh) == 247);

inline constexpr FieldDesc kUchebaFields[] = {
    NORVALA_FIELD(UchebaRecord, ind_strukt, "UCH:IND_STRUKT"),
    NORVALA_FIELD(UchebaRecord, strukt, "UCH:STRUKT"),
    NORVALA_FIELD(UchebaRecord, ind_post, "UCH:IND_POST"),
    NORVALA_FIELD(UchebaRecord, fam, "UCH:FAM"),
    NORVALA_FIELD(UchebaRecord, post, "UCH:POST"),
    NORVALA_FIELD(UchebaRecord, stagdm, "UCH:STAGDM"),
    NORVALA_FIELD(UchebaRecord, stagmm, "UCH:STAGMM"),
    NORVALA_FIELD(UchebaRecord, staggm, "UCH:STAGGM"),
    NORVALA_FIELD(UchebaRecord, stagdb, "UCH:STAGDB"),
    NORVALA_FIELD(UchebaRecord, stagmb, "UCH:STAGMB"),
    NORVALA_FIELD(UchebaRecord, staggb, "UCH:STAGGB"),
    NORVALA_FIELD(UchebaRecord, kategor, "UCH:KATEGOR"),
    NORVALA_FIELD(UchebaRecord, data_kategor, "UCH:DATA_KATEGOR"),
    NORVALA_FIELD(UchebaRecord, data_sert, "UCH:DATA_SERT"),
    NORVALA_FIELD(UchebaRecord, data_povysh, "UCH:DATA_POVYSH"),
    NORVALA_FIELD(UchebaRecord, ucheba, "UCH:UCHEBA"),
    NORVALA_FIELD(UchebaRecord, attestat, "UCH:ATTESTAT"),
    NORVALA_FIELD(UchebaRecord, pereattestat, "UCH:PEREATTESTAT"),
    NORVALA_FIELD(UchebaRecord, vid_povysh, "UCH:VID_POVYSH"),
};
static_assert(coversRecord(kUchebaFields, sizeof(UchebaRecord)));

}  // namespace norvala::dict
