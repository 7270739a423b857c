// qbf check on a table whose INDEX is not rebuilt yet: entries of records
// at or past the key's rebuild point may be stale and are no damage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "storage/definition.h"
#include "storage/driver.h"
#include "storage/errors.h"
#include "tools/qbf/qbf_commands.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

// NUM LONG @0, NAME STRING(8) @4; keys NUM_KEY (unique), BY_NAME (INDEX, DUP).
TableDef indexLayout() {
    TableDef d;
    d.recordSize = 12;
    FieldDef num;
    num.type = FieldType::Long;
    num.offset = 0;
    num.size = 4;
    num.label = "X:NUM";
    num.depth = 1;
    FieldDef name;
    name.type = FieldType::String;
    name.offset = 4;
    name.size = 8;
    name.elementLength = 8;
    name.label = "X:NAME";
    name.depth = 1;
    d.fields = {num, name};
    KeyDef numKey;
    numKey.label = "X:NUM_KEY";
    numKey.components = {{0, false}};
    KeyDef byName;
    byName.label = "X:BY_NAME";
    byName.attributes = key_attr::Index | key_attr::Dup;
    byName.components = {{1, false}};
    d.keys = {numKey, byName};
    completeDeclaredLayout(d);
    return d;
}

void row(FileObject& f, int32_t n, const char* name) {
    f.record.assign(12, ' ');
    std::memcpy(f.record.data(), &n, 4);
    std::memcpy(f.record.data() + 4, name, std::min<size_t>(8, std::strlen(name)));
}

}  // namespace

TEST(ReviewQbf, CheckAcceptsStaleEntriesOfAnIndexAwaitingItsBuild) {
    const fs::path dir = fs::temp_directory_path() / ("norvala_review_qbf_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = (dir / "IDX").string();
    {
        FileObject f;
        f.name = name;
        f.attributes = file_attr::Create;
        f.layout = indexLayout();
        driverCall(op::CREATE, f);
        ASSERT_EQ(f.error(), 0);
        CallArgs open;
        open.value = 0x42;
        driverCall(op::OPEN, f, open);
        ASSERT_EQ(f.error(), 0);
        const char* names[] = {"cat", "amy", "bob"};
        for (int i = 0; i < 3; ++i) {
            row(f, i + 1, names[i]);
            driverCall(op::ADD, f);
            ASSERT_EQ(f.error(), 0);
        }
        CallArgs byName;
        byName.key = 2;
        driverCall(op::BUILDkey, f, byName);
        ASSERT_EQ(f.error(), 0);
        // The INDEX is not kept up to date: a change and a delete leave
        // its entries for the next BUILD.
        row(f, 1, "");
        CallArgs first;
        first.key = 1;
        driverCall(op::GETfilekey, f, first);
        ASSERT_EQ(f.error(), 0);
        std::memcpy(f.record.data() + 4, "zed     ", 8);
        driverCall(op::PUT, f);
        ASSERT_EQ(f.error(), 0);
        row(f, 2, "");
        driverCall(op::GETfilekey, f, first);
        ASSERT_EQ(f.error(), 0);
        driverCall(op::DELETE, f);
        ASSERT_EQ(f.error(), 0);
        driverCall(op::CLOSE, f);
    }
    std::ostringstream out, err;
    EXPECT_EQ(norvala::qbf::run({"check", name}, out, err), 0) << out.str() << err.str();

    // Once built, the index is complete again and the check still passes.
    EXPECT_EQ(norvala::qbf::run({"build", name}, out, err), 0) << err.str();
    std::ostringstream out2, err2;
    EXPECT_EQ(norvala::qbf::run({"check", name}, out2, err2), 0) << out2.str() << err2.str();
    {
        FileObject f;
        f.name = name;
        CallArgs open;
        open.value = 0x42;
        driverCall(op::OPEN, f, open);
        ASSERT_EQ(f.error(), 0);
        CallArgs byName;
        byName.key = 2;
        EXPECT_EQ(driverCall(op::RECORDSkey, f, byName), 2);
        driverCall(op::SETkey, f, byName);
        std::vector<int32_t> order;
        for (driverCall(op::NEXT, f); f.error() == 0; driverCall(op::NEXT, f)) {
            int32_t n = 0;
            std::memcpy(&n, f.record.data(), 4);
            order.push_back(n);
        }
        EXPECT_EQ(order, (std::vector<int32_t>{3, 1}));  // bob, zed
        driverCall(op::CLOSE, f);
    }
    fs::remove_all(dir);
}
