#pragma once
// Texts of the driver's numbered errors and of its internal codes, and the
// file error message that goes with an internal error.
#include <string>

namespace norvala::storage {

// The text of a driver error code ("Record Not Found" for 35). Codes of the
// operating system that the driver passes on unchanged get the system's own
// text; a code that is neither gets "Error <code>".
std::string errorText(int code);

// True for the codes the driver itself returns (the table of its errors).
bool isDriverError(int code);

// What an internal code (reported under error 90) means, for support staff
// and the tools; an unknown code gets "Unknown internal error".
const char* internalErrorMeaning(int code);

// True for every internal code the engine can raise.
bool isInternalError(int code);

// The file error message of an internal error: the damage message when the
// table's name is known, else the driver's general message.
inline constexpr const char* kCorruptionMessage = "Possible data corruption in file";
inline constexpr const char* kDriverErrorMessage = "Quillbay File Driver Error";
const char* internalErrorMessage(bool tableNameKnown);

}  // namespace norvala::storage
