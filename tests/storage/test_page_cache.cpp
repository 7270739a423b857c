// The page cache's limits and its choice of the pages it lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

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

// ---- The limit in bytes ---------------------------------------------------

namespace {

// A page whose entries take `body` bytes of memory, as a loaded page's do.
std::shared_ptr<Page> sizedPage(int32_t number, uint8_t level, size_t body, bool dirty = false) {
    auto p = std::make_shared<Page>();
    p->number = number;
    p->level = level;
    p->dirty = dirty;
    resetPacked(p->pack, body, 0);
    p->packed = true;
    return p;
}

void loadSized(PageCache& c, int32_t number, uint8_t level, size_t body, bool dirty = false) {
    c.trim();
    c.add(sizedPage(number, level, body, dirty));
}

// Runs a test with a byte limit and gives the process its default back.
class PageCacheBytes : public ::testing::Test {
protected:
    void TearDown() override { PageCache::setByteLimit(0); }
    static void limit(uint64_t bytes) { PageCache::setByteLimit(bytes); }
    // What the clean pages among numbers [first, last] hold, counted afresh.
    static uint64_t recount(const PageCache& c, int32_t first, int32_t last) {
        uint64_t sum = 0;
        for (int32_t n = first; n <= last; ++n)
            if (auto p = c.peek(n); p && !p->dirty) sum += PageCache::pageBytes(*p);
        return sum;
    }
};

}  // namespace

TEST_F(PageCacheBytes, PageBytesCountWhatAPageHolds) {
    auto small = sizedPage(1, 0, 1000);
    auto large = sizedPage(2, 0, 15000);
    EXPECT_GT(PageCache::pageBytes(*small), 1000u);
    EXPECT_GE(PageCache::pageBytes(*large) - PageCache::pageBytes(*small), 14000u);
    auto index = sizedPage(3, 1, 1000);
    index->children.assign(200, 7);
    EXPECT_GE(PageCache::pageBytes(*index), PageCache::pageBytes(*small) + 800);
    // Entries unpacked for a change are counted as entry objects.
    Page unpacked;
    unpacked.entries.push_back(Entry{Bytes(300, 'k'), Bytes(5000, 'p')});
    EXPECT_GE(PageCache::pageBytes(unpacked), sizeof(Page) + 5300);
}

// The limit holds after every page brought in, whatever the page sizes and
// however many pages that is; pages that are not used again stay until the
// limit needs their room (it is the floor and the ceiling at once).
TEST_F(PageCacheBytes, CleanPagesFillTheLimitAndNoMore) {
    struct Case {
        const char* what;
        uint64_t limit;
        size_t minBody, maxBody;
        uint8_t level;
    };
    for (const Case& c : {Case{"small leaves", 1 << 20, 500, 3000, 0},
                          Case{"large leaves", 100 << 10, 12000, 15000, 0},
                          Case{"mixed index pages", 1 << 20, 200, 15000, 1}}) {
        SCOPED_TRACE(c.what);
        limit(c.limit);
        PageCache cache;
        const int pages = 800;
        size_t largest = 0;
        for (int i = 0; i < pages; ++i) {
            const size_t body = c.minBody + size_t(i) * 7919 % (c.maxBody - c.minBody + 1);
            loadSized(cache, i, c.level, body);
            largest = std::max(largest, PageCache::pageBytes(*cache.peek(i)));
            ASSERT_LE(cache.cleanBytes(), c.limit) << "page " << i;
            ASSERT_EQ(cache.cleanBytes(), recount(cache, 0, pages)) << "page " << i;
        }
        cache.trim();
        EXPECT_LT(cache.cleanBytes(), c.limit);
        EXPECT_GE(cache.cleanBytes() + largest, c.limit) << "trimmed below the limit";
        // What stays is the most recently used pages, without a gap.
        int32_t oldest = pages - 1;
        while (oldest > 0 && cache.peek(oldest - 1)) --oldest;
        EXPECT_EQ(cache.cleanCount(), size_t(pages - oldest));
    }
}

// Small pages in steady use stay however many of them there are: the page
// counts no longer limit the cache.
TEST_F(PageCacheBytes, ManySmallPagesInSteadyUseStay) {
    limit(4 << 20);
    PageCache cache;
    const int n = 400;
    for (int i = 0; i < n; ++i) cache.add(sizedPage(i, uint8_t(i % 2), 2000));
    for (int r = 0; r < 200; ++r)
        for (int i = 0; i < n; ++i) cache.fetch(i);
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < n; ++i) ASSERT_TRUE(use(cache, i)) << "round " << round << " page " << i;
    EXPECT_EQ(cache.cleanCount(), size_t(n));
    EXPECT_GT(cache.cleanCount(), PageCache::kTrimCeiling);
}

// As with page counts, lookups that pass a few dozen index pages and bring
// in a new leaf each keep the index pages and let the leaves go.
TEST_F(PageCacheBytes, IndexPagesOutliveAStreamOfLeaves) {
    limit(512 << 10);
    PageCache cache;
    const int indexPages = 60;
    for (int i = 0; i < indexPages; ++i) cache.add(sizedPage(i, 1, 3000));
    for (int r = 0; r < 100; ++r)
        for (int i = 0; i < indexPages; ++i) cache.fetch(i);
    for (int k = 0; k < 6000; ++k) {
        const int32_t index = k % indexPages;
        ASSERT_TRUE(use(cache, index)) << "lookup " << k << " lost index page " << index;
        loadSized(cache, 10000 + k, 0, 6000 + size_t(k % 9) * 1000);
        ASSERT_LE(cache.cleanBytes(), 512u << 10) << "lookup " << k;
    }
    EXPECT_EQ(cache.cleanIndexCount(), size_t(indexPages));
}

// Once the limit is reached, index pages beyond 80 % of it go before any
// leaf: leaves in steady use stay although more index pages than the cache
// holds come in between two of their uses (in plain order of use they would
// go).
TEST_F(PageCacheBytes, IndexPagesKeepToTheirShare) {
    const uint64_t bytes = 500 << 10;
    limit(bytes);
    PageCache cache;
    const int hotLeaves = 10;
    for (int i = 0; i < hotLeaves; ++i) cache.add(sizedPage(100000 + i, 0, 4000));
    for (int r = 0; r < 200; ++r)
        for (int i = 0; i < hotLeaves; ++i) cache.fetch(100000 + i);
    const uint64_t leafBytes = cache.cleanBytes();
    int32_t next = 0;
    for (int k = 0; k < 300; ++k) {
        for (int j = 0; j < 30; ++j, ++next)
            loadSized(cache, next, 1, 300 + size_t(next % 13) * 75);  // never used again
        ASSERT_TRUE(use(cache, 100000 + k % hotLeaves)) << "step " << k;
        ASSERT_LE(cache.cleanBytes(), bytes) << "step " << k;
    }
    EXPECT_EQ(cache.cleanCount() - cache.cleanIndexCount(), size_t(hotLeaves));
    EXPECT_GE(cache.cleanIndexBytes() + leafBytes + 3000, bytes) << "index pages use the room leaves leave";
    EXPECT_GT(cache.cleanIndexCount(), PageCache::kIndexShare) << "the share is in bytes, not pages";
}

// Dirty pages are neither counted nor evicted; a page becoming dirty leaves
// the count with what it was counted with, and comes back when clean.
TEST_F(PageCacheBytes, DirtyAndHeldPagesAreNeverEvictedNorCountedAsClean) {
    const uint64_t bytes = 100 << 10;
    limit(bytes);
    PageCache cache;
    for (int i = 0; i < 150; ++i) loadSized(cache, i, 0, 15000, /*dirty=*/true);
    EXPECT_EQ(cache.cleanBytes(), 0u);
    auto held = sizedPage(1000, 0, 30000);
    cache.add(held);
    for (int i = 0; i < 400; ++i) loadSized(cache, 2000 + i, i % 3 == 0 ? 1 : 0, 9000);
    EXPECT_EQ(cache.dirtyCount(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(cache.peek(i)) << i;
    EXPECT_EQ(cache.peek(1000), held) << "a page in use stays past the limit";
    EXPECT_LE(cache.cleanBytes(), bytes + PageCache::pageBytes(*held));
    EXPECT_EQ(cache.cleanBytes(), recount(cache, 0, 3000));

    // A clean page made dirty and grown leaves the count with its old size.
    auto page = cache.peek(2399);
    ASSERT_TRUE(page);
    cache.markDirty(*page, false);
    page->children.assign(5000, 1);
    EXPECT_EQ(cache.cleanBytes(), recount(cache, 0, 3000));
    cache.markClean(*page);
    EXPECT_EQ(cache.cleanBytes(), recount(cache, 0, 3000));
    page.reset();

    held.reset();
    for (int i = 0; i < 150; ++i) cache.markClean(*cache.peek(i));
    for (int i = 0; i < 100; ++i) loadSized(cache, 5000 + i, 0, 9000);
    EXPECT_LE(cache.cleanBytes(), bytes);
    EXPECT_FALSE(cache.peek(1000));
    EXPECT_EQ(cache.dirtyCount(), 0u);
}

// The limit of the process applies to a cache at its next trim: lowered,
// raised, or given back to the page counts.
TEST_F(PageCacheBytes, AChangedLimitAppliesAtTheNextTrim) {
    limit(8 << 20);
    PageCache cache;
    for (int i = 0; i < 300; ++i) cache.add(sizedPage(i, 0, 2000));
    for (int r = 0; r < 50; ++r)
        for (int i = 0; i < 300; ++i) cache.fetch(i);
    EXPECT_EQ(cache.cleanCount(), 300u);
    limit(100 << 10);
    cache.trim();
    EXPECT_LT(cache.cleanBytes(), 100u << 10);
    EXPECT_TRUE(cache.peek(299)) << "the most recently used page stays";
    limit(0);
    for (int i = 0; i < 300; ++i) loadSized(cache, 1000 + i, 0, 100);
    EXPECT_LE(cache.cleanCount(), PageCache::kTrimCeiling);
}

// Pages are found by number among thousands, across removals and
// renumberings in any order (numbers of one bucket collide on purpose).
TEST(PageCache, ThousandsOfPagesAreFoundAfterRandomAddsAndRemovals) {
    PageCache cache;
    std::map<int32_t, Page*> model;
    std::mt19937 rng(99);
    auto randomNumber = [&] {
        const int32_t n = int32_t(rng() % 200000) - 20000;  // temporary numbers are negative
        return rng() % 4 == 0 ? n / 100 * 100 + 7 : n;       // many in bucket 7
    };
    for (int step = 0; step < 60000; ++step) {
        const unsigned what = rng() % 10;
        if (what < 5 || model.empty()) {
            const int32_t n = randomNumber();
            if (model.count(n)) continue;
            auto p = std::make_shared<Page>();
            p->number = n;
            p->dirty = true;  // never evicted
            model[n] = p.get();
            cache.add(std::move(p));
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            Page* p = it->second;
            const int32_t old = it->first;
            model.erase(it);
            if (what < 8) {
                cache.remove(*p);
            } else {
                const int32_t to = randomNumber();
                if (model.count(to)) {
                    model[old] = p;
                    continue;
                }
                cache.renumber(*p, to);
                model[to] = p;
            }
        }
        if (step % 5000 == 0 || step == 59999) {
            ASSERT_EQ(cache.size(), model.size()) << "step " << step;
            for (const auto& [n, p] : model) ASSERT_EQ(cache.peek(n).get(), p) << "page " << n << " step " << step;
            for (int k = 0; k < 2000; ++k) {
                const int32_t n = randomNumber();
                ASSERT_EQ(cache.peek(n) != nullptr, model.count(n) == 1) << "page " << n << " step " << step;
            }
        }
    }
}
