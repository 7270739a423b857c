// Damaged files: truncated, with flipped bits in the header and in pages,
// with absurd sizes and counts. Each gives its internal error (or the
// invalid-file error), never a crash or a read past a buffer; the sanitizer
// build runs these too.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"

using namespace norvala::storage;
using treetest::keyOf;

namespace {

// The name exists only inside a FaultFileSystem, and each place that opens the file makes its own,
// so the tests can share the name without meeting each other's bytes.
const char* const kName = "d.qbf";

// Stores the low byte first: 5 * 256 + 1 = 0x0501 becomes 01 05. Bits of v above the sixteenth are
// dropped by the cast to char.
void put16(Bytes& b, size_t off, uint32_t v) {
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
}
void put32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Inverse of put32. The step through unsigned char matters where char is signed: a byte FF would
// otherwise widen to 0xFFFFFFFF and set every higher bit of the result.
uint32_t get32(const Bytes& b, size_t off) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(b[off + size_t(i)])) << (8 * i);
    return v;
}

// The undamaged file in three forms: its raw bytes, the entries a reader must get from it, and the
// page list that tells the damage cases where a leaf or the root lies.
struct Healthy {
    Bytes bytes;
    std::map<Bytes, Bytes> state;
    VerifyReport report;
};

// Built on the first call and shared from then on, so a test must copy the bytes before it damages
// them. The fixed seed makes the same payloads in each run, which keeps the page numbers used by
// the cases stable.
const Healthy& healthy() {
    static Healthy h = [] {
        Healthy out;
        FaultFileSystem fs;
        PhysicalFile* f = treetest::openFile(fs, kName);
        f->beginWriting();
        std::mt19937 rng(3);
        for (uint32_t i = 0; i < 700; ++i) {
            Bytes p(rng() % 400, char('a' + i % 5));  // runs: compressed pages
            // Every third payload is filled with random bytes, so the file also holds data that
            // has no runs to shorten.
            if (i % 3 == 0)
                for (auto& c : p) c = char(rng());
            f->insert(Entry{keyOf(i), p});
        }
        f->endWriting();
        out.state = treetest::contents(*f);
        out.report = verifyTree(*f);
        f->endSpan();
        f->close();
        // Taken after close, so the image is the file as a later opening would find it.
        out.bytes = fs.contents(kName);
        return out;
    }();
    return h;
}

struct Result {
    int open = 0;
    int read = 0;
    std::map<Bytes, Bytes> state;
};

// Opens the bytes read-only in a fresh file system and walks all entries forward from the empty
// key. When the opening fails, read stays 0 and state stays empty, so callers look at open first.
// When the walk fails, state holds the entries delivered before the error.
Result readBack(const Bytes& data) {
    Result r;
    FaultFileSystem fs;
    fs.setContents(kName, data);
    PhysicalFile* f = treetest::openFile(fs, kName, open_mode::ReadOnly, "", &r.open);
    if (!f) return r;
    r.read = f->forEachFrom(Bytes(), PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        r.state[e.key] = e.payload;
        return true;
    });
    verify(*f);  // must not crash either
    f->endSpan();
    f->close();
    return r;
}

// A page of the healthy file: the first leaf, or the root.
uint64_t offsetOf(int32_t number) { return uint64_t(number) * 256 + 512; }
// Takes the first page of level 0 in report order. The tree has leaves, so the -1 is not reached
// with the healthy file.
int32_t firstLeaf() {
    for (const auto& p : healthy().report.pages)
        if (p.level == 0) return p.number;
    return -1;
}
// Relies on the report listing the root before the other pages.
int32_t root() { return healthy().report.pages.front().number; }

}  // namespace

// The baseline for the other tests. A height of at least 2 means that the root holds child
// numbers, which the cases that swap, repeat or redirect children depend on.
TEST(Damage, TheHealthyFileIsSound) {
    EXPECT_TRUE(healthy().report.ok());
    EXPECT_GE(healthy().report.height, 2);
    Result r = readBack(healthy().bytes);
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(r.state, healthy().state);
}

TEST(Damage, TargetedDamageGivesItsError) {
    // The expected read error counts only when the expected open error is 0, because nothing is
    // read from a file that did not open.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int open, read;
    };
    // Header cases use fixed offsets; page cases add theirs to the page's start. Page 3, for
    // example, starts at 3 * 256 + 512 = 1280, so its stored size is at 1284, its full size at
    // 1286, its entry count at 1290, its level at 1292 and, in the root's case, its first child
    // number at 1293, with the next one 4 bytes on.
    const Case cases[] = {
        {"magic", [](Bytes& b) { b[15] ^= 0x20; }, err::InvalidDataFile, 0},
        {"own position of the header", [](Bytes& b) { b[1] = 1; }, err::InvalidDataFile, 0},
        {"cut inside the header", [](Bytes& b) { b.resize(300); }, err::InvalidDataFile, 0},
        {"region start past its end",
         [](Bytes& b) { put32(b, 32 + 4 * 1, get32(b, 272 + 4 * 1) + 1); },
         ierr::PageOutsideRegions, 0},
        {"regions overlap", [](Bytes& b) { put32(b, 272 + 4 * 1, 0x7FFFFFF); }, ierr::PageOutsideRegions, 0},
        {"root outside the regions", [](Bytes& b) { put32(b, 28, 0x7FFFFFF0); }, 0, ierr::PageOutsideRegions},
        {"negative root", [](Bytes& b) { put32(b, 28, 0xFFFFFFFE); }, 0, ierr::PageOutsideRegions},
        {"page size not its class",
         [](Bytes& b) { put16(b, offsetOf(firstLeaf()) + 4, 5 * 256 + 1); }, 0, ierr::PageSizeMismatch},
        {"stored size below the header", [](Bytes& b) { put16(b, offsetOf(firstLeaf()) + 4, 3); }, 0,
         ierr::PageSizeMismatch},
        {"one entry more than the body holds",
         [](Bytes& b) {
             // Reads the count as two unsigned bytes and writes it back one higher: 2C 01 is 300
             // and becomes 301, or 2D 01. The body is left alone, so the entries run out before
             // the count does.
             size_t at = offsetOf(firstLeaf()) + 10;
             put16(b, at, uint32_t(uint8_t(b[at])) + uint32_t(uint8_t(b[at + 1])) * 256 + 1);
         },
         0, ierr::PageEntriesEnd},
        {"absurd entry count", [](Bytes& b) { put16(b, offsetOf(firstLeaf()) + 10, 0xFFFF); }, 0,
         ierr::PageEntriesEnd},
        {"absurd level", [](Bytes& b) { b[offsetOf(firstLeaf()) + 12] = char(200); }, 0, ierr::PageEntriesEnd},
        {"full size below stored size", [](Bytes& b) { put16(b, offsetOf(firstLeaf()) + 6, 14); }, 0,
         ierr::PageEntriesEnd},
        {"child that is its own parent", [](Bytes& b) { put32(b, offsetOf(root()) + 13, uint32_t(root())); },
         0, ierr::EntryOrder},
        {"two children swapped: keys out of order across pages",
         [](Bytes& b) {
             // Both children stay valid pages inside the regions. Only their order is wrong, so
             // the fault shows when the keys of one leaf are compared with those of the leaf
             // before.
             size_t at = offsetOf(root()) + 13;
             uint32_t a = get32(b, at), c = get32(b, at + 4);
             put32(b, at, c);
             put32(b, at + 4, a);
         },
         0, ierr::EntryOrder},
        {"a child named twice", [](Bytes& b) { put32(b, offsetOf(root()) + 17, get32(b, offsetOf(root()) + 13)); },
         0, ierr::EntryOrder},
        {"child outside the regions", [](Bytes& b) { put32(b, offsetOf(root()) + 13, 0x00FFFFFF); }, 0,
         ierr::PageOutsideRegions},
        {"file cut inside its last page", [](Bytes& b) { b.resize(b.size() - 100); }, 0, ierr::ShortRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        Bytes b = healthy().bytes;
        c.damage(b);
        Result r = readBack(b);
        EXPECT_EQ(r.open, c.open);
        if (r.open == 0) {
            EXPECT_EQ(r.read, c.read);
        }
    }
}

TEST(Damage, DamagedCommitAreaRollsBack) {
    // A header naming a commit area that holds nothing sound: recovery
    // cannot walk it and keeps the state the header describes.
    const std::pair<uint32_t, uint32_t> areas[] = {
        {1000, 5000}, {uint32_t(healthy().bytes.size()), uint32_t(healthy().bytes.size()) + 4096},
        {0xFFFFFF00u, 0xFFFFFFF0u}, {9000, 100}};
    // The four areas lie within the file's pages, right behind its end, near the top of the 32-bit
    // range, and with an end before the start.
    for (const auto& [start, end] : areas) {
        SCOPED_TRACE(start);
        Bytes b = healthy().bytes;
        put32(b, 6, start);
        put32(b, 10, end);
        Result r = readBack(b);
        EXPECT_EQ(r.open, 0);
        EXPECT_EQ(r.read, 0);
        EXPECT_EQ(r.state, healthy().state);
        // A writer re-stamps the header and keeps everything.
        FaultFileSystem fs;
        fs.setContents(kName, b);
        PhysicalFile* f = treetest::openFile(fs, kName);
        ASSERT_TRUE(f);
        // Beginning to write is what must clear the pending commit: the next check comes before
        // endWriting.
        ASSERT_EQ(0, f->beginWriting());
        EXPECT_FALSE(f->header().commitPending());
        EXPECT_EQ(0, f->endWriting());
        EXPECT_EQ(treetest::contents(*f), healthy().state);
        EXPECT_TRUE(verify(*f).empty());
        f->endSpan();
        EXPECT_EQ(0, f->close());
    }
}

TEST(Damage, RandomFlipsNeverCrash) {
    // 0 belongs here because a flip can hit bytes whose change no check notices, such as those of
    // a payload, and two flips of the same bit cancel out.
    const std::set<int> allowed = {0,
                                   err::InvalidDataFile,
                                   ierr::EntryOrder,
                                   ierr::RleLiteralOverrun,
                                   ierr::RleRepeatOverrun,
                                   ierr::KeyExists,
                                   ierr::EntryOrderAtDelete,
                                   ierr::SplitTooFew,
                                   ierr::PageSizeMismatch,
                                   ierr::PageEntriesEnd,
                                   ierr::PageOverEstimate,
                                   ierr::PageTooLarge,
                                   ierr::PageOutsideRegions,
                                   ierr::RegionRoomTooLarge,
                                   ierr::MovedPageEmpty,
                                   ierr::MovedPageParentMissing,
                                   ierr::ShortRead};
    std::mt19937 rng(77);
    const Bytes& base = healthy().bytes;
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes b = base;
        int flips = 1 + int(rng() % 3);
        for (int i = 0; i < flips; ++i) {
            // Half of the flips go to the header and page headers, where a
            // bit means most.
            size_t at = rng() % 2 ? rng() % b.size() : (rng() % 2 ? rng() % 512 : offsetOf(int32_t(rng() % 40)) + rng() % 16);
            // A chosen page may lie behind the end of a file; this keeps the index inside the
            // buffer.
            if (at >= b.size()) at = rng() % b.size();
            b[at] = char(b[at] ^ (1 << (rng() % 8)));
        }
        SCOPED_TRACE(round);
        Result r = readBack(b);
        EXPECT_TRUE(allowed.count(r.open)) << r.open;
        EXPECT_TRUE(allowed.count(r.read)) << r.read;
        if (r.open || r.read) ++errors;
        // Changing a damaged file fails cleanly too.
        FaultFileSystem fs;
        fs.setContents(kName, b);
        int rc = 0;
        PhysicalFile* f = treetest::openFile(fs, kName, treetest::kSharedCreate, "", &rc);
        if (!f) continue;
        rc = f->beginWriting();
        // The keys run from 0 to 29 * 23 = 667, all below 700, so each was in the healthy file.
        // Most steps therefore remove an entry, and an insert happens only where the damage hides
        // the key. The loop stops at the first error.
        for (uint32_t i = 0; rc == 0 && i < 30; ++i) {
            std::optional<Entry> e;
            rc = f->findExact(keyOf(i * 23), e);
            if (rc == 0) rc = e ? f->remove(keyOf(i * 23)) : f->insert(Entry{keyOf(i * 23), "new"});
        }
        // Called after a failed change as well, so the commit of a half-done change has to end in
        // a known code too.
        int commit = f->endWriting();
        EXPECT_TRUE(allowed.count(rc)) << rc;
        EXPECT_TRUE(allowed.count(commit)) << commit;
        f->discard();
        f->close();
    }
    // Guards the test itself: if the flips stopped reaching anything that is checked, every round
    // would pass without proving much.
    EXPECT_GT(errors, 20);
}
