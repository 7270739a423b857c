#pragma once
// A page's entries in the form they are loaded in. One buffer holds the
// entry table, the expanded body and every key rebuilt once, back to back;
// a payload that lies whole in the body (the usual case: an entry shares
// bytes of its key only) is served from there without a copy. Loading a page
// therefore costs one allocation, not one per entry; the tree searches and
// reads the page in this form and turns it into Entry objects only when the
// page is changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/entry.h"

namespace norvala::storage {

struct PackedEntries {
    struct Slot {
        uint32_t key;      // offset of the key in the key area
        uint32_t payload;  // offset of the payload: in the body, or with kInKeys in the key area
        uint16_t keyLen;
        uint16_t payloadLen;
    };
    static constexpr uint32_t kInKeys = 0x80000000u;
    // Readable and writable bytes after the body and after the key area, so
    // that short copies may move a whole fixed-size block.
    static constexpr size_t kSlack = 64;

    std::unique_ptr<char[]> buffer;
    Slot* slots = nullptr;
    size_t count = 0;       // entries indexed
    size_t capacity = 0;    // entries the table has room for
    char* body = nullptr;   // the expanded body
    size_t bodyLen = 0;
    char* keys = nullptr;   // the key area
    size_t keysLen = 0;     // bytes of it in use
    size_t contentBytes = 0;  // sum of key and payload lengths
    size_t allocated = 0;     // bytes of `buffer`

    size_t size() const { return count; }
    std::string_view key(size_t i) const { return {keys + slots[i].key, slots[i].keyLen}; }
    std::string_view payload(size_t i) const {
        const Slot& s = slots[i];
        const char* base = (s.payload & kInKeys) ? keys + (s.payload & ~kInKeys) : body + s.payload;
        return {base, s.payloadLen};
    }
    void clear() { *this = PackedEntries{}; }
};

// Gives `out` room for a body of bodyLen bytes (left for the caller to
// write) and for indexing `entries` entries. A count that no body of that
// length can hold gets the body alone (indexBody then reports it).
void resetPacked(PackedEntries& out, size_t bodyLen, size_t entries);

// Indexes the count entries of the body in out.body, with exactly the
// checks and results of decodeBody: 0, or internal error 1602 when the
// entries do not end at the body's end (nothing is read past it). When
// ordered is given, it tells whether every key is greater than the one
// before.
int indexBody(PackedEntries& out, size_t count, bool* ordered = nullptr);

// Moves an indexed page into a buffer of the size it uses (the key area is
// allocated for the most its keys could take, usually several times what
// they do take), when that gives back a noticeable part of the buffer.
// Views of keys and payloads taken before are invalid afterwards.
void shrinkPacked(PackedEntries& pk);

}  // namespace norvala::storage
