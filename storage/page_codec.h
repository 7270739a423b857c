#pragma once
// Below the page level: the encoding of a page's entries into its body
// (each entry shares its leading bytes with the one before), the run-length
// compression of a body, and the choice of the stored form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/entry.h"

namespace norvala::storage {

// Flag byte of an encoded entry: bit 7 the total length follows, bit 6 the
// key length follows, bits 0-5 the bytes shared with the previous entry.
inline constexpr uint8_t kEntryTotalFollows = 0x80;
inline constexpr uint8_t kEntryKeyFollows = 0x40;

// One encoded entry's lengths and where its unshared bytes lie.
struct EntryHead {
    size_t shared = 0;   // bytes taken from the previous entry's contents
    size_t total = 0;    // key + payload
    size_t keyLen = 0;
    const uint8_t* fresh = nullptr;  // the total - shared unshared bytes
};

// Reads the entry at p (first: the page's first entry, which must state
// both lengths) given the previous entry's lengths, and moves p behind it.
// False when the entry runs past end or its lengths cannot be.
inline bool readEntryHead(const uint8_t*& p, const uint8_t* end, bool first, size_t prevTotal,
                          size_t prevKey, EntryHead& h) {
    if (p == end) return false;
    const uint8_t flag = *p++;
    h.shared = flag & 0x3F;
    h.total = prevTotal;
    h.keyLen = prevKey;
    if (first && (flag & (kEntryTotalFollows | kEntryKeyFollows)) != (kEntryTotalFollows | kEntryKeyFollows))
        return false;
    if (flag & kEntryTotalFollows) {
        if (end - p < 2) return false;
        h.total = p[0] | (size_t(p[1]) << 8);
        p += 2;
    }
    if (flag & kEntryKeyFollows) {
        if (end - p < 2) return false;
        h.keyLen = p[0] | (size_t(p[1]) << 8);
        p += 2;
    }
    if (h.keyLen > h.total || h.total > kMaxEntryBytes) return false;
    if (h.shared > h.total || h.shared > prevTotal) return false;
    const size_t rest = h.total - h.shared;
    if (size_t(end - p) < rest) return false;
    h.fresh = p;
    p += rest;
    return true;
}

// Appends the encoded entries (in key order) to out.
void encodeBody(const std::vector<Entry>& entries, Bytes& out);
// The most bytes encodeBodyTo can write for these entries.
size_t encodedBodyBound(const std::vector<Entry>& entries);
// Writes the encoded entries to out, which holds encodedBodyBound bytes;
// returns the number written.
size_t encodeBodyTo(const std::vector<Entry>& entries, uint8_t* out);

// Decodes count entries from an uncompressed body of exactly len bytes.
// Replaces out's contents. Returns 0, or internal error 1602 when the
// entries do not end at len (every bound is checked: a damaged body never
// reads past len).
// When ordered is given, it tells whether every key is greater than the one
// before (found on the way, from the bytes each entry shares).
int decodeBody(const uint8_t* body, size_t len, size_t count, std::vector<Entry>& out, bool* ordered = nullptr);

// Run-length compresses a body. Returns false, leaving out unchanged, when
// the body holds no run of four or more equal bytes (nothing gained);
// otherwise appends the compressed form to out.
bool compressBody(const uint8_t* body, size_t len, Bytes& out);
// Room compressBodyTo needs for a body of len bytes: the compressed form
// never exceeds len + len / 4 + 8, and literals are copied in steps of 16.
inline size_t compressedBodyBound(size_t len) { return len + len / 4 + 8 + 16; }
// Compresses into out (compressedBodyBound(len) bytes). Returns the
// compressed length, or 0 when the body holds no run of four or more equal
// bytes or the compressed form would be longer than limit.
size_t compressBodyTo(const uint8_t* body, size_t len, uint8_t* out, size_t limit);

// Expands a compressed body to exactly fullLen bytes. Returns 0, or internal
// error 522 / 530 when a literal / repeat count runs past fullLen, or 1602
// when the input ends before the output is complete. Replaces out's contents.
int decompressBody(const uint8_t* in, size_t inLen, size_t fullLen, Bytes& out);
// The same into a buffer of fullLen bytes (its contents are undefined after
// an error).
int decompressBody(const uint8_t* in, size_t inLen, size_t fullLen, uint8_t* out);

// The stored form of a page: compressed only when that saves at least one
// 256-byte unit. fixedBytes is the part never compressed (page header and
// child numbers).
inline bool compressionPays(size_t fixedBytes, size_t plainBodyLen, size_t packedBodyLen) {
    auto units = [](size_t n) { return (n + 255) / 256; };
    return units(fixedBytes + packedBodyLen) < units(fixedBytes + plainBodyLen);
}

}  // namespace norvala::storage
