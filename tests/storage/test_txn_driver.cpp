// Transactions through the driver's entry point: LOGOUT, COMMIT, ROLLBACK,
// control files, and the limit of 100 control files.
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

class TxnDriverTest : public DriverTest {
protected:
    void TearDown() override {
        FileObject any;
        driverCall(op::ROLLBACK, any);  // never leave a transaction behind
        DriverTest::TearDown();
    }
    int32_t count(const std::string& name) {
        FileObject& f = opened(name);
        int32_t n = call(f, op::RECORDSfile);
        call(f, op::CLOSE);
        return n;
    }
};

}  // namespace

TEST_F(TxnDriverTest, ThreeTablesOfOneFileCommitWithoutControlFiles) {
    FileObject& a = created(path("ONE\\!A"));
    FileObject& b = created(path("ONE\\!B"));
    FileObject& c = created(path("ONE\\!C"));
    for (FileObject* f : {&a, &b, &c}) {
        call(*f, op::LOGOUT);
        ASSERT_EQ(f->error(), 0);
        EXPECT_TRUE(f->has(file_state::Logout));
    }
    add(a, 1, "a");
    add(b, 2, "b");
    add(c, 3, "c");
    call(a, op::COMMIT);
    EXPECT_EQ(a.error(), 0);
    EXPECT_FALSE(a.has(file_state::Logout));
    EXPECT_FALSE(fs::exists(path("quillbay.tcf")));
    for (FileObject* f : {&a, &b, &c}) call(*f, op::CLOSE);
    EXPECT_EQ(count(path("ONE\\!A")), 1);
    EXPECT_EQ(count(path("ONE\\!B")), 1);
    EXPECT_EQ(count(path("ONE\\!C")), 1);
}

TEST_F(TxnDriverTest, TwoFilesInOneDirectoryUseOneControlFileThere) {
    FileObject& a = created(path("A"));
    FileObject& b = created(path("B"));
    call(a, op::LOGOUT);
    call(b, op::LOGOUT);
    add(a, 1, "a");
    add(b, 1, "b");
    call(b, op::COMMIT);
    EXPECT_EQ(b.error(), 0);
    EXPECT_TRUE(fs::exists(path("quillbay.tcf")));
    call(a, op::CLOSE);
    call(b, op::CLOSE);
    EXPECT_EQ(count(path("A")), 1);
    EXPECT_EQ(count(path("B")), 1);
}

TEST_F(TxnDriverTest, TwoDirectoriesUseOneControlFileInEach) {
    fs::create_directories(dir_ / "one");
    fs::create_directories(dir_ / "two");
    FileObject& a = created(path("one/A"));
    FileObject& b = created(path("two/B"));
    call(a, op::LOGOUT);
    call(b, op::LOGOUT);
    add(a, 1, "a");
    add(b, 1, "b");
    call(a, op::COMMIT);
    EXPECT_EQ(a.error(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "one" / "quillbay.tcf"));
    EXPECT_TRUE(fs::exists(dir_ / "two" / "quillbay.tcf"));
    EXPECT_FALSE(fs::exists(path("quillbay.tcf")));
    call(a, op::CLOSE);
    call(b, op::CLOSE);
    EXPECT_EQ(count(path("one/A")), 1);
    EXPECT_EQ(count(path("two/B")), 1);
}

TEST_F(TxnDriverTest, ExplicitControlFile) {
    FileObject& a = created(path("A"));
    FileObject& b = created(path("B"));
    a.pushString("TCF=" + path("mine.tcf"));
    call(a, op::SEND);
    a.popString();
    call(a, op::LOGOUT);
    call(b, op::LOGOUT);
    add(a, 1, "a");
    add(b, 1, "b");
    call(a, op::COMMIT);
    EXPECT_EQ(a.error(), 0);
    EXPECT_TRUE(fs::exists(path("mine.tcf")));
    EXPECT_FALSE(fs::exists(path("quillbay.tcf")));
    a.pushString("TCF=");
    call(a, op::SEND);
    a.popString();
}

TEST_F(TxnDriverTest, RollbackLeavesBothFilesAsTheyWere) {
    FileObject& a = created(path("A"));
    FileObject& b = created(path("B"));
    add(a, 1, "kept");
    call(a, op::LOGOUT);
    call(b, op::LOGOUT);
    add(a, 2, "dropped");
    add(b, 2, "dropped");
    EXPECT_EQ(call(a, op::RECORDSfile), 2);  // visible inside the transaction
    call(a, op::ROLLBACK);
    EXPECT_EQ(a.error(), 0);
    // The next access reads the headers again: the state of the last commit.
    EXPECT_EQ(call(a, op::RECORDSfile), 1);
    EXPECT_EQ(call(b, op::RECORDSfile), 0);
    set(a, 2, "");
    call(a, op::GETfilekey, key(kNumKey));
    EXPECT_EQ(a.error(), err::RecordNotFound);
    // Writing goes on normally after the transaction.
    add(b, 3, "later");
    call(b, op::CLOSE);
    EXPECT_EQ(count(path("B")), 1);
}

TEST_F(TxnDriverTest, AFileClosedInsideTheTransactionEndsWithIt) {
    // Closing the last table of a file does not take its changes out of
    // the transaction: COMMIT makes them durable with the others', ROLLBACK
    // drops them, and the file is cut at its end of data afterwards.
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const std::string nameA = path(commit ? "CA" : "RA"), nameB = path(commit ? "CB" : "RB");
        FileObject& a = created(nameA);
        FileObject& b = created(nameB);
        call(a, op::LOGOUT);
        call(b, op::LOGOUT);
        add(a, 1, "a");
        add(b, 1, "b");
        call(b, op::CLOSE);
        ASSERT_EQ(b.error(), 0);
        // Opened again inside the transaction, the file shows the change.
        EXPECT_EQ(count(nameB), 1);
        call(a, commit ? op::COMMIT : op::ROLLBACK);
        EXPECT_EQ(a.error(), 0);
        call(a, op::CLOSE);
        EXPECT_EQ(count(nameA), commit ? 1 : 0);
        EXPECT_EQ(count(nameB), commit ? 1 : 0);
        // Nothing of the file is left open or locked: it can be opened
        // exclusively now.
        FileObject& x = opened(nameB, access_mode::ReadWrite | access_mode::DenyAll);
        call(x, op::CLOSE);
    }
}

TEST_F(TxnDriverTest, AHundredControlFilesAreTheLimit) {
    std::vector<FileObject*> files;
    for (int i = 0; i <= 100; ++i) {
        fs::create_directories(dir_ / ("d" + std::to_string(i)));
        files.push_back(&created(path("d" + std::to_string(i) + "/T")));
    }
    for (int i = 0; i < 100; ++i) {
        call(*files[size_t(i)], op::LOGOUT);
        ASSERT_EQ(files[size_t(i)]->error(), 0) << i;
    }
    FileObject& last = *files.back();
    call(last, op::LOGOUT);
    EXPECT_EQ(last.error(), err::FileSystemError);
    EXPECT_EQ(last.fileErrorCode(), "2183");
    call(*files[0], op::ROLLBACK);
    call(last, op::CLOSE);
    EXPECT_EQ(last.error(), 0);
}
