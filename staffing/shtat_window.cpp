#include "staffing/shtat_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>

#include "dictionary/field_access.h"
#include "platform/ui/dialog_units.h"
#include "staffing/procedures.h"

namespace norvala::staffing {

namespace {

using dict::FileId;
using ui::ColumnSpec;
using ui::ListSpec;

std::shared_ptr<ListSpec> subdivisionList() {
    auto l = std::make_shared<ListSpec>();
    l->procedure = QStringLiteral("Shtat");
    l->title = QStringLiteral("Штатное расписание");
    l->file = FileId::Bolnica;
    // In the order of the numbers, that is of creation.
    l->key = "BOL:NUM_KEY";
    l->columns = {{QStringLiteral("Подразделение"), "BOL:NOM", 240, Qt::AlignLeft, Picture::text(), {}}};
    l->sizeDlu = {480, 120};
    l->locator = ui::LocatorKind::None;
    l->form = shtatUpSpec();
    return l;
}

}  // namespace

ShtatWindow::ShtatWindow(ui::ContextPtr context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("Shtat"));
    setFont(ui::dialogFont());
    setWindowTitle(QStringLiteral("Штатное расписание"));

    // The occupied rates first, so that the lists show the new counts.
    recount_ = recountOccupiedRates(*context_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::dluToPixelsX(3), ui::dluToPixelsY(3), ui::dluToPixelsX(3), ui::dluToPixelsY(3));

    subdivisions_ = embeddedList(subdivisionList(), context_, this);
    subdivisions_->addButton()->setText(QStringLiteral("&Добавить подразделение"));
    subdivisions_->deleteButton()->setText(QStringLiteral("&Удалить подразделение"));
    outer->addWidget(subdivisions_, 2);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("main"));
    auto* page = new QWidget(tabs);
    auto* row = new QHBoxLayout(page);

    auto departments = std::make_shared<ListSpec>();
    departments->procedure = QStringLiteral("Shtat.departments");
    departments->file = FileId::Otdeleni;
    departments->key = "OTD:NUM_KEY";
    departments->range = ui::RangeSpec{"OTD:NUM", [this]() { return bolNum_; }};
    departments->columns = {{QStringLiteral("Отделение"), "OTD:NOM", 160, Qt::AlignLeft, Picture::text(), {}}};
    departments->locator = ui::LocatorKind::None;
    departments_ = embeddedList(departments, context_, page);

    auto posts = std::make_shared<ListSpec>();
    posts->procedure = QStringLiteral("Shtat.posts");
    posts->file = FileId::Postt;
    posts->key = "POS:NUMO_KEY";
    posts->range = ui::RangeSpec{"POS:NUMO", [this]() { return otdNumo_; }};
    const QString rates = QStringLiteral("Количество ставок");
    posts->columns = {
        {QStringLiteral("Должность"), "POS:NOM", 150, Qt::AlignLeft, Picture::text(), {}},
        {QStringLiteral("штат"), "POS:KOL", 36, Qt::AlignRight, Picture::number(2, 0), rates},
        {QStringLiteral("занято"), "POS:KOLV", 36, Qt::AlignRight, Picture::number(2, 0), rates},
    };
    posts->locator = ui::LocatorKind::None;
    posts_ = embeddedList(posts, context_, page);

    // The department and post lists have no buttons of their own.
    for (ui::ListWindow* l : {departments_, posts_})
        for (QPushButton* b : {l->selectButton(), l->addButton(), l->changeButton(), l->deleteButton()})
            b->hide();
    row->addWidget(departments_, 4);
    row->addWidget(posts_, 5);
    tabs->addTab(page, QStringLiteral("Главная"));
    outer->addWidget(tabs, 3);

    // "Закрыть" of the subdivision list closes the window: it sits at the
    // bottom of the whole window.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    QPushButton* close = subdivisions_->closeButton();
    close->show();
    bottom->addWidget(close);
    outer->addLayout(bottom);

    // The list's "Закрыть" ends the whole window.
    connect(subdivisions_, &ui::ListWindow::finished, this, [this](ui::Response) {
        ui::ProcedureWindow* w = ui::procedureWindowOf(this);
        if (w != nullptr && w->isVisible()) w->close();
    });
    connect(subdivisions_, &ui::ListWindow::currentRecordChanged, this, [this]() {
        if (!refreshing_) refreshDepartments();
    });
    connect(departments_, &ui::ListWindow::currentRecordChanged, this, [this]() {
        if (!refreshing_) refreshPosts();
    });
    refreshDepartments();
    subdivisions_->view()->setFocus(Qt::OtherFocusReason);
    keepFocusOn(this, subdivisions_->view());
}

QSize ShtatWindow::sizeHint() const { return ui::dluToPixels(QSize(480, 300)); }

std::string ShtatWindow::highlighted(ui::ListWindow* list, const char* field) {
    // The row as it was read: the file's record buffer stays as it is.
    const std::vector<uint8_t>* image = list->currentImage();
    if (image == nullptr || image->size() < list->source().layout().recordSize) return {};
    return dict::fieldText(list->source().layout(), image->data(), field);
}

void ShtatWindow::refreshDepartments() {
    refreshing_ = true;
    bolNum_ = highlighted(subdivisions_, "BOL:NUM");
    departments_->reread();
    refreshing_ = false;
    refreshPosts();
}

void ShtatWindow::refreshPosts() {
    refreshing_ = true;
    otdNumo_ = highlighted(departments_, "OTD:NUMO");
    posts_->reread();
    refreshing_ = false;
}

void ShtatWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // After the list has read itself again (its own completion comes after
    // the window is enabled), so that reading the highlighted record here
    // does not move the record the list is about to highlight.
    if (event->type() == QEvent::EnabledChange && isEnabled() && subdivisions_ != nullptr)
        QTimer::singleShot(0, this, [this]() { refreshDepartments(); });
}

}  // namespace norvala::staffing
