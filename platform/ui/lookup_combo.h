#pragma once
// The lookup combo: an entry bound to a one-field lookup file.
//
// Its drop-down list holds every value of the lookup file, in the order in
// which the file stores its records. While the user types, the text is
// completed from the first value that begins with the typed characters
// (compared in upper case by the shared case folding) and the completed
// part is selected. When the field is left after a change, the first value
// that begins with the text becomes the field's value; when none does, the
// question "Add New Record?" (message 5, Yes/No) is asked: Yes adds the
// typed text to the lookup file and keeps it, No clears the field and gives
// it the focus again.
#include <QComboBox>
#include <QString>
#include <QStringList>

#include <string>

#include "dictionary/layout.h"
#include "platform/ui/procedure.h"

namespace norvala::ui {

class LookupCombo : public QComboBox {
    Q_OBJECT
public:
    // field: the lookup file's field ("GRA:GRAGD"); maxChars: how many
    // characters the value may hold.
    LookupCombo(ContextPtr context, dict::FileId file, std::string field, int maxChars,
                QWidget* parent = nullptr);
    ~LookupCombo() override;

    // Reads the lookup file's values again into the drop-down list.
    void reload();
    QStringList values() const;
    // Whether a question is open (the value is being decided).
    bool asking() const { return asking_; }
    // Decides the value now, as leaving the field does.
    void commit();

signals:
    // The value was decided after a change (accepted, added or cleared).
    void valueCommitted(const QString& value);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onEdited(const QString& text);
    int firstMatch(const QString& text) const;

    ContextPtr context_;
    dict::FileId file_;
    std::string field_;
    int maxChars_;
    bool changed_ = false;
    bool asking_ = false;
    bool completing_ = false;
};

}  // namespace norvala::ui
