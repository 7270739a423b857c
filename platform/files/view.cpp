/*
 * Walks a data file row by row through the driver's sequential calls and keeps the rows that pass
 * a range and a filter. A rewind only stores an anchor; the first step turns it into a driver
 * sequence, and later steps in the same direction continue it. A change of direction builds a new
 * sequence from the last row read. Range and filter are tested on the file's shared record buffer,
 * so reading or testing a row overwrites what a caller left there. A driver error ends the reading
 * just as the normal end does, and only the stored error code tells them apart.
 */
#include "platform/files/view.h"

#include <algorithm>
#include <cstring>

#include "storage/errors.h"

namespace norvala::files {

namespace st = storage;

View::View(DataFile& file, int key) : file_(file), key_(key), bindings_(file) {}

// The old filter is dropped before compiling, so a failed call leaves no filter at all, not the
// previous one.
bool View::setFilter(std::string_view text, std::string* error) {
    filterError_.clear();
    filter_ = Filter();
    hasFilter_ = false;
    std::string err;
    if (!filter_.compile(text, bindings_, &err)) {
        filter_ = Filter();
        filterError_ = err.empty() ? std::string("malformed filter") : err;
        if (error) *error = filterError_;
        return false;
    }
    hasFilter_ = !filter_.empty();
    return true;
}

void View::setRange(std::vector<uint8_t> low, std::vector<uint8_t> high, int components) {
    // Both images are cut or zero-padded to the record size, because compareRange passes on a bare
    // pointer without a length.
    low.resize(file_.recordSize(), 0);
    high.resize(file_.recordSize(), 0);
    low_ = std::move(low);
    high_ = std::move(high);
    components_ = components;
    hasRange_ = components > 0;
}

void View::clearRange() {
    hasRange_ = false;
    low_.clear();
    high_.clear();
    components_ = 0;
}

// The view's own key wins over the one from setRangeKey. With neither, compareRange returns 0 and
// the limits exclude nothing.
int View::activeRangeKey() const { return key_ > 0 ? key_ : rangeKey_; }

// <0: the buffer's leading key components lie below the bound, 0: equal,
// >0: above it.
int View::compareRange(const std::vector<uint8_t>& bound) const {
    const int k = activeRangeKey();
    const auto& keys = file_.layout().keys;
    if (k < 1 || std::size_t(k) > keys.size()) return 0;
    const st::KeyDef& kd = keys[std::size_t(k - 1)];
    const int n = std::min<int>(components_, int(kd.components.size()));
    for (int i = 0; i < n; ++i) {
        const st::KeyComponent& c = kd.components[std::size_t(i)];
        if (c.field >= file_.layout().fields.size()) continue;
        int r = compareFieldValues(file_.layout().fields[c.field], file_.buffer(), bound.data());
        // Bounds follow key order, not value order: on a descending component with low 9 and high
        // 3, a value of 5 counts as above 9 and below 3, so it is inside.
        if (c.descending) r = -r;
        if (r != 0) return r;
    }
    return 0;
}

View::Position View::atRecord(int64_t recno) {
    if (recno <= 0 || file_.getAt(recno) != 0) return start();
    Position p;
    p.kind = Position::Kind::Row;
    p.recno = recno;
    p.image.assign(file_.buffer(), file_.buffer() + file_.recordSize());
    p.inclusive = true;
    return p;
}

// No driver call happens here; clearing positioned_ makes the next step call reposition. haveRow_
// must be cleared too, or reposition would start from the old row_ instead of this anchor.
void View::rewind(const Position& pos) {
    anchor_ = pos;
    positioned_ = false;
    haveRow_ = false;
    ended_ = false;
    error_ = 0;
}

bool View::next() { return step(Dir::Forward); }
bool View::previous() { return step(Dir::Backward); }

std::vector<ViewRow> View::forward(const Position& pos, std::size_t n) {
    std::vector<ViewRow> out;
    rewind(pos);
    while (out.size() < n && next()) out.push_back(row_);
    return out;
}

std::vector<ViewRow> View::backward(const Position& pos, std::size_t n) {
    std::vector<ViewRow> out;
    rewind(pos);
    while (out.size() < n && previous()) out.push_back(row_);
    return out;
}

int64_t View::upperBound() { return key_ > 0 ? file_.keyRecords(key_) : file_.records(); }

bool View::accepts(const std::vector<uint8_t>& image) {
    // An image shorter than a record replaces only the first bytes of the buffer.
    std::memcpy(file_.buffer(), image.data(), std::min(image.size(), file_.recordSize()));
    if (hasRange_ && (compareRange(low_) < 0 || compareRange(high_) > 0)) return false;
    return !hasFilter_ || filter_.evaluate(bindings_);
}

// Sets the driver's sequence for reading in dir from the anchor (or, when a
// row was read already and the direction changes, from that row).
bool View::reposition(Dir dir) {
    Position pos = anchor_;
    if (haveRow_) {
        // In key order, after 4, 7 and 9 were read forward, previous() gives 7, since the last row
        // read is left out.
        pos = after(row_);
    }
    dir_ = dir;
    positioned_ = true;
    ended_ = false;
    skipRecno_ = 0;
    guardPhysical_ = false;
    const bool fwd = dir == Dir::Forward;
    auto load = [&](const std::vector<uint8_t>& image) {
        std::memcpy(file_.buffer(), image.data(), std::min(image.size(), file_.recordSize()));
    };
    int e = 0;
    using K = Position::Kind;
    // Nothing precedes the start or follows the end, so the driver is not called.
    if ((pos.kind == K::Start && !fwd) || (pos.kind == K::End && fwd)) {
        ended_ = true;
        return false;
    }
    if (key_ > 0) {
        switch (pos.kind) {
            case K::Start:
                // Starting at the low limit spares reading the entries below it.
                if (hasRange_) {
                    load(low_);
                    e = file_.setKeyAtBuffer(key_);
                } else {
                    e = file_.setKey(key_);
                }
                break;
            case K::End:
                // Only backward reading gets here. It starts at the key's end even with a range,
                // so entries above the high limit are read and rejected one by one.
                e = file_.setKey(key_);
                break;
            case K::KeyValue:
                load(pos.image);
                e = file_.setKeyAtBuffer(key_);
                break;
            case K::Row:
                load(pos.image);
                e = file_.setKeyAtBufferRecord(key_, pos.recno);
                if (!pos.inclusive) skipRecno_ = pos.recno;
                break;
        }
    } else {
        switch (pos.kind) {
            case K::Start:
            case K::End:
            case K::KeyValue:
                e = file_.setFile();
                break;
            case K::Row:
                e = file_.setFileAt(pos.recno);
                if (!pos.inclusive) skipRecno_ = pos.recno;
                // Record order: every row read lies beyond the anchor.
                guardPhysical_ = true;
                // pos may come from row_ instead of the last rewind, and step compares record
                // numbers with anchor_, so the anchor has to follow.
                anchor_ = pos;
                break;
        }
    }
    // ended_ keeps later steps in this direction from reading a sequence that was not set up.
    if (e != 0) {
        error_ = e;
        ended_ = true;
        return false;
    }
    if (guardPhysical_) anchor_ = pos;
    return true;
}

// Whether the record in the buffer belongs to the view; *stop when the
// reading has passed the range in key order.
bool View::accept(Dir dir, bool* stop) {
    *stop = false;
    if (hasRange_) {
        // With limits 10 to 20 on an ascending key read forward, 5 is passed over and 21 stops the
        // reading. In physical order a later record may still fit, so neither stops it.
        const int lo = compareRange(low_), hi = compareRange(high_);
        if (key_ > 0) {
            if (dir == Dir::Forward && hi > 0) {
                *stop = true;
                return false;
            }
            if (dir == Dir::Backward && lo < 0) {
                *stop = true;
                return false;
            }
        }
        if (lo < 0 || hi > 0) return false;
    }
    return !hasFilter_ || filter_.evaluate(bindings_);
}

bool View::step(Dir dir) {
    if (!positioned_ || dir != dir_) {
        if (!reposition(dir)) return false;
    }
    if (ended_) return false;
    const bool fwd = dir == Dir::Forward;
    for (;;) {
        const int e = fwd ? file_.next() : file_.previous();
        if (e == st::err::RecordNotAvailable) {
            ended_ = true;
            return false;
        }
        if (e != 0) {
            error_ = e;
            ended_ = true;
            return false;
        }
        const int64_t recno = file_.pointer();
        if (guardPhysical_) {
            // A record number order read never goes back past the anchor;
            // from a deleted anchor the driver may give the last record.
            const int64_t a = anchor_.recno;
            const bool inclusive = anchor_.inclusive;
            const bool beyond = fwd ? (inclusive ? recno >= a : recno > a) : (inclusive ? recno <= a : recno < a);
            if (!beyond) {
                if (fwd) {
                    // Behind the anchor going forward: the anchor was the end.
                    ended_ = true;
                    return false;
                }
                // Going backward from an excluded anchor 40, records 57 and 40 are passed over and
                // 39 is the first kept.
                continue;
            }
        }
        if (skipRecno_ != 0) {
            const int64_t skip = skipRecno_;
            // Cleared on the first record to get here, matching or not, so a deleted anchor row
            // costs no other row.
            skipRecno_ = 0;
            if (recno == skip) continue;
        }
        bool stop = false;
        if (!accept(dir, &stop)) {
            if (stop) {
                ended_ = true;
                return false;
            }
            continue;
        }
        row_.recno = recno;
        // Copied out because the next read reuses the buffer and a change of direction resumes
        // from this row.
        row_.image.assign(file_.buffer(), file_.buffer() + file_.recordSize());
        haveRow_ = true;
        return true;
    }
}

}  // namespace norvala::files
