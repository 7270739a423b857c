/*
 * Judges the text of an entry after each change. Every validate first narrows the text to ASCII
 * bytes and refuses it if that fails. Numbers and dates then go to the base rules, whose answer
 * toState maps to Qt's, while patterns are judged here by characters and digit count.
 */
#include "platform/ui/entry_validators.h"

#include <string>

namespace norvala::ui {

namespace {
// The entry's text as bytes when it is plain ASCII (every character these
// entries take is); false for anything else, which they refuse.
bool asciiText(const QString& s, std::string& out) {
    out.clear();
    out.reserve(std::size_t(s.size()));
    for (QChar c : s) {
        if (c.unicode() >= 0x80) return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

QValidator::State toState(EntryState s) {
    switch (s) {
        case EntryState::Invalid: return QValidator::Invalid;
        case EntryState::Intermediate: return QValidator::Intermediate;
        case EntryState::Acceptable: return QValidator::Acceptable;
    }
    return QValidator::Invalid;
}
}  // namespace

QValidator::State NumberValidator::validate(QString& input, int&) const {
    std::string text;
    if (!asciiText(input, text)) return Invalid;
    return toState(numberEntryState(text, range_));
}

QValidator::State DateValidator::validate(QString& input, int& pos) const {
    std::string text;
    if (!asciiText(input, text)) return Invalid;
    // The rule works on copies of text and cursor, so a refused change leaves the caller's own as
    // they were.
    int cursor = pos;
    const EntryState s = dateEntryState(text, cursor);
    if (s != EntryState::Invalid) {
        input = QString::fromLatin1(text.data(), qsizetype(text.size()));
        pos = cursor;
    }
    return toState(s);
}

QValidator::State PatternValidator::validate(QString& input, int&) const {
    std::string text;
    if (!asciiText(input, text)) return Invalid;
    const std::string& shape = pattern_.shape();
    int digits = 0;
    for (char c : text) {
        // Only the character set is checked, not positions; a space always passes, '#' never does,
        // even if the shape contains it.
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c != ' ' && (c == '#' || shape.find(c) == std::string::npos)) {
            return Invalid;
        }
    }
    if (digits > pattern_.digits()) return Invalid;
    // For a pattern of 6 digits, 2 typed are Intermediate and 7 Invalid; none at all is
    // Acceptable, so the entry may stay blank.
    return digits == 0 || digits == pattern_.digits() ? Acceptable : Intermediate;
}

}  // namespace norvala::ui
