#pragma once
// Counts the syncs this process makes. The benchmark program defines
// fsync and fdatasync itself, counts each call and forwards it to the C
// library, so the engine's and SQLite's syncs per commit are measured as
// they happen.
#include <cstdint>

namespace norvala::bench {

uint64_t syncCount();

}  // namespace norvala::bench
