#pragma once
// The rows a list holds, without the window that shows them.
//
// A RowWindow reads one file's view (key or physical order, filter, range)
// for a list and keeps a bounded run of neighbouring rows around what the
// list shows (at most kWindowRows, unless allRows() asked for all of them).
// It reads on forwards or backwards from the rows at its edges, so a list
// over a large file opens, jumps to its end, pages back from there, follows
// a locator or highlights a given record without reading the rows before
// it.
//
// It knows nothing of widgets: what the list shows (the first visible row,
// the highlighted row, the rows that fit) it asks of its Host, and it tells
// the Host before and after rows come in or go, as an item model tells its
// views. The list window is one host; the tests have a plain one.
//
// The scroll place stands for the whole list. Where the window began at the
// start of the list it is exact; after a jump it is an estimate: the key
// value's place between the first and the last key value of the list, over
// the number of entries in the key. goToFraction() positions the list at
// the key value interpolated at a place, as a drag of the scroll bar does.
//
// Row numbers count within the window. Texts are code page 1251 bytes.
// One thread at a time, like the file layer under it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "dictionary/layout.h"
#include "platform/files/view.h"
#include "platform/lists/locators.h"

namespace norvala::ui {

// Where a record lies in its file (the record number); 0: none.
using RecordPos = int64_t;

// Only records whose field equals the value (a text or number, compared
// without regard to case) are listed. The value is value() when given, else
// the field parentField of the parent record: the record of the form the
// list stands in, or the record highlighted in the list it follows.
struct RangeSpec {
    std::string field;
    std::function<std::string()> value;
    std::string parentField;  // "BOL:NUM"
};

// A column as the rows hold it: the field and how its value is shown.
struct RowColumn {
    std::string field;  // "PRO:STR", "KAR:OBRAZ[2]"
    Picture picture = Picture::text();
};

// --- rows read -----------------------------------------------------------
// How many records the lists and forms of this process have read from their
// files: every row a view hands to a list, every record read by a sequence
// or by its position. A list over a large file must read only around what
// it shows; benchmarks and tests compare this counter before and after.
int64_t rowsRead();
void countRowsRead(int64_t rows);

// Up to n rows of view from pos forward / backward (nearest first), counted.
std::vector<files::ViewRow> readForward(files::View& view, const files::View::Position& pos, std::size_t n);
std::vector<files::ViewRow> readBackward(files::View& view, const files::View::Position& pos, std::size_t n);
// The position of a record in view (one record read), counted.
files::View::Position positionOfRecord(files::View& view, RecordPos pos);

class RowWindow {
public:
    static constexpr int kWindowRows = 512;

    struct Row {
        RecordPos pos = 0;
        files::ViewRow record;           // as read, for reading on after it
        std::vector<std::string> cells;  // as the columns show them
        std::string locate;              // the locator field's text
    };

    // What shows the rows.
    class Host {
    public:
        virtual ~Host() = default;
        // Before and after rows [first, first + count) come in or go, and
        // before and after all rows are replaced.
        virtual void rowsInserting(int first, int count) = 0;
        virtual void rowsInserted() = 0;
        virtual void rowsRemoving(int first, int count) = 0;
        virtual void rowsRemoved() = 0;
        virtual void rowsResetting() = 0;
        virtual void rowsReset() = 0;
        // The first row shown; setting it keeps it within the rows.
        virtual int topRow() const = 0;
        virtual void setTopRow(int row) = 0;
        // The highlighted row (-1: none); setting it also shows it.
        virtual int currentRow() const = 0;
        virtual void setCurrentRow(int row) = 0;
        // How many rows fit what shows them (at least 1).
        virtual int pageRows() const = 0;
    };

    RowWindow(const dict::FileLayout& layout, std::vector<RowColumn> columns, std::optional<RangeSpec> range,
              LocatorKind locator, Host& host);

    // The view the rows come from (null: the list stays empty), the key it
    // reads in (0: physical order), that key's field labels, and the
    // locator's field (empty: the key's first field). The rows are read at
    // the next reread() or readMore(); the search text is emptied.
    void setView(std::unique_ptr<files::View> view, int key, std::vector<std::string> keyFields,
                 std::string locatorField);
    files::View* view() const { return view_.get(); }
    // Which cells show their value (a list that shows a date only under a
    // condition of its own); unset: all of them. The others stay blank.
    void setCellShown(std::function<bool(std::size_t column, const uint8_t* record)> shown) {
        cellShown_ = std::move(shown);
    }
    // The range's value for the readings to come (a list bound to its
    // parent record).
    void setRangeValue(std::function<std::string()> value) {
        if (range_) range_->value = std::move(value);
    }
    // The range's value of the last reading ("" without a range).
    const std::string& rangeValue() const { return rangeValue_; }

    int rowCount() const { return int(rows_.size()); }
    const Row& row(int i) const { return rows_.at(std::size_t(i)); }
    // The highlighted row's record number (0: none).
    RecordPos currentPosition() const;
    // Whether the window holds the first / the last row of the list.
    bool atStart() const { return atStart_; }
    bool atEnd() const { return atEnd_; }
    // Whether the rows have been read since setView() or reread().
    bool started() const { return started_; }
    const Locator& locator() const { return locator_; }

    // Reads the list again; the highlight goes to the record at pos when it
    // is listed (read around it, not from the start), else to its neighbour
    // in the list's order; without a pos (or when the record is gone) the
    // list is read from the start and row fallbackRow is highlighted (or the
    // last row).
    void reread(RecordPos pos = 0, int fallbackRow = 0);
    // Reads the whole list into the window, which is not trimmed until the
    // list is read again.
    int allRows();
    // Forward after the last row / backwards before the first, keeping the
    // window bounded; false when nothing more was read.
    bool readMore(int count);
    bool readBefore(int count);
    // The highlight on the first / last record of the list.
    void goToStart();
    void goToEnd();
    // Positions the list at place fraction (0..1) of the whole list.
    void goToFraction(double fraction);
    // Moves the rows shown by delta rows, reading what comes into view.
    void scrollRows(int delta);

    // The place of what is shown in the whole list, for a scroll bar:
    // values 0..maximum, value of the first row shown, page rows.
    struct ScrollPlace {
        int64_t maximum = 0;
        int64_t value = 0;
        int page = 1;
    };
    ScrollPlace scrollPlace() const;
    // The list's length as far as it is known: exact when the window holds
    // both ends, else an estimate from the entries of the key.
    int64_t totalEstimate() const;

    // The locator: a character typed (code page 1251), Backspace. True
    // when the highlight or the rows changed.
    bool type(char ch);
    bool backspace();
    void clearLocator() { locator_.clear(); }
    // Sets the search text without reading (a second reader of a list's
    // rows takes over the list's search text before its first reading).
    void presetSearch(const std::string& text) {
        locator_.clear();
        for (char c : text) locator_.type(c);
    }

private:
    struct Fetched;
    void prepareView();
    bool locatorFilters() const;
    bool filterInView() const;
    bool rangeInView() const;
    bool isKeyLead(const std::string& field) const;
    std::string locatorFieldLabel() const;
    Fetched fetchRows(files::View::Position pos, bool backwards, int count);
    bool acceptsRow(const uint8_t* rec, std::string* locate) const;
    int loadAround(const files::View::Position& pos);
    void loadStart(int minimumRows);
    void loadEnd();
    void replaceRows(std::vector<Row> rows);
    void trimFront(int keepFrom);
    void trimBack(int keepTo);
    // The locator's text (or one character) found: the highlight moves to
    // the first record, in key order, not less than it.
    void locate();
    // The stepping locator: one row down, or to the character's place.
    void step(char ch);
    double fractionOf(const std::vector<uint8_t>& image);
    std::vector<uint8_t> imageAtFraction(double fraction);
    bool loadEdges();
    files::View::Position endPosition() const;
    void prepareEndImage(std::vector<uint8_t> high);
    // An empty record image with one field set (key values to read from).
    std::vector<uint8_t> imageWith(const std::string& field, const std::string& text) const;

    const dict::FileLayout& layout_;
    std::vector<RowColumn> columns_;
    std::function<bool(std::size_t column, const uint8_t* record)> cellShown_;
    std::optional<RangeSpec> range_;
    Host& host_;
    Locator locator_;
    std::vector<Row> rows_;

    std::unique_ptr<files::View> view_;
    int key_ = 0;
    std::vector<std::string> keyFields_;
    std::string locatorField_;

    bool started_ = false;    // the view is prepared for this reading
    bool atStart_ = false;
    bool atEnd_ = false;
    bool unbounded_ = false;  // allRows(): no trimming until the next reading
    int64_t offset_ = 0;      // the place of the window's first row in the list
    bool exactOffset_ = true;
    int64_t entries_ = 0;     // entries of the view's key (or records)
    bool edgesKnown_ = false;
    std::string locField_;    // the locator's field, for this reading
    std::string rangeValue_;  // the range's value, for this reading
    std::vector<uint8_t> endImage_;  // the highest key value in the range
    bool rangeLeads_ = false;   // rangeInView(), for this reading
    bool filterLeads_ = false;  // filterInView(), for this reading
    std::vector<uint8_t> firstImage_, lastImage_;
};

}  // namespace norvala::ui
