// Replays the seed corpus of the definition-stream and whole-file fuzz
// targets through their property checks (fuzz/file_checks.h), so every input
// that ever troubled them stays covered by the normal tests. The seeds are
// files of this suite's workload and of the dictionary (definition streams
// of its files, an empty card table), some of them cut, flipped or caught
// with a commit pending.
#include <gtest/gtest.h>

#include "fuzz/corpus.h"
#include "fuzz/file_checks.h"

using norvala::fuzz::corpusDir;
using norvala::fuzz::readCorpus;

namespace {

const uint8_t* u8(const std::string& s) { return norvala::fuzz::bytesOf(s); }

}  // namespace

TEST(FuzzReplay, DefinitionStreamCorpus) {
    const auto corpus = readCorpus("definition");
    ASSERT_FALSE(corpus.empty()) << corpusDir("definition");
    int decoded = 0, rejected = 0, failed = 0;
    for (const auto& [name, data] : corpus) {
        const std::string problem = norvala::fuzz::checkDefinitionStream(u8(data), data.size());
        EXPECT_EQ(problem, "") << name;
        failed += !problem.empty();
        norvala::storage::TableDef def;
        (norvala::storage::decodeDefinition(data, def) == 0 ? decoded : rejected)++;
    }
    std::printf("%d passed, %d failed (%d decoded, %d rejected)\n", int(corpus.size()) - failed, failed, decoded,
                rejected);
    EXPECT_GT(decoded, 0) << "the corpus holds sound streams";
    EXPECT_GT(rejected, 0) << "and damaged ones";
}

TEST(FuzzReplay, FileCorpus) {
    const auto corpus = readCorpus("file");
    ASSERT_FALSE(corpus.empty()) << corpusDir("file");
    int read = 0, refused = 0, failed = 0;
    for (const auto& [name, data] : corpus) {
        norvala::storage::FaultFileSystem fs;
        fs.setContents("/c/T.QBF", data);
        const norvala::fuzz::ScanResult r = norvala::fuzz::scanTable(fs, "/c/T.QBF", false);
        EXPECT_EQ(r.problem, "") << name;
        (r.error == 0 ? read : refused)++;
        const std::string changed = norvala::fuzz::checkFile(u8(data), data.size());
        EXPECT_EQ(changed, "") << name;
        failed += !(r.problem.empty() && changed.empty());
    }
    std::printf("%d passed, %d failed (%d read through, %d stopped at a clear error)\n", int(corpus.size()) - failed,
                failed, read, refused);
    EXPECT_GT(read, 0) << "the corpus holds sound files";
    EXPECT_GT(refused, 0) << "and damaged ones";
}
