// The engine side: the card file KARTA.QBF with its six keys, reached only
// through the driver's entry point, as the program's file layer reaches it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_engine.h"
#include "dictionary/records/records.h"
#include "dictionary/records/table_def.h"
#include "storage/driver.h"

namespace norvala::bench {

namespace st = norvala::storage;

namespace {

// KARTA's declared layout: the dictionary's fields and memo, and the keys of
// the card file with the flags the program hands to the engine (0x16 for the
// unique primary key, 0x07 for the others).
st::TableDef kartaTable() {
    st::TableDef def = dict::declaredTable(dict::layout(dict::FileId::Karta));
    // Looks a field up by its dictionary label and gives the number the key components need. An
    // unknown label throws, and as table_ is filled by a member initializer, the exception leaves
    // makeQuillbayEngine() before any file is touched.
    auto fieldNumber = [&](const char* label) -> uint16_t {
        for (const auto& f : def.fields)
            if (f.label == label) return f.number;
        throw BenchError(std::string("KARTA has no field ") + label);
    };
    struct K {
        const char* label;
        uint8_t attributes;
        std::vector<const char*> parts;
    };
    // The order of the rows is the key numbering: kNumKeyNo and kFamKeyNo address keys by
    // position, so a moved row needs those constants changed with it.
    const K keys[] = {
        {"KAR:NUM_KEY", 0x16, {"KAR:NUM"}},
        {"KAR:FAM_KEY", 0x07, {"KAR:FAM", "KAR:NOM"}},
        {"KAR:STR_KEY", 0x07, {"KAR:STRUKT"}},
        {"KAR:OTD_KEY", 0x07, {"KAR:OTDELENIE"}},
        {"KAR:POS_KEY", 0x07, {"KAR:POST"}},
        {"KAR:PROF_KEY", 0x07, {"KAR:PROFF"}},
    };
    for (const K& k : keys) {
        st::KeyDef kd;
        kd.name = k.label;
        kd.label = k.label;
        kd.attributes = k.attributes;
        for (const char* p : k.parts) kd.components.push_back({fieldNumber(p), false});
        def.keys.push_back(std::move(kd));
    }
    return def;
}

constexpr int kNumKeyNo = kNumKey + 1;  // the driver numbers keys from 1
constexpr int kFamKeyNo = kFamKey + 1;

// Drives one FileObject through driverCall(). The object's record buffer carries data both ways,
// and its error() is read after a call to learn the outcome. file_ is null while the engine is
// closed, and the read and write methods dereference it directly, so create() or open() must come
// first.
class QuillbayEngine final : public BenchEngine {
public:
    explicit QuillbayEngine(std::string dir) : dir_(std::move(dir)), path_(dir_ + "/KARTA.QBF") {}
    ~QuillbayEngine() override { closeQuietly(); }

    std::string side() const override { return "engine"; }

    // Empties the whole folder, not just the card file, so dir_ must belong to this engine alone.
    // Afterwards the new file is open for reading and writing.
    void create() override {
        closeQuietly();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
            std::filesystem::remove_all(entry.path(), ec);
        file_ = makeFile();
        call(st::op::CREATE, "CREATE");
        openShared(false);
    }

    void open(bool readOnly) override {
        closeQuietly();
        file_ = makeFile();
        openShared(readOnly);
    }

    void close() override {
        if (!file_) return;
        // A failed CLOSE throws before file_ is dropped, so the object survives and the destructor
        // makes a second, silent attempt.
        if (file_->has(st::file_state::Open)) call(st::op::CLOSE, "CLOSE");
        file_.reset();
    }

    void addCommitted(const KartaImage& rec) override {
        // ADD takes the card from the record buffer, so the image has to be copied in before the
        // call.
        std::memcpy(file_->record.data(), rec.data(), kKartaSize);
        call(st::op::ADD, "ADD");
    }

    void beginBulk(BulkMode mode) override {
        // The mode is kept because addBulk() and endBulk() must make the same choice: cards
        // appended without key upkeep need the BUILD at the end.
        mode_ = mode;
        call(st::op::LOGOUT, "LOGOUT");
    }
    void addBulk(const KartaImage& rec) override {
        std::memcpy(file_->record.data(), rec.data(), kKartaSize);
        if (mode_ == BulkMode::KeysAfter)
            call(st::op::APPEND, "APPEND");
        else
            call(st::op::ADD, "ADD");
    }
    void endBulk() override {
        call(st::op::COMMIT, "COMMIT");
        // BUILD runs after COMMIT, so the keys are built outside the transaction that loaded the
        // cards.
        if (mode_ == BulkMode::KeysAfter) call(st::op::BUILDfile, "BUILD");
    }

    bool get(uint32_t num, KartaImage& out) override {
        // The number sought goes into the key field of the record buffer, and the card found comes
        // back in that same buffer.
        putDecimal(file_->record.data(), kar::NUM, 7, num);
        st::CallArgs a;
        a.key = kNumKeyNo;
        st::driverCall(st::op::GETfilekey, *file_, a);
        // Error 35 is the ordinary answer for a number that has no card. It has to be tested
        // before check(), which would throw on it; out is then left as it was.
        if (file_->error() == 35) return false;
        check("GET");
        std::memcpy(out.data(), file_->record.data(), kKartaSize);
        return true;
    }

    uint64_t scanAll(uint64_t& checksum) override {
        st::CallArgs a;
        a.key = kFamKeyNo;
        st::driverCall(st::op::SETkey, *file_, a);
        check("SET");
        // The largest limit means no limit, so reading stops at the end of the file. The checksum
        // is continued from the caller's value, not started afresh.
        return readOn(UINT64_MAX, checksum);
    }

    uint64_t scanFrom(std::string_view fam, int count, uint64_t& checksum) override {
        uint8_t* r = file_->record.data();
        putString(r, kar::FAM, 20, fam);
        // The first name is the second part of this key. Left as it was in the buffer after an
        // earlier read, it would move the starting point to somewhere inside the surname's cards.
        putString(r, kar::NOM, 20, "");
        st::CallArgs a;
        a.key = kFamKeyNo;
        st::driverCall(st::op::SETkeykey, *file_, a);
        check("SET");
        return readOn(static_cast<uint64_t>(count), checksum);
    }

    // A complete key is left alone by BUILD; full build makes the next BUILD
    // start from the first record, as a rebuild after damage does.
    void prepareRebuild() override {
        // The command text reaches SEND through the file object's string stack, and the pop below
        // matches this push.
        file_->pushString("FULLBUILD=ON");
        call(st::op::SEND, "SEND FULLBUILD");
        file_->popString();
    }
    void rebuildFamKey() override {
        st::CallArgs a;
        a.key = kFamKeyNo;
        st::driverCall(st::op::BUILDkey, *file_, a);
        check("BUILD");
    }

    void setCacheSize(uint64_t bytes) override {
        // SEND is addressed to a file object, so the cache can be set only between opening and
        // closing.
        if (!file_) throw BenchError("engine: CACHESIZE without an open file");
        file_->pushString("CACHESIZE=" + std::to_string(bytes));
        call(st::op::SEND, "SEND CACHESIZE");
        file_->popString();
    }

    // Adds up the lengths of the regular files directly in the folder; subfolders are passed over,
    // and a folder that can't be read gives 0.
    uint64_t bytesOnDisk() const override {
        uint64_t total = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
            struct stat s {};
            if (::stat(entry.path().c_str(), &s) == 0 && S_ISREG(s.st_mode))
                total += static_cast<uint64_t>(s.st_size);
        }
        return total;
    }

private:
    std::unique_ptr<st::FileObject> makeFile() {
        auto f = std::make_unique<st::FileObject>();
        f->name = path_;
        f->attributes = st::file_attr::Create | st::file_attr::Oem;
        f->layout = table_;
        return f;
    }

    void openShared(bool readOnly) {
        st::CallArgs a;
        a.value = (readOnly ? st::access_mode::ReadOnly : st::access_mode::ReadWrite) | st::access_mode::DenyNone;
        st::driverCall(st::op::OPEN, *file_, a);
        check("OPEN");
        // The copies elsewhere in this class move kKartaSize bytes to or from the buffer without
        // looking at its size, so this one test on opening guards them all.
        if (file_->record.size() < kKartaSize) throw BenchError("engine: record buffer too small");
    }

    // Reads on from the position a SET call left, for at most limit cards, and returns how many
    // were read. Error 33 marks the end of the file and ends the loop normally; as in get(), it
    // must be tested before check().
    uint64_t readOn(uint64_t limit, uint64_t& checksum) {
        uint64_t n = 0;
        while (n < limit) {
            st::driverCall(st::op::NEXT, *file_);
            if (file_->error() == 33) break;
            check("NEXT");
            checksum = mixRecord(checksum, file_->record.data());
            ++n;
        }
        return n;
    }

    void call(int code, const char* what) {
        st::driverCall(code, *file_);
        check(what);
    }

    void check(const char* what) {
        int e = file_->error();
        if (e == 0) return;
        std::string msg = std::string("engine ") + what + " of " + path_ + ": error " + std::to_string(e);
        if (!file_->fileErrorCode().empty())
            msg += " (" + file_->fileErrorCode() + " " + file_->fileErrorMessage() + ")";
        throw BenchError(msg);
    }

    // Ignores the result of CLOSE because the destructor calls this, and an exception leaving a
    // destructor ends the program.
    void closeQuietly() {
        if (file_ && file_->has(st::file_state::Open)) st::driverCall(st::op::CLOSE, *file_);
        file_.reset();
    }

    // Must stay declared before path_: members are initialized in declaration order, and path_ is
    // built from dir_.
    std::string dir_;
    std::string path_;
    st::TableDef table_ = kartaTable();
    std::unique_ptr<st::FileObject> file_;
    BulkMode mode_ = BulkMode::KeysMaintained;
};

}  // namespace

// bench/no_engine.cpp defines the same function returning null, so a program links one of the two
// files and callers test the pointer.
std::unique_ptr<BenchEngine> makeQuillbayEngine(const std::string& dir) {
    return std::make_unique<QuillbayEngine>(dir);
}

}  // namespace norvala::bench
