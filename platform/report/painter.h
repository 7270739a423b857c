#pragma once
// One painting function for every output of a report: the print preview,
// the printer and PDF files all draw the pages through paintPage.
#include <QImage>
#include <QPageLayout>
#include <QString>

#include "platform/report/document.h"

class QPainter;
class QPrinter;

namespace norvala::report {

// A4 in the layout's orientation, without margins: positions are measured
// from the sheet's edges.
QPageLayout pageLayoutOf(const ReportLayout& layout);

// Paints page onto painter, whose device shows the sheet from its top left
// corner at its own resolution.
void paintPage(QPainter& painter, const Page& page);

// Every page of the document onto printer (one sheet each), from its first
// page or the range the printer was given.
void printDocument(const ReportDocument& document, QPrinter& printer);

// Writes the pages as a PDF file; false with *error set when the file
// cannot be written. A document without pages writes no file.
bool writePdf(const ReportDocument& document, const QString& path, QString* error = nullptr);

// The page as an image at dotsPerMm (for previews and tests), white paper.
QImage renderPage(const ReportDocument& document, int index, double dotsPerMm = 4.0);

}  // namespace norvala::report
