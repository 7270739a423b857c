#pragma once
// MEMO and BLOB contents of a table's records. In memory a table handle
// keeps one value per memo of its table: a MEMO's buffer of its declared
// size (space padded), or a BLOB's block of any size. In the file each memo
// of a record is a run of memo chunk entries of 256 content bytes:
//   key:     table number, 0xFC, record number (big-endian), memo number
//            (0-based), chunk number (u16 big-endian): 12 bytes
//   payload: up to 256 content bytes; chunk 0 of a BLOB begins with its
//            total size (u32 little-endian)
// A memo without content stores no chunk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/entry.h"
#include "storage/table_def.h"

namespace norvala::storage {

inline constexpr uint8_t kMemoKind = 0xFC;
inline constexpr size_t kMemoChunkSize = 256;
inline constexpr size_t kMemoKeySize = 12;
// Chunk numbers are 16 bits, so one memo holds at most 65536 chunks:
// 16 MiB of content. A BLOB's size in front of chunk 0 does not count.
inline constexpr size_t kMemoMaxChunks = 65536;
inline constexpr size_t kMemoMaxContent = kMemoMaxChunks * kMemoChunkSize;

// Blob property numbers (operations BLOB_GET_PROP / BLOB_SET_PROP).
namespace blob_prop {
inline constexpr int Size = 31929;
inline constexpr int Handle = 31894;
inline constexpr int Touched = 31899;
}  // namespace blob_prop

// What memo storage needs of a file's tree. The table implements it over its
// physical file; tests over a map.
class EntryStore {
public:
    virtual ~EntryStore() = default;
    virtual std::optional<Entry> findExact(const Bytes& key) = 0;
    // The first entry whose key is greater than key.
    virtual std::optional<Entry> findNext(const Bytes& key) = 0;
    // Both return 0 or an error code.
    virtual int insert(const Entry& entry) = 0;
    virtual int remove(const Bytes& key) = 0;
};

// In-place conversion of text between the program's code page and the OEM
// code page.
using TextConversion = void (*)(char* text, size_t len);

Bytes memoChunkKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk);
// Prefix shared by every chunk of one memo (10 bytes) or of one record (9 bytes).
Bytes memoPrefix(uint32_t table, uint32_t record, uint8_t memo);
Bytes recordMemoPrefix(uint32_t table, uint32_t record);

// Cuts a memo's content into its chunk payloads (numbered from 0). A BLOB's
// chunk 0 carries the size in front. Empty content gives no chunk.
std::vector<Bytes> cutMemoChunks(std::string_view content, bool blob);

// The memos of one table handle's current record.
class MemoSet {
public:
    MemoSet() = default;
    explicit MemoSet(const std::vector<MemoDef>& defs);

    size_t count() const { return values_.size(); }
    const MemoDef& def(size_t i) const { return defs_[i]; }

    // A MEMO's buffer (declared size, padded with spaces).
    std::string& memo(size_t i) { return values_[i].data; }
    const std::string& memo(size_t i) const { return values_[i].data; }
    // Sets a MEMO's text, cut or padded with spaces to its declared size.
    void setMemo(size_t i, std::string_view text);

    // --- storage (called by the table's GET, ADD, PUT, DELETE, WATCH) ---
    // Reads every memo of the record. With watch, keeps a copy of each
    // MEMO's stored chunks for memosChanged(). fromOem converts texts of
    // memos without BINARY (null for tables without the OEM attribute).
    int read(EntryStore& store, uint32_t table, uint32_t record, TextConversion fromOem, bool watch);
    // 0 when every memo fits in the file, else err::InvalidRecordDeclaration
    // (47): a BLOB larger than kMemoMaxContent. ADD and PUT ask before they
    // change anything.
    int checkStorable() const;
    // Writes every memo of the record; unchanged chunks are not rewritten,
    // chunks past the new end are deleted. A memo too large to store
    // (checkStorable) is refused before any chunk is written.
    int write(EntryStore& store, uint32_t table, uint32_t record, TextConversion toOem) const;
    // Deletes every memo chunk of the record.
    static int erase(EntryStore& store, uint32_t table, uint32_t record);
    // True when a stored MEMO chunk differs from the copy kept at the last
    // read with watch (a record read without watch reports no change).
    bool memosChanged(EntryStore& store, uint32_t table, uint32_t record) const;
    // Copies every stored memo chunk of a record to another table number and
    // record number (COPY and RENAME into another file).
    static int copyChunks(EntryStore& from, uint32_t table, uint32_t record, EntryStore& to, uint32_t newTable,
                          uint32_t newRecord);

    // NOMEMO: the record in memory was read without its memos, so writing
    // it must leave the stored memos alone.
    bool memosRead() const { return memosRead_; }
    void markNotRead() { memosRead_ = false; }
    void markRead() { memosRead_ = true; }

    // --- in-memory BLOB operations; b is 1-based among all memos ---
    // Each returns 0, or 80 when b names no BLOB (and 8 when memory runs out).
    int blobRead(int b, int64_t from, int64_t to, Bytes& out);
    int blobWrite(int b, int64_t from, int64_t to, std::string_view text);
    int blobSize(int b, uint64_t& out) const;
    // Property size (decimal digits; 0 frees) or touched; the handle
    // property is served by blobContents()/setBlobContents().
    int blobSetProperty(int b, int property, std::string_view value);
    int blobGetProperty(int b, int property, std::string& out) const;
    int blobContents(int b, const Bytes** out) const;
    int setBlobContents(int b, std::string_view data);
    bool blobTouched(int b) const;
    // Clears every BLOB's touched flag (after each record operation).
    void clearTouched();

    // CLEAR: every BLOB is emptied; MEMO buffers are filled with fill.
    void clear(char fill = ' ');

private:
    struct Value {
        std::string data;
        bool touched = false;
        std::vector<Bytes> watched;  // MEMO chunks as stored, at the last watched read
        bool watchedValid = false;
    };
    Value* blob(int b);
    const Value* blob(int b) const;
    std::string content(size_t i) const;
    size_t contentLength(size_t i) const;

    std::vector<MemoDef> defs_;
    std::vector<Value> values_;
    bool memosRead_ = true;
};

}  // namespace norvala::storage
