/*
 * Finds an archive's end record by scanning backwards, walks the central directory from the offset
 * stored there and unpacks each member into a map keyed by name. Sizes and the packing method come
 * from the central directory; the local header serves only to find where a member's data begins.
 */
#include "support_zip.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace norvala::testing {

namespace {

// Little-endian: the loop starts at the highest byte, so 50 4B 05 06 gives 0x06054b50.
uint32_t le(const std::string& s, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(s.at(at + std::size_t(i)));
    return v;
}

bool inflateRaw(const std::string& in, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    z_stream z{};
    // Negative window bits mean raw deflate with no zlib header or checksum, the form a zip member
    // has.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.total_out == size;
}

}  // namespace

std::map<std::string, std::string> readZip(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> members;
    // 22 bytes is the end record without a comment. A file that can't be opened reads as empty and
    // leaves here too, before the unsigned subtraction below could wrap.
    if (data.size() < 22) return members;
    // The end of the central directory: its signature, searched backwards
    // over a possible comment.
    std::size_t end = data.size() - 22;
    while (le(data, end, 4) != 0x06054b50) {
        if (end == 0) return members;
        --end;
    }
    const uint32_t count = le(data, end + 10, 2);
    std::size_t at = le(data, end + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (le(data, at, 4) != 0x02014b50) return {};
        const uint32_t method = le(data, at + 10, 2);
        const uint32_t packed = le(data, at + 20, 4);
        const uint32_t size = le(data, at + 24, 4);
        const uint32_t nameLen = le(data, at + 28, 2);
        const uint32_t extraLen = le(data, at + 30, 2);
        const uint32_t commentLen = le(data, at + 32, 2);
        const uint32_t local = le(data, at + 42, 4);
        const std::string name = data.substr(at + 46, nameLen);
        // The lengths are read again from the local header, because its extra field may differ in
        // length from the central one.
        const std::size_t body = local + 30 + le(data, local + 26, 2) + le(data, local + 28, 2);
        const std::string raw = data.substr(body, packed);
        std::string content;
        if (method == 0) content = raw;
        else if (method != 8 || !inflateRaw(raw, size, content)) return {};
        members[name] = content;
        at += 46 + nameLen + extraLen + commentLen;
    }
    return members;
}

}  // namespace norvala::testing
