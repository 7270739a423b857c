#include "storage/regions.h"

#include "storage/errors.h"

namespace norvala::storage {

namespace {
// Room is only ever asked for one page and, below it, for whole pages of
// each lower class that make it (each level adds less than one of its own
// pages): anything larger means the header's regions are damaged.
constexpr uint32_t kMaxRoom = kMaxClass + kMaxClass * (kMaxClass + 1) / 2;
// Page numbers whose byte offsets no longer fit the header's u32 offsets.
constexpr uint64_t kMaxUnits = (0xFFFFFFFFull - kHeaderSize) / kUnit - kMaxClass;
}  // namespace

int Regions::move(int32_t from, int32_t to) {
    if (from == to) return 0;
    return mover_.movePage(from, to);
}

int Regions::makeRoomBelow(int i, uint32_t need, bool* ok) {
    *ok = false;
    if (need > kMaxRoom) return ierr::RegionRoomTooLarge;
    uint32_t gap = h_.regionStart[i] - h_.regionEnd[i - 1];
    if (gap >= need) {
        *ok = true;
        return 0;
    }
    if (i == 1) return 0;  // region 1 never slides; region 0 marks the bottom
    int j = i - 1;
    uint32_t missing = need - gap;
    if (h_.regionStart[j] == h_.regionEnd[j]) {
        // An empty region moves for free: settle it on the one below it.
        int rc = makeRoomBelow(j, missing, ok);
        if (rc || !*ok) return rc;
        h_.regionStart[j] = h_.regionEnd[j] = h_.regionEnd[j - 1];
        return 0;
    }
    uint32_t moves = (missing + uint32_t(j) - 1) / uint32_t(j);
    int rc = makeRoomBelow(j, moves * uint32_t(j), ok);
    if (rc || !*ok) return rc;
    for (uint32_t k = 0; k < moves; ++k) {
        // Topmost page to just below the bottommost: the region shifts down.
        rc = move(int32_t(h_.regionEnd[j] - j), int32_t(h_.regionStart[j] - j));
        if (rc) return rc;
        h_.regionStart[j] -= j;
        h_.regionEnd[j] -= j;
    }
    *ok = true;
    return 0;
}

int Regions::makeRoomAbove(int i, uint32_t need) {
    if (need > kMaxRoom) return ierr::RegionRoomTooLarge;
    if (i == kMaxClass) {
        if (h_.regionEnd[i] + uint64_t(need) > kMaxUnits) return ierr::RegionRoomTooLarge;
        return 0;  // the file grows
    }
    int j = i + 1;
    uint32_t gap = h_.regionStart[j] - h_.regionEnd[i];
    if (gap >= need) return 0;
    uint32_t missing = need - gap;
    uint32_t pages = h_.pageCount(j);
    int rc;
    if (pages > 1) {
        uint32_t moves = (missing + uint32_t(j) - 1) / uint32_t(j);
        for (uint32_t k = 0; k < moves; ++k) {
            rc = makeRoomAbove(j, uint32_t(j));
            if (rc) return rc;
            // Bottom page to the top: the region shifts up by one page.
            rc = move(int32_t(h_.regionStart[j]), int32_t(h_.regionEnd[j]));
            if (rc) return rc;
            h_.regionStart[j] += j;
            h_.regionEnd[j] += j;
        }
        return 0;
    }
    rc = makeRoomAbove(j, missing);
    if (rc) return rc;
    if (pages == 1) {
        rc = move(int32_t(h_.regionStart[j]), int32_t(h_.regionStart[j] + missing));
        if (rc) return rc;
    }
    h_.regionStart[j] += missing;
    h_.regionEnd[j] += missing;
    return 0;
}

int Regions::allocate(int cls, int32_t* slot) {
    if (cls < 1 || cls > kMaxClass) return ierr::PageTooLarge;
    bool ok = false;
    int rc = makeRoomBelow(cls, uint32_t(cls), &ok);
    if (rc) return rc;
    if (ok) {
        h_.regionStart[cls] -= cls;
        *slot = int32_t(h_.regionStart[cls]);
        return 0;
    }
    rc = makeRoomAbove(cls, uint32_t(cls));
    if (rc) return rc;
    *slot = int32_t(h_.regionEnd[cls]);
    h_.regionEnd[cls] += cls;
    return 0;
}

int Regions::freeSlot(int cls, int32_t slot) {
    if (cls < 1 || cls > kMaxClass || h_.regionEnd[cls] == h_.regionStart[cls])
        return ierr::PageOutsideRegions;
    int32_t top = int32_t(h_.regionEnd[cls] - cls);
    if (slot != top) {
        int rc = move(top, slot);
        if (rc) return rc;
    }
    h_.regionEnd[cls] -= cls;
    return 0;
}

int Regions::compact() {
    for (int i = 2; i <= kMaxClass; ++i) {
        uint32_t pages = h_.pageCount(i);
        uint32_t floor = h_.regionEnd[i - 1];
        if (pages == 0) {
            h_.regionStart[i] = h_.regionEnd[i] = floor;
        } else if (pages == 1) {
            int rc = move(int32_t(h_.regionStart[i]), int32_t(floor));
            if (rc) return rc;
            h_.regionStart[i] = floor;
            h_.regionEnd[i] = floor + i;
        } else {
            while (h_.regionStart[i] - floor >= uint32_t(i)) {
                int rc = move(int32_t(h_.regionEnd[i] - i), int32_t(h_.regionStart[i] - i));
                if (rc) return rc;
                h_.regionStart[i] -= i;
                h_.regionEnd[i] -= i;
            }
        }
    }
    return 0;
}

}  // namespace norvala::storage
