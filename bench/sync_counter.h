#pragma once
// Counts the syncs and positioned writes this process makes. The benchmark
// program defines fsync, fdatasync, pwrite and pwrite64 itself, counts each
// call and forwards it to the C library, so the engine's and SQLite's syncs
// and writes per commit are measured as they happen.
#include <cstdint>

namespace norvala::bench {

uint64_t syncCount();
uint64_t writeCount();
uint64_t writeBytes();

}  // namespace norvala::bench
