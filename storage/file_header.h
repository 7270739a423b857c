#pragma once
// The 512-byte header at offset 0 of a QBF file, and the page addressing of
// the page area behind it.
//
//   0   u32       own position (0)
//   4   u16       header size (512)
//   6   u32       commit area start (byte offset)
//   10  u32       commit area end; equal to the start when no commit is pending
//   14  4 bytes   magic "qUiL"
//   18  2 bytes   zero
//   20  4 bytes   last issued identifier, big-endian
//   24  u32       change counter
//   28  i32       root page number
//   32  60 x u32  region start of class 0..59, in 256-byte units
//   272 60 x u32  region end (exclusive) of class 0..59
//
// Integers are little-endian except the identifier.
#include <cstddef>
#include <cstdint>

namespace norvala::storage {

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kUnit = 256;
inline constexpr int kClassCount = 60;  // classes 0..59; 0 holds no page
inline constexpr int kMaxClass = 59;
inline constexpr size_t kMaxPageImage = kMaxClass * kUnit;  // 15104
inline constexpr char kMagic[4] = {'q', 'U', 'i', 'L'};

// Byte offset of page number n.
inline constexpr uint64_t pageOffset(int64_t n) { return uint64_t(n) * kUnit + kHeaderSize; }

struct FileHeader {
    uint32_t commitStart = 0;
    uint32_t commitEnd = 0;
    bool magicOk = true;  // decode: the magic was present
    uint8_t lastId[4] = {0, 0, 0, 0};
    uint32_t changeCounter = 0;
    int32_t root = 0;
    uint32_t regionStart[kClassCount] = {};
    uint32_t regionEnd[kClassCount] = {};

    // Highest class whose region holds a page, 0 when all are empty.
    int highestUsedClass() const;
    // End of data in units (end of the highest non-empty region, else end[0]).
    uint32_t endOfDataUnits() const;
    // End of data as a byte offset.
    uint64_t endOfData() const { return uint64_t(endOfDataUnits()) * kUnit + kHeaderSize; }
    bool commitPending() const { return commitStart != commitEnd; }
    bool empty() const { return highestUsedClass() == 0; }
    // Number of pages of class c.
    uint32_t pageCount(int c) const { return (regionEnd[c] - regionStart[c]) / uint32_t(c); }
    // The class whose region holds page n, or 0 when none does.
    int classOf(int64_t n) const;
    // Regions in ascending order, no region reversed, each a whole number
    // of its pages: what a sound header holds.
    bool regionsSound() const;

    void encode(uint8_t out[kHeaderSize]) const;
    // Decodes; magicOk tells whether the magic was there.
    static FileHeader decode(const uint8_t in[kHeaderSize]);
};

}  // namespace norvala::storage
