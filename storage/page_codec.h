#pragma once
// Below the page level: the encoding of a page's entries into its body
// (each entry shares its leading bytes with the one before), the run-length
// compression of a body, and the choice of the stored form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/entry.h"

namespace norvala::storage {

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
