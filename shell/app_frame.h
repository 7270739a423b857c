#pragma once
// AppFrame: the program's main window, an MDI frame whose menu bar starts
// every procedure. It opens no data file and holds no data.
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPageSetupDialog>
#include <QPrinter>

#include <memory>

class QMdiArea;
class QMenu;


namespace norvala::shell {

class AppFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit AppFrame(QWidget* parent = nullptr);
    ~AppFrame() override;

    QMdiArea* mdiArea() const { return area_; }
    // The printer chosen in the printer set-up dialog.
    QPrinter* printer() { return &printer_; }
    // The printer set-up dialog while it is open (for tests), else null.
    QPageSetupDialog* printDialog() const { return printDialog_; }
    // The four sections of the status bar, the message section first.
    QLabel* statusSection(int i) const;

    // The frame's title.
    static QString title();

public slots:
    void startProcedure(const QString& name);
    void printSetup();
    void arrangeIcons();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void fillWindowList(QMenu* menu, int fixedItems);
    void fitStatusSections();

    QMdiArea* area_;
    QPrinter printer_;
    QPointer<QPageSetupDialog> printDialog_;
    QLabel* sections_[4] = {};
    // The width the first section needs for the longest message text.
    int messageWidth_ = 0;
};

// The procedure Main: opens the frame, restores its placement from the
// section "Main", runs the event loop until the frame closes (storing the
// placement), and returns the event loop's exit code.
int Main();

}  // namespace norvala::shell
