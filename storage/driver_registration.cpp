/*
 * Holds the driver's registration record as one constant object, built on the first request and
 * shared by every caller, together with the lookup that searches its operation list.
 */
#include "storage/driver_registration.h"

#include <algorithm>

namespace norvala::storage {

int32_t driverCall(int code, FileObject& file, const CallArgs& args);

// The binary search relies on the list staying ascending. The code is compared as an int, not
// narrowed first, so 257 does not match 1.
bool DriverRegistration::supports(int code) const {
    return std::binary_search(operations.begin(), operations.end(), code);
}

const DriverRegistration& driverRegistration() {
    static const DriverRegistration r{
        "QUILLBAY",
        "Quillbay (QBF)",
        &driverCall,
        {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37,
         38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 52, 54, 56, 57, 58, 60,
         61, 62, 63, 64, 65, 66, 67, 71, 72, 75, 76, 77, 78, 79, 85, 86},
        {"BYTE", "SHORT", "USHORT", "DATE", "TIME", "LONG", "ULONG", "SREAL", "REAL", "DECIMAL",
         "STRING", "CSTRING", "PSTRING", "MEMO", "BLOB", "GROUP", "ARRAY"},
        15000,
        64000,
        240,
        255,
    };
    return r;
}

}  // namespace norvala::storage
