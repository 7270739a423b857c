/*
 * Describes the keys of the files and turns them into engine table definitions. One flat list is
 * grouped on first use into per-file lists of pointers, and keysOf, keyNumber, autoNumberKey and
 * fileTable all work from that grouping. The order of a file's entries in the flat list therefore
 * fixes its 1-based key numbers and the order in which fileTable appends the keys. Both tables are
 * built once and not changed afterwards, so the pointers and spans handed out stay valid until the
 * program's statics are destroyed.
 */
#include "dictionary/keys.h"

#include <array>
#include <cctype>
#include <string>

#include "dictionary/records/table_def.h"
#include "storage/definition.h"

namespace norvala::dict {

namespace {

using F = FileId;

// Moving an entry within its file's group renumbers that file's keys: OTD:NUMO_KEY is key 2 of its
// file only because it stands second among the OTD entries. The order of component labels matters
// too, since fileTable passes them on in that order.
const std::vector<KeyDesc>& allKeys() {
    static const std::vector<KeyDesc> keys = {
        {F::Karta, "KAR:NUM_KEY", {"KAR:NUM"}, true},
        {F::Karta, "KAR:FAM_KEY", {"KAR:FAM", "KAR:NOM"}, false},
        {F::Karta, "KAR:STR_KEY", {"KAR:STRUKT"}, false},
        {F::Karta, "KAR:OTD_KEY", {"KAR:OTDELENIE"}, false},
        {F::Karta, "KAR:POS_KEY", {"KAR:POST"}, false},
        {F::Karta, "KAR:PROF_KEY", {"KAR:PROFF"}, false},
        {F::Ka2, "KA2:NUM_KEY", {"KA2:NUM"}, false},
        {F::Rabota, "RAB:NUM_KEY", {"RAB:NUM"}, false},
        {F::Rabota, "RAB:DAT_KEY", {"RAB:NUM", "RAB:DATA"}, false},
        {F::Rabota, "RAB:IND_KEY", {"RAB:IND"}, false},
        {F::Trud, "TRU:NUM_KEY", {"TRU:NUM"}, false},
        {F::Trud, "TRU:DATN_KEY", {"TRU:DATAN"}, false},
        {F::Attestat, "ATT:NUM_KEY", {"ATT:NUM"}, false},
        {F::Attestat, "ATT:DATAD_KEY", {"ATT:DATAD"}, false},
        {F::Attestat, "ATT:KATEGOR_KEY", {"ATT:KATEGOR"}, false},
        {F::Sostav, "SOS:NUM_KEY", {"SOS:NUM"}, false},
        {F::Sostav, "SOS:NUMS_KEY", {"SOS:NUMS"}, true},
        {F::Povysh, "POV:NUM_KEY", {"POV:NUM"}, false},
        {F::Povysh, "POV:DATAN_KEY", {"POV:DATAN"}, false},
        {F::Podgot, "POD:NUM_KEY", {"POD:NUM"}, false},
        {F::Podgot, "POD:DATAN_KEY", {"POD:DATAN"}, false},
        {F::Sertifik, "SER:NUM_KEY", {"SER:NUM"}, false},
        {F::Sertifik, "SER:DATAD_KEY", {"SER:DATAD"}, false},
        {F::Otpusk, "OTP:NUM_KEY", {"OTP:NUM"}, false},
        {F::Otpusk, "OTP:DATANR_KEY", {"OTP:DATANR"}, false},
        {F::Ucheba, "UCH:POST_FAM_KEY", {"UCH:IND_POST", "UCH:FAM"}, false},
        {F::Ucheba, "UCH:IND_STRUKT_KEY", {"UCH:IND_STRUKT", "UCH:IND_POST", "UCH:FAM"}, false},
        {F::Bolnica, "BOL:NUM_KEY", {"BOL:NUM"}, true},
        {F::Bolnica, "BOL:NOM_KEY", {"BOL:NOM"}, false},
        {F::Otdeleni, "OTD:NUM_KEY", {"OTD:NUM"}, false},
        {F::Otdeleni, "OTD:NUMO_KEY", {"OTD:NUMO"}, true},
        {F::Otdeleni, "OTD:NOM_KEY", {"OTD:NOM"}, false},
        {F::Postt, "POS:NUMO_KEY", {"POS:NUMO"}, false},
        {F::Postt, "POS:NOM_KEY", {"POS:NOM"}, false},
        {F::Prof, "PRO:PROF_KEY", {"PRO:PROF"}, false},
        {F::Prof, "PRO:STR_KEY", {"PRO:STR"}, false},
        {F::Spec, "SPE:SPEC_KEY", {"SPE:SPEC"}, false},
        {F::Dolgnost, "DOL:NOM_KEY", {"DOL:NOM"}, false},
        {F::Gragd, "GRA:GRAGD_KEY", {"GRA:GRAGD"}, false},
        {F::Obraz, "OBR:OBRAZ_KEY", {"OBR:OBRAZ"}, false},
        {F::Poobraz, "POO:POOBRAZ_KEY", {"POO:OBRAZ_POSLE"}, false},
        {F::Doobraz, "DOO:DOOBRAZ_KEY", {"DOO:OBRAZ_DOP"}, false},
        {F::Kvalif, "KVA:KVALIF_KEY", {"KVA:KVALIF"}, false},
        {F::Pase, "PAS:PASE_KEY", {"PAS:PASE_VYD"}, false},
        {F::Semja, "SEM:SEMJA_KEY", {"SEM:SEMJA"}, false},
        {F::Zvanie, "ZVA:ZVANIE_KEY", {"ZVA:ZVANIE"}, false},
        {F::Goden, "GOD:GODEN_KEY", {"GOD:GODEN"}, false},
        {F::Voenkoma, "VOE:VOEN_KEY", {"VOE:VOENKOMAT"}, false},
        {F::Kategori, "KAT:KAT_KEY", {"KAT:KATEGOR"}, false},
        {F::Kotegor, "KOT:KOT_KEY", {"KOT:KATEGOR"}, false},
        {F::Rezultat, "REZ:REZ_KEY", {"REZ:REZULTAT"}, false},
        {F::Uslovie, "USL:USL_KEY", {"USL:USLOVIE"}, false},
        {F::VidKval, "VID:VID_KEY", {"VID:VID"}, false},
        {F::Document, "DOC:DOC_KEY", {"DOC:DOCUMENT"}, false},
        {F::Osnova, "OSN:OSN_KEY", {"OSN:OSNOVA"}, false},
        {F::Otosnova, "OTO:OSNOVA_KEY", {"OTO:OSNOVA"}, false},
        {F::Otvid, "OTV:VID_KEY", {"OTV:VID"}, false},
        {F::Naci, "NAC:NACI_KEY", {"NAC:NACI"}, false},
    };
    return keys;
}

// Keeps pointers into the vector of allKeys, which is safe to do only while that vector is never
// resized. Calling allKeys here also makes sure the list is built before the grouping.
const std::array<std::vector<const KeyDesc*>, kFileCount>& keysByFile() {
    static const auto table = [] {
        std::array<std::vector<const KeyDesc*>, kFileCount> t;
        // Appending in list order keeps each file's keys in their declared sequence.
        for (const KeyDesc& k : allKeys()) t[std::size_t(k.file)].push_back(&k);
        return t;
    }();
    return table;
}

}  // namespace

std::string KeyDesc::messageLabel() const {
    std::string s(label);
    // For "KAR:NUM_KEY" the colon is at 3, so lowering starts at 4 and gives "KAR:num_key". A
    // label without a colon is lowered from its first character.
    const std::size_t colon = s.find(':');
    for (std::size_t i = colon == std::string::npos ? 0 : colon + 1; i < s.size(); ++i)
        s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
    // The cast to unsigned char above is required because tolower is undefined for negative
    // values.
    return s;
}

// The index is not checked, so file must be one of the FileId enumerators.
std::span<const KeyDesc* const> keysOf(FileId file) { return keysByFile()[std::size_t(file)]; }

// The whole label is compared, prefix included: "kar:fam_key" matches at index 1 and gives 2,
// while "FAM_KEY" alone gives 0.
int keyNumber(FileId file, std::string_view label) {
    auto keys = keysOf(file);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (labelEquals(keys[i]->label, label)) return int(i) + 1;
    return 0;
}

// The first unique key wins. For Sostav that is SOS:NUMS_KEY at index 1, so the result is 2.
int autoNumberKey(FileId file) {
    auto keys = keysOf(file);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i]->unique) return int(i) + 1;
    return 0;
}

// Builds a fresh definition on every call: the layout's fields and memos first, then the keys,
// then the completing step.
storage::TableDef fileTable(FileId file) {
    const FileLayout& l = layout(file);
    storage::TableDef def = declaredTable(l);
    for (const KeyDesc* k : keysOf(file)) {
        storage::KeyDef kd;
        kd.name = k->label;
        kd.label = k->label;
        kd.attributes = k->flags();
        // A component is stored as the field's position in the layout, not as its label, so
        // KAR:FAM_KEY yields two positions, KAR:FAM before KAR:NOM. The false is the same for
        // every component because KeyDesc has no per-component direction.
        for (const char* c : k->components) {
            const int idx = l.fieldIndex(c);
            kd.components.push_back({uint16_t(idx < 0 ? 0 : idx), false});
        }
        def.keys.push_back(std::move(kd));
    }
    // Runs last so that it receives the definition with its keys already added.
    storage::completeDeclaredLayout(def);
    return def;
}

}  // namespace norvala::dict
