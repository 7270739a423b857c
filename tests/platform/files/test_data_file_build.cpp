// BUILD of a dynamic INDEX through a data file: with a filter expression
// only the records it holds for get an entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/data_file.h"
#include "platform/files/globals.h"
#include "storage/definition.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
namespace st = norvala::storage;

// T: NUM LONG @0, NAME STRING(10) @4, DEPT LONG @14;
// keys: 1 NUM_KEY, 2 DYN (a dynamic INDEX).
constexpr uint16_t kSize = 18;
constexpr int kDyn = 2;

st::FieldDef field(st::FieldType t, uint16_t off, uint16_t size, const char* label) {
    st::FieldDef f;
    f.type = t;
    f.offset = off;
    f.size = size;
    f.label = label;
    f.depth = 1;
    if (st::isTextFieldType(t)) f.elementLength = size;
    return f;
}

// DYN declares no components: its order is given with each buildIndex call, such as "+T:NAME" or
// "-T:NUM". NUM_KEY's component refers to field 0, T:NUM.
st::TableDef layout() {
    st::TableDef d;
    d.recordSize = kSize;
    d.fields = {field(st::FieldType::Long, 0, 4, "T:NUM"), field(st::FieldType::String, 4, 10, "T:NAME"),
                field(st::FieldType::Long, 14, 4, "T:DEPT")};
    st::KeyDef num;
    num.label = "T:NUM_KEY";
    num.components = {{0, false}};
    st::KeyDef dyn;
    dyn.label = "T:DYN";
    dyn.attributes = st::key_attr::DynamicIndex | st::key_attr::Dup;
    d.keys = {num, dyn};
    // Runs last, when the record size, the fields and the keys are all filled in.
    st::completeDeclaredLayout(d);
    return d;
}

// Gives each test its own new file T.QBF with six records. The directory name holds the process id
// and the test's name, so test processes running side by side don't share a file.
class DataFileBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("norvala_datafile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The program variables outlive a test within the process; a numg left over from another
        // one would change what a filter on it lets through.
        globals::resetProgramVariables();
        file_ = std::make_unique<files::DataFile>((dir_ / "T.QBF").string(), layout(), st::file_attr::Create);
        ASSERT_EQ(file_->create(), 0);
        ASSERT_EQ(file_->open(st::access_mode::ReadWrite | st::access_mode::DenyNone), 0);
        // Neither NUM nor the order of adding follows the names. By name the records run Ash 2,
        // Birch 5, Elm 3, Fir 1, Oak 4, Skip 6, so a walk in name order can't be mistaken for one
        // in the order of adding.
        const struct {
            int32_t num;
            const char* name;
            int32_t dept;
        } rows[] = {{1, "Fir", 10}, {2, "Ash", 20}, {3, "Elm", 10}, {4, "Oak", 20}, {5, "Birch", 10}, {6, "Skip", 10}};
        for (const auto& r : rows) {
            uint8_t* b = file_->buffer();
            std::memset(b, 0, kSize);
            std::memcpy(b, &r.num, 4);
            // The STRING field is padded with spaces and has no terminating zero, so a name may
            // take at most 10 bytes.
            std::memset(b + 4, ' ', 10);
            std::memcpy(b + 4, r.name, std::strlen(r.name));
            std::memcpy(b + 14, &r.dept, 4);
            ASSERT_EQ(file_->add(), 0) << r.num;
        }
    }
    void TearDown() override {
        // The data file object goes first, before the directory that holds its file is deleted.
        file_.reset();
        globals::resetProgramVariables();
        fs::remove_all(dir_);
    }
    // The NUM of every record in the order of the dynamic INDEX.
    std::vector<int32_t> inIndexOrder() {
        std::vector<int32_t> out;
        EXPECT_EQ(file_->setKey(kDyn), 0);
        while (file_->next() == 0) {
            int32_t n = 0;
            std::memcpy(&n, file_->buffer(), 4);
            out.push_back(n);
        }
        // The loop above stops at any non-zero result; this tells the plain end of the index from
        // a real failure.
        EXPECT_EQ(file_->error(), st::err::RecordNotAvailable);
        return out;
    }

    fs::path dir_;
    std::unique_ptr<files::DataFile> file_;
};

TEST_F(DataFileBuildTest, FilteredBuildIndexesOnlyTheMatchingRecords) {
    struct Case {
        const char* filter;
        std::vector<int32_t> expected;  // in name order
    };
    const Case cases[] = {
        {"", {2, 5, 3, 1, 4, 6}},
        {"T:DEPT = 10 AND T:NAME <> 'Skip'", {5, 3, 1}},
        {"(t:num > 3) or (t:name = 'Ash')", {2, 5, 4, 6}},
        {"T:NUM > 100", {}},
    };
    // The cases build the same index one after another, so each build must replace the entries of
    // the one before. In the third case NUM > 3 gives 4, 5 and 6 and the name adds 2, which in
    // name order is 2, 5, 4, 6. The last case must leave the index empty, though the build itself
    // succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_EQ(file_->buildIndex(kDyn, "+T:NAME", c.filter), 0);
        EXPECT_EQ(inIndexOrder(), c.expected);
        EXPECT_EQ(file_->keyRecords(kDyn), int64_t(c.expected.size()));
    }
}

TEST_F(DataFileBuildTest, FilterSeesTheProgramVariablesAtBuildTime) {
    globals::numg.set(20);
    // DEPT 20 belongs to records 2 and 4; the minus sign sorts NUM downwards, hence 4, 2.
    ASSERT_EQ(file_->buildIndex(kDyn, "-T:NUM", "T:DEPT = numg"), 0);
    EXPECT_EQ(inIndexOrder(), (std::vector<int32_t>{4, 2}));
    // The same expression again, with another value: built anew.
    globals::numg.set(10);
    ASSERT_EQ(file_->buildIndex(kDyn, "-T:NUM", "T:DEPT = numg"), 0);
    EXPECT_EQ(inIndexOrder(), (std::vector<int32_t>{6, 5, 3, 1}));
}

}  // namespace
