// Record holds, table locks and WATCH between two windows of one program
// and between two processes.
#include <sys/wait.h>

#include <chrono>

#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A child process that runs body and reports through its exit status.
pid_t spawn(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Stays the exit status when body throws. The child leaves through _exit, so it never
        // returns into the test runner it was forked from.
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    return pid;
}

// Reaps the child. A child ended by a signal gives -1, which no expected status equals.
int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Has to be constructed before spawn, so that parent and child share the same descriptors. A byte
// written before the other side waits stays in the pipe, so signal may come first.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void signal() { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    bool wait() {
        char c;
        return ::read(fd[0], &c, 1) == 1;
    }
};

}  // namespace

TEST_F(DriverTest, HoldsBetweenTwoWindowsOfOneProgram) {
    FileObject& a = created(path("T"));
    uint32_t rec = add(a, 1, "one");
    FileObject& b = opened(path("T"));

    // HOLDfile only prepares the hold; the read that follows takes it, which is why Held is
    // checked after the GET.
    call(a, op::HOLDfile);
    call(a, op::GETfileptr, ptr(rec));
    ASSERT_EQ(a.error(), 0);
    EXPECT_TRUE(a.has(file_state::Held));

    auto start = Clock::now();
    // The waiting time of one second is used up by the GET, not by this call. The lower bound of
    // 0.9 leaves some room for timer differences.
    call(b, op::HOLDfilesec, num(1));
    call(b, op::GETfileptr, ptr(rec));
    EXPECT_EQ(b.error(), err::RecordHeld);
    EXPECT_GE(secondsSince(start), 0.9);
    // A read without HOLD ignores the hold; PUT and DELETE do not.
    call(b, op::GETfileptr, ptr(rec));
    ASSERT_EQ(b.error(), 0);
    // Offset 4 is the start of NAME. The refused PUT must leave the table as it was, so "changed"
    // never shows up in later reads.
    std::memcpy(b.record.data() + 4, "changed", 7);
    call(b, op::PUT);
    EXPECT_EQ(b.error(), err::AccessDenied);
    call(b, op::DELETE);
    EXPECT_EQ(b.error(), err::RecordNotAvailable);
    // The holder may change its record; the hold ends with the PUT.
    std::memcpy(a.record.data() + 4, "by a   ", 7);
    call(a, op::PUT);
    EXPECT_EQ(a.error(), 0);
    EXPECT_FALSE(a.has(file_state::Held));
    // Reads again to replace the rejected text in b's buffer with the stored record before b
    // changes it.
    call(b, op::GETfileptr, ptr(rec));
    EXPECT_EQ(nameOf(b), "by a");
    std::memcpy(b.record.data() + 4, "by b   ", 7);
    call(b, op::PUT);
    EXPECT_EQ(b.error(), 0);
    // RELEASE gives a hold up; so does CLOSE.
    call(a, op::HOLDfile);
    call(a, op::GETfileptr, ptr(rec));
    call(a, op::RELEASE);
    // With a waiting time of 0 the GET would fail if the hold of a were still there, so success
    // shows that RELEASE dropped it. The same check is made below with the roles swapped, where b
    // gives up its hold by CLOSE.
    call(b, op::HOLDfilesec, num(0));
    call(b, op::GETfileptr, ptr(rec));
    EXPECT_EQ(b.error(), 0);
    call(b, op::CLOSE);
    call(a, op::HOLDfilesec, num(0));
    call(a, op::GETfileptr, ptr(rec));
    EXPECT_EQ(a.error(), 0);
}

TEST_F(DriverTest, TableLocksBetweenTwoWindows) {
    FileObject& a = created(path("T"));
    FileObject& b = opened(path("T"));
    call(a, op::LOCKfile);
    ASSERT_EQ(a.error(), 0);
    EXPECT_TRUE(a.has(file_state::Locked));
    // The lock request itself waits and fails here, unlike a hold, which is reported by the next
    // read.
    call(b, op::LOCKfilesec, num(1));
    EXPECT_EQ(b.error(), err::FileAlreadyLocked);
    call(a, op::UNLOCK);
    EXPECT_FALSE(a.has(file_state::Locked));
    call(b, op::LOCKfilesec, num(1));
    EXPECT_EQ(b.error(), 0);
}

TEST_F(DriverTest, WatchSeesChangesOfAnotherWindow) {
    FileObject& a = created(path("T"));
    uint32_t rec = add(a, 1, "one");
    FileObject& b = opened(path("T"));
    // Arguments for SET_PROPERTY. Negative values select memos, so -1 is CAR:NOTE; the text itself
    // is passed by pushString.
    CallArgs memo;
    memo.property = 31744;
    memo.value = -1;

    // WATCH comes before the read whose record the later PUT is checked against. Here b reads and
    // writes in between, so the PUT of a must be refused.
    call(a, op::WATCH);
    call(a, op::GETfileptr, ptr(rec));
    call(b, op::GETfileptr, ptr(rec));
    std::memcpy(b.record.data() + 4, "by b", 4);
    call(b, op::PUT);
    ASSERT_EQ(b.error(), 0);
    std::memcpy(a.record.data() + 4, "by a", 4);
    call(a, op::PUT);
    EXPECT_EQ(a.error(), err::RecordChanged);
    call(a, op::GETfileptr, ptr(rec));
    EXPECT_EQ(nameOf(a), "by b");  // nothing was written

    // A change of the memo alone counts too.
    call(a, op::WATCH);
    call(a, op::GETfileptr, ptr(rec));
    call(b, op::GETfileptr, ptr(rec));
    // The record buffer of b is left as read, so the note is the only difference the PUT of a can
    // detect.
    b.pushString("new note");
    call(b, op::SET_PROPERTY, memo);
    call(b, op::PUT);
    ASSERT_EQ(b.error(), 0);
    call(a, op::PUT);
    EXPECT_EQ(a.error(), err::RecordChanged);
    // Without a change in between, PUT after WATCH writes.
    call(a, op::WATCH);
    call(a, op::GETfileptr, ptr(rec));
    std::memcpy(a.record.data() + 4, "final", 5);
    call(a, op::PUT);
    EXPECT_EQ(a.error(), 0);
}

TEST_F(DriverTest, HoldOfAnotherProcessTimesOut) {
    {
        FileObject& f = created(path("T"));
        add(f, 1, "one");
        // Closed before the fork, so the child does not inherit an open table and its locks, but
        // opens the file on its own as another station would.
        call(f, op::CLOSE);
    }
    const std::string name = path("T");
    Pipe held, done;
    // Exit status 1 means OPEN failed and 2 that the held read failed. The child sends neither
    // RELEASE nor CLOSE, so its hold lasts until it finishes after done.
    pid_t child = spawn([&] {
        FileObject f;
        f.name = name;
        f.layout = layout();
        driverCall(op::OPEN, f, num(0x42));
        if (f.error()) return 1;
        driverCall(op::SETfile, f);
        driverCall(op::HOLDfile, f);
        driverCall(op::NEXT, f);
        if (f.error()) return 2;
        held.signal();
        done.wait();
        return 0;
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(held.wait());
    FileObject& g = opened(name);
    call(g, op::SETfile);
    call(g, op::NEXT);
    ASSERT_EQ(g.error(), 0);
    // The record number is taken from an ordinary read, which succeeds although the child holds
    // the record.
    uint32_t rec = uint32_t(call(g, op::POINTERfile));
    auto start = Clock::now();
    call(g, op::HOLDfilesec, num(2));
    call(g, op::GETfileptr, ptr(rec));
    EXPECT_EQ(g.error(), err::RecordHeld);
    EXPECT_GE(secondsSince(start), 1.8);
    std::memcpy(g.record.data() + 4, "x", 1);
    call(g, op::PUT);
    EXPECT_EQ(g.error(), err::AccessDenied);
    // Waiting for the child's exit comes before the next GET, because that GET has a waiting time
    // of 0 and would not sit out a hold still in place.
    done.signal();
    EXPECT_EQ(waitChild(child), 0);
    // The child is gone and its hold with it.
    call(g, op::HOLDfilesec, num(0));
    call(g, op::GETfileptr, ptr(rec));
    EXPECT_EQ(g.error(), 0);
}

TEST_F(DriverTest, PutAfterWatchWhenAnotherProcessChangedTheRecord) {
    {
        FileObject& f = created(path("T"));
        add(f, 1, "original");
        call(f, op::CLOSE);
    }
    const std::string name = path("T");
    Pipe go;
    // The child waits for the parent to have read the record, then changes it.
    pid_t child = spawn([&] {
        // Blocks until the parent has done its watched read; without this the change could come
        // first and the parent would simply read the new record. Status 1 to 3 tells which step
        // failed: the wait, the read or the PUT.
        if (!go.wait()) return 1;
        FileObject f;
        f.name = name;
        f.layout = layout();
        driverCall(op::OPEN, f, num(0x42));
        driverCall(op::SETfile, f);
        driverCall(op::NEXT, f);
        if (f.error()) return 2;
        std::memcpy(f.record.data() + 4, "by child", 8);
        driverCall(op::PUT, f);
        return f.error() ? 3 : 0;
    });
    ASSERT_GT(child, 0);
    FileObject& g = opened(name);
    call(g, op::SETfile);
    call(g, op::WATCH);
    call(g, op::NEXT);
    ASSERT_EQ(g.error(), 0);
    go.signal();
    // The child's exit guarantees that its PUT is finished before the parent tries its own.
    ASSERT_EQ(waitChild(child), 0);
    std::memcpy(g.record.data() + 4, "by parent", 9);
    call(g, op::PUT);
    EXPECT_EQ(g.error(), err::RecordChanged);
    call(g, op::SETfile);
    call(g, op::NEXT);
    // "by child" covers all 8 letters of "original", so this name can only come from the child's
    // PUT.
    EXPECT_EQ(nameOf(g), "by child");
}

TEST_F(DriverTest, StreamDefersTheCommitOtherProcessesSee) {
    const std::string name = path("T");
    // The child is forked before this process opens anything, so it opens
    // the file on its own; it counts the records whenever asked.
    Pipe ask, answer;
    pid_t child = spawn([&] {
        char c;
        while (::read(ask.fd[0], &c, 1) == 1 && c == '?') {
            // A new file object for each question, so every count comes from a fresh OPEN and not
            // from an earlier one's state.
            FileObject g;
            g.name = name;
            g.layout = layout();
            driverCall(op::OPEN, g, num(0x42));
            // The count travels as a single byte, enough for the 0, 3 and 4 expected here; -1
            // reports a failed OPEN.
            char n = g.error() ? char(-1) : char(driverCall(op::RECORDSfile, g));
            if (::write(answer.fd[1], &n, 1) != 1) return 1;
        }
        return 0;
    });
    ASSERT_GT(child, 0);
    auto countInChild = [&] {
        EXPECT_EQ(::write(ask.fd[1], "?", 1), 1);
        // Remains -2 if no answer arrives, which differs from a count and from the child's -1.
        char n = -2;
        EXPECT_EQ(::read(answer.fd[0], &n, 1), 1);
        return int(n);
    };
    FileObject& f = created(name);
    call(f, op::STREAM);
    for (int i = 1; i <= 3; ++i) add(f, i, "streamed");
    EXPECT_EQ(countInChild(), 0);  // still in this process's cache
    // Ends the STREAM as well as committing the three records, so the ADD below is visible to the
    // child without another FLUSH.
    call(f, op::FLUSH);
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(countInChild(), 3);
    add(f, 4, "direct");  // outside STREAM every change commits at once
    EXPECT_EQ(countInChild(), 4);
    // A byte other than '?' ends the child's loop, and it exits with 0.
    EXPECT_EQ(::write(ask.fd[1], "q", 1), 1);
    EXPECT_EQ(waitChild(child), 0);
}
