#include "storage/table_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/errors.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

struct SplitCase {
    const char* given;
    const char* file;
    const char* table;
    const char* full;
};

class TableNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("table_name");
        dir_ = tmp_->path();
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { tmp_.reset(); }
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    fs::path dir_;
};

}  // namespace

TEST(TableNameSplit, TableOfCases) {
    const SplitCase cases[] = {
        {"KARTA", "KARTA.QBF", "UNNAMED", "KARTA.QBF"},
        {"karta.dat", "karta.dat", "UNNAMED", "karta.dat"},
        {"PEOPLE\\!staff", "PEOPLE.QBF", "STAFF", "PEOPLE.QBF\\!STAFF"},
        {"data/people.qbf\\!Staff", "data/people.qbf", "STAFF", "data/people.qbf\\!STAFF"},
        {"a.b/people\\!x", "a.b/people.QBF", "X", "a.b/people.QBF\\!X"},
        // Only the first separator splits; the rest belongs to the table name.
        {"F\\!one\\!two", "F.QBF", "ONE\\!TWO", "F.QBF\\!ONE\\!TWO"},
        // A separator with nothing after it leaves the table unnamed.
        {"F\\!", "F.QBF", "UNNAMED", "F.QBF"},
        {"F\\!unnamed", "F.QBF", "UNNAMED", "F.QBF"},
        // Cyrillic letters of code page 1251 are upper-cased as well.
        {"F\\!\xEA\xE0\xF0\xF2\xE0", "F.QBF", "\xCA\xC0\xD0\xD2\xC0", "F.QBF\\!\xCA\xC0\xD0\xD2\xC0"},
        {"F.QBF  \\!  t  ", "F.QBF", "T", "F.QBF\\!T"},
        {"name.", "name.", "UNNAMED", "name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        TableName n;
        ASSERT_EQ(splitTableName(c.given, n), err::Ok);
        EXPECT_EQ(n.file, c.file);
        EXPECT_EQ(n.table, c.table);
        EXPECT_EQ(n.fullName(), c.full);
    }
}

TEST(TableNameSplit, InvalidNames) {
    const std::string tooLong = "F\\!" + std::string(kMaxTableNameLength + 1, 'A');
    for (const std::string& given : {std::string(""), std::string("\\!T"), std::string("   "), tooLong,
                                    std::string("F\\!a\0b", 6)}) {
        TableName n;
        EXPECT_EQ(splitTableName(given, n), err::InvalidFilename) << given;
    }
}

TEST_F(TableNameTest, SeparatorAfterExistingDirectoryStaysInPath) {
    // "<dir>/sub\!..." : "<dir>/sub" is a directory, so the separator is part
    // of the path and the table name is searched for after it.
    std::string sub = (dir_ / "sub").string();
    TableName n;
    ASSERT_EQ(splitTableName(sub + "\\!file\\!tab", n), err::Ok);
    EXPECT_EQ(n.file, sub + "\\!file.QBF");
    EXPECT_EQ(n.table, "TAB");

    ASSERT_EQ(splitTableName(sub + "\\!file", n), err::Ok);
    EXPECT_EQ(n.file, sub + "\\!file.QBF");
    EXPECT_EQ(n.table, "UNNAMED");

    // A part that is not an existing directory splits at once.
    std::string missing = (dir_ / "nosuch").string();
    ASSERT_EQ(splitTableName(missing + "\\!file\\!tab", n), err::Ok);
    EXPECT_EQ(n.file, missing + ".QBF");
    EXPECT_EQ(n.table, "FILE\\!TAB");
}

TEST(TableNameKey, KindThenName) {
    Bytes k = tableNameKey("STAFF");
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(k[0]), 0xFE);
    EXPECT_EQ(k.substr(1), "STAFF");
}

TEST(TableNameComplete, ExtensionOnlyInLastComponent) {
    EXPECT_EQ(completeFileName("x.d/y"), "x.d/y.QBF");
    EXPECT_EQ(completeFileName("x.d/y.z"), "x.d/y.z");
    EXPECT_EQ(completeFileName("dir/"), "dir/");
}
