#pragma once
// Properties of the engine over damaged input, shared by the libFuzzer
// targets (definition stream, whole file), the corpus replay test and the
// damage suite. Each check returns an empty string when the property holds,
// else what went wrong.
//
// Input formats:
//   definition stream: the stream bytes as stored in the definition chunks.
//   file: the bytes of a whole QBF file; its table is opened with the stored
//         layout and read in every order.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "storage/definition.h"
#include "storage/driver.h"
#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/memo.h"

namespace norvala::fuzz {

inline std::string checkDefinitionStream(const uint8_t* data, size_t size) {
    using namespace norvala::storage;
    TableDef def;
    const int rc = decodeDefinition(std::string_view(reinterpret_cast<const char*>(data), size), def);
    if (rc != 0) return rc == err::InvalidDataFile ? "" : "unexpected error code " + std::to_string(rc);
    // What was decoded encodes to a stream that decodes to the same layout.
    const Bytes once = encodeDefinition(def);
    TableDef back;
    if (decodeDefinition(once, back) != 0) return "re-encoded stream does not decode";
    if (encodeDefinition(back) != once) return "re-encoded stream decodes differently";
    if (back.recordSize != def.recordSize || back.fields.size() != def.fields.size() ||
        back.keys.size() != def.keys.size() || back.memos.size() != def.memos.size())
        return "re-encoded stream gives another layout";
    return {};
}

// The codes a read of a damaged file may answer with.
inline bool clearError(int code, const std::string& fileErrorCode) {
    using namespace norvala::storage;
    static const std::set<int> driver = {err::FileNotFound,     err::AccessDenied,     err::InsufficientMemory,
                                         err::RecordNotAvailable, err::RecordNotFound, err::InvalidDataFile,
                                         err::FileNotOpen,      err::DuplicateKey,     err::InvalidRecordDeclaration,
                                         err::InvalidFieldType, err::UnsupportedDataType, err::InvalidKeyFile,
                                         EIO};
    static const std::set<int> internal = {
        ierr::CursorInsertNotWriting, ierr::CursorInsertNoSpan, ierr::CursorNoSpan, ierr::EntryOrder,
        ierr::CursorUpdateNotWriting, ierr::RleLiteralOverrun, ierr::RleRepeatOverrun, ierr::KeyExists,
        ierr::EntryOrderAtDelete, ierr::EntryTooLong, ierr::RootUnreachable, ierr::TruncateNoSpan,
        ierr::IdentifierNotWriting, ierr::IdentifierNoSpan, ierr::IdentifiersExhausted, ierr::InsertNotWriting,
        ierr::DeleteNotWriting, ierr::SplitTooFew, ierr::PageSizeMismatch, ierr::PageEntriesEnd,
        ierr::PageOverEstimate, ierr::PageTooLarge, ierr::PageOutsideRegions, ierr::RegionRoomTooLarge,
        ierr::MovedPageEmpty, ierr::MovedPageParentMissing, ierr::ShortRead, ierr::ReadLengthNot64,
        ierr::WriteLengthNot64, ierr::ReadFailed, ierr::SeekMissed};
    if (code == err::FileSystemError) {
        char* end = nullptr;
        const long n = std::strtol(fileErrorCode.c_str(), &end, 10);
        return !fileErrorCode.empty() && end && *end == 0 && internal.count(int(n)) != 0;
    }
    return driver.count(code) != 0;
}

struct ScanRead {
    uint32_t recno = 0;
    std::string image;
    std::string memos;
    bool operator==(const ScanRead&) const = default;
};

struct ScanResult {
    std::string problem;         // a property that does not hold (empty: none)
    int error = 0;               // the first error (0: the file read through)
    std::string fileErrorCode;   // its file error code
    std::vector<ScanRead> reads; // every record read, in the order read
};

// Opens the file's table with its stored layout and reads it: record order
// forwards, every key forwards and backwards, then each record again by its
// number. Stops at the first error, which must be a clear one; no sequence
// may run on without end. With `change`, a sound file then takes a PUT, a
// DELETE and an ADD. fs is the file system the file `name` lives on.
inline ScanResult scanTable(storage::FaultFileSystem& fs, const std::string& name, bool change) {
    using namespace norvala::storage;
    ScanResult res;
    FileSystem* previous = driverFileSystem();
    setDriverFileSystem(&fs);
    {
        FileObject f;
        f.name = name;
        f.attributes = file_attr::Oem;
        uint64_t limit = 1000;
        for (const auto& n : fs.names()) limit += fs.contents(n).size();
        auto failed = [&](int code) {
            if (code == 0) return false;
            res.error = f.error();
            res.fileErrorCode = f.fileErrorCode();
            if (!clearError(f.error(), f.fileErrorCode()))
                res.problem = "operation " + std::to_string(code) + " answered " + std::to_string(f.error()) +
                              " (file error " + f.fileErrorCode() + ")";
            return true;
        };
        auto call = [&](int code, const CallArgs& a = {}) {
            driverCall(code, f, a);
            return f.error() == 0 || !failed(code);
        };
        auto take = [&]() {
            ScanRead r;
            r.recno = uint32_t(driverCall(op::POINTERfile, f));
            r.image.assign(reinterpret_cast<const char*>(f.record.data()), f.record.size());
            if (MemoSet* m = f.memos())
                for (size_t i = 0; i < m->count(); ++i) r.memos += m->memo(i) + '\x1f';
            res.reads.push_back(r);
        };
        // Reads with `code` until the sequence ends; false after an error.
        auto sequence = [&](int code) {
            for (uint64_t guard = 0;; ++guard) {
                if (guard > limit) {
                    res.problem = "a sequence runs on past the size of the file";
                    return false;
                }
                driverCall(code, f);
                if (f.error() == err::RecordNotAvailable) return true;
                if (f.error()) {
                    failed(code);
                    return false;
                }
                take();
            }
        };
        CallArgs shared;
        shared.value = access_mode::ReadWrite | access_mode::DenyNone;
        bool ok = call(op::OPEN, shared);
        int keys = 0;
        if (ok) {
            CallArgs prop;
            prop.property = 29455;
            driverCall(op::GET_PROPERTY, f, prop);
            keys = std::atoi(f.popString().c_str());
            ok = call(op::SETfile) && sequence(op::NEXT);
        }
        for (int k = 1; ok && k <= keys && k <= 240; ++k) {
            CallArgs key;
            key.key = k;
            ok = call(op::SETkey, key) && sequence(op::NEXT) && call(op::SETkey, key) && sequence(op::PREVIOUS);
        }
        if (ok) {
            std::vector<uint32_t> numbers;
            for (const auto& r : res.reads) numbers.push_back(r.recno);
            if (numbers.size() > 64) numbers.resize(64);
            for (uint32_t n : numbers) {
                CallArgs ptr;
                ptr.recno = n;
                if (!(ok = call(op::GETfileptr, ptr))) break;
                take();
            }
        }
        if (ok && change && !res.reads.empty()) {
            CallArgs ptr;
            ptr.recno = res.reads.front().recno;
            ok = call(op::GETfileptr, ptr);
            if (ok && !f.record.empty()) {
                f.record.back() ^= 1;
                ok = call(op::PUT);
            }
            if (ok) ok = call(op::DELETE);
            if (ok) call(op::ADD);
        }
        driverCall(op::CLOSE, f);
    }
    setDriverFileSystem(previous);
    return res;
}

// The file property of the fuzz target: any bytes, as a file, are read
// without crash, hang or unclear error, and can be changed when they read.
inline std::string checkFile(const uint8_t* data, size_t size) {
    storage::FaultFileSystem fs;
    fs.setContents("/fuzz/T.QBF", storage::Bytes(reinterpret_cast<const char*>(data), size));
    return scanTable(fs, "/fuzz/T.QBF", true).problem;
}

}  // namespace norvala::fuzz
