#include "storage/tree.h"

#include <algorithm>

#include "storage/errors.h"

namespace norvala::storage {

namespace {

// Binary search over a page's keys in either form: the index of the first
// entry for which before(entry key) is false.
template <class Before>
size_t partition(const Page& p, Before before) {
    size_t lo = 0, n = p.count();
    if (p.packed) {
        const PackedEntries& pk = p.pack;
        while (n > 0) {
            size_t half = n / 2;
            if (before(pk.key(lo + half))) {
                lo += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
    } else {
        const std::vector<Entry>& es = p.entries;
        while (n > 0) {
            size_t half = n / 2;
            if (before(std::string_view(es[lo + half].key))) {
                lo += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
    }
    return lo;
}
// Index of the first entry whose key is greater than key.
size_t upperBound(const Page& p, std::string_view key) {
    return partition(p, [key](std::string_view k) { return !(key < k); });
}
// Index of the first entry whose key is not smaller than key.
size_t lowerBound(const Page& p, std::string_view key) {
    return partition(p, [key](std::string_view k) { return k < key; });
}
// The separator to follow for key: the greatest one not greater than key
// (the first one when all are greater, which a sound tree never needs).
size_t childIndex(const Page& p, std::string_view key) {
    size_t u = upperBound(p, key);
    return u == 0 ? 0 : u - 1;
}

constexpr int kEnd = 1;  // internal: no further leaf

// Points a hint at the leaf a lookup found. A lookup does not take the
// bound of the leaf's range (LeafHint::upper), so the bound is kept only
// while the hint names the same leaf at the version it was taken for.
void retarget(LeafHint& hint, const std::shared_ptr<Page>& leaf) {
    if (hint.leaf != leaf || hint.leafVersion != leaf->version) hint.leafVersion = 0;
    hint.leaf = leaf;
    hint.number = leaf->number;
}

}  // namespace

int Tree::ensureRoot() {
    if (s_.hasTree()) return 0;
    auto root = s_.createPage(0);
    root->edit().push_back(Entry{});
    root->estimate = computeEstimate(*root);
    s_.touch(*root);
    s_.setRoot(root->number);
    return 0;
}

int Tree::child(const Page& parent, size_t i, std::shared_ptr<Page>& out) {
    if (i >= parent.children.size()) return ierr::EntryOrder;
    int rc = s_.fetch(parent.children[i], out);
    if (rc) return rc;
    // Levels fall by one on every step down; anything else is damage (and
    // would let a damaged file loop).
    if (out->level + 1 != parent.level) return ierr::EntryOrder;
    // The child's keys lie between its separator and the next one. A
    // damaged page that breaks this could send searches back to keys
    // already passed, and walks would never end.
    if (!out->empty()) {
        if (out->key(0) < parent.key(i)) return ierr::EntryOrder;
        if (i + 1 < parent.count() && !(out->key(out->count() - 1) < parent.key(i + 1))) return ierr::EntryOrder;
    }
    return 0;
}

int Tree::descend(std::string_view key, uint8_t level, std::vector<Step>& path) {
    path.clear();
    std::shared_ptr<Page> page;
    int rc = s_.fetch(s_.rootNumber(), page);
    if (rc) return rc;
    while (true) {
        path.push_back(Step{page, 0});
        if (page->level == level) return 0;
        if (page->level < level || page->empty()) return ierr::EntryOrder;
        size_t i = childIndex(*page, key);
        path.back().index = i;
        std::shared_ptr<Page> next;
        rc = child(*page, i, next);
        if (rc) return rc;
        page = std::move(next);
    }
}

int Tree::leftmostLeaf(std::shared_ptr<Page> page, std::vector<Step>& path, size_t depth) {
    path.resize(depth);
    while (true) {
        path.push_back(Step{page, 0});
        if (page->level == 0) return 0;
        if (page->empty()) return ierr::EntryOrder;
        std::shared_ptr<Page> next;
        int rc = child(*page, 0, next);
        if (rc) return rc;
        page = std::move(next);
    }
}

int Tree::rightmostLeaf(std::shared_ptr<Page> page, std::vector<Step>& path, size_t depth) {
    path.resize(depth);
    while (true) {
        path.push_back(Step{page, 0});
        if (page->level == 0) return 0;
        if (page->empty()) return ierr::EntryOrder;
        size_t i = page->count() - 1;
        path.back().index = i;
        std::shared_ptr<Page> next;
        int rc = child(*page, i, next);
        if (rc) return rc;
        page = std::move(next);
    }
}

int Tree::stepForward(std::vector<Step>& path) {
    for (size_t k = path.size() - 1; k-- > 0;) {
        Step& st = path[k];
        if (st.index + 1 < st.page->children.size()) {
            ++st.index;
            std::shared_ptr<Page> next;
            int rc = child(*st.page, st.index, next);
            if (rc) return rc;
            return leftmostLeaf(next, path, k + 1);
        }
    }
    return kEnd;
}

int Tree::stepBackward(std::vector<Step>& path) {
    for (size_t k = path.size() - 1; k-- > 0;) {
        Step& st = path[k];
        if (st.index > 0) {
            --st.index;
            std::shared_ptr<Page> next;
            int rc = child(*st.page, st.index, next);
            if (rc) return rc;
            return rightmostLeaf(next, path, k + 1);
        }
    }
    return kEnd;
}

int Tree::leafFor(std::string_view key, std::shared_ptr<Page>& page) {
    // The descent of a lookup: no path is kept, only the page in hand.
    int rc = s_.fetch(s_.rootNumber(), page);
    if (rc) return rc;
    while (page->level > 0) {
        if (page->empty()) return ierr::EntryOrder;
        std::shared_ptr<Page> next;
        rc = child(*page, childIndex(*page, key), next);
        if (rc) return rc;
        page = std::move(next);
    }
    return 0;
}

int Tree::locateExact(std::string_view key, std::shared_ptr<Page>& leaf, size_t* index) {
    leaf.reset();
    if (!s_.hasTree()) return 0;
    std::shared_ptr<Page> found;
    int rc = leafFor(key, found);
    if (rc) return rc;
    size_t i = lowerBound(*found, key);
    if (i < found->count() && found->key(i) == key) {
        leaf = std::move(found);
        *index = i;
    }
    return 0;
}

int Tree::findExact(std::string_view key, std::optional<Entry>& out) {
    out.reset();
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    int rc = locateExact(key, leaf, &i);
    if (rc == 0 && leaf) out = leaf->entry(i);
    return rc;
}

int Tree::position(std::string_view key, Seek mode, std::shared_ptr<Page>& leaf, size_t* index) {
    leaf.reset();
    if (!s_.hasTree()) return 0;
    std::vector<Step> path;
    path.reserve(8);
    int rc = descend(key, 0, path);
    if (rc) return rc;
    const bool forward = mode == Seek::Greater || mode == Seek::AtOrAfter;
    const Page& first = *path.back().page;
    size_t i = mode == Seek::Greater || mode == Seek::AtOrBefore ? upperBound(first, key) : lowerBound(first, key);
    if (forward) {
        // Past the leaf's end: the smallest entry of the following subtree.
        while (i >= path.back().page->count()) {
            rc = stepForward(path);
            if (rc == kEnd) return 0;
            if (rc) return rc;
            i = 0;
        }
    } else {
        while (i == 0) {
            rc = stepBackward(path);
            if (rc == kEnd) return 0;
            if (rc) return rc;
            i = path.back().page->count();
        }
        --i;
    }
    std::string_view found = path.back().page->key(i);
    bool onSide = mode == Seek::Greater     ? key < found
                  : mode == Seek::AtOrAfter ? !(found < key)
                  : mode == Seek::Less      ? found < key
                                            : !(key < found);
    if (!onSide) return ierr::EntryOrder;  // only a damaged tree answers so
    leaf = path.back().page;
    *index = i;
    return 0;
}

int Tree::nextHinted(std::string_view key, LeafHint& hint, bool live, std::shared_ptr<Page>& leaf,
                     size_t* index) {
    leaf.reset();
    if (live && hint.leaf && hint.leaf->level == 0 && hint.leaf->count() > 1) {
        const Page& p = *hint.leaf;
        if (!(key < p.key(0)) && key < p.key(p.count() - 1)) {
            leaf = hint.leaf;
            *index = upperBound(p, key);
            return 0;
        }
    }
    int rc = position(key, Seek::Greater, leaf, index);
    if (rc) return rc;
    if (leaf)
        retarget(hint, leaf);
    else
        hint.reset();
    return 0;
}

int Tree::find(std::string_view key, Seek mode, std::optional<Entry>& out) {
    out.reset();
    std::shared_ptr<Page> leaf;
    size_t i = 0;
    int rc = position(key, mode, leaf, &i);
    if (rc == 0 && leaf) out = leaf->entry(i);
    return rc;
}

int Tree::findNext(std::string_view key, std::optional<Entry>& out) { return find(key, Seek::Greater, out); }
int Tree::findAtOrAfter(std::string_view key, std::optional<Entry>& out) { return find(key, Seek::AtOrAfter, out); }
int Tree::findAtOrBefore(std::string_view key, std::optional<Entry>& out) {
    return find(key, Seek::AtOrBefore, out);
}
int Tree::findPrevious(std::string_view key, std::optional<Entry>& out) {
    int rc = find(key, Seek::Less, out);
    if (out && out->key.empty()) out.reset();  // never the empty key entry
    return rc;
}

int Tree::insert(const Entry& entry) {
    if (entry.key.size() + entry.payload.size() > kMaxEntryBytes) return ierr::EntryTooLong;
    int rc = ensureRoot();
    if (rc) return rc;
    return insertAt(entry, 0, 0);
}

int Tree::store(const Entry& entry) {
    if (entry.key.empty()) return ierr::KeyExists;  // the EmptyKeyEntry stays as it is
    if (entry.key.size() + entry.payload.size() > kMaxEntryBytes) return ierr::EntryTooLong;
    int rc = ensureRoot();
    if (rc) return rc;
    std::shared_ptr<Page> page;
    rc = leafFor(entry.key, page);
    if (rc) return rc;
    size_t i = lowerBound(*page, entry.key);
    if (i >= page->count() || page->key(i) != entry.key) {
        page.reset();
        return insertAt(entry, 0, 0);
    }
    if (page->payload(i) == entry.payload) return 0;
    Entry& e = page->edit()[i];
    page->estimate = page->estimate - entryCost(e, 0) + entryCost(entry, 0);
    e.payload = entry.payload;
    s_.touch(*page);
    return split(std::move(page));
}

int Tree::insertAt(const Entry& entry, uint8_t level, int32_t childNumber) {
    std::vector<Step> path;
    int rc = descend(entry.key, level, path);
    if (rc) return rc;
    std::shared_ptr<Page> page = path.back().page;
    path.clear();
    size_t i = lowerBound(*page, entry.key);
    if (i < page->count() && page->key(i) == entry.key) return ierr::KeyExists;
    std::vector<Entry>& entries = page->edit();
    entries.insert(entries.begin() + ptrdiff_t(i), entry);
    if (level > 0) page->children.insert(page->children.begin() + ptrdiff_t(i), childNumber);
    page->estimate += entryCost(entry, level);
    s_.touch(*page);
    return split(std::move(page));
}

int Tree::insertHinted(const Entry& entry, LeafHint& hint, bool live) {
    if (entry.key.size() + entry.payload.size() > kMaxEntryBytes) return ierr::EntryTooLong;
    int rc = ensureRoot();
    if (rc) return rc;
    const std::string_view key = entry.key;
    std::shared_ptr<Page> page;
    // Whether hint.upper bounds the leaf the entry goes to: taken by the
    // descent below, or taken for this leaf at its current version. A leaf
    // changed since may have split (then keys from some point below upper
    // belong to its new right neighbour), so its version alone vouches for
    // nothing; the insert below changes the version, and only a bound that
    // held before it may be carried over to the new one.
    bool bound = false;
    if (live && hint.leaf && hint.leaf->level == 0 && !hint.leaf->empty()) {
        const Page& p = *hint.leaf;
        const std::string_view front = p.key(0);
        const std::string_view back = p.key(p.count() - 1);
        bound = p.version == hint.leafVersion;
        const bool inside = front < key && key < back;
        const bool after = back < key && bound && (!hint.bounded || key < hint.upper);
        if (inside || after) page = hint.leaf;
    }
    if (!page) {
        std::vector<Step> path;
        rc = descend(key, 0, path);
        if (rc) return rc;
        page = path.back().page;
        // The leaf's range ends at the next separator of the lowest
        // ancestor that has one after the path's.
        hint.bounded = false;
        for (size_t k = path.size() - 1; k-- > 0;) {
            const Page& up = *path[k].page;
            if (path[k].index + 1 < up.count()) {
                hint.upper = Bytes(up.key(path[k].index + 1));
                hint.bounded = true;
                break;
            }
        }
        bound = true;
    }
    // Version 0 is no page's: a hint without a bound matches no version.
    auto keep = [&] {
        hint.leaf = page;
        hint.number = page->number;
        hint.leafVersion = bound ? page->version : 0;
    };
    size_t i = lowerBound(*page, key);
    if (i < page->count() && page->key(i) == key) {
        keep();
        return ierr::KeyExists;
    }
    std::vector<Entry>& entries = page->edit();
    entries.insert(entries.begin() + ptrdiff_t(i), entry);
    page->estimate += entryCost(entry, 0);
    s_.touch(*page);
    if (needsSplit(*page)) {
        hint.reset();
        return split(std::move(page));
    }
    keep();
    return 0;
}

int Tree::locateHinted(std::string_view key, LeafHint& hint, bool live, std::shared_ptr<Page>& leaf,
                       size_t* index) {
    if (live && hint.leaf && hint.leaf->level == 0) {
        const Page& p = *hint.leaf;
        size_t i = lowerBound(p, key);
        if (i < p.count() && p.key(i) == key) {
            leaf = hint.leaf;
            *index = i;
            return 0;
        }
    }
    int rc = locateExact(key, leaf, index);
    if (rc) return rc;
    if (leaf) retarget(hint, leaf);
    return 0;
}

int Tree::split(std::shared_ptr<Page> page) {
    while (needsSplit(*page)) {
        if (page->count() <= 1) return ierr::SplitTooFew;
        page->edit();
        if (page->number == s_.rootNumber()) {
            // The root keeps its number: its entries move to a new page and
            // it becomes an index page over that page alone.
            if (page->level >= kMaxLevel) return ierr::SplitTooFew;
            auto np = s_.createPage(page->level);
            np->entries = std::move(page->entries);
            np->children = std::move(page->children);
            np->estimate = computeEstimate(*np);
            page->entries.clear();
            page->children.clear();
            page->level = uint8_t(page->level + 1);
            page->entries.push_back(Entry{np->entries.front().key, {}});
            page->children.push_back(np->number);
            page->estimate = computeEstimate(*page);
            s_.touch(*page);
            s_.touch(*np);
            page = std::move(np);
            continue;
        }
        size_t n = page->entries.size();
        size_t mid = n / 2;
        size_t before = mid, after = n - mid - 1;
        // The middle entry joins the half with fewer entries (the new page
        // when both hold as many).
        size_t cut = before < after ? mid + 1 : mid;
        auto np = s_.createPage(page->level);
        np->entries.assign(std::make_move_iterator(page->entries.begin() + ptrdiff_t(cut)),
                           std::make_move_iterator(page->entries.end()));
        page->entries.resize(cut);
        if (page->level > 0) {
            np->children.assign(page->children.begin() + ptrdiff_t(cut), page->children.end());
            page->children.resize(cut);
        }
        page->estimate = computeEstimate(*page);
        np->estimate = computeEstimate(*np);
        s_.touch(*page);
        s_.touch(*np);
        int rc = insertAt(Entry{np->entries.front().key, {}}, uint8_t(page->level + 1), np->number);
        if (rc) return rc;
        rc = split(np);
        if (rc) return rc;
    }
    return 0;
}

int Tree::remove(std::string_view key) {
    if (!s_.hasTree() || key.empty()) return ierr::EntryOrderAtDelete;
    std::vector<Step> path;
    int rc = descend(key, 0, path);
    if (rc) return rc;
    Page& leaf = *path.back().page;
    size_t i = lowerBound(leaf, key);
    if (i >= leaf.count() || leaf.key(i) != key) return ierr::EntryOrderAtDelete;
    std::vector<Entry>& entries = leaf.edit();
    leaf.estimate -= entryCost(entries[i], 0);
    entries.erase(entries.begin() + ptrdiff_t(i));
    s_.touch(leaf);

    // Back up the path: free emptied children, keep separators equal to
    // their child's smallest key. Splits that a longer separator asks for
    // run afterwards, when the path is no longer needed.
    std::vector<std::shared_ptr<Page>> grown;
    for (size_t k = path.size() - 1; k > 0; --k) {
        Page& child = *path[k].page;
        Page& parent = *path[k - 1].page;
        size_t idx = path[k - 1].index;
        if (idx >= parent.children.size() || parent.children[idx] != child.number) {
            auto it = std::find(parent.children.begin(), parent.children.end(), child.number);
            if (it == parent.children.end()) return ierr::EntryOrderAtDelete;
            idx = size_t(it - parent.children.begin());
        }
        if (child.empty()) {
            rc = s_.freePage(child);
            if (rc) return rc;
            std::vector<Entry>& pe = parent.edit();
            parent.estimate -= entryCost(pe[idx], parent.level);
            pe.erase(pe.begin() + ptrdiff_t(idx));
            parent.children.erase(parent.children.begin() + ptrdiff_t(idx));
            s_.touch(parent);
        } else if (parent.key(idx) < child.key(0)) {
            Bytes smallest(child.key(0));
            std::vector<Entry>& pe = parent.edit();
            parent.estimate = parent.estimate - uint32_t(pe[idx].key.size()) + uint32_t(smallest.size());
            pe[idx].key = std::move(smallest);
            s_.touch(parent);
            if (needsSplit(parent)) grown.push_back(path[k - 1].page);
        }
    }
    path.clear();
    for (auto& p : grown) {
        rc = split(p);
        if (rc) return rc;
    }
    return 0;
}

int Tree::findParent(const Page& childPage, std::shared_ptr<Page>& parent, size_t* index) {
    if (childPage.empty()) return ierr::MovedPageEmpty;
    if (!s_.hasTree()) return ierr::MovedPageParentMissing;
    std::string_view key = childPage.key(0);
    std::shared_ptr<Page> page;
    int rc = s_.fetch(s_.rootNumber(), page);
    if (rc) return rc;
    while (true) {
        if (page->level <= childPage.level || page->empty()) return ierr::MovedPageParentMissing;
        size_t i = childIndex(*page, key);
        if (page->level == childPage.level + 1) {
            if (i < page->children.size() && page->children[i] == childPage.number) {
                parent = page;
                *index = i;
                return 0;
            }
            return ierr::MovedPageParentMissing;
        }
        std::shared_ptr<Page> next;
        rc = child(*page, i, next);
        if (rc) return rc;
        page = std::move(next);
    }
}

}  // namespace norvala::storage
