#include "platform/ui/record_source.h"

#include <cstring>
#include <memory>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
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

// The source over the dictionary's access and relation objects: the
// file's state (buffer, open count, primed record) lives in the context.
class AccessRecordSource final : public RecordSource {
public:
    AccessRecordSource(files::ThreadContext& context, dict::FileId id)
        : context_(context), id_(id), access_(dict::access(id)) {}

    const dict::FileLayout& layout() const override { return access_.layout(); }

    // Through the relation object, which opens the related files with it.
    dict::Level open() override { return dict::relation(id_).open(context_); }
    void close() override { dict::relation(id_).close(context_); }
    bool isOpen() const override { return access_.users(context_) > 0; }

    uint8_t* buffer() override { return access_.buffer(context_); }
    void clearBuffer() override { access_.clearBuffer(context_); }

    void prime(std::function<void(dict::Level)> done) override {
        access_.primeForInsert(context_, std::move(done));
    }
    dict::Level prime() override { return access_.primeForInsert(context_); }
    RecordPos primedRecord() const override { return access_.state(context_).primed; }
    void cancelInsert(std::function<void(dict::Level)> done) override {
        access_.cancelInsert(context_, std::move(done));
    }
    dict::Level cancelInsert() override { return access_.cancelInsert(context_); }
    dict::Level writePrimed() override {
        const RecordPos primed = primedRecord();
        if (primed <= 0 || !use()) return dict::Level::Notify;
        // The buffer's record is the one priming added; no watch of another
        // station's change: nobody else knows the record yet.
        if (file().pointer() != primed) return dict::Level::Notify;
        if (file().put() != 0) return access_.throwMessage(context_, 25);
        return dict::Level::Benign;
    }

    int keyNumber(std::string_view label) const override { return dict::keyNumber(id_, label); }
    std::vector<std::string> keyFields(int key) const override {
        const auto keys = dict::keysOf(id_);
        if (key < 1 || key > int(keys.size())) return {};
        const dict::KeyDesc* k = keys[std::size_t(key - 1)];
        return {k->components.begin(), k->components.end()};
    }

    bool start(int key, bool /*backwards*/) override {
        // NEXT then reads from the first record, PREVIOUS from the last.
        if (!use()) return false;
        return (key > 0 ? file().setKey(key) : file().setFile()) == 0;
    }
    bool startAtBuffer(int key) override {
        if (!use() || key <= 0) return false;
        return file().setKeyAtBuffer(key) == 0;
    }
    bool startAtRecord(int key, RecordPos pos) override {
        if (!use() || key <= 0 || pos <= 0) return false;
        // The record's key value and number: equal values keep their order.
        if (file().getAt(pos) != 0) return false;
        return file().setKeyAtBufferRecord(key, pos) == 0;
    }
    bool next() override { return counted(access_.next(context_) == dict::Level::Benign); }
    bool previous() override { return counted(access_.previous(context_) == dict::Level::Benign); }

    bool fetch(RecordPos pos) override {
        if (pos <= 0) return false;
        // Watched, so that an update sees another station's change.
        return counted(access_.fetchAt(context_, pos, true) == dict::Level::Benign);
    }
    dict::Level fetchListed(RecordPos pos) override {
        if (pos <= 0) return dict::Level::Notify;
        const dict::Level l = access_.fetchAt(context_, pos, true);
        if (l == dict::Level::Benign) countRowsRead(1);
        // Not found is no message for a sequence; for a row on the screen
        // it is: the clerk acts on a record that is no longer there.
        const int e = access_.file(context_).error();
        if (l == dict::Level::Notify && (e == storage::err::RecordNotFound || e == storage::err::RecordNotAvailable))
            return access_.throwMessage(context_, 1);
        return l;
    }
    RecordPos position() const override { return access_.file(context_).pointer(); }
    std::unique_ptr<files::View> view(int key, std::string_view filter,
                                      const std::function<void(files::RecordBindings&)>& bind) override {
        return access_.view(context_, key, filter, bind);
    }

    dict::Level insert() override {
        // A primed record was added already; the form's values go over it.
        if (primedRecord() > 0) return access_.update(context_);
        return access_.insert(context_);
    }
    dict::Level update() override { return access_.update(context_); }
    void remove(RecordPos pos, std::function<void(dict::Level)> done) override {
        if (!use()) {
            if (done) done(dict::Level::Notify);
            return;
        }
        dict::relation(id_).removeAt(context_, pos, false, std::move(done));
    }
    dict::Level remove(RecordPos pos) override {
        if (!use()) return dict::Level::Notify;
        return dict::relation(id_).removeAt(context_, pos, false);
    }

private:
    static bool counted(bool read) {
        if (read) countRowsRead(1);
        return read;
    }
    files::DataFile& file() { return access_.file(context_); }
    bool use() { return access_.use(context_) == dict::Level::Benign; }

    files::ThreadContext& context_;
    dict::FileId id_;
    dict::FileAccess& access_;
};

}  // namespace

RecordSource& recordSource(files::ThreadContext& context, dict::FileId file) {
    const dict::FileLayout& l = dict::layout(file);
    auto& slot = context.slot<std::unique_ptr<RecordSource>>(std::string("ui.source.") + l.label);
    if (!slot) slot = std::make_unique<AccessRecordSource>(context, file);
    return *slot;
}

}  // namespace norvala::ui
