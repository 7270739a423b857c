// This build has no storage driver: the benchmark measures SQLite alone.
#include "bench/bench_engine.h"

namespace norvala::bench {

std::unique_ptr<BenchEngine> makeQuillbayEngine(const std::string&) { return nullptr; }

}  // namespace norvala::bench
