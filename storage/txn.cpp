#include "storage/txn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/options.h"

namespace norvala::storage {
namespace {

bool sameName(const std::string& a, const std::string& b) { return equalsIgnoringAsciiCase(a, b); }

uint32_t systemSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

Bytes nameWithZero(const std::string& name) {
    Bytes b(name);
    b.push_back('\0');
    return b;
}

bool retryable(int e) { return e == err::AccessDenied || e == EACCES || e == EAGAIN; }

// Pause between two attempts at a control file another process holds; the
// attempts go on as long as the data file's lock wait allows.
constexpr auto kControlFilePause = std::chrono::milliseconds(1);

}  // namespace

std::string defaultControlFileName(const std::string& dataFilePath) {
    size_t p = dataFilePath.find_last_of("/\\");
    if (p == std::string::npos) return kDefaultControlFile;
    return dataFilePath.substr(0, p + 1) + kDefaultControlFile;
}

Bytes encodePendingMarker(uint32_t number, const std::string& controlFile) {
    return entry_keys::pendingCommitPayload(number, controlFile);
}

bool decodePendingMarker(const Bytes& payload, uint32_t* number, std::string* controlFile) {
    return entry_keys::parsePendingCommitPayload(payload, number, controlFile);
}

Bytes controlFileKey(uint32_t number) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    return b;
}

TransactionList& TransactionList::process() {
    static TransactionList list;
    return list;
}

std::string TransactionList::setExplicitControlFile(const std::string& name) {
    previousExplicit_ = explicit_;
    explicit_ = name;
    return previousExplicit_;
}

bool TransactionList::contains(const TxnFile& f) const {
    return std::find(files_.begin(), files_.end(), &f) != files_.end();
}

int TransactionList::join(TxnFile& file) {
    if (controlFiles_.size() >= kMaxControlFiles) return ierr::TooManyControlFiles;
    if (files_.empty()) abandoned_ = false;
    if (!contains(file)) files_.insert(files_.begin(), &file);
    if (explicit_.empty()) {
        std::string name = defaultControlFileName(file.txnPath());
        bool listed = std::any_of(controlFiles_.begin(), controlFiles_.end(),
                                  [&](const std::string& n) { return sameName(n, name); });
        if (!listed) controlFiles_.push_back(name);
    }
    file.setInTransaction(true);
    return file.beginTxnWriting();
}

void TransactionList::forget(TxnFile& f) {
    auto it = std::find(files_.begin(), files_.end(), &f);
    if (it == files_.end()) return;
    f.setInTransaction(false);
    f.discardChanges();
    files_.erase(it);
    if (files_.empty()) clear();
}

void TransactionList::leave(TxnFile& f) {
    auto it = std::find(files_.begin(), files_.end(), &f);
    if (it == files_.end()) return;
    f.setInTransaction(false);
    files_.erase(it);
    if (files_.empty()) clear();
}

void TransactionList::clear() {
    for (TxnFile* f : files_) {
        f->setInTransaction(false);
        f->discardChanges();
    }
    files_.clear();
    controlFiles_.clear();
}

int TransactionList::commit() {
    if (abandoned_) {
        abandoned_ = false;
        clear();
        return err::FileSystemError;
    }
    std::vector<TxnFile*> changed;
    for (TxnFile* f : files_)
        if (f->hasChanges()) changed.push_back(f);
    int rc = 0;
    if (changed.size() == 1) {
        rc = changed.front()->commitAlone();
    } else if (changed.size() > 1) {
        rc = multiFileCommit(changed);
    }
    clear();
    return rc;
}

void TransactionList::rollback() {
    abandoned_ = false;
    clear();
}

void TransactionList::abandon(TxnFile& f) {
    if (!contains(f)) return;
    clear();
    abandoned_ = true;
}

int TransactionList::multiFileCommit(const std::vector<TxnFile*>& changed) {
    if (!opener_) return err::FileNotFound;
    std::vector<std::string> names;
    if (!explicit_.empty())
        names.push_back(explicit_);
    else
        names = controlFiles_;
    if (names.empty()) return err::FileNotFound;
    const Bytes secondaryPayload = nameWithZero(names.front());

    uint32_t number = clock_ ? clock_() : systemSeconds();
    if (lastNumber_ != 0 && number <= lastNumber_) number = lastNumber_ + 1;

    // Step 2: register the number in every control file, skipping numbers
    // that another transaction has in flight.
    std::vector<std::unique_ptr<ControlFile>> open;
    auto unregister = [&] {
        // A number left behind would only be skipped later; take it out.
        for (auto& cf : open)
            if (cf->erase(number) == 0) cf->commit();
        open.clear();
    };
    for (;;) {
        bool taken = false;
        for (size_t i = 0; i < names.size(); ++i) {
            int e = 0;
            auto cf = opener_(names[i], false, &e);
            if (!cf) {
                unregister();
                return e ? e : err::FileNotFound;
            }
            bool found = false;
            Bytes payload;
            if ((e = cf->lookup(number, &found, &payload)) != 0) {
                unregister();
                return e;
            }
            if (found) {
                taken = true;
                break;
            }
            e = cf->insert(number, i == 0 ? Bytes() : secondaryPayload);
            if (e == 0) e = cf->commit();
            if (e != 0) {
                open.push_back(std::move(cf));
                unregister();
                return e;
            }
            open.push_back(std::move(cf));
        }
        if (!taken) break;
        unregister();
        ++number;
    }
    lastNumber_ = number;

    // Step 3: mark and prepare every changed file, most recently joined first.
    const std::string stored = explicit_.empty() ? std::string(kControlFileSentinel) : explicit_;
    const Bytes marker = encodePendingMarker(number, stored);
    int rc = 0;
    std::vector<TxnFile*> prepared;
    for (TxnFile* f : changed) {
        rc = f->putPendingMarker(marker);
        if (rc == 0) rc = f->prepareCommit();
        if (rc != 0) break;
        prepared.push_back(f);
    }
    if (rc != 0) {
        for (TxnFile* f : prepared) f->abandonPrepared();
        unregister();
        return rc;
    }

    // Step 4: the global commit point is the deletion from the primary.
    int e = open.front()->erase(number);
    if (e == 0) e = open.front()->commit();
    if (e != 0) {
        // Not committed: the prepared files roll back at their next access.
        open.clear();
        return e;
    }
    for (size_t i = 1; i < open.size(); ++i) {
        // Past the commit point an entry left in a secondary names the
        // primary, which no longer holds the number: it reads as committed.
        if (open[i]->erase(number) == 0) open[i]->commit();
    }
    open.clear();

    // Step 6: put the prepared pages in place. A file that fails here is
    // completed by recovery (its number is gone), but the disk error is
    // still reported.
    for (TxnFile* f : prepared) {
        int fe = f->finishCommit();
        if (fe != 0 && rc == 0) rc = fe;
    }
    return rc;
}

int txnCheckRecovery(const std::string& dataFilePath, const Bytes* markerPayload, const ControlFileOpener& opener,
                     bool* forward, int lockWaitMs) {
    *forward = true;
    if (!markerPayload) return 0;
    *forward = false;
    uint32_t number = 0;
    std::string name;
    if (!decodePendingMarker(*markerPayload, &number, &name)) return 0;
    if (name.empty() || sameName(name, kControlFileSentinel)) name = defaultControlFileName(dataFilePath);
    if (!opener) return 0;

    // 0 with *found, or the error that keeps the control file from
    // answering. A missing control file answers too: it holds nothing.
    auto lookup = [&](const std::string& path, bool* found, bool* missing, Bytes* payload) -> int {
        const auto start = std::chrono::steady_clock::now();
        *missing = false;
        for (;;) {
            int e = 0;
            auto cf = opener(path, true, &e);
            if (cf) e = cf->lookup(number, found, payload);
            if (e == 0) return 0;
            if (!cf && e == err::FileNotFound) {
                *missing = true;
                return 0;
            }
            if (!retryable(e) || lockWaitMs == 0) return e;
            if (lockWaitMs > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(lockWaitMs))
                return e;
            std::this_thread::sleep_for(kControlFilePause);
        }
    };
    bool found = false, missing = false;
    Bytes payload;
    if (int e = lookup(name, &found, &missing, &payload)) return e;
    if (missing) return 0;  // roll back
    if (!found) {
        *forward = true;
        return 0;
    }
    // Held by a secondary control file: the primary decides.
    size_t zero = payload.find('\0');
    if (payload.empty() || zero == Bytes::npos || zero == 0) return 0;
    std::string primary = payload.substr(0, zero);
    bool inPrimary = false;
    Bytes ignored;
    if (int e = lookup(primary, &inPrimary, &missing, &ignored)) return e;
    *forward = !missing && !inPrimary;
    return 0;
}

}  // namespace norvala::storage
