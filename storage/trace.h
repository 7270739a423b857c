#pragma once
// The driver's trace log: one line per traced operation, and with details
// the table's declaration, record contents and key values. The owner string
// (the cipher key) never reaches the log.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/options.h"
#include "storage/table_def.h"

namespace norvala::storage {

class FileSystem;

// The first part of a trace line: "NAME(full name[,key[n]] thread) ",
// padded with blanks to 18 characters. keyName empty: no key part.
std::string traceLineHead(std::string_view opName, std::string_view fullName,
                          std::string_view keyName, int keyNumber, unsigned long thread);

// A whole trace line with its line end. code 90 writes "File Error: " and the
// file error message; another non-zero code "Error: " and its text.
std::string traceLine(std::string_view opName, std::string_view fullName, std::string_view keyName,
                      int keyNumber, unsigned long thread, int code,
                      std::string_view fileErrorMessage, int64_t elapsedMicros);

// What a declaration shows of a table.
struct TraceDeclaration {
    std::string driverName = "QUILLBAY";
    std::string options;   // the driver options string
    bool ownerSet = false; // the owner itself is never given to the trace
    std::string fullName;
    bool create = false, encrypt = false, reclaim = false, thread = false;
};

// The declaration lines (without line ends): FILE..., one per key, one per
// memo, RECORD, the fields, END.
std::vector<std::string> traceDeclarationLines(const TraceDeclaration& decl, const TableDef& def);

// The record's memos and fields, one line each ("LABEL=value").
std::vector<std::string> traceRecordLines(const TableDef& def, const uint8_t* record,
                                          size_t recordSize, const std::vector<std::string>& memos);

// The key's component values in the record, one line each.
std::vector<std::string> traceKeyLines(const TableDef& def, const KeyDef& key, const uint8_t* record,
                                       size_t recordSize);

// The trace state of a table handle.
class Trace {
public:
    // Applies the settings when the handle is built. Details are allowed when
    // the "Details" setting is on, and for an encrypted table only when its
    // options string holds "/ALLOWDETAILS".
    void configure(const TraceSettings& s, bool encrypted, std::string_view driverOptions);

    bool on() const { return on_; }
    const std::string& fileName() const { return file_; }
    bool detailsAllowed() const { return details_; }
    void setDetailsAllowed(bool v) { details_ = v; }
    // A non-empty name turns tracing on with that file; an empty one turns it off.
    void setFile(std::string_view name);

    // Appends text to the trace file (created when missing). A file that
    // cannot be opened or written is skipped without an error.
    void append(std::string_view text);
    void appendLines(const std::vector<std::string>& lines);

    // True once, before the first traced line (for the declaration).
    bool takeDeclarationDue();

    void setFileSystem(FileSystem* fs) { fs_ = fs; }

private:
    bool on_ = false;
    bool details_ = false;
    bool declared_ = false;
    std::string file_;
    FileSystem* fs_ = nullptr;
};

}  // namespace norvala::storage
