#pragma once
// The generic list window: one file in the order of one key, optionally
// filtered and limited to a range, filled lazily as the user scrolls, with
// the buttons "&Выбрать" (only when the caller asked to pick), "&Добавить",
// "&Изменить", "&Удалить" and "Закрыть", the same actions in a popup menu,
// and a locator.
//
//   double click, Enter        change (pick when picking); Ctrl+Enter changes
//   Insert, Delete             add, delete
//   typed characters           the locator (step, entry or filtering)
//
// The list keeps a bounded window of rows around what it shows (at most
// kWindowRows, unless allRows() asked for all of them) and reads on
// forwards or backwards from the rows at its edges, so a list over a large
// file opens, jumps to its end (End, Ctrl+End, the scroll bar's bottom),
// pages back from there, follows an entry locator or highlights a record
// written by its form without reading the rows before it.
//
//   Home, Ctrl+Home, End, Ctrl+End   the first / last record of the list
//
// The scroll bar beside the list stands for the whole list. Where the
// window began at the start of the list the position is exact; after a
// jump it is an estimate: the key value's place between the first and the
// last key value of the list, over the number of entries in the key. A
// drag of the scroll bar positions the list at the key value interpolated
// at that place.
//
// Row numbers (rowCount, cellText, currentRow, setCurrentRow) count within
// the window.
//
// Change and delete are disabled while the list is empty. Add and change
// call the list's form with their request and read the list again when it
// returns, the highlight on the record written; delete deletes the
// highlighted record at once through the relation rules, without a question
// and without showing the form. "&Выбрать" leaves the highlighted record in
// the file's record buffer of the caller's context and ends with the
// response completed; "Закрыть" ends with cancelled.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/files/view.h"
#include "platform/ui/form_window.h"
#include "platform/ui/locators.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "platform/ui/request.h"

class QHBoxLayout;
class QScrollBar;
class QLabel;
class QPushButton;
class QTableView;
class QTabWidget;
class QMenu;

namespace norvala::ui {

struct ColumnSpec {
    QString header;
    std::string field;          // "PRO:STR", "KAR:OBRAZ[2]"
    int widthDlu = 80;
    Qt::Alignment align = Qt::AlignLeft;
    Picture picture = Picture::text();  // how the value is shown
    QString group;              // a group header over neighbouring columns
};

// Only records whose field equals the value (a text or number, compared
// without regard to case) are listed.
struct RangeSpec {
    std::string field;
    std::function<std::string()> value;
};

// One sort order of a list with several tabs: each tab reads the file in
// the order of its key and has its own locator field and prompt.
struct SortTab {
    QString caption;
    std::string key;
    std::string locatorField;   // empty: the key's first field
    QString locatorPrompt;
};

class ListWindow;

struct ListSpec {
    QString procedure;          // "Gragd": placement section
    QString title;              // "Гражданство"
    dict::FileId file = dict::FileId::Gragd;
    std::string key;            // "GRA:GRAGD_KEY"
    std::string filter;         // over field labels and numg, numo
    std::optional<RangeSpec> range;
    std::vector<ColumnSpec> columns;
    QSize sizeDlu{111, 188};
    QString tabCaption;         // the one tab's caption (may be empty)
    LocatorKind locator = LocatorKind::Step;
    std::string locatorField;   // empty: the key's first field
    QString locatorPrompt;      // shown above the list for entry and filter
    bool locatorHighlight = false;  // the typed text in red bold
    std::shared_ptr<const FormSpec> form;  // add, change, delete
    QString changeCaption = QStringLiteral("&Изменить");
    QString statusText = QStringLiteral("Browsing Records");
    // Several sort orders, one tab each (then key, tabCaption, locatorField
    // and locatorPrompt above are taken from the first tab). Changing the
    // tab re-sorts the list and empties the search text.
    std::vector<SortTab> sortTabs;
    // Buttons of the list's own beside the standard ones.
    std::vector<std::pair<QString, std::function<void(ListWindow&)>>> buttons;
    // Called once the window is built and filled (a photograph beside the
    // list, captions of the list's own).
    std::function<void(ListWindow&)> onOpen;
    // Called each time the list's form has returned (also when it was
    // cancelled, and after a delete), before the list is read again: marks
    // that a list keeps over its records, figures shown beside it.
    std::function<void(ListWindow&, Request, Response)> afterForm;
};

class ListModel;
class GroupHeader;

class ListWindow : public QWidget {
    Q_OBJECT
public:
    ListWindow(std::shared_ptr<const ListSpec> spec, ContextPtr context, Request request,
               CallResultPtr result = nullptr, QWidget* parent = nullptr);
    ~ListWindow() override;

    const ListSpec& spec() const { return *spec_; }
    Request request() const { return request_; }
    RecordSource& source() { return *source_; }
    QSize sizeHint() const override;

    QTableView* view() const { return view_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* locatorLabel() const { return locatorText_; }
    QLabel* locatorPromptLabel() const { return locatorPrompt_; }
    QTabWidget* tabs() const { return tabs_; }
    // The row that holds the table: widgets added here stand beside it.
    QHBoxLayout* listRow() const { return listRow_; }
    // The buttons of ListSpec::buttons, in their order.
    const std::vector<QPushButton*>& extraButtons() const { return extra_; }
    // The sort tab in force (0 when the list has one order).
    int sortTab() const { return sortTab_; }
    void setSortTab(int index);
    // The record of the highlighted row as it was read (null when none).
    const std::vector<uint8_t>* currentImage() const;
    const Locator& locator() const { return locator_; }

    static constexpr int kWindowRows = 512;

    // Rows in the window; allRows() reads the whole list into it.
    int rowCount() const;
    int allRows();
    // Whether the window holds the first / the last row of the list.
    bool windowAtStart() const { return atStart_; }
    bool windowAtEnd() const { return atEnd_; }
    // The scroll bar that stands for the whole list.
    QScrollBar* scrollBar() const { return scroll_; }
    // The highlight on the first / last record of the list (Home, End).
    void goToStart();
    void goToEnd();
    // Positions the list at place fraction (0..1) of the whole list, as a
    // drag of the scroll bar does.
    void goToFraction(double fraction);
    // Rows that fit the list's visible area.
    int pageRows() const;
    QString cellText(int row, int column) const;
    int currentRow() const;
    RecordPos currentPosition() const;
    void setCurrentRow(int row);

    // Reads the list again; the highlight goes to the record at pos when it
    // is listed (read around it, not from the start), else to its neighbour
    // in the list's order; without a pos (or when the record is gone) the
    // list is read from the start and row fallbackRow is highlighted (or
    // the last row).
    void reread(RecordPos pos = 0, int fallbackRow = 0);

    // The actions of the buttons.
    void addRecord();
    void changeRecord();
    void deleteRecord();
    void pickRecord();
    void closeList();

    // A character typed into the list (one character of text), Backspace.
    void typeLocator(const QString& ch);
    void backspaceLocator();

signals:
    void currentRecordChanged();
    // "&Выбрать" or "Закрыть", just before the window closes.
    void finished(norvala::ui::Response response);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ListModel;
    struct Fetched;
    // Prepares the view for a new reading: range limits, the size estimate.
    void prepareView();
    bool locatorFilters() const;
    bool filterInView() const;
    bool rangeInView() const;
    Fetched fetchRows(files::View::Position pos, bool backwards, int count);
    bool acceptsRow(const uint8_t* rec, std::string* locate) const;
    // Forward after the last row / backwards before the first, keeping the
    // window bounded; false when nothing more was read.
    bool readMore(int count);
    bool readBefore(int count);
    // Fills the window around pos (forward from it, and backwards before
    // it); the index of the first row read forward, -1 when the list ended
    // before pos (the window then holds the end of the list).
    int loadAround(const files::View::Position& pos);
    void loadStart(int minimumRows);
    void loadEnd();
    void trimFront(int keepFrom);
    void trimBack(int keepTo);
    int topRow() const;
    void setTopRow(int row);
    void scrollRows(int delta);
    void syncScrollBar();
    void scrollAction(int action);
    int64_t totalEstimate() const;
    // The place of a key value between the list's first and last key value.
    double fractionOf(const std::vector<uint8_t>& image);
    std::vector<uint8_t> imageAtFraction(double fraction);
    bool loadEdges();
    // Where reading backwards from the end of the list begins.
    files::View::Position endPosition() const;
    void prepareEndImage(std::vector<uint8_t> high);
    void updateButtons();
    void applyLocator();
    void callForm(Request request);
    std::string locatorFieldLabel() const;
    const SortTab& activeSort() const;
    bool isKeyLead(const std::string& field) const;
    void showMenu(const QPoint& at);
    void finish(Response r);

    std::shared_ptr<const ListSpec> spec_;
    ContextPtr context_;
    Request request_;
    CallResultPtr result_;
    RecordSource* source_;
    int key_ = 0;
    std::unique_ptr<files::View> fileView_;
    Locator locator_;

    ListModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    GroupHeader* groups_ = nullptr;
    QLabel* locatorPrompt_ = nullptr;
    QLabel* locatorText_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* body_ = nullptr;
    QHBoxLayout* listRow_ = nullptr;
    std::vector<QPushButton*> extra_;
    std::vector<SortTab> sorts_;
    int sortTab_ = 0;

    QScrollBar* scroll_ = nullptr;
    bool started_ = false;  // the view is prepared for this reading
    bool atStart_ = false;
    bool atEnd_ = false;
    bool unbounded_ = false;  // allRows(): no trimming until the next reading
    bool adjusting_ = false;  // the window is being changed: no reactions
    bool dragging_ = false;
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
    bool busy_ = false;     // a form is open
    bool finished_ = false;
    bool focusedOnce_ = false;
};

// Creates the content of a list started from the menu (request none) in
// context, for the procedure registry.
QWidget* createList(std::shared_ptr<const ListSpec> spec, const ContextPtr& context);

// Calls the list from caller (a form) in the caller's context with request
// (Select to pick); done(response) once it has closed. A picked record is
// then in the file's record buffer of the caller's context.
ListWindow* callList(QWidget* caller, std::shared_ptr<const ListSpec> spec, Request request,
                     ResponseCallback done);

}  // namespace norvala::ui
