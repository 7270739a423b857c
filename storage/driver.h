#pragma once
// The QUILLBAY driver's single entry point and the platform's file object
// that every call works on.
//
// The file object is the program's side of a table: its declaration (name,
// owner string, driver options, attributes, record layout), the record
// buffer, the state bits the platform keeps for the table, the error state
// of the last call, and the string stack through which string arguments
// come in and string results go out. The table handle behind it (cursors,
// sequence state, holds, the open table) belongs to the driver.
//
// A call:  file.pushString(...) for each string argument, in order;
//          int32_t r = driverCall(op::..., file, args);
//          file.error() is the call's error code (0 for success);
//          string results: file.popString().
// No exception crosses the entry point.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/driver_ops.h"
#include "storage/table_def.h"

namespace norvala::storage {

class FileSystem;
class MemoSet;
struct TableHandle;

// Attributes of a table's declaration.
namespace file_attr {
inline constexpr uint32_t Encrypt = 0x01;
inline constexpr uint32_t Create = 0x02;
inline constexpr uint32_t Reclaim = 0x04;
inline constexpr uint32_t Thread = 0x08;
inline constexpr uint32_t Oem = 0x10;
}  // namespace file_attr

// The platform's state bits of a table.
namespace file_state {
inline constexpr uint32_t Open = 0x001;
inline constexpr uint32_t CurrentRecord = 0x002;
inline constexpr uint32_t Held = 0x004;
inline constexpr uint32_t Locked = 0x008;
inline constexpr uint32_t Stream = 0x010;
inline constexpr uint32_t Logout = 0x020;
inline constexpr uint32_t InView = 0x040;
inline constexpr uint32_t Building = 0x080;
inline constexpr uint32_t DeniesOthers = 0x100;  // opened with sharing bits 0x10 or 0x20
inline constexpr uint32_t AllowsWrite = 0x200;   // opened with access bits not 0
}  // namespace file_state

// Open modes: access in bits 0 and 1, sharing in bits 4 to 6.
namespace access_mode {
inline constexpr uint32_t ReadOnly = 0x00;
inline constexpr uint32_t WriteOnly = 0x01;
inline constexpr uint32_t ReadWrite = 0x02;
inline constexpr uint32_t DenyAll = 0x10;
inline constexpr uint32_t DenyWrite = 0x20;
inline constexpr uint32_t DenyRead = 0x30;
inline constexpr uint32_t DenyNone = 0x40;
inline constexpr uint32_t OpenDefault = ReadWrite | DenyAll;   // OPEN without a mode
inline constexpr uint32_t ShareDefault = ReadWrite | DenyNone; // SHARE without a mode
}  // namespace access_mode

// Numeric arguments of a call. String arguments go on the string stack.
struct CallArgs {
    int key = 0;          // 1-based key number, for the operations with a key
    int64_t recno = 0;    // record number (GETfileptr, SET...ptr, PUTfileptr)
    int64_t value = 0;    // seconds, count, mode, CLEAR value, property index,
                          // blob number; -1 for "no limit" where it applies
    int property = 0;     // property number (SET_PROPERTY, GET_PROPERTY, ...)
    int64_t from = 0;     // BLOB_YIELD, BLOB_TAKE: first byte (0-based)
    int64_t to = 0;       // ... last byte, inclusive
};

// The answer of the program to a build event.
enum class BuildAnswer { Continue, Cancel };

// The program's hooks for builds with events and BUILD with a filter.
struct FileHooks {
    // Posts the platform's build message (0x2420) for the file to the
    // active window; the window then calls BUILDevent. Without it the
    // deferred build runs at once.
    std::function<void(class FileObject&)> postBuildMessage;
    // Build progress (records scanned so far).
    std::function<BuildAnswer(class FileObject&, uint32_t records)> buildProgress;
    // Build done, with the build's error (0 for none).
    std::function<BuildAnswer(class FileObject&, int error)> buildDone;
    // Evaluates a filter expression over the record buffer (BUILDdynfilter).
    std::function<bool(class FileObject&, std::string_view filter)> filter;
};

class FileObject {
public:
    FileObject();
    ~FileObject();  // closes the table when it is still open
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    // --- declaration --------------------------------------------------
    std::string name;           // file name, optionally "\!" and a table name
    std::string owner;          // the owner string (cipher key); never traced
    std::string driverOptions;  // second argument of the DRIVER declaration
    uint32_t attributes = 0;    // file_attr bits
    TableDef layout;            // record size 0: take the stored layout
    FileHooks hooks;
    FileSystem* fileSystem = nullptr;  // null: the driver's file system

    // --- the record buffer (layout.recordSize bytes once the handle is built)
    std::vector<uint8_t> record;

    // The memo and blob values of the current record (null before the
    // table was opened).
    MemoSet* memos();

    // --- state bits ---------------------------------------------------
    uint32_t state = 0;
    bool has(uint32_t bit) const { return (state & bit) != 0; }

    // --- error state of the last call ---------------------------------
    int error() const { return error_; }
    const std::string& fileErrorCode() const { return fileErrorCode_; }
    const std::string& fileErrorMessage() const { return fileErrorMessage_; }
    // The platform's transaction number (property 29441).
    int transaction = 0;

    // --- string stack -------------------------------------------------
    void pushString(std::string s) { strings_.push_back(std::move(s)); }
    // Pops the top string; an empty string when the stack is empty.
    std::string popString();
    size_t stringCount() const { return strings_.size(); }

    // The driver's table handle (null before the first call).
    TableHandle* handle() const { return handle_.get(); }

private:
    friend int32_t driverCall(int code, FileObject& file, const CallArgs& args);
    friend struct DriverAccess;
    struct HandleDeleter {
        void operator()(TableHandle* h) const;
    };
    std::unique_ptr<TableHandle, HandleDeleter> handle_;
    std::vector<std::string> strings_;
    // Set by the properties 29460 to 29462: from then on they replace the
    // declaration's options string, owner string and name.
    std::optional<std::string> fixedOptions_, fixedOwner_, fixedName_;
    int error_ = 0;
    std::string fileErrorCode_;
    std::string fileErrorMessage_;
};

// The driver's single entry point.
int32_t driverCall(int code, FileObject& file, const CallArgs& args = {});

// The file system the driver opens files on (null: the real one). Tests
// set a fault-injecting one. Also used for control files.
void setDriverFileSystem(FileSystem* fs);
FileSystem* driverFileSystem();

}  // namespace norvala::storage
