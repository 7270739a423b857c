/*
 * Connects the process's transaction list to the engine's PhysicalFiles. A joining file gets an
 * adapter, kept in a map under the file's address, and the list works on the file through a plain
 * pointer to that adapter. The free functions find the adapter, call the list and then drop the
 * adapters that the list no longer holds; in the other order the list would be left with dangling
 * pointers. Control files are opened as PhysicalFiles too, on the file system held in the shared
 * state, both for the commit and for the recovery check.
 */
#include "storage/txn_physical.h"

#include <map>
#include <memory>
#include <optional>

#include "storage/physical_file.h"

namespace norvala::storage {
namespace {

const std::string kMarkerKey("\xFF", 1);

class PhysicalTxnFile final : public TxnFile {
public:
    explicit PhysicalTxnFile(PhysicalFile& f) : f_(f) {}
    // The file's use taken by keepOpen ends with the transaction.
    ~PhysicalTxnFile() override {
        if (kept_) f_.close();
    }
    // Takes one extra use of the file at most, however often it is called, so that the single
    // close in the destructor balances it.
    void keepOpen() {
        if (kept_) return;
        f_.retain();
        kept_ = true;
    }
    const std::string& txnPath() const override { return f_.name(); }
    void setInTransaction(bool on) override { f_.setInTransaction(on); }
    int beginTxnWriting() override { return f_.writing() ? 0 : f_.beginWriting(); }
    bool hasChanges() const override { return f_.hasChanges(); }
    // The in-transaction flag suppresses the file's end-of-writing commits, so it is cleared
    // before the file commits on its own.
    int commitAlone() override {
        f_.setInTransaction(false);
        return f_.commit();
    }
    // An earlier marker is removed before the insert, so that one entry with this key remains and
    // it carries the new payload.
    int putPendingMarker(const Bytes& payload) override {
        std::optional<Entry> old;
        if (int e = f_.findExact(kMarkerKey, old)) return e;
        if (old)
            if (int e = f_.remove(kMarkerKey)) return e;
        return f_.insert(Entry{kMarkerKey, payload});
    }
    int prepareCommit() override { return f_.prepareCommit(); }
    int finishCommit() override { return f_.finishCommit(); }
    // With nothing prepared the call succeeds without touching the file, so it can be made
    // whatever phase the file has reached.
    int abandonPrepared() override { return f_.prepared() ? f_.abortCommit() : 0; }
    void discardChanges() override { f_.discard(); }

private:
    PhysicalFile& f_;
    bool kept_ = false;
};

class PhysicalControlFile final : public ControlFile {
public:
    explicit PhysicalControlFile(PhysicalFile* f) : f_(f) {}
    // Discarding before the close drops inserts and erases that were not committed, for instance
    // after a later step failed.
    ~PhysicalControlFile() override {
        f_->discard();
        f_->close();
    }
    int lookup(uint32_t number, bool* found, Bytes* payload) override {
        std::optional<Entry> e;
        int rc = f_->findExact(controlFileKey(number), e);
        // Outside writing, the span ends before the error is checked, so a failed lookup does not
        // keep it open either.
        if (!f_->writing()) f_->endSpan();
        if (rc) return rc;
        *found = e.has_value();
        if (e) *payload = e->payload;
        return 0;
    }
    int insert(uint32_t number, const Bytes& payload) override {
        if (int rc = writing()) return rc;
        return f_->insert(Entry{controlFileKey(number), payload});
    }
    int erase(uint32_t number) override {
        if (int rc = writing()) return rc;
        return f_->remove(controlFileKey(number));
    }
    int commit() override { return f_->endWriting(); }

private:
    // Writing begins with the first insert or erase and goes on until commit ends it, so several
    // changes can share one commit.
    int writing() { return f_->writing() ? 0 : f_->beginWriting(); }
    PhysicalFile* f_;
};

struct TxnState {
    FileSystem* fs = nullptr;
    std::map<const PhysicalFile*, std::unique_ptr<PhysicalTxnFile>> adapters;
    bool checkInstalled = false;
};

TxnState& state() {
    static TxnState s;
    return s;
}

TransactionList& list() {
    TransactionList& l = TransactionList::process();
    static bool wired = false;
    if (!wired) {
        wired = true;
        // The file system is looked up at each call instead of being captured, so a later
        // txnUseFileSystem also takes effect for the list, although the opener is installed once.
        l.setControlFileOpener([](const std::string& path, bool readOnly, int* error) {
            return physicalControlFileOpener(state().fs)(path, readOnly, error);
        });
    }
    return l;
}

// Adapters live while their file is in the transaction.
void dropUnlisted() {
    auto& a = state().adapters;
    // Erasing an adapter whose file was kept open also closes that file.
    for (auto it = a.begin(); it != a.end();)
        it = list().contains(*it->second) ? std::next(it) : a.erase(it);
}

}  // namespace

ControlFileOpener physicalControlFileOpener(FileSystem* fs) {
    return [fs](const std::string& path, bool readOnly, int* error) -> std::unique_ptr<ControlFile> {
        // A read-only open lacks Create, so a missing control file is reported as an error and not
        // made anew.
        uint32_t mode = readOnly ? (open_mode::ReadOnly | open_mode::DenyNone)
                                 : (open_mode::ReadWrite | open_mode::DenyNone | open_mode::Create);
        PhysicalFile* f = nullptr;
        int rc = PhysicalFile::open(path, mode, "", &f, fs);
        if (rc != 0 || !f) {
            *error = rc ? rc : 2;
            return nullptr;
        }
        *error = 0;
        return std::make_unique<PhysicalControlFile>(f);
    };
}

void txnInstallRecoveryCheck() {
    state().checkInstalled = true;
    PhysicalFile::setTransactionCheck([](const std::string& fileName, const Entry* marker, int lockWaitMs,
                                         bool* forward) {
        // Null means no marker at all, which is different from a marker with an empty payload.
        const Bytes* payload = marker ? &marker->payload : nullptr;
        return txnCheckRecovery(fileName, payload, physicalControlFileOpener(state().fs), forward, lockWaitMs);
    });
}

void txnUseFileSystem(FileSystem* fs) {
    state().fs = fs;
    txnInstallRecoveryCheck();
}

int txnJoin(PhysicalFile& file) {
    if (!state().checkInstalled) txnInstallRecoveryCheck();
    auto& a = state().adapters[&file];
    if (!a) a = std::make_unique<PhysicalTxnFile>(file);
    // If the join fails and the file is not listed, dropUnlisted removes the adapter just made.
    int rc = list().join(*a);
    dropUnlisted();
    return rc;
}

bool txnContains(const PhysicalFile& file) {
    auto it = state().adapters.find(&file);
    return it != state().adapters.end() && list().contains(*it->second);
}

int txnCommit() {
    int rc = list().commit();
    dropUnlisted();
    return rc;
}

void txnRollback() {
    list().rollback();
    dropUnlisted();
}

void txnAbandon(PhysicalFile& file) {
    auto it = state().adapters.find(&file);
    if (it == state().adapters.end()) return;
    list().abandon(*it->second);
    dropUnlisted();
}

void txnKeepOpen(PhysicalFile& file) {
    auto it = state().adapters.find(&file);
    // A file outside the transaction gets no extra use, since no COMMIT or ROLLBACK would end it.
    if (it == state().adapters.end() || !list().contains(*it->second)) return;
    it->second->keepOpen();
}

void txnLeave(PhysicalFile& file) {
    auto it = state().adapters.find(&file);
    if (it == state().adapters.end()) return;
    list().leave(*it->second);
    dropUnlisted();
}

}  // namespace norvala::storage
