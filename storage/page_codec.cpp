// Page body codec: prefix-shared entry encoding and run-length compression.
//
// Entry layout: a flag byte (bit 7: total length follows, bit 6: key length
// follows, bits 0-5: bytes shared with the previous entry's key+payload),
// the lengths that changed (u16 little-endian), then the unshared bytes.
//
// Compressed layout: alternating literal and repeat counts (unsigned
// little-endian base-128), each literal count followed by its bytes, each
// repeat count meaning that many more copies of the last byte written.
#include "storage/page_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "storage/errors.h"

namespace norvala::storage {

namespace {

constexpr uint8_t kTotalFollows = kEntryTotalFollows;
constexpr uint8_t kKeyFollows = kEntryKeyFollows;
constexpr size_t kMaxShared = 63;
// A run must be at least this long to be worth a repeat count.
constexpr size_t kMinRun = 4;

inline uint64_t load64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Index of the first byte where a and b differ, among the n bytes compared
// eight at a time (n when all are equal).
inline size_t mismatch(const char* a, const char* b, size_t n) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            const uint64_t d = load64(a + i) ^ load64(b + i);
            if (d) return i + size_t(__builtin_ctzll(d) >> 3);
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Number of equal leading bytes of a's and b's contents (key then payload),
// over at most `limit` bytes.
size_t sharedPrefix(const Entry& a, const Entry& b, size_t limit) {
    // Mostly the two differ inside their keys: compare those as they stand
    // and only walk into the payloads when the keys agree all the way.
    const size_t keyOverlap = std::min({a.key.size(), b.key.size(), limit});
    size_t n = mismatch(a.key.data(), b.key.data(), keyOverlap);
    if (n < keyOverlap) return n;
    auto at = [](const Entry& e, size_t i) -> char {
        return i < e.key.size() ? e.key[i] : e.payload[i - e.key.size()];
    };
    while (n < limit && at(a, n) == at(b, n)) ++n;
    return n;
}

inline uint8_t* putU16(uint8_t* w, size_t v) {
    w[0] = static_cast<uint8_t>(v & 0xFF);
    w[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    return w + 2;
}

// Reads a base-128 count. Returns false when the input ends inside it.
// Counts too large to mean anything saturate at SIZE_MAX so that the caller
// reports them as running past the output.
bool getVarint(const uint8_t*& p, const uint8_t* end, size_t& v) {
    v = 0;
    unsigned shift = 0;
    bool overflow = false;
    while (true) {
        if (p == end) return false;
        uint8_t b = *p++;
        if (shift < 8 * sizeof(size_t) - 7) {
            v |= static_cast<size_t>(b & 0x7F) << shift;
        } else if ((b & 0x7F) != 0) {
            overflow = true;
        }
        shift += 7;
        if (!(b & 0x80)) break;
    }
    if (overflow) v = SIZE_MAX;
    return true;
}

}  // namespace

size_t encodedBodyBound(const std::vector<Entry>& entries) {
    size_t need = 0;
    for (const Entry& e : entries) need += 5 + e.key.size() + e.payload.size();
    return need;
}

size_t encodeBodyTo(const std::vector<Entry>& entries, uint8_t* out) {
    uint8_t* w = out;
    const Entry* prev = nullptr;
    for (const Entry& e : entries) {
        const size_t total = e.key.size() + e.payload.size();
        const size_t keyLen = e.key.size();
        uint8_t flag = 0;
        size_t shared = 0;
        if (!prev) {
            flag = kTotalFollows | kKeyFollows;
        } else {
            const size_t prevTotal = prev->key.size() + prev->payload.size();
            if (total != prevTotal) flag |= kTotalFollows;
            if (keyLen != prev->key.size()) flag |= kKeyFollows;
            shared = sharedPrefix(*prev, e, std::min({kMaxShared, total, prevTotal}));
        }
        *w++ = static_cast<uint8_t>(flag | shared);
        if (flag & kTotalFollows) w = putU16(w, total);
        if (flag & kKeyFollows) w = putU16(w, keyLen);
        // The unshared rest: first what is left of the key, then the payload.
        if (shared < keyLen) {
            std::memcpy(w, e.key.data() + shared, keyLen - shared);
            w += keyLen - shared;
            std::memcpy(w, e.payload.data(), e.payload.size());
            w += e.payload.size();
        } else {
            const size_t skip = shared - keyLen;
            std::memcpy(w, e.payload.data() + skip, e.payload.size() - skip);
            w += e.payload.size() - skip;
        }
        prev = &e;
    }
    return size_t(w - out);
}

void encodeBody(const std::vector<Entry>& entries, Bytes& out) {
    const size_t at = out.size();
    out.resize(at + encodedBodyBound(entries));
    const size_t len = encodeBodyTo(entries, reinterpret_cast<uint8_t*>(out.data()) + at);
    out.resize(at + len);
}

int decodeBody(const uint8_t* body, size_t len, size_t count, std::vector<Entry>& out, bool* ordered) {
    out.clear();
    bool inOrder = true;
    // Every entry takes at least its flag byte, so a count above len cannot
    // be met; checking first keeps a damaged count from reserving memory.
    if (count > len) return ierr::PageEntriesEnd;
    out.reserve(count);

    const uint8_t* p = body;
    const uint8_t* const end = body + len;
    size_t prevTotal = 0;
    size_t prevKey = 0;
    for (size_t i = 0; i < count; ++i) {
        EntryHead h;
        if (!readEntryHead(p, end, i == 0, prevTotal, prevKey, h)) return ierr::PageEntriesEnd;
        const size_t shared = h.shared, total = h.total, keyLen = h.keyLen;
        const size_t rest = total - shared;

        // The shared prefix comes from the previous entry's key+payload,
        // the rest from the body. Each string is reserved to its size and
        // filled by appends, so its bytes are written once (no zero fill).
        Entry& e = out.emplace_back();
        const char* fresh = reinterpret_cast<const char*>(h.fresh);
        if (shared == 0) {
            e.key.assign(fresh, keyLen);
            e.payload.assign(fresh + keyLen, total - keyLen);
        } else {
            // At most 63 shared bytes. Mostly they lie within the previous
            // key and are taken from there as they stand; otherwise they
            // are gathered once from its key and payload.
            const Entry& prev = out[i - 1];
            char gathered[kMaxShared];
            const char* head = prev.key.data();
            if (shared > prevKey) {
                std::memcpy(gathered, prev.key.data(), prevKey);
                std::memcpy(gathered + prevKey, prev.payload.data(), shared - prevKey);
                head = gathered;
            }
            if (keyLen <= shared) {
                e.key.assign(head, keyLen);
                e.payload.reserve(total - keyLen);
                e.payload.append(head + keyLen, shared - keyLen);
                e.payload.append(fresh, rest);
            } else {
                e.key.reserve(keyLen);
                e.key.append(head, shared);
                e.key.append(fresh, keyLen - shared);
                e.payload.assign(fresh + (keyLen - shared), total - keyLen);
            }
        }
        if (i > 0 && inOrder) {
            // Both keys begin with the shared bytes that lie within both,
            // so the comparison starts behind them.
            const std::string& a = out[i - 1].key;
            const std::string& b = e.key;
            size_t j = std::min({shared, a.size(), b.size()});
            while (j < a.size() && j < b.size() && a[j] == b[j]) ++j;
            inOrder = j < a.size() && j < b.size() ? uint8_t(a[j]) < uint8_t(b[j]) : a.size() < b.size();
        }
        prevTotal = total;
        prevKey = keyLen;
    }
    if (p != end) return ierr::PageEntriesEnd;
    if (ordered) *ordered = inOrder;
    return 0;
}

namespace {

// Writes a base-128 count at w; returns the end.
inline uint8_t* writeVarint(uint8_t* w, size_t v) {
    while (v >= 0x80) {
        *w++ = static_cast<uint8_t>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *w++ = static_cast<uint8_t>(v);
    return w;
}

// The first position at or after i where kMinRun equal bytes begin, or len.
// Eight positions are tested at a time: d has a zero byte k where bytes
// k and k + 1 are equal, so three zero bytes in a row mark a run of four.
inline size_t nextRun(const uint8_t* body, size_t i, size_t len) {
    static_assert(kMinRun == 4, "the word test looks for four equal bytes");
#if defined(__SSE2__)
    // Sixteen positions at a time: a position begins a run where it equals
    // the next byte, that one the next, and that one the next.
    while (i + 19 <= len) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + i + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + i + 2));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + i + 3));
        const __m128i m = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)), _mm_cmpeq_epi8(c, d));
        const unsigned bits = unsigned(_mm_movemask_epi8(m));
        if (bits != 0) return i + size_t(__builtin_ctz(bits));
        i += 16;
    }
#endif
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    while (std::endian::native == std::endian::little && i + 11 <= len) {
        const uint64_t x = load64(body + i);
        const uint64_t y = load64(body + i + 1);
        const uint64_t x2 = load64(body + i + 2);
        const uint64_t x3 = load64(body + i + 3);
        // A byte of each difference is 0x80 exactly where the bytes agree.
        auto same = [](uint64_t d) { return ~(((d & kLow7) + kLow7) | d | kLow7); };
        const uint64_t m = same(x ^ y) & same(y ^ x2) & same(x2 ^ x3);
        if (m != 0) return i + size_t(__builtin_ctzll(m) >> 3);
        i += 8;
    }
    for (; i + kMinRun <= len; ++i)
        if (body[i] == body[i + 1] && body[i] == body[i + 2] && body[i] == body[i + 3]) return i;
    return len;
}

}  // namespace

namespace {

// The end of the run of bytes equal to b that continues at j, eight bytes
// at a time.
inline size_t runEnd(const uint8_t* body, size_t j, size_t len, uint8_t b) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = 0x0101010101010101ull * b;
        for (; j + 8 <= len; j += 8) {
            const uint64_t d = load64(body + j) ^ pattern;
            if (d) return j + size_t(__builtin_ctzll(d) >> 3);
        }
    }
    while (j < len && body[j] == b) ++j;
    return j;
}

// Copies n literal bytes. Record bodies are many short literals, so they
// go in 16-byte steps (the output has the slack for the last step) where
// the input is long enough, rather than through a library call each.
inline uint8_t* copyLiteral(uint8_t* w, const uint8_t* src, size_t n, const uint8_t* srcEnd) {
    if (n <= 64 && size_t(srcEnd - src) >= ((n + 15) & ~size_t(15))) {
        for (size_t k = 0; k < n; k += 16) std::memcpy(w + k, src + k, 16);
    } else {
        std::memcpy(w, src, n);
    }
    return w + n;
}

}  // namespace

size_t compressBodyTo(const uint8_t* body, size_t len, uint8_t* out, size_t limit) {
    // Stops as soon as the output grows past limit: the caller keeps the
    // plain body then. The output itself stays within
    // compressedBodyBound(len), the 16-byte literal steps included.
    uint8_t* w = out;
    const uint8_t* const end = body + len;
    size_t litStart = 0;
    size_t i = nextRun(body, 0, len);
    if (i == len) return 0;
    while (i < len) {
        const uint8_t b = body[i];
        const size_t j = runEnd(body, i + kMinRun, len, b);
        // Literal up to and including the run's first byte, then the number
        // of further copies of it.
        const size_t lit = i + 1 - litStart;
        w = writeVarint(w, lit);
        w = copyLiteral(w, body + litStart, lit, end);
        w = writeVarint(w, j - i - 1);
        if (size_t(w - out) > limit) return 0;
        litStart = j;
        i = nextRun(body, j, len);
    }
    w = writeVarint(w, len - litStart);
    std::memcpy(w, body + litStart, len - litStart);
    w += len - litStart;
    if (size_t(w - out) > limit) return 0;
    return size_t(w - out);
}

bool compressBody(const uint8_t* body, size_t len, Bytes& out) {
    // One pass into a scratch buffer, so out stays untouched when no run is
    // found.
    thread_local std::vector<uint8_t> scratch;
    const size_t bound = compressedBodyBound(len);
    if (scratch.size() < bound) scratch.resize(bound);
    const size_t n = compressBodyTo(body, len, scratch.data(), SIZE_MAX);
    if (n == 0) return false;
    out.append(reinterpret_cast<const char*>(scratch.data()), n);
    return true;
}

int decompressBody(const uint8_t* in, size_t inLen, size_t fullLen, Bytes& out) {
    // The output is sized once and filled through a pointer: bodies of
    // record pages are many short literals and runs, and growing a string
    // piece by piece showed up in every page load.
    out.resize(fullLen);
    int rc = decompressBody(in, inLen, fullLen, reinterpret_cast<uint8_t*>(out.data()));
    if (rc) out.clear();
    return rc;
}

int decompressBody(const uint8_t* in, size_t inLen, size_t fullLen, uint8_t* const base) {
    size_t filled = 0;
    const uint8_t* p = in;
    const uint8_t* const end = in + inLen;
    auto count = [&](size_t& v) {
        if (p != end && !(*p & 0x80)) {  // the common one-byte count
            v = *p++;
            return true;
        }
        return getVarint(p, end, v);
    };
    while (true) {
        size_t lit;
        if (!count(lit)) return ierr::PageEntriesEnd;
        if (lit > fullLen - filled) return ierr::RleLiteralOverrun;
        if (size_t(end - p) < lit) return ierr::PageEntriesEnd;
        // Record bodies are mostly short literals between runs: one
        // 16-byte block where both sides have the room, not a library call.
        if (lit <= 16 && fullLen - filled >= 16 && size_t(end - p) >= 16)
            std::memcpy(base + filled, p, 16);
        else
            std::memcpy(base + filled, p, lit);
        filled += lit;
        p += lit;
        if (filled == fullLen) return 0;

        size_t rep;
        if (!count(rep)) return ierr::PageEntriesEnd;
        if (rep > fullLen - filled) return ierr::RleRepeatOverrun;
        // A repeat before any byte was written has nothing to repeat.
        if (filled == 0) {
            if (rep != 0) return ierr::RleRepeatOverrun;
        } else {
            if (rep <= 16 && fullLen - filled >= 16)
                std::memset(base + filled, base[filled - 1], 16);
            else
                std::memset(base + filled, base[filled - 1], rep);
            filled += rep;
        }
        if (filled == fullLen) return 0;
    }
}

}  // namespace norvala::storage
