#pragma once
// The ditto function: Ctrl+' in a registered entry of a form recalls the
// value that field had in the record saved last by that form during this
// run. Before the first save the remembered value is empty.
#include <QString>

class QKeyEvent;

namespace norvala::ui {

class Ditto {
public:
    // Remembers value of field (a label such as "GRA:GRAGD") of form (its
    // procedure name).
    static void remember(const QString& form, const QString& field, const QString& value);
    // The value remembered for field of form; empty when there is none.
    static QString recall(const QString& form, const QString& field);
    // Forgets everything (tests).
    static void clear();

    // Whether event is the ditto key (Ctrl+').
    static bool isDittoKey(const QKeyEvent* event);
};

}  // namespace norvala::ui
