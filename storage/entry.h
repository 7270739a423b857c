#pragma once
// An entry of a file's tree: a byte-string key and a payload. Keys compare
// as unsigned byte strings, the shorter first on an equal prefix, which is
// exactly std::string's ordering (char_traits<char> compares as unsigned char).
#include <cstdint>
#include <string>
#include <string_view>

namespace norvala::storage {

using Bytes = std::string;

struct Entry {
    Bytes key;
    Bytes payload;
    bool operator==(const Entry&) const = default;
};

// Largest key + payload of one entry.
inline constexpr size_t kMaxEntryBytes = 15093;

}  // namespace norvala::storage
