// Size-class regions: slot allocation below and above a region with the
// sliding of neighbouring regions, freeing, compaction; and the page classes
// of a real file.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/regions.h"
#include "storage/verify.h"
#include "support_tree_util.h"

using namespace norvala::storage;

namespace {

// Pages as the regions see them: page number -> (class, identity).
class FakeFile : public PageMover {
public:
    FileHeader h;
    Regions regions{h, *this};
    std::map<int32_t, std::pair<int, int>> pages;
    int moves = 0;
    int nextId = 1000;

    int movePage(int32_t from, int32_t to) override {
        auto it = pages.find(from);
        EXPECT_NE(it, pages.end()) << "no page at " << from;
        if (it == pages.end()) return ierr::MovedPageParentMissing;
        auto pg = it->second;
        pages.erase(it);
        for (const auto& [n, other] : pages)
            EXPECT_TRUE(n + other.first <= to || to + pg.first <= n) << "page moved onto page " << n;
        pages[to] = pg;
        ++moves;
        return 0;
    }
    int add(int cls) {
        int32_t slot = -1;
        int rc = regions.allocate(cls, &slot);
        if (rc) return rc;
        for (const auto& [n, other] : pages)
            EXPECT_TRUE(n + other.first <= slot || slot + cls <= n) << "slot " << slot << " overlaps " << n;
        pages[slot] = {cls, nextId++};
        return 0;
    }
    void drop(int32_t n) {
        int cls = pages.at(n).first;
        pages.erase(n);
        ASSERT_EQ(0, regions.freeSlot(cls, n));
    }
    // Every region exactly filled by pages of its class, in class order.
    void checkSound() {
        ASSERT_TRUE(h.regionsSound());
        size_t counted = 0;
        for (int c = 1; c <= kMaxClass; ++c)
            for (uint32_t n = h.regionStart[c]; n < h.regionEnd[c]; n += uint32_t(c)) {
                auto it = pages.find(int32_t(n));
                ASSERT_NE(it, pages.end()) << "hole at " << n << " in region " << c;
                ASSERT_EQ(it->second.first, c);
                ++counted;
            }
        ASSERT_EQ(counted, pages.size());
    }
    std::set<int> ids() const {
        std::set<int> s;
        for (const auto& [n, pg] : pages) s.insert(pg.second);
        return s;
    }
};

}  // namespace

TEST(Regions, BrandNewFilePlacesItsFirstPageAtZero) {
    for (int cls : {1, 3, 59}) {
        FakeFile f;
        ASSERT_EQ(0, f.add(cls));
        EXPECT_EQ(f.pages.begin()->first, 0);
        EXPECT_EQ(f.h.regionStart[cls], 0u);
        EXPECT_EQ(f.h.regionEnd[cls], uint32_t(cls));
        for (int c = cls + 1; c <= kMaxClass; ++c) EXPECT_EQ(f.h.regionStart[c], uint32_t(cls));
        EXPECT_EQ(f.moves, 0);
        f.checkSound();
    }
}

TEST(Regions, AllocationSlidesTheRegionBelowDown) {
    FakeFile f;
    // Region 1: [0,1); gap of 4; region 2: [5,9) with two pages; region 3
    // empty at 9.
    f.h.regionEnd[1] = 1;
    f.pages[0] = {1, 100};
    f.h.regionStart[2] = 5;
    f.h.regionEnd[2] = 9;
    f.pages[5] = {2, 101};
    f.pages[7] = {2, 102};
    for (int c = 3; c <= kMaxClass; ++c) f.h.regionStart[c] = f.h.regionEnd[c] = 9;
    f.checkSound();
    ASSERT_EQ(0, f.add(3));
    // Two pages of region 2 moved down (4 units), the slot is just below 9.
    EXPECT_EQ(f.moves, 2);
    EXPECT_EQ(f.h.regionStart[2], 1u);
    EXPECT_EQ(f.h.regionEnd[2], 5u);
    EXPECT_EQ(f.h.regionStart[3], 6u);
    EXPECT_EQ(f.h.regionEnd[3], 9u);
    f.checkSound();
}

TEST(Regions, AllocationAboveSlidesTheRegionsAbove) {
    FakeFile f;
    // Region 1 full from 0; region 2 right above; region 3 with three
    // pages right above that; nothing can come from below.
    f.h.regionEnd[1] = 2;
    f.pages[0] = {1, 1};
    f.pages[1] = {1, 2};
    f.h.regionStart[2] = 2;
    f.h.regionEnd[2] = 4;
    f.pages[2] = {2, 3};
    f.h.regionStart[3] = 4;
    f.h.regionEnd[3] = 13;
    f.pages[4] = {3, 4};
    f.pages[7] = {3, 5};
    f.pages[10] = {3, 6};
    f.h.regionStart[4] = f.h.regionEnd[4] = 13;
    f.h.regionStart[5] = 13;
    f.h.regionEnd[5] = 18;
    f.pages[13] = {5, 7};
    for (int c = 6; c <= kMaxClass; ++c) f.h.regionStart[c] = f.h.regionEnd[c] = 18;
    f.checkSound();
    ASSERT_EQ(0, f.add(2));
    // Region 3 moved its bottom page to its top (after region 5's single
    // page moved up to make room): the new class-2 slot is at 4.
    EXPECT_EQ(f.h.regionEnd[2], 6u);
    EXPECT_EQ(f.pages.at(4).first, 2);
    EXPECT_EQ(f.h.regionStart[3], 7u);
    f.checkSound();
    EXPECT_EQ(f.ids().size(), 8u);
}

TEST(Regions, FreeingMovesTheTopmostPageIntoTheHole) {
    FakeFile f;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, f.add(2));
    f.checkSound();
    int32_t bottom = int32_t(f.h.regionStart[2]);
    int topId = f.pages.at(int32_t(f.h.regionEnd[2] - 2)).second;
    f.drop(bottom);
    EXPECT_EQ(f.pages.at(bottom).second, topId);
    EXPECT_EQ(f.h.pageCount(2), 3u);
    f.checkSound();
    // Freeing the topmost page itself moves nothing.
    int before = f.moves;
    f.drop(int32_t(f.h.regionEnd[2] - 2));
    EXPECT_EQ(f.moves, before);
    f.checkSound();
    EXPECT_EQ(f.regions.freeSlot(7, 0), ierr::PageOutsideRegions);
}

TEST(Regions, CompactionClosesTheGaps) {
    FakeFile f;
    // Gaps below regions 2 (one page), 4 (three pages) and an empty 3.
    f.h.regionEnd[1] = 1;
    f.pages[0] = {1, 1};
    f.h.regionStart[2] = 4;
    f.h.regionEnd[2] = 6;
    f.pages[4] = {2, 2};
    f.h.regionStart[3] = f.h.regionEnd[3] = 8;
    f.h.regionStart[4] = 17;
    f.h.regionEnd[4] = 29;
    f.pages[17] = {4, 3};
    f.pages[21] = {4, 4};
    f.pages[25] = {4, 5};
    for (int c = 5; c <= kMaxClass; ++c) f.h.regionStart[c] = f.h.regionEnd[c] = 40;
    f.checkSound();
    ASSERT_EQ(0, f.regions.compact());
    f.checkSound();
    EXPECT_EQ(f.h.regionStart[2], 1u);  // the single page went to end[1]
    EXPECT_EQ(f.h.regionStart[3], 3u);  // the empty region sits on end[2]
    // Region 4 moved its top page below itself while the gap held a page:
    // gap 14 -> three moves of 4 units, 2 units stay.
    EXPECT_EQ(f.h.regionStart[4], 5u);
    EXPECT_EQ(f.h.regionEnd[4], 17u);
    for (int c = 5; c <= kMaxClass; ++c) EXPECT_EQ(f.h.regionStart[c], 17u);
    EXPECT_EQ(f.h.endOfDataUnits(), 17u);
}

TEST(Regions, RandomAllocationsAndFreesStaySound) {
    std::mt19937 rng(99);
    FakeFile f;
    for (int step = 0; step < 1500; ++step) {
        if (f.pages.empty() || rng() % 3) {
            int cls = rng() % 4 == 0 ? 1 + int(rng() % 59) : 1 + int(rng() % 6);
            ASSERT_EQ(0, f.add(cls));
        } else {
            auto it = f.pages.begin();
            std::advance(it, rng() % f.pages.size());
            f.drop(it->first);
        }
        if (step % 50 == 0) {
            ASSERT_EQ(0, f.regions.compact());
        }
        ASSERT_NO_FATAL_FAILURE(f.checkSound()) << "step " << step;
    }
    size_t n = f.pages.size();
    EXPECT_EQ(f.ids().size(), n);  // no page lost or duplicated by the moves
}

TEST(Regions, DamagedRegionsAskForTooMuchRoom) {
    FakeFile f;
    EXPECT_EQ(f.regions.allocate(0, nullptr), ierr::PageTooLarge);
    EXPECT_EQ(f.regions.allocate(60, nullptr), ierr::PageTooLarge);
    // The file cannot grow past what u32 byte offsets reach.
    for (int c = 0; c <= kMaxClass; ++c) f.h.regionStart[c] = f.h.regionEnd[c] = 0xFFFFF0u;
    int32_t slot = 0;
    EXPECT_EQ(f.regions.allocate(59, &slot), ierr::RegionRoomTooLarge);
}

TEST(Regions, PagesOfAFileUseEveryClassTheyNeed) {
    FaultFileSystem fs;
    PhysicalFile* f = treetest::openFile(fs, "classes.qbf");
    ASSERT_TRUE(f);
    std::mt19937 rng(5);
    // Incompressible payloads of many sizes: leaves of many classes.
    auto noise = [&](size_t n) {
        Bytes b(n, ' ');
        for (auto& c : b) c = char(rng());
        return b;
    };
    std::set<int> classes;
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(0, f->beginWriting());
        for (uint32_t i = 0; i < 60; ++i) {
            uint32_t k = uint32_t(rng() % 5000);
            std::optional<Entry> e;
            ASSERT_EQ(0, f->findExact(treetest::keyOf(k), e));
            int rc = e ? f->remove(treetest::keyOf(k)) : f->insert(Entry{treetest::keyOf(k), noise(rng() % 4000)});
            ASSERT_EQ(rc, 0);
        }
        ASSERT_EQ(0, f->endWriting());
        VerifyReport r = verifyTree(*f);
        for (const auto& p : r.problems) ADD_FAILURE() << p;
        for (const auto& p : r.pages) classes.insert(p.cls);
        // Compacted: no region of class 2 and up sits above a gap that
        // could hold its single page.
        const FileHeader& h = f->header();
        for (int c = 2; c <= kMaxClass; ++c)
            if (h.pageCount(c) == 1) {
                EXPECT_EQ(h.regionStart[c], h.regionEnd[c - 1]);
            }
        f->endSpan();
    }
    EXPECT_GE(classes.size(), 5u);
    EXPECT_EQ(0, f->close());
}
