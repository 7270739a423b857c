/*
 * Maps report procedure names to the jobs that print them and registers the menu procedures with
 * the window framework. A name goes through reportSpec to a spec whose factory makes the job; the
 * job supplies a layout and prints its detail band from step. A counted form scans the cards
 * within its first step and fills a table that the layout reads through a pointer. countFigures
 * uses the same counters but returns the cells without printing, so a change in how a counter is
 * constructed has to be made in both places.
 */
#include "reports/procedures.h"

#include <filesystem>

#include "base/values.h"
#include "dictionary/access.h"
#include "reports/form_counts.h"
#include "reports/istek.h"
#include "reports/plan_print.h"
#include "reports/plan_window.h"
#include "reports/srok.h"
#include "reports/state_forms.h"

namespace norvala::reports {

namespace {

using dict::FileId;
using report::ReportJob;
using report::ReportLayout;
using report::ReportRun;
using report::ReportSpec;

// The title sheet: one empty detail band per card.
class TitleJob : public ReportJob {
public:
    std::shared_ptr<const ReportLayout> layout() override {
        layout_ = form17TitleLayout();
        std::error_code ec;
        // Estimates the number of cards from the file size, for the progress figure alone. If the
        // size cannot be read, expected_ is 0 and progress stays at 0 instead of dividing by zero.
        const auto size = std::filesystem::file_size(dict::layout(FileId::Karta).diskName, ec);
        expected_ = ec ? 0 : int64_t(size / sizeof(dict::KartaRecord));
        return layout_;
    }
    // Relies on layout() having run first, since that is where layout_ is set.
    void step(ReportRun& run) override { run.document().printBand(layout_->detailNumber); }
    int progress(ReportRun& run) override {
        // With 200 cards expected, 50 records read give 25. The cap keeps the figure at 100 if
        // more records turn up than were estimated.
        return expected_ > 0 ? int(std::min<int64_t>(100, run.records() * 100 / expected_)) : 0;
    }

private:
    std::shared_ptr<ReportLayout> layout_;
    int64_t expected_ = 0;
};

// A form counted on the first record: the scan reads the card file to its
// end through the loop's own read position, so the loop ends after it and
// the page is printed once.
template <class Counter, class Table>
class CountedJob : public ReportJob {
public:
    CountedJob(std::function<Counter()> make, std::function<std::shared_ptr<ReportLayout>(const Table*)> layout)
        : make_(std::move(make)), makeLayout_(std::move(layout)) {}
    std::shared_ptr<const ReportLayout> layout() override {
        // The layout receives the table's address before anything is counted, so the job has to
        // stay where it is in memory for as long as the layout is used.
        layout_ = makeLayout_(&table_);
        return layout_;
    }
    void step(ReportRun& run) override {
        // Makes any further step do nothing, so the form cannot be counted or printed twice.
        if (counted_) return;
        counted_ = true;
        Counter counter = make_();
        countCards(run.context(), counter);
        // Has to come before printBand: the layout reads its figures from table_, which is
        // overwritten in place so that the address given out earlier stays valid.
        table_ = counter.table();
        run.document().printBand(layout_->detailNumber);
    }
    int progress(ReportRun&) override { return counted_ ? 100 : 0; }

private:
    std::function<Counter()> make_;
    std::function<std::shared_ptr<ReportLayout>(const Table*)> makeLayout_;
    std::shared_ptr<ReportLayout> layout_;
    Table table_;
    bool counted_ = false;
};

// Form 50 prints the year it counts in its title.
class Form50Job : public CountedJob<Form50Counter, Form50Table> {
public:
    // The base class is constructed before year_ is set. This works because the lambdas capture
    // the job and read year_ only when they are called, after construction.
    explicit Form50Job(int year)
        : CountedJob([this] { return Form50Counter(year_); },
                     [this](const Form50Table* t) { return form50Layout(t, &year_); }),
          year_(year) {}

private:
    int year_;
};

const std::vector<FileId> kForm17Files{FileId::Attestat, FileId::Rabota, FileId::Sertifik};

}  // namespace

QStringList procedureNames() {
    return {QStringLiteral("KartaPr1"), QStringLiteral("KartaPr2"), QStringLiteral("KartaPr3"),
            QStringLiteral("KartaPr4"), QStringLiteral("VypuskPr"), QStringLiteral("PerepodPr")};
}

ReportSpec reportSpec(const QString& name, int32_t today) {
    ReportSpec s;
    s.procedure = name;
    s.primary = FileId::Karta;
    // Names are compared in lower case, so "KARTAPR2" and "KartaPr2" give the same report, while
    // s.procedure keeps the caller's spelling.
    const QString n = name.toLower();
    if (n == QStringLiteral("kartapr1")) {
        s.files = kForm17Files;
        s.job = [] { return std::make_unique<TitleJob>(); };
    } else if (n.startsWith(QStringLiteral("kartapr")) && n.size() == 8 && n[7] >= QLatin1Char('2') &&
               n[7] <= QLatin1Char('4')) {
        // For "kartapr3" the character at index 7 is '3', so sheet is 3. The length test before it
        // keeps longer names such as "kartapr31" out.
        const int sheet = n[7].digitValue();
        s.files = kForm17Files;
        s.job = [sheet, today] {
            return std::make_unique<CountedJob<Form17Counter, Form17Table>>(
                [sheet, today] { return Form17Counter(sheet, today); },
                [sheet](const Form17Table* t) { return form17SheetLayout(sheet, t); });
        };
    } else if (n == QStringLiteral("vypuskpr")) {
        s.key = "KAR:NUM_KEY";
        s.job = [today] { return std::make_unique<Form50Job>(yearOf(today)); };
    } else if (n == QStringLiteral("uchebapr")) {
        // Replaces the whole spec, including the procedure name and primary file set above.
        s = planPrintSpec();
    } else if (n == QStringLiteral("perepodpr")) {
        s.key = "KAR:NUM_KEY";
        const int year = yearOf(today);
        s.job = [year] {
            return std::make_unique<CountedJob<Form51Counter, Form51Table>>(
                [year] { return Form51Counter(year); }, [](const Form51Table* t) { return form51Layout(t); });
        };
    }
    return s;
}

bool countFigures(const QString& name, files::ThreadContext& context, int32_t today,
                  std::vector<FigureCell>& cells) {
    const QString n = name.toLower();
    // Cleared before the name is checked, so a caller never finds old cells after a false result.
    cells.clear();
    if (n == QStringLiteral("kartapr1")) return true;
    ScanResult scan;
    if (n == QStringLiteral("kartapr2") || n == QStringLiteral("kartapr3") || n == QStringLiteral("kartapr4")) {
        const int sheet = n[7].digitValue();
        Form17Counter c(sheet, today);
        scan = countCards(context, c);
        cells = figureCells(c.table(), sheet);
    } else if (n == QStringLiteral("vypuskpr")) {
        Form50Counter c(yearOf(today));
        scan = countCards(context, c);
        cells = figureCells(c.table());
    } else if (n == QStringLiteral("perepodpr")) {
        Form51Counter c(yearOf(today));
        scan = countCards(context, c);
        cells = figureCells(c.table());
    } else {
        return false;
    }
    // The cells are filled even when the scan stopped early, so callers have to check the result
    // before using them.
    return scan.complete;
}

void registerProcedures(ui::ProcedureRegistry& registry) {
    for (const QString& name : procedureNames()) {
        // today() is called each time the procedure is started, not at registration, so a program
        // left running past midnight counts as of the new day.
        registry.add(
            name, [name](const ui::ContextPtr& context) { return report::createReport(reportSpec(name, today()), context); },
            ui::Resizable::No);
    }
    registry.add(QStringLiteral("Srok"), createSrok, ui::Resizable::Yes);
    registry.add(QStringLiteral("Istek"), createIstek, ui::Resizable::Yes);
    registry.add(QStringLiteral("UchebaSet"), createPlanWindow, ui::Resizable::No);
}

}  // namespace norvala::reports
