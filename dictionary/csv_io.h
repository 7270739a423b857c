#pragma once
// CSV export and import of the dictionary's files, for support staff and
// data transfers (`qbf export FILE`, `qbf import FILE CSV`).
//
// Format: UTF-8, comma-separated, fields in double quotes where they hold a
// comma, a quote, a line break or leading or trailing spaces (a quote inside
// is doubled). The first row names the columns by field label ("KAR:FAM");
// the elements of an array field are columns of their own, "KAR:OBRAZ[1]",
// "KAR:OBRAZ[2]", ...; a memo is a column under its label. Values are the
// text forms of field_access.h: dates dd.mm.yyyy, decimals with a point,
// texts without their trailing spaces. Records are exported in record order.
//
// Import checks every row before it writes anything: a row that does not fit
// (an unknown column, a bad date, a text too long, a number out of range,
// a text with characters outside code page 1251, a wrong number of cells)
// is reported with its line and column, and nothing of the import is
// written. The rows are then added in one transaction; a row the file
// refuses (a duplicate of a unique key) rolls all of them back. Columns the
// header does not name are left empty.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "dictionary/access.h"

namespace norvala::dict {

struct CsvProblem {
    int line = 0;         // 1-based line of the CSV text where the row starts
    int column = 0;       // 1-based column; 0 for the whole row
    std::string label;    // the column's label, when known
    std::string message;  // English description
    std::string text() const;  // "line 3, column 2 (KAR:DATAR): not a date ..."
};

struct CsvResult {
    bool ok = false;
    std::size_t records = 0;           // records exported / imported
    std::vector<CsvProblem> problems;  // empty when ok
};

// The column labels of a file, in order.
std::vector<std::string> csvColumns(FileId file);

// Writes every record of the file (opened in ctx for the time of the call).
CsvResult exportCsv(ThreadContext& ctx, FileId file, std::ostream& out);
// Reads the CSV and adds its rows to the file; all or nothing.
CsvResult importCsv(ThreadContext& ctx, FileId file, std::istream& in);

// One CSV row split into cells; the low-level reader, exposed for tests.
// Returns false at the end of the input. *line is advanced past the row.
bool readCsvRow(std::istream& in, std::vector<std::string>& cells, int* line, std::string* error);
// One row written, with the quoting described above, ended by "\n".
std::string csvRow(const std::vector<std::string>& cells);

}  // namespace norvala::dict
