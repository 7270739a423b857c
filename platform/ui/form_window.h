#pragma once
// The generic update form: one record of one file, laid out from a
// description (tabs, prompts, fields and their controls).
//
// Insert: the buffer is primed (cleared; auto-numbered files get their
// number and the record is added at once); title "Добавить запись".
// Change: the caller has read the record into the buffer; title
// "Изменить запись". Delete: the form is never shown; deleteRecord() deletes
// the record at once through the relation rules, without a question.
// "Ввод" copies the controls into the buffer and writes it (a failure
// leaves the form open); "Отмена" writes nothing and asks nothing (a primed
// record is taken back). In every entry Ctrl+' recalls the field's value of
// the record this form saved last. The keyboard starts in the first control
// the clerk types into (not in a field that is only shown or picked).
//
// Enter presses "Ввод" (or the button that has the focus) unless the control
// keeps it for itself: a multi-line entry, an open drop-down. Entries take
// only what their field can hold (see entry_validators.h); what cannot be
// stored as shown is refused with the range message naming the bounds,
// never rounded or cut.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/picture.h"
#include "dictionary/layout.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "platform/ui/request.h"

class QTabWidget;
class QPushButton;

namespace norvala::storage {
class MemoSet;
}

namespace norvala::ui {

class FormWindow;
class ListWindow;
struct ListSpec;

// Fields a new record takes from whoever opens its form (the range of the
// list it is added to): label and value as text.
using Presets = std::vector<std::pair<std::string, std::string>>;

// What a "..." button picks: a record of file from procedure (called to
// pick by name), and the fields it copies into the form's record, each
// (the form's field, the picked record's field).
struct PickSpec {
    QString procedure;  // "Dolgnost"
    dict::FileId file = dict::FileId::Gragd;
    std::vector<std::pair<std::string, std::string>> copies;  // {"POS:NOM", "DOL:NOM"}
};

enum class ControlKind {
    Entry,     // text; with a picture when FieldSpec::picture is set
    Number,    // digits and places, within the field's range
    Date,      // dd.mm.yyyy
    Check,     // 1 ticked, 0 not
    Radio,     // options: caption and stored text or code
    DropList,  // fixed choices; the field stores the chosen text (a stored
               // text outside them is shown and kept until another is picked)
    ReadOnly,  // shown, not typed; with a "..." button when button is set
    Lookup,    // lookup combo over a one-field lookup file
    Memo,      // multi-line text of one of the file's memos ("KAR:DOP_SVED")
};

struct FieldSpec {
    QString prompt;          // "Гражданство:"
    std::string field;       // "GRA:GRAGD", "KAR:OBRAZ[2]"
    ControlKind kind = ControlKind::Entry;
    int chars = 0;           // characters the entry takes; 0: the field's size
    int digits = 0;          // Number
    int places = 0;          // Number
    // Number: bounds narrower than the digits and the field allow, counted
    // in units of the places (a row number that is never negative: 0).
    std::optional<int64_t> lowest;
    std::optional<int64_t> highest;
    bool blankWhenZero = false;
    std::string picture;     // Entry: an input pattern "P###-###P"; empty: the field's own
    QString checkText;       // Check: the box's own label
    // Radio: caption and the value stored; DropList: the choices (stored
    // as they read).
    std::vector<std::pair<QString, std::string>> options;
    dict::FileId lookupFile = dict::FileId::Gragd;  // Lookup
    std::string lookupField;                        // Lookup: "GRA:GRAGD"
    std::function<void(FormWindow&)> button;        // Entry, ReadOnly: the "..." button
    std::optional<PickSpec> pick;                   // Entry, ReadOnly: a "..." button that picks
    bool ditto = true;       // Ctrl+' recalls the value saved last
    bool bold = false;       // the value in bold (a count shown, not typed)

    static FieldSpec of(QString prompt, std::string field, ControlKind kind = ControlKind::Entry) {
        FieldSpec f;
        f.prompt = std::move(prompt);
        f.field = std::move(field);
        f.kind = kind;
        return f;
    }
};

struct TabSpec {
    QString caption;
    std::vector<FieldSpec> fields;
    // Side by side in this many columns of prompts and controls, filled
    // top to bottom, left to right (a long tab fits the screen).
    int columns = 1;
};

struct FormSpec {
    QString procedure;        // "GragdUp": placement section and ditto store
    dict::FileId file = dict::FileId::Gragd;
    QSize sizeDlu{153, 56};
    int promptWidthDlu = 0;   // 0: as wide as the longest prompt
    std::vector<TabSpec> tabs;
    // Buttons beside "Ввод" and "Отмена" (the card's dependent lists).
    std::vector<std::pair<QString, std::function<void(FormWindow&)>>> buttons;
    // Called after the form has loaded its record (and after priming).
    std::function<void(FormWindow&)> onOpen;
    // Called by "Ввод" once the controls are in the buffer, before the
    // record is written: values the form computes, checks across fields.
    // False keeps the form open with the clerk's entries (it has said why).
    std::function<bool(FormWindow&)> beforeWrite;
    // The title of an insert (a change is always "Изменить запись").
    QString insertTitle = QStringLiteral("Добавить запись");
    // A list under the fields of the first tab, taking the room that is
    // left: the records of another file that belong to this form's record
    // (a subdivision's departments), limited by the list's range, whose
    // parentField names a field of this form's record. A new record that
    // could not be reserved has nothing to hang them on: the list then
    // offers no buttons.
    std::shared_ptr<const ListSpec> list;
};

class FormWindow : public QWidget {
    Q_OBJECT
public:
    // request: Insert or Change (Delete never shows a form: deleteRecord).
    // presets: the fields a new record takes (after priming; a primed
    // record is written with them at once, so that it belongs to its parent
    // in the file from the start).
    FormWindow(std::shared_ptr<const FormSpec> spec, ContextPtr context, Request request,
               CallResultPtr result, QWidget* parent = nullptr, Presets presets = {});
    ~FormWindow() override;

    const FormSpec& spec() const { return *spec_; }
    Request request() const { return request_; }
    RecordSource& source() { return *source_; }
    const ContextPtr& context() const { return context_; }

    // Copies the controls into the buffer; false (with a message shown and
    // the focus on the field) when an entry cannot be read back.
    bool storeControls();
    // Shows the buffer in the controls.
    void loadControls();
    // The control of field (its label as in the description), or null.
    QWidget* control(const std::string& field) const;
    // The list under the fields (FormSpec::list), or null.
    ListWindow* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // "Ввод" and "Отмена".
    void accept();
    void cancel();

private:
    struct Bound {
        const FieldSpec* spec;
        QWidget* widget;
        dict::FieldRef ref;
        int memo = -1;  // Memo: the memo's place among the file's memos
    };
    storage::MemoSet* memos() const;
    QWidget* makeControl(const FieldSpec& f, QWidget* parent);
    QString controlText(const Bound& b) const;
    // The values a number entry takes: its digits and bounds within what
    // the field holds. False for entries that are no number.
    static bool numberRange(const FieldSpec& f, const dict::FieldRef& ref, NumberRange& range);
    // The bounds the range message names when b cannot be stored.
    std::string rangeText(const Bound& b) const;
    void keyPressEvent(QKeyEvent* event) override;
    bool stepTab(QKeyEvent* key);
    void setControlText(const Bound& b, const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void finish(Response r);
    // The "..." button of a field that picks: called by name, the picked
    // fields copied in.
    void pick(const FieldSpec& f);

    std::shared_ptr<const FormSpec> spec_;
    ContextPtr context_;
    Request request_;
    CallResultPtr result_;
    RecordSource* source_;
    std::vector<Bound> bound_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    ListWindow* list_ = nullptr;
    bool finished_ = false;
};

// Opens the form from caller (a list) in caller's context for request
// Insert or Change; done(response) once it has closed. An insert numbers
// its record first (the file layer may ask message 32; "No" abandons the
// insert, no form opens, and done gets Cancelled). For Delete it deletes at
// once (deleteRecord) without a form.
void callForm(QWidget* caller, std::shared_ptr<const FormSpec> spec, Request request,
              ResponseCallback done, Presets presets = {});

// The form's delete: the record at pos, through the relation rules,
// without a question before it and without a window; done gets Completed
// when it went (after any retry the clerk asked for in message 33).
void deleteRecord(ContextPtr context, dict::FileId file, RecordPos pos, ResponseCallback done);

}  // namespace norvala::ui
