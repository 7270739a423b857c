#pragma once
// The locators of the lists: what typing into a list does.
//
//   step      each character typed moves the highlight to the first record,
//             in key order, whose search field is not less than that one
//             character
//   entry     typed characters build a search text and the highlight moves
//             to the first record whose field is not less than the text;
//             nothing is hidden
//   filter    typed characters build a search text and only the records
//             whose field begins with it remain in the list
//   stepping  each character moves the highlight one row down; when the
//             field there does not begin with the character, the highlight
//             goes to the first record not less than it (as step does), so
//             pressing one letter again and again steps through the records
//             that begin with it and then back to the first of them
//
// Comparisons fold case by the character set's case pairs, so "ив" finds
// "Иванов". Space appends a space, Backspace removes the last character;
// the text holds at most 39 characters. Texts are code page 1251 bytes.
#include <string>
#include <string_view>

namespace norvala::ui {

enum class LocatorKind { None, Step, Entry, Filter, Stepping };

class Locator {
public:
    static constexpr int kMaxLength = 39;

    explicit Locator(LocatorKind kind = LocatorKind::Step) : kind_(kind) {}

    LocatorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }

    // A typed character (one byte of code page 1251). Returns true when the
    // search text changed. A step or stepping locator's text is the last
    // character.
    bool type(char ch);
    // Removes the last character; true when there was one.
    bool backspace();
    void clear() { text_.clear(); }

    // Step, stepping and entry: whether the field's value is not less than the text
    // (so the highlight stops on it).
    bool reaches(std::string_view field) const;
    // Filter: whether the field begins with the text (an empty text lets
    // everything through).
    bool accepts(std::string_view field) const;

private:
    LocatorKind kind_;
    std::string text_;
};

}  // namespace norvala::ui
