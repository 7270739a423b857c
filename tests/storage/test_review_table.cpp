// Table layer behaviour found wrong in review.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "storage/definition.h"
#include "storage/errors.h"
#include "storage/table.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;

namespace {

namespace fs = std::filesystem;

class ReviewTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("review_table");
        dir_ = tmp_->path();
    }
    void TearDown() override { tmp_.reset(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
};

// A record of n one-byte fields with long names, so that its definition
// stream needs many 512-byte chunks.
TableDef wideLayout(uint16_t n) {
    TableDef d;
    d.recordSize = n;
    for (uint16_t i = 0; i < n; ++i) {
        FieldDef f;
        f.type = FieldType::Byte;
        f.offset = i;
        f.size = 1;
        f.depth = 1;
        f.label = "WIDE:FIELD_WITH_A_LONG_NAME_" + std::to_string(i);
        d.fields.push_back(f);
    }
    KeyDef k;
    k.label = "WIDE:FIRST_KEY";
    k.components = {{0, false}};
    d.keys = {k};
    completeDeclaredLayout(d);
    return d;
}

}  // namespace

// Chunk numbers are little-endian in their keys, so from chunk 256 on the
// key order is not the chunk order: the definition is still read whole.
TEST_F(ReviewTableTest, DefinitionOfMoreThan256ChunksIsReadWhole) {
    const TableDef wide = wideLayout(4000);
    ASSERT_GT(encodeDefinition(wide).size(), 300 * kDefinitionChunkSize);
    const std::string name = path("WIDE");
    ASSERT_EQ(Table::create(name, "", wide, false), 0);
    const uint32_t rw = open_mode::ReadWrite | open_mode::DenyNone;
    {
        std::unique_ptr<Table> t;
        ASSERT_EQ(Table::open(name, "", rw, &wide, false, &t), 0);
        EXPECT_EQ(t->def().fields.size(), 4000u);
    }
    {
        std::unique_ptr<Table> t;
        ASSERT_EQ(Table::open(name, "", rw, nullptr, false, &t), 0);
        ASSERT_EQ(t->def().fields.size(), 4000u);
        EXPECT_EQ(t->def().fields[3999].name, "WIDE:FIELD_WITH_A_LONG_NAME_3999");
    }
}
