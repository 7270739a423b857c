/*
 * Keeps the text typed into a list and tests field values against it, ignoring case.
 */
#include "platform/lists/locators.h"

#include "base/casefold.h"
#include "base/values.h"

namespace norvala::ui {

bool Locator::type(char ch) {
    if (kind_ == LocatorKind::None) return false;
    // Where char is signed, bytes from 0x80 up are negative; without the cast, Cyrillic letters
    // would be refused as control characters.
    if (static_cast<unsigned char>(ch) < 0x20) return false;
    if (kind_ == LocatorKind::Step || kind_ == LocatorKind::Stepping) {
        text_.assign(1, ch);
        return true;
    }
    if (int(text_.size()) >= kMaxLength) return false;
    text_.push_back(ch);
    return true;
}

bool Locator::backspace() {
    if (text_.empty()) return false;
    text_.pop_back();
    return true;
}

bool Locator::reaches(std::string_view field) const {
    // A trailing space typed into the text counts: "ив " is beyond "ив".
    return base::compareFolded(trimRight(field), text_) >= 0;
}

bool Locator::accepts(std::string_view field) const {
    // Returns early so that an empty text hides no row.
    if (text_.empty()) return true;
    return base::startsWithFolded(field, text_);
}

}  // namespace norvala::ui
