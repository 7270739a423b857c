#pragma once
// A view reads one file for a list or a report: in the order of one of its
// keys or in physical (record number) order, under an optional filter and
// optional range limits, forwards and backwards, from the start, the end, a
// key value or a given record.
//
// A lazily filled list window keeps the first and last rows it shows and
// asks for more around them:
//
//   View v(file, key);
//   v.setFilter("(TRU:num=numg)", &error);   // false: malformed, runs unfiltered
//   auto page = v.forward(View::start(), 20);
//   auto more = v.forward(View::after(page.back()), 20);
//   auto up   = v.backward(View::before(page.front()), 20);
//   auto again = v.forward(View::from(page.front()), 20);  // re-read after changes
//   auto here = v.forward(v.atRecord(recno), 20);          // show a given record first
//
// Reports loop over the rows with rewind() and next(); after each row the
// file's record buffer holds it, as after any read. Reading moves the record
// buffer: a caller that keeps edits in it saves them first.
//
// Range limits hold the first `components` components of the view's key
// between two values (inclusive); in key order they also bound the reading,
// so a range over a large file reads only its part. In physical order they
// act as a filter. A key whose components are all empty has no entry for a
// record, so that record is not read in that key's order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/data_file.h"
#include "platform/files/filter.h"
#include "platform/files/record_bindings.h"

namespace norvala::files {

struct ViewRow {
    int64_t recno = 0;           // record number (the position of the record)
    std::vector<uint8_t> image;  // the record as read
};

class View {
public:
    struct Position {
        enum class Kind : uint8_t { Start, End, KeyValue, Row };
        Kind kind = Kind::Start;
        int64_t recno = 0;
        std::vector<uint8_t> image;  // KeyValue, Row: the record image
        bool inclusive = true;       // Row: read the row itself first
    };
    static Position start() { return {}; }
    static Position end() { return {Position::Kind::End, 0, {}, true}; }
    // Rows whose key value is not below (forward) / not above (backward)
    // the key value of image.
    static Position atKeyValue(std::vector<uint8_t> image) {
        return {Position::Kind::KeyValue, 0, std::move(image), true};
    }
    // The row itself and then the rows after (before) it.
    static Position from(const ViewRow& row) { return {Position::Kind::Row, row.recno, row.image, true}; }
    // The rows after / before the row, without it.
    static Position after(const ViewRow& row) { return {Position::Kind::Row, row.recno, row.image, false}; }
    static Position before(const ViewRow& row) { return after(row); }

    // key: 1-based key number for key order, 0 for physical order.
    explicit View(DataFile& file, int key = 0);

    DataFile& file() { return file_; }
    int key() const { return key_; }

    // The names the filter may use; bind extra variables before setFilter.
    RecordBindings& bindings() { return bindings_; }
    // Compiles the filter. A malformed filter leaves the view unfiltered,
    // returns false and describes the fault in *error and filterError().
    // An empty text removes the filter.
    bool setFilter(std::string_view text, std::string* error = nullptr);
    const std::string& filterError() const { return filterError_; }
    bool filtered() const { return hasFilter_; }

    // Range limits over the first `components` components of the view's
    // key (1..its component count), low and high inclusive. In physical
    // order they apply to the key given by setRangeKey.
    void setRange(std::vector<uint8_t> low, std::vector<uint8_t> high, int components);
    // Rows whose leading components equal those of image.
    void setRangeValue(std::vector<uint8_t> image, int components) { setRange(image, image, components); }
    void clearRange();
    // A key used for range limits in physical order (0: the view's key).
    void setRangeKey(int key) { rangeKey_ = key; }

    // A record's position for reading from it (Row, inclusive). When the
    // record cannot be read, the start.
    Position atRecord(int64_t recno);

    // Up to n rows in order from pos forward / backward (the backward rows
    // are returned in the order read, nearest first).
    std::vector<ViewRow> forward(const Position& pos, std::size_t n);
    std::vector<ViewRow> backward(const Position& pos, std::size_t n);

    // Sequential reading: rewind to a position, then next() / previous()
    // give one row each (false at the end of the view or on an error).
    void rewind(const Position& pos = start());
    bool next();
    bool previous();
    const ViewRow& row() const { return row_; }

    // True when the image lies inside the range limits and passes the
    // filter (evaluated over the image, which is copied into the buffer).
    bool accepts(const std::vector<uint8_t>& image);

    // How many records the view reads at most: the entries of its key, or
    // the file's records in physical order (filter and range not applied),
    // for progress displays.
    int64_t upperBound();

    // The last driver error other than the end of the sequence (0: none).
    int error() const { return error_; }

private:
    enum class Dir { Forward, Backward };
    bool step(Dir dir);
    bool reposition(Dir dir);
    bool accept(Dir dir, bool* stop);
    int compareRange(const std::vector<uint8_t>& bound) const;
    int activeRangeKey() const;

    DataFile& file_;
    int key_ = 0;
    RecordBindings bindings_;
    Filter filter_;
    bool hasFilter_ = false;
    std::string filterError_;

    bool hasRange_ = false;
    std::vector<uint8_t> low_, high_;
    int components_ = 0;
    int rangeKey_ = 0;

    // Cursor state.
    Position anchor_;
    bool positioned_ = false;  // a SET is in force for dir_
    bool haveRow_ = false;     // row_ was read since the last rewind
    bool ended_ = false;       // the sequence ended in dir_
    Dir dir_ = Dir::Forward;
    int64_t skipRecno_ = 0;    // the anchor row, skipped when met first
    bool guardPhysical_ = false;
    ViewRow row_;
    int error_ = 0;
};

}  // namespace norvala::files
