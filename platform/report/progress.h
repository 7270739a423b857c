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
    friend class ProgressWindow;
    files::ThreadContext& context_;
    std::shared_ptr<const ReportLayout> layout_;
    std::shared_ptr<ReportDocument> document_;
    int64_t records_ = 0;
};

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow(ReportSpec spec, ui::ContextPtr context, QWidget* parent = nullptr);
    ~ProgressWindow() override;

    QProgressBar* bar() const { return bar_; }
    QLabel* upperText() const { return upper_; }
    QLabel* lowerText() const { return lower_; }
    QPushButton* cancelButton() const { return cancel_; }
    ReportRun* run() const { return run_.get(); }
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
    bool openFiles();
    void closeFiles();
    void slice();
    void endLoop();

    ReportSpec spec_;
    ui::ContextPtr context_;
    std::unique_ptr<ReportJob> job_;
    std::unique_ptr<ReportRun> run_;
    QProgressBar* bar_ = nullptr;
    QLabel* upper_ = nullptr;
    QLabel* lower_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<dict::FileId> opened_;
    bool started_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    bool positioned_ = false;
};

// The content of a report procedure started from the menu, for the
// procedure registry.
QWidget* createReport(ReportSpec spec, const ui::ContextPtr& context);

}  // namespace norvala::report
