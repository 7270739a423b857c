#pragma once
// The walk of a commit area: the blocks a commit appended behind the end of
// data (page images and, last, the new header), each found by the own
// offset and stored size at its start.
#include <cstdint>
#include <functional>
#include <vector>

namespace norvala::storage {

struct CommitBlock {
    uint64_t own = 0;       // the offset the block belongs at
    uint64_t position = 0;  // where it lies in the commit area
    uint32_t length = 0;    // its padded size
};

struct CommitWalk {
    std::vector<CommitBlock> blocks;
    bool damaged = false;
    // Index of the header copy (own offset 0) in blocks, or -1.
    long header = -1;
    // The error of the read that ended the walk (0 when none did).
    int readError = 0;
};

// Reads 512 bytes at an offset (deciphered); returns 0 or an error.
using BlockReader = std::function<int(uint64_t off, uint8_t* buf)>;

// Walks [start, end). A read that fails or comes up short, a block whose
// size or own offset cannot be, or one running past the end marks the walk
// damaged; so does a walk without a header copy. A failed read also leaves
// its error in readError.
CommitWalk walkCommitArea(uint64_t start, uint64_t end, const BlockReader& read);

}  // namespace norvala::storage
