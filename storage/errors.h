#pragma once
// Error codes of the engine: the driver's numbered errors (returned by every
// operation, 0 for success) and the internal codes that report a state a
// sound file cannot have. An internal code is returned by the driver as
// error 90 with the code as the file error code.
#include <cstdint>

namespace norvala::storage {

namespace err {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InsufficientMemory = 8;
inline constexpr int FileAlreadyLocked = 32;
inline constexpr int RecordNotAvailable = 33;
inline constexpr int RecordNotFound = 35;
inline constexpr int InvalidDataFile = 36;
inline constexpr int FileNotOpen = 37;
inline constexpr int DuplicateKey = 40;
inline constexpr int RecordHeld = 43;
inline constexpr int InvalidFilename = 45;
inline constexpr int InvalidKeyFile = 46;
inline constexpr int InvalidRecordDeclaration = 47;
inline constexpr int NoCreateAttribute = 54;
inline constexpr int InvalidFieldType = 75;
inline constexpr int InvalidIndexString = 76;
inline constexpr int UnsupportedDataType = 79;
inline constexpr int UnsupportedFunction = 80;
inline constexpr int RecordChanged = 89;
inline constexpr int FileSystemError = 90;
inline constexpr int BuildCancelled = 93;
}  // namespace err

// Internal codes (reported under error 90).
namespace ierr {
inline constexpr int CursorInsertNotWriting = 231;
inline constexpr int CursorInsertNoSpan = 232;
inline constexpr int CursorNoSpan = 256;
inline constexpr int EntryOrder = 300;
inline constexpr int CursorUpdateNotWriting = 337;
inline constexpr int RleLiteralOverrun = 522;
inline constexpr int RleRepeatOverrun = 530;
inline constexpr int KeyExists = 706;
inline constexpr int EntryOrderAtDelete = 780;
inline constexpr int EntryTooLong = 824;
inline constexpr int RootUnreachable = 1013;
inline constexpr int TruncateNoSpan = 1143;
inline constexpr int IdentifierNotWriting = 1163;
inline constexpr int IdentifierNoSpan = 1164;
inline constexpr int IdentifiersExhausted = 1173;
inline constexpr int InsertNotWriting = 1194;
inline constexpr int DeleteNotWriting = 1203;
inline constexpr int SplitTooFew = 1364;
inline constexpr int PageSizeMismatch = 1477;
inline constexpr int PageEntriesEnd = 1602;
inline constexpr int PageOverEstimate = 1659;
inline constexpr int PageTooLarge = 1678;
inline constexpr int PageOutsideRegions = 1735;
inline constexpr int RegionRoomTooLarge = 1781;
inline constexpr int MovedPageEmpty = 1891;
inline constexpr int MovedPageParentMissing = 1894;
inline constexpr int ShortRead = 2172;
inline constexpr int TooManyControlFiles = 2183;
inline constexpr int ReadLengthNot64 = 2272;
inline constexpr int WriteLengthNot64 = 2286;
inline constexpr int ReadFailed = 2277;
inline constexpr int SeekMissed = 2341;
inline constexpr int RecordLockWithSpanLock = 2328;
inline constexpr int RecordLockWithSpanLock2 = 2352;
}  // namespace ierr

}  // namespace norvala::storage
