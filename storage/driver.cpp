// The driver's entry point: the steps every call goes through (handle,
// sticky internal errors, the platform's state checks, the error trap, the
// trace line, the commit rule, state bits and string results), and the
// record, sequence, hold and lock operations.
#include "storage/driver.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "storage/definition.h"
#include "storage/driver_handle.h"
#include "storage/driver_holds.h"
#include "storage/driver_internal.h"
#include "storage/error_text.h"
#include "storage/errors.h"
#include "storage/options.h"
#include "storage/txn_physical.h"

namespace norvala::storage {

namespace {

FileSystem* gFileSystem = nullptr;

// Codes that rebuild a handle whose table the platform shows as not open.
bool rebuildsClosedHandle(int code) {
    switch (code) {
        case op::BUILDfile: case op::BUILDkey: case op::CLOSE: case op::COPY: case op::CREATE:
        case op::NAME: case op::OPEN: case op::REMOVE: case op::RENAME: case op::SHARE:
        case op::SEND: case op::SET_PROPERTY: case op::BLOB_GET_PROP: case op::SETPROPERTYkey:
        case 88: case 89: case 90:
            return true;
        default:
            return false;
    }
}

// How many string arguments an operation takes from the string stack.
int stringArgCount(int code) {
    switch (code) {
        case op::COPY: case op::RENAME: case op::BUILDdyn: case op::SEND: case op::RESETfile:
        case op::RESETkey: case op::REGETfile: case op::REGETkey: case op::SET_PROPERTY:
        case op::BLOB_TAKE: case op::BLOB_GET_PROP: case op::SETPROPERTYkey:
            return 1;
        case op::BUILDdynfilter:
            return 2;
        default:
            return 0;
    }
}

// Operations that push a string result.
bool pushesString(int code) {
    switch (code) {
        case op::NAME: case op::SEND: case op::POSITIONfile: case op::POSITIONkey:
        case op::GET_PROPERTY: case op::BLOB_SET_PROP: case op::GETPROPERTYkey: case op::BLOB_YIELD:
            return true;
        default:
            return false;
    }
}

// Operations with a key argument (for the trace line).
bool takesKey(int code) {
    switch (code) {
        case op::BUILDdyn: case op::BUILDkey: case op::GETfilekey: case op::GETkeyptr:
        case op::POINTERkey: case op::RECORDSkey: case op::BUILDdynfilter: case op::SETfilekey:
        case op::SETkey: case op::SETkeykey: case op::SETkeyptr: case op::SETkeykeyptr:
        case op::DUPLICATEkey: case op::POSITIONkey: case op::RESETkey: case op::REGETkey:
        case op::SETPROPERTYkey: case op::GETPROPERTYkey:
            return true;
        default:
            return false;
    }
}

// Operations the driver serves while no table is open in the handle.
bool worksWithoutOpenTable(int code) {
    switch (code) {
        case op::BUILDfile: case op::BUILDdyn: case op::BUILDkey: case op::BUILDdynfilter:
        case op::CLOSE: case op::COPY: case op::CREATE: case op::NAME: case op::OPEN: case op::SHARE:
        case op::REMOVE: case op::RENAME: case op::SEND: case op::SET_PROPERTY: case op::GET_PROPERTY:
        case op::GETPROPERTYkey: case op::SETPROPERTYkey: case op::CLEAR: case op::COMMIT:
        case op::ROLLBACK: case op::STREAM: case op::FLUSH: case op::Internal: case op::INVIEW:
        case op::ENDVIEW: case op::BUILDevent: case op::HOLDfile: case op::HOLDfilesec: case op::WATCH:
        case op::NOMEMO: case op::RELEASE: case op::BLOB_SIZE: case op::BLOB_YIELD: case op::BLOB_TAKE:
        case op::BLOB_GET_PROP: case op::BLOB_SET_PROP:
            return true;
        default:
            return false;
    }
}

// Reads whose success makes a current record.
bool isRead(int code) {
    switch (code) {
        case op::GETfilekey: case op::GETfileptr: case op::GETkeyptr: case op::NEXT: case op::PREVIOUS:
        case op::REGETfile: case op::REGETkey:
            return true;
        default:
            return false;
    }
}

// Operations after which every BLOB's touched flag is cleared, and whose
// record contents the trace details show.
bool isRecordOperation(int code) {
    return isRead(code) || code == op::ADD || code == op::APPEND || code == op::DELETE || code == op::PUT ||
           code == op::PUTfileptr;
}

unsigned long threadNumber() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

}  // namespace

// ---------------------------------------------------------------------------
// File object

FileObject::FileObject() = default;

FileObject::~FileObject() {
    if (handle_ && handle_->table) {
        // The platform drops the file object: close what is still open.
        try {
            driver_detail::closeTable(*this, *handle_);
        } catch (...) {
            // Nothing may leave a destructor; the file's last commit stands.
        }
    }
}

void FileObject::HandleDeleter::operator()(TableHandle* h) const { delete h; }

std::string FileObject::popString() {
    if (strings_.empty()) return {};
    std::string s = std::move(strings_.back());
    strings_.pop_back();
    return s;
}

MemoSet* FileObject::memos() {
    if (!handle_ || !handle_->table) return nullptr;
    return &handle_->table->memos();
}

TableHandle::~TableHandle() = default;

void setDriverFileSystem(FileSystem* fs) {
    gFileSystem = fs;
    txnUseFileSystem(fs);
}

FileSystem* driverFileSystem() { return gFileSystem; }

// ---------------------------------------------------------------------------
// The entry point

namespace driver_detail {

FileSystem* fsOf(const FileObject& f) { return f.fileSystem ? f.fileSystem : gFileSystem; }

// Builds the table handle from the file object's declaration.
int buildHandle(FileObject& f, std::unique_ptr<TableHandle>& out) {
    auto h = std::make_unique<TableHandle>();
    const auto& fixedName = DriverAccess::fixedName(f);
    const auto& fixedOwner = DriverAccess::fixedOwner(f);
    const auto& fixedOptions = DriverAccess::fixedOptions(f);
    h->fullName = fixedName ? *fixedName : f.name;
    h->owner = fixedOwner ? *fixedOwner : f.owner;
    h->options = fixedOptions ? *fixedOptions : f.driverOptions;
    h->attributes = f.attributes;
    h->def = f.layout;
    if (h->def.recordSize > 0 || !h->def.fields.empty()) {
        if (int e = validateLayout(h->def)) return e;
        f.record.resize(h->def.recordSize);
    }
    h->trace.setFileSystem(nullptr);
    h->trace.configure(currentTraceSettings(), (h->attributes & file_attr::Encrypt) != 0, h->options);
    if (std::string note = applyCacheSizeSettingOnce(); !note.empty() && h->trace.on()) h->trace.append(note);
    out = std::move(h);
    return 0;
}

// Closes the handle's table (CLOSE, and the platform dropping the object).
int closeTable(FileObject& f, TableHandle& h) {
    if (!h.table) return 0;
    if (f.has(file_state::Building)) {
        // Closed from a build event: the build stops and the table is
        // closed once it has returned.
        h.buildAbandoned = true;
        return 0;
    }
    PhysicalFile& pf = h.table->file();
    HoldTable::process().releaseAll(pf, &h);
    h.heldRecord = 0;
    h.locked = false;
    int rc = 0;
    if (h.sticky) {
        // What the failed operation half did was dropped when it failed, or
        // the file barred from committing it (dropFailedChanges). A table
        // whose operation failed cannot end its transaction (its COMMIT and
        // ROLLBACK answer 90), so the transaction goes with it: every change
        // of it is dropped and its COMMIT reports the failure. Outside a
        // transaction the last user of a barred file drops its changes:
        // nobody is left who could be told.
        if (txnContains(pf))
            txnAbandon(pf);
        else if (pf.useCount() <= 1 && pf.commitRefused())
            h.table->discard();
        h.sticky = 0;
    } else if (txnContains(pf) && pf.useCount() <= 1) {
        // The last table of a file in the transaction: the file stays open
        // with its changes, so that COMMIT makes them durable together with
        // the other files' (or ROLLBACK drops them), and closes then.
        txnKeepOpen(pf);
    } else if (!txnContains(pf)) {
        // Every CLOSE commits and cuts the file at its end of data, also
        // while other handles still use it. The cut waits for nobody: with
        // another station inside the file it is left to a later CLOSE.
        rc = h.table->endOperation();
        if (rc == 0) pf.truncate(false);
    }
    h.dynamic.clear();
    int ce = h.table->close();
    if (rc == 0) rc = ce;
    h.table.reset();
    h.current = 0;
    h.seq = Sequence{};
    f.state &= ~(file_state::Open | file_state::CurrentRecord | file_state::Held | file_state::Locked |
                 file_state::DeniesOthers | file_state::AllowsWrite | file_state::InView);
    return rc;
}

namespace {

// The file's pending state before an operation, to tell what it changed.
struct PendingBefore {
    bool changes = false;
    uint64_t treeVersion = 0;
};

// An operation failed with an internal error: what it did to the file may be
// half made, in the cache that every table handle of the file shares, and
// must never be committed by any of them. When the file held no pending
// change before the operation, dropping the cache puts it back exactly as it
// was; otherwise (changes of a transaction, or of a stream, were pending
// too) the file is barred from committing until its changes are discarded,
// so the next commit of any handle, or the transaction's COMMIT, fails with
// the error instead of making the half-done change durable. An operation
// that changed no entry leaves the pending changes as they were.
void dropFailedChanges(TableHandle& h, const PendingBefore& before, int code) {
    if (!h.table) return;
    PhysicalFile& pf = h.table->file();
    if (!pf.hasChanges()) return;
    if (!before.changes)
        h.table->discard();
    else if (pf.treeVersion() != before.treeVersion)
        pf.refuseCommit(code);
}

}  // namespace

}  // namespace driver_detail

using namespace driver_detail;

namespace {

struct Call {
    FileObject& f;
    TableHandle& h;
    const CallArgs& a;
    int code;
    std::vector<std::string> strings;  // the string arguments, in order
    std::string result;                // the string result
    bool hasResult = false;
};

void setFileError(FileObject& f, int code, int internal, bool nameKnown);

// The platform's checks of an operation against its state bits.
int platformCheck(const Call& c) {
    const FileObject& f = c.f;
    if (f.has(file_state::Building) && c.code != op::NAME && c.code != op::CLOSE && c.code != op::BUILDevent)
        return 92;  // BUILD In Progress
    bool open = f.has(file_state::Open);
    if (!open && !worksWithoutOpenTable(c.code)) return err::FileNotOpen;
    if (open && (c.code == op::OPEN || c.code == op::SHARE || c.code == op::CREATE || c.code == op::REMOVE ||
                 c.code == op::RENAME))
        return 52;  // File Already Open
    if (c.code == op::EMPTY && !f.has(file_state::DeniesOthers)) return 63;  // Exclusive Access Required
    return 0;
}

}  // namespace

int32_t driverCall(int code, FileObject& f, const CallArgs& args) {
    // Recovery of an interrupted multi-file commit must ask the control
    // files from the first file this process opens on.
    static const bool checkInstalled = [] {
        txnInstallRecoveryCheck();
        return true;
    }();
    (void)checkInstalled;
    // Step 1.1: QUERY_VIEW answers at once.
    if (code == op::QUERY_VIEW) {
        f.error_ = 0;
        return 0;
    }
    try {
        // Step 1.2: a handle whose table the platform shows as closed is rebuilt.
        if (f.handle_ && rebuildsClosedHandle(code) && !f.has(file_state::Open)) {
            if (f.handle_->table) closeTable(f, *f.handle_);
            f.handle_.reset();
        }
        // Step 1.3: string arguments.
        std::vector<std::string> strings(stringArgCount(code));
        for (size_t i = strings.size(); i-- > 0;) strings[i] = f.popString();

        // Step 1.4: build the handle.
        if (!f.handle_) {
            std::unique_ptr<TableHandle> h;
            int e = buildHandle(f, h);
            if (e != 0) {
                f.error_ = e;
                f.fileErrorCode_.clear();
                f.fileErrorMessage_.clear();
                if (pushesString(code)) f.pushString("");
                return (code == op::BOF || code == op::EOF_) ? 1 : 0;
            }
            f.handle_.reset(h.release());
        }
        TableHandle& h = *f.handle_;
        Call c{f, h, args, code, std::move(strings), {}, false};
        // The program may have resized its buffer: never read or write past it.
        const size_t need = h.table ? h.table->def().recordSize : h.def.recordSize;
        if (f.record.size() < need) f.record.resize(need);

        // Step 1.5: the start time for the trace.
        const auto start = std::chrono::steady_clock::now();

        // Step 1.6: pre-check.
        int e = 0;
        int32_t r = 0;
        bool ran = false;
        if (h.sticky && code != op::CLOSE && code != op::NAME) {
            e = err::FileSystemError;
        } else if ((e = platformCheck(c)) == 0) {
            // Step 1.7: run the operation; internal errors become sticky.
            ran = true;
            h.ruleApplied = false;
            PendingBefore before;
            if (h.table) before = {h.table->file().hasChanges(), h.table->file().treeVersion()};
            e = runOperation(c.f, c.h, c.code, c.a, c.strings, c.result, c.hasResult, &r);
            if (isInternalError(e)) {
                h.sticky = e;
                dropFailedChanges(h, before, e);
                e = err::FileSystemError;
            }
        }
        int internal = (e == err::FileSystemError) ? h.sticky : 0;

        // Step 1.8: the trace line.
        if (h.trace.on() && code != 87 && code != op::Internal) traceCall(f, h, code, args, e, start);

        // Step 1.9: the commit rule (not after an internal error).
        if (ran && h.table && !h.sticky && code != op::CLOSE && !h.ruleApplied) {
            int ce = applyCommitRule(f, h, code == op::FLUSH);
            if (isInternalError(ce)) {
                h.sticky = ce;
                internal = ce;
                if (e == 0) e = err::FileSystemError;
            } else if (e == 0) {
                e = ce;
            }
        }
        if (ran && h.table && isRecordOperation(code)) h.table->memos().clearTouched();

        // Step 1.10: state bits.
        updateStateBits(f, h, code, e);

        // Step 1.11: the string result.
        if (pushesString(code)) f.pushString(c.hasResult ? c.result : std::string());

        // Step 1.12: the result code.
        h.lastResult = e;
        setFileError(f, e, internal, !h.fullName.empty());
        if (h.discardMe) {
            if (h.table) closeTable(f, h);
            f.handle_.reset();
        }
        if (e != 0 && (code == op::BOF || code == op::EOF_)) return 1;
        return r;
    } catch (const std::bad_alloc&) {
        f.error_ = err::InsufficientMemory;
        f.fileErrorCode_.clear();
        f.fileErrorMessage_.clear();
        return 0;
    } catch (...) {
        // No exception crosses the entry point.
        f.error_ = err::FileSystemError;
        f.fileErrorCode_ = "0";
        f.fileErrorMessage_ = kDriverErrorMessage;
        return 0;
    }
}

namespace {

void setFileError(FileObject& f, int code, int internal, bool nameKnown) {
    DriverAccess::setError(f, code, internal, nameKnown);
}

}  // namespace

void DriverAccess::setError(FileObject& f, int code, int internal, bool nameKnown) {
    f.error_ = code == -1 ? 0 : code;
    if (code == err::FileSystemError) {
        f.fileErrorCode_ = std::to_string(internal);
        f.fileErrorMessage_ = internalErrorMessage(nameKnown);
    } else {
        f.fileErrorCode_.clear();
        f.fileErrorMessage_.clear();
    }
}

namespace driver_detail {

int applyCommitRule(FileObject& f, TableHandle& h, bool flush) {
    if (!h.table) return 0;
    bool building = f.has(file_state::Building);
    if (!flush && (building || (f.has(file_state::Stream) && h.table->file().dirtyPageCount() < 40 &&
                                h.deferred < 5000))) {
        ++h.deferred;
        return 0;
    }
    h.deferred = 0;
    return h.table->endOperation();
}

void updateStateBits(FileObject& f, TableHandle& h, int code, int e) {
    auto set = [&](uint32_t bit, bool on) {
        if (on)
            f.state |= bit;
        else
            f.state &= ~bit;
    };
    if (isRead(code)) set(file_state::CurrentRecord, e == 0 && h.current != 0);
    if ((code == op::ADD || code == op::APPEND) && e == 0) set(file_state::CurrentRecord, true);
    if (code == op::DELETE && e == 0) set(file_state::CurrentRecord, false);
    if (code == op::PUTfileptr && e == 0) set(file_state::CurrentRecord, h.current != 0);
    set(file_state::Held, h.heldRecord != 0);
    set(file_state::Locked, h.locked);
    set(file_state::InView, h.inView);
    if (code == op::STREAM && e == 0) set(file_state::Stream, true);
    if (code == op::FLUSH) set(file_state::Stream, false);
    if (code == op::LOGOUT && e == 0) set(file_state::Logout, true);
    if (code == op::COMMIT || code == op::ROLLBACK) set(file_state::Logout, false);
    if (!h.table) {
        set(file_state::Open, false);
        set(file_state::CurrentRecord, false);
    }
}

void traceCall(FileObject& f, TableHandle& h, int code, const CallArgs& a, int e,
               std::chrono::steady_clock::time_point start) {
    if (h.trace.detailsAllowed() && h.trace.takeDeclarationDue()) {
        TraceDeclaration d;
        d.options = h.options;
        d.ownerSet = !h.owner.empty();
        d.fullName = h.table ? h.table->name().fullName() : h.fullName;
        d.create = (h.attributes & file_attr::Create) != 0;
        d.encrypt = (h.attributes & file_attr::Encrypt) != 0;
        d.reclaim = (h.attributes & file_attr::Reclaim) != 0;
        d.thread = (h.attributes & file_attr::Thread) != 0;
        h.trace.appendLines(traceDeclarationLines(d, h.table ? h.table->def() : h.def));
    }
    const TableDef& def = h.table ? h.table->def() : h.def;
    std::string keyName;
    int keyNumber = 0;
    if (takesKey(code) && a.key >= 1 && size_t(a.key) <= def.keys.size()) {
        const KeyDef& k = def.keys[a.key - 1];
        keyName = k.name.empty() ? k.label : k.name;
        keyNumber = a.key;
    }
    std::string full = h.table ? h.table->name().fullName() : h.fullName;
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::string msg = e == err::FileSystemError ? internalErrorMessage(!h.fullName.empty()) : "";
    h.trace.append(traceLine(operationName(code), full, keyName, keyNumber, threadNumber(), e, msg, micros));
    if (!h.trace.detailsAllowed() || e != 0) return;
    if (isRecordOperation(code) && h.table && f.record.size() >= def.recordSize) {
        std::vector<std::string> memoTexts;
        MemoSet& m = h.table->memos();
        for (size_t i = 0; i < m.count(); ++i) memoTexts.push_back(m.def(i).isBlob() ? std::string() : m.memo(i));
        h.trace.appendLines(traceRecordLines(def, f.record.data(), f.record.size(), memoTexts));
    }
    if ((code == op::SETkeykey || code == op::SETkeykeyptr) && keyNumber > 0)
        h.trace.appendLines(traceKeyLines(def, def.keys[keyNumber - 1], f.record.data(), f.record.size()));
}

}  // namespace driver_detail

}  // namespace norvala::storage
