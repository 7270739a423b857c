// Indexing a page body in place. The body layout is the one of page_codec.cpp:
// per entry a flag byte (bit 7 total length follows, bit 6 key length
// follows, bits 0-5 bytes shared with the previous entry's key+payload), the
// lengths that changed (u16 little-endian), then the unshared bytes.
#include "storage/packed_entries.h"

#include <algorithm>
#include <cstring>

#include "storage/errors.h"
#include "storage/page_codec.h"

namespace norvala::storage {

namespace {

constexpr size_t kMaxShared = 63;

// Copies n bytes inside the packed buffer, where every source and target has
// kSlack bytes to spare behind it. A short copy moves one 16- or 64-byte
// block through a temporary, which is safe when the source runs into the
// target (a key copied from the one just before it).
inline void copyBytes(char* dst, const char* src, size_t n) {
    static_assert(PackedEntries::kSlack >= 64);
    if (n <= 16) {
        char t[16];
        std::memcpy(t, src, 16);
        std::memcpy(dst, t, 16);
    } else if (n <= 64) {
        // Keys of text fields are mostly 17 to 64 bytes: one block of 64,
        // read whole before it is written, instead of a library call.
        char t[64];
        std::memcpy(t, src, 64);
        std::memcpy(dst, t, 64);
    } else {
        std::memmove(dst, src, n);
    }
}

}  // namespace

void resetPacked(PackedEntries& out, size_t bodyLen, size_t entries) {
    out.clear();
    // Keys are rebuilt from the body's bytes and at most 63 shared bytes
    // per entry, which bounds the key area.
    const bool indexable = entries <= bodyLen;
    const size_t cap = indexable ? entries : 0;
    const size_t slotBytes = cap * sizeof(PackedEntries::Slot);
    const size_t keyRoom = indexable ? bodyLen + kMaxShared * cap : 0;
    const size_t total = slotBytes + bodyLen + PackedEntries::kSlack + keyRoom + PackedEntries::kSlack;
    // No zero fill: the caller writes the body, indexBody the rest.
    out.buffer = std::make_unique_for_overwrite<char[]>(total);
    out.allocated = total;
    char* b = out.buffer.get();
    out.slots = reinterpret_cast<PackedEntries::Slot*>(b);
    out.capacity = cap;
    out.body = b + slotBytes;
    out.bodyLen = bodyLen;
    out.keys = out.body + bodyLen + PackedEntries::kSlack;
}

int indexBody(PackedEntries& out, size_t count, bool* ordered) {
    out.count = 0;
    out.keysLen = 0;
    out.contentBytes = 0;
    const size_t len = out.bodyLen;
    // Every entry takes at least its flag byte, so a count above len cannot
    // be met.
    if (count > len || count > out.capacity) return ierr::PageEntriesEnd;

    const uint8_t* const base = reinterpret_cast<const uint8_t*>(out.body);
    const uint8_t* p = base;
    const uint8_t* const end = base + len;
    char* const keys = out.keys;
    PackedEntries::Slot* const slots = out.slots;
    char* kp = keys;  // where the next key goes
    bool inOrder = true;
    size_t prevTotal = 0;
    size_t prevKey = 0;
    size_t content = 0;
    for (size_t i = 0; i < count; ++i) {
        EntryHead h;
        if (!readEntryHead(p, end, i == 0, prevTotal, prevKey, h)) return ierr::PageEntriesEnd;
        const size_t shared = h.shared, total = h.total, keyLen = h.keyLen;
        const size_t rest = total - shared;
        const char* const fresh = reinterpret_cast<const char*>(h.fresh);

        PackedEntries::Slot& slot = slots[i];
        slot.key = uint32_t(kp - keys);
        slot.keyLen = uint16_t(keyLen);
        slot.payloadLen = uint16_t(total - keyLen);
        // The key: what it shares of the previous entry's contents (its
        // key, then the head of its payload), then its own bytes.
        const size_t keyShared = std::min(shared, keyLen);
        const char* prevKeyAt = i > 0 ? keys + slots[i - 1].key : nullptr;
        // Copies bytes [from, from + n) of the previous contents to dst.
        auto copyPrevious = [&](char* dst, size_t from, size_t n) {
            const size_t inKey = from < prevKey ? std::min(n, prevKey - from) : 0;
            if (inKey) copyBytes(dst, prevKeyAt + from, inKey);
            if (n > inKey) copyBytes(dst + inKey, out.payload(i - 1).data() + (from + inKey - prevKey), n - inKey);
        };
        if (keyShared <= prevKey) {
            if (keyShared) copyBytes(kp, prevKeyAt, keyShared);
        } else {
            copyPrevious(kp, 0, keyShared);
        }
        copyBytes(kp + keyShared, fresh, keyLen - keyShared);
        kp += keyLen;
        if (shared <= keyLen) {
            slot.payload = uint32_t(fresh + (keyLen - shared) - out.body);
        } else {
            // The payload begins with bytes shared with the previous entry:
            // it is put together behind the key.
            slot.payload = uint32_t(kp - keys) | PackedEntries::kInKeys;
            copyPrevious(kp, keyLen, shared - keyLen);
            copyBytes(kp + (shared - keyLen), fresh, rest);
            kp += total - keyLen;
        }
        content += total;

        if (i > 0 && inOrder) {
            // Both keys begin with the shared bytes that lie within both,
            // so the comparison starts behind them.
            const char* a = prevKeyAt;
            const char* b = keys + slot.key;
            const size_t an = prevKey, bn = keyLen;
            size_t j = std::min({shared, an, bn});
            while (j < an && j < bn && a[j] == b[j]) ++j;
            inOrder = j < an && j < bn ? uint8_t(a[j]) < uint8_t(b[j]) : an < bn;
        }
        prevTotal = total;
        prevKey = keyLen;
        out.count = i + 1;
    }
    if (p != end) return ierr::PageEntriesEnd;
    out.keysLen = size_t(kp - keys);
    out.contentBytes = content;
    if (ordered) *ordered = inOrder;
    return 0;
}

void shrinkPacked(PackedEntries& pk) {
    if (!pk.buffer) return;
    const size_t slotBytes = pk.count * sizeof(PackedEntries::Slot);
    const size_t keysAt = slotBytes + pk.bodyLen + PackedEntries::kSlack;
    const size_t total = keysAt + pk.keysLen + PackedEntries::kSlack;
    if (total + total / 8 + 256 > pk.allocated) return;
    auto buffer = std::make_unique_for_overwrite<char[]>(total);
    char* b = buffer.get();
    std::memcpy(b, pk.slots, slotBytes);
    std::memcpy(b + slotBytes, pk.body, pk.bodyLen);
    std::memcpy(b + keysAt, pk.keys, pk.keysLen);
    // The slack behind the body and the key area is only ever read by
    // whole-block copies of shorter lengths; it is given defined bytes.
    std::memset(b + slotBytes + pk.bodyLen, 0, PackedEntries::kSlack);
    std::memset(b + keysAt + pk.keysLen, 0, PackedEntries::kSlack);
    pk.buffer = std::move(buffer);
    pk.slots = reinterpret_cast<PackedEntries::Slot*>(b);
    pk.capacity = pk.count;
    pk.body = b + slotBytes;
    pk.keys = b + keysAt;
    pk.allocated = total;
}

}  // namespace norvala::storage
