/*
 * Steps through a commit area by each block's padded size and stops at the first block that cannot
 * be right; the blocks gathered before it stay in the result, so callers must look at damaged
 * first.
 */
#include "storage/recovery.h"

#include "storage/file_header.h"

namespace norvala::storage {

CommitWalk walkCommitArea(uint64_t start, uint64_t end, const BlockReader& read) {
    CommitWalk walk;
    uint8_t buf[kHeaderSize];
    uint64_t pos = start;
    if (start > end) walk.damaged = true;
    while (!walk.damaged && pos < end) {
        if (int rc = read(pos, buf)) {
            walk.readError = rc;
            walk.damaged = true;
            break;
        }
        uint64_t own = uint64_t(buf[0]) | uint64_t(buf[1]) << 8 | uint64_t(buf[2]) << 16 | uint64_t(buf[3]) << 24;
        uint32_t size = uint32_t(buf[4]) | uint32_t(buf[5]) << 8;
        uint32_t padded = (size + uint32_t(kUnit) - 1) / uint32_t(kUnit) * uint32_t(kUnit);
        bool ownOk = own == 0 ? size == kHeaderSize : (own >= kHeaderSize && (own - kHeaderSize) % kUnit == 0);
        // A stored size of 0 pads to 0 and must be refused here, since pos would otherwise never
        // advance and the loop never end.
        if (padded == 0 || padded > kMaxPageImage || !ownOk || pos + padded > end) {
            walk.damaged = true;
            break;
        }
        if (own == 0) walk.header = long(walk.blocks.size());
        walk.blocks.push_back(CommitBlock{own, pos, padded});
        pos += padded;
    }
    if (walk.header < 0) walk.damaged = true;
    return walk;
}

}  // namespace norvala::storage
