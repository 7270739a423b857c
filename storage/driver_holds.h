#pragma once
// Record holds and table locks. Between processes they are the lock bytes of
// the identifiers in the data file (PhysicalFile::lockIdentifiers); within
// one process every hold and lock is also kept in one table of the process,
// so two table handles of one program see each other's holds exactly as two
// stations do (one process opens a file once, and its own lock bytes never
// conflict with each other).
#include <cstdint>
#include <map>
#include <utility>

namespace norvala::storage {

class PhysicalFile;

class HoldTable {
public:
    static HoldTable& process();

    // Takes the lock byte of identifier id for owner without waiting.
    // True when granted (also when owner has it already). When not granted,
    // *error (if given) is 0 for a hold of someone else and the system's
    // error for a lock the file cannot take at all (not worth a wait).
    bool acquire(PhysicalFile& file, uint32_t id, const void* owner, int* error = nullptr);
    // Releases it when owner has it.
    void release(PhysicalFile& file, uint32_t id, const void* owner);
    // True when someone other than owner (in this process) has it.
    bool heldByOther(const PhysicalFile& file, uint32_t id, const void* owner) const;
    bool heldBy(const PhysicalFile& file, uint32_t id, const void* owner) const;
    // Releases everything owner has on the file.
    void releaseAll(PhysicalFile& file, const void* owner);

private:
    std::map<std::pair<const PhysicalFile*, uint32_t>, const void*> holders_;
};

}  // namespace norvala::storage
