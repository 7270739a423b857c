/*
 * Sorts fixed-size items in byte order within bounded memory. add() gathers items in a min-heap,
 * and writeRun() drains a full heap as one sorted run onto a stream that starts in memory and
 * moves to a temporary file once it outgrows its limit. finish() writes the last run and gives
 * each run a Reader; next() merges them through a second heap of reader indexes. Adding must be
 * over before finish(), which the first next() calls itself. A stream failure stays in error_, and
 * later calls of add(), finish() and next() return it.
 */
#include "storage/sorter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "storage/errors.h"

namespace norvala::storage {

// Reads one run from the run stream through a small buffer and holds its
// current item.
class ExternalSorter::Reader {
public:
    Reader(ExternalSorter& owner, Run run)
        : owner_(owner), next_(run.offset), left_(run.bytes), buf_(owner.limits_.readBufferSize),
          cur_(owner.itemSize_) {}

    // Loads the next item into current(). Returns 0 and sets *ok, or an error.
    int advance(bool* ok) {
        *ok = false;
        size_t have = 0;
        while (have < cur_.size()) {
            if (pos_ == len_) {
                // Runs hold whole items, so the bytes run out between two items: *ok stays false
                // and the run is over.
                if (left_ == 0) return 0;
                const size_t take = static_cast<size_t>(std::min<uint64_t>(left_, buf_.size()));
                if (int e = owner_.readStream(next_, buf_.data(), take)) return e;
                next_ += take;
                left_ -= take;
                pos_ = 0;
                len_ = take;
            }
            // An item may straddle refills: with 10-byte items and a 16-byte buffer, the second
            // item takes 6 bytes here and 4 after the next read.
            const size_t n = std::min(len_ - pos_, cur_.size() - have);
            std::memcpy(cur_.data() + have, buf_.data() + pos_, n);
            pos_ += n;
            have += n;
        }
        *ok = true;
        return 0;
    }
    const uint8_t* current() const { return cur_.data(); }

private:
    ExternalSorter& owner_;
    uint64_t next_;
    uint64_t left_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
    std::vector<uint8_t> cur_;
};

ExternalSorter::ExternalSorter(size_t itemSize, FileSystem& fs, std::string tempDir, Limits limits)
    : itemSize_(itemSize == 0 ? 1 : itemSize), fs_(fs), tempDir_(std::move(tempDir)), limits_(limits) {
    // Zero sizes would stall the copy loops: a read buffer of 0 bytes takes nothing per refill,
    // and a write buffer of 0 leaves no room in append().
    if (limits_.maxItems == 0) limits_.maxItems = 1;
    if (limits_.readBufferSize == 0) limits_.readBufferSize = 1;
    if (limits_.writeBufferSize == 0) limits_.writeBufferSize = 1;
    if (tempDir_.empty()) {
        const char* env = std::getenv("TMPDIR");
        tempDir_ = (env && *env) ? env : P_tmpdir;
    }
}

ExternalSorter::~ExternalSorter() { removeTemp(); }

int ExternalSorter::fail(int sysError) {
    ioError_ = sysError ? sysError : EIO;
    error_ = err::FileSystemError;
    return error_;
}

bool ExternalSorter::heapLess(uint32_t a, uint32_t b) const {
    return std::memcmp(items_.data() + size_t(a) * itemSize_, items_.data() + size_t(b) * itemSize_,
                       itemSize_) < 0;
}

int ExternalSorter::add(const void* item) {
    if (error_) return error_;
    if (finished_) return fail(EINVAL);
    const size_t count = heap_.size();
    // The count > 0 test admits an item larger than maxBytes as a run of its own. With maxItems 3,
    // the fourth add() first writes a run of three.
    if (count > 0 && (count + 1 > limits_.maxItems || (count + 1) * itemSize_ > limits_.maxBytes)) {
        if (int e = writeRun()) return e;
    }
    // Taken after writeRun() may have emptied both vectors: the index must equal the item's place
    // in items_, where it stays while only indexes move in the heap.
    const auto index = static_cast<uint32_t>(heap_.size());
    const auto* p = static_cast<const uint8_t*>(item);
    items_.insert(items_.end(), p, p + itemSize_);
    heap_.push_back(index);
    // A min-heap: the comparator says "greater" so the smallest is on top.
    std::push_heap(heap_.begin(), heap_.end(), [this](uint32_t a, uint32_t b) { return heapLess(b, a); });
    ++added_;
    return 0;
}

int ExternalSorter::writeRun() {
    if (heap_.empty()) return 0;
    const uint64_t bytes = uint64_t(heap_.size()) * itemSize_;
    if (bytes > 0xFFFFFFFFu) return fail(EOVERFLOW);
    const auto count32 = static_cast<uint32_t>(bytes);
    // Length prefix, low byte first: three 100-byte items give 300, stored as 2C 01 00 00.
    const uint8_t header[4] = {uint8_t(count32), uint8_t(count32 >> 8), uint8_t(count32 >> 16),
                               uint8_t(count32 >> 24)};
    if (int e = append(header, 4)) return e;
    // Taken after the prefix, so the run's offset points at its first item and the Reader never
    // sees the prefix.
    const uint64_t start = streamSize_;
    auto greater = [this](uint32_t a, uint32_t b) { return heapLess(b, a); };
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), greater);
        const uint32_t top = heap_.back();
        heap_.pop_back();
        if (int e = append(items_.data() + size_t(top) * itemSize_, itemSize_)) return e;
    }
    items_.clear();
    runs_.push_back(Run{start, bytes});
    return 0;
}

int ExternalSorter::append(const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!file_ && memStream_.size() + len > limits_.memoryStreamLimit) {
        if (int e = spill()) return e;
    }
    if (!file_) {
        memStream_.insert(memStream_.end(), p, p + len);
        streamSize_ += len;
        return 0;
    }
    while (len > 0) {
        const size_t room = limits_.writeBufferSize - writeBuf_.size();
        const size_t n = std::min(room, len);
        writeBuf_.insert(writeBuf_.end(), p, p + n);
        p += n;
        len -= n;
        streamSize_ += n;
        if (writeBuf_.size() == limits_.writeBufferSize) {
            if (int e = flushWriteBuffer()) return e;
        }
    }
    return 0;
}

int ExternalSorter::spill() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        std::string name = tempDir_;
        if (!name.empty() && name.back() != '/') name += '/';
        name += "norvala-sort-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
                std::to_string(rd() & 0xFFFFFF) + ".tmp";
        // The name is taken in one step with the file's creation: a file or
        // link of that name, also one made a moment ago by somebody else in
        // a shared temporary folder, is never opened, only passed over.
        OpenMode mode{true, true, false};
        mode.createNew = true;
        int e = 0;
        auto f = fs_.open(name, mode, &e);
        if (!f && e == EEXIST) continue;
        if (!f) return fail(e);
        file_ = std::move(f);
        tempPath_ = name;
        spilled_ = true;
    }
    if (!file_) return fail(EEXIST);
    // The file takes over the stream: the memory part goes first, in place.
    writeBuf_.reserve(limits_.writeBufferSize);
    const uint64_t memBytes = memStream_.size();
    // append() counts these bytes again, so the total ends unchanged and the offsets already in
    // runs_ stay right: 1000 bytes go from 1000 to 0 and back to 1000.
    streamSize_ -= memBytes;
    std::vector<uint8_t> mem;
    mem.swap(memStream_);
    return append(mem.data(), mem.size());
}

int ExternalSorter::flushWriteBuffer() {
    if (writeBuf_.empty()) return 0;
    // streamSize_ already counts the buffered bytes: at 5000 with 904 waiting, they belong at
    // 4096.
    const uint64_t off = streamSize_ - writeBuf_.size();
    if (int e = file_->write(off, writeBuf_.data(), writeBuf_.size())) return fail(e);
    writeBuf_.clear();
    return 0;
}

int ExternalSorter::readStream(uint64_t off, uint8_t* buf, size_t len) {
    if (!file_) {
        if (off + len > memStream_.size()) return fail(EIO);
        std::memcpy(buf, memStream_.data() + off, len);
        return 0;
    }
    size_t got = 0;
    if (int e = file_->read(off, buf, len, &got)) return fail(e);
    if (got != len) return fail(EIO);
    return 0;
}

int ExternalSorter::finish() {
    if (error_) return error_;
    if (finished_) return 0;
    if (int e = writeRun()) return e;
    if (file_) {
        // Readers fetch from the file, not from writeBuf_, so the unfilled tail must be written
        // first.
        if (int e = flushWriteBuffer()) return e;
    }
    finished_ = true;
    // Swapping gives the memory back before the readers allocate their buffers; clear() would keep
    // the capacity.
    std::vector<uint8_t>().swap(items_);
    auto greater = [this](size_t a, size_t b) {
        return std::memcmp(readers_[b]->current(), readers_[a]->current(), itemSize_) < 0;
    };
    for (const Run& run : runs_) {
        auto reader = std::make_unique<Reader>(*this, run);
        bool ok = false;
        if (int e = reader->advance(&ok)) return e;
        if (!ok) continue;
        readers_.push_back(std::move(reader));
        readerHeap_.push_back(readers_.size() - 1);
        std::push_heap(readerHeap_.begin(), readerHeap_.end(), greater);
    }
    return 0;
}

// *item points into a reader's buffer and holds until the following call; null with result 0 means
// the end.
int ExternalSorter::next(const uint8_t** item) {
    *item = nullptr;
    if (error_) return error_;
    if (!finished_) {
        if (int e = finish()) return e;
    }
    auto greater = [this](size_t a, size_t b) {
        return std::memcmp(readers_[b]->current(), readers_[a]->current(), itemSize_) < 0;
    };
    // The reader handed out last is advanced only now, since advancing overwrites its item. It
    // leaves the heap order first, because the heap relies on current values. With runs 1,4 and
    // 2,3, the second call takes the first reader from 1 to 4, and 2 comes on top.
    if (pendingPop_) {
        pendingPop_ = false;
        std::pop_heap(readerHeap_.begin(), readerHeap_.end(), greater);
        const size_t top = readerHeap_.back();
        bool ok = false;
        if (int e = readers_[top]->advance(&ok)) return e;
        if (ok)
            std::push_heap(readerHeap_.begin(), readerHeap_.end(), greater);
        else
            readerHeap_.pop_back();
    }
    if (readerHeap_.empty()) {
        removeTemp();
        return 0;
    }
    *item = readers_[readerHeap_.front()]->current();
    pendingPop_ = true;
    return 0;
}

// Afterwards next() reports the end, unless an error was kept, and add() fails because finished_
// is set.
void ExternalSorter::cancel() {
    removeTemp();
    items_.clear();
    heap_.clear();
    memStream_.clear();
    readerHeap_.clear();
    finished_ = true;
    pendingPop_ = false;
}

void ExternalSorter::removeTemp() {
    if (!file_) return;
    // The handle is closed before the removal, and the null file_ makes a second call do nothing.
    file_.reset();
    fs_.remove(tempPath_);
}

}  // namespace norvala::storage
