/*
 * Writes one table in two formats, CSV through a plain stream and XLSX through libxlsxwriter. Both
 * writers walk the columns for the headers and then the rows, choosing the output by the kind of
 * each cell, and both take numbers and dates from the typed value, not from the cell's text. On a
 * write failure they delete the file and report through the optional error string. The small
 * helpers before them format values, quote fields, measure headers and make a title fit for a
 * sheet name.
 */
#include "platform/export/table.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/values.h"

namespace norvala::exporting {

namespace {

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// A number with its places and a decimal comma, as spreadsheets set up for
// Russian read it back from CSV.
std::string csvNumber(double n, int places) {
    // The value 12.5 with 2 places gives "12.50" and then "12,50"; a negative count of places is
    // treated as 0.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, places), n);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// A day number that splits into year 0 stands for no date and gives an empty text.
std::string dateText(int32_t dayNo) {
    int d = 0, m = 0, y = 0;
    splitDayNumber(dayNo, d, m, y);
    if (y == 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
    return buf;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "Лист1" has 9 bytes but
// counts as 5.
std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// A comma does not force quotes because the separator is the semicolon, so 12,50 goes out bare,
// while 5" pipe becomes "5"" pipe".
std::string csvField(const std::string& text) {
    const bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string sheetName(const std::string& title) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < title.size();) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        // The lead byte gives the length of the character: 0xD0 shifted right by 5 is 6, so a
        // Cyrillic letter takes 2 bytes. A byte that fits no pattern is taken as 1.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A character cut off at the end of the title is dropped, not copied in part.
        if (i + len > title.size()) break;
        // The apostrophe is dropped as well. strchr also finds the terminating zero of its list,
        // hence the separate test for c != 0. Dropped characters do not count towards the limit of
        // 31.
        if (len == 1 && std::strchr("[]:*?/\\'", char(c)) != nullptr && c != 0) {
            ++i;
            continue;
        }
        if (chars == 31) break;
        out.append(title, i, len);
        ++chars;
        i += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) out = "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82" "1";  // Лист1
    return out;
}

bool writeCsv(const Table& table, const std::string& path, std::string* error) {
    // Binary mode keeps the line ends written below exactly as CR LF on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        setError(error, "Не удалось создать файл " + path + ": " + std::strerror(errno));
        return false;
    }
    // Without the mark, spreadsheet programs may take the UTF-8 text for the system's own code
    // page and garble the Cyrillic.
    out << "\xEF\xBB\xBF";
    auto line = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out << ';';
            out << csvField(fields[i]);
        }
        out << "\r\n";
    };
    std::vector<std::string> fields;
    for (const Column& c : table.columns) fields.push_back(c.header);
    line(fields);
    for (const auto& row : table.rows) {
        fields.clear();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            // A row shorter than the columns is padded with empty fields and surplus cells are
            // ignored, so every line has as many fields as the header.
            const Cell cell = i < row.size() ? row[i] : Cell{};
            switch (cell.kind) {
                case CellKind::Empty: fields.emplace_back(); break;
                case CellKind::Text: fields.push_back(cell.text); break;
                case CellKind::Number: fields.push_back(csvNumber(cell.number, table.columns[i].places)); break;
                case CellKind::Date: fields.push_back(dateText(cell.dayNo)); break;
            }
        }
        line(fields);
    }
    // Flushing brings out errors of data still in the buffer before the stream is tested. The
    // stream is closed before the removal because Windows does not delete an open file.
    out.flush();
    if (!out) {
        out.close();
        std::remove(path.c_str());
        setError(error, "Не удалось записать файл " + path);
        return false;
    }
    return true;
}

// The workbook owns its sheets and formats and is written to disk by workbook_close, which also
// frees it. Every path after a successful workbook_new must therefore reach that call once, and
// use nothing of the book after it.
bool writeXlsx(const Table& table, const std::string& path, std::string* error) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (book == nullptr) {
        setError(error, "Не удалось создать файл " + path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(table.title).c_str());
    // The library returns null for a name it refuses; a null name makes it choose its default one.
    if (sheet == nullptr) sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* head = workbook_add_format(book);
    format_set_bold(head);
    format_set_text_wrap(head);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bottom(head, LXW_BORDER_THIN);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    format_set_align(date, LXW_ALIGN_LEFT);
    lxw_format* text = workbook_add_format(book);
    std::vector<lxw_format*> numbers;
    for (const Column& c : table.columns) {
        lxw_format* f = workbook_add_format(book);
        // Two places give the format "0.00", none gives "0". Formats are kept per column, so
        // numbers[i] belongs to column i.
        format_set_num_format(f, c.places > 0 ? ("0." + std::string(std::size_t(c.places), '0')).c_str() : "0");
        numbers.push_back(f);
    }
    lxw_error failure = LXW_NO_ERROR;
    // Keeps the first error only and lets the writing go on, so that the workbook is still closed
    // and freed.
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR) failure = e;
    };
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        // The header's longest word fits too (it wraps at spaces).
        double width = std::max(c.widthChars, 4.0);
        std::size_t word = 0, longest = 0;
        // Runs one step past the end so that the last word is measured too. For "Дата рождения"
        // the longest word has 8 characters, so a column asked to be 6 wide becomes 9.
        for (std::size_t k = 0; k <= c.header.size(); ++k) {
            if (k == c.header.size() || c.header[k] == ' ') {
                longest = std::max(longest, utf8Length(c.header.substr(word, k - word)));
                word = k + 1;
            }
        }
        width = std::max(width, double(longest) + 1);
        check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::min(width, 255.0), nullptr));
        check(worksheet_write_string(sheet, 0, lxw_col_t(i), c.header.c_str(), head));
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        // Row 0 holds the headers, so table row r lands in sheet row r + 1.
        const lxw_row_t at = lxw_row_t(r + 1);
        for (std::size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
            const Cell& cell = row[i];
            const lxw_col_t col = lxw_col_t(i);
            switch (cell.kind) {
                case CellKind::Empty: break;
                case CellKind::Text:
                    if (!cell.text.empty()) check(worksheet_write_string(sheet, at, col, cell.text.c_str(), text));
                    break;
                case CellKind::Number: check(worksheet_write_number(sheet, at, col, cell.number, numbers[i])); break;
                case CellKind::Date: {
                    int d = 0, m = 0, y = 0;
                    splitDayNumber(cell.dayNo, d, m, y);
                    if (y >= 1900) {
                        lxw_datetime dt{y, m, d, 0, 0, 0.0};
                        check(worksheet_write_datetime(sheet, at, col, &dt, date));
                    } else if (y != 0) {
                        // Spreadsheets count days from 1900: an earlier
                        // date stays a text.
                        check(worksheet_write_string(sheet, at, col, dateText(cell.dayNo).c_str(), text));
                    }
                    break;
                }
            }
        }
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // The last sheet row equals rows.size() because of the header row. Without the test, size() -
    // 1 would wrap around for a table with no columns.
    if (!table.columns.empty())
        check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), lxw_col_t(table.columns.size() - 1)));
    const lxw_error closed = workbook_close(book);
    // An earlier error is more telling than the one from closing, so the latter counts only when
    // nothing failed before. Either one removes the file.
    if (failure == LXW_NO_ERROR) failure = closed;
    if (failure != LXW_NO_ERROR) {
        std::remove(path.c_str());
        setError(error, "Не удалось записать файл " + path + ": " + lxw_strerror(failure));
        return false;
    }
    return true;
}

}  // namespace norvala::exporting
