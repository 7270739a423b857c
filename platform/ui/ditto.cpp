/*
 * Keeps one table of values for the whole process; remember overwrites the entry that recall later
 * reads through the same key.
 */
#include "platform/ui/ditto.h"

#include <QHash>
#include <QKeyEvent>

namespace norvala::ui {

namespace {
QHash<QString, QString>& store() {
    static QHash<QString, QString> values;
    return values;
}
// Case is folded, so "Name" and "NAME" share one value; the newline keeps "a" with "bc" apart from
// "ab" with "c".
QString keyOf(const QString& form, const QString& field) {
    return form.toLower() + QLatin1Char('\n') + field.toLower();
}
}  // namespace

void Ditto::remember(const QString& form, const QString& field, const QString& value) {
    store().insert(keyOf(form, field), value);
}

QString Ditto::recall(const QString& form, const QString& field) {
    return store().value(keyOf(form, field));
}

void Ditto::clear() { store().clear(); }

bool Ditto::isDittoKey(const QKeyEvent* event) {
    if (event == nullptr || !(event->modifiers() & Qt::ControlModifier)) return false;
    return event->key() == Qt::Key_Apostrophe || event->text() == QLatin1String("'");
}

}  // namespace norvala::ui
