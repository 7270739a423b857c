#pragma once
// The print preview of a report: the pages as they will print, with
// printing (the printer dialog, opened without a nested event loop),
// saving as PDF, zoom and paging. It is an ordinary window of the program
// (a procedure window "Report"); "Закрыть" or Escape closes it.
#include <QWidget>

#include <memory>

#include "platform/report/document.h"

class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace norvala::report {

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // Holds the layout (whose fields the pages refer to) with the document.
    PreviewWindow(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<ReportDocument> document,
                  QWidget* parent = nullptr);
    ~PreviewWindow() override;

    const ReportDocument& document() const { return *document_; }
    QPrintPreviewWidget* preview() const { return preview_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* pdfButton() const { return pdf_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* pageLabel() const { return pageLabel_; }

    // Opens the printer dialog; printing starts when it is accepted.
    void print();
    // Opens the file dialog; the PDF is written when a file is chosen.
    void saveAsPdf();
    // Writes the PDF file (the file dialog's continuation); false with a
    // message box when it cannot be written.
    bool savePdfTo(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePageLabel();
    // Shows the top of the current page: the preview itself centres the
    // page, which for a page taller than the view hides its title.
    void showPageTop();
    void goToPage(int page);

    std::shared_ptr<const ReportLayout> layout_;
    std::shared_ptr<ReportDocument> document_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* preview_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

// Closes the procedure window that w lies in (or w's own window).
void closeWindow(QWidget* w);

// Opens the preview as a window of caller's procedure (caller disabled
// until it closes, then done runs); without a caller window, in the MDI
// area of the program's frame. Returns the preview.
PreviewWindow* openPreview(QWidget* caller, std::shared_ptr<const ReportLayout> layout,
                           std::shared_ptr<ReportDocument> document, std::function<void()> done = {});

}  // namespace norvala::report
