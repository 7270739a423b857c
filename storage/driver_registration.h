#pragma once
// The driver's registration record: what the platform reads when the driver
// is registered and validates file declarations and statements against.
#include <array>
#include <cstdint>
#include <string_view>

namespace norvala::storage {

class FileObject;
struct CallArgs;
using DriverEntryPoint = int32_t (*)(int code, FileObject& file, const CallArgs& args);

struct DriverRegistration {
    std::string_view name;
    std::string_view description;
    DriverEntryPoint entry;
    std::array<uint8_t, 70> operations;     // the supported operation codes, ascending
    std::array<std::string_view, 17> fieldTypes;
    uint32_t maxRecordSize;
    uint32_t maxMemoSize;
    uint32_t maxKeys;
    uint32_t maxMemos;

    bool supports(int code) const;
};

const DriverRegistration& driverRegistration();

}  // namespace norvala::storage
