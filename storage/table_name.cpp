/*
 * Turns the name a program gives for a table into a completed file path and an upper-cased table
 * name, and builds the entry key for that name. splitTableName() first finds the separator, then
 * trims, checks and completes; it fills its output only after the checks, so a refused name leaves
 * the caller's TableName as it was.
 */
#include "storage/table_name.h"

#include <filesystem>
#include <system_error>

#include "base/casefold.h"
#include "base/values.h"
#include "storage/errors.h"

namespace norvala::storage {

namespace {

bool isExistingDirectory(const std::string& path) {
    if (path.empty()) return false;
    // With the error code form, a path that cannot be examined answers false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string TableName::fullName() const {
    if (unnamed()) return file;
    std::string s = file;
    s += kTableSeparator;
    s += table;
    return s;
}

std::string upperTableName(std::string_view name) { return base::foldCase(name); }

std::string completeFileName(std::string_view file) {
    std::string s(file);
    size_t slash = s.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    // A name ending in a separator names no file; leave it for the open to refuse.
    if (base >= s.size()) return s;
    // Only the last component is searched: /v1.2/orders still gets the extension, despite the dot
    // in its directory.
    if (s.find('.', base) == std::string::npos) s += kDefaultExtension;
    return s;
}

int splitTableName(std::string_view given, TableName& out) {
    std::string_view file = given;
    std::string_view table;
    size_t from = 0;
    while (true) {
        size_t at = given.find(kTableSeparator, from);
        if (at == std::string_view::npos) break;
        if (!isExistingDirectory(std::string(given.substr(0, at)))) {
            file = given.substr(0, at);
            table = given.substr(at + kTableSeparator.size());
            break;
        }
        // With an existing directory /d, /d\!a\!orders passes over the first separator and yields
        // file /d\!a.QBF and table ORDERS.
        from = at + kTableSeparator.size();
    }
    // Trailing spaces of a fixed-length name field carry no meaning.
    file = trimRight(file);
    table = trimSpaces(table);
    if (file.empty()) return err::InvalidFilename;
    if (table.size() > kMaxTableNameLength) return err::InvalidFilename;
    if (table.find('\0') != std::string_view::npos) return err::InvalidFilename;
    out.file = completeFileName(file);
    out.table = table.empty() ? std::string(kUnnamedTable) : upperTableName(table);
    return err::Ok;
}

Bytes tableNameKey(std::string_view upperName) {
    Bytes key;
    key.reserve(1 + upperName.size());
    key.push_back(static_cast<char>(kTableNameKind));
    key.append(upperName);
    return key;
}

}  // namespace norvala::storage
