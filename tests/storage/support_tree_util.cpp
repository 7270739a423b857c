/*
 * Lets tests open a tree file, make keys by number and copy the stored entries into a map for
 * comparison with an expected one.
 */
#include "support_tree_util.h"

#include <cstdio>

namespace treetest {

PhysicalFile* openFile(FileSystem& fs, const std::string& name, uint32_t mode, const std::string& owner, int* rc) {
    PhysicalFile* f = nullptr;
    int r = PhysicalFile::open(name, mode, owner, &f, &fs);
    if (rc) *rc = r;
    return r == 0 ? f : nullptr;
}

Bytes keyOf(uint32_t i) {
    // Up to ten digits, the letter and the terminator fit. Byte order follows the numbers up to
    // 99999999; beyond that the keys grow longer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "k%08u", i);
    return buf;
}

std::map<Bytes, Bytes> contents(PhysicalFile& f) {
    std::map<Bytes, Bytes> out;
    f.forEachFrom(Bytes(), PhysicalFile::Direction::Forward, true, [&](const norvala::storage::Entry& e) {
        out[e.key] = e.payload;
        return true;
    });
    return out;
}

}  // namespace treetest
