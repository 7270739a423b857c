/*
 * Checks a file's committed tree and collects the problems as text instead of stopping at the
 * first. verifyTree returns early when the file cannot be read, has uncommitted changes, has
 * unsound regions or has no tree. Otherwise Walker goes depth first from the root and records the
 * pages, the page numbers reached and the last leaf key. Those records then give the height and
 * show which pages of the size class regions the tree does not use.
 */
#include "storage/verify.h"

#include <set>
#include <sstream>

#include "storage/file_header.h"
#include "storage/page.h"
#include "storage/physical_file.h"

namespace norvala::storage {

namespace {

// Keeps the report short for a badly damaged file. The checks on the root and on the first entry
// append without looking at the limit, so a report can reach 202 lines.
constexpr size_t kMaxProblems = 200;

// Shows at most 24 bytes as two digits each: a key of 30 bytes gives 48 digits and then three
// dots.
std::string hex(const Bytes& key) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    size_t n = std::min<size_t>(key.size(), 24);
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(key[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (key.size() > n) out += "...";
    return out.empty() ? "(empty)" : out;
}

struct Walker {
    PhysicalFile& f;
    VerifyReport& r;
    // Also holds the pages that could not be read, so that the sweep in verifyTree does not report
    // them again as unused.
    std::set<int32_t> seen;
    bool haveLast = false;
    Bytes lastKey;

    void problem(const std::string& text) {
        if (r.problems.size() < kMaxProblems) r.problems.push_back(text);
    }

    // Returns the page's smallest key through `first` (empty page: none).
    void walk(int32_t number, int32_t parent, int expectLevel, const Bytes* separator) {
        if (r.problems.size() >= kMaxProblems) return;
        std::ostringstream where;
        where << "page " << number;
        // The number is recorded before the page is read, so a child link back to an ancestor ends
        // here instead of recursing without end.
        if (!seen.insert(number).second) {
            problem(where.str() + ": reached more than once");
            return;
        }
        const FileHeader& h = f.header();
        int cls = h.classOf(number);
        if (cls == 0) {
            problem(where.str() + ": outside every size class region");
            return;
        }
        Page p;
        uint64_t own = 0;
        int rc = f.readPage(number, p, &own);
        if (rc) {
            problem(where.str() + ": cannot be read or decoded (internal error " + std::to_string(rc) + ")");
            return;
        }
        if (own != pageOffset(number))
            problem(where.str() + ": names offset " + std::to_string(own) + " as its own");
        // The root is called with -1 and may have any level. Below it the level must fall by one
        // each step: under a root of level 2 come pages of level 1, then leaves of level 0.
        if (expectLevel >= 0 && p.level != expectLevel)
            problem(where.str() + ": level " + std::to_string(p.level) + " where " + std::to_string(expectLevel) +
                    " belongs");
        if (p.entries.empty()) problem(where.str() + ": holds no entry");
        if (p.estimate != computeEstimate(p))
            problem(where.str() + ": size estimate " + std::to_string(p.estimate) + " differs from its entries (" +
                    std::to_string(computeEstimate(p)) + ")");
        if (separator && !p.entries.empty() && p.entries.front().key != *separator)
            problem(where.str() + ": separator " + hex(*separator) + " differs from its smallest key " +
                    hex(p.entries.front().key));
        PageInfo info;
        info.number = number;
        info.cls = cls;
        info.level = p.level;
        info.entries = p.entries.size();
        info.estimate = p.estimate;
        info.parent = parent;
        if (!p.entries.empty()) info.firstKey = p.entries.front().key;
        // A page is added before its children, which puts the root first in the list; the height
        // check in verifyTree relies on that.
        r.pages.push_back(info);
        if (p.level == 0) {
            for (const auto& e : p.entries) {
                // lastKey carries over from leaf to leaf, so a leaf's first entry is compared with
                // the last one of the leaf before. Equal keys count as out of order.
                if (haveLast && !(lastKey < e.key))
                    problem(where.str() + ": entry " + hex(e.key) + " out of order after " + hex(lastKey));
                lastKey = e.key;
                haveLast = true;
                ++r.entries;
            }
            return;
        }
        for (size_t i = 1; i < p.entries.size(); ++i)
            if (!(p.entries[i - 1].key < p.entries[i].key))
                problem(where.str() + ": separators out of order at " + std::to_string(i));
        for (size_t i = 0; i < p.entries.size(); ++i)
            walk(p.children[i], number, p.level - 1, &p.entries[i].key);
    }
};

}  // namespace

VerifyReport verifyTree(PhysicalFile& f) {
    VerifyReport r;
    int rc = f.beginSpan();
    if (rc) {
        r.problems.push_back("the file cannot be read (error " + std::to_string(rc) + ")");
        return r;
    }
    if (f.hasChanges()) {
        r.problems.push_back("the file has uncommitted changes");
        return r;
    }
    const FileHeader& h = f.header();
    // The walk takes each page's class from the regions and the sweep at the end steps through
    // them, so both need sound ones.
    if (!h.regionsSound()) {
        r.problems.push_back("the size class regions overlap, are out of order or hold partial pages");
        return r;
    }
    if (h.empty()) return r;  // a new file: no tree yet
    Walker w{f, r, {}, false, {}};
    w.walk(h.root, -1, -1, nullptr);
    // Leaves are level 0, so a highest level of 2 gives a height of 3.
    for (const auto& p : r.pages) r.height = std::max(r.height, p.level + 1);
    if (!r.pages.empty() && r.pages.front().level + 1 != r.height)
        r.problems.push_back("the root is not the highest page");
    // The first entry of the tree is the EmptyKeyEntry.
    std::optional<Entry> first;
    // No key sorts before the empty one, so this search can find just the entry with the empty
    // key. A failed search is reported in the same words.
    if (f.findAtOrBefore(Bytes(), first) != 0 || !first || !first->key.empty() || !first->payload.empty())
        r.problems.push_back("the tree does not begin with the empty key entry");
    // A page of class c spans c page numbers: a class 2 region from 10 up to 16 is checked at 10,
    // 12 and 14. Pages below an unreadable inner page were never reached, so they show up here
    // too.
    for (int c = 1; c <= kMaxClass; ++c)
        for (uint32_t n = h.regionStart[c]; n < h.regionEnd[c]; n += uint32_t(c))
            if (!w.seen.count(int32_t(n)))
                w.problem("page " + std::to_string(n) + " of class " + std::to_string(c) +
                          " is not used by the tree");
    return r;
}

std::vector<std::string> verify(PhysicalFile& f) { return verifyTree(f).problems; }

}  // namespace norvala::storage
