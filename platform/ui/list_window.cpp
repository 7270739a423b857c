#include "platform/ui/list_window.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QMdiArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/casefold.h"
#include "dictionary/field_access.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/message_box.h"

namespace norvala::ui {

namespace {

// A column's value of the record in the buffer, as the column shows it.
QString shownValue(const ColumnSpec& c, const dict::FileLayout& layout, const uint8_t* rec) {
    const dict::FieldRef ref = layout.resolve(c.field);
    if (!ref) return {};
    const Picture& p = c.picture;
    double n = 0;
    switch (p.kind()) {
        case Picture::Kind::Date:
            dict::fieldNumber(*ref.field, rec, ref.element, n);
            return fromCp1251(p.formatDate(int32_t(n)));
        case Picture::Kind::Number: {
            dict::fieldNumber(*ref.field, rec, ref.element, n);
            std::string t = p.formatNumber(int64_t(std::llround(n * std::pow(10.0, p.places()))));
            while (!t.empty() && t.front() == ' ') t.erase(t.begin());
            return fromCp1251(t);
        }
        default:
            return fromCp1251(p.formatText(dict::fieldText(*ref.field, rec, ref.element)));
    }
}

}  // namespace

// --- the model ---------------------------------------------------------------

class ListModel final : public QAbstractTableModel {
public:
    struct Row {
        RecordPos pos = 0;
        files::ViewRow record;   // as read, for reading on after it
        std::vector<QString> cells;
        std::string locate;  // the locator field's text
    };

    explicit ListModel(ListWindow* owner) : QAbstractTableModel(owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(owner_->spec().columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows.size())) return {};
        const ColumnSpec& c = owner_->spec().columns.at(std::size_t(index.column()));
        if (role == Qt::DisplayRole) return rows[std::size_t(index.row())].cells.at(std::size_t(index.column()));
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.align | Qt::AlignVCenter);
        if (role == Qt::StatusTipRole) return owner_->spec().statusText;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const ColumnSpec& c = owner_->spec().columns.at(std::size_t(section));
        if (role == Qt::DisplayRole) return c.header;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.align | Qt::AlignVCenter);
        return {};
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && !owner_->atEnd_;
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) owner_->readMore(64);
    }

    void append(std::vector<Row> more) {
        if (more.empty()) return;
        beginInsertRows({}, int(rows.size()), int(rows.size() + more.size()) - 1);
        for (Row& r : more) rows.push_back(std::move(r));
        endInsertRows();
    }
    void prepend(std::vector<Row> more) {
        if (more.empty()) return;
        beginInsertRows({}, 0, int(more.size()) - 1);
        rows.insert(rows.begin(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        endInsertRows();
    }
    void removeFront(int n) {
        if (n <= 0) return;
        beginRemoveRows({}, 0, n - 1);
        rows.erase(rows.begin(), rows.begin() + n);
        endRemoveRows();
    }
    void removeBack(int n) {
        if (n <= 0) return;
        const int size = int(rows.size());
        beginRemoveRows({}, size - n, size - 1);
        rows.erase(rows.end() - n, rows.end());
        endRemoveRows();
    }
    void clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    std::vector<Row> rows;

private:
    ListWindow* owner_;
};

// Group headers over neighbouring columns ("Подлежит" over three columns),
// drawn in a strip above the header, following the sections' widths.
class GroupHeader final : public QWidget {
public:
    GroupHeader(QTableView* view, const ListSpec& spec, QWidget* parent)
        : QWidget(parent), view_(view), spec_(spec) {
        setFixedHeight(fontMetrics().height() + 6);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this]() { update(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this]() { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QHeaderView* h = view_->horizontalHeader();
        // The strip is a sibling of the table, not its ancestor: map through
        // the screen.
        const int shift = mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0))).x();
        std::size_t i = 0;
        while (i < spec_.columns.size()) {
            const QString g = spec_.columns[i].group;
            std::size_t j = i;
            while (j + 1 < spec_.columns.size() && spec_.columns[j + 1].group == g) ++j;
            if (!g.isEmpty()) {
                const int x0 = h->sectionViewportPosition(int(i)) + shift;
                const int x1 = h->sectionViewportPosition(int(j)) + h->sectionSize(int(j)) + shift;
                const QRect r(x0, 0, x1 - x0 - 1, height() - 1);
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, g);
            }
            i = j + 1;
        }
    }

private:
    QTableView* view_;
    const ListSpec& spec_;
};

// --- the window --------------------------------------------------------------

ListWindow::ListWindow(std::shared_ptr<const ListSpec> spec, ContextPtr context, Request request,
                       CallResultPtr result, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), context_(std::move(context)), request_(request),
      result_(result ? std::move(result) : std::make_shared<CallResult>()),
      source_(&recordSource(*context_, spec_->file)), locator_(spec_->locator) {
    setObjectName(spec_->procedure);
    setFont(dialogFont());
    setWindowTitle(spec_->title);
    source_->open();
    sorts_ = spec_->sortTabs;
    if (sorts_.empty()) sorts_.push_back({spec_->tabCaption, spec_->key, spec_->locatorField, spec_->locatorPrompt});
    key_ = source_->keyNumber(sorts_.front().key);
    // A malformed filter is reported by the file layer and ignored.
    fileView_ = source_->view(key_, spec_->filter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(dluToPixelsX(3), dluToPixelsY(3), dluToPixelsX(3), dluToPixelsY(3));
    tabs_ = new QTabWidget(this);
    // One body for all sort tabs: it moves to the page of the tab in force.
    body_ = new QWidget(this);
    QWidget* page = body_;
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    if (spec_->locator == LocatorKind::Filter || spec_->locator == LocatorKind::Entry) {
        auto* row = new QHBoxLayout;
        locatorPrompt_ = new QLabel(sorts_.front().locatorPrompt, page);
        locatorText_ = new QLabel(page);
        locatorText_->setObjectName(QStringLiteral("locatorText"));
        if (spec_->locatorHighlight) {
            QFont f = locatorText_->font();
            f.setBold(true);
            locatorText_->setFont(f);
            QPalette pal = locatorText_->palette();
            pal.setColor(QPalette::WindowText, Qt::red);
            locatorText_->setPalette(pal);
        }
        row->addWidget(locatorPrompt_);
        row->addWidget(locatorText_, 1);
        inner->addLayout(row);
    }
    view_ = new QTableView(page);
    view_->setObjectName(QStringLiteral("list"));
    model_ = new ListModel(this);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->setStatusTip(spec_->statusText);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    for (std::size_t i = 0; i < spec_->columns.size(); ++i)
        view_->setColumnWidth(int(i), dluToPixelsX(spec_->columns[i].widthDlu));
    bool anyGroup = false;
    for (const ColumnSpec& c : spec_->columns) anyGroup |= !c.group.isEmpty();
    if (anyGroup) {
        groups_ = new GroupHeader(view_, *spec_, page);
        inner->addWidget(groups_);
    }
    // The table scrolls within the rows it holds; the scroll bar beside it
    // stands for the whole list.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = new QScrollBar(Qt::Vertical, page);
    scroll_->setObjectName(QStringLiteral("listScroll"));
    scroll_->setFocusPolicy(Qt::NoFocus);
    listRow_ = new QHBoxLayout;
    auto* table = new QHBoxLayout;
    table->setSpacing(0);
    table->addWidget(view_, 1);
    table->addWidget(scroll_);
    listRow_->addLayout(table, 1);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (adjusting_) return;
        // Scrolled to the top of the window: the rows before it come in.
        if (value == 0 && !atStart_ && rowCount() > 0) readBefore(64);
        syncScrollBar();
    });
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() {
        if (!adjusting_) syncScrollBar();
    });
    connect(scroll_, &QScrollBar::actionTriggered, this, &ListWindow::scrollAction);
    connect(scroll_, &QScrollBar::sliderReleased, this, [this]() {
        dragging_ = false;
        syncScrollBar();
    });
    inner->addLayout(listRow_, 1);
    view_->installEventFilter(this);
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        if (request_ == Request::Select) pickRecord();
        else changeRecord();
    });
    connect(view_, &QWidget::customContextMenuRequested, this, &ListWindow::showMenu);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this]() { emit currentRecordChanged(); });

    // The buttons in one row when the list is wide enough for them, else
    // two to a row, so that a narrow list keeps its width.
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(dluToPixelsX(2));
    buttons->setVerticalSpacing(dluToPixelsY(2));
    select_ = new QPushButton(QStringLiteral("&Выбрать"), page);
    add_ = new QPushButton(QStringLiteral("&Добавить"), page);
    change_ = new QPushButton(spec_->changeCaption, page);
    delete_ = new QPushButton(QStringLiteral("&Удалить"), page);
    select_->setVisible(request_ == Request::Select);
    std::vector<QPushButton*> shown;
    if (request_ == Request::Select) shown.push_back(select_);
    for (QPushButton* b : {add_, change_, delete_}) shown.push_back(b);
    for (const auto& [caption, action] : spec_->buttons) {
        auto* b = new QPushButton(caption, page);
        b->setAutoDefault(false);
        const auto* act = &action;
        connect(b, &QPushButton::clicked, this, [this, act]() {
            if (!busy_) (*act)(*this);
        });
        extra_.push_back(b);
        shown.push_back(b);
    }
    int needed = 0;
    for (QPushButton* b : shown) needed += b->sizeHint().width() + dluToPixelsX(2);
    const int perRow = needed <= dluToPixelsX(spec_->sizeDlu.width() - 14) ? int(shown.size()) : 2;
    for (QPushButton* b : {select_, add_, change_, delete_}) b->setAutoDefault(false);
    for (std::size_t i = 0; i < shown.size(); ++i)
        buttons->addWidget(shown[i], int(i) / perRow, int(i) % perRow);
    buttons->setColumnStretch(perRow, 1);
    inner->addLayout(buttons);
    for (const SortTab& t : sorts_) {
        auto* holder = new QWidget(tabs_);
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(dluToPixelsX(3), dluToPixelsY(3), dluToPixelsX(3), dluToPixelsY(3));
        tabs_->addTab(holder, t.caption);
    }
    tabs_->widget(0)->layout()->addWidget(body_);
    outer->addWidget(tabs_, 1);
    connect(tabs_, &QTabWidget::currentChanged, this, &ListWindow::setSortTab);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Закрыть"), this);
    close_->setAutoDefault(false);
    bottom->addWidget(close_);
    outer->addLayout(bottom);

    connect(select_, &QPushButton::clicked, this, &ListWindow::pickRecord);
    connect(add_, &QPushButton::clicked, this, &ListWindow::addRecord);
    connect(change_, &QPushButton::clicked, this, &ListWindow::changeRecord);
    connect(delete_, &QPushButton::clicked, this, &ListWindow::deleteRecord);
    connect(close_, &QPushButton::clicked, this, &ListWindow::closeList);

    // Typing goes to the list (its locator) as soon as the window is active.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view_);
    reread();
    view_->setFocus(Qt::OtherFocusReason);
    if (spec_->onOpen) spec_->onOpen(*this);
}

const SortTab& ListWindow::activeSort() const { return sorts_.at(std::size_t(sortTab_)); }

void ListWindow::setSortTab(int index) {
    if (index < 0 || index >= int(sorts_.size()) || index == sortTab_) return;
    sortTab_ = index;
    if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
    tabs_->widget(index)->layout()->addWidget(body_);
    body_->show();
    // The new order starts unrestricted.
    locator_.clear();
    if (locatorText_ != nullptr) locatorText_->clear();
    if (locatorPrompt_ != nullptr) locatorPrompt_->setText(activeSort().locatorPrompt);
    const RecordPos keep = currentPosition();
    key_ = source_->keyNumber(activeSort().key);
    fileView_ = source_->view(key_, spec_->filter);
    reread(keep, 0);
    view_->setFocus(Qt::OtherFocusReason);
}

const std::vector<uint8_t>* ListWindow::currentImage() const {
    const int r = currentRow();
    return r >= 0 && r < rowCount() ? &model_->rows[std::size_t(r)].record.image : nullptr;
}

ListWindow::~ListWindow() {
    if (!finished_) result_->response = Response::Cancelled;
    source_->close();
}

QSize ListWindow::sizeHint() const { return dluToPixels(spec_->sizeDlu); }

int ListWindow::rowCount() const { return int(model_->rows.size()); }

int ListWindow::allRows() {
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

QString ListWindow::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount()) return {};
    const auto& cells = model_->rows[std::size_t(row)].cells;
    return column >= 0 && column < int(cells.size()) ? cells[std::size_t(column)] : QString();
}

int ListWindow::currentRow() const {
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

RecordPos ListWindow::currentPosition() const {
    const int r = currentRow();
    return r >= 0 && r < rowCount() ? model_->rows[std::size_t(r)].pos : 0;
}

void ListWindow::setCurrentRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    {
        // Scrolling there reads nothing more: the window stays as it is.
        const bool was = adjusting_;
        adjusting_ = true;
        const QModelIndex i = model_->index(row, 0);
        view_->setCurrentIndex(i);
        view_->selectRow(row);
        view_->scrollTo(i);
        adjusting_ = was;
    }
    syncScrollBar();
}

std::string ListWindow::locatorFieldLabel() const {
    if (!activeSort().locatorField.empty()) return activeSort().locatorField;
    const auto fields = source_->keyFields(key_);
    return fields.empty() ? std::string() : fields.front();
}

bool ListWindow::isKeyLead(const std::string& field) const {
    const auto fields = source_->keyFields(key_);
    return !fields.empty() && dict::labelEquals(fields.front(), field);
}

struct ListWindow::Fetched {
    std::vector<ListModel::Row> rows;  // in the order read (backwards: nearest first)
    bool ended = false;                // the list ended in that direction
};

namespace {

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

}  // namespace

bool ListWindow::locatorFilters() const {
    return locator_.kind() == LocatorKind::Filter && !locator_.text().empty();
}

bool ListWindow::rangeInView() const {
    return spec_->range && key_ > 0 && isKeyLead(spec_->range->field);
}

bool ListWindow::filterInView() const {
    if (!locatorFilters() || key_ <= 0 || rangeInView() || !isKeyLead(locField_)) return false;
    // A prefix of a text bounds the key; a number's digits do not.
    const dict::FieldRef ref = source_->layout().resolve(locField_);
    return ref && ref.field->type == dict::FieldType::String;
}

void ListWindow::prepareView() {
    started_ = true;
    unbounded_ = false;
    edgesKnown_ = false;
    endImage_.clear();
    locField_ = locatorFieldLabel();
    rangeValue_ = spec_->range ? std::string(trimRight(spec_->range->value())) : std::string();
    rangeLeads_ = rangeInView();
    filterLeads_ = filterInView();
    if (!fileView_) return;
    RecordSource& s = *source_;
    fileView_->clearRange();
    if (rangeLeads_) {
        s.clearBuffer();
        setFieldText(s, spec_->range->field, rangeValue_);
        fileView_->setRangeValue(s.copyBuffer(), 1);
        prepareEndImage(s.copyBuffer());
    } else if (filterLeads_) {
        // Only the part of the key that begins with the search text is read,
        // forwards and backwards alike.
        const dict::FieldRef ref = s.layout().resolve(locField_);
        const std::size_t size = ref.field->elementSize();
        const std::string& text = locator_.text();
        s.clearBuffer();
        setFieldText(s, locField_, text.substr(0, size));
        std::vector<uint8_t> low = s.copyBuffer();
        std::string high = text.substr(0, size);
        high.append(size - high.size(), char(lastInOrder(fileView_->file(), locField_)));
        s.clearBuffer();
        setFieldText(s, locField_, high);
        fileView_->setRange(std::move(low), s.copyBuffer(), 1);
        prepareEndImage(s.copyBuffer());
    }
    entries_ = fileView_->upperBound();
}

// The range's highest key value: its first component as given, every
// other component at its highest, so that reading backwards from it begins
// at the range's last entry instead of the key's. When a component has no
// highest value to write, the end of the key is used.
void ListWindow::prepareEndImage(std::vector<uint8_t> high) {
    const dict::FileLayout& layout = source_->layout();
    const auto fields = source_->keyFields(key_);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const dict::FieldRef ref = layout.resolve(fields[i]);
        if (!ref) return;
        const dict::FieldDesc& f = *ref.field;
        std::string top;
        switch (f.type) {
            case dict::FieldType::String:
                top.assign(f.elementSize(), char(lastInOrder(fileView_->file(), fields[i])));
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

files::View::Position ListWindow::endPosition() const {
    return endImage_.empty() ? files::View::end() : files::View::atKeyValue(endImage_);
}

bool ListWindow::acceptsRow(const uint8_t* rec, std::string* locate) const {
    const dict::FileLayout& layout = source_->layout();
    if (spec_->range && !rangeLeads_ &&
        !base::equalFolded(trimRight(dict::fieldText(layout, rec, spec_->range->field)), rangeValue_))
        return false;
    *locate = dict::fieldText(layout, rec, locField_);
    // Checked also where the key's range holds the text already: the range
    // compares by the collation's weights, the search by folded letters.
    if (locatorFilters() && !locator_.accepts(*locate)) return false;
    return true;
}

ListWindow::Fetched ListWindow::fetchRows(files::View::Position pos, bool backwards, int count) {
    Fetched out;
    if (!fileView_) {
        out.ended = true;
        return out;
    }
    const dict::FileLayout& layout = source_->layout();
    const std::size_t want = std::size_t(std::max(count, 16));
    while (int(out.rows.size()) < count) {
        std::vector<files::ViewRow> batch =
            backwards ? readBackward(*fileView_, pos, want) : readForward(*fileView_, pos, want);
        if (batch.size() < want) out.ended = true;
        if (batch.empty()) break;
        pos = files::View::after(batch.back());
        for (files::ViewRow& r : batch) {
            std::string locate;
            if (!acceptsRow(r.image.data(), &locate)) continue;
            ListModel::Row row;
            row.pos = r.recno;
            row.locate = std::move(locate);
            for (const ColumnSpec& c : spec_->columns) row.cells.push_back(shownValue(c, layout, r.image.data()));
            row.record = std::move(r);
            out.rows.push_back(std::move(row));
        }
        if (out.ended) break;
    }
    return out;
}

int ListWindow::topRow() const { return view_->verticalScrollBar()->value(); }

void ListWindow::setTopRow(int row) {
    const bool was = adjusting_;
    adjusting_ = true;
    // The table lays its rows out lazily; its scroll range must already
    // count the rows just added, or the value would be cut to the old one.
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(std::max(0, row));
    adjusting_ = was;
}

void ListWindow::trimFront(int keepFrom) {
    const int n = std::min(rowCount() - kWindowRows, keepFrom);
    if (unbounded_ || n <= 0) return;
    const int top = topRow();
    const bool was = adjusting_;
    adjusting_ = true;
    // A highlight trimmed away moves to the window's edge; the rows shown
    // stay where they are.
    const bool autoScroll = view_->hasAutoScroll();
    view_->setAutoScroll(false);
    model_->removeFront(n);
    view_->setAutoScroll(autoScroll);
    offset_ += n;
    atStart_ = false;
    setTopRow(top - n);
    adjusting_ = was;
}

void ListWindow::trimBack(int keepTo) {
    const int n = std::min(rowCount() - kWindowRows, rowCount() - 1 - keepTo);
    if (unbounded_ || n <= 0) return;
    const int top = topRow();
    const bool was = adjusting_;
    adjusting_ = true;
    const bool autoScroll = view_->hasAutoScroll();
    view_->setAutoScroll(false);
    model_->removeBack(n);
    view_->setAutoScroll(autoScroll);
    atEnd_ = false;
    setTopRow(top);
    adjusting_ = was;
}

void ListWindow::loadStart(int minimumRows) {
    Fetched f = fetchRows(files::View::start(), false, std::max(64, minimumRows));
    const bool was = adjusting_;
    adjusting_ = true;
    model_->clear();
    atStart_ = true;
    atEnd_ = f.ended;
    offset_ = 0;
    exactOffset_ = true;
    model_->append(std::move(f.rows));
    adjusting_ = was;
}

void ListWindow::loadEnd() {
    Fetched f = fetchRows(endPosition(), true, std::max(64, 2 * pageRows()));
    std::reverse(f.rows.begin(), f.rows.end());
    const bool was = adjusting_;
    adjusting_ = true;
    model_->clear();
    atEnd_ = true;
    atStart_ = f.ended;
    exactOffset_ = atStart_;
    offset_ = atStart_ ? 0 : std::max<int64_t>(1, entries_ - int64_t(f.rows.size()));
    model_->append(std::move(f.rows));
    adjusting_ = was;
}

int ListWindow::loadAround(const files::View::Position& pos) {
    const int page = pageRows();
    Fetched f = fetchRows(pos, false, std::max(64, 2 * page));
    if (f.rows.empty()) {
        loadEnd();
        return -1;
    }
    Fetched b = fetchRows(files::View::before(f.rows.front().record), true, std::max(32, 2 * page));
    std::reverse(b.rows.begin(), b.rows.end());
    const int anchor = int(b.rows.size());
    const bool was = adjusting_;
    adjusting_ = true;
    model_->clear();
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
    for (ListModel::Row& r : f.rows) b.rows.push_back(std::move(r));
    model_->append(std::move(b.rows));
    adjusting_ = was;
    return anchor;
}

bool ListWindow::readMore(int count) {
    if (!started_) {
        prepareView();
        loadStart(count);
        if (currentRow() < 0 && rowCount() > 0) setCurrentRow(0);
        updateButtons();
        return rowCount() > 0;
    }
    if (atEnd_ || !fileView_) return false;
    if (model_->rows.empty()) {
        loadStart(count);
        updateButtons();
        return rowCount() > 0;
    }
    Fetched f = fetchRows(files::View::after(model_->rows.back().record), false, count);
    if (f.ended) atEnd_ = true;
    const bool any = !f.rows.empty();
    {
        const bool was = adjusting_;
        adjusting_ = true;
        model_->append(std::move(f.rows));
        adjusting_ = was;
    }
    // The rows shown stay, and the highlighted one unless the list was
    // scrolled far away from it.
    if (any) {
        const int top = topRow(), current = currentRow();
        trimFront(current >= 0 && current > top - kWindowRows / 2 ? std::min(top, current) : top);
    }
    updateButtons();
    syncScrollBar();
    return any;
}

bool ListWindow::readBefore(int count) {
    if (!started_ || atStart_ || model_->rows.empty()) return false;
    Fetched f = fetchRows(files::View::before(model_->rows.front().record), true, count);
    std::reverse(f.rows.begin(), f.rows.end());
    const int n = int(f.rows.size());
    const int top = topRow();
    {
        const bool was = adjusting_;
        adjusting_ = true;
        model_->prepend(std::move(f.rows));
        setTopRow(top + n);
        adjusting_ = was;
    }
    if (f.ended) {
        atStart_ = true;
        offset_ = 0;
        exactOffset_ = true;
    } else {
        offset_ = exactOffset_ ? offset_ - n : std::max<int64_t>(1, offset_ - n);
    }
    if (n > 0) {
        const int bottom = topRow() + pageRows(), current = currentRow();
        trimBack(current < bottom + kWindowRows / 2 ? std::max(bottom, current) : bottom);
    }
    updateButtons();
    syncScrollBar();
    return n > 0;
}

void ListWindow::reread(RecordPos pos, int fallbackRow) {
    started_ = false;
    prepareView();
    if (pos > 0 && fileView_) {
        const files::View::Position at = positionOfRecord(*fileView_, pos);
        if (at.kind == files::View::Position::Kind::Row) {
            // Read around the record only: the rows before it stay unread.
            const int anchor = loadAround(at);
            const int target = anchor >= 0 ? anchor : rowCount() - 1;
            if (target >= 0) setCurrentRow(target);
            updateButtons();
            syncScrollBar();
            return;
        }
    }
    loadStart(fallbackRow + 1);
    while (rowCount() <= fallbackRow && !atEnd_)
        if (!readMore(64)) break;
    const int target = std::min(fallbackRow, rowCount() - 1);
    if (target >= 0) setCurrentRow(target);
    updateButtons();
    syncScrollBar();
}

void ListWindow::goToStart() {
    if (!started_) prepareView();
    if (!atStart_ || rowCount() == 0) loadStart(64);
    if (rowCount() > 0) {
        setCurrentRow(0);
        setTopRow(0);
    }
    updateButtons();
    syncScrollBar();
}

void ListWindow::goToEnd() {
    if (!started_) prepareView();
    if (!atEnd_ || rowCount() == 0) loadEnd();
    if (rowCount() > 0) setCurrentRow(rowCount() - 1);
    updateButtons();
    syncScrollBar();
}

void ListWindow::goToFraction(double fraction) {
    if (!started_) prepareView();
    const int page = pageRows();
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
        setTopRow(int(target - offset_));
        syncScrollBar();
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
        if (rowCount() > 0) setCurrentRow(rowCount() - 1);
    } else {
        // The scroll bar stays where it was put.
        if (!atStart_) offset_ = std::max<int64_t>(1, target - anchor);
        setCurrentRow(anchor);
        setTopRow(anchor);
    }
    updateButtons();
    syncScrollBar();
}

int ListWindow::pageRows() const {
    const int h = view_->viewport()->height();
    const int rh = std::max(1, view_->verticalHeader()->defaultSectionSize());
    return std::max(1, h / rh);
}

int64_t ListWindow::totalEstimate() const {
    const int64_t n = rowCount();
    if (atStart_ && atEnd_) return n;
    if (atEnd_) return offset_ + n;
    return std::max(entries_, offset_ + n);
}

void ListWindow::syncScrollBar() {
    if (scroll_ == nullptr || dragging_) return;
    const int page = pageRows();
    const int64_t span = std::max<int64_t>(0, totalEstimate() - page);
    const int64_t at = std::clamp<int64_t>(offset_ + topRow(), 0, span);
    QSignalBlocker block(scroll_);
    scroll_->setRange(0, int(std::min<int64_t>(span, INT32_MAX)));
    scroll_->setPageStep(page);
    scroll_->setSingleStep(1);
    scroll_->setValue(int(std::min<int64_t>(at, INT32_MAX)));
}

void ListWindow::scrollRows(int delta) {
    if (delta > 0) {
        while (topRow() + delta + pageRows() > rowCount() && !atEnd_)
            if (!readMore(std::max(64, delta))) break;
    } else if (delta < 0) {
        while (topRow() + delta < 0 && !atStart_)
            if (!readBefore(std::max(64, -delta))) break;
    }
    setTopRow(topRow() + delta);
    syncScrollBar();
}

void ListWindow::scrollAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: scrollRows(1); break;
        case QAbstractSlider::SliderSingleStepSub: scrollRows(-1); break;
        case QAbstractSlider::SliderPageStepAdd: scrollRows(pageRows()); break;
        case QAbstractSlider::SliderPageStepSub: scrollRows(-pageRows()); break;
        case QAbstractSlider::SliderToMinimum: goToStart(); break;
        case QAbstractSlider::SliderToMaximum: goToEnd(); break;
        case QAbstractSlider::SliderMove:
            if (scroll_->isSliderDown()) {
                // Dragging: the list follows the thumb, the thumb the mouse.
                dragging_ = true;
                const int max = scroll_->maximum();
                goToFraction(max > 0 ? double(scroll_->sliderPosition()) / max : 0.0);
                return;
            }
            scrollRows(scroll_->sliderPosition() - scroll_->value());
            break;
        default: break;
    }
    syncScrollBar();
}

bool ListWindow::loadEdges() {
    if (edgesKnown_) return !firstImage_.empty();
    edgesKnown_ = true;
    firstImage_.clear();
    lastImage_.clear();
    if (!fileView_) return false;
    std::vector<files::ViewRow> first = readForward(*fileView_, files::View::start(), 1);
    std::vector<files::ViewRow> last = readBackward(*fileView_, endPosition(), 1);
    if (first.empty() || last.empty()) return false;
    firstImage_ = std::move(first.front().image);
    lastImage_ = std::move(last.front().image);
    return true;
}

namespace {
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

double ListWindow::fractionOf(const std::vector<uint8_t>& image) {
    if (key_ <= 0 || !loadEdges()) return 0;
    const auto fields = source_->keyFields(key_);
    if (fields.empty()) return 0;
    const Placer placer(source_->layout().resolve(fields.front()), firstImage_, lastImage_);
    double lo = 0, hi = 0, v = 0;
    if (!placer.place(firstImage_, lo) || !placer.place(lastImage_, hi) || !placer.place(image, v)) return 0;
    if (std::abs(hi - lo) < 1e-12) return 0;
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

std::vector<uint8_t> ListWindow::imageAtFraction(double fraction) {
    if (key_ <= 0 || !loadEdges()) return {};
    const auto fields = source_->keyFields(key_);
    if (fields.empty()) return {};
    const Placer placer(source_->layout().resolve(fields.front()), firstImage_, lastImage_);
    double lo = 0, hi = 0;
    if (!placer.place(firstImage_, lo) || !placer.place(lastImage_, hi)) return {};
    const double v = lo + std::clamp(fraction, 0.0, 1.0) * (hi - lo);
    const dict::FieldRef& ref = placer.ref;
    RecordSource& s = *source_;
    s.clearBuffer();
    bool ok = false;
    if (placer.text) {
        std::string text = textAtPlace(placer.prefix, v, placer.classes);
        text.resize(std::min<std::size_t>(text.size(), ref.field->elementSize()));
        ok = dict::setFieldText(*ref.field, s.buffer(), ref.element, text);
    } else if (ref.field->type != dict::FieldType::Date && ref.field->type != dict::FieldType::Time) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", int(ref.field->places), v);
        ok = dict::setFieldText(*ref.field, s.buffer(), ref.element, text);
    }
    if (!ok) return {};
    return s.copyBuffer();
}

void ListWindow::updateButtons() {
    const bool any = rowCount() > 0;
    const bool hasForm = spec_->form != nullptr;
    select_->setEnabled(any && request_ == Request::Select);
    add_->setEnabled(hasForm && !busy_);
    change_->setEnabled(any && hasForm && !busy_);
    delete_->setEnabled(any && hasForm && !busy_);
}

void ListWindow::callForm(Request request) {
    if (!spec_->form || busy_) return;
    // After a delete the highlight goes to the row below (the last row: the
    // one above), found again by its record, wherever it is in the list.
    // Found before the record is read for the form: reading moves the buffer.
    RecordPos neighbour = 0;
    if (request == Request::Delete && currentRow() >= 0) {
        if (currentRow() + 1 >= rowCount() && !atEnd_) readMore(16);
        const int r = currentRow();
        if (r + 1 < rowCount()) neighbour = model_->rows[std::size_t(r + 1)].pos;
        else if (r > 0) neighbour = model_->rows[std::size_t(r - 1)].pos;
    }
    const int row = currentRow();
    if (request != Request::Insert) {
        const RecordPos pos = currentPosition();
        if (pos <= 0 || !source_->fetch(pos)) {
            reread(0, std::max(row, 0));
            return;
        }
    }
    busy_ = true;
    updateButtons();
    QPointer<ListWindow> self(this);
    const RecordPos before = currentPosition();
    ui::callForm(this, spec_->form, request, [self, request, row, before, neighbour](Response r) {
        if (self == nullptr) return;
        self->busy_ = false;
        RecordPos highlight = before;
        if (r == Response::Completed && request != Request::Delete) highlight = self->source_->position();
        if (request == Request::Delete && r == Response::Completed) highlight = neighbour;
        self->reread(highlight, std::max(row, 0));
        self->view_->setFocus(Qt::OtherFocusReason);
    });
}

void ListWindow::addRecord() { callForm(Request::Insert); }

void ListWindow::changeRecord() {
    if (rowCount() == 0) return;
    callForm(Request::Change);
}

void ListWindow::deleteRecord() {
    if (rowCount() == 0) return;
    callForm(Request::Delete);
}

void ListWindow::pickRecord() {
    if (request_ != Request::Select || rowCount() == 0) return;
    const RecordPos pos = currentPosition();
    if (pos <= 0 || !source_->fetch(pos)) return;
    finish(Response::Completed);
}

void ListWindow::closeList() { finish(Response::Cancelled); }

void ListWindow::finish(Response r) {
    if (finished_) return;
    finished_ = true;
    result_->response = r;
    emit finished(r);
    // The list ends its window, also when it is embedded in a window of
    // several lists (the staffing table closes with its "Закрыть").
    ProcedureWindow* w = procedureWindowOf(this);
    if (w != nullptr) {
        w->close();
    } else {
        close();
    }
}

void ListWindow::applyLocator() {
    if (locatorText_ != nullptr) locatorText_->setText(fromCp1251(locator_.text()));
    if (locator_.kind() == LocatorKind::Filter) {
        reread(0, 0);
        return;
    }
    // Step and entry: the first record, in key order, not less than the text.
    int first = -1;
    for (int r = 0; r < rowCount(); ++r)
        if (locator_.reaches(model_->rows[std::size_t(r)].locate)) {
            first = r;
            break;
        }
    // Inside the window when a row before it does not reach the text.
    if (first > 0 || (first == 0 && atStart_)) {
        setCurrentRow(first);
        return;
    }
    if (first < 0 && atEnd_ && rowCount() > 0) {
        setCurrentRow(rowCount() - 1);
        return;
    }
    const dict::FieldRef ref = source_->layout().resolve(locField_);
    if (key_ > 0 && isKeyLead(locField_) && ref && ref.field->type == dict::FieldType::String) {
        // The key leads with the field: read from the text's place in it.
        RecordSource& s = *source_;
        s.clearBuffer();
        setFieldText(s, locField_, locator_.text().substr(0, ref.field->elementSize()));
        const int anchor = loadAround(files::View::atKeyValue(s.copyBuffer()));
        int r = anchor < 0 ? rowCount() - 1 : anchor;
        while (anchor >= 0 && r < rowCount() - 1 && !locator_.reaches(model_->rows[std::size_t(r)].locate)) ++r;
        if (r >= 0) {
            setCurrentRow(r);
            if (anchor >= 0) setTopRow(std::max(0, r - pageRows() / 2));
        }
        updateButtons();
        syncScrollBar();
        return;
    }
    // Any other field: the rows are searched in order from the start.
    if (!atStart_) loadStart(64);
    int r = 0;
    for (;;) {
        for (; r < rowCount(); ++r)
            if (locator_.reaches(model_->rows[std::size_t(r)].locate)) {
                setCurrentRow(r);
                return;
            }
        const int64_t offset = offset_;
        if (!readMore(256)) break;
        // Rows trimmed from the front: continue where the search was.
        r = std::clamp(r - int(offset_ - offset), 0, rowCount());
    }
    setCurrentRow(rowCount() - 1);
}

void ListWindow::typeLocator(const QString& ch) {
    if (locator_.kind() == LocatorKind::None) return;
    bool changed = false;
    for (char c : toCp1251(ch)) changed |= locator_.type(c);
    if (changed) applyLocator();
}

void ListWindow::backspaceLocator() {
    if (locator_.kind() == LocatorKind::Step) return;
    if (locator_.backspace()) applyLocator();
}

void ListWindow::showMenu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (request_ == Request::Select)
        menu->addAction(select_->text(), this, &ListWindow::pickRecord)->setEnabled(select_->isEnabled());
    menu->addAction(add_->text(), this, &ListWindow::addRecord)->setEnabled(add_->isEnabled());
    menu->addAction(change_->text(), this, &ListWindow::changeRecord)->setEnabled(change_->isEnabled());
    menu->addAction(delete_->text(), this, &ListWindow::deleteRecord)->setEnabled(delete_->isEnabled());
    menu->popup(view_->viewport()->mapToGlobal(at));
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress && !busy_) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (request_ == Request::Select && !(k->modifiers() & Qt::ControlModifier)) pickRecord();
                else changeRecord();
                return true;
            case Qt::Key_Insert:
                addRecord();
                return true;
            case Qt::Key_Delete:
                if (delete_->isEnabled()) deleteRecord();
                return true;
            case Qt::Key_Backspace:
                backspaceLocator();
                return true;
            case Qt::Key_Home:
                goToStart();
                return true;
            case Qt::Key_End:
                goToEnd();
                return true;
            // The rows beyond the window's edges come in before the table
            // moves the highlight there.
            case Qt::Key_Up:
                if (currentRow() <= 0 && !atStart_) readBefore(64);
                break;
            case Qt::Key_PageUp:
                if (currentRow() <= pageRows() && !atStart_) readBefore(std::max(64, 2 * pageRows()));
                break;
            case Qt::Key_Down:
                if (currentRow() >= rowCount() - 1 && !atEnd_) readMore(64);
                break;
            case Qt::Key_PageDown:
                if (currentRow() + pageRows() >= rowCount() - 1 && !atEnd_) readMore(std::max(64, 2 * pageRows()));
                break;
            default:
                break;
        }
        const QString text = k->text();
        if (!text.isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            text.at(0).isPrint() && locator_.kind() != LocatorKind::None) {
            typeLocator(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* createList(std::shared_ptr<const ListSpec> spec, const ContextPtr& context) {
    return new ListWindow(std::move(spec), context, Request::None);
}

ListWindow* callList(QWidget* caller, std::shared_ptr<const ListSpec> spec, Request request,
                     ResponseCallback done) {
    ContextPtr context = contextOf(caller);
    if (!context) {
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    auto result = std::make_shared<CallResult>();
    const QString name = spec->procedure;
    auto* content = new ListWindow(std::move(spec), context, request, result);
    ProcedureWindow* w = callProcedureWindow(caller, name, content, [result, done]() {
        if (done) done(result->response);
    });
    if (w == nullptr) {
        delete content;
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    return content;
}

void ListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // Opened from a menu, the window would otherwise lose the keyboard to
    // the widget the menu gives it back to once it has closed.
    QTimer::singleShot(0, this, [this]() {
        ProcedureWindow* w = procedureWindowOf(this);
        // Only the window's own content: a list embedded in another window
        // leaves the keyboard to its host.
        if (w == nullptr || w->widget() != this || !w->isVisible() || !w->isEnabled()) return;
        if (w->mdiArea() != nullptr) w->mdiArea()->setActiveSubWindow(w);
        if (QWidget* f = view_) f->setFocus(Qt::ActiveWindowFocusReason);
    });
}

}  // namespace norvala::ui
