/*
 * Takes the place of four C library functions, adds to process-wide totals and passes each call on
 * to the real function, found through dlsym with RTLD_NEXT. The totals are never set back, so a
 * measurement reads them before and after the work and subtracts. Relaxed atomics are enough
 * because no other data is handed between threads through them.
 */
#include "bench/sync_counter.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint64_t> g_syncs{0};
std::atomic<uint64_t> g_writes{0};
std::atomic<uint64_t> g_writeBytes{0};

using WriteFn = ssize_t (*)(int, const void*, size_t, off_t);

WriteFn nextWrite(const char* name) {
    return reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, name));
}

ssize_t countedWrite(WriteFn real, int fd, const void* buf, size_t n, off_t off) {
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    ssize_t r = real(fd, buf, n, off);
    g_writes.fetch_add(1, std::memory_order_relaxed);
    // A failed write counts as a call but adds no bytes, and a short one adds what was written:
    // 1000 of 4096 adds 1000.
    if (r > 0) g_writeBytes.fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
    return r;
}

using SyncFn = int (*)(int);

SyncFn nextSymbol(const char* name) {
    return reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Definitions in the program take the place of the C library's for every
// caller that links dynamically (SQLite) and for the static engine library.
extern "C" int fsync(int fd) {
    // Looked up once, on the first call; C++ makes this initialization thread-safe.
    static const SyncFn real = nextSymbol("fsync");
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const SyncFn real = nextSymbol("fdatasync");
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    static const WriteFn real = nextWrite("pwrite");
    return countedWrite(real, fd, buf, n, off);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
    static const WriteFn real = nextWrite("pwrite64");
    return countedWrite(real, fd, buf, n, off);
}

namespace norvala::bench {

uint64_t syncCount() { return g_syncs.load(std::memory_order_relaxed); }
uint64_t writeCount() { return g_writes.load(std::memory_order_relaxed); }
uint64_t writeBytes() { return g_writeBytes.load(std::memory_order_relaxed); }

}  // namespace norvala::bench
