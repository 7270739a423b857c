#pragma once
// What the entries of a form let the clerk type: the keystrokes a field
// cannot hold are refused as they are typed, an unfinished value is let
// through and checked when the form is saved (the range message then).
//
//   NumberValidator   digits; '-' only where the range has negatives; a
//                     point or comma only where it has places; no more
//                     digits before or after the point than it holds
//   DateValidator     dd.mm.yyyy, the points put in while typing; empty is
//                     no date
//   PatternValidator  the digits of an input pattern and its own characters
//
// The rules themselves are the base layer's (numberEntryState,
// dateEntryState), so that what an entry takes and what the form reads
// back are decided in one place.
#include <QValidator>

#include "base/picture.h"

namespace norvala::ui {

class NumberValidator : public QValidator {
    Q_OBJECT
public:
    explicit NumberValidator(const NumberRange& range, QObject* parent = nullptr)
        : QValidator(parent), range_(range) {}
    const NumberRange& range() const { return range_; }
    State validate(QString& input, int& pos) const override;

private:
    NumberRange range_;
};

class DateValidator : public QValidator {
    Q_OBJECT
public:
    explicit DateValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};

class PatternValidator : public QValidator {
    Q_OBJECT
public:
    PatternValidator(const Picture& pattern, QObject* parent = nullptr)
        : QValidator(parent), pattern_(pattern) {}
    State validate(QString& input, int& pos) const override;

private:
    Picture pattern_;
};

}  // namespace norvala::ui
