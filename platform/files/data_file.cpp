/*
 * Carries the program's file statements to the storage driver. Each statement packs its arguments
 * into a CallArgs, passes through one common call on the same file object, and returns the error
 * code that the call left there. Record data travels in the object's buffer and strings on its
 * string stack, so the buffer must be filled before a statement that reads it. While a filtered
 * index is built, the driver calls back into this class to test records.
 */
#include "platform/files/data_file.h"

#include <utility>

#include "platform/files/filter.h"
#include "platform/files/record_bindings.h"
#include "storage/error_text.h"

namespace norvala::files {

namespace st = storage;

// The object gets its copy from layout_, which is already initialized, because the parameter has
// been moved from. The buffer starts as zero bytes of the record's size, and no driver call is
// made yet.
DataFile::DataFile(std::string name, st::TableDef layout, uint32_t attributes) : layout_(std::move(layout)) {
    object_.name = std::move(name);
    object_.layout = layout_;
    object_.attributes = attributes;
    object_.record.assign(layout_.recordSize, 0);
    // The hook captures this, so the object must stay at its address; the deleted copy operations
    // ensure that.
    object_.hooks.filter = [this](st::FileObject&, std::string_view expression) { return filterHolds(expression); };
}

// An error of this close is lost; a caller who needs it calls close() first.
DataFile::~DataFile() {
    if (isOpen()) close();
}

bool DataFile::filterHolds(std::string_view expression) {
    // The test for a missing filter matters on the first call: an empty expression would equal the
    // still empty filterText_ and nothing would have been compiled.
    if (!filter_ || expression != filterText_) {
        // The bindings ask for buffer() through the callback rather than holding a record, so one
        // set serves every expression and every scanned record.
        if (!filterBindings_)
            filterBindings_ = std::make_unique<RecordBindings>(layout_, [this] { return buffer(); });
        auto compiled = std::make_unique<Filter>();
        std::string error;
        // The result and the error text are deliberately not acted on: evaluation goes ahead with
        // whatever the compilation left.
        compiled->compile(expression, *filterBindings_, &error);
        filter_ = std::move(compiled);
        filterText_.assign(expression);
    }
    return filter_->evaluate(*filterBindings_);
}

std::string DataFile::errorText() const { return error() == 0 ? std::string() : st::errorText(error()); }

int32_t DataFile::call(int code, const st::CallArgs& args) { return st::driverCall(code, object_, args); }

namespace {
st::CallArgs keyArgs(int key, int64_t recno = 0) {
    st::CallArgs a;
    a.key = key;
    a.recno = recno;
    return a;
}
st::CallArgs valueArgs(int64_t v) {
    st::CallArgs a;
    a.value = v;
    return a;
}
st::CallArgs recnoArgs(int64_t recno) {
    st::CallArgs a;
    a.recno = recno;
    return a;
}
}  // namespace

int DataFile::open(uint32_t mode) {
    call(st::op::OPEN, valueArgs(mode));
    return error();
}

int DataFile::create() {
    call(st::op::CREATE);
    return error();
}

int DataFile::close() {
    call(st::op::CLOSE);
    return error();
}

int DataFile::buildKeys() {
    call(st::op::BUILDfile);
    return error();
}

int DataFile::buildIndex(int key, const std::string& components, const std::string& filter) {
    // The components are pushed first and the filter second, and the operation code tells the
    // driver whether a second string is there. A filter of spaces only counts as none.
    object_.pushString(components);
    if (filter.find_first_not_of(' ') == std::string::npos) {
        call(st::op::BUILDdyn, keyArgs(key));
    } else {
        object_.pushString(filter);
        call(st::op::BUILDdynfilter, keyArgs(key));
    }
    return error();
}

int DataFile::send(const std::string& command, std::string* answer) {
    object_.pushString(command);
    call(st::op::SEND);
    // The answer is popped even when the caller does not want it; otherwise it would stay on the
    // stack for a later statement.
    std::string a = object_.popString();
    if (answer) *answer = std::move(a);
    return error();
}

int DataFile::get(int key) {
    call(st::op::GETfilekey, keyArgs(key));
    return error();
}
int DataFile::getAt(int64_t recno) {
    call(st::op::GETfileptr, recnoArgs(recno));
    return error();
}
int DataFile::setFile() {
    call(st::op::SETfile);
    return error();
}
int DataFile::setFileAt(int64_t recno) {
    call(st::op::SETfileptr, recnoArgs(recno));
    return error();
}
int DataFile::setKey(int key) {
    call(st::op::SETkey, keyArgs(key));
    return error();
}
int DataFile::setKeyAtBuffer(int key) {
    call(st::op::SETkeykey, keyArgs(key));
    return error();
}
int DataFile::setKeyAtRecord(int key, int64_t recno) {
    call(st::op::SETkeyptr, keyArgs(key, recno));
    return error();
}
int DataFile::setKeyAtBufferRecord(int key, int64_t recno) {
    call(st::op::SETkeykeyptr, keyArgs(key, recno));
    return error();
}
int DataFile::next() {
    call(st::op::NEXT);
    return error();
}
int DataFile::previous() {
    call(st::op::PREVIOUS);
    return error();
}
int DataFile::skip(int64_t count) {
    call(st::op::SKIP, valueArgs(count));
    return error();
}
// The answer is the call's return value, not its error code; a caller who must tell a failure
// apart checks error() afterwards.
bool DataFile::atBeginning() { return call(st::op::BOF) != 0; }
bool DataFile::atEnd() { return call(st::op::EOF_) != 0; }

int DataFile::add() {
    call(st::op::ADD);
    return error();
}
int DataFile::put() {
    call(st::op::PUT);
    return error();
}
int DataFile::remove() {
    call(st::op::DELETE);
    return error();
}
int DataFile::watch() {
    call(st::op::WATCH);
    return error();
}
int DataFile::hold(int seconds) {
    // Any negative value selects the form without a time limit, while 0 is still passed on as a
    // number of seconds.
    if (seconds < 0)
        call(st::op::HOLDfile);
    else
        call(st::op::HOLDfilesec, valueArgs(seconds));
    return error();
}
int DataFile::release() {
    call(st::op::RELEASE);
    return error();
}
int DataFile::clearBuffer(int value) {
    call(st::op::CLEAR, valueArgs(value));
    return error();
}

int DataFile::lock(int seconds) {
    call(st::op::LOCKfilesec, valueArgs(seconds));
    return error();
}
int DataFile::unlock() {
    call(st::op::UNLOCK);
    return error();
}
int DataFile::logout() {
    call(st::op::LOGOUT);
    return error();
}
int DataFile::commit() {
    call(st::op::COMMIT);
    return error();
}
int DataFile::rollback() {
    call(st::op::ROLLBACK);
    return error();
}

int64_t DataFile::pointer() {
    int32_t r = call(st::op::POINTERfile);
    // Going through uint32_t keeps record numbers above 2147483647 positive: a returned
    // -2147483648 is read as 2147483648. A failed call gives 0.
    return error() == 0 ? int64_t(uint32_t(r)) : 0;
}
int64_t DataFile::records() {
    int32_t r = call(st::op::RECORDSfile);
    // A result of 0 means either no records or a failed call; error() tells which.
    return error() == 0 ? int64_t(r) : 0;
}
int64_t DataFile::keyRecords(int key) {
    int32_t r = call(st::op::RECORDSkey, keyArgs(key));
    return error() == 0 ? int64_t(r) : 0;
}
// The call has to stand left of the &&, since error() describes the latest call. A failed check
// reports no duplicate, so error() must be consulted before relying on false.
bool DataFile::duplicates(int key) { return call(st::op::DUPLICATEkey, keyArgs(key)) != 0 && error() == 0; }

}  // namespace norvala::files
