// The 4-byte big-endian identifier counter.
#include "storage/identifier.h"

#include "storage/errors.h"

namespace norvala::storage {

int incrementIdentifier(uint8_t id[4]) {
    // A counter already past the limit (a damaged header) must not wrap
    // around to small numbers that are in use.
    if (identifierToHost(id) >= kLastUsableIdentifier) return ierr::IdentifiersExhausted;
    for (int i = 3; i >= 0; --i) {
        if (++id[i] != 0) break;  // no carry further
    }
    return 0;
}

void appendIdentifier(Bytes& out, uint32_t value) {
    uint8_t b[4];
    hostToIdentifier(value, b);
    out.append(reinterpret_cast<const char*>(b), 4);
}

bool readIdentifier(std::string_view bytes, size_t pos, uint32_t* value) {
    if (pos > bytes.size() || bytes.size() - pos < 4) return false;
    *value = identifierToHost(reinterpret_cast<const uint8_t*>(bytes.data() + pos));
    return true;
}

}  // namespace norvala::storage
