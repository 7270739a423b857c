#include "platform/ui/record_source.h"

#include <cstring>
#include <memory>

#include "base/casefold.h"
#include "dictionary/field_access.h"
#include "dictionary/records/table_def.h"
#include "storage/definition.h"
#include "storage/driver.h"
#include "storage/error_text.h"
#include "storage/errors.h"

namespace norvala::ui {

void RecordSource::setBuffer(const std::vector<uint8_t>& image) {
    const std::size_t n = std::min<std::size_t>(image.size(), layout().recordSize);
    std::memcpy(buffer(), image.data(), n);
}

void RecordSource::clearBuffer() { dict::clearRecord(layout(), buffer()); }

std::string fieldText(RecordSource& source, std::string_view label) {
    return dict::fieldText(source.layout(), source.buffer(), label);
}

bool setFieldText(RecordSource& source, std::string_view label, std::string_view text) {
    return dict::setFieldText(source.layout(), source.buffer(), label, text);
}

namespace {

// The keys of the files, as the file access layer declares them to the
// engine: label, components, unique or not. All keys are optional and
// ignore case.
struct KeySpec {
    dict::FileId file;
    const char* label;
    std::vector<const char*> fields;
    bool unique;
};

const std::vector<KeySpec>& keySpecs() {
    using F = dict::FileId;
    static const std::vector<KeySpec> specs = {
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
    return specs;
}

std::vector<const KeySpec*> keysOf(dict::FileId file) {
    std::vector<const KeySpec*> out;
    for (const KeySpec& k : keySpecs())
        if (k.file == file) out.push_back(&k);
    return out;
}

// The relations with the delete rule cascade: parent, child, linking field
// of each, and the child's key on its linking field.
struct Cascade {
    dict::FileId parent;
    const char* parentField;
    dict::FileId child;
    const char* childField;
    const char* childKey;
};

const std::vector<Cascade>& cascades() {
    using F = dict::FileId;
    static const std::vector<Cascade> list = {
        {F::Bolnica, "BOL:NUM", F::Otdeleni, "OTD:NUM", "OTD:NUM_KEY"},
        {F::Otdeleni, "OTD:NUMO", F::Postt, "POS:NUMO", "POS:NUMO_KEY"},
        {F::Karta, "KAR:NUM", F::Povysh, "POV:NUM", "POV:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Podgot, "POD:NUM", "POD:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Rabota, "RAB:NUM", "RAB:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Sostav, "SOS:NUM", "SOS:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Trud, "TRU:NUM", "TRU:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Attestat, "ATT:NUM", "ATT:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Otpusk, "OTP:NUM", "OTP:NUM_KEY"},
        {F::Karta, "KAR:NUM", F::Sertifik, "SER:NUM", "SER:NUM_KEY"},
    };
    return list;
}

// The source over the engine's driver: one file object per file and
// context, its record buffer being the context's buffer of the file.
class DriverRecordSource final : public RecordSource {
public:
    DriverRecordSource(files::ThreadContext& context, dict::FileId id)
        : context_(context), layout_(dict::layout(id)) {
        file_.name = layout_.diskName;
        file_.attributes = storage::file_attr::Create | storage::file_attr::Reclaim |
                           storage::file_attr::Thread | storage::file_attr::Oem;
        file_.layout = dict::declaredTable(layout_);
        for (const KeySpec* k : keysOf(id)) {
            storage::KeyDef key;
            key.label = k->label;
            key.name = k->label;
            key.attributes = k->unique
                                 ? uint8_t(storage::key_attr::Opt | storage::key_attr::NoCase |
                                           storage::key_attr::Primary)
                                 : uint8_t(storage::key_attr::Dup | storage::key_attr::Opt |
                                           storage::key_attr::NoCase);
            for (const char* f : k->fields) key.components.push_back({uint16_t(layout_.fieldIndex(f)), false});
            file_.layout.keys.push_back(std::move(key));
            keyLabels_.push_back(k->label);
            keyFields_.emplace_back(k->fields.begin(), k->fields.end());
        }
        storage::completeDeclaredLayout(file_.layout);
        file_.record.assign(layout_.recordSize, 0);
        dict::clearRecord(layout_, file_.record.data());
    }
    ~DriverRecordSource() override {
        if (really_) call(storage::op::CLOSE);
    }

    const dict::FileLayout& layout() const override { return layout_; }

    dict::Level open() override {
        ++users_;
        return dict::Level::Benign;
    }
    void close() override {
        if (users_ > 0) --users_;
        if (users_ == 0 && really_) {
            call(storage::op::CLOSE);
            really_ = false;
        }
    }
    bool isOpen() const override { return users_ > 0; }

    uint8_t* buffer() override { return file_.record.data(); }

    RecordPos primedRecord() const override { return primed_; }

    dict::Level prime() override {
        primed_ = 0;
        clearBuffer();
        if (!use()) return dict::Level::Notify;
        // An auto-numbered key gets the next number and the record is added
        // at once, so that the number is taken.
        for (std::size_t i = 0; i < keyLabels_.size(); ++i) {
            if (!keysOf(layout_.id)[i]->unique) continue;
            const std::string field = keyFields_[i].front();
            for (int attempt = 0; attempt < 3; ++attempt) {
                std::vector<uint8_t> blank = copyBuffer();
                double last = 0;
                if (start(int(i) + 1, true) && previous()) {
                    const dict::FieldDesc* f = layout_.field(field);
                    if (f != nullptr) dict::fieldNumber(*f, buffer(), 0, last);
                }
                setBuffer(blank);
                setFieldText(*this, field, std::to_string(int64_t(last) + 1));
                call(storage::op::ADD);
                if (file_.error() == 0) {
                    primed_ = position_;
                    return dict::Level::Benign;
                }
            }
            return show(32);
        }
        return dict::Level::Benign;
    }

    int keyNumber(std::string_view label) const override {
        for (std::size_t i = 0; i < keyLabels_.size(); ++i)
            if (dict::labelEquals(keyLabels_[i], label)) return int(i) + 1;
        return 0;
    }
    std::vector<std::string> keyFields(int key) const override {
        if (key < 1 || key > int(keyFields_.size())) return {};
        return keyFields_[std::size_t(key - 1)];
    }

    bool start(int key, bool backwards) override {
        if (!use()) return false;
        storage::CallArgs a;
        a.key = key;
        if (key <= 0) {
            call(storage::op::SETfile);
        } else {
            (void)backwards;  // NEXT reads from the first record, PREVIOUS from the last
            call(storage::op::SETkey, a);
        }
        return file_.error() == 0;
    }
    bool startAtBuffer(int key) override {
        if (!use() || key <= 0) return false;
        storage::CallArgs a;
        a.key = key;
        call(storage::op::SETkeykey, a);
        return file_.error() == 0;
    }
    bool startAtRecord(int key, RecordPos pos) override {
        if (!use() || key <= 0) return false;
        if (!fetch(pos)) return false;
        storage::CallArgs a;
        a.key = key;
        a.recno = pos;
        call(storage::op::SETkeykeyptr, a);
        return file_.error() == 0;
    }
    bool next() override { return step(storage::op::NEXT); }
    bool previous() override { return step(storage::op::PREVIOUS); }

    bool fetch(RecordPos pos) override {
        if (!use() || pos <= 0) return false;
        storage::CallArgs a;
        a.recno = pos;
        call(storage::op::GETfileptr, a);
        return file_.error() == 0;
    }
    RecordPos position() const override { return position_; }

    dict::Level insert() override {
        if (!use()) return dict::Level::Notify;
        if (primed_ > 0) {
            // The primed record was added already; the form's values go
            // over it.
            const std::vector<uint8_t> values = copyBuffer();
            const RecordPos pos = primed_;
            primed_ = 0;
            if (!fetch(pos)) return show(4);
            setBuffer(values);
            return update();
        }
        call(storage::op::ADD);
        if (file_.error() == storage::err::DuplicateKey) {
            dict::MessageArgs args = args_();
            args.message = duplicateKeyLabel();
            return dict::showMessageNow(13, args);
        }
        if (file_.error() != 0) return show(4);
        return dict::Level::Benign;
    }

    dict::Level update() override {
        if (!use()) return dict::Level::Notify;
        call(storage::op::PUT);
        if (file_.error() == storage::err::RecordChanged) {
            const RecordPos pos = position_;
            const dict::Level l = show(6);
            fetch(pos);
            return l == dict::Level::Benign ? dict::Level::Notify : l;
        }
        if (file_.error() != 0) return show(25);
        return dict::Level::Benign;
    }

    dict::Level remove(RecordPos pos) override {
        if (!use()) return dict::Level::Notify;
        if (pos == primed_) primed_ = 0;
        if (!fetch(pos)) return show(11);
        // The children first, through the cascading relations.
        for (const Cascade& c : cascades()) {
            if (c.parent != layout_.id) continue;
            const std::string link = fieldText(*this, c.parentField);
            RecordSource& child = recordSource(context_, c.child);
            child.open();
            const int key = child.keyNumber(c.childKey);
            dict::Level l = dict::Level::Benign;
            for (;;) {
                child.clearBuffer();
                setFieldText(child, c.childField, link);
                if (!child.startAtBuffer(key) || !child.next() ||
                    fieldText(child, c.childField) != link)
                    break;
                l = child.remove(child.position());
                if (l != dict::Level::Benign) break;
            }
            child.close();
            if (l != dict::Level::Benign) return l;
            if (!fetch(pos)) return show(11);
        }
        call(storage::op::DELETE);
        if (file_.error() != 0) return show(11);
        return dict::Level::Benign;
    }

private:
    int32_t call(int code, const storage::CallArgs& a = {}) {
        const int32_t r = storage::driverCall(code, file_, a);
        if (file_.error() == 0 && (code == storage::op::NEXT || code == storage::op::PREVIOUS ||
                                   code == storage::op::GETfileptr || code == storage::op::ADD)) {
            position_ = storage::driverCall(storage::op::POINTERfile, file_);
        }
        return r;
    }

    bool step(int code) {
        if (!use()) return false;
        call(code);
        const int e = file_.error();
        if (e == 0) return true;
        if (e != storage::err::RecordNotAvailable && e != storage::err::RecordNotFound) show(1);
        return false;
    }

    dict::MessageArgs args_() const {
        dict::MessageArgs args;
        args.file = layout_.messageName;
        args.errorCode = std::to_string(file_.error());
        args.errorText = storage::errorText(file_.error());
        args.fileErrorCode = file_.fileErrorCode();
        args.fileError = file_.fileErrorMessage();
        return args;
    }
    dict::Level show(int number) { return dict::showMessageNow(number, args_()); }

    std::string duplicateKeyLabel() const {
        for (std::size_t i = 0; i < keyLabels_.size(); ++i)
            if (keysOf(layout_.id)[i]->unique) {
                std::string l = keyLabels_[i];
                // "KAR:num_key": the prefix as declared, the name in small letters.
                const auto colon = l.find(':');
                for (std::size_t j = colon + 1; j < l.size(); ++j)
                    l[j] = char(base::lowerCase(uint8_t(l[j])));
                return l;
            }
        return {};
    }

    // Opens the file for real at its first use.
    bool use() {
        if (really_) return true;
        if (failed_) return false;
        storage::CallArgs a;
        a.value = storage::access_mode::ReadWrite | storage::access_mode::DenyNone;
        std::vector<uint8_t> keep = copyBuffer();
        call(storage::op::OPEN, a);
        if (file_.error() == storage::err::FileNotFound) {
            call(storage::op::CREATE);
            if (file_.error() != 0) {
                failed_ = true;
                show(10);
                return false;
            }
            call(storage::op::OPEN, a);
        }
        if (file_.error() == storage::err::AccessDenied) {
            show(2);
            a.value = storage::access_mode::ReadOnly | storage::access_mode::DenyNone;
            call(storage::op::OPEN, a);
        }
        if (file_.error() != 0) {
            failed_ = true;
            show(23);
            return false;
        }
        file_.record.resize(layout_.recordSize);
        setBuffer(keep);
        really_ = true;
        return true;
    }

    files::ThreadContext& context_;
    const dict::FileLayout& layout_;
    storage::FileObject file_;
    std::vector<std::string> keyLabels_;
    std::vector<std::vector<std::string>> keyFields_;
    int users_ = 0;
    bool really_ = false;
    bool failed_ = false;
    RecordPos primed_ = 0;
    RecordPos position_ = 0;
};

}  // namespace

RecordSource& recordSource(files::ThreadContext& context, dict::FileId file) {
    const dict::FileLayout& l = dict::layout(file);
    auto& slot = context.slot<std::unique_ptr<RecordSource>>(std::string("ui.source.") + l.label);
    if (!slot) slot = std::make_unique<DriverRecordSource>(context, file);
    return *slot;
}

}  // namespace norvala::ui
