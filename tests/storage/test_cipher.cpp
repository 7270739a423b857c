// The owner-string block cipher: key block, round trips, wrong keys.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "storage/cipher.h"

using namespace norvala::storage;

namespace {

// Two lowercase digits per byte, high nibble first, so 0x6E gives "6e" and a 64-byte block gives
// 128 characters to set against a literal.
std::string hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

}  // namespace

TEST(Cipher, KeyFillVisitsEveryPositionInScatteredOrder) {
    uint8_t block[64];
    BlockCipher::fillKeyBlock("AB", block);
    // Characters cycle B, 0, A, B, 0, A ... (second character first); step i
    // adds i and lands at (i * step) mod 64.
    const uint8_t cycle[3] = {'B', 0, 'A'};
    // 64 steps that never meet the same position must fill all 64 slots. That holds for an odd
    // step, since an even one shares a factor with 64 and would come back to a slot early.
    bool seen[64] = {};
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned pos = (i * BlockCipher::kKeyFillStep) % 64;
        EXPECT_FALSE(seen[pos]) << i;
        seen[pos] = true;
        // Worked values: i = 1 stores 0 + 1 = 0x01, i = 2 stores 'A' + 2 = 0x43, i = 3 starts the
        // cycle again with 'B' + 3 = 0x45.
        EXPECT_EQ(block[pos], uint8_t(cycle[i % 3] + i)) << i;
    }
}

TEST(Cipher, OneCharacterOwnerCyclesOverItAndTheZero) {
    uint8_t block[64];
    BlockCipher::fillKeyBlock("A", block);
    // i even: the terminating zero; i odd: 'A' (0x41).
    EXPECT_EQ(block[0], 0x00);                          // i = 0
    EXPECT_EQ(block[BlockCipher::kKeyFillStep], 0x42);  // i = 1: 'A' + 1
    // i = 2 is back on the zero, so only the step number is left: 0 + 2.
    EXPECT_EQ(block[(2 * BlockCipher::kKeyFillStep) % 64], 0x02);
    EXPECT_EQ(hex(block, 64),
              "006e1a4834620e7c285602701c4a3664107e2a5804721e4c386612802c5a0674"
              "204e3a6814422e5c087622503c6a1644305e0a7824523e6c184632600c7a2654");
}

TEST(Cipher, KnownAnswerKeepsTheFormatStable) {
    // Files written with one build must be readable by the next.
    BlockCipher c("Norvala");
    uint8_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = uint8_t(i);
    c.encipher(block);
    // A change made alike to both directions would still pass the round trips; these literal bytes
    // expose it.
    EXPECT_EQ(hex(block, 64),
              "d88dd4c380c403feb48509fac203e47e9026afedaa6b2b34c46d4fcfcad2d5ce"
              "3ce67ba2fce4dd2230f17ce202fa4b1074c71aec6cf330a7948dd9f616a9fb0d");
    c.decipher(block);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], i);
}

TEST(Cipher, RoundTripsForManyOwnersAndBlocks) {
    // The fixed seed gives the same plaintexts on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    const char* owners[] = {"A", "secret", "\xcf\xe0\xf0\xee\xeb\xfc", "a much longer owner string than the block"};
    for (const char* owner : owners) {
        BlockCipher c(owner);
        for (int round = 0; round < 50; ++round) {
            uint8_t plain[256], buf[256];
            for (auto& b : plain) b = uint8_t(rng());
            std::memcpy(buf, plain, sizeof buf);
            c.encipherBuffer(buf, sizeof buf);
            // Without this check, a cipher that did nothing would pass the round trip below.
            EXPECT_NE(0, std::memcmp(buf, plain, sizeof buf)) << owner;
            c.decipherBuffer(buf, sizeof buf);
            ASSERT_EQ(0, std::memcmp(buf, plain, sizeof buf)) << owner;
        }
    }
}

TEST(Cipher, BlocksAreEncipheredEachOnTheirOwn) {
    BlockCipher c("owner");
    uint8_t two[128] = {};
    std::memcpy(two, "qUiL", 4);
    // Offset 64 starts the second block; the zero fill makes the rest of both blocks equal too.
    std::memcpy(two + 64, "qUiL", 4);
    c.encipherBuffer(two, sizeof two);
    EXPECT_EQ(0, std::memcmp(two, two + 64, 64)) << "equal blocks give equal cipher blocks";
    // 70 bytes are one full block and six left over, at indexes 64 to 69.
    uint8_t tail[70];
    std::memset(tail, 7, sizeof tail);
    c.encipherBuffer(tail, sizeof tail);
    for (int i = 64; i < 70; ++i) EXPECT_EQ(tail[i], 7) << "an incomplete tail is left alone";
}

TEST(Cipher, WrongOwnerGivesGarbage) {
    uint8_t header[64] = {};
    std::memcpy(header + 14, "qUiL", 4);
    uint8_t orig[64];
    std::memcpy(orig, header, 64);
    BlockCipher("right").encipher(header);
    // Near misses on purpose: another case, a missing last letter, a trailing space.
    for (const char* wrong : {"Right", "righ", "right ", "wrong"}) {
        uint8_t copy[64];
        // Deciphering works in place, so each wrong owner gets a fresh copy and the header stays
        // intact for the right owner at the end.
        std::memcpy(copy, header, 64);
        BlockCipher(wrong).decipher(copy);
        EXPECT_NE(0, std::memcmp(copy + 14, "qUiL", 4)) << wrong;
        EXPECT_NE(0, std::memcmp(copy, orig, 64)) << wrong;
    }
    BlockCipher("right").decipher(header);
    EXPECT_EQ(0, std::memcmp(header, orig, 64));
}
