/*
 * Converts the file header between its 512-byte image and a FileHeader, and answers page questions
 * from the region table. decode copies the fields without judging them and records only whether
 * the magic matched, so regionsSound is a separate check. The lookups take the table as given:
 * classOf returns the first matching region, and endOfDataUnits is the true end only when regions
 * ascend.
 */
#include "storage/file_header.h"

#include <cstring>

namespace norvala::storage {

namespace {
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 on a promoted int could reach the
    // sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

int FileHeader::highestUsedClass() const {
    for (int c = kMaxClass; c >= 1; --c)
        if (regionEnd[c] > regionStart[c]) return c;
    return 0;
}

uint32_t FileHeader::endOfDataUnits() const {
    int c = highestUsedClass();
    // With no pages c is 0, so regionEnd[0] marks where data would begin.
    return regionEnd[c];
}

int FileHeader::classOf(int64_t n) const {
    if (n < 0) return 0;
    for (int c = 1; c <= kMaxClass; ++c)
        if (n >= int64_t(regionStart[c]) && n < int64_t(regionEnd[c])) {
            // A page number must be the first unit of a page: with class 3 in units 10 to 16, 10
            // and 13 are pages, 11 gives 0.
            if ((n - regionStart[c]) % c != 0) return 0;
            return c;
        }
    return 0;
}

bool FileHeader::regionsSound() const {
    if (regionStart[0] != regionEnd[0]) return false;
    for (int c = 1; c <= kMaxClass; ++c) {
        if (regionStart[c] > regionEnd[c]) return false;
        if ((regionEnd[c] - regionStart[c]) % uint32_t(c) != 0) return false;
        // Empty regions keep their place in the order too: every gap
        // between neighbours is end[c-1] .. start[c].
        if (regionStart[c] < regionEnd[c - 1]) return false;
    }
    // Byte offsets of the data must fit the u32 offsets of the header.
    return uint64_t(regionEnd[kMaxClass]) * kUnit + kHeaderSize <= 0xFFFFFFFFull;
}

void FileHeader::encode(uint8_t out[kHeaderSize]) const {
    std::memset(out, 0, kHeaderSize);
    put32(out + 0, 0);
    out[4] = uint8_t(kHeaderSize);
    out[5] = uint8_t(kHeaderSize >> 8);
    put32(out + 6, commitStart);
    put32(out + 10, commitEnd);
    std::memcpy(out + 14, kMagic, 4);
    std::memcpy(out + 20, lastId, 4);
    put32(out + 24, changeCounter);
    put32(out + 28, uint32_t(root));
    for (int c = 0; c < kClassCount; ++c) {
        put32(out + 32 + 4 * c, regionStart[c]);
        put32(out + 272 + 4 * c, regionEnd[c]);
    }
}

FileHeader FileHeader::decode(const uint8_t in[kHeaderSize]) {
    FileHeader h;
    h.commitStart = get32(in + 6);
    h.commitEnd = get32(in + 10);
    h.magicOk = std::memcmp(in + 14, kMagic, 4) == 0;
    std::memcpy(h.lastId, in + 20, 4);
    h.changeCounter = get32(in + 24);
    h.root = int32_t(get32(in + 28));
    for (int c = 0; c < kClassCount; ++c) {
        h.regionStart[c] = get32(in + 32 + 4 * c);
        h.regionEnd[c] = get32(in + 272 + 4 * c);
    }
    return h;
}

}  // namespace norvala::storage
