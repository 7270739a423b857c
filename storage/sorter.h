#pragma once
// External merge sort of fixed-size items, used by BUILD to hand key entries
// to the tree in ascending order (unsigned byte comparison of whole items).
//
// Items collect in a binary heap in memory. When the heap would hold more
// than the item limit, or its items more than the byte limit, it is written
// out in order as a run: a u32 little-endian byte count followed by the
// items. Runs go to a memory stream of up to memoryStreamLimit bytes that
// moves to a fresh temporary file when it would grow beyond that, writing
// through a buffer of writeBufferSize bytes. finish() writes the last run;
// the runs are then merged through a heap of run readers, each reading its
// run through a buffer of readBufferSize bytes.
//
// The temporary file belongs to the sorter: it is removed when the last item
// has been taken, by cancel(), and by the destructor, so a build that fails
// or is cancelled leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/file.h"

namespace norvala::storage {

class ExternalSorter {
public:
    struct Limits {
        size_t maxItems = 1073741798;
        size_t maxBytes = 999999;
        size_t memoryStreamLimit = 16384;
        size_t writeBufferSize = 16384;
        size_t readBufferSize = 500;
    };

    // itemSize must be at least 1. tempDir is the folder of the temporary
    // file; empty means $TMPDIR, else the system's temporary folder.
    ExternalSorter(size_t itemSize, FileSystem& fs, std::string tempDir, Limits limits);
    ExternalSorter(size_t itemSize, FileSystem& fs, std::string tempDir = {})
        : ExternalSorter(itemSize, fs, std::move(tempDir), Limits{}) {}
    explicit ExternalSorter(size_t itemSize) : ExternalSorter(itemSize, posixFileSystem()) {}
    ~ExternalSorter();
    ExternalSorter(const ExternalSorter&) = delete;
    ExternalSorter& operator=(const ExternalSorter&) = delete;

    // Adds one item of itemSize bytes. Returns 0, or err::FileSystemError when
    // writing a run failed (ioError() gives the system's error number). After
    // an error every further call fails the same way.
    int add(const void* item);

    // Ends the input: writes the last run and sets up the merge.
    int finish();

    // Takes the next item in ascending order. Returns 0 with *item pointing at
    // itemSize bytes (valid until the next call), or 0 with *item null at the
    // end (the temporary file is then removed), or an error as above.
    int next(const uint8_t** item);

    // Drops everything and removes the temporary file now.
    void cancel();

    size_t itemSize() const { return itemSize_; }
    uint64_t itemCount() const { return added_; }
    size_t runCount() const { return runs_.size(); }
    // True once run data moved to the temporary file.
    bool spilled() const { return spilled_; }
    // Name of the temporary file, empty before it is made.
    const std::string& tempPath() const { return tempPath_; }
    int ioError() const { return ioError_; }

private:
    struct Run {
        uint64_t offset;  // of its first item in the run stream
        uint64_t bytes;
    };
    class Reader;

    int fail(int sysError);
    int writeRun();
    int append(const void* data, size_t len);
    int spill();
    int flushWriteBuffer();
    int readStream(uint64_t off, uint8_t* buf, size_t len);
    void removeTemp();
    bool heapLess(uint32_t a, uint32_t b) const;

    size_t itemSize_;
    FileSystem& fs_;
    std::string tempDir_;
    Limits limits_;

    std::vector<uint8_t> items_;   // items of the heap, itemSize_ each
    std::vector<uint32_t> heap_;   // indices into items_, a min-heap
    uint64_t added_ = 0;

    std::vector<Run> runs_;
    std::vector<uint8_t> memStream_;  // run data while it stays in memory
    std::unique_ptr<File> file_;
    std::string tempPath_;
    std::vector<uint8_t> writeBuf_;
    uint64_t streamSize_ = 0;  // bytes of run data so far (memory or file)

    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<size_t> readerHeap_;
    bool finished_ = false;
    bool spilled_ = false;
    bool pendingPop_ = false;
    int error_ = 0;
    int ioError_ = 0;
};

}  // namespace norvala::storage
