#pragma once
// The rows of a list as a table to export: every row of the list's current
// view (its order, filter, range and search text), read by a row window of
// its own over a view of its own, so the list's rows, highlight and place
// stay as they are. Numbers and dates come from the records' fields, as
// numbers and dates; other columns as the list shows them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/export/table.h"
#include "platform/lists/row_window.h"

namespace norvala::exporting {

struct ListColumn {
    ui::RowColumn row;   // the field and its picture
    std::string header;  // UTF-8
    double widthChars = 10;
    bool rightAligned = false;
};

struct ListQuery {
    const dict::FileLayout* layout = nullptr;
    std::unique_ptr<files::View> view;  // a fresh view: the list's key and filter
    int key = 0;
    std::vector<std::string> keyFields;
    std::string locatorField;
    ui::LocatorKind locator = ui::LocatorKind::None;
    std::string searchText;  // the list's search text (code page 1251)
    std::optional<ui::RangeSpec> range;  // with the range's value of the list
};

// Reads every row the query lists into a table titled title.
Table readListTable(ListQuery query, const std::vector<ListColumn>& columns, const std::string& title);

// One cell of a record as the export writes it.
Cell exportCell(const dict::FileLayout& layout, const ui::RowColumn& column, const uint8_t* record,
                const std::string& shown);

}  // namespace norvala::exporting
