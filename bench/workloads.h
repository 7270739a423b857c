#pragma once
// The seven workloads and the options they run with.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_engine.h"

namespace norvala::bench {

struct BenchConfig {
    uint32_t records = 100000;
    int runs = 3;              // each figure is the median of this many runs
    uint32_t commits = 1000;   // W1: durable adds per run (at most records)
    double seconds = 1.0;      // W7: length of each measured phase
    int readers = 8;           // W7
    std::string workloads = "1234567";  // which workloads run
    std::string root;          // the run's temporary folder
    std::string self;          // this program, for the W7 child processes
    std::string sortDir;       // $TMPDIR of the run: where sorts put their temporary files
    // The engine's CacheSize for the second set of W3, W4 and W7 lines: -1
    // picks one large enough for the card file, 0 leaves that set out.
    int64_t cacheSize = -1;
};

// Creates one side's store in its own folder under the run's folder.
using SideFactory = std::function<std::unique_ptr<BenchEngine>(const std::string& journal)>;

struct Side {
    std::string name;   // "engine", "sqlite"
    std::string dir;
    SideFactory make;   // null when this build lacks the side
};

// Runs the chosen workloads and prints their result lines. Returns 0 when
// every workload ran, 1 when one failed (its message is printed).
int runWorkloads(const BenchConfig& cfg, const Side& engine, const Side& sqlite);

// The W7 child processes: "reader" or "writer" over the side's store in dir.
// cacheSize: the engine's CacheSize in bytes, 0 for its default limits.
int runChild(const std::string& role, const std::string& side, const std::string& dir,
             uint32_t records, uint32_t base, double seconds, uint64_t cacheSize);

// The result line of a workload.
std::string resultLine(const std::string& title, double engine, double sqlite,
                       const std::string& unit, const std::string& target);

// The median of a set of figures (empty: 0).
double median(std::vector<double> v);

}  // namespace norvala::bench
