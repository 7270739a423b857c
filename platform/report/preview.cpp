/*
 * Puts a finished report on the screen and passes it on to a printer or a PDF file. The window
 * owns one QPrinter, which the preview widget and the print dialog both work on, and printDocument
 * draws the pages for either of them. Page changes go through goToPage, which refreshes the label
 * and scrolls to the top of the page. Scroll corrections that follow a signal or a resize are put
 * off with zero timers, so that they come after the widget's own placement. openPreview creates
 * the window, and closeWindow ends it whether or not a procedure window holds it.
 */
#include "platform/report/preview.h"

#include <algorithm>

#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/report/painter.h"
#include "base/ini.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"

namespace norvala::report {

// The shared pointers are moved into the members, so the body has to read layout_ and document_;
// the parameters are empty by then.
PreviewWindow::PreviewWindow(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<ReportDocument> document,
                             QWidget* parent)
    : QWidget(parent),
      layout_(std::move(layout)),
      document_(std::move(document)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(QStringLiteral("Просмотр: %1").arg(layout_->title.isEmpty() ? layout_->procedure : layout_->title));
    // Full page puts the painter's origin at the corner of the sheet, which is where the layout's
    // positions are measured from. Otherwise the printer's margins would shift the output.
    printer_->setFullPage(true);
    printer_->setPageLayout(pageLayoutOf(*layout_));
    printer_->setDocName(layout_->procedure);

    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    print_ = new QPushButton(QStringLiteral("&Печать..."), this);
    pdf_ = new QPushButton(QStringLiteral("Сохранить в &PDF..."), this);
    auto* zoomIn = new QPushButton(QStringLiteral("Крупнее"), this);
    auto* zoomOut = new QPushButton(QStringLiteral("Мельче"), this);
    auto* fit = new QPushButton(QStringLiteral("Страница целиком"), this);
    auto* prev = new QPushButton(QStringLiteral("<"), this);
    auto* next = new QPushButton(QStringLiteral(">"), this);
    pageLabel_ = new QLabel(this);
    close_ = new QPushButton(QStringLiteral("Закрыть"), this);
    prev->setToolTip(QStringLiteral("Предыдущая страница"));
    next->setToolTip(QStringLiteral("Следующая страница"));
    // The casts give the braced list a single element type, without which the range for does not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(print_), static_cast<QWidget*>(pdf_), static_cast<QWidget*>(zoomIn),
                       static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(fit), static_cast<QWidget*>(prev),
                       static_cast<QWidget*>(next), static_cast<QWidget*>(pageLabel_)})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(close_);
    top->addLayout(bar);

    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    top->addWidget(preview_, 1);
    // The widget asks for the pages whenever it rebuilds the preview, and each request draws the
    // document again.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { printDocument(*document_, *printer); });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &PreviewWindow::updatePageLabel);
    // With this as its context, the pending call is dropped if the window is destroyed first.
    connect(preview_, &QPrintPreviewWidget::previewChanged, this,
            [this] { QTimer::singleShot(0, this, &PreviewWindow::showPageTop); });
    // The preview fits the page again on every resize of its view.
    if (auto* view = preview_->findChild<QGraphicsView*>()) view->installEventFilter(this);

    // A document without pages can still be previewed, but there is nothing to print and writePdf
    // would write no file.
    const bool pages = document_->pageCount() > 0;
    print_->setEnabled(pages);
    pdf_->setEnabled(pages);
    connect(print_, &QPushButton::clicked, this, &PreviewWindow::print);
    connect(pdf_, &QPushButton::clicked, this, &PreviewWindow::saveAsPdf);
    connect(zoomIn, &QPushButton::clicked, preview_, [this] { preview_->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, preview_, [this] { preview_->zoomOut(); });
    connect(fit, &QPushButton::clicked, preview_, &QPrintPreviewWidget::fitInView);
    // No range check is needed here: the widget ignores a page number outside the document. On
    // page 1 this asks for page 0, so the page stays and only its top is shown again.
    connect(prev, &QPushButton::clicked, this, [this] { goToPage(preview_->currentPage() - 1); });
    connect(next, &QPushButton::clicked, this, [this] { goToPage(preview_->currentPage() + 1); });
    connect(close_, &QPushButton::clicked, this, [this] {
        closeWindow(this);
    });
    preview_->fitToWidth();
    updatePageLabel();
    resize(900, 700);
}

// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::updatePageLabel() {
    const int n = document_->pageCount();
    pageLabel_->setText(n == 0 ? QStringLiteral("Нет страниц")
                               : QStringLiteral("Стр. %1 из %2").arg(std::max(1, preview_->currentPage())).arg(n));
}

void PreviewWindow::goToPage(int page) {
    preview_->setCurrentPage(page);
    updatePageLabel();
    showPageTop();
}

// The filter runs before the view handles the resize, hence the timer: the page is scrolled only
// after it has been fitted to the new size. The event itself is not consumed.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) QTimer::singleShot(0, this, &PreviewWindow::showPageTop);
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::showPageTop() {
    auto* view = preview_->findChild<QGraphicsView*>();
    if (view == nullptr || view->scene() == nullptr) return;
    // The pages are the scene's top items, one under the other.
    QList<QGraphicsItem*> pages;
    for (QGraphicsItem* item : view->scene()->items())
        if (item->parentItem() == nullptr) pages.push_back(item);
    // items() returns stacking order, so the pages are sorted by position to make index 0 page 1.
    std::sort(pages.begin(), pages.end(),
              [](QGraphicsItem* a, QGraphicsItem* b) { return a->sceneBoundingRect().top() < b->sceneBoundingRect().top(); });
    const int index = preview_->currentPage() - 1;
    if (index < 0 || index >= pages.size()) return;
    const QRectF page = pages[index]->sceneBoundingRect();
    // Viewport coordinates, relative to the present scroll position. With the bar at 500 and the
    // page top at -120, the new value is 500 - 120 - 10 = 370, which leaves the page top 10 pixels
    // below the view's edge. The scroll bar limits the value to its own range.
    const QPointF top = view->mapFromScene(page.topLeft());
    // Keep a little of the grey above the page, as when it is at the top.
    const int margin = 10;
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + int(top.y()) - margin);
}

void PreviewWindow::print() {
    auto* dialog = new QPrintDialog(printer_.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lower bound of 1 keeps the range valid when print() is called for an empty document.
    dialog->setMinMax(1, std::max(1, document_->pageCount()));
    connect(dialog, &QDialog::accepted, this, [this] { printDocument(*document_, *printer_); });
    dialog->open();
}

void PreviewWindow::saveAsPdf() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Сохранить в PDF"), QString(),
                                   QStringLiteral("Документ PDF (*.pdf)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(layout_->procedure + QStringLiteral(".pdf"));
    // The result can be dropped, since savePdfTo reports a failure itself.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { savePdfTo(path); });
    dialog->open();
}

// The message box is opened without waiting, so false is returned while it is still on the screen.
bool PreviewWindow::savePdfTo(const QString& path) {
    QString error;
    if (writePdf(*document_, path, &error)) return true;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Сохранить в PDF"), error, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

// Escape clicks the button, so both ways of closing share one path. Keys not handled here go to
// QWidget, which leaves them to the parent.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_->click();
        return;
    }
    if (event->key() == Qt::Key_PageDown) {
        goToPage(preview_->currentPage() + 1);
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        goToPage(preview_->currentPage() - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The procedure window has to be tried first: for a widget inside an MDI area, window() is the
// program's frame, and closing that would end more than this window. A null w does nothing.
void closeWindow(QWidget* w) {
    if (!w) return;
    if (ui::ProcedureWindow* pw = ui::procedureWindowOf(w)) {
        pw->close();
        return;
    }
    if (QWidget* top = w->window()) top->close();
}

// If caller is null or no procedure window comes back, the preview is shown by itself and deletes
// itself on closing.
PreviewWindow* openPreview(QWidget* caller, std::shared_ptr<const ReportLayout> layout,
                           std::shared_ptr<ReportDocument> document, std::function<void()> done) {
    auto* preview = new PreviewWindow(std::move(layout), std::move(document));
    if (caller) {
        if (ui::ProcedureWindow* w = ui::callProcedureWindow(caller, QStringLiteral("Report"), preview,
                                                             std::move(done), ui::Resizable::Yes)) {
            // Without a stored place the pages get the whole work area.
            IniStore* store = ui::settingsStore();
            // XPos alone stands for the whole stored place. Without a settings store nothing
            // counts as stored, so the window fills the area then too.
            const bool stored = store && store->get("Report", "XPos").has_value();
            if (!stored && w->mdiArea()) w->setGeometry(QRect(QPoint(0, 0), w->mdiArea()->viewport()->size()));
            return preview;
        }
    }
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    return preview;
}

}  // namespace norvala::report
