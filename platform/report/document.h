#pragma once
// The pages of one run of a report: the bands printed, where they landed,
// and what their figure fields showed at that moment.
//
//   ReportDocument doc(layout);
//   doc.printBand(94);   // for each plan record: group headers when their
//   ...                  // value changed, then the detail band
//   doc.finish();        // the last page gets its footer
//
// The page header is placed when a page starts; the footer when the page
// is complete (the next page starts, or finish()). A detail or group header
// band that does not fit below the bands already on the page starts a new
// page; a band taller than the whole area stands alone on its page.
#include <QPointF>
#include <QString>

#include <vector>

#include "platform/report/layout.h"

namespace norvala::report {

struct PlacedBand {
    const Band* band = nullptr;
    QPointF originMm;                 // the band's top left corner on the sheet
    std::vector<QString> fieldTexts;  // one per field of the band
};

struct Page {
    std::vector<PlacedBand> bands;
};

class ReportDocument {
public:
    // The layout must outlive the document.
    explicit ReportDocument(const ReportLayout& layout);

    const ReportLayout& layout() const { return layout_; }

    // Prints the band with that number (the detail band, or one of the
    // layout's further bands); false, printing nothing, for a number the
    // layout does not have.
    bool printBand(int number);
    void finish();

    const std::vector<Page>& pages() const { return pages_; }
    int pageCount() const { return int(pages_.size()); }
    // Detail bands printed so far.
    int detailCount() const { return details_; }

private:
    void startPage();
    void closePage();
    void place(const Band& band, QPointF origin);
    void flow(const Band& band);

    const ReportLayout& layout_;
    std::vector<Page> pages_;
    bool pageOpen_ = false;
    bool finished_ = false;
    double cursorMm_ = 0;  // where the next flowing band goes, on the sheet
    bool bandOnPage_ = false;
    std::vector<QString> groupValues_;
    bool anyDetail_ = false;
    int details_ = 0;
};

}  // namespace norvala::report
