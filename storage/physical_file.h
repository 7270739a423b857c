#pragma once
// The physical layer of a QBF file: one PhysicalFile per open file name in
// the process, shared (reference counted) by every table handle of that file.
// It owns the open file handle, the in-memory header, the page cache and the
// page tree over the file's entries, the access span locks, the two-phase
// commit and the recovery of an interrupted commit.
//
// Error results are int: 0 for success, a driver error code (5 access
// denied, 36 invalid data file, ...), an operating-system errno from open or
// write, or an internal code of storage/errors.h (ierr::*), which the driver
// reports as error 90.
//
// Usage by the layers above (tables, keys, driver):
//
//   PhysicalFile* f = nullptr;
//   int rc = PhysicalFile::open("EMP.QBF", open_mode::ReadWrite | open_mode::DenyNone, "", &f);
//   f->beginWriting();                 // next access span takes the writer lock
//   f->insert(Entry{key, payload});    // finds / inserts / deletes
//   f->endWriting();                   // commit, end the span, back to reading
//   f->close();                        // pairs with open(); the last user closes
//
// Reads (find*, cursors) begin a reading access span on their own when none
// is active; the caller ends it with endSpan() after its operation so that
// other processes' writers can commit. Insert and delete need writing mode
// (beginWriting) and begin a writing span on their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/entry.h"
#include "storage/file.h"
#include "storage/file_header.h"
#include "storage/tree.h"

namespace norvala::storage {

// Bits of the open mode.
namespace open_mode {
inline constexpr uint32_t AccessMask = 0x03;  // 0 read only, else read and write
inline constexpr uint32_t ReadOnly = 0x00;
inline constexpr uint32_t ReadWrite = 0x02;
inline constexpr uint32_t ShareMask = 0x30;   // 0 (and 0x40): shared with everybody
inline constexpr uint32_t DenyAll = 0x10;     // exclusive (0x30 too)
inline constexpr uint32_t DenyWrite = 0x20;   // others may only read
inline constexpr uint32_t DenyNone = 0x40;    // the engine's own shared opens
inline constexpr uint32_t Create = 0x100;     // create the file when missing
inline constexpr uint32_t Recreate = 0x200;   // with Create: recreate it empty
}  // namespace open_mode

class PhysicalFile;
class PageCache;
class Tree;
struct Page;

// Decides, during recovery of an interrupted commit, whether the commit is
// rolled forward. `marker` is the pending-commit marker (key "\xFF") of the
// committed state recorded in the commit area, or nullptr when that state has
// none; `lockWaitMs` is the file's wait for locks (setLockWait). Returns 0
// with *forward set (true to roll forward, false to roll back), or an error
// when it cannot tell: recovery then changes nothing and the access span
// fails with that error, so that a later one asks again. Installed once per
// process by the transaction layer; without a check every interrupted commit
// whose commit area is intact rolls forward.
using TransactionCheck =
    std::function<int(const std::string& fileName, const Entry* marker, int lockWaitMs, bool* forward)>;

class PhysicalFile {
public:
    // Opens the file `name`, or joins the PhysicalFile of that name that is
    // already open in the process (names compared without regard to case;
    // the first open's mode and owner string stay). On success *out is set
    // and the use count raised by one; every successful open is paired with
    // one close(). Errors: 2 (missing file without Create) and other
    // operating-system codes, 5 (sharing violation or lock not granted),
    // 36 (short header, wrong magic, wrong owner string).
    // fs defaults to the real POSIX file system.
    static int open(const std::string& name, uint32_t mode, const std::string& owner,
                    PhysicalFile** out, FileSystem* fs = nullptr);

    // Drops one use. The last user commits, cuts the file at its end of
    // data, releases every lock and closes the handle (the object is then
    // deleted); earlier users only end the writing access span. Returns the
    // commit's error, if any.
    int close();

    // The process-wide check used by recovery (see TransactionCheck).
    static void setTransactionCheck(TransactionCheck check);

    // --- Tree ---------------------------------------------------------
    // Exact match; out is empty when no entry has the key.
    int findExact(std::string_view key, std::optional<Entry>& out);
    // The payload of the entry with exactly key, copied into out (its
    // buffer reused); *found tells whether there is such an entry.
    int readExact(std::string_view key, Bytes& out, bool* found);
    // The same into a caller's buffer: *size is the payload's size
    // (kAbsent when no entry has the key); the payload is copied only when
    // it is exactly `expected` bytes long, so dst is never half written.
    static constexpr size_t kAbsent = size_t(-1);
    int readExact(std::string_view key, char* dst, size_t expected, size_t* size);
    // The first entry whose key is greater than key.
    int findNext(std::string_view key, std::optional<Entry>& out);
    // The last entry whose key is smaller than key, never the EmptyKeyEntry.
    int findPrevious(std::string_view key, std::optional<Entry>& out);
    // The greatest entry whose key is not greater than key (may be the
    // EmptyKeyEntry).
    int findAtOrBefore(std::string_view key, std::optional<Entry>& out);

    // Insert a new entry (706 when the key exists, 824 when key + payload
    // exceed 15093 bytes, 1194 when not writing). Replace = delete + insert.
    int insert(const Entry& entry);
    // Delete the entry with this key (1203 when not writing, 780 when no
    // entry has the key; the EmptyKeyEntry is never deleted: 780).
    int remove(std::string_view key);
    // Insert the entry, or give the entry with its key its payload in place
    // (1194 when not writing, 824 when too long).
    int store(const Entry& entry);
    // The same, taking an entry (only its key is used).
    int remove(const Entry& entry) { return remove(std::string_view(entry.key)); }

    // Upkeep that returns to the same places of the tree (counter entries,
    // growing record numbers, the sorted runs of a BUILD) keeps a LeafHint
    // per place: these go straight to the hinted leaf while it is still a
    // page of the tree in the cache, and descend from the root otherwise.
    // Results as insert, readExact and store.
    int insertHinted(const Entry& entry, LeafHint& hint);
    int readHinted(std::string_view key, Bytes& payload, bool* found, LeafHint& hint);
    int storeHinted(const Entry& entry, LeafHint& hint);
    // findNext() that first looks in the hinted leaf (reads that come back
    // to one part of the tree, as the memo lookups after each record read).
    int findNextHinted(std::string_view key, std::optional<Entry>& out, LeafHint& hint);

    // Walks entries in key order from `from`: forwards over every entry
    // whose key is >= from (> from when !inclusive), or backwards over every
    // entry whose key is <= from (< from when !inclusive), never visiting
    // the EmptyKeyEntry. The callback returns false to stop. The callback may
    // change the tree (insert, remove); the walk then continues after the
    // last visited key.
    enum class Direction { Forward, Backward };
    int forEachFrom(std::string_view from, Direction dir, bool inclusive,
                    const std::function<bool(const Entry&)>& callback);

    // --- Identifiers --------------------------------------------------
    // Increments the last issued identifier (header offset 20, big-endian)
    // and returns it: 1163 when not writing, 1164 when no writing span can
    // begin, 1173 when exhausted (first byte would reach 0xFE).
    int nextIdentifier(uint8_t out[4]);
    // Sets the last issued identifier (needs writing mode).
    int setIdentifier(const uint8_t value[4]);
    // The last issued identifier as cached (after an access span began).
    uint32_t lastIdentifier() const;

    // --- Access spans and writing -------------------------------------
    // Begins an access span (reading or writing according to the mode) if
    // none is active. Errors: 5 (lock not granted), 36, internal codes.
    int beginSpan();
    // Ends the access span: commits pending changes, releases the span lock.
    // While the file takes part in a transaction and has changes, the span
    // (and its writer lock) stays.
    int endSpan();
    bool inSpan() const;

    // Ends a reading span and switches to writing mode; the writing span
    // begins at once (waiting for the writer lock as the wait policy says).
    int beginWriting();
    // Commits, ends the access span, returns to reading mode. Does nothing
    // while the file takes part in a transaction.
    int endWriting();
    bool writing() const;

    // Two-phase commit of the pending changes (nothing when there are none
    // or the file takes part in a transaction). On error the changes are
    // discarded with the cache and the error is returned.
    int commit();
    // Drops every pending change and the cache, releases every span lock
    // and returns to reading mode.
    void discard();
    // The pending changes can no longer be trusted (an operation of one of
    // the file's table handles failed half way, and the changes of others
    // were pending with its own): until they are discarded, every commit
    // of them fails with `code` and discards them. Nothing happens when
    // there are no pending changes.
    void refuseCommit(int code);
    // The code given to refuseCommit while the changes are barred, else 0.
    int commitRefused() const;
    // Cuts the file at the end of data (needs no pending changes; takes the
    // locks it needs itself: the writer byte and every reader slot, so no
    // other station is inside the file meanwhile). Without wait, it cuts
    // nothing and succeeds when another station is inside the file.
    int truncate(bool wait = true);

    // Split commit for multi-file transactions: prepare runs steps 1 to 8
    // (up to and including the commit point) and leaves the reader slots
    // held; finish runs steps 9 to 11; abort, after a successful prepare,
    // re-stamps the header (forgetting the prepared commit area), discards
    // the changes and releases the locks. Both ignore the transaction flag.
    // prepare with no changes succeeds and finish then does nothing.
    int prepareCommit();
    int finishCommit();
    int abortCommit();
    bool prepared() const;

    // The transaction flag (set while the file is in the transaction list).
    void setInTransaction(bool on);
    bool inTransaction() const;

    bool hasChanges() const;
    size_t dirtyPageCount() const;

    // Waiting for span locks: -1 waits until granted (the default), 0 does
    // not wait, n waits about n milliseconds before reporting error 5.
    void setLockWait(int milliseconds);

    // Makes this the only opener of the file, for deleting it or its
    // tables from under nobody: AccessDenied (the sharing violation) while
    // another table handle of this process uses the file or another
    // process holds it open; otherwise 0, and until close new openers are
    // refused as a sharing violation too. Needs an open that may write.
    int claimSoleOpen();

    // Record holds and table locks: the lock byte of identifier id is
    // 0x80000000 + 1024 + id + 1. Never blocks; true when granted. Locks of
    // one process never conflict with each other (one handle per file).
    // When not granted, *error (if given) is 0 for a lock held elsewhere
    // and the system's error for a lock that cannot be taken at all.
    bool lockIdentifiers(uint32_t first, uint32_t count = 1, int* error = nullptr);
    void unlockIdentifiers(uint32_t first, uint32_t count = 1);

    // --- Inspection ---------------------------------------------------
    const std::string& name() const { return name_; }
    uint32_t mode() const { return mode_; }
    const std::string& owner() const { return owner_; }
    int useCount() const { return uses_; }
    // One more user, given back with close(): the transaction list keeps a
    // file open this way while it holds the file's uncommitted changes.
    void retain() { ++uses_; }
    const FileHeader& header() const;
    // The remembered write error of the current commit (0 when none).
    int writeError() const;
    // The file handle (for the verifier and tests: raw page reads).
    File& file();
    bool ciphered() const;
    // Reads len bytes (multiple of 64) at off, deciphered (2272, 2277, 2172).
    int readBlocks(uint64_t off, void* buf, size_t len);
    // Reads and decodes the stored image of page `number` of the state
    // the access span sees (through the recovery mapping, past the cache);
    // *ownOffset receives the offset the image names as its own.
    int readPage(int32_t number, Page& out, uint64_t* ownOffset = nullptr);
    // Number of pages in the cache (tests).
    size_t cachedPageCount() const;
    // Memory held by the clean pages of the cache (tests).
    uint64_t cachedCleanBytes() const;
    // Bumped on every change of the tree; cursors re-seek when it moved.
    uint64_t treeVersion() const;

    PhysicalFile(const PhysicalFile&) = delete;
    PhysicalFile& operator=(const PhysicalFile&) = delete;
    ~PhysicalFile();

    struct Impl;

private:
    friend class TreeCursor;
    // The leaf page and index of the entry a cursor's search finds: mode 0
    // greater, 1 at or after, 2 smaller, 3 at or before (leaf empty: none).
    int position(std::string_view key, int mode, std::shared_ptr<Page>& leaf, size_t* index);
    PhysicalFile();
    std::string name_;
    uint32_t mode_ = 0;
    std::string owner_;
    int uses_ = 0;
    std::unique_ptr<Impl> impl_;
};

// A position in the tree for walking entries in key order in either
// direction. It stands in a leaf page and steps inside it while the tree is
// unchanged; when the tree changed since it last moved it seeks the key it
// stood on again, so it stays correct across inserts and deletes made
// between its moves. It never stands on the EmptyKeyEntry.
class TreeCursor {
public:
    explicit TreeCursor(PhysicalFile& file) : file_(&file) {}
    // Stand on the first entry with key >= key (> key when !inclusive).
    int seekForward(std::string_view key, bool inclusive = true);
    // Stand on the last entry with key <= key (< key when !inclusive).
    int seekBackward(std::string_view key, bool inclusive = true);
    // Step to the following / preceding entry; valid() turns false at the end.
    int next();
    int previous();
    bool valid() const { return valid_; }
    const Entry& entry() const { return entry_; }
    void reset() {
        valid_ = false;
        leaf_.reset();
    }

private:
    int seek(std::string_view key, int mode);

    PhysicalFile* file_;
    Entry entry_;
    bool valid_ = false;
    std::shared_ptr<Page> leaf_;  // where entry_ stood, while stamp_ holds
    size_t index_ = 0;
    uint64_t stamp_ = 0;
};

}  // namespace norvala::storage
