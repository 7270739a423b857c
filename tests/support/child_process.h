#pragma once
// Runs part of a test in a forked child process, and optionally as an
// ordinary user: file permissions bind an ordinary user but never the
// super-user, and the tests run as root in CI, so a test of a file the user
// may not read or write drops its privileges in a child instead of skipping.
//
// The body runs in the child and returns what went wrong ("" when every
// check held); GoogleTest assertions inside it would report in the child
// only, so the body checks by hand and describes each failure. The child
// has a time limit, so a body that would wait for ever ends as a failure.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace norvala::test {

struct ChildOptions {
    bool ordinaryUser = false;  // drop to uid and gid 65534 when running as root
    unsigned seconds = 60;      // the child's time limit
};

// A child process running body; wait() gives its report: "" when the body
// returned "", else what it returned, or why the child did not finish.
// The test goes on meanwhile, so that it can act while the child waits.
class Child {
public:
    Child(const std::function<std::string()>& body, ChildOptions options = {}) {
        int fds[2];
        if (::pipe(fds) != 0) {
            error_ = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            error_ = std::string("fork: ") + std::strerror(errno);
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            ::alarm(options.seconds);
            std::string report;
            const uid_t user = ::geteuid();
            if (options.ordinaryUser && user == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                report = std::string("cannot drop to an ordinary user: ") + std::strerror(errno);
            } else {
                report = body();
            }
            size_t done = 0;
            while (done < report.size()) {
                const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Child() { wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string wait() {
        if (pid_ <= 0) return error_;
        std::string report;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            report.append(buf, size_t(n));
        }
        ::close(fd_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        if (WIFSIGNALED(status))
            error_ = report + (WTERMSIG(status) == SIGALRM ? "[the child ran out of time]"
                                                           : "[the child died of signal " +
                                                                 std::to_string(WTERMSIG(status)) + "]");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            error_ = report + "[the child ended with status " + std::to_string(status) + "]";
        else
            error_ = report;
        return error_;
    }

private:
    pid_t pid_ = 0;
    int fd_ = -1;
    std::string error_;
};

// Runs body in a child and returns its report.
inline std::string inChild(const std::function<std::string()>& body, ChildOptions options = {}) {
    return Child(body, options).wait();
}

inline std::string asOrdinaryUser(const std::function<std::string()>& body, unsigned seconds = 60) {
    return inChild(body, ChildOptions{true, seconds});
}

}  // namespace norvala::test
