#pragma once
// The layouts of the state forms: form No. 17 (the title sheet and the
// three sheets of its table), No. 50 and No. 51, each a fixed page whose
// content is the page header. The figure fields read the counted tables
// held by the caller (a report job), so the layout is built once and shows
// the figures as they stand when the page is printed.
#include <memory>

#include "platform/report/layout.h"
#include "reports/form_counts.h"

namespace norvala::reports {

// Sheet 1: fixed texts only. Its detail band (77) is printed once per card,
// 163 to a page, so the title repeats on every page they start.
std::shared_ptr<report::ReportLayout> form17TitleLayout();
// Sheets 2, 3 and 4 over the counted table (detail bands 494, 347, 440).
std::shared_ptr<report::ReportLayout> form17SheetLayout(int sheet, const Form17Table* table);
// Form No. 50 (detail band 154) for year.
std::shared_ptr<report::ReportLayout> form50Layout(const Form50Table* table, const int* year);
// Form No. 51 (detail band 155).
std::shared_ptr<report::ReportLayout> form51Layout(const Form51Table* table);

// A figure as the forms print it: blank when 0.
QString figureText(int value);

// The rows a sheet of form 17 prints: its first and last row number.
struct SheetRows {
    int first, last;
};
SheetRows form17Rows(int sheet);

}  // namespace norvala::reports
