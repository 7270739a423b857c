#pragma once
// The properties the page body decoders must keep for any input, shared by
// the libFuzzer targets and the corpus replay test. Each check returns an
// empty string when the property holds, else what went wrong.
//
// Input formats (chosen so that small files reach every path):
//   run-length: u16 little-endian full length, then the compressed bytes.
//   page body:  u16 little-endian entry count, then the plain body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/errors.h"
#include "storage/packed_entries.h"
#include "storage/page_codec.h"

namespace norvala::fuzz {

inline std::string checkRunLength(const uint8_t* data, size_t size) {
    using namespace norvala::storage;
    if (size < 2) return {};
    const size_t fullLen = data[0] | size_t(data[1]) << 8;
    Bytes out;
    const int rc = decompressBody(data + 2, size - 2, fullLen, out);
    if (rc != 0) {
        if (rc != ierr::RleLiteralOverrun && rc != ierr::RleRepeatOverrun && rc != ierr::PageEntriesEnd)
            return "unexpected error code " + std::to_string(rc);
        if (out.size() > fullLen) return "output grew past the full length on error";
        return {};
    }
    if (out.size() != fullLen) return "output size differs from the full length";
    // What was expanded compresses and expands back to itself.
    Bytes packed;
    if (compressBody(reinterpret_cast<const uint8_t*>(out.data()), out.size(), packed)) {
        Bytes again;
        if (decompressBody(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), out.size(), again) != 0)
            return "recompressed body does not expand";
        if (again != out) return "recompressed body expands differently";
    }
    return {};
}

inline std::string checkPageBody(const uint8_t* data, size_t size) {
    using namespace norvala::storage;
    if (size < 2) return {};
    const size_t count = data[0] | size_t(data[1]) << 8;
    std::vector<Entry> entries;
    bool ordered = false;
    const int rc = decodeBody(data + 2, size - 2, count, entries, &ordered);
    // The packed loader reads the same body with the same verdicts.
    PackedEntries packed;
    resetPacked(packed, size - 2, count);
    if (size > 2) std::memcpy(packed.body, data + 2, size - 2);
    bool packedOrdered = false;
    const int packedRc = indexBody(packed, count, &packedOrdered);
    if (packedRc != rc) return "packed loader gives " + std::to_string(packedRc) + ", decoder " + std::to_string(rc);
    if (rc != 0) {
        if (rc != ierr::PageEntriesEnd) return "unexpected error code " + std::to_string(rc);
        return {};
    }
    if (entries.size() != count) return "wrong number of entries";
    if (packed.size() != count || packedOrdered != ordered) return "packed loader differs in count or order";
    for (size_t i = 0; i < count; ++i)
        if (packed.key(i) != entries[i].key || packed.payload(i) != entries[i].payload)
            return "packed loader differs at entry " + std::to_string(i);
    for (const Entry& e : entries)
        if (e.key.size() + e.payload.size() > kMaxEntryBytes) return "entry longer than allowed";
    // The canonical encoding of what was decoded decodes to the same entries
    // and is never longer than the input.
    Bytes body;
    encodeBody(entries, body);
    if (body.size() > size - 2) return "re-encoded body is longer than the input";
    std::vector<Entry> back;
    if (decodeBody(reinterpret_cast<const uint8_t*>(body.data()), body.size(), entries.size(), back) != 0)
        return "re-encoded body does not decode";
    if (back != entries) return "re-encoded body decodes differently";
    return {};
}

}  // namespace norvala::fuzz
