#pragma once
// The scripted workload of the reliability suites, driven through the
// driver's entry point: four tables in three files of two directories, and a
// history of units, each of which ends in one acknowledged commit (single
// records, multi-file transactions, a cascading delete, BUILD, memos).
//
//   ACC    d1/ACC.QBF     accounts; AMOUNT moves between ACC and LEDGER
//   LEDGER d2/LEDGER.QBF  accounts of the other side (another directory, so a
//                         transfer uses two control files)
//   PARENT d1/PARENT.QBF  parents of CHILD
//   CHILD  d1/CHILD.QBF   children; AMOUNT holds the parent's NUM
//
// Every table: NUM LONG @0, NAME STRING(20) @4, AMOUNT LONG @24, memo
// NOTE(3000); keys 1 NUM_KEY (unique), 2 NAME_KEY (DUP, NOCASE),
// 3 AMOUNT_KEY (DUP).
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/driver.h"
#include "storage/fault_file.h"

namespace reliability {

using namespace norvala::storage;

inline constexpr uint16_t kRecordSize = 28;
inline constexpr int kNumKey = 1, kNameKey = 2, kAmountKey = 3;
inline constexpr int kTables = 4;
enum Table { Acc = 0, Ledger = 1, Parent = 2, Child = 3 };

// The owner string of the workload's data files (empty: not enciphered).
// Every file object, verification and repair below uses it; the control
// files never have one.
void setWorkloadOwner(const std::string& owner);
const std::string& workloadOwner();

// The file name of table t under root (e.g. "/r").
std::string tableFile(const std::string& root, int t);
TableDef layout();
std::unique_ptr<FileObject> fileObject(const std::string& root, int t);

struct Record {
    std::string image;  // the record bytes
    std::string memo;   // the memo, trailing spaces cut
    bool operator==(const Record&) const = default;
};
using TableState = std::map<int32_t, Record>;  // NUM -> record
struct World {
    TableState tables[kTables];
    bool operator==(const World&) const = default;
    size_t records() const;
};

// One unit of the history.
struct Unit {
    enum Kind { Add, Put, Delete, Transfer, Cascade, Batch, Build } kind = Add;
    int table = Acc;
    int32_t num = 0, num2 = 0;  // record(s) touched
    int32_t amount = 0;         // Add, Put: the new AMOUNT; Transfer: the sum moved
    std::string name;
    size_t memoLength = 0;
    std::vector<int32_t> batch;  // Batch: the NUMs added under one LOGOUT
    // Batch: 0, every record gets `name` and its index as AMOUNT; else the
    // NAMEs repeat in three values and the AMOUNTs in `groups` values, so
    // that two DUP keys fill shared leaves with runs of duplicates.
    int groups = 0;
    std::string describe() const;
};

// A history of n units over an initially empty set of files, seeded; the
// model follows it so that every unit applies to records that exist.
std::vector<Unit> script(int n, uint32_t seed);

// Result of running a unit.
struct UnitResult {
    int error = 0;              // first error of any call, 0 for none
    bool acknowledged = false;  // the committing call returned 0
};

// Runs one unit with fresh file objects (opened, used, closed) on the
// driver's current file system. The tables are created when missing.
UnitResult runUnit(const std::string& root, const Unit& u);

// Creates the four tables, empty.
int createTables(const std::string& root);

// Reads every table through the driver: records in record order with their
// memos, then every key in key order, which must cover exactly the records.
// Returns false and sets *problem when a table cannot be read or a key
// disagrees with the records.
bool readWorld(const std::string& root, World& out, std::string* problem);

// The files of a root as the fault file system names them (data and
// control files).
std::vector<std::string> filesUnder(const FaultFileSystem& fs, const std::string& root);

// Walks every data and control file with the tree verifier; problems are
// appended as text. The driver's file system must be fs.
void verifyFiles(FaultFileSystem& fs, const std::string& root, std::vector<std::string>& problems);

// Recovery by a writer: every data file, then every control file, opened
// with a writing access span and closed, so that an interrupted commit is
// rolled forward or back on disk. Errors (a dead disk) are ignored.
void recoverFiles(FaultFileSystem& fs, const std::string& root);

// True when some file under root shows a pending commit area at offset 0.
bool anyPendingCommit(const FaultFileSystem& fs, const std::string& root);

// Write order: no write lands inside the live data of a file (between its
// header and its end of data) unless the header at offset 0 is durable and
// names a commit area that is durable as well.
class WriteOrderChecker {
public:
    explicit WriteOrderChecker(FaultFileSystem& fs);
    ~WriteOrderChecker();
    uint64_t writes() const { return writes_; }
    uint64_t inPlace() const { return inPlace_; }
    const std::vector<std::string>& violations() const { return violations_; }

private:
    FaultFileSystem& fs_;
    uint64_t writes_ = 0, inPlace_ = 0;
    std::vector<std::string> violations_;
};

// Integer settings from the environment, with a default.
long envLong(const char* name, long fallback);

// The sanitizer build (make asan) runs unoptimised and several times slower;
// the suites take smaller defaults there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
inline long scale(const char* name, long normal, long sanitized) {
    return envLong(name, kSanitized ? sanitized : normal);
}

}  // namespace reliability
