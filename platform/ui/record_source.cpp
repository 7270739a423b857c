#include "platform/ui/record_source.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"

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
std::atomic<int64_t> g_rowsRead{0};
}  // namespace

int64_t rowsRead() { return g_rowsRead.load(std::memory_order_relaxed); }
void countRowsRead(int64_t rows) { g_rowsRead.fetch_add(rows, std::memory_order_relaxed); }

std::vector<files::ViewRow> readForward(files::View& view, const files::View::Position& pos, std::size_t n) {
    std::vector<files::ViewRow> rows = view.forward(pos, n);
    countRowsRead(int64_t(rows.size()));
    return rows;
}

std::vector<files::ViewRow> readBackward(files::View& view, const files::View::Position& pos, std::size_t n) {
    std::vector<files::ViewRow> rows = view.backward(pos, n);
    countRowsRead(int64_t(rows.size()));
    return rows;
}

files::View::Position positionOfRecord(files::View& view, RecordPos pos) {
    if (pos > 0) countRowsRead(1);
    return view.atRecord(pos);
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

    dict::Level prime() override { return access_.primeForInsert(context_); }
    RecordPos primedRecord() const override { return access_.state(context_).primed; }
    dict::Level cancelInsert() override { return access_.cancelInsert(context_); }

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
    RecordPos position() const override { return access_.file(context_).pointer(); }
    std::unique_ptr<files::View> view(int key, std::string_view filter) override {
        return access_.view(context_, key, filter);
    }

    dict::Level insert() override {
        // A primed record was added already; the form's values go over it.
        if (primedRecord() > 0) return access_.update(context_);
        return access_.insert(context_);
    }
    dict::Level update() override { return access_.update(context_); }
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
