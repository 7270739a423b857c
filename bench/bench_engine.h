#pragma once
// One side of the benchmark: the engine through its driver, or SQLite. Every
// workload is written once over this interface and run on both sides.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/karta.h"

namespace norvala::bench {

// Failures of a side end the workload with a message.
class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a bulk load keeps its keys.
enum class BulkMode {
    KeysMaintained,  // every key is kept up to date while the records go in
    KeysAfter,       // records go in bare, the keys are built at the end
};

class BenchEngine {
public:
    virtual ~BenchEngine() = default;

    // "engine" or "sqlite", and the variant measured ("WAL", ...), may be empty.
    virtual std::string side() const = 0;
    virtual std::string variant() const { return {}; }

    // Creates a new empty card file in the side's folder, with all six keys.
    // Replaces what was there.
    virtual void create() = 0;
    // Opens the existing card file; readOnly for reader processes.
    virtual void open(bool readOnly) = 0;
    virtual void close() = 0;

    // Adds one card as its own durable commit.
    virtual void addCommitted(const KartaImage& rec) = 0;

    // Bulk load: begin, add each card, end (which commits and, for
    // KeysAfter, builds the keys).
    virtual void beginBulk(BulkMode mode) = 0;
    virtual void addBulk(const KartaImage& rec) = 0;
    virtual void endBulk() = 0;

    // Reads the card with that employee number by the unique key into out;
    // false when there is none.
    virtual bool get(uint32_t num, KartaImage& out) = 0;

    // Reads every card in the order of KAR:FAM_KEY; returns the count read.
    virtual uint64_t scanAll(uint64_t& checksum) = 0;
    // Reads up to count cards in the order of KAR:FAM_KEY from the first one
    // whose surname is not below fam (code page 1251); returns the count.
    virtual uint64_t scanFrom(std::string_view fam, int count, uint64_t& checksum) = 0;

    // Rebuilding KAR:FAM_KEY over all cards: the untimed preparation, then
    // the timed rebuild.
    virtual void prepareRebuild() = 0;
    virtual void rebuildFamKey() = 0;

    // Bytes of every file the side keeps for the card file.
    virtual uint64_t bytesOnDisk() const = 0;

    // The engine's page cache limit in bytes for this process (SEND
    // "CACHESIZE="; 0: its default limits). Other sides keep their caches.
    virtual void setCacheSize(uint64_t bytes) { (void)bytes; }
};

// SQLite in the folder dir; journalMode "DELETE" or "WAL", synchronous=FULL.
std::unique_ptr<BenchEngine> makeSqliteEngine(const std::string& dir, const std::string& journalMode);

// The engine through its driver's entry point, in the folder dir. Null when
// this build has no driver.
std::unique_ptr<BenchEngine> makeQuillbayEngine(const std::string& dir);

// A checksum step over a record image that every scan applies, so the
// reads cannot be skipped.
inline uint64_t mixRecord(uint64_t sum, const uint8_t* rec) {
    return sum * 31 + rec[kar::NUM + 3] + rec[kar::FAM] + rec[kar::NOM];
}

}  // namespace norvala::bench
