// Replays the fuzz seed corpus through the decoders' property checks, so
// every input that ever troubled them stays covered by the normal tests.
#include <gtest/gtest.h>

#include "fuzz/codec_checks.h"
#include "fuzz/corpus.h"
#include "storage/page_codec.h"

using norvala::fuzz::corpusDir;
using norvala::fuzz::readCorpus;

namespace {

const uint8_t* u8(const std::string& s) { return norvala::fuzz::bytesOf(s); }

}  // namespace

TEST(CodecReplay, RunLengthCorpus) {
    const auto corpus = readCorpus("rle");
    // With no inputs the loop would check nothing and only the counts at the end would fail;
    // stopping here prints the directory that was searched.
    ASSERT_FALSE(corpus.empty()) << corpusDir("rle");
    int decoded = 0, rejected = 0;
    for (const auto& [name, data] : corpus) {
        EXPECT_EQ(norvala::fuzz::checkRunLength(u8(data), data.size()), "") << name;
        // Shorter inputs still went through the property check; they just lack the length prefix
        // needed for counting.
        if (data.size() < 2) continue;
        norvala::storage::Bytes out;
        // The prefix is little-endian: bytes 0x34 0x12 give 0x1234. The body starts right after
        // it, at offset 2.
        const size_t fullLen = u8(data)[0] | size_t(u8(data)[1]) << 8;
        (norvala::storage::decompressBody(u8(data) + 2, data.size() - 2, fullLen, out) == 0 ? decoded : rejected)++;
    }
    EXPECT_GT(decoded, 0) << "the corpus holds sound inputs";
    EXPECT_GT(rejected, 0) << "and damaged ones";
}

TEST(CodecReplay, PageBodyCorpus) {
    const auto corpus = readCorpus("page_body");
    ASSERT_FALSE(corpus.empty()) << corpusDir("page_body");
    int decoded = 0, rejected = 0;
    for (const auto& [name, data] : corpus) {
        EXPECT_EQ(norvala::fuzz::checkPageBody(u8(data), data.size()), "") << name;
        if (data.size() < 2) continue;
        std::vector<norvala::storage::Entry> entries;
        // Same two-byte prefix as in the run-length corpus, but here it is the number of entries,
        // not the unpacked length.
        const size_t count = u8(data)[0] | size_t(u8(data)[1]) << 8;
        (norvala::storage::decodeBody(u8(data) + 2, data.size() - 2, count, entries) == 0 ? decoded : rejected)++;
    }
    // Both outcomes must occur, or the corpus would exercise just one path of the decoder.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(rejected, 0);
}
