#pragma once
// Checks of what a list window draws, shared by the tests of the windows
// built on it.
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QString>
#include <QTableView>

#include <algorithm>

#include "platform/ui/list_window.h"

namespace norvala::testing {

// Where the group strip above the list's header paints: every group's
// caption is drawn whole and centred over the columns it groups, and
// nothing is drawn over a column without a group. Renders the strip
// through its paintEvent; columns scrolled out of sight are not looked at.
// An empty text when all is so, else what is not.
inline QString checkGroupCaptions(ui::ListWindow* list) {
    auto* strip = list->findChild<QWidget*>(QStringLiteral("groupHeader"));
    if (strip == nullptr) return QStringLiteral("no group strip");
    const QImage img = strip->grab().toImage();
    if (img.isNull() || img.height() < 6) return QStringLiteral("the strip is not drawn");
    QTableView* view = list->view();
    QHeaderView* h = view->horizontalHeader();
    const auto& columns = list->spec().columns;
    auto xOf = [&](int section) {
        return strip->mapFromGlobal(view->viewport()->mapToGlobal(QPoint(h->sectionViewportPosition(section), 0))).x();
    };
    auto ink = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    // The box of the ink inside [x0, x1) (frame lines excluded), or null.
    auto inkBox = [&](int x0, int x1) {
        QRect box;
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            for (int y = 2; y < img.height() - 2; ++y)
                if (ink(x, y)) box |= QRect(x, y, 1, 1);
        return box;
    };
    std::size_t i = 0;
    while (i < columns.size()) {
        const QString g = columns[i].group;
        std::size_t j = i;
        while (j + 1 < columns.size() && columns[j + 1].group == g) ++j;
        const int x0 = xOf(int(i)), x1 = xOf(int(j)) + h->sectionSize(int(j));
        if (x1 <= 0 || x0 >= img.width()) {  // scrolled out of sight
            i = j + 1;
            continue;
        }
        if (g.isEmpty()) {
            if (!inkBox(x0 + 1, x1 - 1).isNull())
                return QStringLiteral("ink over column %1, which has no group").arg(i);
        } else {
            const QRect box = inkBox(x0 + 2, x1 - 2);
            if (box.isNull()) return QStringLiteral("no caption over the group \"%1\"").arg(g);
            const int wanted = strip->fontMetrics().horizontalAdvance(g);
            if (wanted > x1 - x0 - 2) return QStringLiteral("the group \"%1\" is narrower than its caption").arg(g);
            if (box.width() < wanted * 3 / 4)
                return QStringLiteral("the caption \"%1\" is cut: %2 of %3 pixels").arg(g).arg(box.width()).arg(wanted);
            if (std::abs(box.center().x() - (x0 + x1) / 2) > 3)
                return QStringLiteral("the caption \"%1\" is not centred over its columns").arg(g);
        }
        i = j + 1;
    }
    return {};
}

// Whether every shown cell of column col of the list is drawn whole: the
// width its text needs is within the column's.
inline QString checkColumnWhole(ui::ListWindow* list, int col) {
    QTableView* view = list->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    for (int r = 0; r < list->rowCount(); ++r) {
        const QModelIndex index = view->model()->index(r, col);
        const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (needed > view->columnWidth(col))
            return QStringLiteral("row %1 \"%2\" needs %3 pixels, column %4 has %5")
                .arg(r).arg(list->cellText(r, col)).arg(needed).arg(col).arg(view->columnWidth(col));
    }
    const int header = view->horizontalHeader()->sectionSizeHint(col);
    if (header > view->columnWidth(col))
        return QStringLiteral("the header of column %1 needs %2 pixels of %3").arg(col).arg(header).arg(view->columnWidth(col));
    return {};
}

}  // namespace norvala::testing
