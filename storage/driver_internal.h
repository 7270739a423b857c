#pragma once
// Pieces of the driver shared by its source files.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "storage/driver.h"
#include "storage/driver_handle.h"

namespace norvala::storage {

struct DriverAccess {
    static void setError(FileObject& f, int code, int internal, bool nameKnown);
    static std::optional<std::string>& fixedOptions(FileObject& f) { return f.fixedOptions_; }
    static std::optional<std::string>& fixedOwner(FileObject& f) { return f.fixedOwner_; }
    static std::optional<std::string>& fixedName(FileObject& f) { return f.fixedName_; }
};

namespace driver_detail {

FileSystem* fsOf(const FileObject& f);
int buildHandle(FileObject& f, std::unique_ptr<TableHandle>& out);
int closeTable(FileObject& f, TableHandle& h);
int applyCommitRule(FileObject& f, TableHandle& h, bool flush);
void updateStateBits(FileObject& f, TableHandle& h, int code, int e);
void traceCall(FileObject& f, TableHandle& h, int code, const CallArgs& a, int e,
               std::chrono::steady_clock::time_point start);

// Runs one operation. Returns its error code (internal codes as they are);
// *value receives the operation's 32-bit result; a string result goes to
// result with hasResult set.
int runOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a,
                 const std::vector<std::string>& strings, std::string& result, bool& hasResult,
                 int32_t* value);

}  // namespace driver_detail
}  // namespace norvala::storage
