// The POSIX file layer: positioned reads and writes that survive signals,
// data syncs, and byte-range locks as Linux open-file-description locks.
//
// Classic fcntl record locks belong to the process: they never conflict
// between two descriptors of one process, and closing any descriptor of the
// file drops all of them. Open-file-description locks belong to the open
// file, so two handles conflict exactly as two stations do and closing one
// handle leaves the others' locks in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "storage/file.h"

namespace norvala::storage {

namespace {

class PosixFile final : public File {
public:
    // writable: writes are allowed; readWrite: the descriptor is open for
    // reading and writing (Linux grants write locks only on such a one);
    // append: every write goes to the end of the file.
    PosixFile(int fd, bool writable, bool readWrite, bool append)
        : fd_(fd), writable_(writable), readWrite_(readWrite), append_(append) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    int read(uint64_t off, void* buf, size_t len, size_t* got) override {
        size_t done = 0;
        if (got) *got = 0;
        if (off > uint64_t(INT64_MAX)) return EINVAL;
        char* p = static_cast<char*>(buf);
        while (done < len) {
            const ssize_t n = ::pread(fd_, p + done, len - done, static_cast<off_t>(off + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (got) *got = done;
                return errno;
            }
            if (n == 0) break;  // end of file
            done += static_cast<size_t>(n);
        }
        if (got) *got = done;
        return 0;
    }

    int write(uint64_t off, const void* buf, size_t len) override {
        if (!writable_) return EBADF;
        if (off > uint64_t(INT64_MAX) || len > uint64_t(INT64_MAX) - off) return EFBIG;
        const char* p = static_cast<const char*>(buf);
        size_t done = 0;
        while (done < len) {
            // An appending handle writes with write(2) on its O_APPEND
            // descriptor: the kernel moves to the end and writes in one step.
            const ssize_t n = append_ ? ::write(fd_, p + done, len - done)
                                      : ::pwrite(fd_, p + done, len - done, static_cast<off_t>(off + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return EIO;  // no progress: report rather than spin
            done += static_cast<size_t>(n);
        }
        return 0;
    }

    int size(uint64_t* out) override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return errno;
        *out = static_cast<uint64_t>(st.st_size);
        return 0;
    }

    int truncate(uint64_t len) override {
        if (!writable_) return EBADF;
        if (len > uint64_t(INT64_MAX)) return EFBIG;
        while (::ftruncate(fd_, static_cast<off_t>(len)) != 0) {
            if (errno != EINTR) return errno;
        }
        return 0;
    }

    int sync() override {
        // fdatasync also writes the metadata needed to read the data back
        // (the file size), which is all a commit needs.
        while (::fdatasync(fd_) != 0) {
            if (errno != EINTR) return errno;
        }
        return 0;
    }

    bool lock(uint64_t off, uint64_t len, bool exclusive) override { return tryLock(off, len, exclusive) == 0; }

    int tryLock(uint64_t off, uint64_t len, bool exclusive) override {
        return setLock(off, len, exclusive ? F_WRLCK : F_RDLCK);
    }

    bool exclusiveLocks() const override { return readWrite_; }

    void unlock(uint64_t off, uint64_t len) override { setLock(off, len, F_UNLCK); }

private:
    // 0 when granted, EAGAIN when held elsewhere, else the system's error.
    int setLock(uint64_t off, uint64_t len, short type) {
        if (off > uint64_t(INT64_MAX) || len > uint64_t(INT64_MAX)) return EINVAL;
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);  // 0: to the end of all offsets
        fl.l_pid = 0;                        // required for open-file-description locks
        while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EACCES) return EAGAIN;  // held elsewhere
            return errno;
        }
        return 0;
    }

    int fd_;
    bool writable_;
    bool readWrite_;
    bool append_;
};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        if (error) *error = 0;
        if (path.empty()) {
            if (error) *error = ENOENT;
            return nullptr;
        }
        int flags = O_CLOEXEC;
        if (mode.create) flags |= O_CREAT;
        if (mode.create && mode.createNew) flags |= O_EXCL | O_NOFOLLOW;
        if (mode.write && mode.truncate) flags |= O_TRUNC;
        if (mode.write && mode.append) flags |= O_APPEND;
        const mode_t perms = mode.create && mode.createNew ? 0600 : 0666;
        int fd = -1;
        bool readWrite = true;
        if (mode.write) {
            fd = openRetry(path, flags | O_RDWR, perms);
        } else {
            // Readers take exclusive locks on their reader slots, and Linux
            // grants a write lock only on a descriptor open for writing. So a
            // read-only handle still opens the file for reading and writing
            // where the permissions allow (writes through it are refused
            // above), and falls back to reading only, with shared locks
            // only, on a file it may not write.
            fd = openRetry(path, flags | O_RDWR, perms);
            if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
                fd = openRetry(path, flags | O_RDONLY, perms);
                readWrite = false;
            }
        }
        if (fd < 0) {
            if (error) *error = errno;
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            if (error) *error = EISDIR;
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd, mode.write, readWrite, mode.write && mode.append);
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    bool exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    int syncDirectory(const std::string& path) override {
        const int fd = openRetry(directoryOf(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0) return errno;
        int rc = 0;
        while (::fsync(fd) != 0) {
            if (errno == EINTR) continue;
            // Some file systems cannot sync a directory; their names are
            // durable without it.
            if (errno != EINVAL && errno != EROFS) rc = errno;
            break;
        }
        ::close(fd);
        return rc;
    }

private:
    static int openRetry(const std::string& path, int flags, mode_t perms) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags, perms);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
};

}  // namespace

FileSystem& posixFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace norvala::storage
