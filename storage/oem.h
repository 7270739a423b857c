#pragma once
// OEM conversion of a record image for tables with the OEM attribute: text
// fields are stored in the OEM code page and handed to the program in the
// ANSI code page. Fields that overlay earlier storage are skipped, so that
// no byte is converted twice.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/table_def.h"

namespace norvala::storage {

enum class OemFieldKind : uint8_t {
    Other,    // not converted
    String,   // over its whole length
    CString,  // up to its first zero byte
    PString,  // over the count in its length byte (which stays as it is)
};

struct OemField {
    OemFieldKind kind = OemFieldKind::Other;
    uint32_t offset = 0;
    uint32_t size = 0;       // all elements together
    bool overlays = false;   // declared over another field, or inside a group that is
    uint32_t elements = 1;   // arrays: each element converted on its own
};

// The text fields of a table definition, with overlay groups passed on to
// the fields inside them.
std::vector<OemField> oemFields(const TableDef& table);

// In place over a record image of len bytes. A field reaching past len is
// converted only as far as the image goes.
void recordToOem(uint8_t* record, size_t len, const std::vector<OemField>& fields);
void recordFromOem(uint8_t* record, size_t len, const std::vector<OemField>& fields);

}  // namespace norvala::storage
