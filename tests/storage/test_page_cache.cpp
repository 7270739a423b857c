// The page cache's limits and its choice of the pages it lets go.
#include <gtest/gtest.h>

#include <memory>

#include "storage/page.h"
#include "storage/page_cache.h"

using namespace norvala::storage;

namespace {

// Brings a page into the cache as a fetch of a missing page does: trim
// first, then add.
void load(PageCache& c, int32_t number, uint8_t level, bool dirty = false) {
    c.trim();
    auto p = std::make_shared<Page>();
    p->number = number;
    p->level = level;
    p->dirty = dirty;
    c.add(std::move(p));
}

// A fetch of a cached page: trim first, then the use.
bool use(PageCache& c, int32_t number) {
    c.trim();
    return c.fetch(number) != nullptr;
}

// Pages first..first+n-1 added and then used in turn, rounds times, before
// any trimming: pages that have been in steady use for a long time, as the
// upper pages of a tree are. (A page in a cycle of uses stays only once it
// has been cached for long against the cycle, so pages brought in fresh in
// such a cycle would age out.)
// A level of -1 makes every other page an index page.
void warm(PageCache& c, int32_t first, int n, int level, int rounds) {
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<Page>();
        p->number = first + i;
        p->level = uint8_t(level < 0 ? i % 2 : level);
        c.add(std::move(p));
    }
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < n; ++i) c.fetch(first + i);
}

}  // namespace

TEST(PageCache, CleanPagesStayBetweenTheFloorAndTheCeiling) {
    struct Case {
        const char* what;
        int pages;
        uint8_t level;
    };
    for (const Case& c : {Case{"leaves", 500, 0}, Case{"index pages", 500, 1}}) {
        PageCache cache;
        for (int i = 0; i < c.pages; ++i) {
            load(cache, i, c.level);
            ASSERT_LE(cache.cleanCount(), PageCache::kTrimCeiling) << c.what;
        }
        cache.trim();
        EXPECT_LT(cache.cleanCount(), PageCache::kTrimCeiling) << c.what;
        // Pages never used again age out, down to the floor where trimming
        // stops.
        EXPECT_EQ(cache.cleanCount(), PageCache::kTrimFloor - 1) << c.what;
        EXPECT_TRUE(cache.peek(c.pages - 1)) << c.what << ": the newest page stays";
    }
}

TEST(PageCache, NothingIsTrimmedBelowTheFloor) {
    PageCache cache;
    for (int i = 0; i < int(PageCache::kTrimFloor) - 1; ++i) load(cache, i, 0);
    for (int k = 0; k < 1000; ++k) ASSERT_TRUE(use(cache, 0));  // the others grow old
    EXPECT_EQ(cache.cleanCount(), PageCache::kTrimFloor - 1);
}

TEST(PageCache, PagesInSteadyUseStayBelowTheCeiling) {
    PageCache cache;
    const int n = 30;
    warm(cache, 0, n, -1, 50);
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < n; ++i) ASSERT_TRUE(use(cache, i)) << "round " << round << " page " << i;
    EXPECT_EQ(cache.cleanCount(), size_t(n));
}

TEST(PageCache, DirtyAndHeldPagesAreNeverEvicted) {
    PageCache cache;
    for (int i = 0; i < 150; ++i) load(cache, i, 0, /*dirty=*/true);
    auto held = std::make_shared<Page>();
    held->number = 1000;
    cache.add(held);
    for (int i = 0; i < 400; ++i) load(cache, 2000 + i, i % 3 == 0 ? 1 : 0);
    EXPECT_EQ(cache.dirtyCount(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(cache.peek(i)) << i;
    EXPECT_EQ(cache.peek(1000), held);
    EXPECT_LT(cache.cleanCount(), PageCache::kTrimCeiling);
    // Once clean and let go, the pages are ordinary clean pages.
    for (int i = 0; i < 150; ++i) cache.markClean(*cache.peek(i));
    held.reset();
    for (int i = 0; i < 400; ++i) load(cache, 5000 + i, 0);
    EXPECT_LT(cache.cleanCount(), PageCache::kTrimCeiling);
    EXPECT_FALSE(cache.peek(1000));
    EXPECT_EQ(cache.dirtyCount(), 0u);
}

// Lookups in a large file: each passes one of a few dozen index pages and
// brings in a leaf that is not needed again. The index pages stay; the
// leaves go. (In plain order of use the leaves brought in between two uses
// of an index page would push it out at the ceiling.)
TEST(PageCache, IndexPagesOutliveAStreamOfLeaves) {
    PageCache cache;
    const int indexPages = 60;
    warm(cache, 0, indexPages, 1, 100);
    for (int k = 0; k < 6000; ++k) {
        const int32_t index = k % indexPages;
        ASSERT_TRUE(use(cache, index)) << "lookup " << k << " lost index page " << index;
        load(cache, 10000 + k, 0);
    }
    EXPECT_EQ(cache.cleanIndexCount(), size_t(indexPages));
    EXPECT_LT(cache.cleanCount(), PageCache::kTrimCeiling);
}

// Index pages take no more than their share while leaves want room, so
// leaves in steady use are not pushed out by a large index.
TEST(PageCache, IndexPagesKeepToTheirShare) {
    PageCache cache;
    const int hotLeaves = 10;
    warm(cache, 100000, hotLeaves, 0, 200);
    for (int k = 0; k < 3000; ++k) {
        load(cache, k, 1);  // a new index page each time, never used again
        ASSERT_TRUE(use(cache, 100000 + k % hotLeaves)) << "step " << k;
        ASSERT_LE(cache.cleanIndexCount(), PageCache::kIndexShare) << "step " << k;
    }
    EXPECT_EQ(cache.cleanCount() - cache.cleanIndexCount(), size_t(hotLeaves));
}

TEST(PageCache, RenumberedAndRemovedPagesAreFoundOrGone) {
    PageCache cache;
    load(cache, -1, 0, true);
    load(cache, 7, 1);
    cache.renumber(*cache.peek(-1), 12);
    EXPECT_FALSE(cache.peek(-1));
    ASSERT_TRUE(cache.peek(12));
    EXPECT_EQ(cache.peek(12)->number, 12);
    cache.remove(*cache.peek(7));
    EXPECT_FALSE(cache.peek(7));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.cleanCount(), 0u);
}
