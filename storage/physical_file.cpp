#include "storage/physical_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "storage/cipher.h"
#include "storage/errors.h"
#include "storage/identifier.h"
#include "storage/page.h"
#include "storage/page_cache.h"
#include "storage/recovery.h"
#include "storage/regions.h"
#include "storage/tree.h"

namespace norvala::storage {

namespace {

// Lock bytes, beyond any data.
constexpr uint64_t kLockBase = 0x80000000ull;
constexpr uint64_t kReaderSlots = 1023;
constexpr uint64_t kWriterByte = kLockBase + 1023;
constexpr uint64_t kIdentifierBase = kLockBase + 1024;
// Sharing of the open itself, just below the span locks: a gate that makes
// the checks of one open atomic, a byte every opener holds shared, one that
// writers hold shared and one that openers denying writes hold shared.
constexpr uint64_t kGateByte = kLockBase - 16;
constexpr uint64_t kOpenByte = kLockBase - 15;
constexpr uint64_t kWriteOpenByte = kLockBase - 14;
constexpr uint64_t kDenyWriteByte = kLockBase - 13;

const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

TransactionCheck& transactionCheck() {
    static TransactionCheck check;
    return check;
}

using RegistryKey = std::pair<FileSystem*, std::string>;
std::map<RegistryKey, PhysicalFile*>& registry() {
    static std::map<RegistryKey, PhysicalFile*> files;
    return files;
}

std::string foldName(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

struct PhysicalFile::Impl : PageStore, PageMover {
    explicit Impl(PhysicalFile& owner) : self(owner), tree(*this), regions(hdr, *this) {}

    PhysicalFile& self;
    FileSystem* fs = nullptr;
    std::unique_ptr<File> file;
    std::optional<BlockCipher> cipher;

    FileHeader hdr;         // the header in memory, with pending changes
    FileHeader diskHeader;  // the header of the last committed state
    bool headerLoaded = false;
    bool fileWasEmpty = false;  // the header was never written
    bool headerDirty = false;   // identifier changed
    PageCache cache;
    Tree tree;
    Regions regions;
    int32_t nextTemp = -1;
    uint64_t version = 0;
    std::unordered_map<uint64_t, uint64_t> mapping;  // recovery: own offset -> position

    enum class Lock { None, Reader, Writer };
    bool spanActive = false;
    Lock spanLock = Lock::None;
    uint64_t readerSlot = 0;
    bool writingMode = false;
    bool inTxn = false;
    bool readersHeld = false;
    int lockWaitMs = -1;
    int writeError = 0;
    int refused = 0;  // the pending changes may not be committed (refuseCommit)

    // Commit in progress (between prepare and finish).
    bool prepared = false;
    bool preparedEmpty = false;
    // The commit area as written: the images of the pages kept for phase
    // 2 in ascending order of their places, then the new header. Each kept
    // page is a slice of it.
    struct Kept {
        uint64_t offset;  // its place in the file
        size_t at;        // where its image begins in areaImage
        size_t size;
    };
    std::vector<Kept> kept;
    Bytes areaImage;
    Bytes newHeaderImage;

    bool shared() const {
        uint32_t s = self.mode_ & open_mode::ShareMask;
        return s == 0;
    }
    bool denyWrite() const { return (self.mode_ & open_mode::ShareMask) == open_mode::DenyWrite; }
    bool canWrite() const { return (self.mode_ & open_mode::AccessMask) != 0; }

    // ---- Blocks --------------------------------------------------------
    int readBlocks(uint64_t off, void* buf, size_t len) {
        if (len % 64 != 0) return ierr::ReadLengthNot64;
        size_t got = 0;
        if (file->read(off, buf, len, &got) != 0) return ierr::ReadFailed;
        if (got != len) return ierr::ShortRead;
        if (cipher) cipher->decipherBuffer(static_cast<uint8_t*>(buf), len);
        return 0;
    }
    int writeBlocks(uint64_t off, const void* buf, size_t len) {
        if (writeError) return writeError;
        if (len % 64 != 0) return ierr::WriteLengthNot64;
        int rc;
        if (cipher) {
            Bytes tmp(static_cast<const char*>(buf), len);
            cipher->encipherBuffer(reinterpret_cast<uint8_t*>(tmp.data()), len);
            rc = file->write(off, tmp.data(), len);
        } else {
            rc = file->write(off, buf, len);
        }
        if (rc) writeError = rc;
        return rc;
    }
    int sync() {
        if (writeError) return writeError;
        int rc = file->sync();
        if (rc) writeError = rc;
        return rc;
    }

    // ---- Locks ---------------------------------------------------------
    // A file opened for reading alone because it may not be written has a
    // descriptor that holds shared locks only. A reader needs nothing more:
    // its slot and the open gate are taken shared, which still keeps a
    // writer's commit (all slots, exclusive) and an exclusive opener out.
    bool sharedLocksOnly = false;
    int readerLock(uint64_t off, uint64_t len) { return file->tryLock(off, len, !sharedLocksOnly); }

    // Tries attempt (0 granted, EAGAIN held elsewhere, else a failure)
    // until granted, as the wait policy allows: 0, AccessDenied when the
    // wait ran out, or the failure at once: a lock the file system cannot
    // give at all is never granted by waiting.
    template <class F>
    int retry(F attempt) {
        auto start = std::chrono::steady_clock::now();
        while (true) {
            const int e = attempt();
            if (e == 0) return 0;
            if (e != EAGAIN) return e;
            if (lockWaitMs == 0) return err::AccessDenied;
            // A handle that no longer answers (its device is gone) will
            // never be granted anything: waiting would never end.
            uint64_t size = 0;
            if (int se = file->size(&size)) return se;
            if (lockWaitMs > 0 &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds(lockWaitMs))
                return err::AccessDenied;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    int takeReaderSlot() {
        return retry([&] {
            for (uint64_t i = 0; i < kReaderSlots; ++i) {
                const int e = readerLock(kLockBase + readerSlot, 1);
                if (e != EAGAIN) return e;
                readerSlot = (readerSlot + 1) % kReaderSlots;
            }
            return EAGAIN;
        });
    }
    int takeWriter() {
        return retry([&] { return file->tryLock(kWriterByte, 1, true); });
    }
    // Takes all reader slots for a commit. The whole range is tried at once
    // first; while readers are inside their spans the slots are taken one
    // at a time and each one granted is kept, so that readers arriving
    // meanwhile find no free slot and wait: the writer drains the readers
    // instead of waiting for a moment when all of them happen to be out.
    bool takeAllReaders() {
        if (readersHeld) return true;
        // The slots still held by readers. A reader is outside its span
        // only briefly between two operations, so those few slots are tried
        // again at once, for a short while, before the usual pause.
        std::vector<uint64_t> missing;
        bool first = true;
        int failure = 0;  // a lock that cannot be taken at all ends the wait
        auto take = [&](uint64_t i) {
            const int e = file->tryLock(kLockBase + i, 1, true);
            if (e != 0 && e != EAGAIN) failure = e;
            return e == 0;
        };
        bool ok = retry([&] {
            if (first) {
                first = false;
                const int all = file->tryLock(kLockBase, kReaderSlots, true);
                if (all != EAGAIN) return all;
                for (uint64_t i = 0; i < kReaderSlots && !failure; ++i)
                    if (!take(i)) missing.push_back(i);
                if (failure) return failure;
                if (missing.empty()) return 0;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            do {
                std::erase_if(missing, take);
                if (failure) return failure;
                if (missing.empty()) return 0;
            } while (std::chrono::steady_clock::now() < until);
            return EAGAIN;
        }) == 0;
        if (!ok) {
            file->unlock(kLockBase, kReaderSlots);
            return false;
        }
        readersHeld = true;
        return true;
    }
    void releaseAllReaders() {
        if (!readersHeld) return;
        file->unlock(kLockBase, kReaderSlots);
        readersHeld = false;
    }
    void releaseSpanLock() {
        if (spanLock == Lock::Reader) file->unlock(kLockBase + readerSlot, 1);
        if (spanLock == Lock::Writer) file->unlock(kWriterByte, 1);
        spanLock = Lock::None;
    }

    int takeShareLocks() {
        uint32_t share = self.mode_ & open_mode::ShareMask;
        bool exclusive = share == open_mode::DenyAll || share == 0x30;
        bool wantsWrite = canWrite();
        bool recreate = (self.mode_ & open_mode::Recreate) && (self.mode_ & open_mode::Create);
        // Denying others, or recreating the file, needs write locks to test
        // and hold; a descriptor that holds shared locks only cannot keep
        // such a promise, so the open is refused as a sharing violation.
        if (sharedLocksOnly && (exclusive || share == open_mode::DenyWrite || recreate || wantsWrite))
            return err::AccessDenied;
        // A reader that only joins takes the gate shared: it waits while
        // another opener makes its checks, and readers pass together.
        if (int e = retry([&] { return readerLock(kGateByte, 1); })) return e;
        bool ok = true;
        if (exclusive) {
            ok = file->lock(kOpenByte, 1, true);
        } else {
            ok = file->lock(kOpenByte, 1, false);
            if (ok && share == open_mode::DenyWrite) {
                // Nobody else may have it open for writing.
                ok = file->lock(kWriteOpenByte, 1, true);
                if (ok) {
                    file->unlock(kWriteOpenByte, 1);
                    ok = file->lock(kDenyWriteByte, 1, false);
                }
            }
            if (ok && wantsWrite) {
                // Nobody else may deny writing (our own deny lock is shared
                // and would be converted, so test only when we hold none).
                if (share != open_mode::DenyWrite) {
                    ok = file->lock(kDenyWriteByte, 1, true);
                    if (ok) file->unlock(kDenyWriteByte, 1);
                }
                if (ok) ok = file->lock(kWriteOpenByte, 1, false);
            }
        }
        if (ok && recreate && !exclusive) {
            // Recreating a file that another opener still uses would pull
            // the data from under it.
            ok = file->lock(kOpenByte, 1, true);
            if (ok) ok = file->lock(kOpenByte, 1, false);
        }
        file->unlock(kGateByte, 1);
        if (!ok) {
            file->unlock(kOpenByte, 1);
            file->unlock(kWriteOpenByte, 1);
            file->unlock(kDenyWriteByte, 1);
            return err::AccessDenied;
        }
        return 0;
    }

    // Where page `number`'s image is read from (its own offset, or its copy
    // in a pending commit area that a reading span goes through) and how
    // long it is; a number outside every region is an internal error.
    int storedPlace(int32_t number, uint64_t* pos, size_t* len) const {
        int cls = hdr.classOf(number);
        if (cls == 0) return ierr::PageOutsideRegions;
        uint64_t off = pageOffset(number);
        auto m = mapping.find(off);
        *pos = m == mapping.end() ? off : m->second;
        *len = size_t(cls) * kUnit;
        return 0;
    }

    // ---- PageStore -----------------------------------------------------
    int fetch(int32_t number, std::shared_ptr<Page>& out) override {
        cache.trim();
        out = cache.fetch(number);
        if (out) return 0;
        uint64_t pos = 0;
        size_t len = 0;
        if (int e = storedPlace(number, &pos, &len)) return e;
        // The image is only read through; one buffer per thread serves
        // every miss (resizing it writes nothing once it has grown).
        thread_local Bytes buf;
        if (buf.size() < len) buf.resize(std::max(len, kMaxPageImage));
        int rc = readBlocks(pos, buf.data(), len);
        if (rc) return rc;
        auto page = std::make_shared<Page>();
        rc = decodePage(reinterpret_cast<const uint8_t*>(buf.data()), len, *page);
        if (rc) return rc;
        page->number = number;
        cache.add(page);
        out = std::move(page);
        return 0;
    }
    std::shared_ptr<Page> createPage(uint8_t level) override {
        auto p = std::make_shared<Page>();
        p->number = nextTemp--;
        p->level = level;
        p->dirty = true;
        cache.add(p);
        ++version;
        return p;
    }
    void touch(Page& page) override {
        page.edit();  // a moved page may still be packed
        cache.markDirty(page);
        page.changed();
        ++version;
    }
    int freePage(Page& page) override {
        int32_t n = page.number;
        cache.remove(page);
        ++version;
        if (n < 0) return 0;
        int cls = hdr.classOf(n);
        if (cls == 0) return ierr::PageOutsideRegions;
        return regions.freeSlot(cls, n);
    }
    bool hasTree() const override { return hdr.root < 0 || !hdr.empty(); }
    int32_t rootNumber() const override { return hdr.root; }
    void setRoot(int32_t number) override { hdr.root = number; }

    // ---- Moving pages --------------------------------------------------
    // Gives a page another number: the header's root number or the child
    // number in its parent follows, and both are rewritten at the commit.
    int renumber(Page& page, int32_t to) {
        if (page.number == hdr.root) {
            hdr.root = to;
        } else {
            std::shared_ptr<Page> parent;
            size_t idx = 0;
            int rc = tree.findParent(page, parent, &idx);
            if (rc) return rc;
            parent->children[idx] = to;
            // Child numbers lie outside the encoded body: a clean parent
            // keeps its stored image too.
            if (!parent->dirty) {
                rc = loadMovedImage(parent->number, parent);
                if (rc) return rc;
            }
        }
        cache.renumber(page, to);
        cache.markDirty(page);
        return 0;
    }
    // A page that only moves keeps its entries, so the image it was loaded
    // from is its encoding already: the commit writes that image with the
    // new own offset and child numbers (fillImage), and the page is neither
    // unpacked into entries nor encoded again. A page already dirty keeps
    // the encoding placement gave it.
    int movePage(int32_t from, int32_t to) override {
        std::shared_ptr<Page> page = cache.fetch(from);
        if (!page || !page->dirty) {
            int rc = loadMovedImage(from, page);
            if (rc) return rc;
        }
        return renumber(*page, to);
    }
    // Reads the stored image of the clean page `number` into the page's
    // image (loading the page when it is not cached) and marks the page
    // dirty in its packed form, its image standing for its encoding.
    int loadMovedImage(int32_t number, std::shared_ptr<Page>& page) {
        uint64_t pos = 0;
        size_t len = 0;
        if (int e = storedPlace(number, &pos, &len)) return e;
        const int cls = int(len / kUnit);
        Bytes image(len, '\0');
        int rc = readBlocks(pos, image.data(), len);
        if (rc) return rc;
        if (!page) {
            cache.trim();
            auto loaded = std::make_shared<Page>();
            rc = decodePage(reinterpret_cast<const uint8_t*>(image.data()), len, *loaded);
            if (rc) return rc;
            loaded->number = number;
            cache.add(loaded);
            page = std::move(loaded);
        }
        adoptStoredImage(*page, std::move(image), cls);
        cache.markDirty(*page, false);
        return 0;
    }

    // ---- Access spans --------------------------------------------------
    void dropCache() {
        cache.clear();
        mapping.clear();
        refused = 0;
        nextTemp = -1;
        headerDirty = false;
        ++version;
    }

    int readHeaderAt0(FileHeader& out, bool* empty) {
        uint8_t buf[kHeaderSize];
        size_t got = 0;
        *empty = false;
        if (file->read(0, buf, kHeaderSize, &got) != 0) return ierr::ReadFailed;
        if (got == 0) {
            *empty = true;
            out = FileHeader{};
            return 0;
        }
        if (got < kHeaderSize) return err::InvalidDataFile;
        if (cipher) cipher->decipherBuffer(buf, kHeaderSize);
        out = FileHeader::decode(buf);
        if (!out.magicOk || get32(buf) != 0) return err::InvalidDataFile;
        if (!out.regionsSound()) return ierr::PageOutsideRegions;
        return 0;
    }

    int beginSpan() {
        if (spanActive) return 0;
        if (shared()) {
            if (writingMode) {
                if (int e = takeWriter()) return e;
                spanLock = Lock::Writer;
            } else {
                if (int e = takeReaderSlot()) return e;
                spanLock = Lock::Reader;
            }
        } else if (headerLoaded) {
            spanActive = true;
            return 0;
        }
        int rc = loadHeader();
        if (rc) {
            releaseSpanLock();
            return rc;
        }
        spanActive = true;
        return 0;
    }

    int loadHeader() {
        FileHeader h;
        bool empty = false;
        int rc = readHeaderAt0(h, &empty);
        if (rc) return rc;
        bool pending = !empty && h.commitPending();
        bool repair = pending && writingMode;
        if (headerLoaded && !repair && h.changeCounter <= diskHeader.changeCounter && !(empty && !fileWasEmpty))
            return 0;  // nothing changed since: the cache stays
        dropCache();
        hdr = h;
        diskHeader = h;
        fileWasEmpty = empty;
        headerLoaded = true;
        if (pending) {
            rc = recover();
            if (rc) {
                dropCache();
                headerLoaded = false;
                return rc;
            }
        }
        return 0;
    }

    // Re-stamps the header at offset 0: commit area forgotten, change
    // counter past `minCounter`.
    // letReadersIn: the commit's reader slots are given back once the
    // re-stamped header is written, before its flush. The pages in place
    // are durable by then, so a reader sees exactly what a crash would roll
    // forward to; no other writer comes in before the flush, because the
    // WriterByte is still held.
    int restamp(uint32_t minCounter, FileHeader* result, bool letReadersIn = false) {
        int rc = sync();
        if (rc) return rc;
        uint8_t buf[kHeaderSize];
        rc = readBlocks(0, buf, kHeaderSize);
        if (rc) return rc;
        FileHeader h = FileHeader::decode(buf);
        if (!h.magicOk) return err::InvalidDataFile;
        uint32_t end = uint32_t(h.endOfData());
        h.commitStart = h.commitEnd = end;
        h.changeCounter = std::max(h.changeCounter, minCounter) + 1;
        h.encode(buf);
        rc = writeBlocks(0, buf, kHeaderSize);
        if (rc) return rc;
        if (letReadersIn) releaseAllReaders();
        rc = sync();
        if (rc) return rc;
        if (result) *result = h;
        return 0;
    }

    // A commit was interrupted after its commit point: roll it forward, or
    // back when its commit area is damaged or its transaction did not reach
    // its global commit point. A reading span changes nothing and reads the
    // committed state through the mapping; a writing span repairs the file.
    int recover() {
        FileHeader h0 = hdr;
        CommitWalk walk = walkCommitArea(h0.commitStart, h0.commitEnd, [&](uint64_t off, uint8_t* buf) {
            return readBlocks(off, buf, kHeaderSize);
        });
        // A read that fails (the device answering with an error, not a
        // file cut short) says nothing about the commit area: report it and
        // decide at a later access, never roll a committed state back.
        auto readFailed = [](int rc) { return rc != 0 && rc != ierr::ShortRead; };
        if (readFailed(walk.readError)) return walk.readError;
        FileHeader copy;
        bool forward = !walk.damaged;
        if (forward) {
            uint8_t buf[kHeaderSize];
            if (int rc = readBlocks(walk.blocks[size_t(walk.header)].position, buf, kHeaderSize)) {
                if (readFailed(rc)) return rc;
                forward = false;
            } else {
                copy = FileHeader::decode(buf);
                if (!copy.magicOk || !copy.regionsSound()) forward = false;
            }
        }
        // Every page image belongs inside the committed data, which ends
        // before the commit area; one that names another offset is damage,
        // never a place to copy to.
        for (size_t i = 0; forward && i < walk.blocks.size(); ++i) {
            const CommitBlock& b = walk.blocks[i];
            if (b.own != 0 && b.own + b.length > std::min<uint64_t>(copy.endOfData(), h0.commitStart))
                forward = false;
        }
        if (forward) {
            // Look at the committed state for its pending-commit marker.
            for (const auto& b : walk.blocks) mapping[b.own] = b.position;
            hdr = copy;
            if (transactionCheck()) {
                // A marker that cannot be read, or a control file that
                // cannot answer, decides nothing: rolling back here could
                // undo one file of a transaction that others show committed.
                std::optional<Entry> marker;
                int rc = tree.findExact(std::string_view("\xFF", 1), marker);
                if (rc == 0) rc = transactionCheck()(self.name_, marker ? &*marker : nullptr, lockWaitMs, &forward);
                if (rc) {
                    cache.clear();
                    mapping.clear();
                    hdr = h0;
                    return rc;
                }
            }
            cache.clear();
        }
        bool repair = writingMode || denyWrite();
        if (!repair || !canWrite()) {
            if (forward) {
                // Keep the mapping and read the new state through it.
                hdr = copy;
                diskHeader = copy;
            } else {
                mapping.clear();
                hdr = h0;
                diskHeader = h0;
            }
            return 0;
        }
        mapping.clear();
        // A file opened so that others may only read holds no span lock;
        // its repair takes the writer byte.
        bool tookWriter = false;
        if (denyWrite()) {
            if (int e = takeWriter()) return e;
            tookWriter = true;
        }
        // Readers that began while the commit was pending read the commit
        // area through their recovery mapping; it lies behind the end of
        // data, where the next commit writes before it takes the reader
        // slots. The repair therefore waits until every reader has left its
        // span and keeps new ones out until the header no longer names the
        // area: after it, no reader's mapping points there.
        const bool keepReadersOut = shared() || denyWrite();
        const bool readersWereHeld = readersHeld;
        if (keepReadersOut && !takeAllReaders()) {
            if (tookWriter) file->unlock(kWriterByte, 1);
            return err::AccessDenied;
        }
        int rc = 0;
        if (forward) {
            Bytes buf;
            for (const auto& b : walk.blocks) {
                buf.assign(b.length, '\0');
                rc = readBlocks(b.position, buf.data(), b.length);
                if (rc) break;
                rc = writeBlocks(b.own, buf.data(), b.length);
                if (rc) break;
            }
        }
        FileHeader fresh;
        if (!rc) rc = restamp(std::max(h0.changeCounter, forward ? copy.changeCounter : h0.changeCounter + 1), &fresh);
        if (!readersWereHeld) releaseAllReaders();
        if (tookWriter) file->unlock(kWriterByte, 1);
        writeError = 0;
        if (rc) return rc;
        hdr = fresh;
        diskHeader = fresh;
        return 0;
    }

    int endSpan() {
        if (!spanActive) return 0;
        int rc = 0;
        if (hasChanges()) {
            if (inTxn) return 0;  // the span and its writer lock stay
            rc = commit();
        }
        releaseSpanLock();
        spanActive = false;
        return rc;
    }

    bool hasChanges() const { return headerDirty || cache.dirtyCount() > 0; }

    int needWrite(int notWriting) {
        if (!writingMode) return notWriting;
        return beginSpan();
    }

    // ---- Commit --------------------------------------------------------
    // Most bytes gathered into one write.
    static constexpr size_t kMaxGather = 256 * 1024;

    // Writes the images of pages given in ascending order of their places;
    // pages side by side go out in one write (up to kMaxGather bytes).
    void writeAdjacent(const std::vector<Page*>& pages) {
        thread_local Bytes gather;
        for (size_t i = 0; i < pages.size();) {
            const uint64_t off = pageOffset(pages[i]->number);
            size_t j = i + 1;
            size_t bytes = pages[i]->image.size();
            while (j < pages.size() && pageOffset(pages[j]->number) == off + bytes && bytes < kMaxGather) {
                bytes += pages[j]->image.size();
                ++j;
            }
            if (j == i + 1) {
                writeBlocks(off, pages[i]->image.data(), bytes);
            } else {
                gather.clear();
                for (size_t k = i; k < j; ++k) gather.append(pages[k]->image);
                writeBlocks(off, gather.data(), gather.size());
            }
            i = j;
        }
    }

    // Gives every dirty page a slot of its class (commit step 3).
    int placePages() {
        bool moved = true;
        while (moved) {
            moved = false;
            std::vector<std::shared_ptr<Page>> pages = cache.dirtyPages();
            for (auto& p : pages)
                if (p->encodedFor != p->version) {
                    int rc = encodePage(*p);
                    if (rc) return rc;
                }
            // Slots are taken in ascending class order: a page placed
            // above its region only pushes up the regions above it, and
            // those then hold no page of this commit yet. In creation
            // order, every small page of a bulk load slid all the larger
            // regions already placed, one page move per region.
            std::stable_sort(pages.begin(), pages.end(),
                             [](const std::shared_ptr<Page>& a, const std::shared_ptr<Page>& b) {
                                 return a->imageClass < b->imageClass;
                             });
            for (auto& p : pages) {
                if (p->encodedFor != p->version) {
                    // Dirtied since (a move renumbered a child): encode again.
                    int rc = encodePage(*p);
                    if (rc) return rc;
                }
                int cur = 0;
                if (p->number >= 0) {
                    cur = hdr.classOf(p->number);
                    if (cur == 0) return ierr::PageOutsideRegions;
                }
                if (cur == p->imageClass) continue;
                int rc;
                if (p->number >= 0) {
                    int32_t old = p->number;
                    rc = renumber(*p, nextTemp--);
                    if (rc) return rc;
                    rc = regions.freeSlot(cur, old);
                    if (rc) return rc;
                }
                int32_t slot = 0;
                rc = regions.allocate(p->imageClass, &slot);
                if (rc) return rc;
                rc = renumber(*p, slot);
                if (rc) return rc;
                moved = true;
            }
        }
        int rc = regions.compact();
        if (rc) return rc;
        // Compaction only moves pages (which keeps their images), but it
        // may dirty pages that were clean: give those their images.
        for (auto& p : cache.dirtyPages())
            if (p->encodedFor != p->version) {
                rc = encodePage(*p);
                if (rc) return rc;
            }
        return 0;
    }

    void failCommit() {
        releaseAllReaders();
        kept.clear();
        Bytes().swap(areaImage);
        newHeaderImage.clear();
        prepared = false;
        dropCache();
        hdr = diskHeader;
        writeError = 0;
    }

    int prepareCommit() {
        if (prepared) return 0;
        if (!hasChanges()) {
            prepared = true;
            preparedEmpty = true;
            return 0;
        }
        if (!spanActive || !writingMode) return ierr::InsertNotWriting;
        if (refused) {
            const int code = refused;
            failCommit();
            return code;
        }
        preparedEmpty = false;
        writeError = 0;
        // 1. Keep readers out until the pages are in place. Readers only
        // ever look at the header at offset 0 and the pages below the old
        // end of data, and the commit writes neither before its commit
        // point: placement, encoding and the commit area (all beyond the
        // old end of data) run while readers go on, and the reader slots
        // are taken just before the header is written (step 8). A file
        // that never had a header gets one first, so it takes them now.
        const bool keepReadersOut = shared() || denyWrite();
        if (keepReadersOut && fileWasEmpty && !takeAllReaders()) {
            failCommit();
            return err::AccessDenied;
        }
        // 2. The old state.
        FileHeader h0 = diskHeader;
        uint64_t e0 = h0.endOfData();
        uint8_t hbuf[kHeaderSize];
        int rc = 0;
        // A file shorter than the data its header describes is damaged (cut,
        // or regions that run past its end): the commit area would begin
        // behind that phantom data, far beyond the file.
        if (!fileWasEmpty) {
            uint64_t size = 0;
            rc = file->size(&size);
            if (!rc && size < e0) rc = ierr::ShortRead;
            if (rc) {
                failCommit();
                return rc;
            }
        }
        if (fileWasEmpty) {
            // A file that never had a header gets its empty one first, so
            // that a crash before the commit point leaves a valid empty file.
            // Its name must be durable too, or a crash loses the file.
            h0.encode(hbuf);
            rc = writeBlocks(0, hbuf, kHeaderSize);
            if (!rc) rc = sync();
            if (!rc) rc = fs->syncDirectory(self.name_);
            if (rc) {
                failCommit();
                return rc;
            }
            fileWasEmpty = false;
        }
        // 3. Placement and compaction.
        rc = placePages();
        if (rc) {
            failCommit();
            return rc;
        }
        // 4. The commit area begins behind both the new and the old data.
        uint64_t area = std::max<uint64_t>(hdr.endOfData(), e0);
        // The commit area holds the images of the pages below the old end
        // of data and the header copy; it must end within 32-bit offsets.
        uint64_t need = kHeaderSize;
        for (auto& p : cache.dirtyPages())
            if (pageOffset(p->number) < e0) need += p->image.empty() ? kMaxPageImage : p->image.size();
        if (area + need > 0xFFFFFFFFull) {
            failCommit();
            return ierr::RegionRoomTooLarge;
        }
        hdr.commitStart = hdr.commitEnd = uint32_t(area);
        hdr.changeCounter = diskHeader.changeCounter + 1;
        // 5. Pages beyond the old data go in place; the others are appended
        // to the commit area and kept for phase 2.
        // Both sets go out in ascending order of their places, so that
        // pages side by side in the file take one write together.
        std::vector<Page*> inPlace, toArea;
        for (auto& p : cache.dirtyPages()) {
            uint64_t off = pageOffset(p->number);
            fillImage(*p, off);
            (off >= e0 ? inPlace : toArea).push_back(p.get());
        }
        auto byPlace = [](const Page* a, const Page* b) { return a->number < b->number; };
        std::sort(inPlace.begin(), inPlace.end(), byPlace);
        std::sort(toArea.begin(), toArea.end(), byPlace);
        writeAdjacent(inPlace);
        kept.clear();
        areaImage.clear();
        size_t areaBytes = kHeaderSize;
        for (const Page* p : toArea) areaBytes += p->image.size();
        areaImage.reserve(areaBytes);
        for (const Page* p : toArea) {
            kept.push_back(Kept{pageOffset(p->number), areaImage.size(), p->image.size()});
            areaImage.append(p->image);
        }
        // 6. The new header closes the commit area, which goes out in one
        // write.
        hdr.commitEnd = uint32_t(area + areaImage.size() + kHeaderSize);
        hdr.encode(hbuf);
        newHeaderImage.assign(reinterpret_cast<const char*>(hbuf), kHeaderSize);
        areaImage.append(newHeaderImage);
        writeBlocks(area, areaImage.data(), areaImage.size());
        // 7. A failed write leaves offset 0 describing the old state.
        if (writeError) {
            rc = writeError;
            failCommit();
            return rc;
        }
        // 8. The commit point: the old header pointing at the commit area.
        rc = sync();
        if (!rc && keepReadersOut && !takeAllReaders()) rc = err::AccessDenied;
        if (!rc) {
            FileHeader point = h0;
            point.commitStart = hdr.commitStart;
            point.commitEnd = hdr.commitEnd;
            point.encode(hbuf);
            rc = writeBlocks(0, hbuf, kHeaderSize);
            if (!rc) rc = sync();
            if (rc) {
                // Whether the commit point reached the disk is unknown: put
                // the old header back, as far as the file still takes writes
                // (through the cipher like every other write of the file).
                writeError = 0;
                h0.encode(hbuf);
                if (writeBlocks(0, hbuf, kHeaderSize) == 0) sync();
            }
        }
        if (rc) {
            failCommit();
            return rc;
        }
        prepared = true;
        return 0;
    }

    int finishCommit() {
        if (!prepared) return 0;
        if (preparedEmpty) {
            prepared = false;
            preparedEmpty = false;
            return 0;
        }
        // 9. The kept images to their places, the new header to offset 0.
        // Kept pages whose places follow each other lie side by side in the
        // commit area too, and go out in one write.
        for (size_t i = 0; i < kept.size();) {
            size_t j = i + 1;
            size_t bytes = kept[i].size;
            while (j < kept.size() && kept[j].offset == kept[i].offset + bytes && bytes < kMaxGather) {
                bytes += kept[j].size;
                ++j;
            }
            writeBlocks(kept[i].offset, areaImage.data() + kept[i].at, bytes);
            i = j;
        }
        writeBlocks(0, newHeaderImage.data(), kHeaderSize);
        // 10. Forget the commit area.
        FileHeader fresh;
        int rc = writeError ? writeError : restamp(hdr.changeCounter, &fresh, true);
        // 11. Readers may come in again.
        releaseAllReaders();
        kept.clear();
        Bytes().swap(areaImage);
        newHeaderImage.clear();
        prepared = false;
        if (rc) {
            // The commit point was passed: the next access span completes
            // the commit from the commit area.
            dropCache();
            headerLoaded = false;
            writeError = 0;
            return rc;
        }
        // Written pages leave the cache.
        for (auto& p : cache.dirtyPages()) cache.remove(*p);
        hdr = fresh;
        diskHeader = fresh;
        headerDirty = false;
        nextTemp = -1;
        ++version;
        return 0;
    }

    int abortCommit() {
        int rc = 0;
        if (prepared && !preparedEmpty) {
            writeError = 0;
            rc = restamp(hdr.changeCounter, nullptr);
        }
        prepared = false;
        preparedEmpty = false;
        discard();
        return rc;
    }

    int commit() {
        if (inTxn || !hasChanges()) return 0;
        int rc = prepareCommit();
        if (rc) return rc;
        return finishCommit();
    }

    void discard() {
        releaseAllReaders();
        kept.clear();
        Bytes().swap(areaImage);
        newHeaderImage.clear();
        prepared = false;
        preparedEmpty = false;
        dropCache();
        headerLoaded = false;
        releaseSpanLock();
        spanActive = false;
        writingMode = false;
        writeError = 0;
    }

    int truncateFile(bool wait) {
        if (!canWrite()) return 0;
        if (hasChanges()) {
            int rc = commit();
            if (rc) return rc;
        }
        bool wasSpan = spanActive, wasWriting = writingMode;
        int saveWait = lockWaitMs;
        if (!wait) lockWaitMs = 0;
        if (spanActive && !writingMode) endSpan();
        writingMode = true;
        int rc = beginSpan();
        bool readers = rc == 0 && (shared() || denyWrite()) ? takeAllReaders() : true;
        if (rc == 0 && readers && !hdr.commitPending()) {
            uint64_t size = 0;
            uint64_t end = hdr.empty() && fileWasEmpty ? 0 : hdr.endOfData();
            if (file->size(&size) == 0 && size > end) rc = file->truncate(end);
        }
        releaseAllReaders();
        lockWaitMs = saveWait;
        if (!wasSpan || !wasWriting) {
            releaseSpanLock();
            spanActive = false;
        }
        writingMode = wasWriting;
        if (!wait && rc == err::AccessDenied) rc = 0;
        return rc;
    }
};

// ---- PhysicalFile ----------------------------------------------------------

PhysicalFile::PhysicalFile() : impl_(std::make_unique<Impl>(*this)) {}
PhysicalFile::~PhysicalFile() = default;

void PhysicalFile::setTransactionCheck(TransactionCheck check) { transactionCheck() = std::move(check); }

int PhysicalFile::open(const std::string& name, uint32_t mode, const std::string& owner, PhysicalFile** out,
                       FileSystem* fs) {
    *out = nullptr;
    if (!fs) fs = &posixFileSystem();
    RegistryKey key{fs, foldName(name)};
    auto& reg = registry();
    auto it = reg.find(key);
    if (it != reg.end()) {
        ++it->second->uses_;
        *out = it->second;
        return 0;
    }
    std::unique_ptr<PhysicalFile> pf(new PhysicalFile());
    pf->name_ = name;
    pf->mode_ = mode;
    pf->owner_ = owner;
    Impl& im = *pf->impl_;
    im.fs = fs;
    OpenMode om;
    om.write = (mode & open_mode::AccessMask) != 0;
    om.create = (mode & open_mode::Create) != 0;
    int e = 0;
    im.file = fs->open(name, om, &e);
    // A file this user may not write (or not read) is refused as access
    // denied, the answer on which the callers fall back to reading only.
    if (!im.file && (e == EACCES || e == EPERM || e == EROFS)) return err::AccessDenied;
    if (!im.file) return e ? e : err::FileNotFound;
    im.sharedLocksOnly = !im.file->exclusiveLocks();
    if (!owner.empty()) im.cipher.emplace(owner);
    int rc = im.takeShareLocks();
    if (rc) return rc;
    // A file removed between the open and its share locks (the remover
    // holds the file alone until its name is gone) is not used: to this
    // opener it was missing.
    if (!fs->exists(name)) return err::FileNotFound;
    if ((mode & open_mode::Create) && (mode & open_mode::Recreate)) {
        rc = im.file->truncate(0);
        if (!rc) rc = im.file->sync();
        if (rc) return rc;
    }
    auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           kProgramStart).count() / 10;
    // The clock alone gives processes started together nearly the same
    // slot, and they then walk past each other with failed locks; the
    // process id, spread over the slots, keeps them apart.
    const uint64_t spread = uint64_t(uint32_t(::getpid())) * 2654435761ull;
    im.readerSlot = (uint64_t(hundredths) + (spread >> 16)) % kReaderSlots;
    // The header must be readable: an invalid file fails the open.
    rc = im.beginSpan();
    if (rc) return rc;
    im.endSpan();
    pf->uses_ = 1;
    *out = pf.get();
    reg[key] = pf.release();
    return 0;
}

int PhysicalFile::close() {
    if (--uses_ > 0) {
        // Other table handles still use the file: only end this writing.
        if (!impl_->writingMode || impl_->inTxn) return 0;
        int rc = impl_->endSpan();
        impl_->writingMode = false;
        return rc;
    }
    int rc = 0;
    if (impl_->prepared) rc = impl_->abortCommit();
    if (impl_->inTxn) {
        impl_->inTxn = false;
        impl_->discard();
    }
    if (!rc) rc = impl_->endSpan();
    impl_->writingMode = false;
    if (!rc) impl_->truncateFile(false);
    impl_->discard();
    auto& reg = registry();
    for (auto it = reg.begin(); it != reg.end(); ++it)
        if (it->second == this) {
            reg.erase(it);
            break;
        }
    impl_->file.reset();  // closing the handle drops its locks
    delete this;
    return rc;
}

int PhysicalFile::findExact(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    int rc = impl_->beginSpan();
    return rc ? rc : impl_->tree.findExact(key, out);
}
int PhysicalFile::readExact(std::string_view key, Bytes& out, bool* found) {
    *found = false;
    int rc = impl_->beginSpan();
    if (rc) return rc;
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    rc = impl_->tree.locateExact(key, leaf, &i);
    if (rc || !leaf) return rc;
    out.assign(leaf->payload(i));
    *found = true;
    return 0;
}
int PhysicalFile::readExact(std::string_view key, char* dst, size_t expected, size_t* size) {
    *size = kAbsent;
    int rc = impl_->beginSpan();
    if (rc) return rc;
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    rc = impl_->tree.locateExact(key, leaf, &i);
    if (rc || !leaf) return rc;
    const std::string_view payload = leaf->payload(i);
    *size = payload.size();
    if (payload.size() == expected) std::memcpy(dst, payload.data(), expected);
    return 0;
}
int PhysicalFile::findNext(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    int rc = impl_->beginSpan();
    return rc ? rc : impl_->tree.findNext(key, out);
}
int PhysicalFile::findPrevious(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    int rc = impl_->beginSpan();
    return rc ? rc : impl_->tree.findPrevious(key, out);
}
int PhysicalFile::findAtOrBefore(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    int rc = impl_->beginSpan();
    return rc ? rc : impl_->tree.findAtOrBefore(key, out);
}

int PhysicalFile::insert(const Entry& entry) {
    int rc = impl_->needWrite(ierr::InsertNotWriting);
    if (rc) return rc;
    return impl_->tree.insert(entry);
}

int PhysicalFile::store(const Entry& entry) {
    int rc = impl_->needWrite(ierr::InsertNotWriting);
    if (rc) return rc;
    return impl_->tree.store(entry);
}

// A hinted leaf is still the tree's page when the cache holds it under the
// number it had: freed pages leave the cache, renumbered ones change their
// number, and a dropped cache holds nothing.
static bool hintLive(const PageCache& cache, const LeafHint& hint) {
    return hint.leaf && cache.peek(hint.number) == hint.leaf;
}

int PhysicalFile::insertHinted(const Entry& entry, LeafHint& hint) {
    int rc = impl_->needWrite(ierr::InsertNotWriting);
    if (rc) return rc;
    return impl_->tree.insertHinted(entry, hint, hintLive(impl_->cache, hint));
}

int PhysicalFile::readHinted(std::string_view key, Bytes& payload, bool* found, LeafHint& hint) {
    *found = false;
    int rc = impl_->beginSpan();
    if (rc) return rc;
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    rc = impl_->tree.locateHinted(key, hint, hintLive(impl_->cache, hint), leaf, &i);
    if (rc || !leaf) return rc;
    payload.assign(leaf->payload(i));
    *found = true;
    return 0;
}

int PhysicalFile::findNextHinted(std::string_view key, std::optional<Entry>& out, LeafHint& hint) {
    out.reset();
    int rc = impl_->beginSpan();
    if (rc) return rc;
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    rc = impl_->tree.nextHinted(key, hint, hintLive(impl_->cache, hint), leaf, &i);
    if (rc || !leaf) return rc;
    out = leaf->entry(i);
    return 0;
}

int PhysicalFile::storeHinted(const Entry& entry, LeafHint& hint) {
    int rc = impl_->needWrite(ierr::InsertNotWriting);
    if (rc) return rc;
    if (entry.key.empty() || entry.key.size() + entry.payload.size() > kMaxEntryBytes)
        return impl_->tree.store(entry);  // its errors
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    rc = impl_->tree.locateHinted(entry.key, hint, hintLive(impl_->cache, hint), leaf, &i);
    if (rc) return rc;
    if (!leaf || leaf->payload(i).size() != entry.payload.size()) {
        // New, or a payload of another size (the estimate changes and the
        // leaf may split): the plain store.
        hint.reset();
        return impl_->tree.store(entry);
    }
    if (leaf->payload(i) == entry.payload) return 0;
    // A payload of the same size changes neither the leaf's range nor its
    // estimate: a bound of the hint that held before still holds.
    const bool bound = hint.leaf == leaf && hint.leafVersion == leaf->version;
    leaf->edit()[i].payload = entry.payload;
    impl_->touch(*leaf);
    if (bound) hint.leafVersion = leaf->version;
    return 0;
}

int PhysicalFile::remove(std::string_view key) {
    int rc = impl_->needWrite(ierr::DeleteNotWriting);
    if (rc) return rc;
    return impl_->tree.remove(key);
}

int PhysicalFile::forEachFrom(std::string_view from, Direction dir, bool inclusive,
                              const std::function<bool(const Entry&)>& callback) {
    TreeCursor c(*this);
    int rc = dir == Direction::Forward ? c.seekForward(from, inclusive) : c.seekBackward(from, inclusive);
    while (rc == 0 && c.valid()) {
        if (!callback(c.entry())) return 0;
        rc = dir == Direction::Forward ? c.next() : c.previous();
    }
    return rc;
}

int PhysicalFile::nextIdentifier(uint8_t out[4]) {
    if (!impl_->writingMode) return ierr::IdentifierNotWriting;
    if (impl_->beginSpan() != 0) return ierr::IdentifierNoSpan;
    uint8_t id[4];
    std::memcpy(id, impl_->hdr.lastId, 4);
    int rc = incrementIdentifier(id);
    if (rc) return rc;
    std::memcpy(impl_->hdr.lastId, id, 4);
    std::memcpy(out, id, 4);
    impl_->headerDirty = true;
    return 0;
}

int PhysicalFile::setIdentifier(const uint8_t value[4]) {
    if (!impl_->writingMode) return ierr::IdentifierNotWriting;
    if (impl_->beginSpan() != 0) return ierr::IdentifierNoSpan;
    if (std::memcmp(impl_->hdr.lastId, value, 4) != 0) {
        std::memcpy(impl_->hdr.lastId, value, 4);
        impl_->headerDirty = true;
    }
    return 0;
}

uint32_t PhysicalFile::lastIdentifier() const { return identifierToHost(impl_->hdr.lastId); }

int PhysicalFile::beginSpan() { return impl_->beginSpan(); }
int PhysicalFile::endSpan() { return impl_->endSpan(); }
bool PhysicalFile::inSpan() const { return impl_->spanActive; }

int PhysicalFile::beginWriting() {
    if (!impl_->canWrite()) return err::AccessDenied;
    if (impl_->writingMode && impl_->spanActive) return 0;
    if (impl_->spanActive) impl_->endSpan();
    impl_->writingMode = true;
    return impl_->beginSpan();
}

int PhysicalFile::endWriting() {
    if (impl_->inTxn) return 0;
    int rc = impl_->endSpan();
    impl_->writingMode = false;
    return rc;
}

bool PhysicalFile::writing() const { return impl_->writingMode; }
int PhysicalFile::commit() { return impl_->commit(); }
void PhysicalFile::discard() { impl_->discard(); }
void PhysicalFile::refuseCommit(int code) {
    if (impl_->hasChanges()) impl_->refused = code;
}
int PhysicalFile::commitRefused() const { return impl_->refused; }
int PhysicalFile::truncate(bool wait) { return impl_->truncateFile(wait); }
int PhysicalFile::prepareCommit() { return impl_->prepareCommit(); }
int PhysicalFile::finishCommit() { return impl_->finishCommit(); }
int PhysicalFile::abortCommit() { return impl_->abortCommit(); }
bool PhysicalFile::prepared() const { return impl_->prepared; }
void PhysicalFile::setInTransaction(bool on) { impl_->inTxn = on; }
bool PhysicalFile::inTransaction() const { return impl_->inTxn; }
bool PhysicalFile::hasChanges() const { return impl_->hasChanges(); }
size_t PhysicalFile::dirtyPageCount() const { return impl_->cache.dirtyCount(); }
void PhysicalFile::setLockWait(int milliseconds) { impl_->lockWaitMs = milliseconds; }

int PhysicalFile::claimSoleOpen() {
    if (uses_ > 1) return err::AccessDenied;
    Impl& im = *impl_;
    if (im.sharedLocksOnly || !im.canWrite()) return err::AccessDenied;
    const uint32_t share = mode_ & open_mode::ShareMask;
    if (share == open_mode::DenyAll || share == 0x30) return 0;  // nobody else is in
    // Every opener holds the open byte shared: this one's turns exclusive
    // only while no other opener holds it, and then stays so, which refuses
    // new opens. The gate keeps the test apart from other openers' checks.
    if (int e = im.retry([&] { return im.file->tryLock(kGateByte, 1, true); })) return e;
    const int e = im.file->tryLock(kOpenByte, 1, true);
    im.file->unlock(kGateByte, 1);
    if (e == EAGAIN) return err::AccessDenied;
    return e;
}

bool PhysicalFile::lockIdentifiers(uint32_t first, uint32_t count, int* error) {
    if (error) *error = 0;
    if (count == 0) return true;
    // A reader of a file it may not write holds its records shared: enough
    // to keep other stations' changes of them out.
    const int e = impl_->readerLock(kIdentifierBase + uint64_t(first) + 1, count);
    if (e != 0 && e != EAGAIN && error) *error = e;
    return e == 0;
}
void PhysicalFile::unlockIdentifiers(uint32_t first, uint32_t count) {
    if (count == 0) return;
    impl_->file->unlock(kIdentifierBase + uint64_t(first) + 1, count);
}

const FileHeader& PhysicalFile::header() const { return impl_->hdr; }
int PhysicalFile::writeError() const { return impl_->writeError; }
File& PhysicalFile::file() { return *impl_->file; }
bool PhysicalFile::ciphered() const { return impl_->cipher.has_value(); }
int PhysicalFile::readBlocks(uint64_t off, void* buf, size_t len) { return impl_->readBlocks(off, buf, len); }
int PhysicalFile::readPage(int32_t number, Page& out, uint64_t* ownOffset) {
    int rc = impl_->beginSpan();
    if (rc) return rc;
    uint64_t pos = 0;
    size_t len = 0;
    if (int e = impl_->storedPlace(number, &pos, &len)) return e;
    Bytes buf(len, '\0');
    rc = impl_->readBlocks(pos, buf.data(), len);
    if (rc) return rc;
    const auto* img = reinterpret_cast<const uint8_t*>(buf.data());
    if (ownOffset) *ownOffset = get32(img);
    rc = decodePage(img, len, out);
    out.edit();  // callers of this inspection read `entries`
    out.number = number;
    return rc;
}

size_t PhysicalFile::cachedPageCount() const { return impl_->cache.size(); }
uint64_t PhysicalFile::cachedCleanBytes() const { return impl_->cache.cleanBytes(); }
uint64_t PhysicalFile::treeVersion() const { return impl_->version; }

// ---- TreeCursor ------------------------------------------------------------

int PhysicalFile::position(std::string_view key, int mode, std::shared_ptr<Page>& leaf, size_t* index) {
    leaf.reset();
    int rc = impl_->beginSpan();
    if (rc) return rc;
    return impl_->tree.position(key, Tree::Seek(mode), leaf, index);
}

int TreeCursor::seek(std::string_view key, int mode) {
    valid_ = false;
    leaf_.reset();
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    int rc = file_->position(key, mode, leaf, &i);
    if (rc || !leaf) return rc;
    if (leaf->key(i).empty()) {
        // The empty key entry: forwards take the next entry, backwards
        // there is nothing before it.
        if (mode >= 2) return 0;
        Bytes none;
        return seek(none, 0);
    }
    entry_.key.assign(leaf->key(i));
    entry_.payload.assign(leaf->payload(i));
    valid_ = true;
    leaf_ = std::move(leaf);
    index_ = i;
    stamp_ = file_->treeVersion();
    return 0;
}

int TreeCursor::seekForward(std::string_view key, bool inclusive) { return seek(key, inclusive ? 1 : 0); }
int TreeCursor::seekBackward(std::string_view key, bool inclusive) { return seek(key, inclusive ? 3 : 2); }

int TreeCursor::next() {
    if (!valid_) return 0;
    int rc = file_->beginSpan();
    if (rc) return rc;
    if (leaf_ && stamp_ == file_->treeVersion() && index_ + 1 < leaf_->count()) {
        ++index_;
        entry_.key.assign(leaf_->key(index_));
        entry_.payload.assign(leaf_->payload(index_));
        return 0;
    }
    Bytes key = entry_.key;
    return seek(key, 0);
}

int TreeCursor::previous() {
    if (!valid_) return 0;
    int rc = file_->beginSpan();
    if (rc) return rc;
    if (leaf_ && stamp_ == file_->treeVersion() && index_ > 0 && !leaf_->key(index_ - 1).empty()) {
        --index_;
        entry_.key.assign(leaf_->key(index_));
        entry_.payload.assign(leaf_->payload(index_));
        return 0;
    }
    Bytes key = entry_.key;
    return seek(key, 2);
}

}  // namespace norvala::storage
