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
    // Whole buffers; len must be a multiple of 64 (a shorter tail is left
    // as it is).
    void encipherBuffer(uint8_t* data, size_t len) const;
    void decipherBuffer(uint8_t* data, size_t len) const;

    // Step of the scattered order in which the key block is filled: entry i
    // of the owner-derived sequence goes to position (i * step) mod 64. Any
    // odd step visits every position once; files enciphered with another
    // step cannot be read.
    static constexpr unsigned kKeyFillStep = 37;
    // The key block before mixing: byte (i * step) mod 64 is the owner
    // string's next character plus i, the characters taken cyclically over
    // the string and its terminating zero, beginning with the second one.
    static void fillKeyBlock(std::string_view owner, uint8_t block64[64]);

private:
    uint32_t key_[16];
};

}  // namespace norvala::storage
