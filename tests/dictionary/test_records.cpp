/*
 * Checks that the record structs, the layout tables that describe them and the table definitions
 * given to the storage engine agree to the byte. Fixed lists pin the sizes, labels and order of
 * the files, and a byte map shows that the fields fill each record without holes. Values set
 * through struct members are then looked for at the descriptors' offsets. The lookup tests cover
 * case, prefixes and subscripts. Finally each layout is turned into an engine definition, encoded,
 * decoded and compared with where it began.
 */
#include "dictionary/records/records.h"
#include "dictionary/records/table_def.h"
#include "storage/definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace norvala;
using namespace norvala::dict;

namespace {
// Views the record's own bytes without copying, so the pointer is good only while the record
// lives, and later changes to the record show through it.
template <class R>
const uint8_t* imageOf(const R& r) {
    return reinterpret_cast<const uint8_t*>(&r);
}

std::string upper(std::string_view s) {
    std::string out(s);
    // Folds only the letters a to z; other bytes pass unchanged.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Size of one element of each type as the record image stores it.
int expectedElementSize(const FieldDesc& f) {
    // The result has two special values: -1 for a type of any width and 0 for a type no record may
    // use. The caller tests for 0 before comparing sizes.
    switch (f.type) {
        case FieldType::Byte: return 1;
        case FieldType::Date: return 4;
        // One half-byte for the sign and one for each digit, rounded up to whole bytes: 7 digits
        // give 7 / 2 + 1 = 4.
        case FieldType::Decimal: return f.digits / 2 + 1;
        case FieldType::String: return -1;  // any width
        default: return 0;
    }
}

struct FileRow {
    const char* label;
    const char* prefix;
    uint16_t size;
    std::size_t fields;
};
}  // namespace

// The file list of the dictionary: label, prefix, record size, field count.
TEST(Records, RegistryHoldsTheThirtySevenFilesInOrder) {
    // The order of the rows matters: a file's place in this list must equal the value of its
    // FileId. A file added elsewhere than at the end shifts the ids after it.
    const FileRow rows[] = {
        {"KARTA", "KAR", 1830, 50},   {"KA2", "KA2", 282, 15},     {"RABOTA", "RAB", 429, 17},
        {"TRUD", "TRU", 230, 12},     {"ATTESTAT", "ATT", 59, 6},  {"SOSTAV", "SOS", 91, 7},
        {"POVYSH", "POV", 229, 11},   {"PODGOT", "POD", 129, 9},   {"SERTIFIK", "SER", 189, 7},
        {"OTPUSK", "OTP", 62, 13},    {"UCHEBA", "UCH", 297, 19},  {"BOLNICA", "BOL", 63, 2},
        {"OTDELENI", "OTD", 66, 3},   {"POSTT", "POS", 65, 4},     {"PROF", "PRO", 82, 3},
        {"SPEC", "SPE", 120, 3},      {"DOLGNOST", "DOL", 60, 1},  {"GRAGD", "GRA", 20, 1},
        {"OBRAZ", "OBR", 20, 1},      {"POOBRAZ", "POO", 20, 1},   {"DOOBRAZ", "DOO", 20, 1},
        {"KVALIF", "KVA", 20, 1},     {"PASE", "PAS", 40, 1},      {"SEMJA", "SEM", 20, 1},
        {"ZVANIE", "ZVA", 20, 1},     {"GODEN", "GOD", 40, 1},     {"VOENKOMA", "VOE", 20, 1},
        {"KATEGORI", "KAT", 20, 1},   {"KOTEGOR", "KOT", 20, 1},   {"REZULTAT", "REZ", 20, 1},
        {"USLOVIE", "USL", 20, 1},    {"VID_KVAL", "VID", 20, 1},  {"DOCUMENT", "DOC", 20, 1},
        {"OSNOVA", "OSN", 100, 1},    {"OTOSNOVA", "OTO", 20, 1},  {"OTVID", "OTV", 10, 1},
        {"NACI", "NAC", 20, 1},
    };
    const auto all = allLayouts();
    // The loop below indexes `rows` by the layouts' count, so a mismatch has to stop the test
    // here.
    ASSERT_EQ(all.size(), std::size(rows));
    ASSERT_EQ(all.size(), kFileCount);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FileLayout& f = *all[i];
        SCOPED_TRACE(f.label);
        EXPECT_STREQ(f.label, rows[i].label);
        EXPECT_STREQ(f.prefix, rows[i].prefix);
        EXPECT_EQ(f.recordSize, rows[i].size);
        EXPECT_EQ(f.fields.size(), rows[i].fields);
        EXPECT_EQ(std::size_t(f.id), i);
        // The addresses are compared, so looking up by id must give the very same object as the
        // list and not an equal copy.
        EXPECT_EQ(&layout(f.id), &f);
        EXPECT_EQ(std::string(f.diskName), std::string(f.label) + ".QBF");
        EXPECT_GT(std::strlen(f.messageName), 0u);
        // Eight characters at most, so that label and extension fit the old 8.3 form of file
        // names.
        EXPECT_LE(std::strlen(f.label), 8u);
    }
}

TEST(Records, EveryTableCoversItsRecordWithoutGapsOrOverlaps) {
    std::set<std::string> prefixes, labels;
    for (const FileLayout* file : allLayouts()) {
        SCOPED_TRACE(file->label);
        EXPECT_TRUE(prefixes.insert(file->prefix).second) << "prefix used twice";
        EXPECT_TRUE(labels.insert(file->label).second);
        EXPECT_TRUE(coversRecord(file->fields, file->recordSize));
        // Holds, for each byte of the record, the index of the field that claims it, or -1. It
        // repeats the check of coversRecord by other means and names the exact byte at fault.
        std::vector<int> owner(file->recordSize, -1);
        std::set<std::string> names;
        for (std::size_t i = 0; i < file->fields.size(); ++i) {
            const FieldDesc& f = file->fields[i];
            SCOPED_TRACE(f.label);
            EXPECT_EQ(std::string(f.prefix()), file->prefix);
            EXPECT_FALSE(f.name().empty());
            // Names are folded to upper case first because lookups ignore case; two labels that
            // differ only in case would hide one another.
            EXPECT_TRUE(names.insert(upper(f.name())).second) << "label used twice";
            EXPECT_FALSE(f.overlay);
            ASSERT_GE(f.elements, 1);
            // A field's size covers all its elements, so it must divide evenly among them.
            EXPECT_EQ(f.size % f.elements, 0);
            const int es = expectedElementSize(f);
            ASSERT_NE(es, 0) << "type without a record form: " << fieldTypeName(f.type);
            if (es > 0) {
                EXPECT_EQ(f.elementSize(), es);
            }
            if (f.type == FieldType::Decimal) {
                EXPECT_LE(f.places, f.digits);
            }
            // This must stop the test, since the loop below would otherwise write past the end of
            // `owner`.
            ASSERT_LE(f.offset + f.size, file->recordSize);
            for (int b = f.offset; b < f.offset + f.size; ++b) {
                EXPECT_EQ(owner[std::size_t(b)], -1) << "byte " << b << " claimed twice";
                owner[std::size_t(b)] = int(i);
            }
        }
        for (std::size_t b = 0; b < owner.size(); ++b) EXPECT_NE(owner[b], -1) << "gap at byte " << b;
    }
}

TEST(Records, CoverageCheckCatchesGapsOverlapsAndAcceptsDeclaredOverlays) {
    // T:A takes bytes 0 to 3 and T:B byte 4, so five bytes are covered exactly and a sixth is left
    // over.
    const FieldDesc ok[] = {{"T:A", FieldType::String, 0, 4, 1}, {"T:B", FieldType::Byte, 4, 1, 1}};
    EXPECT_TRUE(coversRecord(ok, 5));
    EXPECT_FALSE(coversRecord(ok, 6));  // a gap at the end
    // T:B now starts at byte 5, so byte 4 belongs to no field.
    const FieldDesc gap[] = {{"T:A", FieldType::String, 0, 4, 1}, {"T:B", FieldType::Byte, 5, 1, 1}};
    EXPECT_FALSE(coversRecord(gap, 6));
    // T:B claims byte 3, which T:A already holds.
    const FieldDesc overlap[] = {{"T:A", FieldType::String, 0, 4, 1},
                                 {"T:B", FieldType::Byte, 3, 1, 1}};
    EXPECT_FALSE(coversRecord(overlap, 4));
    // Both fields lie on bytes 0 to 3. The same pair is refused as two plain fields and accepted
    // once the second is marked as an overlay.
    FieldDesc over[] = {{"T:A", FieldType::String, 0, 4, 1}, {"T:B", FieldType::Date, 0, 4, 1}};
    EXPECT_FALSE(coversRecord(over, 4));
    over[1].overlay = true;
    EXPECT_TRUE(coversRecord(over, 4));
    // From offset 2 the four-byte date would end at byte 5, past the last declared byte, 3.
    over[1].offset = 2;  // an overlay must stay inside declared storage
    EXPECT_FALSE(coversRecord(over, 4));
}

// The descriptors are built from the structs; writing through a struct member
// must land where the descriptor says.
TEST(Records, DescriptorsPointAtTheStructMembers) {
    KartaRecord k;
    k.fam = "FAM";
    k.obraz[2] = "THIRD";
    k.strach = "123-456-789 01";
    k.dop_mash[3] = 1;
    k.data_uvol.setDayNumber(dayNumber(5, 3, 2002));
    const FileLayout& kar = layoutOf<KartaRecord>();
    EXPECT_EQ(kar.recordSize, sizeof(KartaRecord));
    const FieldDesc* fam = kar.field("KAR:FAM");
    ASSERT_NE(fam, nullptr);
    // The fourth character is a space, so this checks the padding as well as the offset.
    EXPECT_EQ(std::memcmp(imageOf(k) + fam->offset, "FAM ", 4), 0);
    const FieldDesc* obraz = kar.field("KAR:OBRAZ");
    ASSERT_NE(obraz, nullptr);
    EXPECT_EQ(obraz->elements, 3);
    EXPECT_EQ(obraz->elementSize(), 20);
    // The third element starts 2 * 20 = 40 bytes into the field.
    EXPECT_EQ(std::memcmp(imageOf(k) + obraz->offset + 40, "THIRD", 5), 0);
    EXPECT_EQ(imageOf(k)[kar.field("KAR:DOP_MASH")->offset + 3], 1);
    const uint8_t* uvol = imageOf(k) + kar.field("KAR:DATA_UVOL")->offset;
    // Day 5, month 3, then the year 2002 = 0x07D2 with its low byte first.
    EXPECT_EQ(std::vector<uint8_t>(uvol, uvol + 4), (std::vector<uint8_t>{0x05, 0x03, 0xD2, 0x07}));
    EXPECT_STREQ(kar.field("KAR:STRACH")->picture, "P###-###-### ##P");

    RabotaRecord r;
    ASSERT_TRUE(r.tarif.setText("1234.5"));
    const FieldDesc* tarif = layout(FileId::Rabota).field("RAB:TARIF");
    ASSERT_NE(tarif, nullptr);
    EXPECT_EQ(tarif->type, FieldType::Decimal);
    EXPECT_EQ(tarif->digits, 7);
    EXPECT_EQ(tarif->places, 2);
    const uint8_t* t = imageOf(r) + tarif->offset;
    // The sign half-byte 0 and the digits 0123450, since the value is kept with two places as
    // 01234.50.
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{0x00, 0x12, 0x34, 0x50}));

    UchebaRecord u;
    u.vid_povysh[4] = "LAST";
    const FieldDesc* vid = layoutOf<UchebaRecord>().field("UCH:VID_POVYSH");
    // The field is the last in the record, so its end must be the record's size. The fifth element
    // of ten bytes then fills bytes 287 to 296.
    EXPECT_EQ(vid->offset + vid->size, 297);
    EXPECT_EQ(std::memcmp(imageOf(u) + 297 - 10, "LAST      ", 10), 0);
}

TEST(Records, NewRecordIsClearAndADismissalDateDecidesService) {
    const KartaRecord k;
    EXPECT_TRUE(k.data_uvol.isNull());  // all zero bytes: in service
    EXPECT_EQ(k.num.value(), 0);
    EXPECT_TRUE(k.fam.empty());
    EXPECT_EQ(imageOf(k)[4], ' ');
    KartaRecord d;
    // Day number 4, a very early date, must still count as set; only the cleared date is null.
    d.data_uvol.setDayNumber(dayNumber(1, 1, 1801));
    EXPECT_FALSE(d.data_uvol.isNull());  // any valid date: dismissed

    PosttRecord p;
    p.kol = 255;
    // Set after `kol`, so the check of byte 63 also shows that the two members don't share it.
    p.kolv = 0;
    EXPECT_EQ(imageOf(p)[63], 255);
}

TEST(Records, MemoOfTheCard) {
    const FileLayout& kar = layout(FileId::Karta);
    ASSERT_EQ(kar.memos.size(), 1u);
    EXPECT_STREQ(kar.memos[0].label, "KAR:DOP_SVED");
    EXPECT_EQ(kar.memos[0].size, 1000);
    EXPECT_FALSE(kar.memos[0].isBlob());
    EXPECT_EQ(kar.memo("kar:dop_sved"), &kar.memos[0]);
    // Memos are kept apart from fields, so the label of an ordinary field finds nothing here.
    EXPECT_EQ(kar.memo("KAR:FAM"), nullptr);
    for (const FileLayout* f : allLayouts()) {
        if (f->id != FileId::Karta) {
            EXPECT_TRUE(f->memos.empty()) << f->label;
        }
    }
}

TEST(Records, LookupsIgnoreCase) {
    EXPECT_EQ(layoutByLabel("karta"), &layout(FileId::Karta));
    // Spaces around the label are ignored as well as case.
    EXPECT_EQ(layoutByLabel(" Vid_Kval "), &layout(FileId::VidKval));
    // A prefix isn't accepted where a label is wanted; it has its own lookup.
    EXPECT_EQ(layoutByLabel("KAR"), nullptr);
    EXPECT_EQ(layoutByPrefix("otd"), &layout(FileId::Otdeleni));
    EXPECT_EQ(layoutByPrefix("KA2"), &layout(FileId::Ka2));
    EXPECT_EQ(layoutByPrefix("XYZ"), nullptr);
    EXPECT_EQ(layoutByPrefix(""), nullptr);
    EXPECT_EQ(layoutOfField("tru:num"), &layout(FileId::Trud));
    // Without a prefix there is nothing to tell which file is meant, so a bare name is refused
    // here, though a single file's field() accepts it.
    EXPECT_EQ(layoutOfField("num"), nullptr);

    const FileLayout& tru = layout(FileId::Trud);
    EXPECT_EQ(tru.field("TRU:num"), &tru.fields[0]);
    EXPECT_EQ(tru.field("num"), &tru.fields[0]);    // bare name inside its file
    EXPECT_EQ(tru.field("KAR:NUM"), nullptr);       // another file's prefix
    EXPECT_EQ(tru.field("TRU:NU"), nullptr);
    // TRUD has twelve fields, so index 11 is the last one.
    EXPECT_EQ(tru.fieldIndex("tru:prichina"), 11);
    EXPECT_EQ(tru.fieldIndex("tru:none"), -1);
}

// `element` is the zero-based index expected from the one-based subscript in `label`; `field` is
// null where nothing should be found.
struct ResolveCase {
    const char* label;
    bool found;
    const char* field;
    int element;
};

TEST(Records, ResolveTakesOneBasedSubscripts) {
    const FileLayout& kar = layout(FileId::Karta);
    // No subscript means the first element, and [1] is allowed even on a field with a single
    // element. The refused forms are 0, one past the end, empty, not a number, an unclosed bracket
    // and a number too large for 32 bits.
    const ResolveCase cases[] = {
        {"KAR:OBRAZ", true, "KAR:OBRAZ", 0},    {"kar:obraz[1]", true, "KAR:OBRAZ", 0},
        {"KAR:OBRAZ[3]", true, "KAR:OBRAZ", 2}, {"KAR:OBRAZ[ 2 ]", true, "KAR:OBRAZ", 1},
        {"KAR:FAM[1]", true, "KAR:FAM", 0},     {"KAR:OBRAZ[4]", false, nullptr, 0},
        {"KAR:OBRAZ[0]", false, nullptr, 0},    {"KAR:OBRAZ[]", false, nullptr, 0},
        {"KAR:OBRAZ[x]", false, nullptr, 0},    {"KAR:OBRAZ[2", false, nullptr, 0},
        {"KAR:FAM[2]", false, nullptr, 0},      {"KAR:OBRAZ[99999999999]", false, nullptr, 0},
        {"KAR:NONE[1]", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        const FieldRef r = kar.resolve(c.label);
        EXPECT_EQ(bool(r), c.found) << c.label;
        // `r` is tested again because the check above doesn't stop the test, and r.field mustn't
        // be followed when nothing was found.
        if (c.found && r) {
            EXPECT_STREQ(r.field->label, c.field) << c.label;
            EXPECT_EQ(r.element, c.element) << c.label;
        }
    }
}

// Every layout, declared to the engine, passes its rules and survives its
// definition stream unchanged.
TEST(Records, DeclaredTablesPassTheEngineRulesAndRoundTrip) {
    for (const FileLayout* file : allLayouts()) {
        SCOPED_TRACE(file->label);
        storage::TableDef def = declaredTable(*file);
        // The definition is completed before it is validated and encoded, so the rules apply to
        // the finished form.
        storage::completeDeclaredLayout(def);
        EXPECT_EQ(storage::validateLayout(def), 0);
        ASSERT_EQ(def.fields.size(), file->fields.size());
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            EXPECT_FALSE(def.fields[i].overlay) << def.fields[i].label;
            EXPECT_EQ(def.fields[i].number, i);
        }
        const storage::Bytes stream = storage::encodeDefinition(def);
        storage::TableDef back;
        // Stops on failure, since the comparisons below index the decoded fields.
        ASSERT_EQ(storage::decodeDefinition(stream, back), 0);
        EXPECT_EQ(back.recordSize, file->recordSize);
        ASSERT_EQ(back.fields.size(), file->fields.size());
        for (std::size_t i = 0; i < back.fields.size(); ++i) {
            const auto& f = back.fields[i];
            const FieldDesc& d = file->fields[i];
            // The engine and the dictionary have separate type enumerations. Comparing them as
            // bytes requires the same type to have the same number in both.
            EXPECT_EQ(uint8_t(f.type), uint8_t(d.type)) << d.label;
            EXPECT_EQ(f.offset, d.offset) << d.label;
            EXPECT_EQ(f.size, d.size) << d.label;
            EXPECT_EQ(f.elements, d.elements) << d.label;
            EXPECT_EQ(f.name, d.label);
            if (d.type == FieldType::Decimal) {
                // Places are compared only for decimals, the one type here where they carry
                // meaning.
                EXPECT_EQ(f.places, d.places) << d.label;
            }
        }
        ASSERT_EQ(back.memos.size(), file->memos.size());
        for (std::size_t i = 0; i < back.memos.size(); ++i) {
            EXPECT_EQ(back.memos[i].size, file->memos[i].size);
        }
    }
}

// The reduced card repeats fifteen fields of the card, each exactly as wide.
TEST(Records, ReducedCardFieldsMatchTheirNamesakes) {
    const FileLayout& kar = layout(FileId::Karta);
    for (const FieldDesc& f : layout(FileId::Ka2).fields) {
        // The name is looked up without its KA2 prefix, because field() on the card refuses
        // another file's prefix.
        const FieldDesc* k = kar.field(f.name());
        ASSERT_NE(k, nullptr) << f.label;
        EXPECT_EQ(k->type, f.type) << f.label;
        // Size, type, elements and digits must match, but offsets aren't compared: the two records
        // are 282 and 1830 bytes long and needn't place a field alike.
        EXPECT_EQ(k->size, f.size) << f.label;
        EXPECT_EQ(k->elements, f.elements) << f.label;
        EXPECT_EQ(k->digits, f.digits) << f.label;
    }
}
