// Trud, the employment history, with the seniority figures а) to д) below
// its list, and TrudUp, the form of one period.
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "dictionary/records/personnel.h"
#include "employees/dependents.h"
#include "employees/rules/seniority.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ditto.h"
#include "platform/ui/message_box.h"

namespace norvala::employees::dependents {

namespace {

using dict::FileId;
using ui::FieldSpec;

// The five rows under the list: the four sums normalised and the current
// job to today, each as days, months and years.
class SeniorityPanel : public QWidget {
public:
    // The constructor sets this as the object name and panelOf() searches by it, so both must go
    // on using the same constant.
    static constexpr const char* kName = "seniority";

    // Only builds the empty grid: headings in row 0, labels in column 0, figures from row 1 and
    // column 1. The cells stay blank until recount() is called, which addPanel() does once the
    // panel is in place.
    SeniorityPanel(Owner owner, QWidget* parent) : QWidget(parent), owner_(std::move(owner)) {
        setObjectName(QLatin1String(kName));
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, ui::dluToPixelsY(2), 0, 0);
        grid->setHorizontalSpacing(ui::dluToPixelsX(3));
        grid->setVerticalSpacing(ui::dluToPixelsY(1));
        static const char* const parts[] = {"дней", "месяцев", "лет"};
        for (int p = 0; p < 3; ++p) {
            auto* head = new QLabel(QString::fromUtf8(parts[p]), this);
            head->setAlignment(Qt::AlignCenter);
            grid->addWidget(head, 0, p + 1);
        }
        static const char* const labels[] = {
            "а) по последней профессии, должности", "б) непрерывный стаж _______________",
            "в) общий стаж _____________________",  "г) по специальности ________________",
            "д) в нашей больнице ________________",
        };
        for (int r = 0; r < 5; ++r) {
            grid->addWidget(new QLabel(QString::fromUtf8(labels[r]), this), r + 1, 0);
            for (int p = 0; p < 3; ++p) {
                auto* e = new QLineEdit(this);
                e->setReadOnly(true);
                // Read-only alone would still let the Tab key stop in each of the fifteen cells;
                // without focus the keyboard passes them by.
                e->setFocusPolicy(Qt::NoFocus);
                e->setAlignment(Qt::AlignRight);
                // The row counts from 1 and the part from 0, so the years of row д) (r = 4, p = 2)
                // are named "row5.2".
                e->setObjectName(QStringLiteral("row%1.%2").arg(r + 1).arg(p));
                e->setFixedWidth(ui::dluToPixelsX(22));
                grid->addWidget(e, r + 1, p + 1);
                cells_[r][p] = e;
            }
        }
        // Column 4 holds nothing, as labels and figures use 0 to 3. It takes up the spare width,
        // so the figures stay close to their labels when the window is widened.
        grid->setColumnStretch(4, 1);
    }

    // The sums over the employee's periods, read again from the file (the
    // list's TRUD buffer moves), and the rows from them.
    void recount() {
        // The owner holds the context weakly. If it has gone, the rows keep their last figures,
        // and the return comes before the wait cursor is set, so each override below is matched by
        // its restore.
        const std::shared_ptr<files::ThreadContext> context = owner_.context.lock();
        if (!context) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        figures_ = seniorityFiguresOf(*context, owner_.employee, today());
        QApplication::restoreOverrideCursor();
        showRows();
    }

    // The rows from the sums; row д) counts to today.
    void showRows() {
        // The sums are kept as they were added up and normalised only for display, so figures_ is
        // unchanged and showRows() can be called any number of times.
        for (int g = 0; g < 4; ++g) show(g, normalise(figures_.sums[std::size_t(g)]));
        // Row д) is not among the four sums: it is taken from the start of the current job at each
        // showing, so it follows today's date even without a recount. Without a start day above
        // zero an empty Seniority is shown.
        show(4, figures_.currentJobStart > 0 ? dateDifference(figures_.currentJobStart, today()) : Seniority{});
    }

private:
    // The order of the parts must match the headings set in the constructor: 5 days, 3 months and
    // 12 years fill the cells from left to right as 5, 3, 12.
    void show(int row, const Seniority& s) {
        const int parts[] = {s.days, s.months, s.years};
        for (int p = 0; p < 3; ++p) cells_[row][p]->setText(QString::number(parts[p]));
    }

    Owner owner_;
    // The result of the last recount(). showRows() works from it alone, so it is as fresh as the
    // last reading of the file.
    SeniorityFigures figures_;
    // The cells are children of the panel, which deletes them; these pointers only give access by
    // row and part.
    QLineEdit* cells_[5][3] = {};
};

// Null when the window has no panel, which the caller must check. The search goes by name for a
// plain QWidget and the dynamic_cast then confirms the class, because SeniorityPanel declares no
// Q_OBJECT for a search by its own type.
SeniorityPanel* panelOf(ui::ListWindow& list) {
    return dynamic_cast<SeniorityPanel*>(list.findChild<QWidget*>(QLatin1String(SeniorityPanel::kName)));
}

// The panel goes right below the list, above the list's buttons.
void addPanel(ui::ListWindow& list, const Owner& owner) {
    // The list window is the parent and deletes the panel, so nothing here has to keep or free it.
    auto* panel = new SeniorityPanel(owner, &list);
    QHBoxLayout* row = list.listRow();
    // The parent of a nested layout is the layout around it. If the row is the window's own top
    // layout, its parent is a widget, the cast gives null and the second branch is tried.
    auto* column = row != nullptr ? qobject_cast<QVBoxLayout*>(row->parent()) : nullptr;
    if (column != nullptr) {
        // With the row at index 1 the panel goes in at 2, and whatever stood there moves down.
        column->insertWidget(column->indexOf(row) + 1, panel);
    } else if (auto* outer = qobject_cast<QBoxLayout*>(list.layout())) {
        // Goes in before the last item: with three items the panel takes index 2 and the old last
        // one moves to 3.
        outer->insertWidget(outer->count() - 1, panel);
    }
    panel->recount();
    // Moving the highlight changes no period, so the rows are redrawn from the stored sums without
    // reading the file. The panel is the context object, so the connection ends with it.
    QObject::connect(&list, &ui::ListWindow::currentRecordChanged, panel, [panel]() { panel->showRows(); });
}

// Ctrl+' in the profession, which is shown and not typed, recalls the
// profession and its code of the period this form saved last.
class ProfessionDitto : public QObject {
public:
    // The form is the parent, so the filter lives exactly as long as the window it points to and
    // needs no other owner.
    explicit ProfessionDitto(ui::FormWindow& form) : QObject(&form), form_(&form) {}

    // Static, because the form's beforeWrite calls it without having the filter at hand. The
    // values are kept under the procedure's name and the field, the same pair eventFilter()
    // recalls them by.
    static void remember(ui::FormWindow& form) {
        for (const char* field : {"TRU:NOM", "TRU:KOD_PROF"})
            ui::Ditto::remember(form.spec().procedure, QLatin1String(field),
                                ui::fromCp1251(ui::fieldText(form.source(), field)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested first, since the cast to QKeyEvent is valid only for a key event.
        // Everything that is not the ditto key goes on to the base class.
        if (event->type() != QEvent::KeyPress || !ui::Ditto::isDittoKey(static_cast<QKeyEvent*>(event)))
            return QObject::eventFilter(watched, event);
        // What the clerk has typed goes into the record first; otherwise loadControls() below
        // would show the old values over it. If storing fails, the key is still consumed but
        // nothing is recalled.
        if (!form_->storeControls()) return true;
        // Name and code are recalled together. The form shows only the name, so a code left over
        // from another profession would not be noticed.
        for (const char* field : {"TRU:NOM", "TRU:KOD_PROF"})
            ui::setFieldText(form_->source(), field,
                             ui::toCp1251(ui::Ditto::recall(form_->spec().procedure, QLatin1String(field))));
        form_->loadControls();
        return true;
    }

private:
    ui::FormWindow* form_;
};

// The period's seniority from its two dates, shown in the form.
void computeSeniority(ui::FormWindow& form) {
    // Works on a copy of the record: the result reaches the form's buffer only through
    // storeRecord(). Dates still in the controls are not seen, so a caller stores the controls
    // first and loads them afterwards if the screen is to follow.
    dict::TrudRecord r = recordOf<dict::TrudRecord>(form);
    computePeriodSeniority(r);
    storeRecord(form, r);
}

}  // namespace

std::shared_ptr<const ui::ListSpec> trudSpec(const Owner& owner) {
    auto l = listOf("Trud", "Трудовая деятельность", FileId::Trud, "TRU:DATN_KEY", owner, {470, 250});
    l->columns = {
        markColumn("ind", "TRU:IND"),
        markColumn("ind 1", "TRU:IND1"),
        dateColumn("начало", "TRU:DATAN", "Дата"),
        dateColumn("конец", "TRU:DATAK", "Дата"),
        column("дни", "TRU:STAGD", 18, Picture::number(2), "Стаж"),
        column("мес.", "TRU:STAGM", 18, Picture::number(2), "Стаж"),
        column("годы", "TRU:STAGG", 18, Picture::number(2), "Стаж"),
        column("Место работы", "TRU:MESTO", 150, Picture::text(50)),
        column("Профессия, должность", "TRU:NOM", 150),
    };
    // Columns 4, 5 and 6 are days, months and years, counted from zero after two marks and two
    // dates. A new column before them means changing these numbers and the index below.
    for (int c = 4; c <= 6; ++c) l->columns[std::size_t(c)].align = Qt::AlignRight;
    l->columns[1].widthDlu = 20;
    l->onOpen = [owner](ui::ListWindow& list) { addPanel(list, owner); };
    const int64_t employee = owner.employee;
    const std::weak_ptr<files::ThreadContext> weak = owner.context;
    // The periods are marked first and recounted second, so the panel reads the file as the
    // marking left it. The panel is looked up each time, because the spec is made before the
    // window exists.
    l->afterForm = [employee, weak](ui::ListWindow& list, ui::Request, ui::Response) {
        if (const auto context = weak.lock()) remarkPeriods(*context, employee);
        if (SeniorityPanel* panel = panelOf(list)) panel->recount();
    };

    auto f = formOf("TrudUp", FileId::Trud, "TRU:NUM", owner, {260, 150});
    FieldSpec prof = readOnly("Профессия:", "TRU:NOM", 60);
    // One pick fills the name and its code. TRU:KOD_PROF has no control on the form, so it changes
    // only here and by the ditto key.
    prof.button = picker("Prof", FileId::Prof, {{"TRU:NOM", "PRO:PROF"}, {"TRU:KOD_PROF", "PRO:KOD_PROF"}});
    f->tabs.push_back({QString(),
                       {date("Дата начала:", "TRU:DATAN"), date("Дата конца:", "TRU:DATAK"),
                        entry("Место работы:", "TRU:MESTO", 50), prof,
                        entry("Причина увольнения:", "TRU:PRICHINA", 60), readOnly("Стаж: дни", "TRU:STAGD", 3),
                        readOnly("месяцы", "TRU:STAGM", 3), readOnly("годы", "TRU:STAGG", 3)}});
    // formOf() may already have put its own handler in onOpen. It is saved and called first in the
    // new one, because a plain assignment would drop it.
    auto primeNumber = f->onOpen;
    f->onOpen = [primeNumber](ui::FormWindow& form) {
        primeNumber(form);
        // The control is looked up when the window opens, as the spec has none yet, and each
        // window gets a filter of its own.
        if (QWidget* prof = form.control("TRU:NOM")) prof->installEventFilter(new ProfessionDitto(form));
        // Either date accepted: what the form shows is what the dates give.
        for (const char* field : {"TRU:DATAN", "TRU:DATAK"})
            onAccepted(form, field, [](ui::FormWindow& self) {
                // Store, compute, load: the computation reads the record and not the controls, and
                // its result appears only after loading. If the controls cannot be stored, the
                // shown figures stay as they are.
                if (!self.storeControls()) return;
                computeSeniority(self);
                self.loadControls();
            });
    };
    // A period that ends before it starts (or ends without a start) is
    // refused with both dates named; the clerk's entries stay.
    f->beforeWrite = [](ui::FormWindow& form) {
        const dict::TrudRecord r = recordOf<dict::TrudRecord>(form);
        // An empty text means that the dates are accepted; otherwise the text is the notice
        // itself. The check comes before the computation, so a refused period leaves the stored
        // seniority untouched.
        const std::string error = periodDatesError(r.datan.dayNumber(), r.datak.dayNumber());
        if (!error.empty()) {
            showNotice("Даты периода", error);
            if (QWidget* w = form.control("TRU:DATAK")) w->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // Computed again at writing, so the saved seniority belongs to the saved dates even if
        // neither date handler has run since they changed.
        computeSeniority(form);
        // Reached only when the dates have passed, so a refused period does not replace the
        // profession held for the ditto key.
        ProfessionDitto::remember(form);
        return true;
    };
    requireDate(*f, "TRU:DATAN", "Дата начала");
    l->form = f;
    return l;
}

}  // namespace norvala::employees::dependents
