// The fault-injecting in-memory file system that the crash and damage tests
// stand on: numbering, faults, power loss, crash states, locks, observers.
#include <gtest/gtest.h>

#include "storage/fault_file.h"

using namespace norvala::storage;
using FFS = FaultFileSystem;

namespace {

// Runs FaultFileSystem through short scripts of writes, syncs and crashes, and checks both what a
// handle sees and what a reboot leaves. Written and durable state are kept apart: sync carries a
// file's bytes over, syncDirectory does so for name changes, and crash followed by reboot leaves
// what survived. Changing operations are numbered from 1, the create included, and faults and
// power loss are aimed at these numbers, so a call added to a script shifts the ones after it.
// Reads and size queries take no number.
std::unique_ptr<File> openRw(FFS& fs, const std::string& path, bool create = true) {
    int e = -1;
    auto f = fs.open(path, OpenMode{true, create, false}, &e);
    EXPECT_EQ(e, 0) << path;
    return f;
}

// Returns the error code instead of checking it, because many scripts expect a write to fail.
int put(File& f, uint64_t off, const std::string& s) { return f.write(off, s.data(), s.size()); }

// Cuts the result to the bytes actually read, so a read across the end shows up as a shorter
// string; a read error fails the test.
std::string get(File& f, uint64_t off, size_t len) {
    std::string s(len, '\0');
    size_t got = 0;
    EXPECT_EQ(0, f.read(off, s.data(), len, &got));
    s.resize(got);
    return s;
}

}  // namespace

TEST(FaultFile, ReadWriteSizeTruncate) {
    FFS fs;
    auto f = openRw(fs, "a.qbf");
    ASSERT_TRUE(f);
    // Writing at 4 in an empty file fills the gap with zeros and gives a size of 4 + 3 = 7.
    EXPECT_EQ(0, put(*f, 4, "xyz"));
    uint64_t sz = 0;
    ASSERT_EQ(0, f->size(&sz));
    EXPECT_EQ(sz, 7u);
    EXPECT_EQ(get(*f, 0, 100), std::string("\0\0\0\0xyz", 7));  // short read at the end
    EXPECT_EQ(get(*f, 50, 10), "");
    EXPECT_EQ(0, f->truncate(5));
    EXPECT_EQ(get(*f, 0, 100), std::string("\0\0\0\0x", 5));
    EXPECT_EQ(fs.operationCount(), 3u);  // create, write, truncate
}

TEST(FaultFile, OpenModes) {
    FFS fs;
    int e = 0;
    EXPECT_FALSE(fs.open("missing", OpenMode{true, false, false}, &e));
    EXPECT_EQ(e, ENOENT);
    EXPECT_FALSE(fs.exists("missing"));
    {
        auto f = openRw(fs, "x");
        put(*f, 0, "data");
    }
    auto ro = fs.open("x", OpenMode{}, &e);
    ASSERT_TRUE(ro);
    EXPECT_EQ(get(*ro, 0, 4), "data");
    EXPECT_EQ(EBADF, put(*ro, 0, "no"));
    EXPECT_EQ(EBADF, ro->truncate(0));
    // The third flag empties the existing file on opening; the first two allow writing and
    // creating.
    auto again = fs.open("x", OpenMode{true, true, true}, &e);
    ASSERT_TRUE(again);
    EXPECT_EQ(fs.contents("x"), "");
}

TEST(FaultFile, SyncSeparatesDurableFromWritten) {
    FFS fs;
    auto f = openRw(fs, "f");
    put(*f, 0, "one");
    EXPECT_TRUE(fs.hasUnsyncedChanges("f"));
    EXPECT_EQ(fs.durableContents("f"), "");
    ASSERT_EQ(0, f->sync());
    EXPECT_FALSE(fs.hasUnsyncedChanges("f"));
    // Written after the sync, so only the written state moves on; the durable state stays at the
    // last sync.
    put(*f, 0, "two");
    EXPECT_EQ(fs.contents("f"), "two");
    EXPECT_EQ(fs.durableContents("f"), "one");
}

TEST(FaultFile, InjectedFaultsTable) {
    struct Case {
        const char* name;
        FFS::Fault fault;
        std::vector<int> expected;  // results of: write, write, sync, truncate, write
    };
    // With anyKind false, at is still the overall operation number, not a count within the kind:
    // the fault hits operations of that kind from number at onwards. So {3, persistent, Write}
    // fails operations 3 and 6, both writes, and lets the sync and truncate between them pass,
    // while {1, once, Sync} waits for operation 4.
    auto fault = [](uint64_t at, bool persistent, int error, bool anyKind = true, FFS::Op kind = FFS::Op::Write) {
        FFS::Fault f;
        f.at = at;
        f.persistent = persistent;
        f.error = error;
        f.anyKind = anyKind;
        f.kind = kind;
        return f;
    };
    // Operation 1 is the create; the sequence below is operations 2 to 6.
    const std::vector<Case> cases = {
        {"third op once", fault(3, false, EIO), {0, EIO, 0, 0, 0}},
        {"from third op", fault(3, true, ENOSPC), {0, ENOSPC, ENOSPC, ENOSPC, ENOSPC}},
        {"first sync", fault(1, false, EIO, false, FFS::Op::Sync), {0, 0, EIO, 0, 0}},
        {"writes from 3 on", fault(3, true, ENOSPC, false, FFS::Op::Write), {0, ENOSPC, 0, 0, ENOSPC}},
        {"truncates", fault(1, true, EIO, false, FFS::Op::Truncate), {0, 0, 0, EIO, 0}},
    };
    for (const Case& c : cases) {
        FFS fs;
        // Added before the file is opened, so that the create takes number 1 and the first write
        // number 2.
        fs.addFault(c.fault);
        auto f = openRw(fs, "f");
        ASSERT_TRUE(f) << c.name;
        std::vector<int> got;
        got.push_back(put(*f, 0, "aaaa"));
        got.push_back(put(*f, 4, "bbbb"));
        got.push_back(f->sync());
        got.push_back(f->truncate(6));
        got.push_back(put(*f, 0, "c"));
        EXPECT_EQ(got, c.expected) << c.name;
        // A failed write changes nothing.
        if (c.expected[1] != 0) {
            // Only four bytes are compared because truncate(6), where it succeeds, grows the file
            // with zeros after the refused second write. The last write turns "aaaa" into "caaa"
            // unless it failed too.
            EXPECT_EQ(fs.contents("f").substr(0, 4), c.expected[4] ? "aaaa" : "caaa") << c.name;
        }
    }
}

TEST(FaultFile, FullDiskFailsOnlyGrowingChanges) {
    FFS fs;
    auto f = openRw(fs, "g");
    ASSERT_EQ(0, put(*f, 0, "12345678"));
    FFS::Fault full;
    full.error = ENOSPC;
    full.persistent = true;
    full.onlyGrowing = true;
    fs.addFault(full);
    EXPECT_EQ(0, put(*f, 2, "ab")) << "overwrite in place";
    // Bytes 6 to 8 would make the eight-byte file nine long, so the whole write is refused,
    // including the two bytes that would have fitted.
    EXPECT_EQ(ENOSPC, put(*f, 6, "xyz")) << "runs past the end";
    EXPECT_EQ(ENOSPC, f->truncate(20));
    EXPECT_EQ(0, f->truncate(4));
    EXPECT_EQ(0, f->sync());
    EXPECT_EQ(fs.contents("g"), "12ab");
}

TEST(FaultFile, FaultOnOnePathOnly) {
    FFS fs;
    // No error is set here, so the refused open of b also shows that the default is EIO.
    FFS::Fault f;
    f.path = "b";
    f.persistent = true;
    fs.addFault(f);
    auto a = openRw(fs, "a");
    ASSERT_TRUE(a);
    int e = 0;
    EXPECT_FALSE(fs.open("b", OpenMode{true, true, false}, &e));
    EXPECT_EQ(e, EIO);
    EXPECT_EQ(0, put(*a, 0, "ok"));
    fs.clearFaults();
    EXPECT_TRUE(openRw(fs, "b"));
}

TEST(FaultFile, ReadFaults) {
    FFS fs;
    auto f = openRw(fs, "r");
    put(*f, 0, "abc");
    // The 1 lets one read through first: the first read passes, the second fails, and the third
    // passes again because the fault is not persistent.
    fs.addReadFault({"r", 1, EIO, false});
    char buf[3];
    size_t got = 99;
    EXPECT_EQ(0, f->read(0, buf, 3, &got));
    EXPECT_EQ(EIO, f->read(0, buf, 3, &got));
    // A failed read resets the count, so the 3 from the read before cannot be taken for its
    // result.
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(0, f->read(0, buf, 3, &got));  // once only
    fs.addReadFault({"", 0, EIO, true});
    EXPECT_EQ(EIO, f->read(0, buf, 3, &got));
    EXPECT_EQ(EIO, f->read(0, buf, 3, &got));
}

TEST(FaultFile, PowerLossCrashAndReboot) {
    // Scenarios over: create(1) write A(2) sync(3) write B(4) write C(5) dirsync(6) write D(7).
    struct Case {
        const char* name;
        uint64_t lossAfter;
        FFS::CrashOptions options;
        bool exists;
        std::string contents;
    };
    FFS::CrashOptions all;
    all.survivors = FFS::Survivors::All;
    // Default options keep only what was synced: after operation 6 the name and "AAAA" are
    // durable, but B and C came after the sync and are lost. Survivors::All keeps each write that
    // was carried out, so with the loss after 6 only D is absent.
    const std::vector<Case> cases = {
        {"before the directory sync: the new name is lost", 5, {}, false, ""},
        {"after it: synced data only", 6, {}, true, "AAAA"},
        {"everything survives", 7, all, true, "DDAABBCC"},
        {"process death before D", 6, all, true, "AAAABBCC"},
    };
    for (const Case& c : cases) {
        FFS fs;
        fs.powerLossAfter(c.lossAfter);
        std::vector<int> results;
        {
            int e = 0;
            auto f = fs.open("d/f", OpenMode{true, true, false}, &e);
            ASSERT_TRUE(f);
            results.push_back(put(*f, 0, "AAAA"));
            results.push_back(f->sync());
            results.push_back(put(*f, 4, "BB"));
            results.push_back(put(*f, 6, "CC"));
            results.push_back(fs.syncDirectory("d/f"));
            results.push_back(put(*f, 0, "DD"));
            // results[0] belongs to operation 2, since the create is not in the list. With a loss
            // after 5, entries 0 to 3 succeed and the last two give EIO.
            for (size_t i = 0; i < results.size(); ++i)
                EXPECT_EQ(results[i], i + 2 <= c.lossAfter ? 0 : EIO) << c.name << " op " << i + 2;
            // Power is gone as soon as the last allowed operation is done: with lossAfter 7 no
            // eighth one is tried here.
            EXPECT_TRUE(fs.powerLost()) << c.name;
            uint64_t sz;
            EXPECT_EQ(EIO, f->size(&sz)) << c.name;
            fs.crash(c.options);
            fs.reboot();
            EXPECT_EQ(EIO, put(*f, 0, "x")) << c.name << ": a handle of the old boot";
        }
        EXPECT_EQ(fs.exists("d/f"), c.exists) << c.name;
        EXPECT_EQ(fs.contents("d/f"), c.contents) << c.name;
        if (c.exists) {
            // Opened without create, so the file must really have survived; the write then shows
            // that the reboot also lifted the power loss.
            auto g = openRw(fs, "d/f", false);
            ASSERT_TRUE(g);
            EXPECT_EQ(0, put(*g, 0, "Z")) << c.name;
        }
    }
}

TEST(FaultFile, TornLastWriteKeepsItsFirstSector) {
    struct Case {
        uint64_t offset;
        size_t kept;
    };
    // What survives runs from the offset to the next multiple of 512: a write at 768 keeps 1024 -
    // 768 = 256 bytes, one at 1000 keeps 24.
    for (const Case& c : std::vector<Case>{{0, 512}, {512, 512}, {768, 256}, {1000, 24}}) {
        FFS fs;
        auto f = openRw(fs, "t");
        // Makes the name durable; otherwise the crash would drop the whole file and not just part
        // of the write.
        ASSERT_EQ(0, fs.syncDirectory("t"));
        ASSERT_EQ(0, f->write(c.offset, std::string(1500, 'N').data(), 1500));
        FFS::CrashOptions o;
        o.tornLastWrite = true;
        fs.crash(o);
        fs.reboot();
        const Bytes d = fs.contents("t");
        ASSERT_EQ(d.size(), c.offset + c.kept) << c.offset;
        EXPECT_EQ(d.substr(c.offset), std::string(c.kept, 'N')) << c.offset;
    }
}

TEST(FaultFile, RandomSurvivorsRespectTheSyncBarrier) {
    bool sawPartial = false;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        FFS fs;
        auto f = openRw(fs, "s");
        fs.syncDirectory("s");
        for (int i = 0; i < 8; ++i) put(*f, i, "a");
        f->sync();
        // Eight separate one-byte writes, so each can survive or be lost by itself and leave a mix
        // such as "abba".
        for (int i = 0; i < 8; ++i) put(*f, i, "b");
        FFS::CrashOptions o;
        o.survivors = FFS::Survivors::Random;
        o.seed = seed;
        fs.crash(o);
        fs.reboot();
        const Bytes d = fs.contents("s");
        ASSERT_EQ(d.size(), 8u);
        for (char ch : d) EXPECT_TRUE(ch == 'a' || ch == 'b') << seed;  // synced bytes never lost
        if (d != "aaaaaaaa" && d != "bbbbbbbb") sawPartial = true;

        // The same seed gives the same state.
        FFS fs2;
        auto g = openRw(fs2, "s");
        fs2.syncDirectory("s");
        for (int i = 0; i < 8; ++i) put(*g, i, "a");
        g->sync();
        for (int i = 0; i < 8; ++i) put(*g, i, "b");
        fs2.crash(o);
        fs2.reboot();
        EXPECT_EQ(fs2.contents("s"), d);
    }
    // Without this check, a Random mode that kept all writes or none of them for each seed would
    // pass too.
    EXPECT_TRUE(sawPartial);
}

TEST(FaultFile, NameChangesAndTheirDurability) {
    FFS fs;
    {
        auto f = openRw(fs, "old");
        put(*f, 0, "x");
        f->sync();
    }
    fs.syncDirectory("old");
    ASSERT_EQ(0, fs.rename("old", "new"));
    EXPECT_TRUE(fs.exists("new"));
    EXPECT_FALSE(fs.exists("old"));
    EXPECT_EQ(ENOENT, fs.rename("old", "x"));
    EXPECT_EQ(ENOENT, fs.remove("old"));
    // The last directory sync came before the rename, so the crash brings the old name back
    // together with its synced bytes.
    fs.crash();
    fs.reboot();
    EXPECT_TRUE(fs.exists("old")) << "the rename was never made durable";
    EXPECT_EQ(fs.contents("old"), "x");
    ASSERT_EQ(0, fs.remove("old"));
    ASSERT_EQ(0, fs.syncDirectory("old"));
    fs.crash();
    fs.reboot();
    EXPECT_TRUE(fs.names().empty());
}

TEST(FaultFile, RemovedFileStaysReadableThroughItsHandle) {
    FFS fs;
    auto f = openRw(fs, "gone");
    put(*f, 0, "still");
    // Only the name goes; the open handle keeps the data reachable, as with unlink on POSIX
    // systems.
    ASSERT_EQ(0, fs.remove("gone"));
    EXPECT_EQ(get(*f, 0, 5), "still");
}

TEST(FaultFile, LocksFollowOpenFileDescriptionRules) {
    FFS fs;
    auto a = openRw(fs, "l");
    int e = 0;
    auto b = fs.open("l", OpenMode{}, &e);  // read-only handles lock too
    ASSERT_TRUE(a && b);
    // Far beyond the end of the empty file: locks cover offsets, whether or not bytes exist there.
    const uint64_t base = 0x80000000ull;

    EXPECT_TRUE(a->lock(base, 1, true));
    EXPECT_FALSE(b->lock(base, 1, true)) << "two handles conflict";
    EXPECT_FALSE(b->lock(base, 1, false));
    EXPECT_TRUE(b->lock(base + 1, 1, true)) << "neighbouring byte is free";
    EXPECT_TRUE(a->lock(base, 1, false)) << "a handle converts its own lock";
    EXPECT_TRUE(b->lock(base, 1, false)) << "shared with shared";
    EXPECT_FALSE(a->lock(base, 1023, true)) << "b holds shared slots";
    // One call releases both of b's locks, the shared one at base and the exclusive one at base +
    // 1; either would block the next lock. The shared lock a itself holds at base does not.
    b->unlock(base, 2);
    EXPECT_TRUE(a->lock(base, 1023, true));
    // Unlocking the middle keeps both ends.
    a->unlock(base + 10, 1);
    EXPECT_TRUE(b->lock(base + 10, 1, true));
    EXPECT_FALSE(b->lock(base + 9, 1, true));
    EXPECT_FALSE(b->lock(base + 11, 1, true));
    // Closing a handle drops its locks only.
    auto c = fs.open("l", OpenMode{}, &e);
    // Classic POSIX record locks would all go when any descriptor of the file is closed in the
    // process; here the lock a holds must outlive c.
    c.reset();
    EXPECT_FALSE(b->lock(base + 0, 1, false));
    a.reset();
    EXPECT_TRUE(b->lock(base + 0, 1, true));
    // A length of 0 reaches to the end of all offsets.
    auto d = fs.open("l", OpenMode{}, &e);
    EXPECT_TRUE(d->lock(base + 2000, 0, true));
    EXPECT_FALSE(b->lock(UINT64_MAX - 5, 1, false));
}

TEST(FaultFile, ObserversSeeOperationsInOrder) {
    FFS fs;
    std::vector<std::string> seen;
    fs.setObserver([&](const FFS::Operation& op) {
        // Indexed by the value of op.kind, so the names must stay in the order of the enumerators
        // of FFS::Op.
        static const char* names[] = {"write", "sync", "truncate", "create", "remove", "rename", "dirsync"};
        seen.push_back(std::to_string(op.number) + " " + names[int(op.kind)] + " " + op.path);
    });
    std::vector<std::string> writes;
    fs.setWriteObserver([&](const std::string& p, uint64_t off, size_t len) {
        writes.push_back(p + "@" + std::to_string(off) + "+" + std::to_string(len));
        // The observer runs before the write: the bytes are not there yet.
        EXPECT_LT(fs.contents(p).size(), off + len);
    });
    // The second write fails, yet both observers still report it: they are told of attempts, not
    // of successes.
    fs.failOperation(3);
    auto f = openRw(fs, "o");
    put(*f, 512, "abc");
    put(*f, 600, "de");
    f->sync();
    fs.rename("o", "p");
    EXPECT_EQ(seen, (std::vector<std::string>{"1 create o", "2 write o", "3 write o", "4 sync o", "5 rename o"}));
    EXPECT_EQ(writes, (std::vector<std::string>{"o@512+3", "o@600+2"}));
}

TEST(FaultFile, SetContentsBuildsDamagedFiles) {
    FFS fs;
    // Sets the written and the durable state at once and takes no operation number, so the
    // contents outlast a crash without a sync.
    fs.setContents("bad.qbf", "qU");
    EXPECT_EQ(fs.operationCount(), 0u);
    fs.crash();
    fs.reboot();
    EXPECT_EQ(fs.contents("bad.qbf"), "qU");
    auto f = openRw(fs, "bad.qbf", false);
    ASSERT_TRUE(f);
    EXPECT_EQ(get(*f, 0, 512), "qU");
}

TEST(FaultFile, WildOffsetIsRefused) {
    FFS fs;
    auto f = openRw(fs, "w");
    // Gaps are filled with zeros, so a write at 2^40 would need a terabyte of memory; it gets
    // EFBIG and the file stays empty.
    EXPECT_EQ(EFBIG, put(*f, uint64_t(1) << 40, "x"));
    EXPECT_EQ(fs.contents("w"), "");
}

TEST(FaultFile, CloneCrashesAtEveryOperationFromOneState) {
    FFS base;
    {
        auto f = openRw(base, "c");
        put(*f, 0, "base");
        f->sync();
        base.syncDirectory("c");
        put(*f, 0, "BA");  // unsynced in the prepared state
    }
    for (uint64_t n = 1; n <= 3; ++n) {
        // The clone carries over both states, unsynced "BA" included, but counts from 0 again, so
        // n refers to the operations of this loop alone.
        auto fs = base.clone();
        EXPECT_EQ(fs->operationCount(), 0u);
        EXPECT_EQ(fs->contents("c"), "BAse");
        EXPECT_EQ(fs->durableContents("c"), "base");
        fs->powerLossAfter(n);
        // Opening an existing file without creating it takes no number, which makes the next write
        // operation 1.
        auto f = openRw(*fs, "c", false);
        ASSERT_TRUE(f);
        put(*f, 4, "1");
        f->sync();
        put(*f, 5, "2");
        // With n = 1 the sync already fails, so "BA" and "1" are both lost. With n = 3 the "2" is
        // written but not synced, which leaves the same "BAse1" as n = 2.
        fs->crash();
        fs->reboot();
        // Op 1 writes, op 2 syncs (with the prepared "BA"), op 3 writes unsynced.
        EXPECT_EQ(fs->contents("c"), n >= 2 ? "BAse1" : "base") << n;
    }
    EXPECT_EQ(base.contents("c"), "BAse") << "the original is untouched";
}
