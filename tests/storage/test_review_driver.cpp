// Driver behaviour found wrong in review: a WATCHed PUT checks the record as
// the writer, and a dynamic INDEX is walked backwards over all its values.
#include <limits>
#include <thread>

#include "storage/table.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

// NUM LONG @0, CODE CSTRING(24) @4; keys: 1 NUM_KEY (unique), 2 DYN (dynamic INDEX).
constexpr uint16_t kCodeSize = 28;

TableDef codeLayout() {
    TableDef d;
    d.recordSize = kCodeSize;
    d.fields = {field(FieldType::Long, 0, 4, "R:NUM"), field(FieldType::CString, 4, 24, "R:CODE")};
    KeyDef num;
    num.label = "R:NUM_KEY";
    num.components = {{0, false}};
    KeyDef dyn;
    dyn.label = "R:DYN";
    dyn.attributes = key_attr::DynamicIndex | key_attr::Dup;
    d.keys = {num, dyn};
    completeDeclaredLayout(d);
    return d;
}

constexpr int kDyn = 2;

void codeRow(FileObject& f, int32_t n, const std::string& code) {
    f.record.assign(kCodeSize, 0);
    std::memcpy(f.record.data(), &n, 4);
    std::memcpy(f.record.data() + 4, code.data(), std::min<size_t>(23, code.size()));
}

}  // namespace

// A descending component over an empty CSTRING encodes as bytes 0xFF only;
// reading the index backwards from its end must still meet those entries.
TEST_F(DriverTest, DynamicIndexReadBackwardsIncludesTheHighestValues) {
    FileObject& f = file(path("CODES"));
    f.layout = codeLayout();
    call(f, op::CREATE);
    ASSERT_EQ(f.error(), 0);
    call(f, op::OPEN, num(0x42));
    ASSERT_EQ(f.error(), 0);
    const char* codes[] = {"b", "", "a", "c"};
    for (int i = 0; i < 4; ++i) {
        codeRow(f, i + 1, codes[i]);
        call(f, op::ADD);
        ASSERT_EQ(f.error(), 0);
    }
    f.pushString("-R:CODE");
    call(f, op::BUILDdyn, key(kDyn));
    ASSERT_EQ(f.error(), 0);
    // Descending: c, b, a, then the empty code last.
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{4, 1, 3, 2}));
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f, op::PREVIOUS), (std::vector<int32_t>{2, 3, 1, 4}));
    EXPECT_EQ(call(f, op::RECORDSkey, key(kDyn)), 4);
}

// Station A reads a record under WATCH while another station (a second open
// file description of the same file) has already changed it in its cache and
// waits to commit until A's reader leaves. A's PUT must see the change once
// it is the writer, and refuse with 89 instead of writing over it.
TEST_F(DriverTest, WatchedPutChecksTheRecordOnceItIsTheWriter) {
    const std::string name = path("W");
    FileObject& a = created(name);
    const uint32_t rec = add(a, 1, "original");
    call(a, op::CLOSE);
    ASSERT_EQ(a.error(), 0);
    const std::string other = path("W_LINK.QBF");
    fs::create_hard_link(name + ".QBF", other);

    FileObject& w = opened(name);
    call(w, op::STREAM);  // keeps the reading access span of the GET open
    call(w, op::WATCH);
    call(w, op::GETfileptr, ptr(rec));
    ASSERT_EQ(w.error(), 0);

    std::unique_ptr<Table> b;
    ASSERT_EQ(Table::open(other, "", open_mode::ReadWrite | open_mode::DenyNone, nullptr, false, &b), 0);
    std::vector<uint8_t> image(b->recordSize());
    ASSERT_EQ(b->get(rec, image.data()), 0);
    std::memcpy(image.data() + 4, "changed by B        ", 20);
    ASSERT_EQ(b->put(rec, image.data()), 0);  // B holds the writer byte now
    int committed = -1;
    std::thread commitB([&] { committed = b->endOperation(); });  // waits for A's reader slot

    set(w, 1, "written by A");
    call(w, op::PUT);
    const int putResult = w.error();
    commitB.join();
    ASSERT_EQ(committed, 0);
    EXPECT_EQ(putResult, err::RecordChanged);
    call(w, op::FLUSH);
    b.reset();

    FileObject& check = opened(name);
    call(check, op::GETfileptr, ptr(rec));
    ASSERT_EQ(check.error(), 0);
    EXPECT_EQ(nameOf(check), "changed by B");
}

// Whole-file COPY onto its own name must not empty the file, and a whole-file
// RENAME onto the name of another file must not destroy that file.
TEST_F(DriverTest, WholeFileCopyOntoItselfAndRenameOntoAnotherFileLoseNothing) {
    FileObject& f = created(path("ONE"));
    add(f, 1, "kept");
    call(f, op::CLOSE);
    FileObject& g = created(path("TWO"));
    add(g, 2, "also kept");
    add(g, 3, "also kept");
    call(g, op::CLOSE);

    for (const std::string& same : {path("ONE"), (dir_ / "." / "ONE").string()}) {
        FileObject& self = file(path("ONE"));
        self.pushString(same);
        call(self, op::COPY);
        EXPECT_EQ(self.error(), 0) << same;
    }

    FileObject& r = file(path("ONE"));
    r.pushString(path("TWO"));
    call(r, op::RENAME);
    EXPECT_EQ(r.error(), err::AccessDenied);

    FileObject& one = opened(path("ONE"));
    EXPECT_EQ(call(one, op::RECORDSfile), 1);
    FileObject& two = opened(path("TWO"));
    EXPECT_EQ(call(two, op::RECORDSfile), 2);
}

// SKIP backwards by the most negative count moves as far as any other count
// that passes the start (its magnitude does not fit the count's type).
TEST_F(DriverTest, SkipByTheMostNegativeCountEndsQuietlyAtTheStart) {
    FileObject& f = created(path("SK"));
    for (int i = 1; i <= 3; ++i) add(f, i, "n" + std::to_string(i));
    std::vector<int32_t> after;
    for (int64_t count : {int64_t(-1000), std::numeric_limits<int64_t>::min()}) {
        call(f, op::SETfile);
        call(f, op::SKIP, num(count));
        EXPECT_EQ(f.error(), 0);
        call(f, op::NEXT);
        ASSERT_EQ(f.error(), 0) << count;
        after.push_back(numOf(f));
    }
    EXPECT_EQ(after[0], after[1]);
}

// Property indexes name fields (positive) and MEMOs (negative); the most
// negative index names nothing and must not be negated.
TEST_F(DriverTest, PropertyOfTheMostNegativeMemoIndexNamesNothing) {
    FileObject& f = created(path("PR"));
    for (int64_t index : {int64_t(-1), int64_t(-2), std::numeric_limits<int64_t>::min()}) {
        CallArgs a;
        a.property = 31929;  // size
        a.value = index;
        call(f, op::GET_PROPERTY, a);
        EXPECT_EQ(f.error(), 0) << index;
        EXPECT_EQ(f.popString(), index == -1 ? "100" : "") << index;
    }
}
