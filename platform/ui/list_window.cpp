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

#include <cmath>

#include "base/casefold.h"
#include "dictionary/field_access.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/message_box.h"

namespace norvala::ui {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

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
    listRow_ = new QHBoxLayout;
    listRow_->addWidget(view_, 1);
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
    const QModelIndex i = model_->index(row, 0);
    view_->setCurrentIndex(i);
    view_->selectRow(row);
    view_->scrollTo(i);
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

bool ListWindow::readMore(int count) {
    if (atEnd_ || !fileView_) return false;
    RecordSource& s = *source_;
    const dict::FileLayout& layout = s.layout();
    const std::string locField = locatorFieldLabel();
    const bool filtering = locator_.kind() == LocatorKind::Filter && !locator_.text().empty();
    const bool filterLeads = filtering && isKeyLead(locField);
    const std::string rangeValue = spec_->range ? trimmed(spec_->range->value()) : std::string();
    const bool rangeLeads = spec_->range && key_ > 0 && isKeyLead(spec_->range->field);

    files::View::Position pos = files::View::start();
    if (!started_) {
        started_ = true;
        fileView_->clearRange();
        if (rangeLeads || filterLeads) {
            // Start where the wanted records begin in key order.
            s.clearBuffer();
            if (rangeLeads) setFieldText(s, spec_->range->field, rangeValue);
            if (filterLeads && !rangeLeads) setFieldText(s, locField, locator_.text());
            std::vector<uint8_t> image = s.copyBuffer();
            if (rangeLeads) fileView_->setRangeValue(image, 1);
            else pos = files::View::atKeyValue(std::move(image));
        }
    } else if (!model_->rows.empty()) {
        pos = files::View::after(model_->rows.back().record);
    }

    std::vector<ListModel::Row> rows;
    while (int(rows.size()) < count && !atEnd_) {
        const std::size_t want = std::size_t(std::max(count, 16));
        std::vector<files::ViewRow> batch = fileView_->forward(pos, want);
        if (batch.size() < want) atEnd_ = true;
        if (batch.empty()) break;
        pos = files::View::after(batch.back());
        for (files::ViewRow& r : batch) {
            const uint8_t* rec = r.image.data();
            if (spec_->range && !rangeLeads &&
                !base::equalFolded(trimmed(dict::fieldText(layout, rec, spec_->range->field)), rangeValue))
                continue;
            std::string locText = dict::fieldText(layout, rec, locField);
            if (filtering && !locator_.accepts(locText)) {
                if (filterLeads && !rangeLeads) {
                    // In key order nothing further begins with the text.
                    atEnd_ = true;
                    break;
                }
                continue;
            }
            ListModel::Row row;
            row.pos = r.recno;
            row.locate = std::move(locText);
            for (const ColumnSpec& c : spec_->columns) row.cells.push_back(shownValue(c, layout, rec));
            row.record = std::move(r);
            rows.push_back(std::move(row));
        }
    }
    const bool any = !rows.empty();
    const bool wasEmpty = model_->rows.empty();
    model_->append(std::move(rows));
    if (wasEmpty && any && currentRow() < 0) setCurrentRow(0);
    updateButtons();
    return any;
}

void ListWindow::reread(RecordPos pos, int fallbackRow) {
    model_->clear();
    started_ = false;
    atEnd_ = false;
    readMore(64);
    int target = -1;
    for (;;) {
        for (int r = 0; pos > 0 && r < rowCount(); ++r)
            if (model_->rows[std::size_t(r)].pos == pos) {
                target = r;
                break;
            }
        if (target >= 0 || atEnd_) break;
        if (pos <= 0 && rowCount() > fallbackRow) break;
        if (!readMore(64)) break;
    }
    if (target < 0) target = std::min(fallbackRow, rowCount() - 1);
    if (target >= 0) setCurrentRow(target);
    updateButtons();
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
    ui::callForm(this, spec_->form, request, [self, request, row, before](Response r) {
        if (self == nullptr) return;
        self->busy_ = false;
        RecordPos highlight = before;
        if (r == Response::Completed && request != Request::Delete) highlight = self->source_->position();
        if (request == Request::Delete && r == Response::Completed) highlight = 0;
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
    int r = 0;
    for (;;) {
        for (; r < rowCount(); ++r)
            if (locator_.reaches(model_->rows[std::size_t(r)].locate)) {
                setCurrentRow(r);
                return;
            }
        if (!readMore(256)) break;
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
