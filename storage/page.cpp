/*
 * Converts pages between their form in memory and their stored image: a fixed header, the child
 * links of upper levels, the entry body and padding up to a whole unit. encodePage builds the
 * image with the page's own offset and its links left zero, and fillImage writes these in
 * afterwards. decodePage leaves the entries packed in one buffer, and edit unpacks them when they
 * are to be changed. The version recorded in encodedFor ties an image to the page state it was
 * made from.
 */
#include "storage/page.h"

#include <cstring>

#include "storage/errors.h"
#include "storage/file_header.h"
#include "storage/page_codec.h"

namespace norvala::storage {

namespace {
// Low byte first, independent of the machine's byte order and of alignment: 0x1234 is stored as 34
// 12. Higher bits are dropped, so callers limit the value first.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// A multiple of kUnit stays as it is; one byte more takes another whole unit.
size_t roundUnit(size_t n) { return (n + kUnit - 1) / kUnit * kUnit; }
}  // namespace

// For a packed page, the cost of an empty entry times the count is added to the summed content
// lengths, so no entry has to be unpacked.
uint32_t computeEstimate(const Page& p) {
    uint32_t e = kPageHeaderSize;
    if (p.packed) {
        e += uint32_t(p.pack.contentBytes + p.pack.count * entryCost(0, 0, p.level));
    } else {
        for (const auto& en : p.entries) e += entryCost(en, p.level);
    }
    return e;
}

// Copies keys and payloads out before the pack is cleared, because the pack's views point into the
// buffer that clearing frees. Views taken earlier are invalid afterwards.
std::vector<Entry>& Page::edit() {
    if (!packed) return entries;
    const size_t n = pack.size();
    entries.clear();
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries.emplace_back();
        e.key.assign(pack.key(i));
        e.payload.assign(pack.payload(i));
    }
    pack.clear();
    packed = false;
    return entries;
}

int encodePage(Page& p) {
    p.edit();  // a no-op but for a moved page changed since
    // The body and its compressed form go to buffers of the thread that
    // are reused from page to page; only the image itself is allocated.
    thread_local std::vector<uint8_t> body;
    thread_local std::vector<uint8_t> packed;
    const size_t bound = encodedBodyBound(p.entries);
    // The buffer only grows, so its size says nothing about this page; bodyLen does.
    if (body.size() < bound) body.resize(bound);
    const size_t bodyLen = encodeBodyTo(p.entries, body.data());
    const size_t childBytes = p.level > 0 ? 4 * p.entries.size() : 0;
    const size_t fixed = kPageHeaderSize + childBytes;
    const size_t full = fixed + bodyLen;
    // Checked on the uncompressed size, so a page that compresses well must still keep within its
    // estimate.
    if (full > p.estimate) return ierr::PageOverEstimate;
    // The compressed form is kept only when it saves a unit, so the
    // compression gives up once it is longer than that.
    const size_t plainPadded = roundUnit(full);
    const uint8_t* stored = body.data();
    size_t storedLen = bodyLen;
    // Also keeps the limit passed below from going under zero. When the plain image takes three
    // units, the compressed body gets the room of two, less header and links.
    if (plainPadded >= fixed + kUnit) {
        if (packed.size() < compressedBodyBound(bodyLen)) packed.resize(compressedBodyBound(bodyLen));
        const size_t n = compressBodyTo(body.data(), bodyLen, packed.data(), plainPadded - kUnit - fixed);
        if (n != 0) {
            stored = packed.data();
            storedLen = n;
        }
    }
    const size_t storedSize = fixed + storedLen;
    const size_t padded = roundUnit(storedSize);
    // The full size goes into a 16-bit header field, so it is limited even when the compressed
    // image is small.
    if (padded > kMaxPageImage || full > 0xFFFF) return ierr::PageTooLarge;
    p.image.resize(padded);
    auto* img = reinterpret_cast<uint8_t*>(p.image.data());
    // Clears the own offset and the child links too, which stay zero until fillImage.
    std::memset(img, 0, fixed);
    put16(img + 4, uint32_t(storedSize));
    put16(img + 6, uint32_t(full));
    put16(img + 8, p.estimate > 0xFFFF ? 0xFFFF : p.estimate);
    put16(img + 10, uint32_t(p.entries.size()));
    img[12] = p.level;
    std::memcpy(img + fixed, stored, storedLen);
    std::memset(img + storedSize, kPadByte, padded - storedSize);
    p.imageClass = int(padded / kUnit);
    p.encodedFor = p.version;
    return 0;
}

// Needs an image already built for this page. That image has room for one link per entry, so
// children must not outnumber the entries.
void fillImage(Page& p, uint64_t ownOffset) {
    auto* img = reinterpret_cast<uint8_t*>(p.image.data());
    put32(img, uint32_t(ownOffset));
    if (p.level > 0)
        for (size_t i = 0; i < p.children.size(); ++i)
            put32(img + kPageHeaderSize + 4 * i, uint32_t(p.children[i]));
}

// Takes over a finished image without encoding; only the estimate in the header is rewritten from
// the page, with the same cap as in encodePage.
void adoptStoredImage(Page& p, Bytes image, int cls) {
    p.image = std::move(image);
    put16(reinterpret_cast<uint8_t*>(p.image.data()) + 8, p.estimate > 0xFFFF ? 0xFFFF : p.estimate);
    p.imageClass = cls;
    p.encodedFor = p.version;
}

int decodePage(const uint8_t* img, size_t len, Page& out) {
    if (len < kUnit || len % kUnit != 0) return ierr::PageSizeMismatch;
    size_t stored = get16(img + 4);
    size_t full = get16(img + 6);
    size_t count = get16(img + 10);
    uint8_t level = img[12];
    if (roundUnit(stored) != len || stored < kPageHeaderSize) return ierr::PageSizeMismatch;
    if (level > kMaxLevel) return ierr::PageEntriesEnd;
    size_t childBytes = level > 0 ? 4 * count : 0;
    // The links must lie within the stored bytes and the full size must not be below the stored
    // one; otherwise the two subtractions for the body lengths would wrap.
    if (kPageHeaderSize + childBytes > stored || full < stored) return ierr::PageEntriesEnd;
    out.level = level;
    out.estimate = get16(img + 8);
    out.entries.clear();
    out.children.clear();
    out.packed = true;
    PackedEntries& pk = out.pack;
    const uint8_t* body = img + kPageHeaderSize + childBytes;
    size_t storedBody = stored - kPageHeaderSize - childBytes;
    size_t fullBody = full - kPageHeaderSize - childBytes;
    // The body is expanded (or copied) once into the page's own buffer and
    // the entries are indexed where they lie.
    resetPacked(pk, fullBody, count);
    int rc;
    // No flag marks compression. A compressed image saves a whole unit, so its stored size is
    // always below the full size, while a plain one has both equal.
    if (stored < full) {
        rc = decompressBody(body, storedBody, fullBody, reinterpret_cast<uint8_t*>(pk.body));
        if (rc) {
            // After a failure the page stays marked as packed but holds no entries.
            pk.clear();
            return rc;
        }
    } else {
        if (storedBody) std::memcpy(pk.body, body, storedBody);
    }
    bool ordered = false;
    rc = indexBody(pk, count, &ordered);
    if (rc) {
        pk.clear();
        return rc;
    }
    // A damaged estimate below the page's real cost would underflow later.
    uint32_t real = computeEstimate(out);
    if (out.estimate < real) out.estimate = real;
    // Equal neighbouring keys fail as well, since each key must be greater than the one before.
    // The entries are already indexed at this point, but children is still empty.
    if (!ordered) return ierr::EntryOrder;
    if (level > 0) {
        out.children.resize(count);
        for (size_t i = 0; i < count; ++i)
            out.children[i] = int32_t(get32(img + kPageHeaderSize + 4 * i));
    }
    return 0;
}

}  // namespace norvala::storage
