// OEM conversion of record images.
#include "storage/oem.h"

#include <algorithm>
#include <cstring>

#include "base/codepage.h"

namespace norvala::storage {

namespace {

// Fields are taken in list order. Adjacent String fields gather in a pending span [spanStart,
// spanEnd), which is converted when a field cannot join it, or at the end of the list.
void convert(uint8_t* record, size_t len, const std::vector<OemField>& fields, bool toOem) {
    auto run = [toOem](uint8_t* p, size_t n) {
        char* c = reinterpret_cast<char*>(p);
        if (toOem)
            base::ansiToOemInPlace(c, n);
        else
            base::oemToAnsiInPlace(c, n);
    };
    // Neighbouring STRING fields convert over their whole lengths, so a
    // stretch of them goes as one span: records are mostly short text
    // fields side by side, and the conversion takes eight bytes at a time.
    size_t spanStart = 0, spanEnd = 0;
    // Equal bounds mean that nothing is pending, so a flush without a span does nothing.
    auto flush = [&] {
        if (spanEnd > spanStart) run(record + spanStart, spanEnd - spanStart);
        spanStart = spanEnd = 0;
    };
    for (const OemField& f : fields) {
        // A skipped field does not flush, so two adjacent strings still join when an overlay is
        // listed between them.
        if (f.overlays || f.kind == OemFieldKind::Other || f.size == 0) continue;
        if (f.offset >= len) continue;
        const uint32_t elements = std::max<uint32_t>(1, f.elements);
        const size_t each = f.size / elements;
        // A size smaller than the element count divides to zero, which leaves no element to
        // convert.
        if (each == 0) continue;
        if (f.kind == OemFieldKind::String && each * elements == f.size) {
            const size_t end = std::min<size_t>(size_t(f.offset) + f.size, len);
            // Only a field that starts exactly at the span's end joins it: 10 bytes at offset 0
            // and 20 at offset 10 become one run of 30. A span cut at len cannot grow, since a
            // field starting there was skipped above.
            if (spanEnd != spanStart && f.offset == spanEnd) {
                spanEnd = end;
            } else {
                flush();
                spanStart = f.offset;
                spanEnd = end;
            }
            continue;
        }
        flush();
        for (uint32_t e = 0; e < elements; ++e) {
            const size_t start = size_t(f.offset) + e * each;
            if (start >= len) break;
            // At least 1, because start is below len and each is not zero; the PString case relies
            // on this when it subtracts its length byte.
            const size_t avail = std::min(each, len - start);
            uint8_t* p = record + start;
            switch (f.kind) {
            case OemFieldKind::String:
                run(p, avail);
                break;
            case OemFieldKind::CString: {
                const void* zero = std::memchr(p, 0, avail);
                // Bytes behind the zero stay unconverted; an element without a zero is converted
                // in full.
                run(p, zero ? static_cast<const uint8_t*>(zero) - p : avail);
                break;
            }
            case OemFieldKind::PString: {
                // A damaged length byte never reaches beyond the field.
                const size_t n = std::min<size_t>(p[0], avail - 1);
                // With a 20-byte element and a length byte of 200, n is 19.
                run(p + 1, n);
                break;
            }
            case OemFieldKind::Other:
                break;
            }
        }
    }
    flush();
}

}  // namespace

std::vector<OemField> oemFields(const TableDef& table) {
    std::vector<OemField> out;
    uint16_t overlayGroupDepth = 0;  // depth of the overlay group we are inside
    for (const FieldDef& f : table.fields) {
        // Must run before the overlay test, so that the first field after the group no longer
        // inherits from it. After an overlay group at depth 2, a field at depth 3 inherits and the
        // next one at depth 2 does not.
        if (overlayGroupDepth != 0 && f.depth <= overlayGroupDepth) overlayGroupDepth = 0;
        const bool overlays = f.overlay || overlayGroupDepth != 0;
        if (f.type == FieldType::Group) {
            // Only the outermost overlay group is recorded, so leaving a nested group does not end
            // it. Depth 0 cannot be recorded because 0 stands for no group.
            if (overlays && overlayGroupDepth == 0 && f.depth != 0) overlayGroupDepth = f.depth;
            continue;
        }
        OemFieldKind kind;
        switch (f.type) {
        case FieldType::String:
            kind = OemFieldKind::String;
            break;
        case FieldType::CString:
            kind = OemFieldKind::CString;
            break;
        case FieldType::PString:
            kind = OemFieldKind::PString;
            break;
        default:
            continue;
        }
        out.push_back({kind, f.offset, f.size, overlays, std::max<uint32_t>(1, f.elements)});
    }
    return out;
}

void recordToOem(uint8_t* record, size_t len, const std::vector<OemField>& fields) {
    convert(record, len, fields, true);
}

void recordFromOem(uint8_t* record, size_t len, const std::vector<OemField>& fields) {
    convert(record, len, fields, false);
}

}  // namespace norvala::storage
