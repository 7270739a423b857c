#pragma once
// The owner-string block cipher: every read and write of a protected file is
// a whole number of 64-byte blocks, each enciphered on its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvala::storage {

class BlockCipher {
public:
    // Builds the key block from a non-empty owner string.
    explicit BlockCipher(std::string_view owner);
    void encipher(uint8_t* block64) const;
    void decipher(uint8_t* block64) const;
    // Whole buffers; len must be a multiple of 64.
    void encipherBuffer(uint8_t* data, size_t len) const;
    void decipherBuffer(uint8_t* data, size_t len) const;

private:
    uint32_t key_[16];
};

}  // namespace norvala::storage
