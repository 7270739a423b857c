#pragma once
// The training and attestation plan of the doctors:
//
//   UchebaSet   the plan window: the plan date, the order of six
//               subdivisions (picked in StruktSel) and of three posts
//               (picked in Dolgnost), and the buttons that create, edit,
//               print and clear the plan in UCHEBA
//   Ucheba      the plan list, in the order of UCH:IND_STRUKT_KEY
//   UchebaUp    the form of one plan record (the years of training,
//               attestation and re-attestation are the clerk's)
//
// The plan window edits the program-wide plan settings (datplan,
// ochstrukt1..6, ochpost1..3) as soon as an entry is accepted, so that the
// order chosen once serves every later plan of the run. "Создать план" is
// offered only while UCHEBA holds no record; the other three only while it
// holds some. The plan list and the plan print run in the plan window's
// context, the window waiting, disabled, until they end.
#include <QWidget>

#include <array>
#include <memory>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace norvala::reports {

std::shared_ptr<const ui::ListSpec> uchebaListSpec();
std::shared_ptr<const ui::FormSpec> uchebaUpSpec();
// The text the plan form's "Help" shows.
QString uchebaUpHelp();

class PlanWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlanWindow(ui::ContextPtr context, QWidget* parent = nullptr);
    ~PlanWindow() override;

    QSize sizeHint() const override;

    QLineEdit* dateEntry() const { return date_; }
    // Slots 0..5: ochstrukt1..6; 0..2: ochpost1..3.
    QLineEdit* subdivisionEntry(int slot) const { return strukt_.at(std::size_t(slot)); }
    QPushButton* subdivisionButton(int slot) const { return struktPick_.at(std::size_t(slot)); }
    QLineEdit* postEntry(int slot) const { return post_.at(std::size_t(slot)); }
    QPushButton* postButton(int slot) const { return postPick_.at(std::size_t(slot)); }
    QPushButton* createButton() const { return create_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* closeButton() const { return close_; }

    // The actions of the buttons.
    void pickSubdivision(int slot);
    void pickPost(int slot);
    void createPlan();
    void editPlan();
    void printPlan();
    void clearPlan();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the date entry into datplan; false (with a message) when it
    // holds no date that exists.
    bool acceptDate();
    void showSettings();
    // The order slots only: the date entry keeps what the clerk is typing.
    void showSlots();
    // Enables the buttons for a plan that exists or not (or whose file
    // cannot be used, which can still be cleared).
    void offer(bool plan, bool unusable);
    // The buttons by whether UCHEBA holds records now.
    void updateButtons();
    void placeControls();
    void notice(const QString& text);

    ui::ContextPtr context_;
    QTabWidget* tabs_ = nullptr;
    QWidget* page_ = nullptr;
    QLineEdit* date_ = nullptr;
    std::array<QLineEdit*, 6> strukt_{};
    std::array<QPushButton*, 6> struktPick_{};
    std::array<QLineEdit*, 3> post_{};
    std::array<QPushButton*, 3> postPick_{};
    // Each control of the sheet with its place in the window (dialog units).
    std::vector<std::pair<QWidget*, QRect>> placed_;
    QPushButton* create_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* close_ = nullptr;
    bool opened_ = false;  // KARTA and UCHEBA opened through their relations
};

// The content of UchebaSet started from the menu in context.
QWidget* createPlanWindow(const ui::ContextPtr& context);

}  // namespace norvala::reports
