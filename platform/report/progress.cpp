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

ProgressWindow::~ProgressWindow() { closeFiles(); }

bool ProgressWindow::openFiles() {
    std::vector<dict::FileId> all = spec_.files;
    if (std::find(all.begin(), all.end(), spec_.primary) == all.end()) all.push_back(spec_.primary);
    for (dict::FileId id : all) {
        if (dict::relation(id).open(*context_) != Level::Benign) return false;
        opened_.push_back(id);
    }
    return dict::access(spec_.primary).use(*context_) == Level::Benign;
}

void ProgressWindow::closeFiles() {
    if (!context_) return;
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) dict::relation(*it).close(*context_);
    opened_.clear();
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // The loop starts once the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        upper_->clear();
        job_ = spec_.job ? spec_.job() : nullptr;
        if (!job_ || !openFiles()) {
            // The access layer has said why a file could not be opened.
            closeFiles();
            closeWindow(this);
            return;
        }
        run_ = std::make_unique<ReportRun>(*context_, job_->layout());
        running_ = true;
        slice();
    });
}

void ProgressWindow::cancel() {
    cancelled_ = true;
    if (!running_) {
        closeWindow(this);
    }
}

void ProgressWindow::slice() {
    if (!running_) return;
    dict::FileAccess& primary = dict::access(spec_.primary);
    files::DataFile& file = primary.file(*context_);
    if (!positioned_) {
        positioned_ = true;
        const int rc = spec_.key.empty() ? file.setFile() : file.setKey(dict::keyNumber(spec_.primary, spec_.key));
        if (rc != 0) {
            endLoop();
            return;
        }
    }
    for (int i = 0; i < kSlice; ++i) {
        if (cancelled_ || primary.next(*context_) != Level::Benign) {
            endLoop();
            return;
        }
        ++run_->records_;
        job_->step(*run_);
        bar_->setValue(std::clamp(job_->progress(*run_), 0, 100));
        lower_->setText(QStringLiteral("Записей: %1").arg(run_->records_));
    }
    QTimer::singleShot(0, this, &ProgressWindow::slice);
}

void ProgressWindow::endLoop() {
    running_ = false;
    run_->document().finish();
    closeFiles();
    emit loopEnded();
    if (cancelled_ || run_->document().pageCount() == 0) {
        // Nothing to show: the procedure ends here.
        closeWindow(this);
        return;
    }
    bar_->setValue(100);
    QPointer<ProgressWindow> self(this);
    openPreview(this, run_->layout(), run_->documentPtr(), [self] {
        if (self) closeWindow(self);
    });
}

QWidget* createReport(ReportSpec spec, const ui::ContextPtr& context) {
    return new ProgressWindow(std::move(spec), context);
}

}  // namespace norvala::report
