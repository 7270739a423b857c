#pragma once
// The one interface through which the engine does all file I/O. The POSIX
// implementation serves the program; the fault-injecting implementation
// (fault_file.h) serves the crash, fault and damage tests.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace norvala::storage {

// Results are 0 for success or an errno value (ENOENT, EACCES, ENOSPC, EIO ...).
class File {
public:
    virtual ~File() = default;
    // Reads up to len bytes at off; *got receives the count read (short at end of file).
    virtual int read(uint64_t off, void* buf, size_t len, size_t* got) = 0;
    // Writes len bytes at off; a short write is reported as an error.
    virtual int write(uint64_t off, const void* buf, size_t len) = 0;
    virtual int size(uint64_t* out) = 0;
    virtual int truncate(uint64_t len) = 0;
    // Makes every write so far durable.
    virtual int sync() = 0;
    // Byte-range locks between processes and between handles of one process
    // (open-file-description semantics). Never blocks: true when granted.
    virtual bool lock(uint64_t off, uint64_t len, bool exclusive) = 0;
    virtual void unlock(uint64_t off, uint64_t len) = 0;
    // The same, telling a conflict from a failure: 0 when granted, EAGAIN
    // when another handle holds a conflicting lock, any other value when the
    // lock cannot be taken at all (EBADF, EINVAL, ENOLCK, EIO ...), which no
    // amount of waiting mends.
    virtual int tryLock(uint64_t off, uint64_t len, bool exclusive) {
        return lock(off, len, exclusive) ? 0 : EAGAIN;
    }
    // False for a handle that can hold shared locks only: a file opened for
    // reading alone because it may not be written.
    virtual bool exclusiveLocks() const { return true; }
};

struct OpenMode {
    bool write = false;    // read and write, else read only
    bool create = false;   // create when missing
    bool truncate = false; // recreate empty
    // Every write goes to the end of the file as it is at that moment, in
    // one piece, whatever other handles or processes append meanwhile.
    bool append = false;
    // With create: make a new file that only its owner may read and write,
    // failing with EEXIST when the name exists (also as a link).
    bool createNew = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) = 0;
    virtual int remove(const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual bool exists(const std::string& path) = 0;
    // Syncs the directory that holds path, so that a created, renamed or
    // removed name is durable.
    virtual int syncDirectory(const std::string& path) = 0;
};

// The real file system (POSIX, open-file-description locks).
FileSystem& posixFileSystem();

}  // namespace norvala::storage
