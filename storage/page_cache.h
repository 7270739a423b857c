#pragma once
// The pages of one file held in memory: found by page number through 100
// buckets (number modulo 100, each a map by number); clean pages on lists in
// order of use, which are trimmed before each fetch; dirty pages on a list of
// their own, never evicted. A page somebody still holds (a shared_ptr outside
// the cache) is not evicted either, so a caller's page stays the cached one.
//
// Clean leaves and clean index pages are kept on two lists, and trimming
// takes leaves first: every lookup passes the same few index pages, while a
// leaf of a large file is seldom needed twice, and evicting by plain use
// order would throw the index pages out behind the stream of leaves. Index
// pages hold at most kIndexShare of the clean pages, so leaves that are used
// again keep room. The limits stay: nothing is trimmed below kTrimFloor clean
// pages, and from kTrimCeiling on the page looked at always goes.
//
// A process may instead give a limit in bytes (setByteLimit; the engine's
// "CacheSize" setting): the memory that clean pages hold, pageBytes() each.
// The limit then takes the place of both page counts: nothing is trimmed
// below it, and from it on the page looked at always goes, in the same
// order (index pages beyond kIndexShare / kTrimCeiling of the limit, then
// leaves, then the other index pages, each from its least recently used).
// The idle rule between the two counts has no room left: a cache given
// memory keeps what it was given. A clean page brought in past the limit
// makes room at once, so the clean pages hold at most the limit (but for
// pages somebody still holds). Dirty pages are not counted, never evicted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "storage/page.h"

namespace norvala::storage {

class PageCache {
public:
    static constexpr size_t kBuckets = 100;
    static constexpr size_t kTrimFloor = 20;   // trimming starts at this many clean pages
    static constexpr size_t kTrimCeiling = 100;  // from here on the oldest always goes
    static constexpr size_t kIndexShare = 80;    // clean index pages kept before leaves

    // The byte limit of every cache of the process; 0 (the default) keeps
    // the page-count limits. Takes effect at each cache's next trim.
    static void setByteLimit(uint64_t bytes);
    static uint64_t byteLimit();
    // The memory a cached page holds: the page itself, its entries (the
    // packed buffer or the entry objects), child numbers and image.
    static size_t pageBytes(const Page& page);

    // A cached page, counted as one use (tick); nullptr when absent.
    std::shared_ptr<Page> fetch(int32_t number);
    // The page without counting a use.
    std::shared_ptr<Page> peek(int32_t number) const;
    // Adds a page brought into memory (clean or dirty as its flag says). With
    // a byte limit a clean packed page is first moved into a buffer of the
    // size it uses (shrinkPacked), so views into it must be taken after.
    void add(std::shared_ptr<Page> page);
    // Marks a page dirty; unpack=false leaves a packed page packed (a page
    // that only moves, whose stored image is its encoding).
    void markDirty(Page& page, bool unpack = true);
    void markClean(Page& page);
    // Drops a page from the cache.
    void remove(Page& page);
    // Gives a cached page another number.
    void renumber(Page& page, int32_t number);
    // Evicts least recently used clean pages by the trimming rule.
    void trim();
    void clear();

    size_t size() const { return count_; }
    size_t cleanCount() const { return cleanLeaves_.size() + cleanIndex_.size(); }
    size_t cleanIndexCount() const { return cleanIndex_.size(); }
    // Memory of the clean pages, as pageBytes() counted each when it
    // became a clean cached page.
    uint64_t cleanBytes() const { return cleanBytes_; }
    uint64_t cleanIndexBytes() const { return cleanIndexBytes_; }
    size_t dirtyCount() const { return dirty_.size(); }
    // The dirty pages, in the order they became dirty.
    std::vector<std::shared_ptr<Page>> dirtyPages() const;
    uint64_t ticks() const { return tick_; }

private:
    // Within a bucket pages are found by number in constant time, so large
    // transactions (thousands of dirty pages) and large caches cost no more
    // per lookup: open addressing over one array, so that a lookup touches
    // one slot (a node-based map costs a division and a chain of pointers,
    // each a cache miss once the cache holds thousands of pages).
    class Bucket {
    public:
        std::shared_ptr<Page>* find(int32_t n) {
            if (used_ == 0) return nullptr;
            for (size_t i = home(n);; i = (i + 1) & mask_) {
                Slot& s = slots_[i];
                if (!s.page) return nullptr;
                if (s.number == n) return &s.page;
            }
        }
        const std::shared_ptr<Page>* find(int32_t n) const { return const_cast<Bucket*>(this)->find(n); }
        // Puts the page under n, replacing what was there.
        void put(int32_t n, std::shared_ptr<Page> page);
        // Takes the page under n out (nullptr when there is none).
        std::shared_ptr<Page> take(int32_t n);
        void clear();

    private:
        struct Slot {
            int32_t number = 0;
            std::shared_ptr<Page> page;  // empty: a free slot
        };
        size_t home(int32_t n) const { return size_t((uint32_t(n) * 2654435769u) >> shift_) & mask_; }
        void grow();
        std::vector<Slot> slots_;
        size_t mask_ = 0;
        unsigned shift_ = 32;
        size_t used_ = 0;
    };
    static size_t bucketOf(int32_t n) {
        int32_t m = n % int32_t(kBuckets);
        return size_t(m < 0 ? m + int32_t(kBuckets) : m);
    }
    void unlist(Page& p);
    void listClean(Page& p);
    std::list<Page*>& cleanListOf(const Page& p) { return p.onIndexList ? cleanIndex_ : cleanLeaves_; }
    std::shared_ptr<Page> take(int32_t number);
    // The limits one trim works with: in pages, or in bytes.
    struct Limits {
        uint64_t byteLimit = 0;  // 0: page counts
        uint64_t byteFloor = 0;
        uint64_t byteIndexShare = 0;
        static Limits current();
        bool aboveFloor(const PageCache& c) const {
            return byteLimit ? c.cleanBytes_ >= byteFloor : c.cleanCount() >= kTrimFloor;
        }
        bool belowCeiling(const PageCache& c) const {
            return byteLimit ? c.cleanBytes_ < byteLimit : c.cleanCount() < kTrimCeiling;
        }
        bool indexBeyondShare(const PageCache& c) const {
            return byteLimit ? c.cleanIndexBytes_ > byteIndexShare : c.cleanIndex_.size() > kIndexShare;
        }
    };
    void trim(const Limits& limits);
    // One round of the trimming rule over a list, from its least recently
    // used page, while `more` holds. False when a page stayed by the idle
    // rule, which ends trimming.
    template <class More>
    bool sweep(const Limits& limits, std::list<Page*>& list, More more);

    std::array<Bucket, kBuckets> buckets_;
    std::list<Page*> cleanLeaves_;  // front: most recently used
    std::list<Page*> cleanIndex_;
    std::list<Page*> dirty_;
    size_t count_ = 0;
    uint64_t tick_ = 0;
    uint64_t cleanBytes_ = 0;
    uint64_t cleanIndexBytes_ = 0;
};

}  // namespace norvala::storage
