/*
 * Lays bands onto pages in one pass, storing for each its place and the field texts worked out at
 * that moment. printBand() chooses the bands and hands them to flow(), which moves the cursor and
 * changes pages; place() appends to the newest page. Without a printed band, finish() leaves no
 * pages.
 */
#include "platform/report/document.h"

namespace norvala::report {

ReportDocument::ReportDocument(const ReportLayout& layout) : layout_(layout) {}

void ReportDocument::place(const Band& band, QPointF origin) {
    PlacedBand placed;
    placed.band = &band;
    placed.originMm = origin;
    // The page is appended before anything is placed on it, so the count is its number, starting
    // at 1.
    const PrintState state{int(pages_.size())};
    placed.fieldTexts.reserve(band.fields.size());
    for (const FieldItem& f : band.fields) placed.fieldTexts.push_back(f.value ? f.value(state) : QString());
    pages_.back().bands.push_back(std::move(placed));
}

void ReportDocument::startPage() {
    pages_.emplace_back();
    pageOpen_ = true;
    bandOnPage_ = false;
    cursorMm_ = layout_.area.top();
    place(layout_.pageHeader.band, layout_.pageHeader.mm.topLeft());
}

void ReportDocument::closePage() {
    if (!pageOpen_) return;
    if (layout_.pageFooter) place(layout_.pageFooter->band, layout_.pageFooter->mm.topLeft());
    pageOpen_ = false;
}

void ReportDocument::flow(const Band& band) {
    if (!pageOpen_) startPage();
    // Without bandOnPage_ an overtall band would leave behind a page with only header and footer.
    // The 1e-9 absorbs rounding: with the bottom at 280, a 10 mm band at 270 still fits.
    if (bandOnPage_ && cursorMm_ + band.heightMm > layout_.area.bottom() + 1e-9) {
        closePage();
        startPage();
    }
    place(band, QPointF(layout_.area.left(), cursorMm_));
    cursorMm_ += band.heightMm;
    bandOnPage_ = true;
}

bool ReportDocument::printBand(int number) {
    if (finished_) return false;
    if (number != layout_.detailNumber) {
        for (const NumberedBand& b : layout_.bands)
            if (b.number == number) {
                flow(b.band);
                return true;
            }
        return false;
    }
    // Group headers: from the outermost level that changed inwards.
    std::vector<QString> values;
    values.reserve(layout_.groups.size());
    for (const GroupSpec& g : layout_.groups) values.push_back(g.value ? g.value() : QString());
    std::size_t changed = values.size();
    // groupValues_ is empty before the first detail, so anyDetail_ must be tested first. Going
    // from (A, 1) to (A, 2) gives changed = 1 and prints the inner header alone.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!anyDetail_ || values[i] != groupValues_[i]) {
            changed = i;
            break;
        }
    for (std::size_t i = changed; i < values.size(); ++i) flow(layout_.groups[i].header);
    groupValues_ = std::move(values);
    anyDetail_ = true;
    flow(layout_.detail);
    ++details_;
    return true;
}

void ReportDocument::finish() {
    if (finished_) return;
    closePage();
    finished_ = true;
}

}  // namespace norvala::report
