#include "storage/page_cache.h"

#include <algorithm>
#include <atomic>

namespace norvala::storage {

namespace {

std::atomic<uint64_t> gByteLimit{0};

}  // namespace

void PageCache::setByteLimit(uint64_t bytes) { gByteLimit.store(bytes, std::memory_order_relaxed); }

uint64_t PageCache::byteLimit() { return gByteLimit.load(std::memory_order_relaxed); }

size_t PageCache::pageBytes(const Page& p) {
    size_t n = sizeof(Page) + p.pack.allocated + p.children.capacity() * sizeof(int32_t) + p.image.capacity();
    n += p.entries.capacity() * sizeof(Entry);
    for (const Entry& e : p.entries) n += e.key.capacity() + e.payload.capacity();
    return n;
}

PageCache::Limits PageCache::Limits::current() {
    Limits l;
    const uint64_t limit = PageCache::byteLimit();
    l.byteLimit = limit;
    // The limit in bytes takes the place of both page counts: trimming
    // begins at it, and there the page looked at always goes. Index pages
    // keep their share of it (limit x share / ceiling, worked out so that
    // no limit can overflow).
    l.byteFloor = limit;
    l.byteIndexShare = limit / kTrimCeiling * kIndexShare + limit % kTrimCeiling * kIndexShare / kTrimCeiling;
    return l;
}

void PageCache::Bucket::grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 8 : old.size() * 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    shift_ = 32;
    for (size_t s = size; s > 1; s >>= 1) --shift_;
    used_ = 0;
    for (Slot& s : old)
        if (s.page) put(s.number, std::move(s.page));
}

void PageCache::Bucket::put(int32_t n, std::shared_ptr<Page> page) {
    if (auto* at = find(n)) {
        *at = std::move(page);
        return;
    }
    // At most half the slots in use keeps probe runs short.
    if (2 * (used_ + 1) > slots_.size()) grow();
    size_t i = home(n);
    while (slots_[i].page) i = (i + 1) & mask_;
    slots_[i].number = n;
    slots_[i].page = std::move(page);
    ++used_;
}

std::shared_ptr<Page> PageCache::Bucket::take(int32_t n) {
    if (used_ == 0) return nullptr;
    size_t i = home(n);
    while (true) {
        if (!slots_[i].page) return nullptr;
        if (slots_[i].number == n) break;
        i = (i + 1) & mask_;
    }
    std::shared_ptr<Page> out = std::move(slots_[i].page);
    --used_;
    // Pages behind the freed slot whose home lies at or before it move
    // back, so that no search stops short at the hole.
    for (size_t j = (i + 1) & mask_; slots_[j].page; j = (j + 1) & mask_) {
        const size_t h = home(slots_[j].number);
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (stays) continue;
        slots_[i] = std::move(slots_[j]);
        slots_[j].page.reset();
        i = j;
    }
    return out;
}

void PageCache::Bucket::clear() {
    for (Slot& s : slots_) s.page.reset();
    used_ = 0;
}

std::shared_ptr<Page> PageCache::peek(int32_t number) const {
    const auto* at = buckets_[bucketOf(number)].find(number);
    return at ? *at : nullptr;
}

std::shared_ptr<Page> PageCache::fetch(int32_t number) {
    auto p = peek(number);
    if (!p) return nullptr;
    if (!p->dirty) {
        ++tick_;
        p->lastUseTick = tick_;
        auto& list = cleanListOf(*p);
        list.splice(list.begin(), list, p->listPos);
    }
    return p;
}

void PageCache::add(std::shared_ptr<Page> page) {
    ++tick_;
    page->enteredTick = tick_;
    page->lastUseTick = tick_;
    if (page->dirty) {
        page->listPos = dirty_.insert(dirty_.end(), page.get());
        page->listed = true;
    } else {
        // A page that may stay long in a cache limited by memory gives back
        // the room its buffer kept for keys it does not have.
        if (page->packed && byteLimit()) shrinkPacked(page->pack);
        listClean(*page);
    }
    const bool clean = !page->dirty;
    int32_t n = page->number;
    buckets_[bucketOf(n)].put(n, page);
    ++count_;
    // With a byte limit a large page may carry the clean pages past it:
    // room is made now rather than at the next fetch, by the trimming rule,
    // for which the new page counts as in use (it is held here).
    if (clean) {
        const Limits limits = Limits::current();
        if (limits.byteLimit && cleanBytes_ > limits.byteLimit) trim(limits);
    }
}

void PageCache::unlist(Page& p) {
    if (!p.listed) return;
    (p.dirty ? dirty_ : cleanListOf(p)).erase(p.listPos);
    p.listed = false;
    if (!p.dirty) {
        cleanBytes_ -= p.cachedBytes;
        if (p.onIndexList) cleanIndexBytes_ -= p.cachedBytes;
    }
}

void PageCache::listClean(Page& p) {
    p.onIndexList = p.level > 0;
    auto& list = cleanListOf(p);
    p.listPos = list.insert(list.begin(), &p);
    p.listed = true;
    // Counted once, as the page stands now; it leaves the count with the
    // same figure whatever happens to it meanwhile.
    p.cachedBytes = pageBytes(p);
    cleanBytes_ += p.cachedBytes;
    if (p.onIndexList) cleanIndexBytes_ += p.cachedBytes;
}

void PageCache::markDirty(Page& page, bool unpack) {
    if (page.dirty) return;
    // Dirty pages are encoded from their entries.
    if (unpack) page.edit();
    unlist(page);
    page.dirty = true;
    page.listPos = dirty_.insert(dirty_.end(), &page);
    page.listed = true;
}

void PageCache::markClean(Page& page) {
    if (!page.dirty) return;
    unlist(page);
    page.dirty = false;
    listClean(page);
}

std::shared_ptr<Page> PageCache::take(int32_t number) {
    return buckets_[bucketOf(number)].take(number);
}

void PageCache::remove(Page& page) {
    auto held = take(page.number);
    if (!held) return;
    unlist(*held);
    --count_;
}

void PageCache::renumber(Page& page, int32_t number) {
    auto held = take(page.number);
    page.number = number;
    if (held) buckets_[bucketOf(number)].put(number, std::move(held));
}

template <class More>
bool PageCache::sweep(const Limits& limits, std::list<Page*>& list, More more) {
    if (list.empty()) return true;
    auto it = std::prev(list.end());
    while (limits.aboveFloor(*this) && more()) {
        Page* p = *it;
        size_t n = cleanCount();
        if (limits.belowCeiling(*this)) {
            uint64_t idle = tick_ - p->lastUseTick;
            uint64_t age = tick_ - p->enteredTick;
            if (idle < 4 * (age / n)) return false;
        }
        bool atFront = it == list.begin();
        auto before = atFront ? list.end() : std::prev(it);
        // The bucket and `held` own two references; more means a caller
        // still works with the page, which therefore stays.
        auto held = peek(p->number);
        if (held.use_count() <= 2) remove(*p);
        if (atFront) break;
        it = before;
    }
    return true;
}

void PageCache::trim() { trim(Limits::current()); }

void PageCache::trim(const Limits& limits) {
    auto always = [] { return true; };
    // Index pages beyond their share go first, then leaves, then the rest
    // of the index pages.
    if (!sweep(limits, cleanIndex_, [&] { return limits.indexBeyondShare(*this); })) return;
    if (!sweep(limits, cleanLeaves_, always)) return;
    sweep(limits, cleanIndex_, always);
}

void PageCache::clear() {
    for (auto& b : buckets_) b.clear();
    cleanLeaves_.clear();
    cleanIndex_.clear();
    dirty_.clear();
    count_ = 0;
    cleanBytes_ = 0;
    cleanIndexBytes_ = 0;
}

std::vector<std::shared_ptr<Page>> PageCache::dirtyPages() const {
    std::vector<std::shared_ptr<Page>> out;
    out.reserve(dirty_.size());
    for (Page* p : dirty_) out.push_back(peek(p->number));
    return out;
}

}  // namespace norvala::storage
