// The owner-string block cipher. A 64-byte block is sixteen 32-bit
// little-endian words; each key word both shifts and selects which word it
// mixes with, so the transform is cheap, invertible and keyed.
#include "storage/cipher.h"

namespace norvala::storage {

namespace {

void loadWords(const uint8_t* b, uint32_t w[16]) {
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
               uint32_t(b[4 * i + 3]) << 24;
}

void storeWords(const uint32_t w[16], uint8_t* b) {
    for (int i = 0; i < 16; ++i) {
        b[4 * i] = uint8_t(w[i]);
        b[4 * i + 1] = uint8_t(w[i] >> 8);
        b[4 * i + 2] = uint8_t(w[i] >> 16);
        b[4 * i + 3] = uint8_t(w[i] >> 24);
    }
}

// k may be w itself: every step then reads the key word as the steps
// before it left it, which is how the key block is mixed.
void encipherWords(uint32_t* w, const uint32_t* k) {
    for (int i = 0; i < 16; ++i) {
        const uint32_t v = k[i];
        const unsigned j = v % 16;
        const uint32_t a = w[i];
        const uint32_t b = w[j];
        w[j] = v + ((v & b) | (a & ~v));
        w[i] = v + ((v & a) | (b & ~v));
    }
}

void decipherWords(uint32_t* w, const uint32_t* k) {
    for (int i = 15; i >= 0; --i) {
        const uint32_t v = k[i];
        const unsigned j = v % 16;
        const uint32_t a = w[i];
        const uint32_t b = w[j];
        w[i] = (v & (a - v)) | ((b - v) & ~v);
        w[j] = (v & (b - v)) | ((a - v) & ~v);
    }
}

}  // namespace

void BlockCipher::fillKeyBlock(std::string_view owner, uint8_t block64[64]) {
    static_assert(kKeyFillStep % 2 == 1, "an even step would not visit every position");
    const size_t cycle = owner.size() + 1;  // the characters and the terminating zero
    size_t c = 1 % cycle;                   // beginning with the second character
    for (unsigned i = 0; i < 64; ++i) {
        const uint8_t ch = c < owner.size() ? static_cast<uint8_t>(owner[c]) : 0;
        block64[(i * kKeyFillStep) % 64] = static_cast<uint8_t>(ch + i);
        c = (c + 1) % cycle;
    }
}

BlockCipher::BlockCipher(std::string_view owner) {
    uint8_t block[64];
    fillKeyBlock(owner, block);
    loadWords(block, key_);
    encipherWords(key_, key_);
    encipherWords(key_, key_);
}

void BlockCipher::encipher(uint8_t* block64) const {
    uint32_t w[16];
    loadWords(block64, w);
    encipherWords(w, key_);
    storeWords(w, block64);
}

void BlockCipher::decipher(uint8_t* block64) const {
    uint32_t w[16];
    loadWords(block64, w);
    decipherWords(w, key_);
    storeWords(w, block64);
}

void BlockCipher::encipherBuffer(uint8_t* data, size_t len) const {
    for (size_t off = 0; off + 64 <= len; off += 64) encipher(data + off);
}

void BlockCipher::decipherBuffer(uint8_t* data, size_t len) const {
    for (size_t off = 0; off + 64 <= len; off += 64) decipher(data + off);
}

}  // namespace norvala::storage
