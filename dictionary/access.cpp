/*
 * Gives each file of the dictionary one FileAccess and one RelationObject, shared by the process,
 * while the open file, its buffer and its use count live in a FileState held by each
 * ThreadContext. Callers open() first, which only counts; the first operation then really opens
 * the file through use(). Engine errors become numbered messages, and callers get a Level back.
 * Questions may be answered later, so operations that ask take a completion callback and check
 * that the context is still alive before touching it. Deletes go through the relation object,
 * which locks every file its cascade reaches, then deletes within one transaction.
 */
#include "dictionary/access.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "storage/error_text.h"
#include "storage/errors.h"
#include "storage/memo.h"

namespace norvala::dict {

namespace st = storage;

namespace {

// The table definitions are built together on the first call and kept for the life of the process,
// so the returned reference stays valid for each DataFile constructed from it.
const st::TableDef& tableOf(FileId id) {
    static const std::array<st::TableDef, kFileCount> tables = [] {
        std::array<st::TableDef, kFileCount> t;
        for (std::size_t i = 0; i < kFileCount; ++i) t[i] = fileTable(FileId(i));
        return t;
    }();
    return tables[std::size_t(id)];
}

// The objects live from setUp() to tearDown(). The arrays themselves are
// never destroyed, so that nothing reaches the driver while the process
// runs its static destructors (a program that ends without tearDown leaves
// its files to the operating system, with every change already committed).
struct Objects {
    std::array<std::unique_ptr<FileAccess>, kFileCount> access;
    std::array<std::unique_ptr<RelationObject>, kFileCount> relations;
};
Objects& objects() {
    static Objects* o = new Objects;
    return *o;
}
bool gSetUp = false;

// Copies the error details out of the file at once. Call it straight after the failing operation:
// a later read, rollback or unlock on the same file could replace them.
MessageArgs argsOf(const FileAccess& a, const files::DataFile& f) {
    MessageArgs m;
    m.file = a.messageName();
    m.errorCode = std::to_string(f.error());
    m.errorText = f.errorText();
    m.fileErrorCode = f.fileErrorCode();
    m.fileError = f.fileError();
    return m;
}

void call(const LevelCallback& done, Level level) {
    if (done) done(level);
}

// The synchronous form of an operation that may ask: it runs the steps and
// returns their level. A sink that answers later leaves the operation
// waiting for the clerk; the caller cannot wait, so that is a programming
// error (the operation still goes on with the answer when it comes).
Level finishedNow(const char* operation, const std::function<void(LevelCallback)>& start) {
    // Shared rather than a local, because an answer that comes after this function has returned
    // still writes to it.
    auto result = std::make_shared<std::optional<Level>>();
    start([result](Level l) { *result = l; });
    if (*result) return **result;
    std::fprintf(stderr, "norvala: %s waits for an answer; call the form with a completion callback\n",
                 operation);
    // Stops a debug build; with asserts disabled the caller gets Notify, as for an operation that
    // did not succeed.
    assert(!"a synchronous file operation waits for a question's answer");
    return Level::Notify;
}

// The memos of the record in memory (none before the file is open).
std::vector<std::string> memosOf(files::DataFile& f) {
    // Blob calls count from 1 and memo calls from 0, so index 0 is blob number 1. A blob that
    // cannot be read still adds an empty entry, which keeps positions in line for restoreMemos().
    std::vector<std::string> out;
    if (const st::MemoSet* m = f.object().memos()) {
        for (std::size_t i = 0; i < m->count(); ++i) {
            const st::Bytes* blob = nullptr;
            if (!m->def(i).isBlob())
                out.push_back(m->memo(i));
            else if (m->blobContents(int(i) + 1, &blob) == 0 && blob)
                out.push_back(*blob);
            else
                out.emplace_back();
        }
    }
    return out;
}

// The values must come from memosOf() on the same file, since they are matched by position. The
// loop ends at the shorter of the two lists.
void restoreMemos(files::DataFile& f, const std::vector<std::string>& values) {
    st::MemoSet* m = f.object().memos();
    if (!m) return;
    for (std::size_t i = 0; i < m->count() && i < values.size(); ++i) {
        if (!m->def(i).isBlob())
            m->setMemo(i, values[i]);
        else
            m->setBlobContents(int(i) + 1, values[i]);
    }
}

// Clearing a record buffer empties its memos too, so that a new record
// never takes over the memo of the record read last.
void emptyBuffer(const FileLayout& l, files::DataFile& f) {
    clearRecord(l, f.buffer());
    if (st::MemoSet* m = f.object().memos()) m->clear(' ');
}

// Takes back the buffer pushed last, so nested inserts unwind in reverse order. The stack must not
// be empty; callers check that first.
void restoreSaved(FileState& s) {
    files::DataFile& f = s.file;
    std::memcpy(f.buffer(), s.saved.back().record.data(), f.recordSize());
    restoreMemos(f, s.saved.back().memos);
    s.saved.pop_back();
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-context state

FileState::FileState(FileId id)
    : file(layout(id).diskName, tableOf(id), FileAccess::kAttributes) {
    clearRecord(layout(id), file.buffer());
}

// The set is held by shared pointer, so a state can still take itself out safely when its access
// object has already gone. After closeEverywhere() the pointer is null and there is nothing to
// take out.
FileState::~FileState() {
    if (registry) registry->erase(this);
}

// ---------------------------------------------------------------------------
// Access object

FileAccess::FileAccess(FileId id)
    : id_(id), layout_(dict::layout(id)), live_(std::make_shared<std::set<FileState*>>()) {}

FileAccess::~FileAccess() { closeEverywhere(); }

std::string FileAccess::slotKey() const { return std::string("dict.file.") + layout_.label; }

// Finds or creates this context's state and registers it for closeEverywhere(). A state can
// outlast the access object that first used it, as after tearDown() and a new setUp(). Its
// registry then differs from live_, and it is moved to the current one, or the new object could
// not close it.
FileState& FileAccess::state(ThreadContext& ctx) const {
    FileState& s = ctx.slot<FileState>(slotKey(), id_);
    if (s.registry != live_) {
        if (s.registry) s.registry->erase(&s);
        s.registry = live_;
        live_->insert(&s);
    }
    return s;
}

// Looks with find() instead of state(), so that merely asking does not create a state for a
// context that has not used the file.
bool FileAccess::isOpen(ThreadContext& ctx) const {
    const FileState* s = ctx.find<FileState>(slotKey());
    return s != nullptr && s->file.isOpen();
}

int FileAccess::users(ThreadContext& ctx) const {
    const FileState* s = ctx.find<FileState>(slotKey());
    return s ? s->users : 0;
}

// Resets the state of every registered context, not just the caller's, whatever its use count. The
// states themselves remain in their contexts, and state() registers them again at the next use.
void FileAccess::closeEverywhere() {
    std::vector<FileState*> states(live_->begin(), live_->end());
    for (FileState* s : states) {
        if (s->file.isOpen()) s->file.close();
        s->users = 0;
        s->saved.clear();
        s->primed = 0;
        s->registry.reset();
    }
    live_->clear();
}

MessageArgs FileAccess::messageArgs(ThreadContext& ctx) const { return argsOf(*this, state(ctx).file); }

Level FileAccess::throwMessage(ThreadContext& ctx, int number, std::string message, std::string field) {
    MessageArgs a = messageArgs(ctx);
    a.message = std::move(message);
    a.field = std::move(field);
    return showMessageNow(number, a);
}

Level FileAccess::open(ThreadContext& ctx) {
    FileState& s = state(ctx);
    ++s.users;
    // Opened late: the file is really opened at its first use.
    return Level::Benign;
}

// Only the last user closes the file: after two opens the first close takes the count from 2 to 1
// and leaves the file open, the second takes it to 0, closes it and drops saved buffers and the
// primed position. A close without an open is ignored, so the count cannot go below zero.
Level FileAccess::close(ThreadContext& ctx) {
    FileState& s = state(ctx);
    if (s.users == 0) return Level::Benign;
    if (--s.users == 0 && s.file.isOpen()) {
        s.file.close();
        s.saved.clear();
        s.primed = 0;
    }
    return Level::Benign;
}

// Gate for the operations on records: without a prior open() it shows message 39, otherwise it
// opens the file if that has not happened yet. Any level but Benign has already been reported to
// the user, so callers just pass it on.
Level FileAccess::use(ThreadContext& ctx) {
    FileState& s = state(ctx);
    if (s.users == 0) return showMessageNow(39, messageArgs(ctx));
    if (s.file.isOpen()) return Level::Benign;
    return reallyOpen(ctx, s);
}

// Retries the open after each repair it knows. Each repair is allowed once, which is what ends the
// loop. A missing file, for example, is created on the first pass and opened on the second; if it
// is still reported missing, the create branch is skipped and message 10 ends the attempt.
Level FileAccess::reallyOpen(ThreadContext&, FileState& s) {
    files::DataFile& f = s.file;
    uint32_t mode = kOpenMode;
    bool readOnlyTried = false;
    int creates = 0, rebuilds = 0;
    for (;;) {
        int e = f.open(mode);
        // Denied access is first tried again in the same mode after a recovery request; only if
        // that is denied too does the code below fall back to read-only.
        if (e == st::err::AccessDenied) {
            f.send("Recover=" + std::to_string(kRecoverValue));
            e = f.open(mode);
        }
        if (e == 0) {
            // The low two bits of the mode hold the access kind, the rest the sharing. The flag
            // therefore tells whether the read-only fallback was what succeeded.
            s.readOnly = (mode & 0x3) == st::access_mode::ReadOnly;
            return Level::Benign;
        }
        if (e == st::err::FileNotFound && creates++ == 0) {
            // Created when missing, with its keys, then opened.
            if (f.create() != 0) return showMessageNow(10, argsOf(*this, f));
            continue;
        }
        if (e == st::err::AccessDenied && (mode & 0x3) != st::access_mode::ReadOnly && !readOnlyTried) {
            showMessageNow(2, argsOf(*this, f));
            mode = st::access_mode::ReadOnly | st::access_mode::DenyNone;
            readOnlyTried = true;
            continue;
        }
        if (e == kInvalidKeyError && rebuilds++ == 0) {
            showMessageNow(27, argsOf(*this, f));
            if (f.buildKeys() != 0) return showMessageNow(26, argsOf(*this, f));
            continue;
        }
        if (e == st::err::FileNotFound || e == st::err::PathNotFound) return showMessageNow(10, argsOf(*this, f));
        return showMessageNow(23, argsOf(*this, f));
    }
}

// Running off the end or finding no such record is an ordinary result, so it gives Notify without
// a message. A held record shows message 28, any other error message 1.
Level FileAccess::readError(ThreadContext& ctx, int e) {
    if (e == st::err::RecordNotAvailable || e == st::err::RecordNotFound) return Level::Notify;
    if (e == st::err::RecordHeld) return showMessageNow(28, messageArgs(ctx));
    return showMessageNow(1, messageArgs(ctx));
}

Level FileAccess::fetch(ThreadContext& ctx, int key) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    int e = file(ctx).get(key);
    return e == 0 ? Level::Benign : readError(ctx, e);
}

// Reads by record position instead of by key. With watch set, the request has to come before the
// read, the same order update() uses when it shows a changed record again.
Level FileAccess::fetchAt(ThreadContext& ctx, int64_t recno, bool watch) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    files::DataFile& f = file(ctx);
    if (watch) f.watch();
    int e = f.getAt(recno);
    return e == 0 ? Level::Benign : readError(ctx, e);
}

Level FileAccess::next(ThreadContext& ctx) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    int e = file(ctx).next();
    return e == 0 ? Level::Benign : readError(ctx, e);
}

Level FileAccess::previous(ThreadContext& ctx) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    int e = file(ctx).previous();
    return e == 0 ? Level::Benign : readError(ctx, e);
}

Level FileAccess::insert(ThreadContext& ctx) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    files::DataFile& f = file(ctx);
    int e = f.add();
    if (e == 0) return Level::Benign;
    // Taken before the duplicate checks below, so that the message carries the error of the add
    // and not of a check.
    MessageArgs a = messageArgs(ctx);
    if (e == st::err::DuplicateKey) {
        // The unique key the buffer duplicates.
        auto keys = keysOf(id_);
        const KeyDesc* dup = nullptr;
        for (std::size_t i = 0; i < keys.size() && !dup; ++i)
            if (keys[i]->unique && f.duplicates(int(i) + 1)) dup = keys[i];
        // When no key reports a duplicate any more, for instance because the other record has
        // since gone, the first unique key is named instead. With no unique key at all the label
        // stays empty.
        for (std::size_t i = 0; i < keys.size() && !dup; ++i)
            if (keys[i]->unique) dup = keys[i];
        a.message = dup ? dup->messageLabel() : std::string();
        return showMessageNow(13, a);
    }
    return showMessageNow(4, a);
}

// Writes the buffer to the current record, or to the primed one if an insert is in progress. If
// record 57 was primed and the file now stands on 12, the edited fields and memos are set aside,
// 57 is read, the edits are put back over it and the put goes to 57.
Level FileAccess::update(ThreadContext& ctx, bool longText) {
    if (Level l = use(ctx); l != Level::Benign) return l;
    FileState& s = state(ctx);
    files::DataFile& f = s.file;
    int64_t recno = f.pointer();
    if (s.primed != 0 && recno != s.primed) {
        // The form writes over its primed record even when the file has
        // been read elsewhere in this context meanwhile.
        // The read brings the primed record's memos along: the form's
        // memos are put back with its fields.
        const std::vector<uint8_t> edited(f.buffer(), f.buffer() + f.recordSize());
        const std::vector<std::string> editedMemos = memosOf(f);
        const bool read = f.getAt(s.primed) == 0;
        // Done before the result of the read is looked at, so the user's edits are back in the
        // buffer even when the primed record could not be read.
        std::memcpy(f.buffer(), edited.data(), edited.size());
        restoreMemos(f, editedMemos);
        if (!read) return showMessageNow(25, argsOf(*this, f));
        recno = s.primed;
    }
    int e = f.put();
    if (e == 0) {
        // This completes the insert: with primed at 0 a later cancelInsert() does not delete the
        // record, and the buffer saved when it was primed is no longer needed.
        if (s.primed != 0 && s.primed == recno) {
            // The primed record now holds the form's values.
            s.primed = 0;
            if (!s.saved.empty()) s.saved.pop_back();
        }
        return Level::Benign;
    }
    MessageArgs a = argsOf(*this, f);
    if (e == st::err::RecordChanged) {
        showMessageNow(longText ? 7 : 6, a);
        // Show the other station's record, and watch it again.
        f.watch();
        // The reread replaces the edits in the buffer with the stored record. Notify tells the
        // caller that nothing was written and the user has to start from these values.
        if (recno > 0) f.getAt(recno);
        return Level::Notify;
    }
    return showMessageNow(25, a);
}

void FileAccess::clearBuffer(ThreadContext& ctx) const { emptyBuffer(layout_, file(ctx)); }

Level FileAccess::primeForInsert(ThreadContext& ctx) {
    return finishedNow("prime for insert", [&](LevelCallback done) { primeForInsert(ctx, std::move(done)); });
}

void FileAccess::primeForInsert(ThreadContext& ctx, LevelCallback done) {
    if (Level l = use(ctx); l != Level::Benign) return call(done, l);
    FileState& s = state(ctx);
    files::DataFile& f = s.file;
    // Saved before the buffer is emptied, so that cancelInsert() or an abandoned prime can bring
    // back the record the user was on.
    s.saved.push_back({std::vector<uint8_t>(f.buffer(), f.buffer() + f.recordSize()), memosOf(f)});
    emptyBuffer(layout_, f);
    // Without an auto-number key no record is added here; the caller gets an empty buffer to fill.
    if (autoNumberKey(id_) == 0) return call(done, Level::Benign);
    primeAttempts(ctx, ctx.lifetime(), std::move(done));
}

// Three adds with the next number; then message 32 decides.
void FileAccess::primeAttempts(ThreadContext& ctx, std::weak_ptr<const void> alive, LevelCallback done) {
    // Only the first component of the auto-number key is numbered; the record is added at once
    // with its other fields empty, which reserves the number. If the last value is 41, 42 is
    // tried. Should another station add 42 first, the add fails and the next attempt reads 42 and
    // tries 43.
    FileState& s = state(ctx);
    files::DataFile& f = s.file;
    const int key = autoNumberKey(id_);
    const KeyDesc& kd = *keysOf(id_)[std::size_t(key - 1)];
    const FieldDesc* field = layout_.field(kd.components.front());
    std::string errorText;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The next number: one above the last value of the key.
        errorText.clear();
        // Stands when the file has no records: previous() then reports RecordNotAvailable, which
        // is not treated as an error.
        int64_t number = 1;
        int e = f.setKey(key);
        if (e == 0) e = f.previous();
        if (e == 0) {
            double last = 0;
            fieldNumber(*field, f.buffer(), 0, last);
            number = int64_t(last) + 1;
        } else if (e != st::err::RecordNotAvailable) {
            errorText = f.errorText();
        }
        // The read of the last record brought its memos along.
        emptyBuffer(layout_, f);
        if (!errorText.empty()) continue;
        FieldError fe = FieldError::None;
        // Fails when the field does not accept the number; the reason is kept for message 32,
        // which shows the error of the last attempt.
        if (!setFieldText(*field, f.buffer(), 0, std::to_string(number), &fe)) {
            errorText = fieldErrorText(fe, *field);
        } else if (f.add() == 0) {
            s.primed = f.pointer();
            return call(done, Level::Benign);
        } else {
            errorText = f.errorText();
        }
    }
    MessageArgs a = messageArgs(ctx);
    a.errorText = errorText;
    // The answer may arrive after this call has returned, so the context is touched only once
    // alive has been checked. Benign starts another three attempts, any other answer gives up.
    showMessage(32, a, [this, &ctx, alive, done = std::move(done)](Level answer) mutable {
        if (alive.expired()) return;  // the procedure has gone meanwhile
        if (answer == Level::Benign) return primeAttempts(ctx, alive, std::move(done));
        // The insert is abandoned: the buffer as it was.
        FileState& st = state(ctx);
        if (!st.saved.empty()) restoreSaved(st);
        call(done, Level::Notify);
    });
}

Level FileAccess::cancelInsert(ThreadContext& ctx) {
    return finishedNow("cancel insert", [&](LevelCallback done) { cancelInsert(ctx, std::move(done)); });
}

// Undoes primeForInsert(): a record already added is deleted, then the earlier buffer comes back.
// The buffer is restored even if the delete fails, and the delete's level is what the caller
// receives.
void FileAccess::cancelInsert(ThreadContext& ctx, LevelCallback done) {
    auto restore = [this, &ctx] {
        FileState& s = state(ctx);
        if (!s.saved.empty()) restoreSaved(s);
    };
    FileState& s = state(ctx);
    if (s.primed == 0) {
        restore();
        return call(done, Level::Benign);
    }
    const int64_t recno = s.primed;
    // Cleared before the delete starts, since its completion may come later and a second cancel in
    // between must not delete the same position again.
    s.primed = 0;
    std::weak_ptr<const void> alive = ctx.lifetime();
    // Goes through the relation so that children added to the new record are handled by their
    // delete rules; no confirmation is asked.
    relation(id_).removeAt(ctx, recno, false, [alive, restore, done = std::move(done)](Level l) {
        if (alive.expired()) return;
        restore();
        call(done, l);
    });
}

std::unique_ptr<files::View> FileAccess::view(ThreadContext& ctx, int key, std::string_view filter,
                                              const std::function<void(files::RecordBindings&)>& bind) {
    use(ctx);
    auto v = std::make_unique<files::View>(file(ctx), key);
    // The bindings are filled before the filter is set, so that the filter can refer to them.
    if (bind) bind(v->bindings());
    std::string error;
    // A rejected filter shows message 40, but the view is still returned, so the result is never
    // null.
    if (!v->setFilter(filter, &error)) {
        MessageArgs a = messageArgs(ctx);
        a.errorText = error;
        showMessageNow(40, a);
    }
    return v;
}

// ---------------------------------------------------------------------------
// Relation object

RelationObject::RelationObject(FileAccess& access) : access_(access) {
    // Keeps relations in which this file is on either side, as pointers into the dictionary's own
    // list. cascadeChildren() picks out those where it is the parent.
    for (const RelationDesc& r : dict::relations())
        if (r.parent == access.id() || r.child == access.id()) relations_.push_back(&r);
}

Level RelationObject::open(ThreadContext& ctx) {
    for (FileId f : relatedClosure(id())) {
        Level l = dict::access(f).open(ctx);
        if (l != Level::Benign) return l;
    }
    return Level::Benign;
}

// Counterpart of open(), in reverse order. Each open() needs one close(), as the files are counted
// one by one.
Level RelationObject::close(ThreadContext& ctx) {
    std::vector<FileId> files = relatedClosure(id());
    for (auto it = files.rbegin(); it != files.rend(); ++it) dict::access(*it).close(ctx);
    return Level::Benign;
}

Level RelationObject::remove(ThreadContext& ctx, bool ask) {
    return finishedNow("delete", [&](LevelCallback done) { remove(ctx, ask, std::move(done)); });
}

Level RelationObject::removeAt(ThreadContext& ctx, int64_t recno, bool ask) {
    return finishedNow("delete", [&](LevelCallback done) { removeAt(ctx, recno, ask, std::move(done)); });
}

void RelationObject::remove(ThreadContext& ctx, bool ask, LevelCallback done) {
    if (Level l = access_.use(ctx); l != Level::Benign) return call(done, l);
    files::DataFile& f = access_.file(ctx);
    const int64_t recno = f.hasCurrentRecord() ? f.pointer() : 0;
    // There was no file operation to take an error from, so the message is given the text for a
    // missing record explicitly.
    if (recno <= 0) {
        MessageArgs a = access_.messageArgs(ctx);
        a.errorCode = std::to_string(st::err::RecordNotAvailable);
        a.errorText = st::errorText(st::err::RecordNotAvailable);
        return showMessage(11, a, std::move(done));
    }
    removeAt(ctx, recno, ask, std::move(done));
}

// The position is passed by value, so the delete does not depend on where the file stands when the
// user answers. Completion always goes through finish, which gives back the use counts taken here.
void RelationObject::removeAt(ThreadContext& ctx, int64_t recno, bool ask, LevelCallback done) {
    std::weak_ptr<const void> alive = ctx.lifetime();
    // Every file the cascade reaches is used for the delete, until it has
    // finished; the counts keep files the caller has open as they are.
    const std::vector<FileId> closure = deleteClosure(id());
    for (FileId f : closure) dict::access(f).open(ctx);
    LevelCallback finish = [&ctx, alive, closure, done = std::move(done)](Level l) {
        if (alive.expired()) return;
        for (auto it = closure.rbegin(); it != closure.rend(); ++it) dict::access(*it).close(ctx);
        call(done, l);
    };
    if (!ask) return deleteAttempt(ctx, recno, alive, std::move(finish));
    showMessage(9, access_.messageArgs(ctx), [this, &ctx, recno, alive, finish = std::move(finish)](Level answer) {
        if (alive.expired()) return;
        // Cancel means the user declined, which callers can tell from Notify, the result of a
        // delete that failed.
        if (answer != Level::Benign) return finish(Level::Cancel);
        deleteAttempt(ctx, recno, alive, finish);
    });
}

// One try; a failure shows its notice, and once that has been read message
// 33 asks whether to try again.
void RelationObject::deleteAttempt(ThreadContext& ctx, int64_t recno, std::weak_ptr<const void> alive,
                                   LevelCallback done) {
    Failure failure;
    const DeleteOutcome o = deleteOnce(ctx, recno, failure);
    if (o == DeleteOutcome::Done) return done(Level::Benign);
    // Runs after the failure notice has been read. Stopped ends with Notify at once; Failed asks
    // message 33, and Benign there starts a whole new attempt. Only the user's answer limits the
    // number of tries.
    auto askAgain = [this, &ctx, recno, alive, o, done](Level) {
        if (alive.expired()) return;
        if (o == DeleteOutcome::Stopped) return done(Level::Notify);
        showMessage(33, access_.messageArgs(ctx), [this, &ctx, recno, alive, done](Level answer) {
            if (alive.expired()) return;
            if (answer == Level::Benign) return deleteAttempt(ctx, recno, alive, done);
            done(Level::Notify);
        });
    };
    // No number means the failure was already shown, as when use() could not open a file, so there
    // is no second notice.
    if (failure.number == 0) return askAgain(Level::Notify);
    showMessage(failure.number, failure.args, askAgain);
}

// One complete transaction: open, lock and join all files, delete the children, delete the record,
// commit. It shows no delete message itself but fills in failure, and deleteAttempt() shows it
// after the locks are released, so other stations do not wait while a message is on the screen.
RelationObject::DeleteOutcome RelationObject::deleteOnce(ThreadContext& ctx, int64_t recno, Failure& failure) {
    const std::vector<FileId> closure = deleteClosure(id());
    // Opened before the first lock, because use() may show messages or create and rebuild files.
    for (FileId id : closure)
        if (dict::access(id).use(ctx) != Level::Benign) return DeleteOutcome::Stopped;

    // Frame the transaction over every file: each table locked within the
    // time-out, then joined.
    std::vector<files::DataFile*> locked;
    bool joined = false;
    auto endFrame = [&] {
        for (files::DataFile* f : locked) f->unlock();
    };
    // Undoes the changes before unlocking, so other stations do not get at the tables while the
    // deletes are still in place.
    auto rollback = [&] {
        access_.file(ctx).rollback();
        endFrame();
    };
    const auto start = std::chrono::steady_clock::now();
    for (FileId id : closure) {
        FileAccess& a = dict::access(id);
        files::DataFile& f = a.file(ctx);
        const auto spent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        // The time limit covers all locks together, not each one. Elapsed time is cut to whole
        // seconds, so after 3.9 seconds 3 are deducted, and the wait never goes below 0.
        const int remaining = std::max<int>(0, kDeleteTransactionSeconds - int(spent.count()));
        int e = f.lock(remaining);
        if (e == 0) {
            locked.push_back(&f);
            e = f.logout();
            joined = joined || e == 0;
        }
        if (e != 0) {
            MessageArgs m = argsOf(a, f);
            // Rolled back only if at least one file had joined; a lock that fails on the first
            // file leaves nothing to undo.
            if (joined) access_.file(ctx).rollback();
            endFrame();
            failure = {21, m};
            // Not framed: nothing was deleted, and the delete stops here.
            return DeleteOutcome::Stopped;
        }
    }

    files::DataFile& self = access_.file(ctx);
    if (self.getAt(recno) != 0) {
        failure = {11, argsOf(access_, self)};
        rollback();
        return DeleteOutcome::Failed;
    }
    // A copy, because a cascade that comes back to this file would overwrite its buffer while the
    // linking values are still needed.
    std::vector<uint8_t> image(self.buffer(), self.buffer() + self.recordSize());
    if (!cascadeChildren(ctx, image.data(), failure)) {
        rollback();
        return DeleteOutcome::Failed;
    }
    // The cascade may have moved this file to another record; remove() acts on the current one, so
    // the position is checked first.
    if (self.pointer() != recno) self.getAt(recno);
    if (self.remove() != 0) {
        failure = {11, argsOf(access_, self)};
        rollback();
        return DeleteOutcome::Failed;
    }
    if (self.commit() != 0) {
        // Copied before the unlock and the reread, so the message reports the commit's error.
        MessageArgs m = argsOf(access_, self);
        endFrame();
        // A commit that fails after its commit point has still deleted the
        // records: the record is judged by what the file now holds.
        if (self.getAt(recno) == st::err::RecordNotFound) return DeleteOutcome::Done;
        failure = {11, m};
        return DeleteOutcome::Failed;
    }
    endFrame();
    return DeleteOutcome::Done;
}

bool RelationObject::cascadeChildren(ThreadContext& ctx, const uint8_t* image, Failure& failure) {
    for (const RelationDesc* r : relations_) {
        if (r->parent != id() || r->onDelete == RelationRule::None) continue;
        if (!cascadeStep(ctx, *r, image, failure)) return false;
    }
    return true;
}

// Applies a single relation and shows the failure itself. It neither opens files nor starts a
// transaction: the child file must already be open, and steps done before a failure are undone
// only if the caller has a transaction to roll back.
bool RelationObject::cascade(ThreadContext& ctx, const RelationDesc& rel, const uint8_t* parentImage) {
    Failure failure;
    if (cascadeStep(ctx, rel, parentImage, failure)) return true;
    if (failure.number != 0) showMessageNow(failure.number, failure.args);
    return false;
}

// Finds the child records whose linking field equals the parent's and applies the relation's rule:
// Restrict refuses if there is one, Clear empties the link, otherwise they are deleted along with
// their own children. The child's record buffer is put back on every way out.
bool RelationObject::cascadeStep(ThreadContext& ctx, const RelationDesc& rel, const uint8_t* parentImage,
                                 Failure& failure) {
    FileAccess& child = dict::access(rel.child);
    FileState& cs = child.state(ctx);
    files::DataFile& cf = cs.file;
    const FieldDesc* pf = layout(rel.parent).field(rel.parentField);
    const FieldDesc* chf = child.layout().field(rel.childField);
    const int key = keyNumber(rel.child, rel.childKey);
    // The dictionary names a field or key that does not exist. The step fails instead of passing
    // the relation over, which would leave children without a parent.
    if (pf == nullptr || chf == nullptr || key == 0) {
        failure = {11, argsOf(child, cf)};
        return false;
    }
    const std::string value = fieldText(*pf, parentImage);
    const std::vector<uint8_t> saved(cf.buffer(), cf.buffer() + cf.recordSize());
    auto restore = [&] { std::memcpy(cf.buffer(), saved.data(), saved.size()); };
    auto fail = [&] {
        failure = {11, argsOf(child, cf)};
        restore();
        return false;
    };

    // The children, in key order while their linking field holds the value.
    std::vector<int64_t> children;
    // For parent value 7 the linking field is set to 7 in an otherwise empty buffer and reading
    // starts from there in key order; the first record with 8, or the end of the file, ends the
    // list. Positions are gathered before anything changes, since clearing or deleting would alter
    // the key being walked.
    clearRecord(child.layout(), cf.buffer());
    setFieldText(*chf, cf.buffer(), 0, value);
    if (cf.setKeyAtBuffer(key) != 0) return fail();
    for (;;) {
        int e = cf.next();
        if (e == st::err::RecordNotAvailable) break;
        if (e != 0) return fail();
        if (fieldText(*chf, cf.buffer()) != value) break;
        children.push_back(cf.pointer());
    }
    if (children.empty()) {
        restore();
        return true;
    }
    if (rel.onDelete == RelationRule::Restrict) {
        failure = {30, argsOf(child, cf)};
        restore();
        return false;
    }
    RelationObject& childRelation = dict::relation(rel.child);
    for (int64_t recno : children) {
        if (cf.getAt(recno) != 0) return fail();
        if (rel.onDelete == RelationRule::Clear) {
            clearField(*chf, cf.buffer());
            if (cf.put() != 0) return fail();
            continue;
        }
        // Copied because the nested cascade may use this same buffer; for the same reason the
        // position is checked again before the remove.
        const std::vector<uint8_t> image(cf.buffer(), cf.buffer() + cf.recordSize());
        // The child's own children go first.
        if (!childRelation.cascadeChildren(ctx, image.data(), failure)) {
            restore();
            return false;
        }
        if (cf.pointer() != recno && cf.getAt(recno) != 0) return fail();
        if (cf.remove() != 0) return fail();
    }
    restore();
    return true;
}

// ---------------------------------------------------------------------------
// Set-up

void setUp() {
    if (gSetUp) return;
    Objects& o = objects();
    // All access objects come first, since each relation object holds a reference to its own. They
    // are passed directly: access() would call setUp() again while the flag is still false.
    for (std::size_t i = 0; i < kFileCount; ++i) o.access[i] = std::make_unique<FileAccess>(FileId(i));
    for (std::size_t i = 0; i < kFileCount; ++i) o.relations[i] = std::make_unique<RelationObject>(*o.access[i]);
    gSetUp = true;
}

void tearDown() {
    if (!gSetUp) return;
    Objects& o = objects();
    // The relation object goes before the access object it refers to.
    for (std::size_t i = kFileCount; i-- > 0;) {
        o.relations[i].reset();
        o.access[i].reset();  // closes the file wherever it is still open
    }
    gSetUp = false;
}

bool isSetUp() { return gSetUp; }

// Sets everything up on first use, and again if called after tearDown(). References from before a
// tearDown() are no longer valid.
FileAccess& access(FileId id) {
    if (!gSetUp) setUp();
    return *objects().access[std::size_t(id)];
}

RelationObject& relation(FileId id) {
    if (!gSetUp) setUp();
    return *objects().relations[std::size_t(id)];
}

}  // namespace norvala::dict
