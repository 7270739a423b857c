// Pages that only move at a commit are written from the image they were
// loaded from, with the new own offset and child numbers, instead of being
// unpacked and encoded again: those bytes must be exactly the ones a fresh
// encoding gives, page by page and in whole files after many moves.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/file_header.h"
#include "storage/page.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"

using namespace norvala::storage;
using treetest::keyOf;

namespace {

const uint8_t* u8(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A page as a commit would store it at number `at` with these children.
Bytes stored(Page& p, int32_t at, const std::vector<int32_t>& children) {
    EXPECT_EQ(0, encodePage(p));
    p.children = children;
    fillImage(p, pageOffset(at));
    return p.image;
}

// The same page loaded from `image`, then written at `at` both ways: encoded
// again from its entries, and from the adopted image.
void expectBothWaysEqual(const Bytes& image, int32_t at, const std::vector<int32_t>& children) {
    Page encoded, adopted;
    ASSERT_EQ(0, decodePage(u8(image), image.size(), encoded));
    ASSERT_EQ(0, decodePage(u8(image), image.size(), adopted));
    encoded.edit();
    ASSERT_EQ(0, encodePage(encoded));
    encoded.children = children;
    fillImage(encoded, pageOffset(at));

    adoptStoredImage(adopted, image, int(image.size() / kUnit));
    EXPECT_TRUE(adopted.packed);  // nothing unpacked
    EXPECT_EQ(adopted.encodedFor, adopted.version);
    adopted.children = children;
    fillImage(adopted, pageOffset(at));

    EXPECT_EQ(adopted.imageClass, encoded.imageClass);
    EXPECT_EQ(adopted.image, encoded.image);
    EXPECT_EQ(get32(u8(adopted.image)), uint32_t(pageOffset(at)));
}

Page pageOf(uint8_t level, std::vector<Entry> entries) {
    Page p;
    p.level = level;
    p.entries = std::move(entries);
    p.estimate = computeEstimate(p);
    if (level > 0)
        for (size_t i = 0; i < p.entries.size(); ++i) p.children.push_back(int32_t(100 + i));
    return p;
}

}  // namespace

TEST(MovedPages, StoredImageEqualsAFreshEncoding) {
    struct Case {
        const char* what;
        uint8_t level;
        size_t entries;
        size_t payload;  // bytes of payload per entry
        bool repetitive;  // payloads that compress
    };
    const Case cases[] = {
        {"empty-key entry alone", 0, 0, 0, false},
        {"small leaf", 0, 5, 20, false},
        {"compressible leaf", 0, 60, 200, true},
        {"incompressible leaf", 0, 20, 300, false},
        {"largest leaf", 0, 7, 2000, false},
        {"index page", 1, 150, 0, false},
        {"high index page", 3, 12, 0, false},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> es{Entry{}};
        for (size_t i = 0; i < c.entries; ++i) {
            Bytes pl(c.payload, ' ');
            for (auto& ch : pl) ch = c.repetitive ? char('a' + i % 3) : char(rng());
            es.push_back(Entry{keyOf(uint32_t(i * 7 + 1)), c.level ? Bytes() : pl});
        }
        Page p = pageOf(c.level, es);
        const Bytes image = stored(p, 40, std::vector<int32_t>(p.children));
        std::vector<int32_t> moved(p.children.size());
        for (size_t i = 0; i < moved.size(); ++i) moved[i] = int32_t(9000 - 3 * i);
        expectBothWaysEqual(image, 77, moved);
    }
}

TEST(MovedPages, RandomPagesEqualAFreshEncoding) {
    std::mt19937 rng(11);
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        const uint8_t level = n % 4 == 0 ? uint8_t(1 + rng() % 3) : 0;
        std::vector<Entry> es{Entry{}};
        const size_t count = rng() % 120;
        uint32_t k = 0;
        uint32_t cost = kPageHeaderSize;
        for (size_t i = 0; i < count; ++i) {
            k += 1 + rng() % 50;
            Bytes pl;
            if (level == 0) {
                pl.assign(rng() % 150, ' ');
                const unsigned alphabet = 1 + rng() % 200;
                for (auto& ch : pl) ch = char('0' + rng() % alphabet);
            }
            Entry e{keyOf(k) + Bytes(rng() % 20, char(rng() % 3)), pl};
            cost += entryCost(e, level);
            if (cost > kSplitHard) break;
            es.push_back(std::move(e));
        }
        Page p = pageOf(level, es);
        // A stored estimate above the entries' cost is kept as it was.
        p.estimate += rng() % 40;
        const Bytes image = stored(p, int32_t(rng() % 5000), std::vector<int32_t>(p.children));
        std::vector<int32_t> moved(p.children.size());
        for (auto& c : moved) c = int32_t(rng() % 100000);
        expectBothWaysEqual(image, int32_t(rng() % 5000), moved);
    }
}

TEST(MovedPages, DamagedEstimateIsWrittenAsAFreshEncodingWouldWriteIt) {
    Page p = pageOf(0, {Entry{}, Entry{keyOf(1), Bytes(500, 'x')}, Entry{keyOf(2), Bytes(300, 'y')}});
    Bytes image = stored(p, 3, {});
    // An estimate below the entries' cost: loading raises it.
    image[8] = 20;
    image[9] = 0;
    expectBothWaysEqual(image, 9, {});
}

// Commits that grow pages out of their classes slide the regions above and
// below them, page by page. Every page in the file afterwards is the fresh
// encoding of its entries, the tree is sound and holds what was inserted.
TEST(MovedPages, FilesAfterManyMovesHoldFreshEncodings) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "moves.qbf");
    ASSERT_TRUE(f);
    std::map<Bytes, Bytes> model;
    std::mt19937 rng(5);
    // First page at each number, to see that pages did move between commits.
    auto layout = [&] {
        std::map<Bytes, int32_t> firstKeyAt;
        const FileHeader& h = f->header();
        for (int cls = 1; cls <= kMaxClass; ++cls)
            for (uint32_t n = h.regionStart[cls]; n < h.regionEnd[cls]; n += uint32_t(cls)) {
                Page p;
                EXPECT_EQ(0, f->readPage(int32_t(n), p));
                if (!p.entries.empty()) firstKeyAt[p.entries.front().key + char(p.level)] = int32_t(n);
            }
        return firstKeyAt;
    };
    size_t movedUnchanged = 0;
    for (int commit = 0; commit < 30; ++commit) {
        ASSERT_EQ(0, f->beginWriting());
        auto before = layout();
        for (int i = 0; i < 60; ++i) {
            Bytes key = keyOf(uint32_t(rng() % 4000));
            Bytes pl(rng() % (commit < 10 ? 60 : 400), char('a' + rng() % 26));
            ASSERT_EQ(0, f->store(Entry{key, pl}));
            model[key] = pl;
        }
        ASSERT_EQ(0, f->endWriting());
        ASSERT_EQ(0, f->beginSpan());
        auto after = layout();
        for (const auto& [key, at] : before) {
            auto it = after.find(key);
            if (it != after.end() && it->second != at) ++movedUnchanged;
        }
        f->endSpan();
    }
    EXPECT_GT(movedUnchanged, 0u);  // the loads did move pages

    ASSERT_EQ(0, f->beginSpan());
    const Bytes data = fs.contents("moves.qbf");
    const FileHeader& h = f->header();
    size_t pages = 0;
    for (int cls = 1; cls <= kMaxClass; ++cls)
        for (uint32_t n = h.regionStart[cls]; n < h.regionEnd[cls]; n += uint32_t(cls)) {
            SCOPED_TRACE(n);
            const uint64_t off = pageOffset(int32_t(n));
            ASSERT_LE(off + size_t(cls) * kUnit, data.size());
            const Bytes raw = data.substr(off, size_t(cls) * kUnit);
            Page p;
            ASSERT_EQ(0, decodePage(u8(raw), raw.size(), p));
            p.edit();
            ASSERT_EQ(0, encodePage(p));
            fillImage(p, off);
            EXPECT_EQ(p.image, raw);
            ++pages;
        }
    EXPECT_GT(pages, 20u);
    for (const auto& problem : verify(*f)) ADD_FAILURE() << problem;
    f->endSpan();
    EXPECT_EQ(treetest::contents(*f), model);
    EXPECT_EQ(0, f->close());
}
