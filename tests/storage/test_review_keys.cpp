// BUILD faults found in review: a BUILD that fails part way must not leave a
// key that claims to be complete while its entries are gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/definition.h"
#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/keys.h"
#include "storage/table.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;

namespace {

namespace fs = std::filesystem;

// NUM LONG @0, NAME STRING(8) @4; keys NUM_KEY (unique), NAME_KEY (DUP).
TableDef twoKeys() {
    TableDef d;
    d.recordSize = 12;
    FieldDef num;
    num.type = FieldType::Long;
    num.size = 4;
    num.label = "B:NUM";
    num.depth = 1;
    FieldDef name;
    name.type = FieldType::String;
    name.offset = 4;
    name.size = 8;
    name.elementLength = 8;
    name.label = "B:NAME";
    name.depth = 1;
    d.fields = {num, name};
    KeyDef numKey;
    numKey.label = "B:NUM_KEY";
    numKey.components = {{0, false}};
    KeyDef nameKey;
    nameKey.label = "B:NAME_KEY";
    nameKey.attributes = key_attr::Dup;
    nameKey.components = {{1, false}};
    d.keys = {numKey, nameKey};
    completeDeclaredLayout(d);
    return d;
}

std::vector<uint8_t> row(int32_t n) {
    std::vector<uint8_t> img(12, ' ');
    std::memcpy(img.data(), &n, 4);
    const std::string name = "N" + std::to_string(n % 7);
    std::memcpy(img.data() + 4, name.data(), name.size());
    return img;
}

class ReviewKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("review_keys");
        dir_ = tmp_->path();
        name_ = (dir_ / "B").string();
        ASSERT_EQ(Table::create(name_, "", twoKeys(), false), 0);
        ASSERT_EQ(Table::open(name_, "", open_mode::ReadWrite | open_mode::DenyAll, nullptr, false, &t_), 0);
        for (int32_t i = 1; i <= 300; ++i) {
            ASSERT_EQ(t_->add(row(i).data(), nullptr), 0);
            ASSERT_EQ(t_->endOperation(), 0);
        }
    }
    void TearDown() override {
        t_.reset();
        tmp_.reset();
    }

    // Every record can be found by each key; the counts say 300.
    void expectComplete() {
        for (size_t k = 0; k < 2; ++k) {
            uint32_t n = 0;
            ASSERT_EQ(t_->keyCount(k, &n), 0);
            EXPECT_EQ(n, 300u) << "key " << k;
        }
        for (int32_t i = 1; i <= 300; i += 37) {
            uint32_t rec = 0;
            EXPECT_EQ(t_->findByKey(0, row(i).data(), &rec), 0) << i;
        }
        t_->endOperation();
    }

    std::string name_;
    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::unique_ptr<Table> t_;
};

}  // namespace

// The sort of a full BUILD fails after the key's old entries were deleted:
// the key must then need a rebuild, and the next BUILD (without full build)
// must bring it back complete.
TEST_F(ReviewKeysTest, FailedFullBuildLeavesTheKeyToBeRebuilt) {
    expectComplete();
    FaultFileSystem sortFs;
    FaultFileSystem::Fault fault;
    fault.persistent = true;
    fault.error = ENOSPC;
    sortFs.addFault(fault);
    BuildOptions o;
    o.fullBuild = true;
    o.tempFileSystem = &sortFs;
    o.tempDir = "sorttmp";
    o.sortLimits.maxBytes = 100;
    o.sortLimits.memoryStreamLimit = 64;
    EXPECT_NE(buildKey(t_->file(), t_->scope(), 0, o), 0);
    t_->endOperation();

    Counter c;
    ASSERT_EQ(readCounter(t_->file(), t_->number(), 0, &c), 0);
    t_->endOperation();
    EXPECT_NE(c.second, 0u) << "the key claims to be complete";

    BuildOptions again;
    ASSERT_EQ(buildKey(t_->file(), t_->scope(), 0, again), 0);
    t_->endOperation();
    expectComplete();
}
