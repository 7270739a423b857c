#pragma once
// Transactions over several data files: the process-wide transaction list,
// the control files that hold the numbers of the transactions in flight, the
// pending-commit marker in each data file, the multi-file commit, the
// rollback, and the check that recovery makes against the control files.
//
// A control file is a data file of its own whose tree holds one entry per
// transaction in flight: key the transaction number (u32 little-endian),
// empty payload. Deleting the number from every control file is the global
// commit point of a multi-file commit.
//
// When one transaction uses several control files (data files in several
// directories), the first of them is its primary: the entries in the others
// carry the primary's name (with a terminating zero) as their payload, and
// the number is deleted from the primary first. That deletion is the one
// global commit point, so recovery of a file whose own control file still
// holds the number asks the primary, and every file of the transaction
// rolls the same way whatever moment the power was lost.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/entry.h"

namespace norvala::storage {

// What a transaction needs of a data file. The file layer's PhysicalFile
// provides it (txn_physical.h); tests may provide their own.
class TxnFile {
public:
    virtual ~TxnFile() = default;
    // The file's name as opened (its directory holds the default control file).
    virtual const std::string& txnPath() const = 0;
    // While set, the file's end-of-writing commits are suppressed.
    virtual void setInTransaction(bool on) = 0;
    virtual int beginTxnWriting() = 0;
    virtual bool hasChanges() const = 0;
    // Both phases of the file's own commit.
    virtual int commitAlone() = 0;
    // Replaces the pending-commit marker (key 0xFF) with the payload given.
    virtual int putPendingMarker(const Bytes& payload) = 0;
    // Phase 1, up to and including the commit point.
    virtual int prepareCommit() = 0;
    // Phase 2: puts the prepared pages in place and re-stamps the header.
    virtual int finishCommit() = 0;
    // Re-stamps the header, throwing a prepared commit area away.
    virtual int abandonPrepared() = 0;
    // Discards every uncommitted change with the cache; the next access
    // span reads the header again.
    virtual void discardChanges() = 0;
};

// An open control file.
class ControlFile {
public:
    virtual ~ControlFile() = default;
    // Looks the number up; *payload receives its entry's payload.
    virtual int lookup(uint32_t number, bool* found, Bytes* payload) = 0;
    virtual int insert(uint32_t number, const Bytes& payload) = 0;
    virtual int erase(uint32_t number) = 0;
    virtual int commit() = 0;
};

// Opens control files (shared; created when missing unless readOnly). On
// failure returns null and sets *error.
using ControlFileOpener =
    std::function<std::unique_ptr<ControlFile>(const std::string& path, bool readOnly, int* error)>;

inline constexpr const char* kDefaultControlFile = "quillbay.tcf";
// Stored in a marker when no explicit control file name was set: stands for
// the default control file in the data file's own directory.
inline constexpr const char* kControlFileSentinel = "C:\\quilLbaY.TCF";
inline constexpr size_t kMaxControlFiles = 100;

// The default control file of a data file: "quillbay.tcf" in the directory
// of the name as opened (up to its last '/' or '\'); without one, the
// current directory.
std::string defaultControlFileName(const std::string& dataFilePath);

// Pending-commit marker payload: number (u32 LE) and the name with a NUL.
Bytes encodePendingMarker(uint32_t number, const std::string& controlFile);
// False when the payload is too short or has no terminating zero.
bool decodePendingMarker(const Bytes& payload, uint32_t* number, std::string* controlFile);
// Key of a transaction number in a control file.
Bytes controlFileKey(uint32_t number);

class TransactionList {
public:
    static TransactionList& process();

    // The explicit control file name ("TCF=" of SEND); empty for none.
    const std::string& explicitControlFile() const { return explicit_; }
    // Sets it (empty removes it) and returns the name before the change.
    std::string setExplicitControlFile(const std::string& name);

    // LOGOUT of one table: adds its file (once, most recent first) and its
    // default control file name (unless an equal one is listed, compared
    // without regard to case); then begins writing on the file. Joining
    // while 100 control file names are listed is internal error 2183.
    int join(TxnFile& file);

    // COMMIT: none, one or several files with changes. The list is cleared
    // in every case; changes still held are discarded.
    int commit();
    // ROLLBACK: every file's changes are discarded.
    void rollback();

    bool active() const { return !files_.empty(); }
    bool contains(const TxnFile& f) const;
    // A file that is closed leaves the list without its changes.
    void forget(TxnFile& f);
    // A file of the transaction lost its changes to an internal error: the
    // transaction can no longer make all its files durable together, so
    // every file's changes are discarded, the list is cleared, and the next
    // COMMIT reports error 90 instead of committing nothing as if all were
    // well. The next transaction begins afresh.
    void abandon(TxnFile& f);
    bool abandoned() const { return abandoned_; }
    // The file leaves the transaction keeping its changes, which its own
    // commits then make durable.
    void leave(TxnFile& f);
    const std::vector<TxnFile*>& files() const { return files_; }
    const std::vector<std::string>& controlFiles() const { return controlFiles_; }

    void setControlFileOpener(ControlFileOpener opener) { opener_ = std::move(opener); }
    // The clock behind transaction numbers (seconds); tests may fix it.
    void setClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
    // The number the last multi-file commit used (0 before any).
    uint32_t lastNumber() const { return lastNumber_; }

private:
    int multiFileCommit(const std::vector<TxnFile*>& changed);
    void clear();

    std::vector<TxnFile*> files_;
    std::vector<std::string> controlFiles_;
    std::string explicit_;
    std::string previousExplicit_;
    ControlFileOpener opener_;
    std::function<uint32_t()> clock_;
    uint32_t lastNumber_ = 0;
    bool abandoned_ = false;
};

// The check recovery makes for a data file with a pending commit area:
// returns 0 with *forward set (true to roll forward), or the error that kept
// a control file from answering, in which case nothing is decided: the
// recovery changes nothing and a later access asks again. markerPayload is
// the payload of the pending-commit marker in the committed state, or null
// without one. A control file that another process holds (access denied) is
// tried again as long as lockWaitMs allows (-1 until it answers, 0 once, n
// about n milliseconds). A missing control file makes the file roll back.
int txnCheckRecovery(const std::string& dataFilePath, const Bytes* markerPayload, const ControlFileOpener& opener,
                     bool* forward, int lockWaitMs = -1);

}  // namespace norvala::storage
