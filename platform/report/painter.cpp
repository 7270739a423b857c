/*
 * Draws the pages of a finished layout run on a printer, into a PDF file or into an image. The
 * three output functions set up their device and pass each page to paintPage(), which adds a
 * band's origin to its items' positions and converts millimetres to device units through Scale.
 * Field texts come from the placed bands and are not evaluated again, so a page shows the same
 * figures on each device.
 */
#include "platform/report/painter.h"

#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace norvala::report {

namespace {

QFont fontOf(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.points);
    f.setBold(spec.bold);
    return f;
}

Qt::Alignment flagsOf(Align a) {
    switch (a) {
    case Align::Left: return Qt::AlignLeft;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// A rectangle given without width or height is anchored at its x: the text
// starts there (left), ends there (right) or is centred on it; without a
// height it is one line high from y.
QRectF textRect(const QRectF& mm, Align align, double lineMm, int lines) {
    QRectF r = mm;
    if (r.width() <= 0) {
        // Wider than either side of an A4 sheet, so the anchor alone decides where the text
        // stands. At x = 100 a right-aligned text gets the span -300 to 100, a centred one -100 to
        // 300.
        const double wide = 400;
        switch (align) {
        case Align::Left: r = QRectF(mm.x(), mm.y(), wide, mm.height()); break;
        case Align::Right: r = QRectF(mm.x() - wide, mm.y(), wide, mm.height()); break;
        case Align::Center: r = QRectF(mm.x() - wide / 2, mm.y(), wide, mm.height()); break;
        }
    }
    if (r.height() <= 0) r.setHeight(lineMm * lines);
    return r;
}

// Turns millimetres into the device's logical pixels, separately for each axis, at 25.4 mm to the
// inch: 300 dpi gives about 11.8 pixels per millimetre. Without a device the factor is 1.
class Scale {
public:
    explicit Scale(const QPaintDevice* d)
        : x_(d ? d->logicalDpiX() / 25.4 : 1), y_(d ? d->logicalDpiY() / 25.4 : 1) {}
    QPointF point(QPointF mm) const { return {mm.x() * x_, mm.y() * y_}; }
    QRectF rect(const QRectF& mm) const { return {mm.x() * x_, mm.y() * y_, mm.width() * x_, mm.height() * y_}; }
    double ymm(double px) const { return px / y_; }
    // At least one pixel, so thin lines stay visible on coarse devices: 0.2 mm is about 2.4 pixels
    // at 300 dpi, but 0.76 at 96 dpi and is raised to 1.
    double pen(double mm) const { return std::max(1.0, mm * x_); }

private:
    double x_, y_;
};

void drawText(QPainter& p, const Scale& s, QRectF mm, const QString& text, const FontSpec& font, Align align,
              bool vertical, const QColor& color) {
    if (text.isEmpty()) return;
    p.setFont(fontOf(font));
    p.setPen(color);
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    // The metrics depend on the font set above and on the device; they are turned back into
    // millimetres because textRect() works before scaling.
    const double lineMm = s.ymm(p.fontMetrics().height());
    // Text larger than its rectangle is drawn in full instead of being cut off.
    const int flags = int(flagsOf(align) | Qt::AlignTop) | Qt::TextDontClip;
    if (!vertical) {
        p.drawText(s.rect(textRect(mm, align, lineMm, lines)), int(flags), text);
        return;
    }
    // Turned by 90 degrees: the text runs upwards from the rectangle's
    // bottom edge, its lines stacked from the left.
    const QRectF r = s.rect(mm);
    p.save();
    p.translate(r.bottomLeft());
    p.rotate(-90);
    p.drawText(QRectF(0, 0, r.height(), r.width()), int(flags), text);
    p.restore();
}

}  // namespace

QPageLayout pageLayoutOf(const ReportLayout& layout) {
    // With zero margins, positions count from the corner of the sheet, as the layout's rectangles
    // do.
    return QPageLayout(QPageSize(QPageSize::A4), layout.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

void paintPage(QPainter& p, const Page& page) {
    const Scale s(p.device());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PlacedBand& placed : page.bands) {
        const Band& band = *placed.band;
        const QPointF o = placed.originMm;
        // Within a band, boxes come first, then lines, then texts, so the writing lies on top. The
        // boxes are unfilled and leave what is already drawn visible.
        for (const BoxItem& b : band.boxes) {
            p.setPen(QPen(Qt::black, s.pen(b.widthMm)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(s.rect(b.mm.translated(o)));
        }
        for (const LineItem& l : band.lines) {
            p.setPen(QPen(Qt::black, s.pen(l.widthMm)));
            p.drawLine(s.point(l.from + o), s.point(l.to + o));
        }
        for (const TextItem& t : band.texts)
            drawText(p, s, t.mm.translated(o), t.text, t.font, t.align, t.vertical, t.color);
        for (std::size_t i = 0; i < band.fields.size() && i < placed.fieldTexts.size(); ++i) {
            const FieldItem& f = band.fields[i];
            drawText(p, s, f.mm.translated(o), placed.fieldTexts[i], f.font, f.align, false, f.color);
        }
    }
    p.restore();
}

void printDocument(const ReportDocument& document, QPrinter& printer) {
    // Puts the origin at the sheet's corner rather than at that of the printable area.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(document.layout()));
    const auto& pages = document.pages();
    if (pages.empty()) return;
    int from = 1, to = int(pages.size());
    // A fromPage() of 0 means no range was set. The range is cut to the existing pages: 2 to 10 of
    // a 5-page document prints 2 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter p;
    if (!p.begin(&printer)) return;
    for (int i = from; i <= to; ++i) {
        // begin() has already opened the first sheet, so a new one is asked for only between
        // pages.
        if (i > from) printer.newPage();
        paintPage(p, pages[std::size_t(i - 1)]);
    }
    p.end();
}

bool writePdf(const ReportDocument& document, const QString& path, QString* error) {
    // Checked before the writer is created, so an empty report does not touch the file at path.
    if (document.pages().empty()) {
        if (error) *error = QStringLiteral("В отчёте нет страниц.");
        return false;
    }
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageLayout(pageLayoutOf(document.layout()));
    writer.setTitle(document.layout().procedure);
    writer.setCreator(QStringLiteral("Norvala"));
    QPainter p;
    if (!p.begin(&writer)) {
        if (error) *error = QStringLiteral("Не удаётся записать файл %1.").arg(QFileInfo(path).fileName());
        return false;
    }
    bool first = true;
    for (const Page& page : document.pages()) {
        if (!first) writer.newPage();
        first = false;
        paintPage(p, page);
    }
    return p.end();
}

QImage renderPage(const ReportDocument& document, int index, double dotsPerMm) {
    const QSizeF sheet = pageLayoutOf(document.layout()).fullRect(QPageLayout::Millimeter).size();
    // Adding 0.5 rounds to the nearest pixel: portrait A4 at 4 dots per millimetre becomes 840 by
    // 1188.
    QImage image(int(sheet.width() * dotsPerMm + 0.5), int(sheet.height() * dotsPerMm + 0.5), QImage::Format_RGB32);
    // Scale and the font sizes take their resolution from the image, so it must be set before
    // painting for the content to match the image's size.
    image.setDotsPerMeterX(int(dotsPerMm * 1000 + 0.5));
    image.setDotsPerMeterY(int(dotsPerMm * 1000 + 0.5));
    image.fill(Qt::white);
    // An index outside the document yields a blank white sheet of the right size.
    if (index < 0 || index >= document.pageCount()) return image;
    QPainter p(&image);
    paintPage(p, document.pages()[std::size_t(index)]);
    return image;
}

}  // namespace norvala::report
