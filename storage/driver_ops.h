/*
 * Gives the numbers that select an operation, and a function that turns such a number back into
 * text. The constants serve as case labels in the dispatching switches, so two operations handled
 * in one switch cannot share a number. The numbers come from the platform, so a change here would
 * make calls reach a different operation.
 */
#pragma once
// The operation codes of the driver's entry point, as the platform numbers
// them, with their names from the platform's operation table.
#include <cstdint>

namespace norvala::storage {

namespace op {
// Being inline, each constant is one entity across all source files that include this header;
// being constexpr, it can label a case.
inline constexpr int ADD = 1;
inline constexpr int BOF = 2;
inline constexpr int BUILDfile = 3;
inline constexpr int APPEND = 4;
inline constexpr int BUILDdyn = 5;
inline constexpr int BUILDkey = 6;
inline constexpr int CLOSE = 7;
inline constexpr int COMMIT = 8;
inline constexpr int COPY = 9;
inline constexpr int CREATE = 10;
inline constexpr int DELETE = 11;
inline constexpr int DUPLICATE = 12;
inline constexpr int EMPTY = 13;
// A plain EOF would be replaced by the macro of <cstdio> wherever that header came first.
inline constexpr int EOF_ = 14;
inline constexpr int GETfilekey = 15;
inline constexpr int GETfileptr = 16;
inline constexpr int GETkeyptr = 17;
inline constexpr int HOLDfile = 18;
inline constexpr int HOLDfilesec = 19;
inline constexpr int LOCKfile = 20;
inline constexpr int LOCKfilesec = 21;
inline constexpr int LOGOUT = 22;
inline constexpr int NAME = 23;
inline constexpr int NEXT = 24;
inline constexpr int OPEN = 25;
inline constexpr int PACK = 26;
inline constexpr int POINTERfile = 27;
inline constexpr int POINTERkey = 28;
inline constexpr int FLUSH = 29;
inline constexpr int PUT = 30;
inline constexpr int PREVIOUS = 31;
inline constexpr int RECORDSfile = 32;
inline constexpr int RECORDSkey = 33;
inline constexpr int BUILDdynfilter = 34;
// The numbering has holes, the first at 35, so do not renumber to close them or loop over the
// range expecting a name for each value.
inline constexpr int RELEASE = 36;
inline constexpr int REMOVE = 37;
inline constexpr int RENAME = 38;
inline constexpr int ROLLBACK = 40;
inline constexpr int SETfile = 41;
inline constexpr int SETfilekey = 42;
inline constexpr int SETfileptr = 43;
inline constexpr int SETkey = 44;
inline constexpr int SETkeykey = 45;
inline constexpr int SETkeyptr = 46;
inline constexpr int SETkeykeyptr = 47;
inline constexpr int SHARE = 48;
inline constexpr int SKIP = 49;
inline constexpr int UNLOCK = 50;
inline constexpr int BYTES = 52;
inline constexpr int PUTfileptr = 54;
inline constexpr int STREAM = 56;
inline constexpr int DUPLICATEkey = 57;
inline constexpr int WATCH = 58;
inline constexpr int SEND = 60;
inline constexpr int POSITIONfile = 61;
inline constexpr int POSITIONkey = 62;
inline constexpr int RESETfile = 63;
inline constexpr int RESETkey = 64;
inline constexpr int NOMEMO = 65;
inline constexpr int REGETfile = 66;
inline constexpr int REGETkey = 67;
inline constexpr int SET_PROPERTY = 71;
inline constexpr int GET_PROPERTY = 72;
inline constexpr int QUERY_KEY = 73;
inline constexpr int QUERY_VIEW = 74;
inline constexpr int BLOB_YIELD = 75;
inline constexpr int BLOB_TAKE = 76;
inline constexpr int BLOB_SIZE = 77;
// The dispatch in driver_props.cpp follows the action and not the name: 78 writes the passed
// string, 79 fills the result string.
inline constexpr int BLOB_GET_PROP = 78;  // sets a blob property
inline constexpr int BLOB_SET_PROP = 79;  // returns a blob property
inline constexpr int CLEAR = 82;
inline constexpr int BUILDevent = 84;
inline constexpr int SETPROPERTYkey = 85;
inline constexpr int GETPROPERTYkey = 86;
inline constexpr int Internal = 91;
inline constexpr int INVIEW = 92;
inline constexpr int ENDVIEW = 93;
}  // namespace op

// The operation's name ("ADD", "SETkeykey"); "OP<code>" for a code without one.
const char* operationName(int code);

}  // namespace norvala::storage
