#pragma once
// The report procedure frame: the progress window ("Progress...", a bar, two
// text lines and "Cancel") and the record loop over a primary file.
//
// The loop runs on the window's event loop in slices (no nested event
// loop, no thread): it positions the primary file once and then asks the
// file for its next record, calling the procedure's per-record step with the
// record in the file's buffer. It shares the file's one read position with
// the step, so a step that reads the file to its end ends the loop after
// itself. When the loop ends (the file's end, "Cancel", a read error) the
// document is finished and, when it has pages, the preview opens; the
// progress window closes once the preview is closed. The files the
// procedure made ready are closed at the end, also after a cancel, and the
// window's place is kept under the procedure's section of the INI file.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/layout.h"
#include "platform/report/document.h"
#include "platform/ui/procedure.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvala::report {

class ReportRun;

// One run of a report procedure: its variables, its layout bound to them,
// and its per-record step.
class ReportJob {
public:
    virtual ~ReportJob() = default;
    // The layout, built once for the run (its fields read the job's variables).
    virtual std::shared_ptr<const ReportLayout> layout() = 0;
    // Called with each record of the primary file in its buffer; prints
    // bands through run.document().
    virtual void step(ReportRun& run) = 0;
    // The progress bar for the current record: 0 to 100.
    virtual int progress(ReportRun& run) { (void)run; return 0; }
};

struct ReportSpec {
    QString procedure;                    // "KartaPr2"
    dict::FileId primary = dict::FileId::Karta;
    std::string key;                      // the order; empty: physical order
    std::vector<dict::FileId> files;      // opened through their relations for the run
    std::function<std::unique_ptr<ReportJob>()> job;
};

class ReportRun {
public:
    ReportRun(files::ThreadContext& context, std::shared_ptr<const ReportLayout> layout)
        : context_(context), layout_(std::move(layout)), document_(std::make_shared<ReportDocument>(*layout_)) {}
    files::ThreadContext& context() { return context_; }
    ReportDocument& document() { return *document_; }
    const std::shared_ptr<ReportDocument>& documentPtr() const { return document_; }
    const std::shared_ptr<const ReportLayout>& layout() const { return layout_; }
    int64_t records() const { return records_; }

private:
    friend class RecordLoop;
    files::ThreadContext& context_;
    std::shared_ptr<const ReportLayout> layout_;
    std::shared_ptr<ReportDocument> document_;
    int64_t records_ = 0;
};

// The record loop itself, without a window: opens the files of spec in
// context, positions the primary file once and steps through its records.
// The progress window drives it in slices; runReport() runs it to the end.
class RecordLoop {
public:
    RecordLoop(const ReportSpec& spec, files::ThreadContext& context) : spec_(spec), context_(context) {}
    ~RecordLoop() { close(); }
    RecordLoop(const RecordLoop&) = delete;
    RecordLoop& operator=(const RecordLoop&) = delete;

    // Makes the job and opens the files; false when the job is missing or
    // a file cannot be opened (the access layer has said why).
    bool open();
    // The next record and the job's step over it; false at the end of the
    // file or on a read error.
    bool step();
    // Finishes the document and closes the files (once).
    void close();

    ReportJob* job() const { return job_.get(); }
    ReportRun* run() const { return run_.get(); }

private:
    const ReportSpec& spec_;
    files::ThreadContext& context_;
    std::unique_ptr<ReportJob> job_;
    std::unique_ptr<ReportRun> run_;
    std::vector<dict::FileId> opened_;
    bool positioned_ = false;
    bool closed_ = false;
};

// Runs the report of spec in context to its end without a window (the
// command-line printer); the finished document, or null when it could not
// start.
std::unique_ptr<RecordLoop> runReport(const ReportSpec& spec, files::ThreadContext& context);

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow(ReportSpec spec, ui::ContextPtr context, QWidget* parent = nullptr);
    ~ProgressWindow() override;

    QProgressBar* bar() const { return bar_; }
    QLabel* upperText() const { return upper_; }
    QLabel* lowerText() const { return lower_; }
    QPushButton* cancelButton() const { return cancel_; }
    ReportRun* run() const { return loop_ ? loop_->run() : nullptr; }
    bool running() const { return running_; }
    bool cancelled() const { return cancelled_; }

    // "Cancel": the loop ends before its next record.
    void cancel();

    // Records the loop reads before it lets the window's events through.
    static constexpr int kSlice = 64;

signals:
    // The loop has ended (before the preview opens).
    void loopEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void slice();
    void endLoop();

    ReportSpec spec_;
    ui::ContextPtr context_;
    std::unique_ptr<RecordLoop> loop_;
    QProgressBar* bar_ = nullptr;
    QLabel* upper_ = nullptr;
    QLabel* lower_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool started_ = false;
    bool running_ = false;
    bool cancelled_ = false;
};

// The content of a report procedure started from the menu, for the
// procedure registry.
QWidget* createReport(ReportSpec spec, const ui::ContextPtr& context);

}  // namespace norvala::report
