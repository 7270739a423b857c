/*
 * Drives a lookup list and its form as a user would, and reads back what the list shows and what
 * its source holds. addThroughForm opens the form from the list's add button and hands it to
 * enter, which replaces the field's text and presses OK.
 */
#include "tests/lookups/support_lookup_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace lookup_test {

void enter(ui::FormWindow* form, const std::string& field, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(form->control(field));
    QVERIFY(e != nullptr);
    e->setFocus();
    e->clear();
    testing::typeText(e, text);
    form->okButton()->click();
}

void addThroughForm(Frame& f, ui::ListWindow* list, const QString& form, const std::string& field,
                    const QString& text) {
    list->addButton()->click();
    ui::FormWindow* w = f.form(form);
    QVERIFY(w != nullptr);
    enter(w, field, text);
    Frame::flush();
    // A refused record leaves its form open and fails here.
    QVERIFY(f.form(form) == nullptr);
}

QStringList column(ui::ListWindow* list, int col) {
    QStringList out;
    const int n = list->allRows();
    for (int r = 0; r < n; ++r) out << list->cellText(r, col);
    return out;
}

int recordsInFile(ui::ListWindow* list) {
    ui::RecordSource& s = list->source();
    int n = 0;
    if (s.start(0))
        while (s.next()) ++n;
    return n;
}

}  // namespace lookup_test
