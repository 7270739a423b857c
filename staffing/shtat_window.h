#pragma once
// Shtat, "Штатное расписание": the staffing table as three linked lists.
// Moving the highlight among the subdivisions shows that subdivision's
// departments; moving it among the departments shows that department's
// posts with "штат" (POS:KOL) and "занято" (POS:KOLV). The occupied rates
// are recounted once, when the window opens, before the lists are filled.
#include <QWidget>

#include <string>

#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"
#include "staffing/recount.h"

namespace norvala::staffing {

class ShtatWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShtatWindow(ui::ContextPtr context, QWidget* parent = nullptr);

    ui::ListWindow* subdivisions() const { return subdivisions_; }
    ui::ListWindow* departments() const { return departments_; }
    ui::ListWindow* posts() const { return posts_; }
    const RecountResult& recount() const { return recount_; }
    QSize sizeHint() const override;

protected:
    // Back from ShtatUp (the window is enabled again): the subdivision's
    // departments and posts may have changed.
    void changeEvent(QEvent* event) override;

private:
    void refreshDepartments();
    void refreshPosts();
    // The text of field of the record highlighted in list ("" for none).
    static std::string highlighted(ui::ListWindow* list, const char* field);

    ui::ContextPtr context_;
    RecountResult recount_;
    ui::ListWindow* subdivisions_ = nullptr;
    ui::ListWindow* departments_ = nullptr;
    ui::ListWindow* posts_ = nullptr;
    std::string bolNum_;   // BOL:NUM of the highlighted subdivision
    std::string otdNumo_;  // OTD:NUMO of the highlighted department
    bool refreshing_ = false;
};

}  // namespace norvala::staffing
