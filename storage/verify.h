#pragma once
// Verification of a file's committed tree: every page decodes, the regions
// are in order and every slot of every region holds a page of the tree,
// entries are in order within and across pages, every separator equals its
// child's smallest key, and every page is reachable from the root exactly
// once. Used by the `qbf check` tool and the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/entry.h"

namespace norvala::storage {

class PhysicalFile;

struct PageInfo {
    int32_t number = 0;
    int cls = 0;
    int level = 0;
    size_t entries = 0;
    uint32_t estimate = 0;
    Bytes firstKey;
    int32_t parent = -1;  // -1 for the root
};

struct VerifyReport {
    std::vector<std::string> problems;  // empty when the file is sound
    std::vector<PageInfo> pages;        // in tree order (depth first)
    uint64_t entries = 0;               // leaf entries, the EmptyKeyEntry included
    int height = 0;                     // levels, 0 for a file without a tree
    bool ok() const { return problems.empty(); }
};

// Walks the state the file's access span sees; the file must have no
// uncommitted changes (that is reported as a problem).
VerifyReport verifyTree(PhysicalFile& file);

// The problems alone, one text line each.
std::vector<std::string> verify(PhysicalFile& file);

}  // namespace norvala::storage
