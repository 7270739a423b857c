#pragma once
// A table as it goes out of the program to a spreadsheet: the headers and
// widths of its columns and its rows of typed cells, written as an XLSX
// workbook (real numbers, dates and texts, the columns' widths, the header
// row frozen) or as CSV (UTF-8 with a byte-order mark, semicolons, the
// quoting spreadsheet programs read back).
//
// Texts here are UTF-8. No Qt: the list windows fill the table, the
// writers are tested on their own.
#include <cstdint>
#include <string>
#include <vector>

namespace norvala::exporting {

enum class CellKind { Empty, Text, Number, Date };

struct Cell {
    CellKind kind = CellKind::Empty;
    std::string text;    // Text; also what CSV writes for every kind
    double number = 0;   // Number
    int32_t dayNo = 0;   // Date: the program's day number

    static Cell empty() { return {}; }
    static Cell ofText(std::string t) { return {CellKind::Text, std::move(t), 0, 0}; }
    static Cell ofNumber(double n, std::string shown) { return {CellKind::Number, std::move(shown), n, 0}; }
    static Cell ofDate(int32_t day, std::string shown) { return {CellKind::Date, std::move(shown), 0, day}; }
};

struct Column {
    std::string header;
    double widthChars = 10;  // in characters of the sheet's standard font
    int places = 0;          // digits after the point of a number column
    bool rightAligned = false;
};

struct Table {
    std::string title;  // the sheet's name (cut to what a sheet name may hold)
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;  // one cell per column
};

// Write the table to path, replacing the file; false with *error set (in
// Russian, for the clerk) when it cannot be written. A file that cannot be
// written completely is removed rather than left half written.
bool writeCsv(const Table& table, const std::string& path, std::string* error = nullptr);
bool writeXlsx(const Table& table, const std::string& path, std::string* error = nullptr);

// One CSV field: quoted when it holds the separator, a quote, a line break
// or leading / trailing spaces; inner quotes doubled.
std::string csvField(const std::string& text);

// A sheet name from a title: without the characters a sheet name may not
// hold ([]:*?/\), at most 31 characters, "Лист1" when nothing is left.
std::string sheetName(const std::string& title);

}  // namespace norvala::exporting
