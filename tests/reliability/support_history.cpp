/*
 * Runs the scripted workload once without faults and records it, and judges a file system after a
 * run. The driver works on one file system set globally, so each step first points it at the right
 * one: the recorded one for units, a throwaway clone for reading the state.
 */
#include "support_history.h"

namespace reliability {

History recordHistory(int n, uint32_t seed) {
    History r;
    r.units = script(n, seed);
    FaultFileSystem fs;
    setDriverFileSystem(&fs);
    WriteOrderChecker order(fs);
    if (createTables(kRoot) != 0) r.failure = "tables not created";
    World w;
    std::string problem;
    {
        // Reading through a clone keeps the probe's operations out of fs and its count.
        auto probe = fs.clone();
        setDriverFileSystem(probe.get());
        if (!readWorld(kRoot, w, &problem)) r.failure = problem;
    }
    r.worlds.push_back(w);
    for (size_t k = 0; k < r.units.size() && r.failure.empty(); ++k) {
        r.before.push_back(fs.clone());
        // The last probe is destroyed by now, so the driver must be turned back to fs before the
        // unit runs.
        setDriverFileSystem(&fs);
        const uint64_t at = fs.operationCount();
        const UnitResult res = runUnit(kRoot, r.units[k]);
        r.ops.push_back(fs.operationCount() - at);
        if (res.error || !res.acknowledged)
            r.failure = "unit " + std::to_string(k) + " (" + r.units[k].describe() + ") failed with " +
                        std::to_string(res.error);
        auto probe = fs.clone();
        setDriverFileSystem(probe.get());
        if (!readWorld(kRoot, w, &problem)) r.failure = "after unit " + std::to_string(k) + ": " + problem;
        r.worlds.push_back(w);
    }
    r.writes = order.writes();
    r.inPlace = order.inPlace();
    r.orderViolations = order.violations();
    // fs is local; the driver must not keep its address after the return.
    setDriverFileSystem(nullptr);
    return r;
}

Outcome inspect(FaultFileSystem& fs) {
    // The driver still points at fs on return, so fs must outlive any further driver call.
    Outcome o;
    setDriverFileSystem(&fs);
    o.read = readWorld(kRoot, o.world, &o.problem);
    if (o.read) {
        std::vector<std::string> problems;
        verifyFiles(fs, kRoot, problems);
        if (!problems.empty()) {
            o.read = false;
            o.problem = problems.front();
        }
    }
    return o;
}

}  // namespace reliability
