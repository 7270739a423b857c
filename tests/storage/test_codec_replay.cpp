// Replays the fuzz seed corpus through the decoders' property checks, so
// every input that ever troubled them stays covered by the normal tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/codec_checks.h"
#include "storage/page_codec.h"

namespace fs = std::filesystem;

namespace {

// The corpus lives in the source tree next to the fuzz targets.
fs::path corpusDir(const char* target) {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / target;
}

std::vector<std::pair<std::string, std::string>> readCorpus(const char* target) {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path dir = corpusDir(target);
    if (!fs::is_directory(dir)) return out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return out;
}

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(CodecReplay, RunLengthCorpus) {
    const auto corpus = readCorpus("rle");
    ASSERT_FALSE(corpus.empty()) << corpusDir("rle");
    int decoded = 0, rejected = 0;
    for (const auto& [name, data] : corpus) {
        EXPECT_EQ(norvala::fuzz::checkRunLength(u8(data), data.size()), "") << name;
        if (data.size() < 2) continue;
        norvala::storage::Bytes out;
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
        const size_t count = u8(data)[0] | size_t(u8(data)[1]) << 8;
        (norvala::storage::decodeBody(u8(data) + 2, data.size() - 2, count, entries) == 0 ? decoded : rejected)++;
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(rejected, 0);
}
