#pragma once
// The generic list window: one file in the order of one key, optionally
// filtered and limited to a range, filled lazily as the user scrolls, with
// the buttons "&Выбрать" (only when the caller asked to pick), "&Добавить",
// "&Изменить", "&Удалить" (unless the description makes the list one that
// only shows or picks) and "Закрыть", the same actions in a popup menu, and
// a locator.
//
//   double click, Enter        change (pick when picking); Ctrl+Enter changes
//   Insert, Delete             add, delete
//   Escape                     "Закрыть"
//   typed characters           the locator (step, stepping, entry, filter)
//   Home, Ctrl+Home, End, Ctrl+End   the first / last record of the list
//
// The rows are a RowWindow (platform/lists/row_window.h): a bounded window
// of rows around what the table shows, read on forwards or backwards from
// its edges, so a list over a large file opens, jumps to its end, pages
// back, follows a locator or highlights a record written by its form
// without reading the rows before it. The scroll bar beside the table
// stands for the whole list. Row numbers (rowCount, cellText, currentRow,
// setCurrentRow) count within the window.
//
// The highlight is the current row: change, delete and pick act on it and
// are disabled while there is none (an empty list, a click beside the
// rows). Add and change call the list's form with their request and read
// the list again when it returns, the highlight on the record written;
// delete deletes the highlighted record at once through the relation rules,
// without a question and without showing the form. A row that another
// station has deleted meanwhile is not acted on: the file layer says so and
// the highlight stays. "&Выбрать" leaves the highlighted record in the
// file's record buffer of the caller's context and ends with the response
// completed; "Закрыть" ends with cancelled.
//
// "Экспорт" (a button of a list in a window of its own, and the popup menu
// of every list) writes the rows of the list as it stands (its order,
// filter, range and search text; every row, not only those on the screen)
// to an XLSX workbook or a CSV file chosen in a save dialog. The rows are
// read by a reader of their own: the list's rows, highlight and place stay.
//
// A list embedded in another window (ListSpec::embedded) is part of it: a
// form's list under its fields, or a dependent list that follows the
// record highlighted in another list (ListSpec::dependents). The keyboard
// goes to the table when the list's own window opens (the procedure
// service's first-focus rule: a window's content takes it through its
// focus proxy).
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
#include "platform/lists/locators.h"
#include "platform/lists/row_window.h"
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
    // The list in a window of its own (its tab sheet, "Закрыть", the
    // keyboard when the window opens), or embedded in another window (under
    // a form's fields, beside other lists): then no tab bar unless it has
    // sort tabs, no "Закрыть" and no margins of its own.
    bool embedded = false;
    // The tab sheet around a list of its own window (the lookup family's
    // one tab without a caption); false: the list stands on the window.
    bool tabSheet = true;
    // "&Добавить", "&Изменить", "&Удалить" and their keys; false for a list
    // that only shows or picks.
    bool editable = true;
    QString addCaption = QStringLiteral("&Добавить");
    QString changeCaption = QStringLiteral("&Изменить");
    QString deleteCaption = QStringLiteral("&Удалить");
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
    // Further names the filter uses beside the fields and numg, numo (a
    // cut-off date bound as "d"), bound before the filter is compiled.
    std::function<void(files::RecordBindings&)> bindFilter;
    // Which cells show their column's value (a date shown only when it is
    // overdue); unset: all of them. The others are blank.
    std::function<bool(std::size_t column, const uint8_t* record)> cellShown;
    // The alignment of every column header; unset: each column's own.
    std::optional<Qt::Alignment> headerAlign;
    // Called once when the list opens, before its rows are read (a recount
    // the list is to show).
    std::function<void(files::ThreadContext&)> onStart;
    // Called when "&Выбрать" picks a record (it is in the file's record
    // buffer), before the list closes.
    std::function<void(ListWindow&)> onPicked;
    // Lists embedded under this one, side by side on one tab (caption
    // dependentsCaption): each is limited by its range to the record
    // highlighted in the nearest list before it whose file holds the
    // range's parentField (the departments of the highlighted subdivision,
    // the posts of the highlighted department), and read again whenever
    // that highlight moves or that list is read again.
    std::vector<std::shared_ptr<const ListSpec>> dependents;
    QString dependentsCaption;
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
    // The thread context the list reads its files in.
    const ContextPtr& context() const { return context_; }
    RecordSource& source() { return *source_; }
    QSize sizeHint() const override;

    QTableView* view() const { return view_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* closeButton() const { return close_; }
    // "Экспорт" (null for an embedded list: its popup menu offers it).
    QPushButton* exportButton() const { return export_; }
    QLabel* locatorLabel() const { return locatorText_; }
    QLabel* locatorPromptLabel() const { return locatorPrompt_; }
    QTabWidget* tabs() const { return tabs_; }
    // The row that holds the table: widgets added here stand beside it.
    QHBoxLayout* listRow() const { return listRow_; }
    // The embedded lists of ListSpec::dependents, in their order.
    const std::vector<ListWindow*>& dependents() const { return dependents_; }
    // Binds the list's range to the record highlighted in parent: read
    // again whenever that highlight moves or parent is read again.
    void follow(ListWindow* parent);
    // The text of field of the highlighted row's record ("" for none).
    std::string highlightedText(std::string_view field) const;
    // The buttons of ListSpec::buttons, in their order.
    const std::vector<QPushButton*>& extraButtons() const { return extra_; }
    // The sort tab in force (0 when the list has one order).
    int sortTab() const { return sortTab_; }
    void setSortTab(int index);
    // The record of the highlighted row as it was read (null when none).
    const std::vector<uint8_t>* currentImage() const;
    const Locator& locator() const { return rows_->locator(); }
    // The rows the list holds.
    const RowWindow& rows() const { return *rows_; }

    static constexpr int kWindowRows = RowWindow::kWindowRows;

    // Rows in the window; allRows() reads the whole list into it.
    int rowCount() const;
    int allRows();
    // Whether the window holds the first / the last row of the list.
    bool windowAtStart() const { return rows_->atStart(); }
    bool windowAtEnd() const { return rows_->atEnd(); }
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
    // Opens the save dialog (without a nested event loop); the file is
    // written when one is chosen.
    void exportRows();
    // Writes the list's rows to path: CSV for a name ending in .csv, else
    // XLSX. False, with a message box, when the file cannot be written.
    bool exportTo(const QString& path);

    // A character typed into the list (one character of text), Backspace.
    void typeLocator(const QString& ch);
    void backspaceLocator();

signals:
    void currentRecordChanged();
    // "&Выбрать" or "Закрыть", just before the window closes.
    void finished(norvala::ui::Response response);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ListModel;
    class Shown;
    // Runs a change of the rows or of what the table shows: the table's
    // own reactions to it (reading more at its top) are held off until it
    // is done; then the buttons and the scroll bar follow.
    void change(const std::function<void()>& f);
    // Reads the rows from a new view of the sort tab in force.
    void openView();
    void syncScrollBar();
    void scrollAction(int action);
    void updateButtons();
    // Column i's width: its dialog units, or what its header and its
    // declared characters (the digits of a number, a date) need in the
    // list's font, whichever is more.
    int columnWidth(int i) const;
    void showLocatorText();
    void callForm(Request request);
    const SortTab& activeSort() const;
    void showMenu(const QPoint& at);
    void finish(Response r);

    std::shared_ptr<const ListSpec> spec_;
    ContextPtr context_;
    Request request_;
    CallResultPtr result_;
    RecordSource* source_;
    std::unique_ptr<Shown> shown_;
    std::unique_ptr<RowWindow> rows_;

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
    QPushButton* export_ = nullptr;
    QWidget* body_ = nullptr;
    QHBoxLayout* listRow_ = nullptr;
    std::vector<QPushButton*> extra_;
    std::vector<ListWindow*> dependents_;
    std::vector<SortTab> sorts_;
    int sortTab_ = 0;

    QScrollBar* scroll_ = nullptr;
    bool adjusting_ = false;  // the rows are being changed: no reactions
    bool dragging_ = false;
    bool busy_ = false;     // a form is open
    bool finished_ = false;
};

// How a list procedure is reached: started from the menu (request none, a
// context of its own), called by other windows by name (in the caller's
// context with its request, to pick), or both.
enum class ListCalls { FromMenu, ToPick, Both };
// The procedure registry's entry of the list.
ProcedureInfo listProcedure(std::shared_ptr<const ListSpec> spec, ListCalls calls = ListCalls::Both);

// Creates the content of a list started from the menu (request none) in
// context, for the procedure registry.
QWidget* createList(std::shared_ptr<const ListSpec> spec, const ContextPtr& context);

// Calls the list from caller (a form) in the caller's context with request
// (Select to pick); done(response) once it has closed. A picked record is
// then in the file's record buffer of the caller's context.
ListWindow* callList(QWidget* caller, std::shared_ptr<const ListSpec> spec, Request request,
                     ResponseCallback done);

}  // namespace norvala::ui
