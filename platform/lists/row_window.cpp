#include "platform/lists/row_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "base/casefold.h"
#include "base/values.h"
#include "dictionary/field_access.h"

namespace norvala::ui {

// --- rows read -----------------------------------------------------------

namespace {
std::atomic<int64_t> g_rowsRead{0};
}  // namespace

int64_t rowsRead() { return g_rowsRead.load(std::memory_order_relaxed); }
void countRowsRead(int64_t rows) { g_rowsRead.fetch_add(rows, std::memory_order_relaxed); }

std::vector<files::ViewRow> readForward(files::View& view, const files::View::Position& pos, std::size_t n) {
    std::vector<files::ViewRow> rows = view.forward(pos, n);
    countRowsRead(int64_t(rows.size()));
    return rows;
}

std::vector<files::ViewRow> readBackward(files::View& view, const files::View::Position& pos, std::size_t n) {
    std::vector<files::ViewRow> rows = view.backward(pos, n);
    countRowsRead(int64_t(rows.size()));
    return rows;
}

files::View::Position positionOfRecord(files::View& view, RecordPos pos) {
    if (pos > 0) countRowsRead(1);
    return view.atRecord(pos);
}

namespace {

// A column's value of a record, as the column shows it.
std::string shownValue(const RowColumn& c, const dict::FileLayout& layout, const uint8_t* rec) {
    const dict::FieldRef ref = layout.resolve(c.field);
    if (!ref) return {};
    const Picture& p = c.picture;
    double n = 0;
    switch (p.kind()) {
        case Picture::Kind::Date:
            dict::fieldNumber(*ref.field, rec, ref.element, n);
            return p.formatDate(int32_t(n));
        case Picture::Kind::Number: {
            dict::fieldNumber(*ref.field, rec, ref.element, n);
            std::string t = p.formatNumber(int64_t(std::llround(n * std::pow(10.0, p.places()))));
            t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
            return t;
        }
        default:
            return p.formatText(dict::fieldText(*ref.field, rec, ref.element));
    }
}

// The byte that sorts last in the order of a text field of file (its case
// folded, by the collation's weights): a prefix followed by it throughout
// the field is the highest value that begins with the prefix.
uint8_t lastInOrder(files::DataFile& file, std::string_view label) {
    const auto& fields = file.layout().fields;
    for (const auto& f : fields) {
        if (!base::equalFolded(f.label, label) || f.size == 0) continue;
        std::vector<uint8_t> a(file.recordSize(), ' '), b(file.recordSize(), ' ');
        uint8_t best = ' ';
        for (int c = 0x21; c <= 0xFF; ++c) {
            a[f.offset] = uint8_t(c);
            b[f.offset] = best;
            if (files::compareFieldValues(f, a.data(), b.data()) > 0) best = uint8_t(c);
        }
        return best;
    }
    return 0xFF;
}

// A text's place in the key order as a number in [0, 1): its characters
// after the first skip ones as digits, each in the base of the character
// class that the list's first text has at that position (digits 10, Latin
// letters 26, Cyrillic letters 32, anything else 256), case folded. Only an
// estimate of the place; the skipped bytes are the ones all the list's
// texts share.
struct CharClass {
    uint8_t first;
    int base;
};

CharClass classOf(uint8_t c) {
    c = base::foldCase(c);
    if (c >= '0' && c <= '9') return {'0', 10};
    if (c >= 'A' && c <= 'Z') return {'A', 26};
    if (c >= 0xC0 && c <= 0xDF) return {0xC0, 32};
    return {0, 256};
}

std::vector<CharClass> classesOf(std::string_view model, std::size_t skip) {
    std::vector<CharClass> out;
    for (std::size_t i = skip; i < skip + 8; ++i) out.push_back(classOf(i < model.size() ? uint8_t(model[i]) : 0));
    return out;
}

double textPlace(std::string_view text, std::size_t skip, const std::vector<CharClass>& classes) {
    double v = 0, scale = 1;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const CharClass& k = classes[i];
        scale /= k.base;
        const std::size_t at = skip + i;
        int c = at < text.size() ? base::foldCase(uint8_t(text[at])) : 0;
        if (c == 0xA8) c = 0xC5;  // Ё beside Е
        const int digit = std::clamp(c - int(k.first), 0, k.base - 1);
        v += digit * scale;
    }
    return v;
}

std::string textAtPlace(std::string prefix, double v, const std::vector<CharClass>& classes) {
    for (const CharClass& k : classes) {
        v *= k.base;
        const int d = std::clamp(int(std::floor(v)), 0, k.base - 1);
        v -= d;
        prefix.push_back(char(std::max(int(k.first) + d, 0x20)));
    }
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    return prefix;
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && base::foldCase(uint8_t(a[n])) == base::foldCase(uint8_t(b[n]))) ++n;
    return n;
}

// How the first field of a key places a record between the list's first
// and last record: texts by textPlace after their shared prefix, numbers
// by their value.
struct Placer {
    dict::FieldRef ref;
    std::string prefix;
    std::vector<CharClass> classes;
    bool text = false;

    Placer(const dict::FieldRef& r, const std::vector<uint8_t>& first, const std::vector<uint8_t>& last) : ref(r) {
        if (!ref || first.empty() || last.empty() || ref.field->type != dict::FieldType::String) return;
        text = true;
        const std::string a = dict::fieldText(*ref.field, first.data(), ref.element);
        const std::string b = dict::fieldText(*ref.field, last.data(), ref.element);
        prefix = a.substr(0, commonPrefix(a, b));
        classes = classesOf(a, prefix.size());
    }
    bool place(const std::vector<uint8_t>& image, double& v) const {
        if (!ref || image.empty()) return false;
        if (text) {
            v = textPlace(dict::fieldText(*ref.field, image.data(), ref.element), prefix.size(), classes);
            return true;
        }
        return dict::fieldNumber(*ref.field, image.data(), ref.element, v);
    }
};

}  // namespace

struct RowWindow::Fetched {
    std::vector<Row> rows;  // in the order read (backwards: nearest first)
    bool ended = false;     // the list ended in that direction
};

RowWindow::RowWindow(const dict::FileLayout& layout, std::vector<RowColumn> columns, std::optional<RangeSpec> range,
                     LocatorKind locator, Host& host)
    : layout_(layout), columns_(std::move(columns)), range_(std::move(range)), host_(host), locator_(locator) {}

void RowWindow::setView(std::unique_ptr<files::View> view, int key, std::vector<std::string> keyFields,
                        std::string locatorField) {
    view_ = std::move(view);
    key_ = key;
    keyFields_ = std::move(keyFields);
    locatorField_ = std::move(locatorField);
    locator_.clear();
    started_ = false;
}

RecordPos RowWindow::currentPosition() const {
    const int r = host_.currentRow();
    return r >= 0 && r < rowCount() ? rows_[std::size_t(r)].pos : 0;
}

std::string RowWindow::locatorFieldLabel() const {
    if (!locatorField_.empty()) return locatorField_;
    return keyFields_.empty() ? std::string() : keyFields_.front();
}

bool RowWindow::isKeyLead(const std::string& field) const {
    return !keyFields_.empty() && dict::labelEquals(keyFields_.front(), field);
}

bool RowWindow::locatorFilters() const {
    return locator_.kind() == LocatorKind::Filter && !locator_.text().empty();
}

bool RowWindow::rangeInView() const { return range_ && key_ > 0 && isKeyLead(range_->field); }

bool RowWindow::filterInView() const {
    if (!locatorFilters() || key_ <= 0 || rangeInView() || !isKeyLead(locField_)) return false;
    // A prefix of a text bounds the key; a number's digits do not.
    const dict::FieldRef ref = layout_.resolve(locField_);
    return ref && ref.field->type == dict::FieldType::String;
}

std::vector<uint8_t> RowWindow::imageWith(const std::string& field, const std::string& text) const {
    std::vector<uint8_t> image(layout_.recordSize);
    dict::clearRecord(layout_, image.data());
    dict::setFieldText(layout_, image.data(), field, text);
    return image;
}

void RowWindow::prepareView() {
    started_ = true;
    unbounded_ = false;
    edgesKnown_ = false;
    endImage_.clear();
    locField_ = locatorFieldLabel();
    rangeValue_ = range_ && range_->value ? std::string(trimRight(range_->value())) : std::string();
    rangeLeads_ = rangeInView();
    filterLeads_ = filterInView();
    if (!view_) return;
    view_->clearRange();
    if (rangeLeads_) {
        std::vector<uint8_t> value = imageWith(range_->field, rangeValue_);
        view_->setRangeValue(value, 1);
        prepareEndImage(std::move(value));
    } else if (filterLeads_) {
        // Only the part of the key that begins with the search text is read,
        // forwards and backwards alike.
        const dict::FieldRef ref = layout_.resolve(locField_);
        const std::size_t size = ref.field->elementSize();
        const std::string text = locator_.text().substr(0, size);
        std::string high = text;
        high.append(size - high.size(), char(lastInOrder(view_->file(), locField_)));
        std::vector<uint8_t> highImage = imageWith(locField_, high);
        view_->setRange(imageWith(locField_, text), highImage, 1);
        prepareEndImage(std::move(highImage));
    }
    entries_ = view_->upperBound();
}

// The range's highest key value: its first component as given, every
// other component at its highest, so that reading backwards from it begins
// at the range's last entry instead of the key's. When a component has no
// highest value to write, the end of the key is used.
void RowWindow::prepareEndImage(std::vector<uint8_t> high) {
    for (std::size_t i = 1; i < keyFields_.size(); ++i) {
        const dict::FieldRef ref = layout_.resolve(keyFields_[i]);
        if (!ref) return;
        const dict::FieldDesc& f = *ref.field;
        std::string top;
        switch (f.type) {
            case dict::FieldType::String:
                top.assign(f.elementSize(), char(lastInOrder(view_->file(), keyFields_[i])));
                break;
            case dict::FieldType::Date: top = "31.12.9999"; break;
            case dict::FieldType::Byte: top = "255"; break;
            case dict::FieldType::Short: top = "32767"; break;
            case dict::FieldType::UShort: top = "65535"; break;
            case dict::FieldType::Long: top = "2147483647"; break;
            case dict::FieldType::ULong: top = "4294967295"; break;
            case dict::FieldType::Decimal:
            case dict::FieldType::PDecimal:
                top.assign(std::size_t(std::max(1, f.digits - f.places)), '9');
                if (f.places > 0) top += "." + std::string(f.places, '9');
                break;
            default: return;
        }
        if (!dict::setFieldText(f, high.data(), ref.element, top)) return;
    }
    endImage_ = std::move(high);
}

files::View::Position RowWindow::endPosition() const {
    return endImage_.empty() ? files::View::end() : files::View::atKeyValue(endImage_);
}

bool RowWindow::acceptsRow(const uint8_t* rec, std::string* locate) const {
    if (range_ && !rangeLeads_ &&
        !base::equalFolded(trimRight(dict::fieldText(layout_, rec, range_->field)), rangeValue_))
        return false;
    *locate = dict::fieldText(layout_, rec, locField_);
    // Checked also where the key's range holds the text already: the range
    // compares by the collation's weights, the search by folded letters.
    if (locatorFilters() && !locator_.accepts(*locate)) return false;
    return true;
}

RowWindow::Fetched RowWindow::fetchRows(files::View::Position pos, bool backwards, int count) {
    Fetched out;
    if (!view_) {
        out.ended = true;
        return out;
    }
    const std::size_t want = std::size_t(std::max(count, 16));
    while (int(out.rows.size()) < count) {
        std::vector<files::ViewRow> batch = backwards ? readBackward(*view_, pos, want) : readForward(*view_, pos, want);
        if (batch.size() < want) out.ended = true;
        if (batch.empty()) break;
        pos = files::View::after(batch.back());
        for (files::ViewRow& r : batch) {
            std::string locate;
            if (!acceptsRow(r.image.data(), &locate)) continue;
            Row row;
            row.pos = r.recno;
            row.locate = std::move(locate);
            for (const RowColumn& c : columns_)
                row.cells.push_back(!cellShown_ || cellShown_(row.cells.size(), r.image.data())
                                        ? shownValue(c, layout_, r.image.data())
                                        : std::string());
            row.record = std::move(r);
            out.rows.push_back(std::move(row));
        }
        if (out.ended) break;
    }
    return out;
}

void RowWindow::replaceRows(std::vector<Row> rows) {
    host_.rowsResetting();
    rows_ = std::move(rows);
    host_.rowsReset();
}

void RowWindow::trimFront(int keepFrom) {
    const int n = std::min(rowCount() - kWindowRows, keepFrom);
    if (unbounded_ || n <= 0) return;
    const int top = host_.topRow();
    // A highlight trimmed away moves to the window's edge; the rows shown
    // stay where they are.
    host_.rowsRemoving(0, n);
    rows_.erase(rows_.begin(), rows_.begin() + n);
    host_.rowsRemoved();
    offset_ += n;
    atStart_ = false;
    host_.setTopRow(top - n);
}

void RowWindow::trimBack(int keepTo) {
    const int n = std::min(rowCount() - kWindowRows, rowCount() - 1 - keepTo);
    if (unbounded_ || n <= 0) return;
    const int top = host_.topRow();
    host_.rowsRemoving(rowCount() - n, n);
    rows_.erase(rows_.end() - n, rows_.end());
    host_.rowsRemoved();
    atEnd_ = false;
    host_.setTopRow(top);
}

void RowWindow::loadStart(int minimumRows) {
    Fetched f = fetchRows(files::View::start(), false, std::max(64, minimumRows));
    atStart_ = true;
    atEnd_ = f.ended;
    offset_ = 0;
    exactOffset_ = true;
    replaceRows(std::move(f.rows));
}

void RowWindow::loadEnd() {
    Fetched f = fetchRows(endPosition(), true, std::max(64, 2 * host_.pageRows()));
    std::reverse(f.rows.begin(), f.rows.end());
    atEnd_ = true;
    atStart_ = f.ended;
    exactOffset_ = atStart_;
    offset_ = atStart_ ? 0 : std::max<int64_t>(1, entries_ - int64_t(f.rows.size()));
    replaceRows(std::move(f.rows));
}

int RowWindow::loadAround(const files::View::Position& pos) {
    const int page = host_.pageRows();
    Fetched f = fetchRows(pos, false, std::max(64, 2 * page));
    if (f.rows.empty()) {
        loadEnd();
        return -1;
    }
    Fetched b = fetchRows(files::View::before(f.rows.front().record), true, std::max(32, 2 * page));
    std::reverse(b.rows.begin(), b.rows.end());
    const int anchor = int(b.rows.size());
    atStart_ = b.ended;
    atEnd_ = f.ended;
    exactOffset_ = atStart_;
    const int64_t n = int64_t(b.rows.size() + f.rows.size());
    if (atStart_) {
        offset_ = 0;
    } else if (atEnd_) {
        offset_ = std::max<int64_t>(1, entries_ - n);
    } else {
        const double at = fractionOf(f.rows.front().record.image);
        offset_ = std::max<int64_t>(1, std::llround(at * double(entries_)) - anchor);
    }
    for (Row& r : f.rows) b.rows.push_back(std::move(r));
    replaceRows(std::move(b.rows));
    return anchor;
}

bool RowWindow::readMore(int count) {
    if (!started_) {
        prepareView();
        loadStart(count);
        if (host_.currentRow() < 0 && rowCount() > 0) host_.setCurrentRow(0);
        return rowCount() > 0;
    }
    if (atEnd_ || !view_) return false;
    if (rows_.empty()) {
        loadStart(count);
        return rowCount() > 0;
    }
    Fetched f = fetchRows(files::View::after(rows_.back().record), false, count);
    if (f.ended) atEnd_ = true;
    const int n = int(f.rows.size());
    if (n > 0) {
        host_.rowsInserting(rowCount(), n);
        for (Row& r : f.rows) rows_.push_back(std::move(r));
        host_.rowsInserted();
        // The rows shown stay, and the highlighted one unless the list was
        // scrolled far away from it.
        const int top = host_.topRow(), current = host_.currentRow();
        trimFront(current >= 0 && current > top - kWindowRows / 2 ? std::min(top, current) : top);
    }
    return n > 0;
}

bool RowWindow::readBefore(int count) {
    if (!started_ || atStart_ || rows_.empty()) return false;
    Fetched f = fetchRows(files::View::before(rows_.front().record), true, count);
    std::reverse(f.rows.begin(), f.rows.end());
    const int n = int(f.rows.size());
    const int top = host_.topRow();
    if (n > 0) {
        host_.rowsInserting(0, n);
        rows_.insert(rows_.begin(), std::make_move_iterator(f.rows.begin()), std::make_move_iterator(f.rows.end()));
        host_.rowsInserted();
        host_.setTopRow(top + n);
    }
    if (f.ended) {
        atStart_ = true;
        offset_ = 0;
        exactOffset_ = true;
    } else {
        offset_ = exactOffset_ ? offset_ - n : std::max<int64_t>(1, offset_ - n);
    }
    if (n > 0) {
        const int bottom = host_.topRow() + host_.pageRows(), current = host_.currentRow();
        trimBack(current < bottom + kWindowRows / 2 ? std::max(bottom, current) : bottom);
    }
    return n > 0;
}

int RowWindow::allRows() {
    if (!started_) readMore(64);
    // Whoever asks for all rows gets them: the window is not trimmed until
    // the list is read again.
    unbounded_ = true;
    while (!atStart_ && readBefore(256)) {
    }
    while (!atEnd_ && readMore(256)) {
    }
    return rowCount();
}

void RowWindow::reread(RecordPos pos, int fallbackRow) {
    started_ = false;
    prepareView();
    if (pos > 0 && view_) {
        const files::View::Position at = positionOfRecord(*view_, pos);
        if (at.kind == files::View::Position::Kind::Row) {
            // Read around the record only: the rows before it stay unread.
            const int anchor = loadAround(at);
            const int target = anchor >= 0 ? anchor : rowCount() - 1;
            if (target >= 0) host_.setCurrentRow(target);
            return;
        }
    }
    loadStart(fallbackRow + 1);
    while (rowCount() <= fallbackRow && !atEnd_)
        if (!readMore(64)) break;
    const int target = std::min(fallbackRow, rowCount() - 1);
    if (target >= 0) host_.setCurrentRow(target);
}

void RowWindow::goToStart() {
    if (!started_) prepareView();
    if (!atStart_ || rows_.empty()) loadStart(64);
    if (!rows_.empty()) {
        host_.setCurrentRow(0);
        host_.setTopRow(0);
    }
}

void RowWindow::goToEnd() {
    if (!started_) prepareView();
    if (!atEnd_ || rows_.empty()) loadEnd();
    if (!rows_.empty()) host_.setCurrentRow(rowCount() - 1);
}

void RowWindow::goToFraction(double fraction) {
    if (!started_) prepareView();
    const int page = host_.pageRows();
    const int64_t span = std::max<int64_t>(0, totalEstimate() - page);
    const int64_t target = std::llround(std::clamp(fraction, 0.0, 1.0) * double(span));
    if (target <= 0) {
        goToStart();
        return;
    }
    if (target >= span) {
        goToEnd();
        return;
    }
    // Inside the window: the window scrolls.
    if (exactOffset_ && target >= offset_ && target + page <= offset_ + rowCount()) {
        host_.setTopRow(int(target - offset_));
        return;
    }
    std::vector<uint8_t> image = imageAtFraction(fraction);
    if (image.empty()) {
        if (fraction < 0.5) goToStart();
        else goToEnd();
        return;
    }
    const int anchor = loadAround(files::View::atKeyValue(std::move(image)));
    if (anchor < 0) {
        if (!rows_.empty()) host_.setCurrentRow(rowCount() - 1);
    } else {
        // The scroll place stays where it was put.
        if (!atStart_) offset_ = std::max<int64_t>(1, target - anchor);
        host_.setCurrentRow(anchor);
        host_.setTopRow(anchor);
    }
}

void RowWindow::scrollRows(int delta) {
    const int page = host_.pageRows();
    if (delta > 0) {
        while (host_.topRow() + delta + page > rowCount() && !atEnd_)
            if (!readMore(std::max(64, delta))) break;
    } else if (delta < 0) {
        while (host_.topRow() + delta < 0 && !atStart_)
            if (!readBefore(std::max(64, -delta))) break;
    }
    host_.setTopRow(host_.topRow() + delta);
}

int64_t RowWindow::totalEstimate() const {
    const int64_t n = rowCount();
    if (atStart_ && atEnd_) return n;
    if (atEnd_) return offset_ + n;
    return std::max(entries_, offset_ + n);
}

RowWindow::ScrollPlace RowWindow::scrollPlace() const {
    ScrollPlace p;
    p.page = host_.pageRows();
    p.maximum = std::max<int64_t>(0, totalEstimate() - p.page);
    p.value = std::clamp<int64_t>(offset_ + host_.topRow(), 0, p.maximum);
    return p;
}

bool RowWindow::loadEdges() {
    if (edgesKnown_) return !firstImage_.empty();
    edgesKnown_ = true;
    firstImage_.clear();
    lastImage_.clear();
    if (!view_) return false;
    std::vector<files::ViewRow> first = readForward(*view_, files::View::start(), 1);
    std::vector<files::ViewRow> last = readBackward(*view_, endPosition(), 1);
    if (first.empty() || last.empty()) return false;
    firstImage_ = std::move(first.front().image);
    lastImage_ = std::move(last.front().image);
    return true;
}

double RowWindow::fractionOf(const std::vector<uint8_t>& image) {
    if (key_ <= 0 || keyFields_.empty() || !loadEdges()) return 0;
    const Placer placer(layout_.resolve(keyFields_.front()), firstImage_, lastImage_);
    double lo = 0, hi = 0, v = 0;
    if (!placer.place(firstImage_, lo) || !placer.place(lastImage_, hi) || !placer.place(image, v)) return 0;
    if (std::abs(hi - lo) < 1e-12) return 0;
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

std::vector<uint8_t> RowWindow::imageAtFraction(double fraction) {
    if (key_ <= 0 || keyFields_.empty() || !loadEdges()) return {};
    const Placer placer(layout_.resolve(keyFields_.front()), firstImage_, lastImage_);
    double lo = 0, hi = 0;
    if (!placer.place(firstImage_, lo) || !placer.place(lastImage_, hi)) return {};
    const double v = lo + std::clamp(fraction, 0.0, 1.0) * (hi - lo);
    const dict::FieldRef& ref = placer.ref;
    std::vector<uint8_t> image(layout_.recordSize);
    dict::clearRecord(layout_, image.data());
    bool ok = false;
    if (placer.text) {
        std::string text = textAtPlace(placer.prefix, v, placer.classes);
        text.resize(std::min<std::size_t>(text.size(), ref.field->elementSize()));
        ok = dict::setFieldText(*ref.field, image.data(), ref.element, text);
    } else if (ref.field->type != dict::FieldType::Date && ref.field->type != dict::FieldType::Time) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", int(ref.field->places), v);
        ok = dict::setFieldText(*ref.field, image.data(), ref.element, text);
    }
    if (!ok) return {};
    return image;
}

// --- the locator -------------------------------------------------------------

bool RowWindow::type(char ch) {
    if (locator_.kind() == LocatorKind::None) return false;
    if (!locator_.type(ch)) return false;
    if (locator_.kind() == LocatorKind::Stepping) {
        step(ch);
        return true;
    }
    if (locator_.kind() == LocatorKind::Filter) reread(0, 0);
    else locate();
    return true;
}

bool RowWindow::backspace() {
    if (locator_.kind() == LocatorKind::Step || locator_.kind() == LocatorKind::Stepping) return false;
    if (!locator_.backspace()) return false;
    if (locator_.kind() == LocatorKind::Filter) reread(0, 0);
    else locate();
    return true;
}

void RowWindow::step(char ch) {
    int below = host_.currentRow() + 1;
    if (below > 0 && below >= rowCount() && !atEnd_) {
        // The row below lies past the window: the window reads on from its
        // last row (a few rows, not the rest of the list). Rows may leave
        // the window's front meanwhile, so the highlight's row is taken
        // again afterwards.
        readMore(64);
        below = host_.currentRow() + 1;
    }
    // Without a row below (the end of the list) the character's own place
    // in the key is looked up, which wraps to the first record.
    if (below > 0 && below < rowCount()) {
        host_.setCurrentRow(below);
        if (base::startsWithFolded(trimRight(rows_[std::size_t(below)].locate), std::string_view(&ch, 1))) return;
    }
    locate();
}

void RowWindow::locate() {
    if (!started_) readMore(64);
    // The first record, in key order, not less than the text.
    int first = -1;
    for (int r = 0; r < rowCount(); ++r)
        if (locator_.reaches(rows_[std::size_t(r)].locate)) {
            first = r;
            break;
        }
    // Inside the window when a row before it does not reach the text.
    if (first > 0 || (first == 0 && atStart_)) {
        host_.setCurrentRow(first);
        return;
    }
    if (first < 0 && atEnd_ && !rows_.empty()) {
        host_.setCurrentRow(rowCount() - 1);
        return;
    }
    const dict::FieldRef ref = layout_.resolve(locField_);
    if (key_ > 0 && isKeyLead(locField_) && ref && ref.field->type == dict::FieldType::String) {
        // The key leads with the field: read from the text's place in it.
        const int anchor =
            loadAround(files::View::atKeyValue(imageWith(locField_, locator_.text().substr(0, ref.field->elementSize()))));
        int r = anchor < 0 ? rowCount() - 1 : anchor;
        while (anchor >= 0 && r < rowCount() - 1 && !locator_.reaches(rows_[std::size_t(r)].locate)) ++r;
        if (r >= 0) {
            host_.setCurrentRow(r);
            if (anchor >= 0) host_.setTopRow(std::max(0, r - host_.pageRows() / 2));
        }
        return;
    }
    // Any other field: the rows are searched in order from the start.
    if (!atStart_) loadStart(64);
    int r = 0;
    for (;;) {
        for (; r < rowCount(); ++r)
            if (locator_.reaches(rows_[std::size_t(r)].locate)) {
                host_.setCurrentRow(r);
                return;
            }
        const int64_t offset = offset_;
        if (!readMore(256)) break;
        // Rows trimmed from the front: continue where the search was.
        r = std::clamp(r - int(offset_ - offset), 0, rowCount());
    }
    if (!rows_.empty()) host_.setCurrentRow(rowCount() - 1);
}

}  // namespace norvala::ui
