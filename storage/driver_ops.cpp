/*
 * Turns an operation code into text for display. Codes with a name return a string literal, and
 * the rest fall through to a number formatted into a buffer owned by the calling thread. Callers
 * therefore get a pointer they must not free, and its lifetime depends on which of the two paths
 * produced it.
 */
#include "storage/driver_ops.h"

#include <cstdio>

namespace norvala::storage {

// A returned name stays valid for the whole run, but the "OP<code>" text lasts only until the same
// thread asks for another code without a name. Copy the result before keeping it, or before
// formatting two such codes in one message.
const char* operationName(int code) {
    switch (code) {
        case op::ADD: return "ADD";
        case op::BOF: return "BOF";
        case op::BUILDfile: return "BUILDfile";
        case op::APPEND: return "APPEND";
        case op::BUILDdyn: return "BUILDdyn";
        case op::BUILDkey: return "BUILDkey";
        case op::CLOSE: return "CLOSE";
        case op::COMMIT: return "COMMIT";
        case op::COPY: return "COPY";
        case op::CREATE: return "CREATE";
        case op::DELETE: return "DELETE";
        case op::DUPLICATE: return "DUPLICATE";
        case op::EMPTY: return "EMPTY";
        // The constant carries an underscore because <cstdio> defines EOF as a macro; the text
        // shown leaves it out.
        case op::EOF_: return "EOF";
        case op::GETfilekey: return "GETfilekey";
        case op::GETfileptr: return "GETfileptr";
        case op::GETkeyptr: return "GETkeyptr";
        case op::HOLDfile: return "HOLDfile";
        case op::HOLDfilesec: return "HOLDfilesec";
        case op::LOCKfile: return "LOCKfile";
        case op::LOCKfilesec: return "LOCKfilesec";
        case op::LOGOUT: return "LOGOUT";
        case op::NAME: return "NAME";
        case op::NEXT: return "NEXT";
        case op::OPEN: return "OPEN";
        case op::PACK: return "PACK";
        case op::POINTERfile: return "POINTERfile";
        case op::POINTERkey: return "POINTERkey";
        case op::FLUSH: return "FLUSH";
        case op::PUT: return "PUT";
        case op::PREVIOUS: return "PREVIOUS";
        case op::RECORDSfile: return "RECORDSfile";
        case op::RECORDSkey: return "RECORDSkey";
        case op::BUILDdynfilter: return "BUILDdynfilter";
        case op::RELEASE: return "RELEASE";
        case op::REMOVE: return "REMOVE";
        case op::RENAME: return "RENAME";
        case op::ROLLBACK: return "ROLLBACK";
        case op::SETfile: return "SETfile";
        case op::SETfilekey: return "SETfilekey";
        case op::SETfileptr: return "SETfileptr";
        case op::SETkey: return "SETkey";
        case op::SETkeykey: return "SETkeykey";
        case op::SETkeyptr: return "SETkeyptr";
        case op::SETkeykeyptr: return "SETkeykeyptr";
        case op::SHARE: return "SHARE";
        case op::SKIP: return "SKIP";
        case op::UNLOCK: return "UNLOCK";
        case op::BYTES: return "BYTES";
        case op::PUTfileptr: return "PUTfileptr";
        case op::STREAM: return "STREAM";
        case op::DUPLICATEkey: return "DUPLICATEkey";
        case op::WATCH: return "WATCH";
        case op::SEND: return "SEND";
        case op::POSITIONfile: return "POSITIONfile";
        case op::POSITIONkey: return "POSITIONkey";
        case op::RESETfile: return "RESETfile";
        case op::RESETkey: return "RESETkey";
        case op::NOMEMO: return "NOMEMO";
        case op::REGETfile: return "REGETfile";
        case op::REGETkey: return "REGETkey";
        case op::SET_PROPERTY: return "SET_PROPERTY";
        case op::GET_PROPERTY: return "GET_PROPERTY";
        case op::QUERY_KEY: return "QUERY_KEY";
        case op::QUERY_VIEW: return "QUERY_VIEW";
        case op::BLOB_YIELD: return "BLOB_YIELD";
        case op::BLOB_TAKE: return "BLOB_TAKE";
        case op::BLOB_SIZE: return "BLOB_SIZE";
        case op::BLOB_GET_PROP: return "BLOB_GET_PROP";
        case op::BLOB_SET_PROP: return "BLOB_SET_PROP";
        case op::CLEAR: return "CLEAR";
        case op::BUILDevent: return "BUILDevent";
        case op::SETPROPERTYkey: return "SETPROPERTYkey";
        case op::GETPROPERTYkey: return "GETPROPERTYkey";
        case op::Internal: return "Internal";
        case op::INVIEW: return "INVIEW";
        case op::ENDVIEW: return "ENDVIEW";
        // Gaps in the numbering end up here as well as codes outside the range: 35 gives "OP35"
        // and 100 gives "OP100".
        default: break;
    }
    // One buffer per thread, so threads formatting at the same moment do not overwrite each other.
    // The longest text is "OP-2147483648", 13 characters and the terminator, which fits in 16.
    static thread_local char buf[16];
    // The size argument bounds the write and guarantees a terminated string.
    std::snprintf(buf, sizeof buf, "OP%d", code);
    return buf;
}

}  // namespace norvala::storage
