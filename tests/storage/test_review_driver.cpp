// Driver behaviour found wrong in review: a WATCHed PUT checks the record as
// the writer.
#include <thread>

#include "storage/table.h"
#include "test_driver_fixture.h"

using namespace driver_test;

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
