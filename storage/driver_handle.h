#pragma once
// The driver's table handle: what the driver keeps per file object between
// calls. Private to the driver (driver*.cpp).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/driver.h"
#include "storage/keys.h"
#include "storage/table.h"
#include "storage/trace.h"

namespace norvala::storage {

// How the next NEXT or PREVIOUS finds its record (set by SET and RESET).
enum class SeqMode {
    None,
    File,            // 41: first or last record
    FileRecord,      // 43, 63: from a record number
    FileKey,         // 42: from the record of a key value, then record order
    Key,             // 44: first or last key entry
    KeyValue,        // 45: from a key value, key order
    KeyValueRecord,  // 47, 64: from a key value and record number
    KeyRecord,       // 46: from a record number, key order
};

struct Sequence {
    SeqMode mode = SeqMode::None;
    size_t key = 0;          // 0-based key of a key mode
    bool pending = false;    // the start is not resolved yet
    bool keyOrder = false;   // after the start: key order, else record order
    bool dupValue = false;   // 42/45 on a DUP key: start around the value
    uint32_t startRecord = 0;
    Bytes forwardStart;      // key-based starts: positions in the key
    Bytes backwardStart;
    uint32_t posRecord = 0;  // record order: the record last visited
    Bytes posKey;            // key order: the entry last visited
};

struct DeferredBuild {
    int code = 0;
    CallArgs args;
    std::string components;
    std::string filter;
};

struct TableHandle {
    // Copied from the file object (unless fixed by a property).
    std::string fullName;
    std::string owner;
    std::string options;
    uint32_t attributes = 0;
    TableDef def;  // declared, or stored once open

    std::unique_ptr<Table> table;  // the open table; null when not open
    uint32_t openMode = 0;
    bool discardMe = false;

    uint32_t current = 0;       // current record, 0 for none
    std::vector<uint8_t> saved;  // the current record as last read or written
    Sequence seq;

    bool holdAsked = false;
    uint32_t heldRecord = 0;  // 0: none held
    int holdTimeout = -1;     // seconds, -1 for no limit
    std::chrono::steady_clock::time_point waitStart;
    bool watchAsked = false;
    bool watchedValid = false;
    bool nomemoAsked = false;
    bool fullBuild = false;
    bool inView = false;
    bool locked = false;

    int deferred = 0;   // operations whose commit was deferred
    bool ruleApplied = false;  // the operation applied the commit rule itself
    int sticky = 0;     // sticky internal error
    int lastResult = 0;

    bool buildEventsAsked = false;
    uint32_t progressMask = 0;
    bool buildPending = false;
    DeferredBuild build;
    bool buildAbandoned = false;

    Trace trace;
    std::map<size_t, DynamicIndex> dynamic;  // by 0-based key number

    ~TableHandle();
};

}  // namespace norvala::storage
