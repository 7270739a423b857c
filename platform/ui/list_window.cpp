/*
 * Shows the records of one file as a table whose rows are read in pieces. The row window behind
 * rows_ holds a stretch of the list, ListModel lets the table see it, and Shown carries the row
 * window's notices and questions to the model and the table. Reads and moves of the rows run
 * inside change(), which raises adjusting_ so that the scroll signals they cause start no second
 * read, and then refreshes the buttons and the outer scroll bar. openView() sets the order and the
 * filter and must be followed by reread(), which fills the rows. Forms answer later through a
 * callback, with busy_ raised until then; finish() stores the list's own answer and closes its
 * window.
 */
#include "platform/ui/list_window.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "base/values.h"
#include "platform/export/list_rows.h"
#include "dictionary/field_access.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spec_check.h"

namespace norvala::ui {

namespace {

// Keeps the order of the columns, so a cell's place in a row is also its column's place in the
// description; data() and cellText() count on that.
std::vector<RowColumn> rowColumns(const std::vector<ColumnSpec>& columns) {
    std::vector<RowColumn> out;
    for (const ColumnSpec& c : columns) out.push_back({c.field, c.picture});
    return out;
}

}  // namespace

// --- the model ---------------------------------------------------------------

// The rows of the row window as the table shows them.
class ListModel final : public QAbstractTableModel {
public:
    explicit ListModel(ListWindow* owner) : QAbstractTableModel(owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // The table asks for the count as soon as it gets the model, long before the constructor
        // makes rows_; until then the answer is 0. A valid parent would mean rows beneath a cell,
        // which a flat table does not have.
        return parent.isValid() || !owner_->rows_ ? 0 : owner_->rows_->rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(owner_->spec().columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const ColumnSpec& c = owner_->spec().columns.at(std::size_t(index.column()));
        if (role == Qt::DisplayRole)
            return fromCp1251(owner_->rows_->row(index.row()).cells.at(std::size_t(index.column())));
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.align | Qt::AlignVCenter);
        if (role == Qt::StatusTipRole) return owner_->spec().statusText;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const ColumnSpec& c = owner_->spec().columns.at(std::size_t(section));
        if (role == Qt::DisplayRole) return c.header;
        // An alignment set for the headings of the whole list goes before the column's own;
        // without one a heading lines up with its cells.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(owner_->spec().headerAlign.value_or(c.align) | Qt::AlignVCenter);
        return {};
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        // Refused while adjusting_ is set: the table may ask for more in the middle of a change to
        // the rows, and a read begun there would announce new rows inside an insertion or removal
        // that is not finished.
        return !parent.isValid() && owner_->rows_ && !owner_->rows_->atEnd() && !owner_->adjusting_;
    }
    void fetchMore(const QModelIndex& parent) override {
        // The rows read are announced to the model through Shown's rowsInserting() and
        // rowsInserted(), so nothing is announced here; doing it twice would make the table count
        // them twice.
        if (!parent.isValid()) owner_->change([this] { owner_->rows_->readMore(64); });
    }

    // Opens the protected calls of the base class to Shown. Qt wants the last row inclusive: 3
    // rows from row 10 are announced as 10 to 12. The count must be at least 1, or the last row
    // would lie before the first.
    void beginInsert(int first, int count) { beginInsertRows({}, first, first + count - 1); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int count) { beginRemoveRows({}, first, first + count - 1); }
    void endRemove() { endRemoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    ListWindow* owner_;
};

// What the table shows, for the row window.
class ListWindow::Shown final : public RowWindow::Host {
public:
    explicit Shown(ListWindow& w) : w_(w) {}

    // Each notice before a change needs its partner after it. The model takes its row count
    // straight from rows_, so the rows must change between the two calls, neither before the first
    // nor after the second.
    void rowsInserting(int first, int count) override { w_.model_->beginInsert(first, count); }
    void rowsInserted() override { w_.model_->endInsert(); }
    void rowsRemoving(int first, int count) override {
        // A highlight trimmed away moves to the window's edge; the rows
        // shown stay where they are.
        autoScroll_ = w_.view_->hasAutoScroll();
        w_.view_->setAutoScroll(false);
        w_.model_->beginRemove(first, count);
    }
    void rowsRemoved() override {
        w_.model_->endRemove();
        // Puts back the setting found by rowsRemoving() rather than a plain true, so a table set
        // up without automatic scrolling stays that way.
        w_.view_->setAutoScroll(autoScroll_);
    }
    void rowsResetting() override { w_.model_->beginReset(); }
    void rowsReset() override { w_.model_->endReset(); }
    // The value of the table's own scroll bar is a row number because the table scrolls per item.
    // With scrolling per pixel, topRow() and setTopRow() would take pixels for rows.
    int topRow() const override { return w_.view_->verticalScrollBar()->value(); }
    void setTopRow(int row) override {
        // The table lays its rows out lazily; its scroll range must already
        // count the rows just added, or the value would be cut to the old
        // one.
        w_.view_->doItemsLayout();
        // A negative row goes to the top; a row too far down is cut by the scroll bar to its own
        // maximum, which is why the layout above has to come first.
        w_.view_->verticalScrollBar()->setValue(std::max(0, row));
    }
    int currentRow() const override {
        // -1 stands for no highlight, and the window's methods test for it before they act on a
        // record.
        const QModelIndex i = w_.view_->currentIndex();
        return i.isValid() ? i.row() : -1;
    }
    void setCurrentRow(int row) override {
        // A row that is not held is ignored and the highlight stays as it was. Otherwise the row
        // becomes both current and selected: the window drops a current row that has no selection,
        // so the two must go together.
        if (row < 0 || row >= w_.rows_->rowCount()) return;
        const QModelIndex i = w_.model_->index(row, 0);
        w_.view_->setCurrentIndex(i);
        w_.view_->selectRow(row);
        w_.view_->scrollTo(i);
    }
    int pageRows() const override {
        // Counts whole rows: a viewport 205 pixels high with rows of 20 gives 10. The lower bounds
        // keep the division from meeting a zero height and the page from being 0 while the table
        // has no size yet.
        const int h = w_.view_->viewport()->height();
        const int rh = std::max(1, w_.view_->verticalHeader()->defaultSectionSize());
        return std::max(1, h / rh);
    }

private:
    ListWindow& w_;
    bool autoScroll_ = true;
};

// Group headers over neighbouring columns ("Подлежит" over three columns),
// drawn in a strip above the header, following the sections' widths.
class GroupHeader final : public QWidget {
public:
    GroupHeader(QTableView* view, const ListSpec& spec, QWidget* parent)
        : QWidget(parent), view_(view), spec_(spec) {
        setObjectName(QStringLiteral("groupHeader"));
        setFixedHeight(fontMetrics().height() + 6);
        // The strip keeps no positions of its own; it asks the header for them at each painting.
        // Both signals therefore just ask for a repaint, without which the boxes would stay behind
        // when a column is widened or the table is scrolled sideways.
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
            // Finds the run of neighbouring columns i to j with the same group. For the groups "",
            // "A", "A", "B" it draws nothing over column 0, one box over columns 1 and 2 and one
            // over column 3. Equal groups that do not touch get a box each.
            const QString g = spec_.columns[i].group;
            std::size_t j = i;
            while (j + 1 < spec_.columns.size() && spec_.columns[j + 1].group == g) ++j;
            if (!g.isEmpty()) {
                const int x0 = h->sectionViewportPosition(int(i)) + shift;
                const int x1 = h->sectionViewportPosition(int(j)) + h->sectionSize(int(j)) + shift;
                // drawRect() outlines one pixel more than the width and height it is given, hence
                // the 1 taken off both: columns from 0 to 100 give a width of 99 and an outline on
                // pixels 0 to 99.
                const QRect r(x0, 0, x1 - x0 - 1, height() - 1);
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, g);
            }
            i = j + 1;
        }
    }

private:
    QTableView* view_;
    // Refers into the description that the list window holds through spec_; the strip has no share
    // in it of its own.
    const ListSpec& spec_;
};

// --- the window --------------------------------------------------------------

ListWindow::ListWindow(std::shared_ptr<const ListSpec> spec, ContextPtr context, Request request,
                       CallResultPtr result, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), context_(std::move(context)), request_(request),
      result_(result ? std::move(result) : std::make_shared<CallResult>()),
      source_(&recordSource(*context_, spec_->file)) {
    requireValidSpec(*spec_);
    setObjectName(spec_->procedure);
    setFont(dialogFont());
    setWindowTitle(spec_->title);
    // Paired with the close() in the destructor, so the file is in use for as long as the window
    // exists. onStart comes after it and before any order, control or row is set up.
    source_->open();
    if (spec_->onStart) spec_->onStart(*context_);
    sorts_ = spec_->sortTabs;
    // A list described without sort tabs gets one made of its own key and locator. The rest of the
    // code can then count on at least one entry: front(), activeSort() and the page at index 0
    // rely on it.
    if (sorts_.empty()) sorts_.push_back({spec_->tabCaption, spec_->key, spec_->locatorField, spec_->locatorPrompt});

    auto* outer = new QVBoxLayout(this);
    if (spec_->embedded) outer->setContentsMargins(0, 0, 0, 0);
    else outer->setContentsMargins(dluToPixelsX(3), dluToPixelsY(3), dluToPixelsX(3), dluToPixelsY(3));
    tabs_ = new QTabWidget(this);
    // One body for all sort tabs: it moves to the page of the tab in force.
    body_ = new QWidget(this);
    QWidget* page = body_;
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    // Just these two kinds show what has been typed. For the others both labels stay null, which
    // is why showLocatorText() and setSortTab() test them.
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
    // Tab leaves the table for the next control instead of walking through the cells.
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->horizontalHeader()->setHighlightSections(false);
    // The last column takes the room that is left.
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setStatusTip(spec_->statusText);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Must come after setModel(): columnWidth() asks the header how wide its text is, and the
    // header has that text from the model.
    for (std::size_t i = 0; i < spec_->columns.size(); ++i) view_->setColumnWidth(int(i), columnWidth(int(i)));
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
    // Kept as a member because the list's own rules may put something beside the table. The table
    // with its scroll bar is item 0; sizeHint() adds the width of whatever follows.
    listRow_ = new QHBoxLayout;
    auto* table = new QHBoxLayout;
    table->setSpacing(0);
    table->addWidget(view_, 1);
    table->addWidget(scroll_);
    listRow_->addLayout(table, 1);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Shown moves this bar itself while rows come and go; without the test such a move would
        // begin another read in the middle of the first. change() runs for any other value, even
        // when nothing is read, so that the outer bar follows the table.
        if (adjusting_) return;
        // Scrolled to the top of the window: the rows before it come in.
        change([this, value] {
            if (value == 0 && !rows_->atStart() && rows_->rowCount() > 0) rows_->readBefore(64);
        });
    });
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() {
        if (!adjusting_) syncScrollBar();
    });
    connect(scroll_, &QScrollBar::actionTriggered, this, &ListWindow::scrollAction);
    connect(scroll_, &QScrollBar::sliderReleased, this, [this]() {
        // Lowered first, since syncScrollBar() does nothing while dragging_ is set. The thumb then
        // settles at the place the rows have really reached.
        dragging_ = false;
        syncScrollBar();
    });
    inner->addLayout(listRow_, 1);
    // Keys come to eventFilter() before the table sees them, so Enter, Home, End and typed text
    // can act on the whole list rather than on the rows the table holds.
    view_->installEventFilter(this);
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        if (request_ == Request::Select) pickRecord();
        else changeRecord();
    });
    connect(view_, &QWidget::customContextMenuRequested, this, &ListWindow::showMenu);
    // Connected after setModel(), which gives the table a new selection model; a connection made
    // to an earlier one would hear nothing. The signal sent on is what makes the lists that follow
    // this one read their rows again.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this]() {
        updateButtons();
        emit currentRecordChanged();
    });
    // The highlight is the current row: a click beside the rows, which
    // takes the highlight away, leaves no row to act on.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        if (!view_->selectionModel()->hasSelection() && view_->currentIndex().isValid())
            view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    });

    // The buttons in one row when the list is wide enough for them, else
    // two to a row, so that a narrow list keeps its width.
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(dluToPixelsX(2));
    buttons->setVerticalSpacing(dluToPixelsY(2));
    select_ = new QPushButton(QStringLiteral("&Выбрать"), page);
    add_ = new QPushButton(spec_->addCaption, page);
    change_ = new QPushButton(spec_->changeCaption, page);
    delete_ = new QPushButton(spec_->deleteCaption, page);
    select_->setVisible(request_ == Request::Select);
    std::vector<QPushButton*> shown;
    if (request_ == Request::Select) shown.push_back(select_);
    for (QPushButton* b : {add_, change_, delete_}) {
        if (spec_->editable) shown.push_back(b);
        else b->setVisible(false);
    }
    for (const auto& [caption, action] : spec_->buttons) {
        auto* b = new QPushButton(caption, page);
        b->setAutoDefault(false);
        // Points into the description, which is constant and held by spec_, so the address stays
        // good as long as the window lives. busy_ is tested at the click because updateButtons()
        // does not disable these buttons.
        const auto* act = &action;
        connect(b, &QPushButton::clicked, this, [this, act]() {
            if (!busy_) (*act)(*this);
        });
        extra_.push_back(b);
        shown.push_back(b);
    }
    // An embedded list gets no button of its own for this, so updateButtons() has to test export_;
    // the context menu offers the export all the same.
    if (!spec_->embedded) {
        export_ = new QPushButton(QStringLiteral("Экспорт"), page);
        export_->setObjectName(QStringLiteral("exportButton"));
        export_->setAutoDefault(false);
        connect(export_, &QPushButton::clicked, this, &ListWindow::exportRows);
        shown.push_back(export_);
    }
    int needed = 0;
    for (QPushButton* b : shown) needed += b->sizeHint().width() + dluToPixelsX(2);
    // Five buttons that do not fit side by side go two to a row, into cells (0,0), (0,1), (1,0),
    // (1,1) and (2,0). With no buttons to show perRow can be 0, but then the loop that divides by
    // it does not run.
    const int perRow = needed <= dluToPixelsX(spec_->sizeDlu.width() - 14) ? int(shown.size()) : 2;
    for (QPushButton* b : {select_, add_, change_, delete_}) b->setAutoDefault(false);
    for (std::size_t i = 0; i < shown.size(); ++i)
        buttons->addWidget(shown[i], int(i) / perRow, int(i) % perRow);
    // The empty column after the last button takes the spare width, so the buttons stay together
    // on the left instead of spreading out.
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
    // Connected once the pages are in place, because adding the first page already makes the tab
    // widget report a change of tab, at a time when there are no rows to reread.
    connect(tabs_, &QTabWidget::currentChanged, this, &ListWindow::setSortTab);
    // Embedded or without a sheet of its own, a list of one order stands
    // on its window as it is.
    if (sorts_.size() == 1 && (spec_->embedded || !spec_->tabSheet)) {
        tabs_->tabBar()->hide();
        tabs_->setDocumentMode(true);
        tabs_->widget(0)->layout()->setContentsMargins(0, 0, 0, 0);
    }

    if (!spec_->dependents.empty()) {
        // The lists that follow this one, side by side on a tab of their own.
        auto* sheet = new QTabWidget(this);
        sheet->setObjectName(QStringLiteral("dependents"));
        sheet->tabBar()->setFocusPolicy(Qt::NoFocus);
        auto* holder = new QWidget(sheet);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(dluToPixelsX(3), dluToPixelsY(3), dluToPixelsX(3), dluToPixelsY(3));
        std::vector<ListWindow*> chain{this};
        for (const auto& d : spec_->dependents) {
            auto* list = new ListWindow(d, context_, Request::None, nullptr, holder);
            // The lists share the width in proportion to their described widths: 100 and 200 units
            // get one third and two thirds. The lower bound of 1 gives a share even to a list
            // described without a width.
            row->addWidget(list, std::max(1, d->sizeDlu.width()));
            // It follows the nearest list before it over the file of its
            // range's parent field.
            if (d->range && !d->range->parentField.empty()) {
                // Searched from the end, so a list may hang on another dependent and not just on
                // the main one. With A and B already placed, a third list tries B, then A, then
                // this window, and follows the first whose layout knows the parent field. If none
                // does, it follows nothing.
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    if ((*it)->source().layout().resolve(d->range->parentField)) {
                        list->follow(*it);
                        break;
                    }
            }
            chain.push_back(list);
            dependents_.push_back(list);
        }
        sheet->addTab(holder, spec_->dependentsCaption);
        outer->addWidget(sheet, 1);
    }

    close_ = new QPushButton(QStringLiteral("Закрыть"), this);
    close_->setAutoDefault(false);
    if (spec_->embedded) {
        close_->setVisible(false);
    } else {
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(close_);
        outer->addLayout(bottom);
    }

    connect(select_, &QPushButton::clicked, this, &ListWindow::pickRecord);
    connect(add_, &QPushButton::clicked, this, &ListWindow::addRecord);
    connect(change_, &QPushButton::clicked, this, &ListWindow::changeRecord);
    connect(delete_, &QPushButton::clicked, this, &ListWindow::deleteRecord);
    connect(close_, &QPushButton::clicked, this, &ListWindow::closeList);

    // Typing goes to the list (its locator) as soon as the window is active.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view_);
    // The order of these steps matters: rows_ takes the host by reference, so shown_ must exist
    // first; openView() gives rows_ its order and filter; reread() fills it; and onOpen finds a
    // list that already has its rows and highlight.
    shown_ = std::make_unique<Shown>(*this);
    rows_ = std::make_unique<RowWindow>(source_->layout(), rowColumns(spec_->columns), spec_->range, spec_->locator,
                                        *shown_);
    // Set before the first read, so that it is in place when the first cells are made.
    if (spec_->cellShown) rows_->setCellShown(spec_->cellShown);
    openView();
    reread();
    if (spec_->onOpen) spec_->onOpen(*this);
}

// Runs f with adjusting_ raised and brings the buttons and the scroll bar in line once, after it.
// The flag goes back to its former value, not to false, so a change() inside another leaves it
// raised until the outer one ends; it is also put back when f throws.
void ListWindow::change(const std::function<void()>& f) {
    const bool had = currentRow() >= 0;
    {
        QScopedValueRollback<bool> guard(adjusting_, true);
        f();
    }
    updateButtons();
    syncScrollBar();
    // A change that leaves no row (a search text nothing begins with) moves
    // no highlight, so the table says nothing: what follows the highlighted
    // record (a photograph, a button text) must still learn there is none.
    if (had && currentRow() < 0) emit currentRecordChanged();
}

// Hands the row window the view, key and locator field of the sort tab in force. Both callers
// follow it with reread(), which brings in the rows.
void ListWindow::openView() {
    const SortTab& sort = activeSort();
    const int key = source_->keyNumber(sort.key);
    // A malformed filter is reported by the file layer and ignored.
    rows_->setView(source_->view(key, spec_->filter, spec_->bindFilter), key, source_->keyFields(key), sort.locatorField);
}

const SortTab& ListWindow::activeSort() const { return sorts_.at(std::size_t(sortTab_)); }

// Reached from a click on a tab and from Ctrl+PageDown and Ctrl+PageUp. On the second way
// setCurrentIndex() comes back here through currentChanged; sortTab_ already holds the new index
// by then, so that inner call ends at the first test. Setting sortTab_ later would run the whole
// change twice.
void ListWindow::setSortTab(int index) {
    if (index < 0 || index >= int(sorts_.size()) || index == sortTab_) return;
    sortTab_ = index;
    if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
    tabs_->widget(index)->layout()->addWidget(body_);
    // Moving to another page gives the body a new parent, and Qt hides a widget when its parent
    // changes; without this the page would be empty.
    body_->show();
    // The new order starts unrestricted.
    if (locatorText_ != nullptr) locatorText_->clear();
    if (locatorPrompt_ != nullptr) locatorPrompt_->setText(activeSort().locatorPrompt);
    // Noted before the view is exchanged, so that the same record can be highlighted in the new
    // order; row 0 is the fallback when it is not found there.
    const RecordPos keep = currentPosition();
    openView();
    reread(keep, 0);
    view_->setFocus(Qt::OtherFocusReason);
}

// Null when no row is highlighted. The pointer leads into a row held by the row window and is good
// only until the rows next change, so use it at once or copy what it points to.
const std::vector<uint8_t>* ListWindow::currentImage() const {
    const int r = currentRow();
    return r >= 0 && r < rowCount() ? &rows_->row(r).record.image : nullptr;
}

ListWindow::~ListWindow() {
    // A window that goes away without finish() still leaves an answer: Cancelled. result_ can be
    // written without a test because the constructor makes one when the caller gives none.
    if (!finished_) result_->response = Response::Cancelled;
    source_->close();
}

QSize ListWindow::sizeHint() const {
    // The description's size, wider where the columns need more to be
    // seen whole beside the scroll bar.
    QSize size = dluToPixels(spec_->sizeDlu);
    // The frame on both sides and the outer scroll bar, to which the columns are added below. The
    // table's own bar is switched off and takes no room.
    int columns = 2 * view_->frameWidth() + scroll_->sizeHint().width();
    for (int i = 0; i < int(spec_->columns.size()); ++i) columns += columnWidth(i);
    // What the list's own rules put beside it (a photograph) takes its room.
    for (int i = 1; i < listRow_->count(); ++i)
        if (QWidget* w = listRow_->itemAt(i)->widget(); w && !w->isHidden())
            columns += std::max(w->minimumWidth(), w->sizeHint().width()) + listRow_->spacing();
    if (layout()) size = size.expandedTo(layout()->minimumSize());
    // The window's margins and the tab sheet's around the list.
    const int margins = spec_->embedded ? 0 : 4 * dluToPixelsX(3) + 4;
    // The margins are four times 3 units, left and right of the window and left and right of the
    // page, as the constructor sets them. A described width of 300 pixels with columns of 340 and
    // margins of 20 gives 360; with columns of 250 it stays 300.
    size.setWidth(std::max(size.width(), columns + margins));
    return size;
}

// Counts the rows held now, not the records of the list: more can come in below until atEnd() and
// above until atStart().
int ListWindow::rowCount() const { return rows_->rowCount(); }

int ListWindow::allRows() {
    change([this] { rows_->allRows(); });
    return rowCount();
}

QString ListWindow::cellText(int row, int column) const {
    // A row or column outside what is held gives an empty text. Row numbers are places among the
    // rows held, so the same number can mean another record once rows have come in above.
    if (row < 0 || row >= rowCount()) return {};
    const auto& cells = rows_->row(row).cells;
    return column >= 0 && column < int(cells.size()) ? fromCp1251(cells[std::size_t(column)]) : QString();
}

int ListWindow::currentRow() const { return shown_->currentRow(); }

RecordPos ListWindow::currentPosition() const { return rows_->currentPosition(); }

void ListWindow::setCurrentRow(int row) {
    // Inside change() because scrolling to the row moves the table's bar; reaching its top would
    // otherwise begin a read of the rows before.
    change([this, row] { shown_->setCurrentRow(row); });
}

// Reads the rows again and looks for the record at pos to highlight it. fallbackRow says which row
// to take instead; callForm() passes the row the highlight stood on, so it stays near its old
// place.
void ListWindow::reread(RecordPos pos, int fallbackRow) {
    change([this, pos, fallbackRow] { rows_->reread(pos, fallbackRow); });
    // Without a row to highlight no highlight moved; the lists that follow
    // this one must still see that there is none.
    if (currentRow() < 0) emit currentRecordChanged();
}

void ListWindow::goToStart() {
    change([this] { rows_->goToStart(); });
}

void ListWindow::goToEnd() {
    change([this] { rows_->goToEnd(); });
}

void ListWindow::goToFraction(double fraction) {
    change([this, fraction] { rows_->goToFraction(fraction); });
}

int ListWindow::pageRows() const { return shown_->pageRows(); }

void ListWindow::syncScrollBar() {
    // Left alone during a drag, or setting the value would pull the thumb away from the mouse.
    if (scroll_ == nullptr || dragging_) return;
    const RowWindow::ScrollPlace place = rows_->scrollPlace();
    QSignalBlocker block(scroll_);
    // The row window counts in 64 bits and the bar in int, so a larger maximum or value is cut to
    // INT32_MAX. The range goes first because setValue() cuts its argument to the range in force.
    scroll_->setRange(0, int(std::min<int64_t>(place.maximum, INT32_MAX)));
    scroll_->setPageStep(place.page);
    scroll_->setSingleStep(1);
    scroll_->setValue(int(std::min<int64_t>(place.value, INT32_MAX)));
}

// Turns what the clerk does to the outer bar into moves of the rows. Qt reports an action after
// sliderPosition() has moved but before value() follows. The closing syncScrollBar() then sets the
// bar to the place the rows really reached, for instance when the list ended sooner than the step.
void ListWindow::scrollAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: change([this] { rows_->scrollRows(1); }); break;
        case QAbstractSlider::SliderSingleStepSub: change([this] { rows_->scrollRows(-1); }); break;
        case QAbstractSlider::SliderPageStepAdd: change([this] { rows_->scrollRows(pageRows()); }); break;
        case QAbstractSlider::SliderPageStepSub: change([this] { rows_->scrollRows(-pageRows()); }); break;
        case QAbstractSlider::SliderToMinimum: goToStart(); break;
        case QAbstractSlider::SliderToMaximum: goToEnd(); break;
        case QAbstractSlider::SliderMove:
            if (scroll_->isSliderDown()) {
                // Dragging: the list follows the thumb, the thumb the mouse.
                dragging_ = true;
                // A maximum of 0 leaves nothing to divide by and means the start. Otherwise the
                // thumb at 50 of 200 asks for the place a quarter of the way through the list.
                const int max = scroll_->maximum();
                goToFraction(max > 0 ? double(scroll_->sliderPosition()) / max : 0.0);
                return;
            } else {
                // A move without the thumb held, as by the mouse wheel: value() is still the old
                // place, so going from 100 to 103 scrolls the list by 3 rows.
                const int delta = scroll_->sliderPosition() - scroll_->value();
                change([this, delta] { rows_->scrollRows(delta); });
            }
            break;
        default: break;
    }
    syncScrollBar();
}

void ListWindow::updateButtons() {
    // Only a highlighted row can be changed, deleted or picked.
    const bool highlighted = currentRow() >= 0;
    // The form is needed even to delete, since callForm() hands its description on for all three
    // requests. Adding asks for no highlighted row, so an empty list can take its first record.
    const bool hasForm = spec_->form != nullptr && spec_->editable;
    select_->setEnabled(highlighted && request_ == Request::Select);
    add_->setEnabled(hasForm && !busy_);
    change_->setEnabled(highlighted && hasForm && !busy_);
    delete_->setEnabled(highlighted && hasForm && !busy_);
    if (export_ != nullptr) export_->setEnabled(!busy_);
}

// The widest of three: the described width, the room for a full value and the header with its
// text. A number with digits() 8 and places() 2 is measured as nine zeros, the ninth for the
// decimal point; other pictures besides dates add nothing, and the description decides.
int ListWindow::columnWidth(int i) const {
    const ColumnSpec& c = spec_->columns.at(std::size_t(i));
    const QFontMetrics fm = view_->fontMetrics();
    // The cell's text margins on both sides, and a pixel of the grid.
    const int margins = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) + 1;
    int chars = 0;
    switch (c.picture.kind()) {
        case Picture::Kind::Number:
            chars = fm.horizontalAdvance(QString(c.picture.digits() + (c.picture.places() > 0 ? 1 : 0), QLatin1Char('0')));
            break;
        case Picture::Kind::Date: chars = fm.horizontalAdvance(QStringLiteral("00.00.0000")); break;
        default: break;
    }
    const int header = view_->horizontalHeader()->sectionSizeHint(i);
    return std::max({dluToPixelsX(c.widthDlu), chars + margins, header});
}

void ListWindow::follow(ListWindow* parent) {
    if (parent == nullptr || !spec_->range) return;
    // Watched rather than held: when the parent is destroyed first, p becomes null and the range
    // value an empty text.
    QPointer<ListWindow> p(parent);
    const std::string field = spec_->range->parentField;
    // The value is worked out when it is asked for, so a reread uses the record the parent has
    // highlighted at that moment. Each change of the parent's highlight rereads this list, whose
    // own currentRecordChanged passes the news to the lists that follow it.
    rows_->setRangeValue([p, field]() { return p ? p->highlightedText(field) : std::string(); });
    connect(parent, &ListWindow::currentRecordChanged, this, [this]() { reread(); });
    reread();
}

std::string ListWindow::highlightedText(std::string_view field) const {
    // The row as it was read: the file's record buffer stays as it is.
    if (!rows_) return {};  // still being built
    const std::vector<uint8_t>* image = currentImage();
    const dict::FileLayout& layout = source_->layout();
    // An image shorter than a record would make fieldText() read past its end; it counts as no
    // row. The empty text also tells a list that follows this one that there is no parent record.
    if (image == nullptr || image->size() < layout.recordSize) return {};
    return std::string(trimRight(dict::fieldText(layout, image->data(), field)));
}

// The common path of adding, changing and deleting. For a change or delete the record is read into
// the buffer first; then the form runs with busy_ raised, and its answer, which may come much
// later, lowers busy_, chooses the record to highlight and rereads the rows.
void ListWindow::callForm(Request request) {
    if (!spec_->form || !spec_->editable || busy_) return;
    const int row = currentRow();
    if (request != Request::Insert && row < 0) return;
    // After a delete the highlight goes to the row below (the last row: the
    // one above), found again by its record, wherever it is in the list.
    // Found before the record is read for the form: reading moves the buffer.
    RecordPos neighbour = 0;
    if (request == Request::Delete) {
        // The highlight is on the last row held but the list goes on: the row below has to come in
        // before it can be the neighbour. Reading may shift the row numbers, so the current row is
        // asked for again afterwards.
        if (row + 1 >= rowCount() && !rows_->atEnd()) change([this] { rows_->readMore(16); });
        const int r = currentRow();
        // With rows 0 to 9 held and the highlight on 4, the neighbour is row 5; on 9, the end of
        // the list, it is row 8. When the one row left is deleted, neighbour stays 0 and names no
        // record.
        if (r + 1 < rowCount()) neighbour = rows_->row(r + 1).pos;
        else if (r > 0) neighbour = rows_->row(r - 1).pos;
    }
    if (request != Request::Insert) {
        // A record another station has deleted meanwhile: the file layer
        // says so and the highlight stays where it was.
        if (source_->fetchListed(currentPosition()) != dict::Level::Benign) return;
    }
    // Raised after the last early return, because from here on just the callback lowers it: until
    // the form answers, the list opens no second form and its keys do not act.
    busy_ = true;
    updateButtons();
    QPointer<ListWindow> self(this);
    const RecordPos before = currentPosition();
    // A new record of a list limited to one parent belongs to that parent.
    Presets presets;
    if (spec_->range && request == Request::Insert) presets.push_back({spec_->range->field, rows_->rangeValue()});
    ui::callForm(
        this, spec_->form, request,
        [self, request, row, before, neighbour](Response r) {
            // The list can be destroyed while the form is open; there is nothing left to refresh
            // then.
            if (self == nullptr) return;
            self->busy_ = false;
            RecordPos highlight = before;
            // After a completed insert or change the buffer stands on the record the form saved,
            // so that one is highlighted, wherever its new values put it in the order. A cancelled
            // form goes back to the record highlighted before.
            if (r == Response::Completed && request != Request::Delete) highlight = self->source_->position();
            if (request == Request::Delete && r == Response::Completed) highlight = neighbour;
            if (self->spec_->afterForm) {
                // The rule may close and destroy this very list, hence the second test of self
                // right after it.
                self->spec_->afterForm(*self, request, r);
                if (self == nullptr) return;
            }
            // An insert into an empty list began with row -1, which is raised to 0 so that the
            // fallback names a real place.
            self->reread(highlight, std::max(row, 0));
            self->view_->setFocus(Qt::OtherFocusReason);
        },
        std::move(presets));
}

void ListWindow::addRecord() { callForm(Request::Insert); }

void ListWindow::changeRecord() { callForm(Request::Change); }

void ListWindow::deleteRecord() { callForm(Request::Delete); }

// The record is read into the buffer before onPicked runs and before the window closes, so both
// the rule and the caller's answer find the picked record there. If it can no longer be read, the
// list stays open.
void ListWindow::pickRecord() {
    if (request_ != Request::Select || currentRow() < 0) return;
    if (source_->fetchListed(currentPosition()) != dict::Level::Benign) return;
    if (spec_->onPicked) spec_->onPicked(*this);
    finish(Response::Completed);
}

void ListWindow::closeList() { finish(Response::Cancelled); }

void ListWindow::exportRows() {
    if (busy_) return;
    const QString xlsx = QStringLiteral("Книга XLSX (*.xlsx)");
    const QString csv = QStringLiteral("Текст CSV (*.csv)");
    QString name = spec_->title;
    // Characters that Windows refuses in file names become underscores: a title "A/B" is offered
    // as "A_B.xlsx".
    for (QChar& c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    auto* dialog = new QFileDialog(this, QStringLiteral("Экспорт списка"),
                                   QDir::current().filePath(name + QStringLiteral(".xlsx")), xlsx + QStringLiteral(";;") + csv);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDefaultSuffix(QStringLiteral("xlsx"));
    // Choosing the other file type also changes the name already entered: "list.xlsx" becomes
    // "list.csv", and of "a.b.xlsx" just the last ending goes, giving "a.b.csv". This matters
    // because exportTo() picks the format by the ending of the path.
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, csv](const QString& filter) {
        const QString suffix = filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
        dialog->setDefaultSuffix(suffix);
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo f(chosen.front());
            if (!f.fileName().isEmpty()) dialog->selectFile(f.completeBaseName() + QLatin1Char('.') + suffix);
        }
    });
    QPointer<ListWindow> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->exportTo(path);
    });
    // Returns at once; the file is written later, from fileSelected, and the dialog deletes itself
    // on closing.
    dialog->open();
}

// Describes the list as a query of its own, with the order, search text and range now in force,
// instead of handing over the rows held, which may be just a part of it. False means that the file
// was not written and a message is on the screen.
bool ListWindow::exportTo(const QString& path) {
    exporting::ListQuery q;
    q.layout = &source_->layout();
    const SortTab& sort = activeSort();
    q.key = source_->keyNumber(sort.key);
    q.view = source_->view(q.key, spec_->filter);
    q.keyFields = source_->keyFields(q.key);
    q.locatorField = sort.locatorField;
    q.locator = spec_->locator;
    q.searchText = rows_->locator().text();
    q.range = spec_->range;
    if (q.range) {
        // Takes the range value once, so the query no longer depends on the list this one follows
        // or on where its highlight moves.
        const std::string value = rows_->rangeValue();
        q.range->value = [value]() { return value; };
    }
    std::vector<exporting::ListColumn> columns;
    // Widths are passed on in characters: a column of 140 pixels at 7 pixels a character gives 20.
    // The lower bound keeps the division from meeting a zero.
    const int perChar = std::max(1, view_->fontMetrics().averageCharWidth());
    for (std::size_t i = 0; i < spec_->columns.size(); ++i) {
        const ColumnSpec& c = spec_->columns[i];
        QString header = c.header;
        // The "&" that marks a shortcut letter has no meaning in a file. There is no strip of
        // groups there either, so the group is put before the heading: group "A" over "&B" gives
        // "A B". simplified() turns line breaks into blanks.
        header.remove(QLatin1Char('&'));
        if (!c.group.isEmpty()) header = c.group + QLatin1Char(' ') + header;
        columns.push_back({{c.field, c.picture}, header.simplified().toStdString(),
                           double(columnWidth(int(i))) / perChar, bool(c.align & Qt::AlignRight)});
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const exporting::Table table = exporting::readListTable(std::move(q), columns, spec_->title.toStdString());
    std::string error;
    const std::string file = QFile::encodeName(path).toStdString();
    // The ending decides, in capitals or not: "list.CSV" is written as text, and a path with any
    // other ending as a workbook.
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const bool ok = csv ? exporting::writeCsv(table, file, &error) : exporting::writeXlsx(table, file, &error);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Экспорт"),
                                    QString::fromStdString(error), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("exportError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Does not wait for the clerk: exportTo() returns false while the message is still open,
        // and the box deletes itself when closed.
        box->open();
    }
    return ok;
}

// Ends the list once; a later call changes nothing, so the first answer stands. The response is
// stored before finished() is sent and before the window closes, because callList() reads it from
// result_ when the window has gone.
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

void ListWindow::showLocatorText() {
    if (locatorText_ != nullptr) locatorText_->setText(fromCp1251(rows_->locator().text()));
}

void ListWindow::typeLocator(const QString& ch) {
    if (rows_->locator().kind() == LocatorKind::None) return;
    // The locator works on single bytes of code page 1251, so the text is converted first and fed
    // in byte by byte. One change() around them all refreshes the buttons and the scroll bar once,
    // however long the text is.
    change([this, ch] {
        for (char c : toCp1251(ch)) rows_->type(c);
    });
    showLocatorText();
}

void ListWindow::backspaceLocator() {
    change([this] { rows_->backspace(); });
    showLocatorText();
}

void ListWindow::showMenu(const QPoint& at) {
    // The entries for records take their text and state from the buttons, so updateButtons() alone
    // decides what is allowed; a list that cannot be edited shows those entries greyed. popup()
    // returns at once and the menu deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (request_ == Request::Select)
        menu->addAction(select_->text(), this, &ListWindow::pickRecord)->setEnabled(select_->isEnabled());
    menu->addAction(add_->text(), this, &ListWindow::addRecord)->setEnabled(add_->isEnabled());
    menu->addAction(change_->text(), this, &ListWindow::changeRecord)->setEnabled(change_->isEnabled());
    menu->addAction(delete_->text(), this, &ListWindow::deleteRecord)->setEnabled(delete_->isEnabled());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Экспорт..."), this, &ListWindow::exportRows)->setEnabled(!busy_);
    menu->popup(view_->viewport()->mapToGlobal(at));
}

// Returning true keeps a key from the table. The cases that break let it go on to the test for
// typed text at the end and from there to the table. While busy_ is set no key is handled here.
bool ListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress && !busy_) {
        auto* k = static_cast<QKeyEvent*>(event);
        const int page = pageRows();
        // Ctrl+PageDown and Ctrl+PageUp turn the sort tabs, as in a form;
        // the tab bar itself takes no focus.
        if ((k->key() == Qt::Key_PageDown || k->key() == Qt::Key_PageUp) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            const int n = int(sorts_.size());
            // Goes round in both directions: of 3 tabs, PageDown on tab 2 gives (2 + 1) % 3 = 0
            // and PageUp on tab 0 gives (0 + 2) % 3 = 2. Adding n - 1 instead of taking 1 off
            // avoids a negative remainder. With one tab the key is still kept from the table.
            if (n > 1) setSortTab((sortTab_ + (k->key() == Qt::Key_PageDown ? 1 : n - 1)) % n);
            return true;
        }
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // In a list opened for picking, Enter picks and Ctrl+Enter opens the form to
                // change the record; in other lists both open the form.
                if (request_ == Request::Select && !(k->modifiers() & Qt::ControlModifier)) pickRecord();
                else changeRecord();
                return true;
            case Qt::Key_Insert:
                addRecord();
                return true;
            case Qt::Key_Escape:
                closeList();
                return true;
            case Qt::Key_Delete:
                // The key is used up even when nothing can be deleted, so it does not go on to the
                // table.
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
                if (currentRow() <= 0 && !rows_->atStart()) change([this] { rows_->readBefore(64); });
                break;
            case Qt::Key_PageUp:
                // With a page of 20 and the highlight on row 15 the table would stop at row 0,
                // short of a full page. 64 rows are read first to give it room; from a page of 33
                // rows on, two pages are read instead.
                if (currentRow() <= page && !rows_->atStart())
                    change([this, page] { rows_->readBefore(std::max(64, 2 * page)); });
                break;
            case Qt::Key_Down:
                if (currentRow() >= rowCount() - 1 && !rows_->atEnd()) change([this] { rows_->readMore(64); });
                break;
            case Qt::Key_PageDown:
                // The same for the way down: with 100 rows held and a page of 20, the read starts
                // once the highlight is on row 79 or below.
                if (currentRow() + page >= rowCount() - 1 && !rows_->atEnd())
                    change([this, page] { rows_->readMore(std::max(64, 2 * page)); });
                break;
            default:
                break;
        }
        const QString text = k->text();
        // Keys without printable text, such as the arrows, and those pressed with Ctrl or Alt go
        // on to the table, as does all typing when the list has no locator.
        if (!text.isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            text.at(0).isPrint() && rows_->locator().kind() != LocatorKind::None) {
            typeLocator(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A list just for picking gets no create, one just for the menu gets no call, and any other value
// gets both. create opens the list with no request; call passes on the request and the result
// object through which the answer returns. Both closures share the description and so keep it
// alive.
ProcedureInfo listProcedure(std::shared_ptr<const ListSpec> spec, ListCalls calls) {
    ProcedureInfo info;
    if (calls != ListCalls::ToPick)
        info.create = [spec](const ContextPtr& context) { return createList(spec, context); };
    if (calls != ListCalls::FromMenu)
        info.call = [spec](const ContextPtr& context, Request request, const CallResultPtr& result) -> QWidget* {
            return new ListWindow(spec, context, request, result);
        };
    return info;
}

QWidget* createList(std::shared_ptr<const ListSpec> spec, const ContextPtr& context) {
    if (!requireValidSpec(*spec)) return nullptr;
    return new ListWindow(std::move(spec), context, Request::None);
}

// Returns null when the list could not be opened; done has then already been called with
// Cancelled, before the return. Otherwise done runs when the window has closed, with the response
// that finish() or the destructor left in the shared result.
ListWindow* callList(QWidget* caller, std::shared_ptr<const ListSpec> spec, Request request,
                     ResponseCallback done) {
    ContextPtr context = contextOf(caller);
    if (!context || !requireValidSpec(*spec)) {
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    auto result = std::make_shared<CallResult>();
    // Copied before spec is moved into the new window, after which the pointer here is empty.
    const QString name = spec->procedure;
    auto* content = new ListWindow(std::move(spec), context, request, result);
    ProcedureWindow* w = callProcedureWindow(caller, name, content, [result, done]() {
        if (done) done(result->response);
    });
    if (w == nullptr) {
        // No window took the content over, so it is still owned here.
        delete content;
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    return content;
}

}  // namespace norvala::ui
