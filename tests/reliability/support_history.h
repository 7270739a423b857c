#pragma once
// A recorded run of the scripted workload on the fault file system: the file
// system before each unit (to be cloned and run again under a fault), the
// state after each unit, and the operations each unit issued.
#include <memory>
#include <string>
#include <vector>

#include "support_workload.h"

namespace reliability {

inline const std::string kRoot = "/r";

struct History {
    std::vector<Unit> units;
    std::vector<std::unique_ptr<FaultFileSystem>> before;  // before[k]: before unit k
    std::vector<World> worlds;                             // worlds[k]: after k units
    std::vector<uint64_t> ops;                             // numbered operations of unit k
    uint64_t writes = 0, inPlace = 0;                      // write-order figures
    std::vector<std::string> orderViolations;
    std::string failure;  // empty when the fault-free run went through
};

// Creates the tables and runs n units of the script (seeded) without
// faults, checking the write order on the way.
History recordHistory(int n, uint32_t seed);

// The driver's view of the files and the verifier's verdict.
struct Outcome {
    bool read = false;
    World world;
    std::string problem;
};
Outcome inspect(FaultFileSystem& fs);

}  // namespace reliability
