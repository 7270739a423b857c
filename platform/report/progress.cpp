/*
 * Runs a report over the records of its primary file and hands the document to the preview. A
 * RecordLoop needs open(), then step() until it returns false, then close(). runReport drives it
 * straight through, while ProgressWindow runs it in slices from zero timers, so that a click on
 * the button is noticed between them.
 */
#include "platform/report/progress.h"

#include <algorithm>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "dictionary/access.h"
#include "dictionary/keys.h"
#include "platform/report/preview.h"
#include "platform/ui/dialog_units.h"

namespace norvala::report {

using dict::Level;

ProgressWindow::ProgressWindow(ReportSpec spec, ui::ContextPtr context, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("Progress..."));
    setFont(ui::dialogFont());
    // The units are converted with dialogFont(), the font set above, so text and boxes scale
    // together. With base units of 6 x 12 the window is 213 x 89 pixels.
    setFixedSize(ui::dluToPixels(QSize(142, 59)));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setGeometry(ui::dluToPixels(QRect(15, 15, 111, 12)));
    upper_ = new QLabel(this);
    upper_->setAlignment(Qt::AlignCenter);
    upper_->setGeometry(ui::dluToPixels(QRect(0, 3, 141, 10)));
    lower_ = new QLabel(this);
    lower_->setAlignment(Qt::AlignCenter);
    lower_->setGeometry(ui::dluToPixels(QRect(0, 30, 141, 10)));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(ui::dluToPixels(QRect(45, 42, 50, 15)));
    connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancel);
}

// If the window goes away during a run, the destructor of loop_ closes the files. It uses the
// context, so loop_ must stay declared after context_.
ProgressWindow::~ProgressWindow() = default;

bool RecordLoop::open() {
    job_ = spec_.job ? spec_.job() : nullptr;
    if (!job_) return false;
    std::vector<dict::FileId> all = spec_.files;
    // The primary file is added only when the list lacks it, so it is not opened twice.
    if (std::find(all.begin(), all.end(), spec_.primary) == all.end()) all.push_back(spec_.primary);
    for (dict::FileId id : all) {
        if (dict::relation(id).open(context_) != Level::Benign) return false;
        // Only files that did open are noted, so close() is right after a partial failure too.
        opened_.push_back(id);
    }
    if (dict::access(spec_.primary).use(context_) != Level::Benign) return false;
    run_ = std::make_unique<ReportRun>(context_, job_->layout());
    return true;
}

bool RecordLoop::step() {
    if (closed_ || !run_) return false;
    dict::FileAccess& primary = dict::access(spec_.primary);
    if (!positioned_) {
        positioned_ = true;
        files::DataFile& file = primary.file(context_);
        const int rc = spec_.key.empty() ? file.setFile() : file.setKey(dict::keyNumber(spec_.primary, spec_.key));
        if (rc != 0) return false;
    }
    if (primary.next(context_) != Level::Benign) return false;
    // Counted before the job's step, which therefore sees 1 at the first record.
    ++run_->records_;
    job_->step(*run_);
    return true;
}

// Can be called again, as the destructor does. Files close in reverse order of opening, and run_
// stays, so the document can still be read.
void RecordLoop::close() {
    if (closed_) return;
    closed_ = true;
    if (run_) run_->document().finish();
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) dict::relation(*it).close(context_);
    opened_.clear();
}

std::unique_ptr<RecordLoop> runReport(const ReportSpec& spec, files::ThreadContext& context) {
    auto loop = std::make_unique<RecordLoop>(spec, context);
    if (!loop->open()) return nullptr;
    while (loop->step()) {
    }
    loop->close();
    return loop;
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // The loop starts once the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        upper_->clear();
        loop_ = std::make_unique<RecordLoop>(spec_, *context_);
        // A cancel may arrive before this timer fires. Closing a loop that never opened does
        // nothing to files or document.
        if (cancelled_ || !loop_->open()) {
            loop_->close();
            closeWindow(this);
            return;
        }
        running_ = true;
        slice();
    });
}

// During a run only the flag is set, and slice() ends the loop before the next record. Otherwise
// no slice would see the flag, so the window closes here.
void ProgressWindow::cancel() {
    cancelled_ = true;
    if (!running_) closeWindow(this);
}

void ProgressWindow::slice() {
    if (!running_) return;
    // For 150 records the slices take 64, 64 and 22, and the third one meets the end.
    for (int i = 0; i < kSlice; ++i) {
        if (cancelled_ || !loop_->step()) {
            endLoop();
            return;
        }
        bar_->setValue(std::clamp(loop_->job()->progress(*loop_->run()), 0, 100));
        lower_->setText(QStringLiteral("Записей: %1").arg(loop_->run()->records()));
    }
    QTimer::singleShot(0, this, &ProgressWindow::slice);
}

void ProgressWindow::endLoop() {
    running_ = false;
    loop_->close();
    emit loopEnded();
    ReportRun* run = loop_->run();
    if (cancelled_ || run->document().pageCount() == 0) {
        // Nothing to show: the procedure ends here.
        closeWindow(this);
        return;
    }
    bar_->setValue(100);
    // The window may be gone before the preview closes, so the callback holds a guarded pointer.
    QPointer<ProgressWindow> self(this);
    openPreview(this, run->layout(), run->documentPtr(), [self] {
        if (self) closeWindow(self);
    });
}

QWidget* createReport(ReportSpec spec, const ui::ContextPtr& context) {
    return new ProgressWindow(std::move(spec), context);
}

}  // namespace norvala::report
