// COPY of a whole file that another station is working in: the copy is read
// under the file's reader locks, so it holds one committed state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "storage/errors.h"
#include "storage/file.h"
#include "storage/physical_file.h"
#include "storage/table.h"
#include "storage/verify.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

constexpr uint32_t kShared = open_mode::ReadWrite | open_mode::DenyNone;

// The real files, with a hook run before each read of one file at or
// beyond an offset. A PhysicalFile of this file system is another station
// than one of the plain POSIX file system (files are shared per file
// system), and each has descriptors of its own, so their locks meet as two
// processes' do.
class HookedFileSystem final : public FileSystem {
public:
    std::string watched;
    uint64_t from = 0;
    std::function<void()> hook;  // runs once

    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        auto inner = posixFileSystem().open(path, mode, error);
        if (!inner) return nullptr;
        return std::make_unique<Hooked>(std::move(inner), *this, path == watched);
    }
    int remove(const std::string& p) override { return posixFileSystem().remove(p); }
    int rename(const std::string& a, const std::string& b) override { return posixFileSystem().rename(a, b); }
    bool exists(const std::string& p) override { return posixFileSystem().exists(p); }
    int syncDirectory(const std::string& p) override { return posixFileSystem().syncDirectory(p); }

private:
    class Hooked final : public File {
    public:
        Hooked(std::unique_ptr<File> inner, HookedFileSystem& fs, bool watched)
            : inner_(std::move(inner)), fs_(fs), watched_(watched) {}
        int read(uint64_t off, void* buf, size_t len, size_t* got) override {
            if (watched_ && off >= fs_.from && fs_.hook) {
                auto hook = std::move(fs_.hook);
                fs_.hook = nullptr;
                hook();
            }
            return inner_->read(off, buf, len, got);
        }
        int write(uint64_t off, const void* buf, size_t len) override { return inner_->write(off, buf, len); }
        int size(uint64_t* out) override { return inner_->size(out); }
        int truncate(uint64_t len) override { return inner_->truncate(len); }
        int sync() override { return inner_->sync(); }
        bool lock(uint64_t off, uint64_t len, bool ex) override { return inner_->lock(off, len, ex); }
        int tryLock(uint64_t off, uint64_t len, bool ex) override { return inner_->tryLock(off, len, ex); }
        bool exclusiveLocks() const override { return inner_->exclusiveLocks(); }
        void unlock(uint64_t off, uint64_t len) override { inner_->unlock(off, len); }

    private:
        std::unique_ptr<File> inner_;
        HookedFileSystem& fs_;
        bool watched_;
    };
};

Bytes keyOf(int i) { return "k" + std::to_string(100000 + i); }
// Payloads that hardly compress, so that the file spans many reads.
Bytes payloadOf(int i, char generation) {
    Bytes p(60, generation);
    uint32_t x = uint32_t(i) * 2654435761u;
    for (size_t b = 1; b < p.size(); ++b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        p[b] = char('a' + x % 26);
    }
    return p;
}

constexpr int kEntries = 6000;

// Rewrites every entry with the generation's payload and commits.
int rewrite(const std::string& name, char generation, int lockWaitMs) {
    PhysicalFile* f = nullptr;
    if (int rc = PhysicalFile::open(name, kShared | open_mode::Create, "", &f)) return rc;
    f->setLockWait(lockWaitMs);
    int rc = f->beginWriting();
    for (int i = 0; i < kEntries && rc == 0; ++i) rc = f->store(Entry{keyOf(i), payloadOf(i, generation)});
    if (rc == 0) rc = f->endWriting();
    if (rc) f->discard();
    f->close();
    return rc;
}

TEST(WholeFileCopy, HoldsOneCommittedStateWhileAnotherStationCommits) {
    const fs::path dir = fs::temp_directory_path() / ("norvala_copy_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string src = (dir / "LIVE.QBF").string(), dst = (dir / "COPY.QBF").string();
    ASSERT_EQ(0, rewrite(src, 'A', -1));
    ASSERT_GT(fs::file_size(src), 3u << 16) << "the copy reads the file in several pieces";

    // Halfway through the copy another station rewrites every entry.
    HookedFileSystem copier;
    copier.watched = src;
    copier.from = 1 << 16;
    int writerResult = -1;
    copier.hook = [&] { writerResult = rewrite(src, 'B', 300); };
    ASSERT_EQ(0, Table::copy(src, dst, "", &copier));
    EXPECT_EQ(err::AccessDenied, writerResult) << "the writer committed while the copy was being read";

    // The copy is sound and holds one generation throughout.
    PhysicalFile* c = nullptr;
    ASSERT_EQ(0, PhysicalFile::open(dst, kShared, "", &c));
    ASSERT_EQ(0, c->beginSpan());
    EXPECT_EQ(std::vector<std::string>{}, verify(*c));
    int generations[2] = {0, 0};
    for (int i = 0; i < kEntries; ++i) {
        std::optional<Entry> e;
        ASSERT_EQ(0, c->findExact(keyOf(i), e)) << i;
        ASSERT_TRUE(e.has_value()) << i;
        if (e->payload == payloadOf(i, 'A')) ++generations[0];
        if (e->payload == payloadOf(i, 'B')) ++generations[1];
    }
    EXPECT_TRUE((generations[0] == kEntries) != (generations[1] == kEntries))
        << generations[0] << " of the first state, " << generations[1] << " of the second";
    c->endSpan();
    c->close();

    // Once the copy is done the writer gets in.
    EXPECT_EQ(0, rewrite(src, 'B', -1));
    fs::remove_all(dir);
}

}  // namespace
