/*
 * Turns list rows into typed cells for the table writers. The reader first copies the column
 * descriptions, then drives a private row window through a host that ignores every notification,
 * and finally converts each loaded row cell by cell. The conversion gets both the raw record and
 * the text the list would show: the record supplies numbers and dates, the shown text decides
 * whether a cell is blank. The view handed in is used up by the read.
 */
#include "platform/export/list_rows.h"

#include <cmath>

#include "base/codepage.h"
#include "dictionary/field_access.h"

namespace norvala::exporting {

namespace {

// A host that shows nothing: the rows are only read.
class Unshown final : public ui::RowWindow::Host {
public:
    void rowsInserting(int, int) override {}
    void rowsInserted() override {}
    void rowsRemoving(int, int) override {}
    void rowsRemoved() override {}
    void rowsResetting() override {}
    void rowsReset() override {}
    int topRow() const override { return 0; }
    void setTopRow(int) override {}
    int currentRow() const override { return -1; }
    void setCurrentRow(int) override {}
    int pageRows() const override { return 64; }
};

// Strips only spaces, at both ends; a text of spaces alone becomes empty, which the cell
// conversion then treats as a blank cell.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ') ++first;
    return s.substr(first);
}

}  // namespace

// The picture chooses the cell's type, and the field in the record supplies its value. A column
// whose field does not resolve in the layout, or whose picture is neither number nor date, falls
// back to the shown text.
Cell exportCell(const dict::FileLayout& layout, const ui::RowColumn& column, const uint8_t* record,
                const std::string& shown) {
    const std::string text = base::cp1251ToUtf8(trimmed(shown));
    const dict::FieldRef ref = layout.resolve(column.field);
    const Picture& p = column.picture;
    if (!ref || (p.kind() != Picture::Kind::Number && p.kind() != Picture::Kind::Date))
        return text.empty() ? Cell::empty() : Cell::ofText(text);
    double n = 0;
    // A field that yields no number is exported as its shown text instead of a made-up zero.
    if (!dict::fieldNumber(*ref.field, record, ref.element, n)) return text.empty() ? Cell::empty() : Cell::ofText(text);
    if (p.kind() == Picture::Kind::Date) {
        const int32_t day = int32_t(n);
        // A date needs both a positive day number and a visible text; otherwise the cell stays
        // empty.
        return day > 0 && !text.empty() ? Cell::ofDate(day, text) : Cell::empty();
    }
    // What the list leaves blank stays blank; the rest at the picture's
    // places, as the list rounds it.
    if (text.empty()) return Cell::empty();
    // With 2 places, 3.14159 is scaled to 314.159, rounded to 314 and stored as 3.14, so the sheet
    // holds no digits that the list hides.
    const double scale = std::pow(10.0, p.places());
    return Cell::ofNumber(std::llround(n * scale) / scale, text);
}

Table readListTable(ListQuery query, const std::vector<ListColumn>& columns, const std::string& title) {
    Table table;
    table.title = title;
    std::vector<ui::RowColumn> rowColumns;
    for (const ListColumn& c : columns) {
        Column col;
        col.header = c.header;
        col.widthChars = c.widthChars;
        col.places = c.row.picture.kind() == Picture::Kind::Number ? c.row.picture.places() : 0;
        col.rightAligned = c.rightAligned;
        table.columns.push_back(col);
        rowColumns.push_back(c.row);
    }
    // Without a layout or a view there is nothing to read, and the caller gets a table with its
    // headers but no rows.
    if (query.layout == nullptr || !query.view) return table;
    Unshown host;
    ui::RowWindow rows(*query.layout, rowColumns, query.range, query.locator, host);
    // The window takes over the view here, so query.view must not be used afterwards. The preset
    // search and the reread below work on this view.
    rows.setView(std::move(query.view), query.key, query.keyFields, query.locatorField);
    // Only a filtering search hides rows; the others only move the highlight.
    if (query.locator == ui::LocatorKind::Filter) rows.presetSearch(query.searchText);
    rows.reread();
    // Has to come before rowCount(), since the loop below copies just the rows the window has
    // loaded.
    rows.allRows();
    table.rows.reserve(std::size_t(rows.rowCount()));
    for (int i = 0; i < rows.rowCount(); ++i) {
        const ui::RowWindow::Row& r = rows.row(i);
        std::vector<Cell> cells;
        cells.reserve(columns.size());
        // A record image shorter than the layout's record would be read past its end by the field
        // access, so such a row is exported from its shown texts alone.
        for (std::size_t c = 0; c < columns.size(); ++c)
            cells.push_back(r.record.image.size() >= query.layout->recordSize
                                ? exportCell(*query.layout, rowColumns[c], r.record.image.data(), r.cells.at(c))
                                : Cell::ofText(base::cp1251ToUtf8(trimmed(r.cells.at(c)))));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace norvala::exporting
