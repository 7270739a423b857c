#pragma once
// The check of list and form descriptions against the dictionary.
//
// A description names its file's key, fields and columns by their labels
// ("ZVA:ZVANIE_KEY", "PRO:STR", "KAR:OBRAZ[2]"). A label the dictionary does
// not know would otherwise fall back quietly (the list in storage order,
// empty cells, a field left out of the save), so every label is looked up
// when the procedure is registered and again as its window is made:
//
//   the list's key, its columns, its locator field, its range field, each
//   sort tab's key and locator field;
//   the form's fields, and each lookup combo's file field;
//   the list's form with it.
//
// (A filter is compiled by the file layer, which reports a malformed one
// with message 40.) An unknown label is a programming error. A debug or test build stops at
// once, naming the label; a release build shows message 24 ("Procedure not
// defined") with the procedure and the label, and the window does not open.
#include <string>
#include <vector>

namespace norvala::ui {

struct ListSpec;
struct FormSpec;

// The problems of a description, one line each ("Gragd: key GRA:GRAGD_KY is
// not a key of GRAGD"); empty when every label is known.
std::vector<std::string> checkSpec(const ListSpec& spec);
std::vector<std::string> checkSpec(const FormSpec& spec);

// Checks the description (the windows call it as they are made, the
// procedure layers as they register). True when it is sound; otherwise
// fails loudly as described above and returns false (release builds only:
// debug and test builds do not return).
bool requireValidSpec(const ListSpec& spec);
bool requireValidSpec(const FormSpec& spec);

}  // namespace norvala::ui
