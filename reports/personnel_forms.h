#pragma once
// The unified personnel forms: T-2, the employee's personal card (the card
// and its dependent records: appointments, attestations, trainings,
// retrainings, leave, family, earlier work), and T-3, the staffing table
// (subdivisions, their departments and posts with their numbers of rates).
//
// Each form is read from the files first and then laid out as bands of
// fixed texts, as many as its records need: a section that does not fit
// on its page goes on to the next, with the page number at every foot.
#include <QString>

#include <memory>
#include <vector>

#include "dictionary/records/records.h"
#include "platform/files/thread_context.h"
#include "platform/report/document.h"
#include "platform/report/layout.h"

class QWidget;

namespace norvala::reports {

struct T2Data {
    dict::KartaRecord card{};
    std::vector<dict::RabotaRecord> appointments;  // by date
    std::vector<dict::AttestatRecord> attestations;
    std::vector<dict::PovyshRecord> trainings;
    std::vector<dict::PodgotRecord> retrainings;
    std::vector<dict::OtpuskRecord> leaves;
    std::vector<dict::SostavRecord> family;
    std::vector<dict::TrudRecord> work;  // earlier work, by its start
};

// Reads the card of employee num and its dependent records in context;
// false when there is no such card (or the card file cannot be read).
bool readT2(files::ThreadContext& context, int64_t num, T2Data& data);

struct T3Post {
    QString subdivision;
    QString department;
    int64_t subdivisionNumber = 0;
    int64_t departmentNumber = 0;
    QString post;
    int rates = 0;     // POS:KOL
    int occupied = 0;  // POS:KOLV
};
struct T3Data {
    QString institution;  // the plan's institution line, if set up
    int32_t day = 0;      // the date the table is printed for
    std::vector<T3Post> posts;  // subdivision, department, post order
};

// Reads the staffing table in context (subdivisions by number, their
// departments by number, the posts of each by name); false when the
// subdivision file cannot be read.
bool readT3(files::ThreadContext& context, T3Data& data);

// A form laid out and printed: the layout the document's bands refer to.
struct PrintedForm {
    std::shared_ptr<const report::ReportLayout> layout;
    std::shared_ptr<report::ReportDocument> document;
};
PrintedForm printT2(const T2Data& data);
PrintedForm printT3(const T3Data& data);

// Every text of the document's pages, band after band, page after page
// (fixed texts and fields as printed, a text's lines joined by spaces),
// for a look at what it says.
QStringList pageTexts(const report::ReportDocument& document, int page);

// The buttons: the preview of T-2 for employee num / of T-3, opened as a
// window of caller's procedure. A card that cannot be read is said in a
// message box.
void previewT2(QWidget* caller, files::ThreadContext& context, int64_t num);
void previewT3(QWidget* caller, files::ThreadContext& context);

}  // namespace norvala::reports
