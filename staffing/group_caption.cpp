/*
 * Puts a framed caption above a table, spanning a range of its columns. addGroupCaption checks the
 * range, creates the strip and has the layout search place it over the table. The strip stores no
 * pixel positions: each paint reads them from the table's header, so resizing or scrolling columns
 * only has to trigger a repaint.
 */
#include "staffing/group_caption.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>

#include "platform/ui/list_window.h"

namespace norvala::staffing {

class GroupCaption final : public QWidget {
public:
    GroupCaption(QTableView* view, QString caption, int first, int last, QWidget* parent)
        : QWidget(parent), view_(view), caption_(std::move(caption)), first_(first), last_(last) {
        setObjectName(QStringLiteral("groupCaption"));
        setAccessibleName(caption_);
        setFixedHeight(fontMetrics().height() + 6);
        QHeaderView* h = view->horizontalHeader();
        // Neither a column resize nor a horizontal scroll changes the strip's own geometry, so
        // without these two connections the caption would stay at its old place.
        connect(h, &QHeaderView::sectionResized, this, [this]() { update(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this]() { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QHeaderView* h = view_->horizontalHeader();
        // The header's sections in this strip's coordinates; the two
        // widgets are siblings, so both are mapped through the screen.
        const int shift = h->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
        const int x0 = h->sectionViewportPosition(first_) + shift;
        // With the first column at 100, the last at 180 and 60 wide, and a shift of 2, the strip
        // spans 102 to 242. The outline is drawn one pixel short, since a pen stroke adds a pixel
        // at the right and bottom.
        const int x1 = h->sectionViewportPosition(last_) + h->sectionSize(last_) + shift;
        if (x1 <= x0) return;
        QPainter p(this);
        const QRect r(x0, 0, x1 - x0 - 1, height() - 1);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter, caption_);
    }

private:
    QTableView* view_;
    QString caption_;
    int first_, last_;
};

namespace {

// Searches nested layouts too, but not the layouts inside child widgets.
bool holds(QLayout* layout, QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return true;
        if (item->layout() != nullptr && holds(item->layout(), widget)) return true;
    }
    return false;
}

// Inserts strip into the innermost vertical box of layout, just above the
// item that holds widget.
bool insertAbove(QLayout* layout, QWidget* widget, QWidget* strip) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // The deepest layout is tried first. If it is a horizontal box at index 2 of a vertical
        // one, the inner call fails and the strip goes into the outer box at index 2, above the
        // whole row.
        if (item->layout() != nullptr && holds(item->layout(), widget) && insertAbove(item->layout(), widget, strip))
            return true;
        if (item->widget() == widget || (item->layout() != nullptr && holds(item->layout(), widget))) {
            auto* box = qobject_cast<QBoxLayout*>(layout);
            if (box == nullptr || (box->direction() != QBoxLayout::TopToBottom)) return false;
            box->insertWidget(i, strip);
            return true;
        }
    }
    return false;
}

}  // namespace

GroupCaption* addGroupCaption(ui::ListWindow* list, const QString& caption, int first, int last) {
    QTableView* view = list != nullptr ? list->view() : nullptr;
    // Both ends are inclusive: five columns allow 0 to 4, and first may equal last. A null list
    // gives a null view, so the test stops before list->spec().
    if (view == nullptr || first < 0 || last < first || last >= int(list->spec().columns.size())) return nullptr;
    QWidget* page = view->parentWidget();
    if (page == nullptr || page->layout() == nullptr) return nullptr;
    auto* strip = new GroupCaption(view, caption, first, last, page);
    // Once placed, the strip belongs to the page; the returned pointer does not own it.
    if (!insertAbove(page->layout(), view, strip)) {
        delete strip;
        return nullptr;
    }
    return strip;
}

}  // namespace norvala::staffing
