#pragma once
// An in-memory file system for the crash, fault and damage tests.
//
// Every file keeps two states: what a reader sees now, and what has been
// made durable by a sync. Every change (write, truncate, sync, create,
// remove, rename, directory sync) gets a number, counted from 1 across the
// whole file system, so a test can aim a fault at "the 17th operation":
//
//  - fail a chosen operation once or from then on, with a chosen errno;
//  - fail reads;
//  - lose power after the Nth operation: every later operation fails with
//    EIO, and crash() turns the file system into what a disk would hold
//    after the power loss (unsynced changes vanish, optionally the last write
//    torn at a sector boundary, or a seeded random subset of the unsynced
//    writes surviving). reboot() powers it on again so the engine can reopen
//    the files; handles of the previous boot stay dead.
//
// Durability model: a file's sync is a barrier for that file; the changes
// after it are pending and may survive a crash in any subset (the disk
// reorders them). Names (create, remove, rename) are journalled in order:
// syncDirectory makes every pending name change durable, and at a crash a
// prefix of the pending name changes survives.
//
// Locks behave as open-file-description locks: they belong to the File
// handle, two handles conflict even in one process, a handle replaces its
// own locks on overlap, and closing a handle drops only its own locks. A
// length of 0 locks to the end of all offsets.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/entry.h"
#include "storage/file.h"

namespace norvala::storage {

class FaultFileSystem : public FileSystem {
public:
    enum class Op { Write, Sync, Truncate, Create, Remove, Rename, SyncDirectory };

    // One numbered operation, as the observer sees it before it runs.
    struct Operation {
        uint64_t number = 0;
        Op kind = Op::Write;
        std::string path;  // the file's name (for Rename: the old name)
        std::string to;    // Rename only
        uint64_t offset = 0;  // Write: offset; Truncate: new length
        size_t length = 0;    // Write only
        bool grows = false;   // Write, Truncate: the file becomes larger
    };

    // A fault aimed at numbered operations. It strikes the first operation
    // whose number is at least `at` and that matches `kind` (when set) and
    // `path` (when not empty); a persistent fault strikes every such
    // operation from then on. A failed operation changes nothing.
    struct Fault {
        uint64_t at = 1;
        bool anyKind = true;
        Op kind = Op::Write;
        std::string path;
        int error = EIO;
        bool persistent = false;
        // Strike only writes and truncates that make the file larger, as a
        // full disk does (overwriting allocated bytes still works).
        bool onlyGrowing = false;
    };

    // Fails reads of `path` (any file when empty) after `skip` successful
    // ones; once, or every read from then on.
    struct ReadFault {
        std::string path;
        uint64_t skip = 0;
        int error = EIO;
        bool persistent = true;
    };

    enum class Survivors {
        None,    // unsynced changes vanish (a plain power loss)
        All,     // every change survives (the process died, the disk did not)
        Random,  // a seeded random subset of each file's unsynced changes
    };
    struct CrashOptions {
        Survivors survivors = Survivors::None;
        uint64_t seed = 0;
        // The last write before the power loss, when it was not synced,
        // keeps only the bytes up to the first 512-byte boundary of the file.
        bool tornLastWrite = false;
    };

    FaultFileSystem();
    ~FaultFileSystem() override;
    FaultFileSystem(const FaultFileSystem&) = delete;
    FaultFileSystem& operator=(const FaultFileSystem&) = delete;

    // FileSystem
    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override;
    int remove(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    bool exists(const std::string& path) override;
    int syncDirectory(const std::string& path) override;

    // Faults
    void addFault(const Fault& fault);
    // Shorthands: fail operation n once / fail every operation from n on.
    void failOperation(uint64_t n, int error = EIO);
    void failFrom(uint64_t n, int error = EIO);
    void addReadFault(const ReadFault& fault);
    // Every lock attempt on `path` (any file when empty) over a byte of
    // [from, to) fails with error, as a file system without working locks
    // answers (ENOLCK, EINVAL); error 0 takes the path's fault away.
    void failLocks(const std::string& path, int error, uint64_t from = 0, uint64_t to = UINT64_MAX);
    void clearFaults();

    // Permissions: a file that may not be written. Opening it for writing
    // fails with EACCES; a handle opened for reading holds shared locks
    // only (a write lock fails with EBADF), as on a POSIX system.
    void setWritable(const std::string& path, bool writable);

    // Power: operations after number n fail with EIO (n = 0: all of them).
    void powerLossAfter(uint64_t n);
    bool powerLost() const;
    // Cuts the power now (if it was not cut already) and replaces every
    // file and name with what survives. Everything fails until reboot().
    void crash(const CrashOptions& options);
    void crash();  // a plain power loss: unsynced changes vanish
    // Powers on: the surviving state becomes current and durable, faults
    // and the power-loss point are cleared, earlier handles stay dead.
    void reboot();

    // A separate file system holding the same files, names and unsynced
    // changes (no handles, faults or observers), so that one prepared state
    // can be crashed at every operation in turn. Operation numbers restart
    // at 0.
    std::unique_ptr<FaultFileSystem> clone() const;

    // Number of the last operation issued (failed ones included).
    uint64_t operationCount() const;

    // Observers, called before each numbered operation runs (also when it
    // then fails). The write observer sees only writes.
    void setObserver(std::function<void(const Operation&)> observer);
    void setWriteObserver(std::function<void(const std::string& path, uint64_t offset, size_t length)> observer);

    // Inspection and damage. contents() is what a reader sees now,
    // durableContents() what a sync made durable; both empty for a missing
    // name. setContents() creates or replaces a file as durable data
    // (no operation number), for building damaged files.
    Bytes contents(const std::string& path) const;
    Bytes durableContents(const std::string& path) const;
    void setContents(const std::string& path, const Bytes& data);
    std::vector<std::string> names() const;
    // Bytes of `path` changed since its last sync.
    bool hasUnsyncedChanges(const std::string& path) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace norvala::storage
