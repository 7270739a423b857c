// The page tree of a file: searches, inserts, splits, deletes, cursors, and
// a random sequence checked against a plain ordered map.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"

using namespace norvala::storage;
using treetest::keyOf;

namespace {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }
    void TearDown() override {
        if (f) {
            EXPECT_EQ(0, f->close());
        }
    }
    void reopen() {
        if (f) {
            ASSERT_EQ(0, f->close());
        }
        int rc = -1;
        f = treetest::openFile(fs, "tree.qbf", treetest::kSharedCreate, "", &rc);
        ASSERT_EQ(rc, 0);
    }
    void put(const Bytes& key, const Bytes& payload) { ASSERT_EQ(0, f->insert(Entry{key, payload})); }
    VerifyReport check() {
        VerifyReport r = verifyTree(*f);
        for (const auto& p : r.problems) ADD_FAILURE() << p;
        f->endSpan();
        return r;
    }
    int leaves(const VerifyReport& r) {
        return int(std::count_if(r.pages.begin(), r.pages.end(), [](const PageInfo& p) { return p.level == 0; }));
    }

    FaultFileSystem fs;
    PhysicalFile* f = nullptr;
};

std::optional<Bytes> keyOfFind(PhysicalFile& f, int which, const Bytes& key) {
    std::optional<Entry> e;
    int rc = which == 0   ? f.findExact(key, e)
             : which == 1 ? f.findNext(key, e)
             : which == 2 ? f.findPrevious(key, e)
                          : f.findAtOrBefore(key, e);
    EXPECT_EQ(rc, 0);
    if (!e) return std::nullopt;
    return e->key;
}

}  // namespace

TEST_F(TreeTest, NewFileReadsWriteNothingAndFindNothing) {
    uint64_t ops = fs.operationCount();
    std::optional<Entry> e;
    EXPECT_EQ(0, f->findExact("x", e));
    EXPECT_FALSE(e);
    EXPECT_EQ(0, f->findNext("", e));
    EXPECT_FALSE(e);
    EXPECT_EQ(0, f->endSpan());
    ASSERT_EQ(0, f->beginWriting());
    EXPECT_EQ(0, f->endWriting());
    EXPECT_EQ(fs.operationCount(), ops);
    EXPECT_EQ(fs.contents("tree.qbf").size(), 0u);
}

TEST_F(TreeTest, SearchesOverSeveralPages) {
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 1; i <= 400; ++i) put(keyOf(i * 10), Bytes(60, char('a' + i % 26)));
    ASSERT_EQ(0, f->endWriting());
    VerifyReport r = check();
    ASSERT_GE(leaves(r), 4);  // the continuations below cross pages
    EXPECT_EQ(r.entries, 401u);

    enum { Exact, Next, Previous, AtOrBefore };
    struct Case {
        Bytes key;
        std::optional<Bytes> exact, next, previous, atOrBefore;
    };
    const Case cases[] = {
        {keyOf(15), {}, keyOf(20), keyOf(10), keyOf(10)},
        {keyOf(20), keyOf(20), keyOf(30), keyOf(10), keyOf(20)},
        {keyOf(5), {}, keyOf(10), {}, Bytes()},  // previous never gives the empty key
        {keyOf(10), keyOf(10), keyOf(20), {}, keyOf(10)},
        {keyOf(4000), keyOf(4000), {}, keyOf(3990), keyOf(4000)},
        {keyOf(99999), {}, {}, keyOf(4000), keyOf(4000)},
        {Bytes(), Bytes(), keyOf(10), {}, Bytes()},
        {"k", {}, keyOf(10), {}, Bytes()},
        {"l", {}, {}, keyOf(4000), keyOf(4000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyOfFind(*f, Exact, c.key), c.exact);
        EXPECT_EQ(keyOfFind(*f, Next, c.key), c.next);
        EXPECT_EQ(keyOfFind(*f, Previous, c.key), c.previous);
        EXPECT_EQ(keyOfFind(*f, AtOrBefore, c.key), c.atOrBefore);
    }
    // Every neighbour, across every page boundary.
    for (uint32_t i = 1; i < 400; ++i) {
        ASSERT_EQ(keyOfFind(*f, Next, keyOf(i * 10)), keyOf(i * 10 + 10));
        ASSERT_EQ(keyOfFind(*f, Previous, keyOf(i * 10 + 10)), keyOf(i * 10));
        ASSERT_EQ(keyOfFind(*f, AtOrBefore, keyOf(i * 10 + 5)), keyOf(i * 10));
    }
    f->endSpan();
}

TEST_F(TreeTest, InsertAndDeleteErrors) {
    EXPECT_EQ(f->insert(Entry{"a", "1"}), ierr::InsertNotWriting);
    EXPECT_EQ(f->remove("a"), ierr::DeleteNotWriting);
    ASSERT_EQ(0, f->beginWriting());
    put("a", "1");
    EXPECT_EQ(f->insert(Entry{"a", "2"}), ierr::KeyExists);
    EXPECT_EQ(f->insert(Entry{Bytes(10, 'b'), Bytes(kMaxEntryBytes - 9, 'x')}), ierr::EntryTooLong);
    EXPECT_EQ(f->remove("zz"), ierr::EntryOrderAtDelete);
    EXPECT_EQ(f->remove(""), ierr::EntryOrderAtDelete);
    ASSERT_EQ(0, f->endWriting());
    std::optional<Entry> e;
    ASSERT_EQ(0, f->findExact("a", e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, "1");
    f->endSpan();
}

TEST_F(TreeTest, SplitRuleByEstimateAndCount) {
    // Leaf of the empty key entry plus n entries of a 9-byte key and the
    // given payload: estimate 13 + 5 + n * (14 + payload).
    struct Case {
        size_t payload;
        int count;
        bool split;
    };
    const Case cases[] = {
        {5000, 3, false},  // 15060: below the hard limit
        {5000, 4, true},   // 20074: past 15094 with 5 entries
        {400, 10, false},  // 4158: past 4096 but only 11 entries
        {180, 21, false},  // 4092: 22 entries, not past 4096
        {180, 22, true},   // 4286 with 23 entries
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.payload) + " x " + std::to_string(c.count));
        fs.remove("tree.qbf");
        ASSERT_EQ(0, f->close());
        f = nullptr;
        reopen();
        ASSERT_EQ(0, f->beginWriting());
        for (int i = 0; i < c.count; ++i) put(keyOf(uint32_t(i)), Bytes(c.payload, 'p'));
        ASSERT_EQ(0, f->endWriting());
        VerifyReport r = check();
        EXPECT_EQ(r.height, c.split ? 2 : 1);
        if (c.split) {
            // The halves: entries before the middle stay, the middle joins
            // the smaller half.
            ASSERT_EQ(leaves(r), 2);
            size_t total = size_t(c.count) + 1;
            size_t left = r.pages[1].entries, right = r.pages[2].entries;
            EXPECT_EQ(left + right, total);
            EXPECT_LE(left, right);
            EXPECT_LE(right - left, 1u);
            EXPECT_EQ(r.pages[2].firstKey, keyOf(uint32_t(left - 1)));
        }
    }
}

TEST_F(TreeTest, DeletingAPagesEntriesFreesItsSlot) {
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 300; ++i) put(keyOf(i), Bytes(100, 'x'));
    ASSERT_EQ(0, f->endWriting());
    VerifyReport before = check();
    ASSERT_GE(leaves(before), 5);
    // A leaf in the middle: its first key up to the next leaf's first key.
    std::vector<Bytes> leafFirst;
    for (const auto& p : before.pages)
        if (p.level == 0) leafFirst.push_back(p.firstKey);
    Bytes from = leafFirst[2], to = leafFirst[3];
    std::vector<Bytes> victims;
    f->forEachFrom(from, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        if (e.key >= to) return false;
        victims.push_back(e.key);
        return true;
    });
    ASSERT_FALSE(victims.empty());
    uint32_t endBefore = f->header().endOfDataUnits();
    f->endSpan();
    ASSERT_EQ(0, f->beginWriting());
    for (const auto& k : victims) ASSERT_EQ(0, f->remove(k));
    ASSERT_EQ(0, f->endWriting());
    VerifyReport after = check();
    EXPECT_EQ(after.pages.size(), before.pages.size() - 1);
    EXPECT_EQ(leaves(after), leaves(before) - 1);
    EXPECT_EQ(after.height, before.height);
    EXPECT_LT(f->header().endOfDataUnits(), endBefore);
    EXPECT_EQ(after.entries, before.entries - victims.size());
    // Deleting everything keeps the height and the empty key entry.
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 300; ++i) {
        std::optional<Entry> e;
        ASSERT_EQ(0, f->findExact(keyOf(i), e));
        if (e) {
            ASSERT_EQ(0, f->remove(keyOf(i)));
        }
    }
    ASSERT_EQ(0, f->endWriting());
    VerifyReport empty = check();
    EXPECT_EQ(empty.height, before.height);
    EXPECT_EQ(empty.entries, 1u);
    EXPECT_TRUE(treetest::contents(*f).empty());
    f->endSpan();
}

TEST_F(TreeTest, MovingTheRootChangesTheHeader) {
    ASSERT_EQ(0, f->beginWriting());
    put("a", "small");
    ASSERT_EQ(0, f->endWriting());
    f->beginSpan();
    int32_t root = f->header().root;
    EXPECT_EQ(root, 0);
    EXPECT_EQ(f->header().classOf(root), 1);
    f->endSpan();
    // The single page grows to another size class: it takes a slot in that
    // class's region and the header names it, as there is no parent.
    ASSERT_EQ(0, f->beginWriting());
    put("b", Bytes(3000, 'q'));  // the repeated byte compresses: make it varied
    ASSERT_EQ(0, f->remove("b"));
    Bytes varied;
    for (int i = 0; i < 3000; ++i) varied += char(i * 7 % 251);
    put("b", varied);
    ASSERT_EQ(0, f->endWriting());
    VerifyReport r = check();
    EXPECT_EQ(r.height, 1);
    f->beginSpan();
    EXPECT_GT(f->header().classOf(f->header().root), 1);
    EXPECT_EQ(f->header().pageCount(1), 0u);
    f->endSpan();
    std::optional<Entry> e;
    ASSERT_EQ(0, f->findExact("b", e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->payload, varied);
    f->endSpan();
}

TEST_F(TreeTest, HundredThousandEntriesInOrder) {
    std::vector<uint32_t> order(100000);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i : order) ASSERT_EQ(0, f->insert(Entry{keyOf(i), "payload " + std::to_string(i)}));
    ASSERT_EQ(0, f->endWriting());
    reopen();
    VerifyReport r = check();
    EXPECT_EQ(r.entries, 100001u);
    uint32_t next = 0;
    ASSERT_EQ(0, f->forEachFrom(Bytes(), PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        EXPECT_EQ(e.key, keyOf(next));
        EXPECT_EQ(e.payload, "payload " + std::to_string(next));
        ++next;
        return true;
    }));
    EXPECT_EQ(next, 100000u);
    ASSERT_EQ(0, f->forEachFrom("l", PhysicalFile::Direction::Backward, true, [&](const Entry& e) {
        --next;
        EXPECT_EQ(e.key, keyOf(next));
        return true;
    }));
    EXPECT_EQ(next, 0u);
    f->endSpan();
}

TEST_F(TreeTest, CursorSeesChangesMadeBetweenItsSteps) {
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 200; i += 2) put(keyOf(i), "v");
    TreeCursor c(*f);
    ASSERT_EQ(0, c.seekForward(keyOf(0)));
    std::vector<Bytes> seen;
    while (c.valid()) {
        Bytes k = c.entry().key;
        seen.push_back(k);
        uint32_t n = uint32_t(std::stoul(k.substr(1)));
        // Remove what was visited; insert an odd key just ahead.
        ASSERT_EQ(0, f->remove(k));
        if (n % 2 == 0 && n < 100) put(keyOf(n + 1), "odd");
        ASSERT_EQ(0, c.next());
    }
    // 0, 1, 2, 3, ... 99, 100, 102, ... 198
    std::vector<Bytes> want;
    for (uint32_t i = 0; i < 100; ++i) want.push_back(keyOf(i));
    for (uint32_t i = 100; i < 200; i += 2) want.push_back(keyOf(i));
    EXPECT_EQ(seen, want);
    ASSERT_EQ(0, f->endWriting());
    EXPECT_TRUE(treetest::contents(*f).empty());
    // Backwards, exclusive and inclusive positioning.
    ASSERT_EQ(0, f->beginWriting());
    for (uint32_t i = 0; i < 5; ++i) put(keyOf(i), "w");
    ASSERT_EQ(0, c.seekBackward(keyOf(3), false));
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.entry().key, keyOf(2));
    ASSERT_EQ(0, c.previous());
    ASSERT_EQ(0, c.previous());
    EXPECT_EQ(c.entry().key, keyOf(0));
    ASSERT_EQ(0, c.previous());
    EXPECT_FALSE(c.valid());  // never the empty key entry
    ASSERT_EQ(0, c.seekForward(keyOf(3), false));
    EXPECT_EQ(c.entry().key, keyOf(4));
    ASSERT_EQ(0, f->endWriting());
}

TEST_F(TreeTest, RandomChangesMatchAnOrderedMap) {
    std::mt19937 rng(12345);
    std::map<Bytes, Bytes> model;
    auto randomPayload = [&](size_t maxLen) {
        size_t n = rng() % maxLen;
        Bytes p(n, ' ');
        int mode = rng() % 3;
        for (size_t i = 0; i < n; ++i) p[i] = mode == 0 ? 'x' : char(rng() % (mode == 1 ? 4 : 256));
        return p;
    };
    for (int round = 0; round < 40; ++round) {
        const std::map<Bytes, Bytes> saved = model;
        ASSERT_EQ(0, f->beginWriting());
        int ops = 20 + int(rng() % 150);
        for (int i = 0; i < ops; ++i) {
            Bytes key = keyOf(rng() % 2000) + Bytes(rng() % 3 == 0 ? rng() % 60 : 0, 'z');
            bool present = model.count(key) > 0;
            if (present && rng() % 2) {
                ASSERT_EQ(0, f->remove(key)) << key;
                model.erase(key);
            } else if (!present) {
                Bytes payload = randomPayload(rng() % 10 == 0 ? 6000 : 300);
                ASSERT_EQ(0, f->insert(Entry{key, payload})) << key;
                model[key] = payload;
            } else {
                ASSERT_EQ(f->insert(Entry{key, "again"}), ierr::KeyExists);
            }
        }
        if (round % 7 == 6) {
            f->discard();  // these changes never happened
            model = saved;
            ASSERT_EQ(treetest::contents(*f), model) << "round " << round;
            f->endSpan();
            continue;
        }
        ASSERT_EQ(0, f->endWriting());
        if (round % 5 == 4) reopen();
        ASSERT_EQ(treetest::contents(*f), model) << "round " << round;
        check();
    }
    EXPECT_GT(model.size(), 200u);
}

// A hint's bound on its leaf's range against changes made past the hint: a
// split of the leaf by an insert without the hint (the upkeep of another
// key of the same table), and a lookup that points the hint at another
// leaf. Each time,
// the hint's next insert goes first inside the leaf and then past its last
// key, where the key belongs to the leaf on its right: it must go there,
// every entry must be found by a plain search and the committed tree must
// verify sound.
TEST_F(TreeTest, AHintBoundDoesNotOutliveChangesOfItsLeaf) {
    enum class Change { SplitByAnotherInsert, LookupElsewhere };
    struct Case {
        const char* name;
        Change change;
        int leaves;  // at the end
    };
    const Case cases[] = {
        {"split by another insert", Change::SplitByAnotherInsert, 4},
        {"lookup elsewhere", Change::LookupElsewhere, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs.remove("tree.qbf");
        ASSERT_EQ(0, f->close());
        f = nullptr;
        reopen();
        std::vector<Bytes> keys;
        auto insert = [&](const Bytes& key, size_t payload, LeafHint* hint) {
            const Entry e{key, Bytes(payload, char('a' + keys.size() % 26))};
            ASSERT_EQ(0, hint ? f->insertHinted(e, *hint) : f->insert(e)) << key;
            keys.push_back(key);
        };
        // A key of "group" g, as the entries of a DUP key with few values
        // are: the value, then a growing record number.
        auto grouped = [](int g, uint32_t seq) { return "b" + std::to_string(g) + keyOf(seq); };
        ASSERT_EQ(0, f->beginWriting());
        // 15025 bytes in the root; the next entry splits it into three
        // leaves: the empty key entry alone (keys below "z0"), "z0", "z1".
        insert("z0", 15000, nullptr);
        insert("z1", 100, nullptr);
        // 20 entries of seven groups through one hint, which takes its
        // bound "z0" on the first: 22 entries, an estimate of 3338.
        LeafHint groups;
        for (uint32_t seq = 0; seq < 20; ++seq) insert(grouped(int(seq % 7), seq), 150, &groups);
        if (c.change == Change::SplitByAnotherInsert) {
            // 4344 bytes in 23 entries: the leaf splits, groups 0 to 2 stay
            // with the empty key and "a", groups 3 to 6 go to a new leaf.
            insert("a", 1000, nullptr);
            insert(grouped(0, 20), 150, &groups);  // inside the left half
            insert(grouped(4, 21), 150, &groups);  // past it: the right half's
        } else {
            // The hint goes to the last leaf (no bound), and a lookup
            // points it at the first one again; "z00" belongs to "z0"'s.
            insert("z2", 10, &groups);
            Bytes payload;
            bool found = false;
            ASSERT_EQ(0, f->readHinted(grouped(1, 8), payload, &found, groups));
            ASSERT_TRUE(found);
            insert(grouped(0, 20), 10, &groups);  // inside the first leaf
            insert("z00", 10, &groups);           // past it
        }
        std::vector<Bytes> lost;
        for (const Bytes& key : keys) {
            std::optional<Entry> e;
            if (f->findExact(key, e) != 0 || !e) lost.push_back(key);
        }
        EXPECT_EQ(lost, std::vector<Bytes>{});
        ASSERT_EQ(0, f->endWriting());
        const VerifyReport r = check();
        EXPECT_EQ(r.entries, keys.size() + 1);
        EXPECT_EQ(leaves(r), c.leaves);
    }
}

// Upkeep through hints: runs of growing keys, scattered keys, rewritten
// fixed-size entries and the entries of two DUP keys with few values (a
// value, then a growing record number) side by side, each with a hint kept
// across splits (its own and those of the others), deletes that free pages,
// commits that move pages, discarded changes and a reopened file. The tree
// must hold what a plain ordered map holds, and stay sound.
TEST_F(TreeTest, HintedUpkeepMatchesAnOrderedMap) {
    std::mt19937 rng(31337);
    std::map<Bytes, Bytes> model;
    LeafHint run, scattered, fixedSize, dupKey, records;
    uint32_t next = 0, record = 0;
    auto counterKey = [](uint32_t i) { return "c" + std::to_string(1000 + i); };
    for (int round = 0; round < 30; ++round) {
        const std::map<Bytes, Bytes> saved = model;
        ASSERT_EQ(0, f->beginWriting());
        const int ops = 40 + int(rng() % 200);
        for (int i = 0; i < ops; ++i) {
            const int what = int(rng() % 13);
            if (what >= 10) {
                // A record and its entry in a DUP key: every 60 records
                // bring seven new values, and the records of those follow
                // them, so that large records split the leaves that hold
                // the key's entries while the key's hint is on them.
                ++record;
                const Bytes set = "j" + std::to_string(1000 + record / 60);
                const Bytes dup = set + std::to_string(record % 7) + keyOf(record);
                const Bytes rec = set + "~" + keyOf(record);
                const Bytes payload(rng() % 3 == 0 ? 1500 : rng() % 100, char('a' + rng() % 26));
                ASSERT_EQ(0, f->insertHinted(Entry{dup, ""}, dupKey)) << dup;
                ASSERT_EQ(0, f->insertHinted(Entry{rec, payload}, records)) << rec;
                model[dup] = "";
                model[rec] = payload;
                continue;
            }
            if (what < 4) {  // the next key of a growing run
                Bytes key = keyOf(next++);
                Bytes payload(rng() % 8 == 0 ? 3000 : 40 + rng() % 200, char('a' + rng() % 26));
                ASSERT_EQ(0, f->insertHinted(Entry{key, payload}, run)) << key;
                model[key] = payload;
            } else if (what < 6) {  // a scattered key, maybe one that exists
                Bytes key = keyOf(rng() % (next + 50)) + "s";
                const bool present = model.count(key) > 0;
                const int rc = f->insertHinted(Entry{key, "p"}, scattered);
                ASSERT_EQ(rc, present ? ierr::KeyExists : 0) << key;
                model[key] = "p";
            } else if (what < 8) {  // a counter-like entry rewritten in place
                Bytes key = counterKey(rng() % 6);
                Bytes payload = rng() % 5 == 0 ? Bytes(rng() % 30, 'q') : std::to_string(10000000 + rng() % 9000000);
                ASSERT_EQ(0, f->storeHinted(Entry{key, payload}, fixedSize)) << key;
                model[key] = payload;
                Bytes back;
                bool found = false;
                ASSERT_EQ(0, f->readHinted(key, back, &found, fixedSize));
                ASSERT_TRUE(found);
                ASSERT_EQ(back, payload);
            } else if (!model.empty()) {  // a plain delete somewhere
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_EQ(0, f->remove(it->first)) << it->first;
                model.erase(it);
            }
        }
        Bytes absent;
        bool found = true;
        ASSERT_EQ(0, f->readHinted("c0000", absent, &found, fixedSize));
        EXPECT_FALSE(found);
        if (round % 6 == 5) {
            f->discard();
            model = saved;
            ASSERT_EQ(treetest::contents(*f), model) << "round " << round;
            f->endSpan();
            continue;
        }
        ASSERT_EQ(0, f->endWriting());
        if (round % 7 == 3) reopen();
        ASSERT_EQ(treetest::contents(*f), model) << "round " << round;
        check();
    }
    EXPECT_GT(model.size(), 1000u);
}

// Next-entry lookups through a hint kept across inserts, deletes that free
// pages, commits that move pages, discarded changes and a reopened file give
// what a plain findNext gives, for probe keys that fall inside a leaf, on
// its first and last keys, between leaves and past the last entry.
TEST_F(TreeTest, HintedNextMatchesPlainNext) {
    std::mt19937 rng(4242);
    std::map<Bytes, Bytes> model;
    LeafHint hint;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(0, f->beginWriting());
        const int ops = 50 + int(rng() % 150);
        for (int i = 0; i < ops; ++i) {
            Bytes key = keyOf(rng() % 4000);
            if (rng() % 4 == 0 && model.count(key)) {
                ASSERT_EQ(0, f->remove(key));
                model.erase(key);
            } else if (!model.count(key)) {
                Bytes payload(20 + rng() % 400, char('a' + rng() % 26));
                ASSERT_EQ(0, f->insert(Entry{key, payload}));
                model[key] = payload;
            }
        }
        if (round % 5 == 4) {
            f->discard();
            model = treetest::contents(*f);
            f->endSpan();
        } else {
            ASSERT_EQ(0, f->endWriting());
        }
        if (round % 7 == 6) reopen();
        Bytes last;  // the entry found last: walking on from it stays in the hinted leaf
        for (int probe = 0; probe < 300; ++probe) {
            Bytes key;
            const int kind = int(rng() % 5);
            if (kind == 4 || (kind == 0 && model.empty())) {
                key = last;
            } else if (kind == 0) {  // an existing key
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                key = it->first;
            } else if (kind == 1) {  // between keys
                key = keyOf(rng() % 4100) + "x";
            } else if (kind == 2) {  // past every entry
                key = "l";
            } else {  // below every entry but the empty key
                key = "";
            }
            std::optional<Entry> hinted, plain;
            ASSERT_EQ(0, f->findNextHinted(key, hinted, hint));
            ASSERT_EQ(0, f->findNext(key, plain));
            ASSERT_EQ(hinted.has_value(), plain.has_value()) << key;
            if (plain) {
                EXPECT_EQ(hinted->key, plain->key) << key;
                EXPECT_EQ(hinted->payload, plain->payload) << key;
                last = plain->key;
            }
        }
        f->endSpan();
    }
    EXPECT_GT(model.size(), 500u);
    check();
}
