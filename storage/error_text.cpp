/*
 * Turns numeric error codes into text by searching two constant tables, one for the driver's own
 * errors and one for internal codes. Both tables go through the same linear lookup, whose null
 * result means the code is not listed; the membership tests rest on that too. Driver codes missing
 * from their table can still get the operating system's text before a numbered fallback is used.
 * Nothing here changes state, and the texts in the tables last as long as the program.
 */
#include "storage/error_text.h"

#include <cstring>

#include "storage/errors.h"

namespace norvala::storage {
namespace {

// The text must be a string literal or otherwise outlive its uses, since internalErrorMeaning
// hands the pointer straight to its caller.
struct CodeText {
    int code;
    const char* text;
};

constexpr CodeText kDriverErrors[] = {
    {err::FileNotFound, "File Not Found"},
    {err::PathNotFound, "Path Not Found"},
    {err::TooManyOpenFiles, "Too Many Open Files"},
    {err::AccessDenied, "Access Denied"},
    {err::InsufficientMemory, "Insufficient Memory"},
    {err::FileAlreadyLocked, "File Is Already Locked"},
    {err::RecordNotAvailable, "Record Not Available"},
    {err::RecordNotFound, "Record Not Found"},
    {err::InvalidDataFile, "Invalid Data File"},
    {err::FileNotOpen, "File Not Open"},
    {err::DuplicateKey, "Creates Duplicate Key"},
    {err::RecordHeld, "Record Is Already Held"},
    {err::InvalidFilename, "Invalid Filename"},
    {err::InvalidKeyFile, "Invalid Key File"},
    {err::InvalidRecordDeclaration, "Invalid Record Declaration"},
    {err::NoCreateAttribute, "No Create Attribute"},
    {err::InvalidFieldType, "Invalid Field Type Descriptor"},
    {err::InvalidIndexString, "Invalid Index String"},
    {err::UnsupportedDataType, "Unsupported Data Type In File"},
    {err::UnsupportedFunction, "Unsupported File Driver Function"},
    {err::RecordChanged, "Record Changed By Another Station"},
    {err::FileSystemError, "File System Error"},
    {err::BuildCancelled, "BUILD Cancelled"},
};

// An ierr constant without a row here is reported as unknown by internalErrorMeaning and as false
// by isInternalError, so a new constant needs a row as well.
constexpr CodeText kInternalErrors[] = {
    {ierr::CursorInsertNotWriting, "insert through a cursor while not writing"},
    {ierr::CursorInsertNoSpan, "insert through a cursor without an access span"},
    {ierr::CursorNoSpan, "a cursor cannot begin an access span"},
    {ierr::EntryOrder, "damaged in-memory entry order"},
    {ierr::CursorUpdateNotWriting, "a cursor update while not writing"},
    {ierr::RleLiteralOverrun, "run-length literal count beyond the page"},
    {ierr::RleRepeatOverrun, "run-length repeat count beyond the page"},
    {ierr::KeyExists, "an inserted key already exists"},
    {ierr::EntryOrderAtDelete, "damaged in-memory entry order at delete"},
    {ierr::EntryTooLong, "an entry longer than 15093 bytes"},
    {ierr::RootUnreachable, "the root cannot be reached"},
    {ierr::TruncateNoSpan, "truncation without an access span"},
    {ierr::IdentifierNotWriting, "identifier requested while not writing"},
    {ierr::IdentifierNoSpan, "identifier requested without an access span"},
    {ierr::IdentifiersExhausted, "identifiers exhausted"},
    {ierr::InsertNotWriting, "insert while not writing"},
    {ierr::DeleteNotWriting, "delete while not writing"},
    {ierr::SplitTooFew, "a page to be split holds one entry or none"},
    {ierr::PageSizeMismatch, "a page's size does not match its size class"},
    {ierr::PageEntriesEnd, "a page's entries do not end at its full size"},
    {ierr::PageOverEstimate, "an encoded page larger than its size estimate"},
    {ierr::PageTooLarge, "a page image larger than 15104 bytes"},
    {ierr::PageOutsideRegions, "a page number outside every size class region"},
    {ierr::RegionRoomTooLarge, "a region asked to make room larger than allowed"},
    {ierr::MovedPageEmpty, "the parent of a moved page cannot be found"},
    {ierr::MovedPageParentMissing, "the parent of a moved page cannot be found"},
    {ierr::ShortRead, "a short read of a page or header"},
    {ierr::TooManyControlFiles, "more than 100 control files in a transaction"},
    {ierr::ReadLengthNot64, "a read length that is not a multiple of 64"},
    {ierr::WriteLengthNot64, "a write length that is not a multiple of 64"},
    {ierr::ReadFailed, "a failed read"},
    {ierr::SeekMissed, "a seek that missed"},
    {ierr::RecordLockWithSpanLock, "a record lock asked together with an access span lock mode"},
    {ierr::RecordLockWithSpanLock2, "a record lock asked together with an access span lock mode"},
};

// Takes the table by reference so that its length is deduced and new rows need no count. The first
// matching row wins, and null means no row matched.
template <size_t N>
const char* find(const CodeText (&table)[N], int code) {
    for (const auto& e : table)
        if (e.code == code) return e.text;
    return nullptr;
}

}  // namespace

// The driver's table is searched first because its numbers overlap those of the system: 2 gives
// "File Not Found", not the system's wording. Zero is in neither range and gives "Error 0".
std::string errorText(int code) {
    if (const char* t = find(kDriverErrors, code)) return t;
    if (code > 0 && code < 4096) {
        // Operating-system codes of open, read and write are passed on as
        // they come; give them the system's text.
        char buf[256];
        // This is the GNU form of strerror_r, which returns the text and may leave buf unused. The
        // result has to be read from s, and it is copied into the returned string before buf goes
        // out of scope.
        const char* s = strerror_r(code, buf, sizeof buf);
        // The C library answers an unassigned number with "Unknown error" and the number.
        // Comparing those 13 characters sends such codes to the plain form below.
        if (s && *s && std::strncmp(s, "Unknown error", 13) != 0) return s;
    }
    return "Error " + std::to_string(code);
}

bool isDriverError(int code) { return find(kDriverErrors, code) != nullptr; }

const char* internalErrorMeaning(int code) {
    if (const char* t = find(kInternalErrors, code)) return t;
    return "Unknown internal error";
}

bool isInternalError(int code) { return find(kInternalErrors, code) != nullptr; }

const char* internalErrorMessage(bool tableNameKnown) {
    return tableNameKnown ? kCorruptionMessage : kDriverErrorMessage;
}

}  // namespace norvala::storage
