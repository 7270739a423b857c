#pragma once
// Placement of pages in size-class regions: all pages of class i lie in the
// page-number range [start[i], end[i]) of the header, one after another with
// no hole, and the regions follow each other in ascending class order.
// Slots are allocated next to a region by sliding the neighbouring regions
// page by page, freed by moving the region's topmost page into the hole, and
// the regions are compacted towards the bottom once per commit.
#include <cstdint>

#include "storage/file_header.h"

namespace norvala::storage {

class PageMover {
public:
    virtual ~PageMover() = default;
    // Gives the page now at number `from` the number `to` (a free slot).
    virtual int movePage(int32_t from, int32_t to) = 0;
};

class Regions {
public:
    Regions(FileHeader& header, PageMover& mover) : h_(header), mover_(mover) {}

    // A slot for a page of class cls: below its region when the regions
    // below can make room, else above it. *slot receives its page number.
    int allocate(int cls, int32_t* slot);
    // Frees the slot of a page of class cls that has left it: the region's
    // topmost page moves into it and the region shrinks by one page.
    int freeSlot(int cls, int32_t slot);
    // Moves every region of class 2 and up as far down as its pages allow.
    int compact();

private:
    int makeRoomBelow(int i, uint32_t need, bool* ok);
    int makeRoomAbove(int i, uint32_t need);
    int move(int32_t from, int32_t to);

    FileHeader& h_;
    PageMover& mover_;
};

}  // namespace norvala::storage
