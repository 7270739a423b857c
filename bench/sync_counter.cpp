#include "bench/sync_counter.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint64_t> g_syncs{0};

using SyncFn = int (*)(int);

SyncFn nextSymbol(const char* name) {
    return reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Definitions in the program take the place of the C library's for every
// caller that links dynamically (SQLite) and for the static engine library.
extern "C" int fsync(int fd) {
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

namespace norvala::bench {

uint64_t syncCount() { return g_syncs.load(std::memory_order_relaxed); }

}  // namespace norvala::bench
