#include "storage/page_cache.h"

#include <algorithm>

namespace norvala::storage {

std::shared_ptr<Page> PageCache::peek(int32_t number) const {
    const Bucket& b = buckets_[bucketOf(number)];
    auto it = b.find(number);
    return it == b.end() ? nullptr : it->second;
}

std::shared_ptr<Page> PageCache::fetch(int32_t number) {
    auto p = peek(number);
    if (!p) return nullptr;
    if (!p->dirty) {
        ++tick_;
        p->lastUseTick = tick_;
        clean_.splice(clean_.begin(), clean_, p->listPos);
    }
    return p;
}

void PageCache::add(std::shared_ptr<Page> page) {
    ++tick_;
    page->enteredTick = tick_;
    page->lastUseTick = tick_;
    auto& list = page->dirty ? dirty_ : clean_;
    if (page->dirty)
        page->listPos = list.insert(list.end(), page.get());
    else
        page->listPos = list.insert(list.begin(), page.get());
    page->listed = true;
    int32_t n = page->number;
    buckets_[bucketOf(n)][n] = std::move(page);
    ++count_;
}

void PageCache::unlist(Page& p) {
    if (!p.listed) return;
    (p.dirty ? dirty_ : clean_).erase(p.listPos);
    p.listed = false;
}

void PageCache::markDirty(Page& page) {
    if (page.dirty) return;
    // Dirty pages are encoded from their entries.
    page.edit();
    unlist(page);
    page.dirty = true;
    page.listPos = dirty_.insert(dirty_.end(), &page);
    page.listed = true;
}

void PageCache::markClean(Page& page) {
    if (!page.dirty) return;
    unlist(page);
    page.dirty = false;
    page.listPos = clean_.insert(clean_.begin(), &page);
    page.listed = true;
}

std::shared_ptr<Page> PageCache::take(int32_t number) {
    auto& b = buckets_[bucketOf(number)];
    auto it = b.find(number);
    if (it == b.end()) return nullptr;
    auto p = std::move(it->second);
    b.erase(it);
    return p;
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
    if (held) buckets_[bucketOf(number)][number] = std::move(held);
}

void PageCache::trim() {
    if (clean_.empty()) return;
    auto it = std::prev(clean_.end());
    while (clean_.size() >= kTrimFloor) {
        Page* p = *it;
        size_t n = clean_.size();
        if (n < kTrimCeiling) {
            uint64_t idle = tick_ - p->lastUseTick;
            uint64_t age = tick_ - p->enteredTick;
            if (idle < 4 * (age / n)) break;
        }
        bool atFront = it == clean_.begin();
        auto before = atFront ? clean_.end() : std::prev(it);
        // The bucket and `held` own two references; more means a caller
        // still works with the page, which therefore stays.
        auto held = peek(p->number);
        if (held.use_count() <= 2) remove(*p);
        if (atFront) break;
        it = before;
    }
}

void PageCache::clear() {
    for (auto& b : buckets_) b.clear();
    clean_.clear();
    dirty_.clear();
    count_ = 0;
}

std::vector<std::shared_ptr<Page>> PageCache::dirtyPages() const {
    std::vector<std::shared_ptr<Page>> out;
    out.reserve(dirty_.size());
    for (Page* p : dirty_) out.push_back(peek(p->number));
    return out;
}

}  // namespace norvala::storage
