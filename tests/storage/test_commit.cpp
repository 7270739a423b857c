// Opening, access spans, the two-phase commit and its recovery, the split
// commit of transactions, write errors, the cipher, identifiers, sharing and
// the lock bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <random>

#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/identifier.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;
using treetest::keyOf;
namespace fsys = std::filesystem;

namespace {

uint32_t le32(const Bytes& b, size_t off) {
    auto u = [&](size_t i) { return uint32_t(static_cast<unsigned char>(b[off + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

void fill(PhysicalFile& f, uint32_t from, uint32_t to, const Bytes& payload) {
    ASSERT_EQ(0, f.beginWriting());
    for (uint32_t i = from; i < to; ++i) ASSERT_EQ(0, f.insert(Entry{keyOf(i), payload}));
    ASSERT_EQ(0, f.endWriting());
}

void expectSound(PhysicalFile& f) {
    for (const auto& p : verify(f)) ADD_FAILURE() << p;
    f.endSpan();
}

// A directory of its own for tests on the real file system.
struct TempDir : norvala::testing::TempDir {
    TempDir() : norvala::testing::TempDir("commit") {}
    // Another spelling of the same file: the process registry sees another
    // name, the system gives it a handle of its own, so it acts as a
    // second station would.
    std::string alias(const std::string& name) const { return (path() / "." / name).string(); }
};

}  // namespace

TEST(Commit, FirstCommitOfANewFile) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "new.qbf");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header().changeCounter, 0u);
    fill(*f, 0, 3, "abc");
    const FileHeader& h = f->header();
    EXPECT_EQ(h.root, 0);
    EXPECT_EQ(h.regionStart[1], 0u);
    EXPECT_EQ(h.regionEnd[1], 1u);
    EXPECT_FALSE(h.commitPending());
    Bytes data = fs.contents("new.qbf");
    ASSERT_GE(data.size(), 512u + 256u + 512u);
    EXPECT_EQ(le32(data, 512), 512u);  // the root at byte offset 512 names itself
    // The header copy that closed the commit area carried change counter 1;
    // the re-stamp after the pages were in place made it 2.
    EXPECT_EQ(le32(data, 768 + 24), 1u);
    EXPECT_EQ(le32(data, 24), 2u);
    EXPECT_EQ(h.changeCounter, 2u);
    EXPECT_EQ(0, f->close());
    // Closing cut the old commit area.
    EXPECT_EQ(fs.contents("new.qbf").size(), 768u);
    f = treetest::openFile(fs, "new.qbf");
    ASSERT_TRUE(f);
    EXPECT_EQ(treetest::contents(*f).size(), 3u);
    expectSound(*f);
    EXPECT_EQ(0, f->close());
}

TEST(Commit, InvalidFilesAreRefused) {
    Bytes foreign(512, 'x');
    Bytes zeroHeader(512, '\0');
    struct Case {
        const char* what;
        Bytes data;
        int rc;
    };
    const Case cases[] = {
        {"empty", Bytes(), 0},
        {"short", Bytes(100, 'q'), err::InvalidDataFile},
        {"511 bytes", Bytes(511, '\0'), err::InvalidDataFile},
        {"another magic", foreign, err::InvalidDataFile},
        {"no magic", zeroHeader, err::InvalidDataFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultFileSystem fs;
        fs.setContents("bad.qbf", c.data);
        int rc = -1;
        PhysicalFile* f = treetest::openFile(fs, "bad.qbf", open_mode::ReadWrite, "", &rc);
        EXPECT_EQ(rc, c.rc);
        if (f) {
            EXPECT_EQ(0, f->close());
        }
        // Nothing of the file changed.
        EXPECT_EQ(fs.contents("bad.qbf"), c.data);
    }
    FaultFileSystem fs;
    int rc = -1;
    EXPECT_EQ(treetest::openFile(fs, "missing.qbf", open_mode::ReadWrite, "", &rc), nullptr);
    EXPECT_EQ(rc, ENOENT);
}

TEST(Commit, OneFilePerNameInTheProcess) {
    FaultFileSystem fs;
    PhysicalFile* a = treetest::openFile(fs, "Emp.QBF");
    PhysicalFile* b = treetest::openFile(fs, "EMP.qbf", open_mode::ReadOnly);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->useCount(), 2);
    EXPECT_EQ(b->mode(), treetest::kSharedCreate);  // the first open's mode stays
    ASSERT_EQ(0, a->beginWriting());
    ASSERT_EQ(0, a->insert(Entry{"k", "v"}));
    // An earlier user's close ends the writing (and commits).
    EXPECT_EQ(0, b->close());
    EXPECT_FALSE(a->writing());
    EXPECT_FALSE(a->hasChanges());
    EXPECT_EQ(0, a->close());
    PhysicalFile* c = treetest::openFile(fs, "Emp.QBF");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->useCount(), 1);
    EXPECT_EQ(treetest::contents(*c).size(), 1u);
    EXPECT_EQ(0, c->close());
}

TEST(Commit, CrashAroundTheCommitPoint) {
    // Records the numbers of the writes at offset 0 of one commit: the
    // commit point, the new header, the re-stamp.
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, "c.qbf");
        ASSERT_TRUE(f);
        fill(*f, 0, 200, Bytes(50, 'o'));
        std::vector<uint64_t> headerWrites;
        fs.setObserver([&](const FaultFileSystem::Operation& op) {
            if (op.kind == FaultFileSystem::Op::Write && op.offset == 0) headerWrites.push_back(op.number);
        });
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < 200; i += 3) ASSERT_EQ(0, f->remove(keyOf(i)));
        for (uint32_t i = 200; i < 260; ++i) ASSERT_EQ(0, f->insert(Entry{keyOf(i), "n"}));
        uint64_t start = fs.operationCount();
        ASSERT_EQ(0, f->endWriting());
        ASSERT_EQ(headerWrites.size(), 3u);
        uint64_t end = fs.operationCount();
        EXPECT_EQ(0, f->close());
        // Replay the same history, cutting the power: 0 just before the
        // commit point, 1 just after it (synced), 2 after the new header,
        // 3 at the very end.
        uint64_t cut = which == 0 ? headerWrites[0] - 1
                       : which == 1 ? headerWrites[0] + 1
                       : which == 2 ? headerWrites[1]
                                    : end;
        ASSERT_GT(cut, start);
        FaultFileSystem fs2;
        fs2.powerLossAfter(cut);
        PhysicalFile* g = treetest::openFile(fs2, "c.qbf");
        ASSERT_TRUE(g);
        fill(*g, 0, 200, Bytes(50, 'o'));
        std::map<Bytes, Bytes> before = treetest::contents(*g);
        g->endSpan();
        ASSERT_EQ(0, g->beginWriting());
        for (uint32_t i = 0; i < 200; i += 3) ASSERT_EQ(0, g->remove(keyOf(i)));
        for (uint32_t i = 200; i < 260; ++i) ASSERT_EQ(0, g->insert(Entry{keyOf(i), "n"}));
        g->endWriting();
        fs2.crash();
        g->discard();
        g->close();
        fs2.reboot();
        Bytes crashed = fs2.contents("c.qbf");
        bool pending = le32(crashed, 6) != le32(crashed, 10);
        EXPECT_EQ(pending, which == 1 || which == 2);
        // A reader sees the committed state through the commit area and
        // changes nothing.
        PhysicalFile* r = treetest::openFile(fs2, "c.qbf", open_mode::ReadOnly);
        ASSERT_TRUE(r);
        auto seen = treetest::contents(*r);
        EXPECT_EQ(seen.size(), which == 0 ? before.size() : before.size() - 67 + 60);
        expectSound(*r);
        EXPECT_EQ(fs2.contents("c.qbf"), crashed);
        EXPECT_EQ(0, r->close());
        // A writer repairs it.
        PhysicalFile* w = treetest::openFile(fs2, "c.qbf");
        ASSERT_TRUE(w);
        ASSERT_EQ(0, w->beginWriting());
        EXPECT_FALSE(w->header().commitPending());
        EXPECT_EQ(0, w->endWriting());
        EXPECT_EQ(treetest::contents(*w), seen);
        expectSound(*w);
        EXPECT_EQ(0, w->close());
        Bytes repaired = fs2.contents("c.qbf");
        EXPECT_EQ(le32(repaired, 6), le32(repaired, 10));
    }
}

TEST(Commit, WriteErrorIsRememberedAndTheChangesDiscarded) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "w.qbf");
    ASSERT_TRUE(f);
    fill(*f, 0, 300, Bytes(40, 'a'));
    auto before = treetest::contents(*f);
    Bytes bytesBefore = fs.contents("w.qbf");
    f->endSpan();
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 300; i += 2) ASSERT_EQ(0, f->remove(keyOf(i)));
    uint64_t failAt = fs.operationCount() + 1;  // the commit area, written before the commit point
    fs.addFault(FaultFileSystem::Fault{failAt, false, FaultFileSystem::Op::Write, "", ENOSPC, false});
    std::vector<uint64_t> writes;
    fs.setObserver([&](const FaultFileSystem::Operation& op) {
        if (op.kind == FaultFileSystem::Op::Write || op.kind == FaultFileSystem::Op::Sync) writes.push_back(op.number);
    });
    EXPECT_EQ(f->endWriting(), ENOSPC);
    // Nothing was written or synced after the failed write.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), failAt);
    fs.setObserver(nullptr);
    EXPECT_FALSE(f->hasChanges());
    EXPECT_EQ(treetest::contents(*f), before);
    Bytes after = fs.contents("w.qbf");
    EXPECT_EQ(after.substr(0, 512), bytesBefore.substr(0, 512));  // offset 0 still the old state
    expectSound(*f);
    // The next commit works.
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->remove(keyOf(1)));
    EXPECT_EQ(0, f->endWriting());
    EXPECT_EQ(treetest::contents(*f).size(), before.size() - 1);
    EXPECT_EQ(0, f->close());
}

TEST(Commit, SplitCommitPrepareFinishAbort) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "t.qbf");
    ASSERT_TRUE(f);
    fill(*f, 0, 50, "x");
    auto old = treetest::contents(*f);
    f->endSpan();

    // In a transaction, ending the writing keeps the changes (and the lock).
    f->setInTransaction(true);
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->insert(Entry{"m", "1"}));
    EXPECT_EQ(0, f->endWriting());
    EXPECT_EQ(0, f->commit());
    EXPECT_TRUE(f->hasChanges());
    EXPECT_TRUE(f->inSpan());
    ASSERT_EQ(0, f->prepareCommit());
    EXPECT_TRUE(f->prepared());
    // The commit point is on disk: offset 0 names the commit area.
    Bytes mid = fs.contents("t.qbf");
    EXPECT_NE(le32(mid, 6), le32(mid, 10));
    ASSERT_EQ(0, f->abortCommit());
    f->setInTransaction(false);
    Bytes undone = fs.contents("t.qbf");
    EXPECT_EQ(le32(undone, 6), le32(undone, 10));
    EXPECT_EQ(treetest::contents(*f), old);
    expectSound(*f);

    f->setInTransaction(true);
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->insert(Entry{"m", "2"}));
    ASSERT_EQ(0, f->prepareCommit());
    ASSERT_EQ(0, f->finishCommit());
    f->setInTransaction(false);
    EXPECT_FALSE(f->hasChanges());
    EXPECT_EQ(0, f->endWriting());
    std::optional<Entry> e;
    ASSERT_EQ(0, f->findExact("m", e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, "2");
    expectSound(*f);
    // Preparing without changes is a no-op.
    ASSERT_EQ(0, f->beginWriting());
    uint64_t ops = fs.operationCount();
    EXPECT_EQ(0, f->prepareCommit());
    EXPECT_EQ(0, f->finishCommit());
    EXPECT_EQ(fs.operationCount(), ops);
    EXPECT_EQ(0, f->endWriting());
    EXPECT_EQ(0, f->close());
}

TEST(Commit, RecoveryAsksTheTransactionCheck) {
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, "x.qbf");
        ASSERT_TRUE(f);
        fill(*f, 0, 20, "x");
        ASSERT_EQ(0, f->beginWriting());
        ASSERT_EQ(0, f->insert(Entry{Bytes(1, '\xFF'), Bytes("\x07\0\0\0ctl.tcf\0", 12)}));
        ASSERT_EQ(0, f->insert(Entry{"new", "1"}));
        ASSERT_EQ(0, f->prepareCommit());  // crash right after the commit point
        fs.crash(FaultFileSystem::CrashOptions{FaultFileSystem::Survivors::All, 0, false});
        f->discard();
        f->close();
        fs.reboot();
        std::string seenName;
        Bytes seenMarker;
        PhysicalFile::setTransactionCheck([&](const std::string& name, const Entry* marker, int, bool* out) {
            seenName = name;
            if (marker) seenMarker = marker->payload;
            *out = forward;
            return 0;
        });
        PhysicalFile* g = treetest::openFile(fs, "x.qbf");
        PhysicalFile::setTransactionCheck(nullptr);
        ASSERT_TRUE(g);
        EXPECT_EQ(seenName, "x.qbf");
        EXPECT_EQ(seenMarker.substr(4, 7), "ctl.tcf");
        std::optional<Entry> e;
        ASSERT_EQ(0, g->findExact("new", e));
        EXPECT_EQ(e.has_value(), forward);
        EXPECT_EQ(treetest::contents(*g).size(), forward ? 22u : 20u);
        expectSound(*g);
        EXPECT_EQ(0, g->close());
    }
}

TEST(Commit, CipheredFile) {
    FaultFileSystem fs;
    bool aligned = true;
    fs.setWriteObserver([&](const std::string&, uint64_t off, size_t len) {
        if (off % 64 != 0 || len % 64 != 0) aligned = false;
    });
    PhysicalFile* f = treetest::openFile(fs, "s.qbf", treetest::kSharedCreate, "Owner");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->ciphered());
    fill(*f, 0, 100, "plain text payload");
    EXPECT_EQ(0, f->close());
    EXPECT_TRUE(aligned);
    Bytes raw = fs.contents("s.qbf");
    EXPECT_EQ(raw.find("plain text"), Bytes::npos);
    EXPECT_EQ(raw.find("qUiL"), Bytes::npos);
    int rc = -1;
    EXPECT_EQ(treetest::openFile(fs, "s.qbf", treetest::kSharedCreate, "owner", &rc), nullptr);
    EXPECT_EQ(rc, err::InvalidDataFile);
    EXPECT_EQ(treetest::openFile(fs, "s.qbf", treetest::kSharedCreate, "", &rc), nullptr);
    EXPECT_EQ(rc, err::InvalidDataFile);
    f = treetest::openFile(fs, "s.qbf", treetest::kSharedCreate, "Owner");
    ASSERT_TRUE(f);
    auto all = treetest::contents(*f);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.begin()->second, "plain text payload");
    expectSound(*f);
    uint8_t buf[100];
    EXPECT_EQ(f->readBlocks(0, buf, 100), ierr::ReadLengthNot64);
    EXPECT_EQ(0, f->close());
}

TEST(Commit, AFailedCommitPointLeavesTheOldHeaderReadableWithItsOwner) {
    // The write of the commit point, or the sync after it, fails once: the
    // old header goes back to offset 0, enciphered like every other write
    // of a file with an owner string, so the file opens with its owner and
    // shows the state before the commit.
    for (const std::string owner : {"", "Owner"}) {
        for (bool failSync : {false, true}) {
            SCOPED_TRACE(owner + (failSync ? ": the sync after the commit point" : ": the commit point write"));
            auto history = [&](FaultFileSystem& fs, std::map<Bytes, Bytes>* before) {
                PhysicalFile* f = treetest::openFile(fs, "h.qbf", treetest::kSharedCreate, owner);
                EXPECT_TRUE(f);
                fill(*f, 0, 150, Bytes(60, 'p'));
                if (before) *before = treetest::contents(*f);
                f->endSpan();
                EXPECT_EQ(0, f->beginWriting());
                for (uint32_t i = 0; i < 150; i += 4) EXPECT_EQ(0, f->remove(keyOf(i)));
                return f;
            };
            // Where the commit point and its sync fall.
            uint64_t point = 0, pointSync = 0;
            {
                FaultFileSystem fs;
                PhysicalFile* f = history(fs, nullptr);
                const uint64_t start = fs.operationCount();
                fs.setObserver([&](const FaultFileSystem::Operation& op) {
                    if (op.number <= start) return;
                    if (!point && op.kind == FaultFileSystem::Op::Write && op.offset == 0) point = op.number;
                    if (point && !pointSync && op.kind == FaultFileSystem::Op::Sync) pointSync = op.number;
                });
                ASSERT_EQ(0, f->endWriting());
                fs.setObserver(nullptr);
                EXPECT_EQ(0, f->close());
            }
            ASSERT_GT(point, 0u);
            ASSERT_GT(pointSync, point);
            FaultFileSystem fs;
            std::map<Bytes, Bytes> before;
            PhysicalFile* f = history(fs, &before);
            fs.failOperation(failSync ? pointSync : point);
            EXPECT_NE(0, f->endWriting());
            f->discard();
            EXPECT_EQ(0, f->close());
            int rc = -1;
            PhysicalFile* g = treetest::openFile(fs, "h.qbf", treetest::kSharedCreate, owner, &rc);
            ASSERT_TRUE(g) << "open: " << rc;
            ASSERT_EQ(0, g->beginWriting());
            EXPECT_EQ(0, g->endWriting());
            EXPECT_EQ(treetest::contents(*g), before);
            expectSound(*g);
            EXPECT_EQ(0, g->close());
        }
    }
}

TEST(Commit, Identifiers) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "id.qbf");
    ASSERT_TRUE(f);
    uint8_t id[4];
    EXPECT_EQ(f->nextIdentifier(id), ierr::IdentifierNotWriting);
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->nextIdentifier(id));
    EXPECT_EQ(identifierToHost(id), 1u);
    ASSERT_EQ(0, f->nextIdentifier(id));
    EXPECT_EQ(identifierToHost(id), 2u);
    EXPECT_TRUE(f->hasChanges());  // the counter alone is a change
    ASSERT_EQ(0, f->endWriting());
    EXPECT_EQ(0, f->close());
    f = treetest::openFile(fs, "id.qbf");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lastIdentifier(), 2u);
    ASSERT_EQ(0, f->beginWriting());
    uint8_t last[4];
    hostToIdentifier(kLastUsableIdentifier - 1, last);
    ASSERT_EQ(0, f->setIdentifier(last));
    ASSERT_EQ(0, f->nextIdentifier(id));
    EXPECT_EQ(identifierToHost(id), kLastUsableIdentifier);
    EXPECT_EQ(f->nextIdentifier(id), ierr::IdentifiersExhausted);
    EXPECT_EQ(f->lastIdentifier(), kLastUsableIdentifier);
    ASSERT_EQ(0, f->endWriting());
    EXPECT_EQ(0, f->close());
}

TEST(Commit, TruncationCutsWhatACrashLeftBehind) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "tr.qbf");
    ASSERT_TRUE(f);
    fill(*f, 0, 400, Bytes(30, 'z'));
    uint64_t end = f->header().endOfData();
    EXPECT_EQ(0, f->close());
    EXPECT_EQ(fs.contents("tr.qbf").size(), end);
    // Junk appended behind the data, as an interrupted commit leaves it.
    Bytes data = fs.contents("tr.qbf") + Bytes(5000, 'J');
    fs.setContents("tr.qbf", data);
    f = treetest::openFile(fs, "tr.qbf");
    ASSERT_TRUE(f);
    EXPECT_EQ(treetest::contents(*f).size(), 400u);
    f->endSpan();
    EXPECT_EQ(0, f->truncate());
    EXPECT_EQ(fs.contents("tr.qbf").size(), end);
    // Deleting most entries shrinks the data, and closing cuts the file.
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 380; ++i) ASSERT_EQ(0, f->remove(keyOf(i)));
    ASSERT_EQ(0, f->endWriting());
    uint64_t smaller = f->header().endOfData();
    EXPECT_LT(smaller, end);
    EXPECT_EQ(0, f->close());
    EXPECT_EQ(fs.contents("tr.qbf").size(), smaller);
}

TEST(Commit, CacheStaysWhileTheChangeCounterStands) {
    TempDir dir;
    PhysicalFile* a = treetest::openFile(posixFileSystem(), dir.file("s.qbf"));
    ASSERT_TRUE(a);
    fill(*a, 0, 300, Bytes(80, 'c'));
    ASSERT_EQ(treetest::contents(*a).size(), 300u);
    ASSERT_EQ(0, a->endSpan());
    size_t cached = a->cachedPageCount();
    EXPECT_GT(cached, 0u);
    ASSERT_EQ(0, a->beginSpan());
    EXPECT_EQ(a->cachedPageCount(), cached);
    ASSERT_EQ(0, a->endSpan());
    // Another station commits: the next span drops the cache and sees it.
    PhysicalFile* b = treetest::openFile(posixFileSystem(), dir.alias("s.qbf"));
    ASSERT_TRUE(b);
    ASSERT_NE(a, b);
    ASSERT_EQ(0, b->beginWriting());
    ASSERT_EQ(0, b->insert(Entry{"zz", "from b"}));
    ASSERT_EQ(0, b->endWriting());
    ASSERT_EQ(0, a->beginSpan());
    EXPECT_EQ(a->cachedPageCount(), 0u);
    std::optional<Entry> e;
    ASSERT_EQ(0, a->findExact("zz", e));
    EXPECT_TRUE(e);
    ASSERT_EQ(0, a->endSpan());
    EXPECT_EQ(0, b->close());
    EXPECT_EQ(0, a->close());
}

TEST(Commit, SharingAndLockBytesBetweenStations) {
    TempDir dir;
    const std::string name = dir.file("l.qbf");
    PhysicalFile* a = treetest::openFile(posixFileSystem(), name);
    ASSERT_TRUE(a);
    fill(*a, 0, 10, "x");
    EXPECT_EQ(0, a->close());

    struct Case {
        uint32_t first, second;
        int rc;
    };
    const uint32_t rw = open_mode::ReadWrite, ro = open_mode::ReadOnly;
    const Case cases[] = {
        {rw | open_mode::DenyAll, ro, err::AccessDenied},
        {ro, rw | open_mode::DenyAll, err::AccessDenied},
        {rw | open_mode::DenyWrite, rw, err::AccessDenied},
        {rw | open_mode::DenyWrite, ro, 0},
        {rw, rw | open_mode::DenyWrite, err::AccessDenied},
        {ro, ro | open_mode::DenyWrite, 0},
        {rw | open_mode::DenyNone, rw, 0},
        {rw, rw | open_mode::Create | open_mode::Recreate, err::AccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        int rc = -1;
        PhysicalFile* x = treetest::openFile(posixFileSystem(), name, c.first, "", &rc);
        ASSERT_EQ(rc, 0);
        PhysicalFile* y = treetest::openFile(posixFileSystem(), dir.alias("l.qbf"), c.second, "", &rc);
        EXPECT_EQ(rc, c.rc);
        if (y) {
            EXPECT_EQ(0, y->close());
        }
        EXPECT_EQ(0, x->close());
    }

    // Record holds: the lock byte of an identifier is one station's.
    PhysicalFile* x = treetest::openFile(posixFileSystem(), name);
    PhysicalFile* y = treetest::openFile(posixFileSystem(), dir.alias("l.qbf"));
    ASSERT_TRUE(x && y);
    EXPECT_TRUE(x->lockIdentifiers(42));
    EXPECT_TRUE(x->lockIdentifiers(42));  // one's own hold again
    EXPECT_FALSE(y->lockIdentifiers(42));
    EXPECT_FALSE(y->lockIdentifiers(40, 5));
    EXPECT_TRUE(y->lockIdentifiers(43));
    x->unlockIdentifiers(42);
    EXPECT_TRUE(y->lockIdentifiers(42));

    // One writer at a time; a commit waits for the readers inside a span.
    y->setLockWait(30);
    x->setLockWait(30);
    ASSERT_EQ(0, x->beginWriting());
    EXPECT_EQ(y->beginWriting(), err::AccessDenied);
    y->discard();
    ASSERT_EQ(0, y->beginSpan());  // y reads
    ASSERT_EQ(0, x->insert(Entry{"w", "1"}));
    EXPECT_EQ(x->endWriting(), err::AccessDenied);  // the reader is still in
    EXPECT_FALSE(x->hasChanges());                  // and the change is gone
    ASSERT_EQ(0, y->endSpan());
    ASSERT_EQ(0, x->beginWriting());
    ASSERT_EQ(0, x->insert(Entry{"w", "2"}));
    EXPECT_EQ(0, x->endWriting());
    std::optional<Entry> e;
    ASSERT_EQ(0, y->findExact("w", e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, "2");
    ASSERT_EQ(0, y->endSpan());
    EXPECT_EQ(0, x->close());
    EXPECT_EQ(0, y->close());
}

TEST(Commit, AReaderOfAnInterruptedCommitNeverSeesTheRepairingWritersPages) {
    // A file whose last commit was cut after its commit point: every value
    // is "1" in the committed state, which lies in the commit area behind
    // the end of data. A reader begins its span and reads through its
    // recovery mapping; a writer on another station repairs the file and
    // commits "2" everywhere, its new commit area over the old one. Inside
    // its span the reader must go on seeing "1" however often its pages
    // are read again.
    constexpr uint32_t kEntries = 3000;  // more pages than the cache keeps
    auto value = [](uint32_t i, char v) {
        Bytes p(180, v);
        for (size_t k = 0; k < p.size(); k += 7) p[k] = char('a' + (i * 31 + k) % 26);  // not one run
        return p;
    };
    Bytes crashed;
    {
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, "r.qbf");
        ASSERT_TRUE(f);
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < kEntries; ++i) ASSERT_EQ(0, f->insert(Entry{keyOf(i), value(i, '0')}));
        ASSERT_EQ(0, f->endWriting());
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < kEntries; ++i) ASSERT_EQ(0, f->store(Entry{keyOf(i), value(i, '1')}));
        ASSERT_EQ(0, f->prepareCommit());  // the power goes right after the commit point
        fs.crash(FaultFileSystem::CrashOptions{FaultFileSystem::Survivors::All, 0, false});
        f->discard();
        f->close();
        fs.reboot();
        crashed = fs.contents("r.qbf");
        ASSERT_NE(le32(crashed, 6), le32(crashed, 10));
    }
    TempDir dir;
    {
        FILE* out = std::fopen(dir.file("r.qbf").c_str(), "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(crashed.data(), 1, crashed.size(), out), crashed.size());
        std::fclose(out);
    }
    // Both stations open in this thread (the registry of open files is the
    // process's own); each then runs in a thread of its own.
    PhysicalFile* reader = treetest::openFile(posixFileSystem(), dir.file("r.qbf"), open_mode::ReadOnly);
    PhysicalFile* writer = treetest::openFile(posixFileSystem(), dir.alias("r.qbf"));
    ASSERT_TRUE(reader && writer);

    std::atomic<bool> readerIn{false}, writerDone{false};
    std::atomic<int> wrong{0}, read{0};
    std::thread r([&] {
        auto pass = [&] {
            uint32_t i = 0;
            int rc = reader->forEachFrom("", PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
                if (e.key != keyOf(i) || e.payload != value(i, '1')) ++wrong;
                ++i;
                ++read;
                return true;
            });
            if (rc != 0 || i != kEntries) ++wrong;
        };
        if (reader->beginSpan() != 0) {
            ++wrong;
            readerIn = true;
            return;
        }
        pass();
        readerIn = true;
        // The writer may finish meanwhile (it must not while this span
        // lasts); the passes go on a little while either way.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!writerDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pass();
        pass();
        reader->endSpan();
    });
    int writerRc = -1;
    std::thread w([&] {
        while (!readerIn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writerRc = writer->beginWriting();
        for (uint32_t i = 0; writerRc == 0 && i < kEntries; ++i) writerRc = writer->store(Entry{keyOf(i), value(i, '2')});
        if (writerRc == 0) writerRc = writer->endWriting();
        writerDone = true;
    });
    r.join();
    w.join();
    EXPECT_EQ(writerRc, 0);
    EXPECT_EQ(read.load(), int(3 * kEntries));
    EXPECT_EQ(wrong.load(), 0) << "values the reader's committed state never held";
    // The reader's next span sees the writer's commit.
    std::optional<Entry> e;
    ASSERT_EQ(0, reader->findExact(keyOf(7), e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, value(7, '2'));
    expectSound(*reader);
    EXPECT_EQ(0, reader->close());
    EXPECT_EQ(0, writer->close());
}

TEST(Commit, CursorSeesAnotherStationsCommitBetweenItsSteps) {
    TempDir dir;
    PhysicalFile* a = treetest::openFile(posixFileSystem(), dir.file("c.qbf"));
    ASSERT_TRUE(a);
    ASSERT_EQ(0, a->beginWriting());
    for (uint32_t i = 0; i < 400; i += 2) ASSERT_EQ(0, a->insert(Entry{keyOf(i), Bytes(40, 'v')}));
    ASSERT_EQ(0, a->endWriting());
    TreeCursor c(*a);
    ASSERT_EQ(0, c.seekForward(keyOf(10)));
    ASSERT_EQ(0, c.next());
    EXPECT_EQ(c.entry().key, keyOf(12));
    ASSERT_EQ(0, a->endSpan());
    PhysicalFile* b = treetest::openFile(posixFileSystem(), dir.alias("c.qbf"));
    ASSERT_TRUE(b);
    ASSERT_EQ(0, b->beginWriting());
    ASSERT_EQ(0, b->insert(Entry{keyOf(13), "b"}));
    ASSERT_EQ(0, b->remove(keyOf(14)));
    ASSERT_EQ(0, b->endWriting());
    ASSERT_EQ(0, c.next());
    EXPECT_EQ(c.entry().key, keyOf(13));
    ASSERT_EQ(0, c.next());
    EXPECT_EQ(c.entry().key, keyOf(16));
    ASSERT_EQ(0, c.previous());
    EXPECT_EQ(c.entry().key, keyOf(13));
    ASSERT_EQ(0, a->endSpan());
    EXPECT_EQ(0, b->close());
    EXPECT_EQ(0, a->close());
}

// A page image in a pending commit area names the offset it belongs at. When
// damage makes that offset point past the committed data (far beyond the end
// of the file, or into the commit area itself), the block is no place to
// copy to: recovery rolls the commit back, as for any damaged commit area,
// and the file neither grows nor loses its last committed state. (Recovery
// once copied such a block wherever it pointed: readers saw a mix of both
// states, and a flipped byte could grow a file by hundreds of megabytes.)
TEST(Commit, RecoveryNeverCopiesABlockOutsideTheCommittedData) {
    struct Case {
        const char* what;
        bool intoCommitArea;
        uint32_t units;  // else: the block's own offset in units past the header
    };
    for (const Case& c : {Case{"far beyond the end of the file", false, 40000},
                          Case{"into the commit area", true, 0}}) {
        SCOPED_TRACE(c.what);
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, "d.qbf");
        ASSERT_TRUE(f);
        fill(*f, 0, 200, Bytes(50, 'o'));
        const auto before = treetest::contents(*f);
        f->endSpan();
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < 200; i += 3) ASSERT_EQ(0, f->remove(keyOf(i)));
        for (uint32_t i = 200; i < 260; ++i) ASSERT_EQ(0, f->insert(Entry{keyOf(i), "n"}));
        ASSERT_EQ(0, f->prepareCommit());  // crash right after the commit point
        fs.crash(FaultFileSystem::CrashOptions{FaultFileSystem::Survivors::All, 0, false});
        f->discard();
        f->close();
        fs.reboot();
        Bytes crashed = fs.contents("d.qbf");
        const uint32_t start = le32(crashed, 6);
        ASSERT_NE(start, le32(crashed, 10));
        ASSERT_NE(le32(crashed, start), 0u) << "the commit area starts with a page image";
        const uint32_t own = c.intoCommitArea ? start : uint32_t(kHeaderSize + kUnit * c.units);
        for (int i = 0; i < 4; ++i) crashed[start + i] = char(uint8_t(own >> (8 * i)));
        fs.setContents("d.qbf", crashed);
        bool grew = false;
        fs.setObserver([&](const FaultFileSystem::Operation& op) { grew = grew || op.grows; });

        PhysicalFile* r = treetest::openFile(fs, "d.qbf", open_mode::ReadOnly);
        ASSERT_TRUE(r);
        const auto seen = treetest::contents(*r);
        EXPECT_TRUE(seen == before) << seen.size() << " entries seen for " << before.size();
        r->endSpan();
        EXPECT_EQ(fs.contents("d.qbf"), crashed);
        EXPECT_EQ(0, r->close());

        PhysicalFile* w = treetest::openFile(fs, "d.qbf");
        ASSERT_TRUE(w);
        ASSERT_EQ(0, w->beginWriting());
        EXPECT_FALSE(w->header().commitPending());
        EXPECT_EQ(0, w->endWriting());
        const auto repaired = treetest::contents(*w);
        EXPECT_TRUE(repaired == before) << repaired.size() << " entries for " << before.size();
        expectSound(*w);
        EXPECT_EQ(0, w->close());
        EXPECT_FALSE(grew) << "recovery wrote past the end of the file";
        EXPECT_LE(fs.contents("d.qbf").size(), crashed.size());
        fs.setObserver(nullptr);
    }
}

// A header whose regions run far past the end of the file (a damaged or cut
// file) must not make a commit write out there: the commit area would start
// behind those regions, gigabytes past the data. The commit fails with a
// clear internal error instead, writes nothing, and what the file holds
// still reads.
TEST(Commit, CommitRefusesAFileShorterThanItsHeaderSays) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "s.qbf");
    ASSERT_TRUE(f);
    fill(*f, 0, 5, "s");
    EXPECT_EQ(0, f->close());
    Bytes damaged = fs.contents("s.qbf");
    // The largest class gets a region of 1000 pages behind the data.
    const uint32_t start = le32(damaged, 272 + 4 * (kMaxClass - 1));
    ASSERT_EQ(le32(damaged, 272 + 4 * kMaxClass), start);
    const uint32_t end = start + 1000 * kMaxClass;
    for (int i = 0; i < 4; ++i) {
        damaged[32 + 4 * kMaxClass + i] = char(uint8_t(start >> (8 * i)));
        damaged[272 + 4 * kMaxClass + i] = char(uint8_t(end >> (8 * i)));
    }
    fs.setContents("s.qbf", damaged);
    bool grew = false;
    fs.setObserver([&](const FaultFileSystem::Operation& op) { grew = grew || op.grows; });

    f = treetest::openFile(fs, "s.qbf");
    ASSERT_TRUE(f);
    EXPECT_EQ(treetest::contents(*f).size(), 5u);
    f->endSpan();
    ASSERT_EQ(0, f->beginWriting());
    ASSERT_EQ(0, f->insert(Entry{keyOf(7), "n"}));
    EXPECT_EQ(f->endWriting(), ierr::ShortRead);
    EXPECT_FALSE(grew) << "the commit wrote past the end of the file";
    EXPECT_TRUE(fs.contents("s.qbf") == damaged) << fs.contents("s.qbf").size() << " bytes for " << damaged.size();
    EXPECT_EQ(treetest::contents(*f).size(), 5u);
    f->endSpan();
    f->close();
    fs.setObserver(nullptr);
}
