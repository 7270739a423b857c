#pragma once
// A caption over neighbouring columns of a list ("Количество ставок" over
// "штат" and "занято"), drawn in a strip just above the list's header and
// following the columns as they are resized or scrolled.
#include <QString>

namespace norvala::ui {
class ListWindow;
}

namespace norvala::staffing {

// Puts the caption over columns first..last of list. Returns the strip (a
// child of the list), or null when the list has no such columns.
class GroupCaption;
GroupCaption* addGroupCaption(ui::ListWindow* list, const QString& caption, int first, int last);

}  // namespace norvala::staffing
