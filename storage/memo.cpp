/*
 * Moves memo values between in-memory buffers and runs of fixed-size chunk entries in a
 * key-ordered store. Reading walks the entries that share a key prefix and places each payload at
 * the offset given by its chunk number. Writing cuts the content again, replaces the chunks that
 * differ and removes the surplus ones. Erasing and copying work on a whole record's keys without
 * decoding payloads. The BLOB operations change memory alone, so their effect reaches the store at
 * the next write, and change detection needs an earlier read with watch.
 */
#include "storage/memo.h"

#include <cstring>

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>

#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/identifier.h"

namespace norvala::storage {

namespace {

uint32_t getLE32(const char* p) {
    // The uint8_t step stops sign extension: where char is signed, a byte of 0x80 would otherwise
    // widen to 0xFFFFFF80 and overwrite the higher bytes. The caller must make sure that four
    // bytes are present.
    auto b = [p](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(p[i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

bool startsWith(const Bytes& s, const Bytes& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Needs a full 12-byte key, which storedChunks checks first. Last bytes 0x01 0x02 give chunk 258.
uint16_t chunkNumber(const Bytes& key) {
    return static_cast<uint16_t>((static_cast<uint8_t>(key[10]) << 8) | static_cast<uint8_t>(key[11]));
}

// The stored chunks of one memo, in order: (chunk number, payload).
std::vector<std::pair<uint16_t, Bytes>> storedChunks(EntryStore& store, const Bytes& prefix) {
    std::vector<std::pair<uint16_t, Bytes>> out;
    // The bare prefix is itself shorter than a chunk key, so it sorts just before chunk 0 and the
    // strictly-greater search finds that chunk first.
    Bytes at = prefix;
    while (auto e = store.findNext(at)) {
        // Keys with a common prefix lie together in the order, so the first foreign key ends the
        // run.
        if (!startsWith(e->key, prefix)) break;
        if (e->key.size() == kMemoKeySize) out.emplace_back(chunkNumber(e->key), e->payload);
        at = e->key;
    }
    return out;
}

constexpr int kNoBlob = err::UnsupportedFunction;

}  // namespace

Bytes recordMemoPrefix(uint32_t table, uint32_t record) {
    Bytes k = entry_keys::tablePrefix(table, kMemoKind);
    appendIdentifier(k, record);
    return k;
}

Bytes memoPrefix(uint32_t table, uint32_t record, uint8_t memo) {
    Bytes k = recordMemoPrefix(table, record);
    k.push_back(static_cast<char>(memo));
    return k;
}

Bytes memoChunkKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk) {
    return entry_keys::memoKey(table, record, memo, chunk);
}

std::vector<Bytes> cutMemoChunks(std::string_view content, bool blob) {
    std::vector<Bytes> out;
    // The size in front of chunk 0 comes on top of the 256 content bytes, so chunk n starts at
    // content offset n * 256 for MEMOs and BLOBs alike. A 600-byte BLOB gives payloads of 260, 256
    // and 88 bytes, the first beginning 58 02 00 00.
    for (size_t off = 0; off < content.size(); off += kMemoChunkSize) {
        Bytes c;
        if (off == 0 && blob) {
            auto n = static_cast<uint32_t>(content.size());
            for (int i = 0; i < 4; ++i) c.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        }
        c.append(content.substr(off, kMemoChunkSize));
        out.push_back(std::move(c));
    }
    return out;
}

// defs_ and values_ run in parallel: index i names the same memo in both, and also gives the memo
// number in the key.
MemoSet::MemoSet(const std::vector<MemoDef>& defs) : defs_(defs), values_(defs.size()) {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (!defs_[i].isBlob()) values_[i].data.assign(defs_[i].size, ' ');
}

void MemoSet::setMemo(size_t i, std::string_view text) {
    std::string& d = values_[i].data;
    d.assign(text.substr(0, defs_[i].size));
    d.resize(defs_[i].size, ' ');
}

size_t MemoSet::contentLength(size_t i) const {
    const std::string& d = values_[i].data;
    if (defs_[i].isBlob()) return d.size();
    // A MEMO is its buffer without the trailing spaces; mostly the buffer
    // is all or mostly spaces, so they are skipped eight at a time.
    size_t n = d.size();
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    // With "abc" in a 20-byte buffer n goes 20, 12, 4; the byte loop then takes it to 3. That loop
    // has at most seven spaces left to skip.
    while (n >= 8) {
        uint64_t w;
        // memcpy allows any alignment, and byte order does not matter because the eight bytes
        // compared are all the same.
        std::memcpy(&w, d.data() + n - 8, 8);
        if (w != kSpaces) break;
        n -= 8;
    }
    while (n > 0 && d[n - 1] == ' ') --n;
    return n;
}

std::string MemoSet::content(size_t i) const { return values_[i].data.substr(0, contentLength(i)); }

int MemoSet::read(EntryStore& store, uint32_t table, uint32_t record, TextConversion fromOem, bool watch) {
    try {
        for (size_t i = 0; i < defs_.size(); ++i) {
            const MemoDef& md = defs_[i];
            Value& v = values_[i];
            auto chunks = storedChunks(store, memoPrefix(table, record, static_cast<uint8_t>(i)));
            bool convert = fromOem != nullptr && (md.attributes & memo_attr::Binary) == 0;
            // Dropping the old copy first keeps memosChanged from comparing against a previous
            // record when this read is done without watch.
            v.watched.clear();
            v.watchedValid = false;
            if (md.isBlob()) {
                v.data.clear();
                // The stated size bounds the content; a damaged size never
                // makes more memory than the chunks present hold.
                uint64_t stated = 0;
                for (auto& [n, payload] : chunks) {
                    std::string_view body = payload;
                    if (n == 0) {
                        if (body.size() < 4) break;
                        stated = getLE32(payload.data());
                        body.remove_prefix(4);
                    }
                    uint64_t at = uint64_t(n) * kMemoChunkSize;
                    // Without chunk 0 the stated size stays 0, so the loop ends here and the BLOB
                    // is empty. With a stated size of 600, chunk 2 starts at 512 and gives at most
                    // 88 bytes.
                    if (at >= stated) break;
                    size_t take = static_cast<size_t>(std::min<uint64_t>(body.size(), stated - at));
                    // A missing chunk in the middle becomes zero bytes, so the later chunks keep
                    // their offsets.
                    if (v.data.size() < at) v.data.resize(at, '\0');
                    v.data.replace(at, take, body.substr(0, take));
                }
                if (convert && !v.data.empty()) fromOem(v.data.data(), v.data.size());
            } else {
                v.data.assign(md.size, ' ');
                size_t stored = 0;  // extent of the stored bytes; the rest is padding
                for (auto& [n, payload] : chunks) {
                    size_t at = size_t(n) * kMemoChunkSize;
                    if (at < v.data.size()) {
                        size_t take = std::min(payload.size(), v.data.size() - at);
                        v.data.replace(at, take, payload, 0, take);
                        stored = std::max(stored, at + take);
                    }
                    // The payload is kept as stored, before fromOem runs, because memosChanged
                    // compares it with raw stored bytes. Chunks past the declared size are kept
                    // too, though they do not reach the buffer.
                    if (watch) v.watched.push_back(payload);
                }
                // Stops at the last stored byte, so a 1000-byte MEMO with 300 bytes stored
                // converts 300 and leaves the padding alone.
                if (convert && stored > 0) fromOem(v.data.data(), stored);
                v.watchedValid = watch;
            }
        }
    } catch (const std::bad_alloc&) {
        // Memos before the failing one already hold the new record's content here, and memosRead_
        // keeps its former value.
        return err::InsufficientMemory;
    }
    memosRead_ = true;
    return err::Ok;
}

int MemoSet::checkStorable() const {
    // The cheap size test spares small memos the scan for trailing spaces. A MEMO declared above
    // the limit still passes when its text without those spaces fits.
    for (size_t i = 0; i < defs_.size(); ++i)
        if (values_[i].data.size() > kMemoMaxContent && contentLength(i) > kMemoMaxContent)
            return err::InvalidRecordDeclaration;
    return err::Ok;
}

int MemoSet::write(EntryStore& store, uint32_t table, uint32_t record, TextConversion toOem) const {
    // Must come before the loop: content of exactly the maximum ends at chunk 65535, and one byte
    // more would wrap the 16-bit chunk number to 0.
    if (int rc = checkStorable()) return rc;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const MemoDef& md = defs_[i];
        auto memoNo = static_cast<uint8_t>(i);
        // An empty memo stores no chunk: only older chunks are looked for.
        const size_t len = contentLength(i);
        // A copy is converted, since toOem works in place and the buffer has to stay in the
        // program's code page.
        std::string text = len == 0 ? std::string() : values_[i].data.substr(0, len);
        if (toOem != nullptr && (md.attributes & memo_attr::Binary) == 0 && !text.empty())
            toOem(text.data(), text.size());
        std::vector<Bytes> chunks = cutMemoChunks(text, md.isBlob());
        for (size_t n = 0; n < chunks.size(); ++n) {
            Bytes key = memoChunkKey(table, record, memoNo, static_cast<uint16_t>(n));
            auto old = store.findExact(key);
            if (old && old->payload == chunks[n]) continue;
            if (old)
                if (int rc = store.remove(key)) return rc;
            if (int rc = store.insert({key, chunks[n]})) return rc;
        }
        // Older chunks past the new end.
        Bytes prefix = memoPrefix(table, record, memoNo);
        // Starts at the last chunk just written, or at the prefix when there is none. Shrinking
        // from 600 to 300 bytes leaves chunks 0 and 1, so the search from chunk 1 finds chunk 2.
        Bytes at = chunks.empty() ? prefix : memoChunkKey(table, record, memoNo, uint16_t(chunks.size() - 1));
        // The start key never moves, because each removal brings the next surplus chunk into
        // reach.
        while (auto e = store.findNext(at)) {
            if (!startsWith(e->key, prefix)) break;
            if (int rc = store.remove(e->key)) return rc;
        }
    }
    return err::Ok;
}

int MemoSet::erase(EntryStore& store, uint32_t table, uint32_t record) {
    Bytes prefix = recordMemoPrefix(table, record);
    while (auto e = store.findNext(prefix)) {
        if (!startsWith(e->key, prefix)) break;
        if (int rc = store.remove(e->key)) return rc;
    }
    return err::Ok;
}

int MemoSet::copyChunks(EntryStore& from, uint32_t table, uint32_t record, EntryStore& to, uint32_t newTable,
                        uint32_t newRecord) {
    Bytes prefix = recordMemoPrefix(table, record);
    Bytes newPrefix = recordMemoPrefix(newTable, newRecord);
    Bytes at = prefix;
    while (auto e = from.findNext(at)) {
        if (!startsWith(e->key, prefix)) break;
        at = e->key;
        // Only the table and record part is exchanged; the tail with memo number and chunk number
        // carries over. Payloads go across unconverted.
        Bytes key = newPrefix + e->key.substr(prefix.size());
        if (int rc = to.insert({key, e->payload})) return rc;
    }
    return err::Ok;
}

bool MemoSet::memosChanged(EntryStore& store, uint32_t table, uint32_t record) const {
    for (size_t i = 0; i < defs_.size(); ++i) {
        const Value& v = values_[i];
        // BLOBs take no part in change detection, as read never marks their copy valid.
        if (defs_[i].isBlob() || !v.watchedValid) continue;
        auto chunks = storedChunks(store, memoPrefix(table, record, static_cast<uint8_t>(i)));
        if (chunks.size() != v.watched.size()) return true;
        // Equal counts are not enough: stored chunks 0 and 2 against two watched ones differ by
        // number, whatever their payloads.
        for (size_t n = 0; n < chunks.size(); ++n)
            if (chunks[n].first != n || chunks[n].second != v.watched[n]) return true;
    }
    return false;
}

// The number counts MEMOs as well, so a BLOB declared after one MEMO is number 2, and 1 gives
// nullptr.
MemoSet::Value* MemoSet::blob(int b) {
    if (b < 1 || static_cast<size_t>(b) > defs_.size() || !defs_[b - 1].isBlob()) return nullptr;
    return &values_[b - 1];
}

const MemoSet::Value* MemoSet::blob(int b) const {
    if (b < 1 || static_cast<size_t>(b) > defs_.size() || !defs_[b - 1].isBlob()) return nullptr;
    return &values_[b - 1];
}

// The range is 0-based with both ends included: 8 to 20 on a 10-byte BLOB returns its last two
// bytes. A range that is reversed, negative or past the end gives empty output and still succeeds.
// Reading also sets the touched flag.
int MemoSet::blobRead(int b, int64_t from, int64_t to, Bytes& out) {
    Value* v = blob(b);
    if (!v) return kNoBlob;
    out.clear();
    v->touched = true;
    if (to < from || from < 0 || static_cast<uint64_t>(from) >= v->data.size()) return err::Ok;
    // Widening to unsigned before adding 1 avoids signed overflow when to is the largest int64_t.
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(to) + 1, v->data.size());
    out = v->data.substr(static_cast<size_t>(from), static_cast<size_t>(end - from));
    return err::Ok;
}

int MemoSet::blobWrite(int b, int64_t from, int64_t to, std::string_view text) {
    Value* v = blob(b);
    if (!v) return kNoBlob;
    // An unusable range counts as success but changes neither the data nor the touched flag.
    if (to < from || from < 0) return err::Ok;
    try {
        auto need = static_cast<uint64_t>(to) + 1;
        if (need > v->data.max_size()) return err::InsufficientMemory;
        // Writing "ab" to 5 through 8 of a 3-byte BLOB grows it to 9 bytes: 3 and 4 become zeros,
        // 5 to 8 become "ab" and two spaces.
        if (v->data.size() < need) v->data.resize(static_cast<size_t>(need), '\0');
        auto len = static_cast<size_t>(to - from + 1);
        // The caller's text fitted to the range: cut, or padded with spaces.
        std::string part(text.substr(0, len));
        part.resize(len, ' ');
        v->data.replace(static_cast<size_t>(from), len, part);
    } catch (const std::bad_alloc&) {
        return err::InsufficientMemory;
    } catch (const std::length_error&) {
        return err::InsufficientMemory;
    }
    v->touched = true;
    return err::Ok;
}

int MemoSet::blobSize(int b, uint64_t& out) const {
    const Value* v = blob(b);
    if (!v) return kNoBlob;
    out = v->data.size();
    return err::Ok;
}

int MemoSet::blobSetProperty(int b, int property, std::string_view value) {
    Value* v = blob(b);
    if (!v) return kNoBlob;
    if (property == blob_prop::Size) {
        // Decimal digits (leading spaces allowed); anything else reads as 0.
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        uint64_t n = 0;
        // Parsing stops at the first non-digit, so "12x" gives 12. No digits or a number too large
        // for 64 bits gives 0, which empties the BLOB.
        auto res = std::from_chars(value.data(), value.data() + value.size(), n);
        if (res.ec != std::errc()) n = 0;
        try {
            if (n == 0) {
                // Swapping with a temporary gives the block's memory back, where clear() would
                // usually keep the capacity.
                std::string().swap(v->data);
            } else {
                if (n > v->data.max_size()) return err::InsufficientMemory;
                v->data.resize(static_cast<size_t>(n), '\0');
            }
        } catch (const std::bad_alloc&) {
            return err::InsufficientMemory;
        } catch (const std::length_error&) {
            return err::InsufficientMemory;
        }
        v->touched = true;
        return err::Ok;
    }
    if (property == blob_prop::Touched) {
        // Only an empty value or exactly "0" resets the flag; any other text sets it.
        v->touched = !value.empty() && value != "0";
        return err::Ok;
    }
    return err::Ok;  // other properties are accepted without effect
}

int MemoSet::blobGetProperty(int b, int property, std::string& out) const {
    const Value* v = blob(b);
    if (!v) return kNoBlob;
    // An unrecognised property therefore returns an empty string with success.
    out.clear();
    if (property == blob_prop::Size)
        out = std::to_string(v->data.size());
    else if (property == blob_prop::Touched)
        out = v->touched ? "1" : "0";
    return err::Ok;
}

// Hands out a pointer to the BLOB's own data, not a copy: later writes or resizes show through it,
// and it must not outlive this object. Without a BLOB, out is left unset.
int MemoSet::blobContents(int b, const Bytes** out) const {
    const Value* v = blob(b);
    if (!v) return kNoBlob;
    *out = &v->data;
    return err::Ok;
}

int MemoSet::setBlobContents(int b, std::string_view data) {
    Value* v = blob(b);
    if (!v) return kNoBlob;
    try {
        if (data.empty())
            std::string().swap(v->data);
        else
            v->data.assign(data);
    } catch (const std::bad_alloc&) {
        return err::InsufficientMemory;
    }
    v->touched = true;
    return err::Ok;
}

bool MemoSet::blobTouched(int b) const {
    const Value* v = blob(b);
    return v != nullptr && v->touched;
}

void MemoSet::clearTouched() {
    for (Value& v : values_) v.touched = false;
}

// Touched flags, watched copies and memosRead_ stay as they are. With a fill other than a space a
// MEMO counts as full, since only trailing spaces are trimmed on writing.
void MemoSet::clear(char fill) {
    for (size_t i = 0; i < defs_.size(); ++i) {
        if (defs_[i].isBlob())
            std::string().swap(values_[i].data);
        else
            values_[i].data.assign(defs_[i].size, fill);
    }
}

}  // namespace norvala::storage
