/*
 * Checks how the memos and BLOBs of a record are cut into chunks, stored as tree entries and put
 * back together. A MemoSet is filled through setMemo or setBlobContents and written to a MapStore
 * under a table and record number. A second MemoSet built from the same definitions then reads the
 * chunks back, so a value cannot pass merely because it was still in memory. Between the two, the
 * tests look into the map for exact keys, chunk sizes and change counts, or plant damaged chunks
 * there. The cutting, key layout and in-memory BLOB operations are also tested without a store.
 */
#include "storage/memo.h"

#include <gtest/gtest.h>

#include <map>

#include "storage/errors.h"

using namespace norvala::storage;

namespace {

// A tree over a map, counting the changes made to it.
class MapStore : public EntryStore {
public:
    std::optional<Entry> findExact(const Bytes& key) override {
        auto it = m.find(key);
        if (it == m.end()) return std::nullopt;
        return Entry{it->first, it->second};
    }
    // Strictly the next key: upper_bound skips an entry equal to the given key, so a scan that
    // passes in the last key it saw moves forward.
    std::optional<Entry> findNext(const Bytes& key) override {
        auto it = m.upper_bound(key);
        if (it == m.end()) return std::nullopt;
        return Entry{it->first, it->second};
    }
    int insert(const Entry& e) override {
        // Counted before the outcome is known, so a refused insert counts too. An existing key
        // keeps its old payload, since emplace does not overwrite; replacing an entry takes a
        // remove first.
        ++inserts;
        return m.emplace(e.key, e.payload).second ? 0 : ierr::KeyExists;
    }
    int remove(const Bytes& key) override {
        ++removes;
        return m.erase(key) == 1 ? 0 : ierr::EntryOrderAtDelete;
    }
    std::map<Bytes, Bytes> m;
    int inserts = 0;
    int removes = 0;
};

constexpr uint32_t kTable = 0x00000007;

// The order matters, because it numbers the memos in two ways. setMemo, memo and the chunk keys
// count from 0, while the BLOB calls count from 1: PHOTO is BLOB 2 but has memo number 1 in its
// keys, and BIO is BLOB 3 with memo number 2.
std::vector<MemoDef> defs() {
    MemoDef memo;
    memo.label = "NOTES";
    memo.size = 1000;
    MemoDef blob;
    blob.label = "PHOTO";
    blob.attributes = memo_attr::Blob | memo_attr::Binary;
    MemoDef text;
    text.label = "BIO";
    text.attributes = memo_attr::Blob;  // a BLOB of text: converted for OEM tables
    return {memo, blob, text};
}

// Chunk payload sizes of one memo of a record, in chunk order.
std::vector<size_t> chunkSizes(const MapStore& s, uint32_t record, uint8_t memo) {
    std::vector<size_t> out;
    // The chunk number ends the key with its high byte first, so the map's key order is also chunk
    // order and the sizes need no sorting.
    Bytes prefix = memoPrefix(kTable, record, memo);
    for (auto& [k, v] : s.m)
        if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(v.size());
    return out;
}

// A reversible stand-in for the code page conversion, so the tests see that
// conversion happens on the right memos only.
void flipHigh(char* p, size_t n) {
    // Flipping the top bit twice restores the byte, so the same function serves for writing and
    // for reading.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(p[i] ^ 0x80);
}

}  // namespace

TEST(Memo, ChunkKeyLayout) {
    // Table and record take four bytes each, high byte first, with 0xFC between them; then come
    // one byte for the memo and two for the chunk. The explicit length of 12 keeps the comparison
    // independent of zero bytes.
    EXPECT_EQ(memoChunkKey(0x01020304, 0x0A0B0C0D, 2, 0x0102),
              Bytes("\x01\x02\x03\x04\xFC\x0A\x0B\x0C\x0D\x02\x01\x02", 12));
}

TEST(Memo, CutIntoChunks) {
    struct Case {
        size_t len;
        bool blob;
        std::vector<size_t> sizes;
    };
    // A chunk carries up to 256 bytes of data, and chunk 0 of a BLOB has a 4-byte size in front.
    // 300 BLOB bytes thus give 4 + 256 = 260 and 44. Empty content gives no chunk at all, not even
    // one holding a zero size.
    const Case cases[] = {
        {0, false, {}},          {0, true, {}},         {1, false, {1}},
        {256, false, {256}},     {257, false, {256, 1}}, {300, true, {260, 44}},
        {512, true, {260, 256}}, {513, true, {260, 256, 1}},
    };
    for (const auto& c : cases) {
        auto chunks = cutMemoChunks(Bytes(c.len, 'a'), c.blob);
        std::vector<size_t> sizes;
        for (auto& ch : chunks) sizes.push_back(ch.size());
        EXPECT_EQ(sizes, c.sizes) << c.len << (c.blob ? " blob" : " memo");
    }
    auto blob = cutMemoChunks(Bytes(300, 'b'), true);
    EXPECT_EQ(blob[0].substr(0, 4), Bytes("\x2C\x01\x00\x00", 4));  // 300 little-endian
}

TEST(Memo, MemoOf257BytesAndTrailingSpacesAndRoundTrip) {
    MapStore s;
    MemoSet w(defs());
    std::string text(257, 'x');
    // The last of the 257 characters differs, so losing or misplacing the one-byte second chunk
    // would show. The three spaces added below must not be stored, or that chunk would be 4 bytes
    // long.
    text[256] = 'y';
    w.setMemo(0, text + "   ");
    ASSERT_EQ(w.write(s, kTable, 5, nullptr), 0);
    EXPECT_EQ(chunkSizes(s, 5, 0), (std::vector<size_t>{256, 1}));

    MemoSet r(defs());
    ASSERT_EQ(r.read(s, kTable, 5, nullptr, false), 0);
    ASSERT_EQ(r.memo(0).size(), 1000u);
    EXPECT_EQ(r.memo(0).substr(0, 257), text);
    EXPECT_EQ(r.memo(0).find_first_not_of(' ', 257), std::string::npos);
}

TEST(Memo, MemoOfSpacesStoresNothingAndReadsBackAsSpaces) {
    MapStore s;
    MemoSet w(defs());
    w.setMemo(0, "      ");
    ASSERT_EQ(w.write(s, kTable, 5, nullptr), 0);
    EXPECT_TRUE(s.m.empty());
    MemoSet r(defs());
    // Old contents are put in first to show that read replaces them even when the store has no
    // chunk for the memo.
    r.setMemo(0, "left over from before");
    ASSERT_EQ(r.setBlobContents(2, "old"), 0);
    ASSERT_EQ(r.read(s, kTable, 5, nullptr, false), 0);
    EXPECT_EQ(r.memo(0), std::string(1000, ' '));
    uint64_t n = 99;
    ASSERT_EQ(r.blobSize(2, n), 0);
    EXPECT_EQ(n, 0u);  // a BLOB without chunks is emptied
}

TEST(Memo, BlobOf300Bytes) {
    MapStore s;
    MemoSet w(defs());
    Bytes data;
    // 7 is odd, so the first 256 steps run through every byte value, zero and those above 0x7F
    // included.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 7));
    ASSERT_EQ(w.setBlobContents(2, data), 0);
    ASSERT_EQ(w.write(s, kTable, 9, nullptr), 0);
    EXPECT_EQ(chunkSizes(s, 9, 1), (std::vector<size_t>{260, 44}));
    const Bytes& c0 = s.m.at(memoChunkKey(kTable, 9, 1, 0));
    EXPECT_EQ(c0.substr(0, 4), Bytes("\x2C\x01\x00\x00", 4));
    EXPECT_EQ(c0.substr(4), data.substr(0, 256));
    EXPECT_EQ(s.m.at(memoChunkKey(kTable, 9, 1, 1)), data.substr(256));

    MemoSet r(defs());
    ASSERT_EQ(r.read(s, kTable, 9, nullptr, false), 0);
    const Bytes* got = nullptr;
    ASSERT_EQ(r.blobContents(2, &got), 0);
    EXPECT_EQ(*got, data);
}

TEST(Memo, UnchangedChunksAreKeptAndShrinkingDeletesTrailingChunks) {
    MapStore s;
    MemoSet w(defs());
    w.setMemo(0, std::string(600, 'a'));  // chunks 0, 1, 2
    ASSERT_EQ(w.write(s, kTable, 3, nullptr), 0);
    // The first write already counted its three inserts; the counts below must cover the second
    // write alone.
    s.inserts = s.removes = 0;
    std::string changed(600, 'a');
    changed[300] = 'b';  // only chunk 1 changes
    w.setMemo(0, changed);
    ASSERT_EQ(w.write(s, kTable, 3, nullptr), 0);
    // Position 300 lies in chunk 1, which holds 256 to 511. Replacing it costs one remove and one
    // insert, while chunks 0 and 2 stay untouched.
    EXPECT_EQ(s.inserts, 1);
    EXPECT_EQ(s.removes, 1);
    s.inserts = s.removes = 0;
    ASSERT_EQ(w.write(s, kTable, 3, nullptr), 0);  // nothing changed: nothing rewritten
    EXPECT_EQ(s.inserts + s.removes, 0);

    // Chunk 0 shrinks from 256 to 100 bytes, and chunks 1 and 2 must go, or a later read would
    // append their stale text.
    w.setMemo(0, std::string(100, 'a'));
    ASSERT_EQ(w.write(s, kTable, 3, nullptr), 0);
    EXPECT_EQ(chunkSizes(s, 3, 0), (std::vector<size_t>{100}));
    w.setMemo(0, "");
    ASSERT_EQ(w.write(s, kTable, 3, nullptr), 0);
    EXPECT_TRUE(s.m.empty());
}

TEST(Memo, OemConversionSkipsBinaryMemos) {
    MapStore s;
    MemoSet w(defs());
    w.setMemo(0, "abc");
    ASSERT_EQ(w.setBlobContents(2, "abc"), 0);  // PHOTO: BINARY
    ASSERT_EQ(w.setBlobContents(3, "abc"), 0);  // BIO: text BLOB
    ASSERT_EQ(w.write(s, kTable, 1, flipHigh), 0);
    // 'a' is 0x61, and 0x61 ^ 0x80 is 0xE1.
    EXPECT_EQ(s.m.at(memoChunkKey(kTable, 1, 0, 0)), "\xE1\xE2\xE3");
    EXPECT_EQ(s.m.at(memoChunkKey(kTable, 1, 1, 0)).substr(4), "abc");
    // The size in front of a BLOB is not converted.
    EXPECT_EQ(s.m.at(memoChunkKey(kTable, 1, 2, 0)), Bytes("\x03\x00\x00\x00\xE1\xE2\xE3", 7));
    MemoSet r(defs());
    ASSERT_EQ(r.read(s, kTable, 1, flipHigh, false), 0);
    // The fourth character shows that the padding is plain spaces: a converted space would be
    // 0xA0.
    EXPECT_EQ(r.memo(0).substr(0, 4), "abc ");
    const Bytes* b = nullptr;
    ASSERT_EQ(r.blobContents(2, &b), 0);
    EXPECT_EQ(*b, "abc");
    ASSERT_EQ(r.blobContents(3, &b), 0);
    EXPECT_EQ(*b, "abc");
}

TEST(Memo, EraseAndRecordsAreIndependent) {
    MapStore s;
    MemoSet w(defs());
    w.setMemo(0, "first");
    ASSERT_EQ(w.write(s, kTable, 1, nullptr), 0);
    w.setMemo(0, "second");
    ASSERT_EQ(w.setBlobContents(2, Bytes(400, 'z')), 0);
    ASSERT_EQ(w.write(s, kTable, 2, nullptr), 0);
    ASSERT_EQ(MemoSet::erase(s, kTable, 2), 0);
    // Record 2 had three entries, one for the memo and two for the 400-byte BLOB; only record 1's
    // single chunk may remain.
    ASSERT_EQ(s.m.size(), 1u);
    MemoSet r(defs());
    ASSERT_EQ(r.read(s, kTable, 1, nullptr, false), 0);
    EXPECT_EQ(r.memo(0).substr(0, 6), "first ");
}

TEST(Memo, WatchSeesChangedMemos) {
    MapStore s;
    MemoSet w(defs());
    w.setMemo(0, std::string(300, 'q'));
    ASSERT_EQ(w.write(s, kTable, 4, nullptr), 0);
    MemoSet r(defs());
    // The last argument turns on the watch: read keeps a copy of the MEMO chunks for memosChanged
    // to compare with the store.
    ASSERT_EQ(r.read(s, kTable, 4, nullptr, true), 0);
    EXPECT_FALSE(r.memosChanged(s, kTable, 4));
    // A BLOB change is not part of the check.
    MemoSet other(defs());
    // Loading the record first gives this set the same MEMO text, so its write changes only the
    // BLOB.
    ASSERT_EQ(other.read(s, kTable, 4, nullptr, false), 0);
    ASSERT_EQ(other.setBlobContents(2, "x"), 0);
    ASSERT_EQ(other.write(s, kTable, 4, nullptr), 0);
    EXPECT_FALSE(r.memosChanged(s, kTable, 4));
    // Another station shortens the MEMO.
    other.setMemo(0, std::string(10, 'q'));
    ASSERT_EQ(other.write(s, kTable, 4, nullptr), 0);
    EXPECT_TRUE(r.memosChanged(s, kTable, 4));
    // Read without watch: no copy, no change reported.
    MemoSet plain(defs());
    ASSERT_EQ(plain.read(s, kTable, 4, nullptr, false), 0);
    other.setMemo(0, "changed again");
    ASSERT_EQ(other.write(s, kTable, 4, nullptr), 0);
    EXPECT_FALSE(plain.memosChanged(s, kTable, 4));
}

TEST(Memo, DamagedChunksDoNotOverrunBuffers) {
    MapStore s;
    // A MEMO chunk beyond the declared size, a BLOB claiming 4 GB, a short chunk 0.
    s.m[memoChunkKey(kTable, 1, 0, 3)] = Bytes(256, 'a');
    // Chunk 3 starts at 3 * 256 = 768, so 232 of its bytes fit into the declared 1000. Chunk 9
    // would start at 2304 and is dropped whole.
    s.m[memoChunkKey(kTable, 1, 0, 9)] = Bytes(256, 'b');
    s.m[memoChunkKey(kTable, 1, 1, 0)] = Bytes("\xFF\xFF\xFF\xFF", 4) + "abc";
    s.m[memoChunkKey(kTable, 1, 1, 1)] = "def";
    s.m[memoChunkKey(kTable, 1, 2, 0)] = "x";
    MemoSet r(defs());
    ASSERT_EQ(r.read(s, kTable, 1, nullptr, false), 0);
    EXPECT_EQ(r.memo(0).size(), 1000u);
    EXPECT_EQ(r.memo(0).substr(768, 232), std::string(232, 'a'));
    const Bytes* b = nullptr;
    ASSERT_EQ(r.blobContents(2, &b), 0);
    // Chunk 1 belongs at offset 256 even though chunk 0 brought only 3 bytes, which gives 256 + 3
    // = 259.
    EXPECT_EQ(b->size(), 259u);  // what the chunks hold, not what chunk 0 claims
    EXPECT_EQ(b->substr(0, 3), "abc");
    EXPECT_EQ(b->substr(256), "def");
    // One byte cannot hold the 4-byte size, so the BLOB reads as empty without an error.
    ASSERT_EQ(r.blobContents(3, &b), 0);
    EXPECT_TRUE(b->empty());
}

TEST(Memo, BlobOperations) {
    MemoSet m(defs());
    Bytes out;
    uint64_t n = 0;
    // Numbers that name no BLOB.
    for (int b : {0, 1, 4, -1}) {
        EXPECT_EQ(m.blobRead(b, 0, 1, out), err::UnsupportedFunction) << b;
        EXPECT_EQ(m.blobSize(b, n), err::UnsupportedFunction) << b;
    }
    // Write grows the block; the text is fitted to the range.
    ASSERT_EQ(m.blobWrite(2, 2, 5, "abcdefgh"), 0);
    ASSERT_EQ(m.blobSize(2, n), 0);
    // Both ends of a range are included and count from 0: 2 to 5 takes four characters, "abcd",
    // and the size becomes 6. The gap before them is filled with zero bytes.
    EXPECT_EQ(n, 6u);
    ASSERT_EQ(m.blobRead(2, 0, 5, out), 0);
    EXPECT_EQ(out, Bytes("\0\0abcd", 6));
    // Text shorter than its range is padded with spaces, so "x" overwrites positions 0 to 2 and
    // leaves "bcd" alone.
    ASSERT_EQ(m.blobWrite(2, 0, 2, "x"), 0);
    ASSERT_EQ(m.blobRead(2, 0, 100, out), 0);  // cut at the size
    EXPECT_EQ(out, Bytes("x  bcd", 6));
    // A range that ends before it starts, or starts at the size as the next one does, succeeds
    // with empty output.
    ASSERT_EQ(m.blobRead(2, 4, 3, out), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(m.blobRead(2, 6, 9, out), 0);
    EXPECT_TRUE(out.empty());

    std::string prop;
    ASSERT_EQ(m.blobGetProperty(2, blob_prop::Size, prop), 0);
    EXPECT_EQ(prop, "6");
    ASSERT_EQ(m.blobGetProperty(2, blob_prop::Touched, prop), 0);
    EXPECT_EQ(prop, "1");
    m.clearTouched();
    ASSERT_EQ(m.blobGetProperty(2, blob_prop::Touched, prop), 0);
    EXPECT_EQ(prop, "0");
    // Setting the size cuts the block to its first 3 bytes and marks it touched again after
    // clearTouched.
    ASSERT_EQ(m.blobSetProperty(2, blob_prop::Size, "3"), 0);
    ASSERT_EQ(m.blobRead(2, 0, 9, out), 0);
    EXPECT_EQ(out, "x  ");
    EXPECT_TRUE(m.blobTouched(2));
    ASSERT_EQ(m.blobSetProperty(2, blob_prop::Size, "0"), 0);
    ASSERT_EQ(m.blobSize(2, n), 0);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(m.setBlobContents(3, "text"), 0);
    m.setMemo(0, "memo");
    m.clear();
    ASSERT_EQ(m.blobSize(3, n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(m.memo(0), std::string(1000, ' '));
}
