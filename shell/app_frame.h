#pragma once
// AppFrame: the program's main window, an MDI frame whose menu bar starts
// every procedure. It opens no data file and holds no data.
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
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

    // The data files of the working folder into archive, checked: true when
    // done. The result is shown in a message box either way.
    bool backupTo(const QString& archive);
    // The data files from archive, when no window of the program is open
    // and no other station has a file open.
    bool restoreFrom(const QString& archive);
    // The box that shows the last result (for tests), or null.
    QMessageBox* resultBox() const { return resultBox_; }

public slots:
    void startProcedure(const QString& name);
    void printSetup();
    void arrangeIcons();
    // "Руководство пользователя" (F1): the guide in a child window.
    void showHelp();
    // "Резервная копия...": the file dialog, then backupTo.
    void backup();
    // "Восстановить из копии...": the file dialog, a question, then restoreFrom.
    void restore();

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
    QPointer<QMessageBox> resultBox_;
    // The folder of the last copy made or restored: the file dialogs open
    // there, not in the data folder.
    QString copyFolder_;
    void showResult(QMessageBox::Icon icon, const QString& text,
                    const QString& title = QStringLiteral("Резервная копия"));
    QLabel* sections_[4] = {};
    // The width the first section needs for the longest message text.
    int messageWidth_ = 0;
};

// The procedure Main: opens the frame, restores its placement from the
// section "Main", runs the event loop until the frame closes (storing the
// placement), and returns the event loop's exit code.
int Main();

}  // namespace norvala::shell
