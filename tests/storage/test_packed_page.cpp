// The packed form of a loaded page (entries indexed in the expanded body)
// against the plain decoder (a vector of entries): the same entries, the
// same order verdict and the same error for every body and page image,
// sound or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fuzz/corpus.h"
#include "storage/errors.h"
#include "storage/file_header.h"
#include "storage/page.h"
#include "storage/page_codec.h"

using namespace norvala::storage;

namespace {

const uint8_t* u8(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

struct Indexed {
    int rc = 0;
    bool ordered = false;
    std::vector<Entry> entries;
};

Indexed indexed(const Bytes& body, size_t count) {
    PackedEntries pk;
    resetPacked(pk, body.size(), count);
    if (!body.empty()) std::memcpy(pk.body, body.data(), body.size());
    Indexed out;
    out.rc = indexBody(pk, count, &out.ordered);
    if (out.rc == 0)
        for (size_t i = 0; i < pk.size(); ++i) out.entries.push_back({Bytes(pk.key(i)), Bytes(pk.payload(i))});
    return out;
}

Indexed decoded(const Bytes& body, size_t count) {
    Indexed out;
    out.rc = decodeBody(u8(body), body.size(), count, out.entries, &out.ordered);
    if (out.rc) out.entries.clear();
    return out;
}

void expectSame(const Bytes& body, size_t count, const std::string& what) {
    Indexed a = indexed(body, count), b = decoded(body, count);
    ASSERT_EQ(a.rc, b.rc) << what;
    if (a.rc) return;
    EXPECT_EQ(a.ordered, b.ordered) << what;
    EXPECT_EQ(a.entries, b.entries) << what;
}

// Entry sets that reach every way a key and a payload are put together.
std::vector<std::vector<Entry>> entrySets() {
    std::vector<std::vector<Entry>> sets = {
        {},
        {{"", ""}},
        {{"", ""}, {"a", "1"}, {"ab", "2"}, {"b", ""}},
        // A key that continues into the previous payload: the payload of
        // the second entry begins with shared bytes too.
        {{"k", "xyzzy"}, {"kxy", "zzy!"}},
        {{"k", "xyzzy"}, {"kxyzzy", ""}, {"kxyzzyz", "q"}},
        // Shared runs capped at 63 bytes, and keys longer than a block.
        {{Bytes(80, 'a') + "1", Bytes(40, ' ')}, {Bytes(80, 'a') + "2", Bytes(40, ' ')}},
        {{Bytes(20, 'b'), Bytes(300, 'p')}, {Bytes(20, 'b') + "c", Bytes(300, 'p')}},
        // Keys out of order (the verdict must agree).
        {{"b", "1"}, {"a", "2"}},
        {{"abc", "1"}, {"ab", "2"}},
        {{"abc", "1"}, {"abc", "2"}},
        // A shorter key whose shared bytes run past it into the payload.
        {{"abcd", "ef"}, {"ab", "cdef"}},
    };
    std::mt19937 rng(4711);
    for (int round = 0; round < 60; ++round) {
        std::vector<Entry> in;
        Bytes key;
        const int n = 1 + int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            key.resize(rng() % std::max<size_t>(1, key.size() + 3));
            const int add = 1 + int(rng() % 5);
            for (int j = 0; j < add; ++j) key.push_back(char('A' + rng() % 3));
            Bytes payload(rng() % 90, char(rng() % 4));
            if (rng() % 3 == 0) payload.clear();
            in.push_back({key, payload});
        }
        sets.push_back(std::move(in));
    }
    return sets;
}

}  // namespace

TEST(PackedPage, BodiesIndexLikeTheyDecode) {
    int n = 0;
    for (const auto& set : entrySets()) {
        Bytes body;
        encodeBody(set, body);
        expectSame(body, set.size(), "set " + std::to_string(n));
        // A count that does not match, and cuts and stray bytes.
        expectSame(body, set.size() + 1, "set " + std::to_string(n) + " count+1");
        if (!set.empty()) expectSame(body, set.size() - 1, "set " + std::to_string(n) + " count-1");
        expectSame(body + "x", set.size(), "set " + std::to_string(n) + " trailing byte");
        if (!body.empty()) expectSame(body.substr(0, body.size() - 1), set.size(), "set " + std::to_string(n) + " cut");
        ++n;
    }
}

// A page moved into a buffer of the size it uses reads exactly as before,
// and gives back the key room it did not use.
TEST(PackedPage, ShrunkPagesReadAlike) {
    int n = 0;
    for (const auto& set : entrySets()) {
        SCOPED_TRACE("set " + std::to_string(n++));
        Bytes body;
        encodeBody(set, body);
        PackedEntries pk;
        resetPacked(pk, body.size(), set.size());
        if (!body.empty()) std::memcpy(pk.body, body.data(), body.size());
        ASSERT_EQ(0, indexBody(pk, set.size()));
        const size_t before = pk.allocated;
        shrinkPacked(pk);
        EXPECT_LE(pk.allocated, before);
        EXPECT_GE(pk.allocated, pk.count * sizeof(PackedEntries::Slot) + pk.bodyLen + pk.keysLen);
        ASSERT_EQ(pk.size(), set.size());
        for (size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(pk.key(i), set[i].key) << "entry " << i;
            EXPECT_EQ(pk.payload(i), set[i].payload) << "entry " << i;
        }
    }
    // A leaf of short keys and long payloads, as record pages are: the key
    // room was sized for the most the keys could take.
    std::vector<Entry> records;
    for (int i = 0; i < 40; ++i) records.push_back({"r" + std::to_string(1000 + i), Bytes(300, char('a' + i % 26))});
    Bytes body;
    encodeBody(records, body);
    PackedEntries pk;
    resetPacked(pk, body.size(), records.size());
    std::memcpy(pk.body, body.data(), body.size());
    ASSERT_EQ(0, indexBody(pk, records.size()));
    const size_t before = pk.allocated;
    shrinkPacked(pk);
    EXPECT_LT(pk.allocated, before * 6 / 10);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(pk.payload(i), records[i].payload);
}

TEST(PackedPage, DamagedBodiesFailOrIndexLikeTheyDecode) {
    std::mt19937 rng(99);
    int failed = 0, passed = 0;
    for (const auto& set : entrySets()) {
        Bytes good;
        encodeBody(set, good);
        if (good.empty()) continue;
        for (int k = 0; k < 40; ++k) {
            Bytes bad = good;
            const int flips = 1 + int(rng() % 3);
            for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = char(rng());
            Indexed a = indexed(bad, set.size());
            (a.rc ? failed : passed)++;
            expectSame(bad, set.size(), "damaged");
        }
    }
    EXPECT_GT(failed, 100);
    EXPECT_GT(passed, 100);
}

TEST(PackedPage, FuzzCorpusIndexesLikeItDecodes) {
    const auto corpus = norvala::fuzz::readCorpus("page_body");
    ASSERT_FALSE(corpus.empty());
    for (const auto& [name, data] : corpus) {
        if (data.size() < 2) continue;
        const size_t count = uint8_t(data[0]) | size_t(uint8_t(data[1])) << 8;
        expectSame(data.substr(2), count, name);
    }
}

namespace {

// What a page image decodes to, in plain form: the header fields, then
// decompressBody and decodeBody as they stand.
struct Plain {
    int rc = 0;
    uint8_t level = 0;
    uint32_t estimate = 0;
    std::vector<Entry> entries;
    std::vector<int32_t> children;
};

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

Plain plainDecode(const Bytes& image) {
    Plain out;
    const uint8_t* img = u8(image);
    const size_t len = image.size();
    auto fail = [&](int rc) {
        out.rc = rc;
        return out;
    };
    if (len < kUnit || len % kUnit != 0) return fail(ierr::PageSizeMismatch);
    const size_t stored = get16(img + 4), full = get16(img + 6), count = get16(img + 10);
    const uint8_t level = img[12];
    if ((stored + kUnit - 1) / kUnit * kUnit != len || stored < kPageHeaderSize) return fail(ierr::PageSizeMismatch);
    if (level > kMaxLevel) return fail(ierr::PageEntriesEnd);
    const size_t childBytes = level > 0 ? 4 * count : 0;
    if (kPageHeaderSize + childBytes > stored || full < stored) return fail(ierr::PageEntriesEnd);
    const uint8_t* body = img + kPageHeaderSize + childBytes;
    Bytes plain(reinterpret_cast<const char*>(body), stored - kPageHeaderSize - childBytes);
    if (stored < full) {
        Bytes expanded;
        if (int rc = decompressBody(body, plain.size(), full - kPageHeaderSize - childBytes, expanded)) return fail(rc);
        plain = expanded;
    }
    bool ordered = false;
    if (int rc = decodeBody(u8(plain), plain.size(), count, out.entries, &ordered)) return fail(rc);
    out.level = level;
    uint32_t real = kPageHeaderSize;
    for (const Entry& e : out.entries) real += entryCost(e, level);
    out.estimate = std::max(get16(img + 8), real);
    if (!ordered) return fail(ierr::EntryOrder);
    for (size_t i = 0; level > 0 && i < count; ++i) {
        const uint8_t* c = img + kPageHeaderSize + 4 * i;
        out.children.push_back(int32_t(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 |
                                       uint32_t(c[3]) << 24));
    }
    return out;
}

void expectPageSame(const Bytes& image, const std::string& what) {
    Plain want = plainDecode(image);
    Page page;
    int rc = decodePage(u8(image), image.size(), page);
    ASSERT_EQ(rc, want.rc) << what;
    if (rc) return;
    EXPECT_TRUE(page.packed) << what;
    EXPECT_EQ(page.level, want.level) << what;
    EXPECT_EQ(page.estimate, want.estimate) << what;
    EXPECT_EQ(page.children, want.children) << what;
    ASSERT_EQ(page.count(), want.entries.size()) << what;
    for (size_t i = 0; i < page.count(); ++i) {
        EXPECT_EQ(page.key(i), want.entries[i].key) << what << " entry " << i;
        EXPECT_EQ(page.payload(i), want.entries[i].payload) << what << " entry " << i;
    }
    Page unpacked;
    unpacked.level = page.level;
    unpacked.entries = want.entries;
    EXPECT_EQ(computeEstimate(page), computeEstimate(unpacked)) << what;
    // Unpacked, the page holds the same entries as Entry objects.
    page.edit();
    EXPECT_FALSE(page.packed);
    EXPECT_EQ(page.entries, want.entries) << what;
}

// Sound images: leaves of records (compressed), leaves of short keys, index
// pages with their child numbers, a plain body.
std::vector<Bytes> soundImages() {
    std::vector<Bytes> images;
    auto make = [&](uint8_t level, std::vector<Entry> entries) {
        Page p;
        p.level = level;
        p.entries = std::move(entries);
        for (size_t i = 0; level > 0 && i < p.entries.size(); ++i) p.children.push_back(int32_t(1000 + 7 * i));
        p.estimate = computeEstimate(p);
        EXPECT_EQ(0, encodePage(p));
        fillImage(p, 512);
        images.push_back(p.image);
    };
    std::vector<Entry> records = {{"", ""}};
    for (uint32_t r = 1; r <= 7; ++r) {
        Bytes key("\0\0\0\1\xF3\0\0\0", 8);
        key.push_back(char(r));
        Bytes image(1830, ' ');
        std::memcpy(image.data() + 40, "Иванова", 7);
        image[1000 + r] = char(r);
        records.push_back({key, image});
    }
    make(0, records);
    std::vector<Entry> keys = {{"", ""}};
    for (uint32_t v = 0; v < 200; ++v) {
        Bytes key("\0\0\0\1\2", 5);
        key += "FAM" + std::to_string(100000 + v * 37);
        keys.push_back({key, Bytes(4, char(v))});
    }
    make(0, keys);
    std::vector<Entry> seps;
    for (uint32_t v = 0; v < 90; ++v) seps.push_back({Bytes(1, char(v / 10)) + char(v % 10) + "sep", ""});
    make(1, seps);
    std::vector<Entry> plain;
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i) {
        Bytes k(6, '\0');
        for (char& c : k) c = char('a' + rng() % 26);
        plain.push_back({k, Bytes(3, char(rng()))});
    }
    std::sort(plain.begin(), plain.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    make(0, plain);
    return images;
}

}  // namespace

TEST(PackedPage, ImagesLoadLikeTheyDecode) {
    const auto images = soundImages();
    bool sawCompressed = false, sawPlain = false;
    for (size_t n = 0; n < images.size(); ++n) {
        const uint8_t* img = u8(images[n]);
        (get16(img + 4) < get16(img + 6) ? sawCompressed : sawPlain) = true;
        expectPageSame(images[n], "image " + std::to_string(n));
    }
    EXPECT_TRUE(sawCompressed);
    EXPECT_TRUE(sawPlain);
}

TEST(PackedPage, DamagedImagesFailOrLoadLikeTheyDecode) {
    std::mt19937 rng(2024);
    int failed = 0, passed = 0;
    for (const Bytes& good : soundImages()) {
        for (int k = 0; k < 300; ++k) {
            Bytes bad = good;
            // Mostly the header and the first part of the body, where a
            // flipped byte changes what the rest means.
            const size_t span = k % 3 == 0 ? bad.size() : std::min<size_t>(bad.size(), 64);
            const int flips = 1 + int(rng() % 3);
            for (int f = 0; f < flips; ++f) bad[rng() % span] = char(rng());
            Page probe;
            (decodePage(u8(bad), bad.size(), probe) ? failed : passed)++;
            expectPageSame(bad, "damaged image");
        }
    }
    EXPECT_GT(failed, 100);
    EXPECT_GT(passed, 100);
}
