/*
 * Offers the values of a lookup file in an editable combo box, completes what the user types and
 * settles the value when the field is left or Enter is pressed. reload() fills the list from the
 * record source, and firstMatch() searches that list both for the completion in onEdited() and for
 * the decision in commit(). Typing sets changed_, without which commit() does nothing. Text that
 * matches no entry leads to a question, and asking_ blocks further commits until the answer
 * arrives.
 */
#include "platform/ui/lookup_combo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "base/casefold.h"
#include "base/values.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_source.h"

namespace norvala::ui {

LookupCombo::LookupCombo(ContextPtr context, dict::FileId file, std::string field, int maxChars,
                         QWidget* parent)
    : QComboBox(parent), context_(std::move(context)), file_(file), field_(std::move(field)),
      maxChars_(maxChars) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(12);
    if (maxChars_ > 0) lineEdit()->setMaxLength(maxChars_);
    reload();
    // Adding items to an empty combo box makes the first one current, so the selection is cleared
    // to start without a value.
    setCurrentIndex(-1);
    setEditText(QString());
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupCombo::onEdited);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0) return;
        // A value picked from the list is already decided, so the later loss of focus must not
        // commit it again.
        changed_ = false;
        emit valueCommitted(itemText(index));
    });
}

LookupCombo::~LookupCombo() = default;

void LookupCombo::reload() {
    const QString keep = currentText();
    clear();
    if (!context_) return;
    RecordSource& source = recordSource(*context_, file_);
    source.open();
    // The record buffer is saved and put back around the scan, because reading records overwrites
    // what other code may hold in it.
    const std::vector<uint8_t> saved = source.copyBuffer();
    QStringList items;
    if (source.start(0)) {
        while (source.next()) {
            const QString v = fromCp1251(fieldText(source, field_));
            // An empty text is no value to offer.
            if (!v.trimmed().isEmpty()) items << v;
        }
    }
    source.setBuffer(saved);
    source.close();
    addItems(items);
    setEditText(keep);
}

QStringList LookupCombo::values() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << itemText(i);
    return out;
}

int LookupCombo::firstMatch(const QString& text) const {
    const std::string typed = toCp1251(text);
    for (int i = 0; i < count(); ++i)
        if (base::startsWithFolded(toCp1251(itemText(i)), typed)) return i;
    return -1;
}

void LookupCombo::onEdited(const QString& text) {
    changed_ = true;
    if (completing_ || text.isEmpty()) return;
    // Completion only while the text grows: after a Backspace the user
    // wants less, not the same completion again.
    const bool growing = text.size() > lineEdit()->property("norvalaTyped").toString().size();
    // Holds what was typed, without the completion. With the value "Abcde", typing "ab" shows
    // "abcde" with "cde" selected; Backspace removes the selection and leaves "ab", whose 2
    // characters are not more than the stored 2, so nothing is completed.
    lineEdit()->setProperty("norvalaTyped", text);
    if (!growing) return;
    const int i = firstMatch(text);
    if (i < 0) return;
    const QString item = itemText(i);
    if (item.size() <= text.size()) return;
    completing_ = true;
    // The typed characters stay as typed; the rest comes from the value.
    lineEdit()->setText(text + item.mid(text.size()));
    lineEdit()->setSelection(int(text.size()), int(item.size() - text.size()));
    completing_ = false;
}

void LookupCombo::commit() {
    if (!changed_ || asking_) return;
    changed_ = false;
    lineEdit()->setProperty("norvalaTyped", QString());
    // Trailing spaces are no part of a value, as everywhere in the records.
    const QString text = fromCp1251(trimRight(toCp1251(currentText())));
    if (text.trimmed().isEmpty()) {
        setEditText(QString());
        emit valueCommitted(QString());
        return;
    }
    const int i = firstMatch(text);
    if (i >= 0) {
        setCurrentIndex(i);
        // The stored spelling replaces the typed one: "ab" becomes "Abcde" when that is the first
        // value beginning with it.
        setEditText(itemText(i));
        emit valueCommitted(itemText(i));
        return;
    }
    asking_ = true;
    dict::MessageArgs args;
    args.file = dict::layout(file_).messageName;
    QPointer<LookupCombo> self(this);
    dict::askMessage(5, args, [self, text](dict::Level level) {
        if (self == nullptr) return;
        self->asking_ = false;
        if (level == dict::Level::Benign) {
            RecordSource& source = recordSource(*self->context_, self->file_);
            source.open();
            const std::vector<uint8_t> saved = source.copyBuffer();
            source.clearBuffer();
            setFieldText(source, self->field_, toCp1251(text));
            const dict::Level added = source.insert();
            source.setBuffer(saved);
            source.close();
            // reload() puts back the text it found, so the outcome is set after it: the new value
            // if the insert succeeded, otherwise an empty field.
            self->reload();
            self->setEditText(added == dict::Level::Benign ? text : QString());
            emit self->valueCommitted(self->currentText());
        } else {
            self->setEditText(QString());
            self->setFocus(Qt::OtherFocusReason);
            emit self->valueCommitted(QString());
        }
    });
}

void LookupCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Opening the drop-down list also takes the focus, but the user has not left the field.
    if (event->reason() == Qt::PopupFocusReason) return;
    commit();
}

void LookupCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace norvala::ui
