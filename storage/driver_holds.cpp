/*
 * Grants an identifier of a file to one owner at a time by pairing an entry in a map with a lock
 * in the file. Taking a hold asks the map first and the file only when the map has no entry.
 * Giving it up drops the map entry and the file lock together, while the two queries read the map
 * alone.
 */
#include "storage/driver_holds.h"

#include "storage/physical_file.h"

namespace norvala::storage {

HoldTable& HoldTable::process() {
    static HoldTable t;
    return t;
}

bool HoldTable::acquire(PhysicalFile& file, uint32_t id, const void* owner, int* error) {
    if (error) *error = 0;
    auto key = std::make_pair(static_cast<const PhysicalFile*>(&file), id);
    auto it = holders_.find(key);
    // Holds are not counted: a second acquire by the same owner changes nothing, and one release
    // ends it.
    if (it != holders_.end()) return it->second == owner;
    if (!file.lockIdentifiers(id, 1, error)) return false;
    holders_.emplace(key, owner);
    return true;
}

void HoldTable::release(PhysicalFile& file, uint32_t id, const void* owner) {
    auto it = holders_.find({&file, id});
    if (it == holders_.end() || it->second != owner) return;
    holders_.erase(it);
    file.unlockIdentifiers(id);
}

bool HoldTable::heldByOther(const PhysicalFile& file, uint32_t id, const void* owner) const {
    auto it = holders_.find({&file, id});
    return it != holders_.end() && it->second != owner;
}

bool HoldTable::heldBy(const PhysicalFile& file, uint32_t id, const void* owner) const {
    auto it = holders_.find({&file, id});
    return it != holders_.end() && it->second == owner;
}

void HoldTable::releaseAll(PhysicalFile& file, const void* owner) {
    for (auto it = holders_.begin(); it != holders_.end();) {
        if (it->first.first == &file && it->second == owner) {
            file.unlockIdentifiers(it->first.second);
            it = holders_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace norvala::storage
