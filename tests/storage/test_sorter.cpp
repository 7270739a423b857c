/*
 * Feeds byte items to an ExternalSorter, drains them through next and compares the result with
 * std::sort over the same input. Most tests run on an in-memory file system whose file map shows
 * whether a temporary file exists and whose switches make opens, reads or writes fail. The last
 * two use the real disk, where links, file modes and directory contents can be examined. A normal
 * run goes add, finish, next until the item is null. Checks on the spilled file stand before the
 * drain, because reaching the end of the items removes it.
 */
#include "storage/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "storage/errors.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;

namespace {

// A small in-memory file system for the sorter's temporary file, able to
// fail the Nth write, every read, or the open.
class MemFs : public FileSystem {
public:
    struct Data {
        std::vector<uint8_t> bytes;
    };
    // Holds no bytes itself: each call looks its name up in the owner's map, so the MemFs must
    // outlive its handles. The lookup uses operator[], so a write after the file was removed would
    // bring the entry back and show in the tests that expect an empty map.
    class MemFile : public File {
    public:
        MemFile(MemFs& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
        int read(uint64_t off, void* buf, size_t len, size_t* got) override {
            *got = 0;
            if (fs_.failReads) return EIO;
            auto& b = fs_.files[name_].bytes;
            // A read at or past the end succeeds with zero bytes, which means end of file. It also
            // keeps the subtraction below from wrapping.
            if (off >= b.size()) return 0;
            // A read across the end is cut short: with 10 bytes stored, offset 8 and length 4 give
            // 2.
            const size_t n = std::min<size_t>(len, b.size() - off);
            std::memcpy(buf, b.data() + off, n);
            *got = n;
            return 0;
        }
        int write(uint64_t off, const void* buf, size_t len) override {
            ++fs_.writes;
            // Zero switches the fault off. The counter has already been raised, so with 2 the
            // first write succeeds and the second fails, as do those after it, like a disk that
            // stays full.
            if (fs_.failWriteAt && fs_.writes >= fs_.failWriteAt) return ENOSPC;
            auto& b = fs_.files[name_].bytes;
            // Writing past the end grows the file and fills a gap with zeros.
            if (b.size() < off + len) b.resize(off + len);
            std::memcpy(b.data() + off, buf, len);
            return 0;
        }
        int size(uint64_t* out) override {
            *out = fs_.files[name_].bytes.size();
            return 0;
        }
        int truncate(uint64_t len) override {
            fs_.files[name_].bytes.resize(len);
            return 0;
        }
        int sync() override { return 0; }
        bool lock(uint64_t, uint64_t, bool) override { return true; }
        void unlock(uint64_t, uint64_t) override {}

    private:
        MemFs& fs_;
        std::string name_;
    };

    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        if (failOpen) {
            *error = EACCES;
            return nullptr;
        }
        if (!files.count(path) && !mode.create) {
            *error = ENOENT;
            return nullptr;
        }
        if (mode.truncate) files[path].bytes.clear();
        // The lookup alone creates the entry, so an opened file counts as existing before its
        // first write.
        files[path];
        opened.push_back(path);
        *error = 0;
        return std::make_unique<MemFile>(*this, path);
    }
    int remove(const std::string& path) override { return files.erase(path) ? 0 : ENOENT; }
    int rename(const std::string&, const std::string&) override { return EXDEV; }
    bool exists(const std::string& path) override { return files.count(path) != 0; }
    int syncDirectory(const std::string&) override { return 0; }

    std::map<std::string, Data> files;
    std::vector<std::string> opened;
    int writes = 0;
    int failWriteAt = 0;
    bool failReads = false;
    bool failOpen = false;
};

// Picks one of at most `distinct` values for each item, so a number below count forces duplicates;
// it must not be zero. The value's four bytes repeat along the item, each mixed with its position:
// for value 5, byte 0 is 5, byte 1 is 31 and byte 4 is 5 ^ 124 = 121. The same seed gives the same
// list.
std::vector<std::string> randomItems(size_t count, size_t size, unsigned seed, int distinct) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string item(size, '\0');
        const unsigned v = rng() % unsigned(distinct);
        for (size_t b = 0; b < size; ++b) item[b] = char((v >> (8 * (b % 4))) ^ (b * 31));
        out.push_back(item);
    }
    return out;
}

// Success with a null item marks the end. Each item is copied before the next call, so the result
// does not depend on how long the sorter keeps its pointer valid.
std::vector<std::string> drain(ExternalSorter& s) {
    std::vector<std::string> out;
    for (;;) {
        // Starts as null in each round, so a failing next that leaves it alone ends the loop
        // instead of repeating the previous item.
        const uint8_t* item = nullptr;
        EXPECT_EQ(s.next(&item), 0);
        if (!item) break;
        out.emplace_back(reinterpret_cast<const char*>(item), s.itemSize());
    }
    return out;
}

// One row of the limits table. minRuns is a lower bound, so a row does not fix exactly where the
// sorter cuts its runs.
struct SortCase {
    const char* name;
    size_t items;
    size_t itemSize;
    ExternalSorter::Limits limits;
    bool expectSpill;
    size_t minRuns;
};

ExternalSorter::Limits limits(size_t maxItems, size_t maxBytes, size_t memLimit) {
    ExternalSorter::Limits l;
    l.maxItems = maxItems;
    l.maxBytes = maxBytes;
    l.memoryStreamLimit = memLimit;
    return l;
}

}  // namespace

TEST(Sorter, SortsWithDuplicatesUnderEveryLimit) {
    // The bounds follow from the sizes. 2000 items of 9 bytes are 18,000 bytes, at 450 a run at
    // least 40 runs, and far above the 1000 bytes kept in memory, so they spill. 300 such items
    // are 2,700 bytes: many runs of 100, but below 16384, so no file is made.
    const SortCase cases[] = {
        {"one run in memory", 500, 9, ExternalSorter::Limits{}, false, 1},
        {"many runs in the memory stream", 300, 9, limits(1073741798, 100, 16384), false, 20},
        {"runs spill to the temporary file", 2000, 9, limits(1073741798, 450, 1000), true, 40},
        {"one item per run by the item limit", 200, 5, limits(1, 999999, 300), true, 200},
        {"items larger than the byte limit", 50, 40, limits(1073741798, 16, 200), true, 50},
        {"items larger than the read buffer", 300, 700, limits(1073741798, 20000, 16384), true, 10},
        {"a few million bytes with the default limits", 60000, 40, ExternalSorter::Limits{}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemFs fs;
        // About a third as many values as items: 500 items draw on 167 values, so at least 333 of
        // them are repeats.
        auto items = randomItems(c.items, c.itemSize, 7, int(c.items / 3 + 1));
        ExternalSorter s(c.itemSize, fs, "tmpdir", c.limits);
        for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
        ASSERT_EQ(s.finish(), 0);
        EXPECT_EQ(s.itemCount(), c.items);
        EXPECT_GE(s.runCount(), c.minRuns);
        EXPECT_EQ(s.spilled(), c.expectSpill);
        // Has to come before the drain, which deletes the file. The rfind at position 0 tests
        // whether the path starts with the directory.
        if (c.expectSpill) {
            EXPECT_EQ(fs.files.size(), 1u);
            EXPECT_EQ(s.tempPath().rfind("tmpdir/", 0), 0u);
        }
        auto sorted = drain(s);
        // std::string compares its characters as unsigned bytes, the order expected of the sorter.
        std::sort(items.begin(), items.end());
        EXPECT_TRUE(sorted == items);
        // The sorter is still alive here, so the drain itself must have removed the file, not the
        // destructor.
        EXPECT_TRUE(fs.files.empty()) << "temporary file left behind";
    }
}

TEST(Sorter, EmptyInputGivesNothing) {
    MemFs fs;
    ExternalSorter s(4, fs, "t");
    // Neither add nor finish was called: next must report the end straight away and create no
    // file.
    EXPECT_TRUE(drain(s).empty());
    EXPECT_EQ(s.runCount(), 0u);
    EXPECT_TRUE(fs.opened.empty());
}

TEST(Sorter, OrdersAsUnsignedBytes) {
    MemFs fs;
    // Two items a run split the five into at least three runs, so the order is tested across the
    // merge as well as inside a run.
    ExternalSorter s(2, fs, "t", limits(2, 999999, 16384));
    for (const char* it : {"\xFF\x01", "\x01\xFF", "\x80\x00", "\x7F\xFF", "\x01\xFF"}) ASSERT_EQ(s.add(it), 0);
    // With signed bytes 0x80 and 0xFF would sort first. The length is given for the item ending in
    // zero because a string built from the bare literal would stop after one byte.
    const std::vector<std::string> want = {"\x01\xFF", "\x01\xFF", "\x7F\xFF", std::string("\x80\x00", 2),
                                           "\xFF\x01"};
    EXPECT_EQ(drain(s), want);
}

TEST(Sorter, CancelAndDestructionRemoveTheTemporaryFile) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "destroyed mid-merge");
        MemFs fs;
        {
            // 100 items of 8 bytes are 800 bytes against a limit of 64, so the runs are on file
            // when the merge starts.
            ExternalSorter s(8, fs, "t", limits(10, 999999, 64));
            auto items = randomItems(100, 8, 3, 50);
            for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
            ASSERT_EQ(s.finish(), 0);
            const uint8_t* item = nullptr;
            // Taking one item leaves the merge under way with 99 still to come.
            ASSERT_EQ(s.next(&item), 0);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(fs.files.size(), 1u);
            if (cancel) {
                s.cancel();
                EXPECT_TRUE(fs.files.empty());
                // After cancel the sorter reports the normal end, not an error.
                EXPECT_EQ(s.next(&item), 0);
                EXPECT_EQ(item, nullptr);
            }
        }
        // Checked after the sorter is gone: in the second round its destructor has to do the
        // removal.
        EXPECT_TRUE(fs.files.empty());
    }
}

TEST(Sorter, WriteErrorWhileSpillingIsReportedAndCleanedUp) {
    MemFs fs;
    fs.failWriteAt = 2;
    int firstError = 0;
    {
        auto l = limits(4, 999999, 64);
        l.writeBufferSize = 32;  // the failing write happens while items are still added
        ExternalSorter s(8, fs, "t", l);
        auto items = randomItems(400, 8, 5, 400);
        for (const auto& it : items) {
            firstError = s.add(it.data());
            if (firstError) break;
        }
        EXPECT_EQ(firstError, err::FileSystemError);
        // The error met in add is kept: finish and next return it too, while ioError keeps the
        // system's own code.
        EXPECT_EQ(s.finish(), err::FileSystemError);
        EXPECT_EQ(s.ioError(), ENOSPC);
        EXPECT_EQ(s.add(items[0].data()), err::FileSystemError);  // sticky
        const uint8_t* item = nullptr;
        EXPECT_EQ(s.next(&item), err::FileSystemError);
        EXPECT_EQ(item, nullptr);
    }
    EXPECT_TRUE(fs.files.empty());
}

TEST(Sorter, OpenAndReadErrorsAreReported) {
    {
        MemFs fs;
        fs.failOpen = true;
        // 80 bytes of items against a 16-byte limit force the open during the adds, so add is
        // where the error must appear.
        ExternalSorter s(8, fs, "t", limits(2, 999999, 16));
        int e = 0;
        auto items = randomItems(10, 8, 1, 10);
        for (const auto& it : items)
            if ((e = s.add(it.data())) != 0) break;
        EXPECT_EQ(e, err::FileSystemError);
        EXPECT_EQ(s.ioError(), EACCES);
    }
    {
        MemFs fs;
        ExternalSorter s(8, fs, "t", limits(2, 999999, 16));
        auto items = randomItems(10, 8, 1, 10);
        for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
        // Reads break after the adds have succeeded, so the error must come from finish, which
        // reads the spilled runs back.
        fs.failReads = true;
        EXPECT_EQ(s.finish(), err::FileSystemError);
        EXPECT_EQ(s.ioError(), EIO);
    }
}

TEST(Sorter, SpillsToARealTemporaryFileAndRemovesIt) {
    norvala::testing::TempDir tmp("sorter");
    const std::filesystem::path dir = tmp.path();
    {
        ExternalSorter s(16, posixFileSystem(), dir.string(), limits(1073741798, 160, 512));
        auto items = randomItems(3000, 16, 11, 1000);
        for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
        ASSERT_EQ(s.finish(), 0);
        EXPECT_TRUE(s.spilled());
        EXPECT_TRUE(std::filesystem::exists(s.tempPath()));
        auto sorted = drain(s);
        std::sort(items.begin(), items.end());
        EXPECT_TRUE(sorted == items);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
    {
        // Destroyed before the merge ends: the file goes too.
        ExternalSorter s(16, posixFileSystem(), dir.string(), limits(1073741798, 160, 512));
        auto items = randomItems(500, 16, 12, 100);
        for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
        ASSERT_EQ(s.finish(), 0);
        // No item was taken, so the file is still there when the sorter goes out of scope.
        EXPECT_FALSE(std::filesystem::is_empty(dir));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Somebody plants a link under the name the sorter picks for its temporary
// file, just before the sorter creates it (the moment between a look at
// the name and the open): the sorter takes another name and never writes
// through the link.
TEST(Sorter, NameTakenBeforeTheTemporaryFileIsCreatedIsPassedOver) {
    // mkdtemp writes the chosen name over the X characters, so the buffer must be writable and
    // holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "norvala-sorter-race-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string victim = (dir / "victim").string();
    { std::ofstream(victim) << "precious"; }

    // Passes each call on to the real file system, except that before the first open of a .tmp
    // name it puts a link there.
    class PlantingFs final : public FileSystem {
    public:
        explicit PlantingFs(std::string target) : target_(std::move(target)) {}
        std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
            // Plants once; the next name the sorter tries is left free.
            if (planted.empty() && path.ends_with(".tmp")) {
                planted = path;
                if (::symlink(target_.c_str(), path.c_str()) != 0) planted = "failed";
            }
            opens.push_back(path);
            return posixFileSystem().open(path, mode, error);
        }
        int remove(const std::string& p) override { return posixFileSystem().remove(p); }
        int rename(const std::string& a, const std::string& b) override { return posixFileSystem().rename(a, b); }
        bool exists(const std::string& p) override { return posixFileSystem().exists(p); }
        int syncDirectory(const std::string& p) override { return posixFileSystem().syncDirectory(p); }
        std::string planted;
        std::vector<std::string> opens;

    private:
        std::string target_;
    } planting(victim);

    {
        ExternalSorter s(16, planting, dir.string(), limits(1073741798, 160, 512));
        auto items = randomItems(2000, 16, 13, 500);
        for (const auto& it : items) ASSERT_EQ(s.add(it.data()), 0);
        ASSERT_EQ(s.finish(), 0);
        ASSERT_TRUE(s.spilled());
        ASSERT_FALSE(planting.planted.empty());
        ASSERT_NE(planting.planted, "failed");
        EXPECT_NE(s.tempPath(), planting.planted) << "the planted name was used";
        // One open that met the link and one that succeeded; the file is not opened again by name.
        EXPECT_EQ(planting.opens.size(), 2u);
        struct stat st {};
        // lstat looks at the entry itself, so a link to a regular file would not pass.
        ASSERT_EQ(0, ::lstat(s.tempPath().c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600u, st.st_mode & 0777) << "the sort data is for this user only";
        auto sorted = drain(s);
        std::sort(items.begin(), items.end());
        EXPECT_TRUE(sorted == items);
    }
    // Read after the sorter is destroyed, so a late write through the link would show as well.
    std::ifstream in(victim);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "precious");
    std::filesystem::remove(planting.planted);
    std::filesystem::remove_all(dir);
}
