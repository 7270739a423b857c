// Damaged files: every bit of the header flipped in turn, random bits of the
// page area flipped, the file cut at random lengths. Each damaged file is
// opened with its stored layout and read in record order, in every key order
// both ways, and record by record (fuzz/file_checks.h). Every read must give
// the record as it was or stop at a clear error (90 with an internal code,
// or a driver code for an invalid file); no crash, no endless sequence, no
// read out of bounds (the suite runs under the sanitizers in `make asan`).
//
// The format keeps no checksum of a record's bytes, so a flipped bit inside
// a stored record image can come back as a record with that bit changed;
// such reads are counted and printed, not failed. Damage that makes a read
// return another record, or a record out of nowhere, is counted apart.
//
// Scale: NORVALA_DAMAGE_BITS random page bits (default 600; `make crash`
// runs 100000), NORVALA_DAMAGE_CUTS truncations (default 100; 2000); under
// the sanitizers 120 bits, 40 cuts and every 7th header bit
// (NORVALA_DAMAGE_HEADER_STRIDE).
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <random>

#include "fuzz/file_checks.h"
#include "support_workload.h"

using namespace reliability;
namespace fuzz = norvala::fuzz;

namespace {

const std::string kRoot = "/r";

// A table of some hundred records with memos over several levels of pages.
const Bytes& soundFile() {
    static Bytes image = [] {
        FaultFileSystem fs;
        setDriverFileSystem(&fs);
        createTables(kRoot);
        std::mt19937 rng(99);
        for (int32_t n = 1; n <= 160; ++n) {
            Unit u;
            u.kind = Unit::Add;
            u.table = Acc;
            u.num = n;
            u.amount = int32_t(rng() % 500);
            u.name = "Name" + std::to_string(rng() % 1000);
            u.memoLength = rng() % 4 == 0 ? 200 + rng() % 2000 : rng() % 60;
            runUnit(kRoot, u);
        }
        for (int32_t n = 3; n <= 160; n += 7) {
            Unit u;
            u.kind = Unit::Delete;
            u.table = Acc;
            u.num = n;
            runUnit(kRoot, u);
        }
        setDriverFileSystem(nullptr);
        return fs.contents(tableFile(kRoot, Acc));
    }();
    return image;
}

struct Tally {
    long right = 0, clearError = 0, flippedRecord = 0, otherRecord = 0, problems = 0;
    std::map<std::string, long> codes;
    long total() const { return right + clearError + flippedRecord + otherRecord + problems; }
};

// Reads the damaged image and judges every read against the sound one.
void judge(const Bytes& damaged, const fuzz::ScanResult& truth, Tally& t, const std::string& what) {
    FaultFileSystem fs;
    const std::string name = "/x/ACC.QBF";
    fs.setContents(name, damaged);
    const fuzz::ScanResult r = fuzz::scanTable(fs, name, false);
    if (!r.problem.empty()) {
        if (++t.problems <= 20) ADD_FAILURE() << what << ": " << r.problem;
        return;
    }
    std::map<uint32_t, const fuzz::ScanRead*> byNumber;
    for (const auto& s : truth.reads) byNumber[s.recno] = &s;
    bool flipped = false, other = false;
    for (const auto& read : r.reads) {
        auto it = byNumber.find(read.recno);
        if (it == byNumber.end()) {
            other = true;
            continue;
        }
        if (*it->second == read) continue;
        // One changed bit in the image or a memo of the right record.
        size_t diff = 0;
        const std::string a = read.image + read.memos, b = it->second->image + it->second->memos;
        if (a.size() == b.size())
            for (size_t i = 0; i < a.size(); ++i) diff += __builtin_popcount(uint8_t(a[i] ^ b[i]));
        (diff <= 1 && a.size() == b.size() ? flipped : other) = true;
    }
    if (r.error == 0 && !other && !flipped && r.reads.size() != truth.reads.size()) other = true;
    if (other) {
        ++t.otherRecord;
    } else if (flipped) {
        ++t.flippedRecord;
    } else if (r.error) {
        ++t.clearError;
        t.codes[std::to_string(r.error) + (r.fileErrorCode.empty() ? "" : "/" + r.fileErrorCode)]++;
    } else {
        ++t.right;
    }
}

void print(const char* what, const Tally& t) {
    std::string codes;
    for (const auto& [c, n] : t.codes) codes += " " + c + ":" + std::to_string(n);
    std::printf("%s: %ld files, %ld read right, %ld stopped at a clear error, %ld gave a record with the flipped bit, "
                "%ld gave other records; errors%s\n",
                what, t.total(), t.right, t.clearError, t.flippedRecord, t.otherRecord, codes.c_str());
}

class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        FaultFileSystem fs;
        fs.setContents("/x/ACC.QBF", soundFile());
        truth_ = fuzz::scanTable(fs, "/x/ACC.QBF", false);
        ASSERT_EQ(truth_.problem, "");
        ASSERT_EQ(truth_.error, 0);
        ASSERT_GT(truth_.reads.size(), 500u);
        ASSERT_GT(soundFile().size(), 20000u);
    }
    fuzz::ScanResult truth_;
};

}  // namespace

TEST_F(Damage, EveryBitOfTheHeader) {
    const size_t stride = size_t(std::max(1L, scale("NORVALA_DAMAGE_HEADER_STRIDE", 1, 7)));
    Tally t;
    for (size_t bit = 0; bit < 512 * 8; bit += stride) {
        Bytes d = soundFile();
        d[bit / 8] = char(uint8_t(d[bit / 8]) ^ (1u << (bit % 8)));
        judge(d, truth_, t, "header bit " + std::to_string(bit));
    }
    print("header", t);
    // A header names pages, not record bytes: no flipped record can come of it.
    EXPECT_EQ(t.flippedRecord, 0);
    EXPECT_GT(t.clearError, 0);
    std::printf("%ld passed, %ld failed\n", t.total() - t.problems - t.otherRecord, t.problems + t.otherRecord);
    EXPECT_EQ(t.problems, 0);
    EXPECT_EQ(t.otherRecord, 0);
}

TEST_F(Damage, RandomBitsOfThePages) {
    const long bits = scale("NORVALA_DAMAGE_BITS", 600, 120);
    std::mt19937_64 rng(2027);
    const Bytes& sound = soundFile();
    Tally t;
    for (long i = 0; i < bits; ++i) {
        const size_t bit = 512 * 8 + rng() % ((sound.size() - 512) * 8);
        Bytes d = sound;
        d[bit / 8] = char(uint8_t(d[bit / 8]) ^ (1u << (bit % 8)));
        judge(d, truth_, t, "page bit " + std::to_string(bit));
    }
    print("page bits", t);
    std::printf("%ld passed, %ld failed\n", t.total() - t.problems, t.problems);
    EXPECT_GT(t.clearError, 0);
    EXPECT_EQ(t.problems, 0);
}

TEST_F(Damage, TruncatedAtRandomLengths) {
    const long cuts = scale("NORVALA_DAMAGE_CUTS", 100, 40);
    std::mt19937_64 rng(2028);
    const Bytes& sound = soundFile();
    Tally t;
    for (long i = 0; i < cuts; ++i) {
        const size_t len = i == 0 ? 0 : i == 1 ? 511 : rng() % sound.size();
        judge(sound.substr(0, len), truth_, t, "cut at " + std::to_string(len));
    }
    print("truncation", t);
    std::printf("%ld passed, %ld failed\n", t.total() - t.problems - t.otherRecord - t.flippedRecord,
                t.problems + t.otherRecord + t.flippedRecord);
    EXPECT_EQ(t.problems, 0);
    EXPECT_EQ(t.otherRecord, 0);
    EXPECT_EQ(t.flippedRecord, 0);
}

// Two bits of the sound file's root page (an index page) that once made
// walks by find-next endless: one sent the memo read of a record round for
// ever (its chunk list grew until memory ran out), the other a record
// sequence. Both now end in error 90. The bits are counted from the root
// page's own offset, so that where the commit places it does not matter.
TEST_F(Damage, AFlippedBitInAPageNeverMakesAReadEndless) {
    const Bytes& sound = soundFile();
    ASSERT_GE(sound.size(), 512u);
    const auto* h = reinterpret_cast<const uint8_t*>(sound.data());
    const int32_t root = int32_t(uint32_t(h[28]) | uint32_t(h[29]) << 8 | uint32_t(h[30]) << 16 | uint32_t(h[31]) << 24);
    const size_t rootBit = (512 + size_t(root) * 256) * 8;
    ASSERT_EQ(sound[rootBit / 8 + 12], 1) << "the root is an index page of level 1";
    for (size_t bit : {rootBit + 269 * 8 + 0, rootBit + 189 * 8 + 1}) {
        Tally t;
        Bytes d = sound;
        d[bit / 8] = char(uint8_t(d[bit / 8]) ^ (1u << (bit % 8)));
        judge(d, truth_, t, "page bit " + std::to_string(bit));
        EXPECT_EQ(t.problems, 0) << bit;
        EXPECT_EQ(t.clearError, 1) << bit;
    }
}
