/*
 * Turns the records of a dictionary file into CSV text and back, converting between UTF-8 in the
 * text and code page 1251 in the records. Both directions take their columns from columnsOf, so
 * the header that export writes is one that import can map back. Export walks the open file and
 * writes a row per record. Import works in two stages: it builds all the rows in memory and opens
 * the file only when no problem was found, then adds them inside one transaction. Problems are
 * collected in the CsvResult, which both functions return on every path.
 */
#include "dictionary/csv_io.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "base/codepage.h"
#include "dictionary/field_access.h"
#include "storage/errors.h"
#include "storage/memo.h"

namespace norvala::dict {

namespace {

// What one column of the CSV stands for.
struct Column {
    std::string label;
    const FieldDesc* field = nullptr;  // a record field, or
    int element = 0;
    int memo = -1;                     // a memo (index)
};

// Keeps the layout's order, with the memos after the fields. The entries point at the FieldDesc
// objects of l, so the layout has to outlive the result. Overlay and Group fields get no column.
std::vector<Column> columnsOf(const FileLayout& l) {
    std::vector<Column> out;
    for (const FieldDesc& f : l.fields) {
        if (f.overlay || f.type == FieldType::Group) continue;
        if (f.elements <= 1) {
            out.push_back({f.label, &f, 0, -1});
            continue;
        }
        // The label counts from 1 and the stored element from 0: a field KAR:OBRAZ with 3 elements
        // gives KAR:OBRAZ[1] to KAR:OBRAZ[3] for elements 0 to 2.
        for (int e = 0; e < f.elements; ++e)
            out.push_back({std::string(f.label) + "[" + std::to_string(e + 1) + "]", &f, e, -1});
    }
    for (std::size_t i = 0; i < l.memos.size(); ++i) out.push_back({l.memos[i].label, nullptr, 0, int(i)});
    return out;
}

// The empty text is settled first because front() and back() need at least one character. A
// carriage return has to be quoted too, since readCsvRow drops an unquoted one that stands before
// a line feed.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return false;
    if (s.front() == ' ' || s.back() == ' ') return true;
    return s.find_first_of(",\"\r\n") != std::string::npos;
}


// UTF-8 to code page 1251; false when a character has no place there or
// the bytes are no UTF-8.
bool toAnsi(const std::string& utf8, std::string& out) {
    // The zero byte is the mark for a character without a place in the code page. It proves a
    // failure only when the input held no zero byte itself, so the conversion back to UTF-8 has
    // the last word: text that does not return unchanged is refused.
    out = base::utf8ToCp1251(utf8, '\0');
    if (out.find('\0') != std::string::npos && utf8.find('\0') == std::string::npos) return false;
    return base::cp1251ToUtf8(out) == utf8;
}

CsvProblem problem(int line, int column, std::string label, std::string message) {
    return CsvProblem{line, column, std::move(label), std::move(message)};
}

}  // namespace

std::string CsvProblem::text() const {
    std::string s = "line " + std::to_string(line);
    if (column > 0) s += ", column " + std::to_string(column);
    if (!label.empty()) s += " (" + label + ")";
    return s + ": " + message;
}

std::vector<std::string> csvColumns(FileId file) {
    std::vector<std::string> out;
    for (const Column& c : columnsOf(layout(file))) out.push_back(c.label);
    return out;
}

// A quote inside a quoted cell is doubled: the cells a"b and c become "a""b",c and a line feed.
std::string csvRow(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        const std::string& c = cells[i];
        if (!needsQuotes(c)) {
            out += c;
            continue;
        }
        out += '"';
        for (char ch : c) {
            if (ch == '"') out += '"';
            out += ch;
        }
        out += '"';
    }
    out += '\n';
    return out;
}

// Reads character by character with two flags: quoted is true between the quotes, and wasQuoted
// stays true until the cell ends. An error does not stop the reading; the row is used up to its
// end, so the caller can go on with the next one. The caller must clear *error beforehand, because
// text after a closing quote is noted only while *error is empty.
bool readCsvRow(std::istream& in, std::vector<std::string>& cells, int* line, std::string* error) {
    cells.clear();
    // Testing before anything is read means that a final line feed does not produce an extra empty
    // row.
    if (in.peek() == std::char_traits<char>::eof()) return false;
    std::string cell;
    bool quoted = false, wasQuoted = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            // The end of the input also ends a row, so a last line without a line feed still
            // counts. An unclosed quote swallows everything up to here, line feeds included.
            if (quoted && error) *error = "a quoted cell is not closed";
            cells.push_back(std::move(cell));
            ++*line;
            return true;
        }
        const char ch = char(c);
        if (quoted) {
            if (ch == '"') {
                // Looking one character ahead tells a doubled quote, which stands for one quote in
                // the cell, from the closing quote.
                if (in.peek() == '"') {
                    in.get();
                    cell += '"';
                } else {
                    quoted = false;
                }
            } else {
                if (ch == '\n') ++*line;
                cell += ch;
            }
            continue;
        }
        // A quote opens a quoted cell only as its first character; in ab"c it is ordinary text.
        if (ch == '"' && cell.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            continue;
        }
        if (ch == ',') {
            cells.push_back(std::move(cell));
            // A moved-from string has an unspecified value, so it is emptied before the next cell
            // is collected.
            cell.clear();
            wasQuoted = false;
            continue;
        }
        // Handled before the check for text after a closing quote, so a quoted cell at the end of
        // a CR LF line is no error.
        if (ch == '\r' && in.peek() == '\n') continue;
        if (ch == '\n') {
            cells.push_back(std::move(cell));
            ++*line;
            return true;
        }
        if (wasQuoted && error && error->empty()) *error = "text after a closing quote";
        cell += ch;
    }
}

CsvResult exportCsv(ThreadContext& ctx, FileId file, std::ostream& out) {
    CsvResult r;
    FileAccess& a = access(file);
    a.open(ctx);
    if (a.use(ctx) != Level::Benign) {
        a.close(ctx);
        r.problems.push_back(problem(0, 0, layout(file).label, "the file cannot be opened"));
        return r;
    }
    const FileLayout& l = layout(file);
    const std::vector<Column> cols = columnsOf(l);
    {
        std::vector<std::string> header;
        for (const Column& c : cols) header.push_back(c.label);
        out << csvRow(header);
    }
    files::DataFile& f = a.file(ctx);
    int e = f.setFile();
    std::vector<std::string> cells(cols.size());
    // The loop ends with the first code that is not 0, whether from setFile() or next().
    // RecordNotAvailable is the normal end; after the loop any other code is reported as a failed
    // read.
    while (e == 0 && (e = f.next()) == 0) {
        storage::MemoSet* memos = f.object().memos();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Column& c = cols[i];
            std::string text;
            if (c.field)
                text = fieldText(*c.field, f.buffer(), c.element);
            else if (memos && std::size_t(c.memo) < memos->count())
                text = std::string(trimRight(memos->memo(std::size_t(c.memo))));
            cells[i] = base::cp1251ToUtf8(text);
        }
        out << csvRow(cells);
        ++r.records;
    }
    if (e != storage::err::RecordNotAvailable) {
        // The header is row 1 and the first record row 2, so a failure after 3 written records is
        // reported at 5.
        r.problems.push_back(problem(int(r.records) + 2, 0, l.label, "reading failed: " + f.errorText()));
    }
    a.close(ctx);
    r.ok = r.problems.empty() && bool(out);
    if (!out) r.problems.push_back(problem(0, 0, l.label, "the output cannot be written"));
    return r;
}

CsvResult importCsv(ThreadContext& ctx, FileId file, std::istream& in) {
    CsvResult r;
    const FileLayout& l = layout(file);
    const std::vector<Column> all = columnsOf(l);

    // The header: every cell names a column of the file, each once.
    int line = 0;
    std::vector<std::string> cells;
    std::string rowError;
    // peek() leaves the first character in place, so a text without a byte order mark reaches
    // readCsvRow whole.
    if (in.peek() == 0xEF) {
        char bom[3];
        in.read(bom, 3);
        if (std::memcmp(bom, "\xEF\xBB\xBF", 3) != 0) {
            r.problems.push_back(problem(1, 1, {}, "the text is not UTF-8"));
            return r;
        }
    }
    if (!readCsvRow(in, cells, &line, &rowError)) {
        r.problems.push_back(problem(1, 0, {}, "no header row"));
        return r;
    }
    // map[i] is the file column for cell i, which lets the CSV name its columns in any order. The
    // pointers lead into all, which must not change from here on.
    std::vector<const Column*> map;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Column* found = nullptr;
        for (const Column& c : all)
            if (labelEquals(c.label, trimRight(cells[i]))) found = &c;
        if (found == nullptr) {
            r.problems.push_back(problem(1, int(i) + 1, cells[i], "no such field in " + std::string(l.label)));
            continue;
        }
        for (const Column* m : map)
            if (m == found) r.problems.push_back(problem(1, int(i) + 1, cells[i], "column named twice"));
        map.push_back(found);
    }
    // All the header's problems are listed before giving up, but no row is read, because its cells
    // could not be matched to columns.
    if (!r.problems.empty()) return r;

    // Every row checked and built before anything is written.
    struct Row {
        int line;
        std::vector<uint8_t> image;
        std::vector<std::string> memos;
    };
    std::vector<Row> rows;
    for (;;) {
        // Taken before the read, since readCsvRow moves line past the whole row and problems are
        // reported where the row starts.
        const int start = line + 1;
        rowError.clear();
        if (!readCsvRow(in, cells, &line, &rowError)) break;
        if (cells.size() == 1 && cells[0].empty()) continue;  // an empty line
        if (!rowError.empty()) {
            r.problems.push_back(problem(start, int(cells.size()), {}, rowError));
            continue;
        }
        if (cells.size() != map.size()) {
            r.problems.push_back(problem(start, 0, {},
                                         std::to_string(cells.size()) + " cells where the header has " +
                                             std::to_string(map.size())));
            continue;
        }
        Row row{start, std::vector<uint8_t>(l.recordSize), std::vector<std::string>(l.memos.size())};
        // Gives the fields that the header does not name their empty form, spaces or zeros, before
        // the named ones are filled in.
        clearRecord(l, row.image.data());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Column& c = *map[i];
            std::string text;
            if (!toAnsi(cells[i], text)) {
                r.problems.push_back(problem(start, int(i) + 1, c.label, "characters outside code page 1251"));
                continue;
            }
            if (c.field) {
                FieldError fe = FieldError::None;
                if (!setFieldText(*c.field, row.image.data(), c.element, text, &fe))
                    r.problems.push_back(problem(start, int(i) + 1, c.label, fieldErrorText(fe, *c.field)));
            } else {
                const MemoDesc& m = l.memos[std::size_t(c.memo)];
                // The text is in code page 1251 by now, one byte per character, so size() counts
                // characters.
                if (text.size() > m.size)
                    r.problems.push_back(problem(start, int(i) + 1, c.label,
                                                 "text longer than " + std::to_string(m.size) + " characters"));
                row.memos[std::size_t(c.memo)] = text;
            }
        }
        rows.push_back(std::move(row));
    }
    // Up to here the file has not been opened, so a faulty CSV cannot have changed it. Rows with
    // bad cells may be in rows, but this return keeps them from being added.
    if (!r.problems.empty()) return r;

    FileAccess& a = access(file);
    a.open(ctx);
    // Every failure after open() leaves through this lambda, which pairs the open with a close and
    // returns a result whose ok is still false.
    auto fail = [&](int at, const std::string& message) {
        r.problems.push_back(problem(at, 0, l.label, message));
        a.close(ctx);
        return r;
    };
    if (a.use(ctx) != Level::Benign) return fail(0, "the file cannot be opened");
    files::DataFile& f = a.file(ctx);
    if (a.readOnly(ctx)) return fail(0, "the file is read-only");
    if (f.logout() != 0) return fail(0, "no transaction: " + f.errorText());
    for (const Row& row : rows) {
        std::memcpy(f.buffer(), row.image.data(), row.image.size());
        if (storage::MemoSet* memos = f.object().memos()) {
            // The same buffer and memo set serve all the rows, so each row sets its empty memos
            // too; otherwise text of the row before would stay.
            for (std::size_t i = 0; i < memos->count() && i < row.memos.size(); ++i) memos->setMemo(i, row.memos[i]);
        }
        if (f.add() != 0) {
            // The reason is put together before the rollback, so that it describes the failed add.
            std::string why = f.error() == storage::err::DuplicateKey ? "duplicates a unique key" : f.errorText() + " (" + f.fileErrorCode() + ")";
            f.rollback();
            return fail(row.line, "the row cannot be added: " + why + "; nothing was imported");
        }
    }
    if (f.commit() != 0) {
        std::string why = f.errorText();
        return fail(0, "the import cannot be committed: " + why + "; nothing was imported");
    }
    // Set only after the commit, so a failed import reports 0 records.
    r.records = rows.size();
    a.close(ctx);
    r.ok = true;
    return r;
}

}  // namespace norvala::dict
