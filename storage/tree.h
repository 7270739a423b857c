#pragma once
// The B+-tree over a file's entries. Leaf pages (level 0) hold the entries;
// an index page holds for each child a separator: the key of the child's
// smallest entry, with the child's page number. The first entry of the tree
// is the EmptyKeyEntry, inserted with the root, so the first separator of
// every index page is not greater than any key searched below it.
//
// The tree works on pages through a PageStore: the physical file's cache,
// which loads pages on demand, numbers new pages and frees slots.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/entry.h"
#include "storage/page.h"

namespace norvala::storage {

class PageStore {
public:
    virtual ~PageStore() = default;
    // The page with this number, loaded when it is not cached.
    virtual int fetch(int32_t number, std::shared_ptr<Page>& out) = 0;
    // A new, empty, dirty page with the next temporary number.
    virtual std::shared_ptr<Page> createPage(uint8_t level) = 0;
    // Marks a page changed (dirty).
    virtual void touch(Page& page) = 0;
    // Drops an emptied page and frees its slot.
    virtual int freePage(Page& page) = 0;
    // Whether the tree exists (a root was ever placed or created).
    virtual bool hasTree() const = 0;
    virtual int32_t rootNumber() const = 0;
    virtual void setRoot(int32_t number) = 0;
};

// Where the last hinted insert or lookup of a caller landed: the leaf, and
// for inserts the key its range ends before. Upkeep that comes back to the
// same place (counter entries, record numbers that grow, sorted runs of a
// BUILD) goes straight to the leaf instead of descending from the root.
// The owner of the pages decides whether the leaf is still one of the tree
// (`live` below); the hint itself only holds it.
struct LeafHint {
    std::shared_ptr<Page> leaf;
    int32_t number = 0;        // the leaf's number when the hint was taken
    // The leaf's Page::version for which `upper` is known to bound its
    // range (0: at none). Any change of the leaf may be a split that
    // narrows the range, so the bound moves on to a new version only with
    // a change known not to narrow it (an insert without a split, a
    // payload rewritten in place) made while the bound held.
    uint64_t leafVersion = 0;
    Bytes upper;               // its keys lie below this one ...
    bool bounded = false;      // ... when set (else it is the last leaf)
    void reset() { leaf.reset(); }
};

class Tree {
public:
    explicit Tree(PageStore& store) : s_(store) {}

    int findExact(std::string_view key, std::optional<Entry>& out);
    // The leaf holding the entry with exactly key and its index there,
    // without copying the entry (leaf empty: no such entry).
    int locateExact(std::string_view key, std::shared_ptr<Page>& leaf, size_t* index);
    int findNext(std::string_view key, std::optional<Entry>& out);
    int findPrevious(std::string_view key, std::optional<Entry>& out);
    int findAtOrBefore(std::string_view key, std::optional<Entry>& out);
    // First entry with key >= key.
    int findAtOrAfter(std::string_view key, std::optional<Entry>& out);

    // The leaf and index of the entry a search finds (leaf empty: none).
    enum class Seek { Greater, AtOrAfter, Less, AtOrBefore };
    int position(std::string_view key, Seek mode, std::shared_ptr<Page>& leaf, size_t* index);

    int insert(const Entry& entry);
    // insert() that first tries the hinted leaf; `live` says that
    // hint.leaf is still the tree's page hint.number. The key goes there
    // when it lies between the leaf's first and last keys, or after its
    // last key while hint.upper still bounds the leaf's range (see
    // LeafHint::leafVersion) and the key lies below it. Otherwise it
    // descends as insert() does. Either way the hint then names the leaf
    // that took the entry, or is reset when the insert split it.
    int insertHinted(const Entry& entry, LeafHint& hint, bool live);
    // The leaf and index of the entry with exactly key, trying the hinted
    // leaf first (a key found in a live leaf is the tree's entry: keys are
    // unique). Fills the hint with the leaf found. Leaf empty: no entry.
    int locateHinted(std::string_view key, LeafHint& hint, bool live, std::shared_ptr<Page>& leaf,
                     size_t* index);
    // The leaf and index of the first entry whose key is greater than key,
    // trying the hinted leaf first: when key lies from its first key to
    // before its last one, the entry sought is in that leaf (a live leaf's
    // range holds every entry of the tree between its first and last keys).
    // Otherwise it searches as position(Greater) does and the hint then names
    // the leaf found. Leaf empty: no such entry.
    int nextHinted(std::string_view key, LeafHint& hint, bool live, std::shared_ptr<Page>& leaf, size_t* index);
    int remove(std::string_view key);
    // Gives the entry with entry.key the payload of entry, in place (one
    // descent instead of a delete and an insert); inserts it when no entry
    // has the key. A payload equal to the stored one changes nothing.
    int store(const Entry& entry);

    // The index page holding the separator of `child` and its position
    // (1891 for a page without entries, 1894 when not found).
    int findParent(const Page& child, std::shared_ptr<Page>& parent, size_t* index);

    // Creates the root with the EmptyKeyEntry when the tree does not exist.
    int ensureRoot();

private:
    struct Step {
        std::shared_ptr<Page> page;
        size_t index;  // child index taken in this page (index pages)
    };
    int descend(std::string_view key, uint8_t level, std::vector<Step>& path);
    // The leaf whose key range holds key.
    int leafFor(std::string_view key, std::shared_ptr<Page>& page);
    int child(const Page& parent, size_t i, std::shared_ptr<Page>& out);
    int leftmostLeaf(std::shared_ptr<Page> page, std::vector<Step>& path, size_t depth);
    int rightmostLeaf(std::shared_ptr<Page> page, std::vector<Step>& path, size_t depth);
    int stepForward(std::vector<Step>& path);   // first entry of the next leaf
    int stepBackward(std::vector<Step>& path);  // last entry of the previous leaf
    int find(std::string_view key, Seek mode, std::optional<Entry>& out);
    int insertAt(const Entry& entry, uint8_t level, int32_t childNumber);
    int split(std::shared_ptr<Page> page);

    PageStore& s_;
};

}  // namespace norvala::storage
