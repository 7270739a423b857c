#pragma once
// The file's identifier counter: table numbers and record numbers are drawn
// from one 4-byte big-endian counter (file header offset 20), so that no two
// are equal within a file and byte order inside keys equals numeric order.
#include <cstdint>
#include <string_view>

#include "storage/entry.h"

namespace norvala::storage {

// Identifiers whose first byte is 0xFE or more are never issued.
inline constexpr uint32_t kLastUsableIdentifier = 0xFDFFFFFF;

// Adds 1 to the big-endian counter, carrying from the last byte towards the
// first. Returns 0, or internal error 1173 when the result would have a
// first byte of 0xFE or more; the counter is then left as it was.
int incrementIdentifier(uint8_t id[4]);

inline uint32_t identifierToHost(const uint8_t id[4]) {
    return uint32_t(id[0]) << 24 | uint32_t(id[1]) << 16 | uint32_t(id[2]) << 8 | uint32_t(id[3]);
}

inline void hostToIdentifier(uint32_t value, uint8_t out[4]) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// Appends the 4 big-endian bytes of value to out.
void appendIdentifier(Bytes& out, uint32_t value);
// Reads 4 big-endian bytes at pos of bytes; false when they are not there.
bool readIdentifier(std::string_view bytes, size_t pos, uint32_t* value);

}  // namespace norvala::storage
