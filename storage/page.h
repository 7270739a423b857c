#pragma once
// A page of the tree in memory, and its image in the file.
//
// Image: a 13-byte header (own byte offset u32, stored size u16, full size
// u16, size estimate u16, entry count u16, level byte), for index pages the
// child page number of every entry (u32 each, never compressed), then the
// body (the entries, run-length compressed when that saves a 256-byte unit),
// padded with 0xB0 to its class x 256 bytes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "storage/entry.h"
#include "storage/packed_entries.h"

namespace norvala::storage {

inline constexpr size_t kPageHeaderSize = 13;
inline constexpr uint8_t kPadByte = 0xB0;
// Split limits of the size estimate.
inline constexpr uint32_t kSplitHard = 15094;
inline constexpr uint32_t kSplitSoft = 4096;
inline constexpr size_t kSplitSoftEntries = 20;
// Deepest tree a sound file can have; deeper is damage.
inline constexpr uint8_t kMaxLevel = 40;

struct Page {
    int32_t number = 0;
    uint8_t level = 0;  // 0 leaf, 1.. index
    uint32_t estimate = kPageHeaderSize;
    bool dirty = false;
    // The entries: in `entries`, or while `packed` in the form they were
    // loaded in (`pack`). Reads go through count(), key() and payload(),
    // which serve both; a change takes edit(), which unpacks. The cache
    // unpacks every page it marks dirty, so a dirty page has its `entries`,
    // but for a page that only moved: it keeps its stored image as its
    // encoding (adoptStoredImage) and stays packed until it is changed.
    std::vector<Entry> entries;
    PackedEntries pack;
    bool packed = false;
    std::vector<int32_t> children;  // index pages: child of each entry

    // Cache bookkeeping (PageCache).
    uint64_t enteredTick = 0;
    uint64_t lastUseTick = 0;
    bool listed = false;
    bool onIndexList = false;  // which clean list it is on (index pages or leaves)
    size_t cachedBytes = 0;    // its memory as counted when it went on a clean list
    std::list<Page*>::iterator listPos;

    // Placement at commit: the encoded image without child numbers, valid
    // while `encodedFor` equals `version`.
    uint64_t version = 1;
    uint64_t encodedFor = 0;
    Bytes image;
    int imageClass = 0;

    bool isLeaf() const { return level == 0; }
    void changed() { ++version; }

    size_t count() const { return packed ? pack.size() : entries.size(); }
    bool empty() const { return count() == 0; }
    std::string_view key(size_t i) const { return packed ? pack.key(i) : std::string_view(entries[i].key); }
    std::string_view payload(size_t i) const {
        return packed ? pack.payload(i) : std::string_view(entries[i].payload);
    }
    Entry entry(size_t i) const { return Entry{Bytes(key(i)), Bytes(payload(i))}; }
    // The entries as Entry objects, to be changed.
    std::vector<Entry>& edit();
};

// Cost of an entry in a page's size estimate.
inline uint32_t entryCost(size_t keyLen, size_t payloadLen, uint8_t level) {
    return uint32_t(keyLen + payloadLen + 5 + (level > 0 ? 4 : 0));
}
inline uint32_t entryCost(const Entry& e, uint8_t level) { return entryCost(e.key.size(), e.payload.size(), level); }
// 13 plus the cost of every entry.
uint32_t computeEstimate(const Page& p);
// Whether the split rule asks for a split.
inline bool needsSplit(const Page& p) {
    return p.estimate > kSplitHard || (p.estimate > kSplitSoft && p.count() > kSplitSoftEntries);
}

// Encodes the page's header and body into p.image (child numbers left as
// zero; they are filled at write time by fillChildren) and sets
// p.imageClass. Errors: 1659 (larger than its estimate), 1678 (more than
// 15104 bytes).
int encodePage(Page& p);
// Writes the own offset and the current child numbers into p.image.
void fillImage(Page& p, uint64_t ownOffset);
// Takes the image a page was loaded from (cls x 256 bytes) as its encoding,
// for a page whose entries have not changed since: the bytes encodePage
// would give but for the own offset and child numbers, which fillImage
// writes. The size estimate is written as encodePage writes it (loading may
// have raised a damaged one).
void adoptStoredImage(Page& p, Bytes image, int cls);

// Decodes an image of exactly len bytes (its class x 256) into a page, in
// its packed form (see Page::entries). Errors: 1477 (stored size does not round to len), 1602 (entries do not end
// at the full size, or header fields that cannot be), 522/530 (compressed
// body), 300 (entries out of order).
int decodePage(const uint8_t* image, size_t len, Page& out);

}  // namespace norvala::storage
