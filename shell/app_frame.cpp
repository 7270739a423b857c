/*
 * Builds the main window of the program: a menu bar made from a table of definitions, a central
 * area for child windows and a status bar of four sections. A chosen menu item either starts a
 * procedure by name in the area or runs one of the frame's own actions, such as printer set-up,
 * backup, restore or help. The frame's dialogs are opened without waiting, so the work goes on in
 * signal handlers: a picked path leads to backupTo or restoreFrom, which report through
 * showResult. Building the menus also measures their message texts, and the status bar is fitted
 * to that width afterwards and on every resize.
 */
#include "shell/app_frame.h"

#include <algorithm>
#include <cstdint>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "dictionary/backup.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "shell/help_window.h"
#include "shell/menu.h"

namespace norvala::shell {

namespace {
// The length is passed explicitly because a string_view need not end in a zero byte.
QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The widths of the status bar's three fixed sections, in dialog units.
constexpr int kStatusWidthsDlu[3] = {80, 120, 45};

// Marks the actions of the window list, so that they can be told from the
// menu's fixed items when the list is rebuilt.
constexpr const char* kWindowListItem = "norvalaWindowListItem";
}  // namespace

QString AppFrame::title() {
    const QString gap(12, QLatin1Char(' '));
    return QStringLiteral("Отдел кадров медицинского учреждения") + gap + QStringLiteral("04.2002г.") + gap +
           QStringLiteral("Отдел кадров больницы") + QString(6, QLatin1Char(' ')) +
           QStringLiteral("Программа учёта кадров «Норвала»");
}

// The order matters: buildMenus measures texts with the font of sections_[0], so the labels must
// exist first, and fitStatusSections needs the messageWidth_ that buildMenus collects.
AppFrame::AppFrame(QWidget* parent) : QMainWindow(parent), area_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("AppFrame"));
    setWindowTitle(title());
    area_->setObjectName(QStringLiteral("AppFrameClient"));
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(area_);

    // Status bar: the message section takes the remaining width; the other
    // three are 80, 120 and 45 dialog units wide.
    QStatusBar* bar = statusBar();
    sections_[0] = new QLabel(bar);
    sections_[0]->setObjectName(QStringLiteral("statusMessage"));
    // A long message is cut at the section's edge instead of pushing the
    // fixed sections aside.
    sections_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sections_[0]->setMinimumWidth(0);
    bar->addWidget(sections_[0], 1);
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(bar);
        // Object names count from 1 with the message section as the first, so i = 0 gives
        // "statusSection2", stored in sections_[1].
        l->setObjectName(QStringLiteral("statusSection%1").arg(i + 2));
        l->setFixedWidth(ui::dluToPixelsX(kStatusWidthsDlu[i]));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Permanent widgets stand at the right end of the bar and are not hidden by its temporary
        // messages.
        bar->addPermanentWidget(l);
        sections_[i + 1] = l;
    }
    sections_[0]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Status tips of the menu items go to the first section.
    connect(bar, &QStatusBar::messageChanged, sections_[0], &QLabel::setText);
    bar->setSizeGripEnabled(true);

    buildMenus();
    resize(ui::dluToPixels(QSize(310, 190)));
    // Called directly because a resize of a window not yet shown delivers its resize event only
    // later; without this the sections would keep their full widths until then.
    fitStatusSections();
}

AppFrame::~AppFrame() = default;

// Valid indexes are 0 to 3, 0 being the message section; any other gives nullptr, so callers with
// a computed index must check.
QLabel* AppFrame::statusSection(int i) const { return i >= 0 && i < 4 ? sections_[i] : nullptr; }

void AppFrame::buildMenus() {
    for (const MenuDef& m : menuDefinitions()) {
        QMenu* menu = menuBar()->addMenu(utf8(m.title));
        // A running maximum over the messages of menus and items alike, in pixels of the label's
        // own font. fitStatusSections reserves this much for the first section.
        messageWidth_ = std::max(messageWidth_, sections_[0]->fontMetrics().horizontalAdvance(utf8(m.message)));
        if (!m.message.empty()) menu->menuAction()->setStatusTip(utf8(m.message));
        for (const MenuItemDef& item : m.items) {
            if (item.action == MenuAction::Separator) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(utf8(item.text));
            messageWidth_ = std::max(messageWidth_, sections_[0]->fontMetrics().horizontalAdvance(utf8(item.message)));
            // An empty tip still clears the message of the item before.
            a->setStatusTip(utf8(item.message));
            switch (item.action) {
                case MenuAction::Procedure: {
                    // The handler captures this QString by value, so it doesn't depend on the
                    // loop's variables when the item is chosen later.
                    const QString name = utf8(item.procedure);
                    a->setData(name);
                    connect(a, &QAction::triggered, this, [this, name] { startProcedure(name); });
                    break;
                }
                case MenuAction::PrintSetup:
                    connect(a, &QAction::triggered, this, &AppFrame::printSetup);
                    break;
                case MenuAction::Backup:
                    connect(a, &QAction::triggered, this, &AppFrame::backup);
                    break;
                case MenuAction::Restore:
                    connect(a, &QAction::triggered, this, &AppFrame::restore);
                    break;
                case MenuAction::Help:
                    a->setShortcut(QKeySequence(Qt::Key_F1));
                    // The application context lets F1 work from the program's other windows too,
                    // not just while the frame is the active one.
                    a->setShortcutContext(Qt::ApplicationShortcut);
                    connect(a, &QAction::triggered, this, &AppFrame::showHelp);
                    break;
                case MenuAction::Exit:
                    // On macOS this role moves the item to the application menu, where users look
                    // for it.
                    a->setMenuRole(QAction::QuitRole);
                    // Leaving goes through close() and so through closeEvent, which lets a child
                    // window refuse; quitting the event loop directly would skip that.
                    connect(a, &QAction::triggered, this, &QWidget::close);
                    break;
                case MenuAction::Tile:
                    connect(a, &QAction::triggered, area_, &QMdiArea::tileSubWindows);
                    break;
                case MenuAction::Cascade:
                    connect(a, &QAction::triggered, area_, &QMdiArea::cascadeSubWindows);
                    break;
                case MenuAction::ArrangeIcons:
                    connect(a, &QAction::triggered, this, &AppFrame::arrangeIcons);
                    break;
                case MenuAction::Separator:
                    break;
            }
        }
        if (m.windowList) {
            // Counted after the loop, when all fixed items and separators are in the menu. The
            // handler keeps this number by value, so the window entries must stay behind the fixed
            // ones. The list is rebuilt each time the menu is about to open, which picks up new
            // titles and closed windows.
            const int fixed = int(menu->actions().size());
            connect(menu, &QMenu::aboutToShow, this, [this, menu, fixed] { fillWindowList(menu, fixed); });
            fillWindowList(menu, fixed);
        }
    }
}

// The open child windows after the fixed items, "&1 title" and so on, the
// active one checked; choosing one brings it to the front.
void AppFrame::fillWindowList(QMenu* menu, int fixedItems) {
    // Works on a copy of the action list, so removing entries from the menu doesn't shift the
    // indexes of the loop.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = fixedItems; i < actions.size(); ++i) {
        if (actions[i]->property(kWindowListItem).toBool()) {
            menu->removeAction(actions[i]);
            // removeAction only takes the action out of the menu; without the delete, old entries
            // would pile up as children of the menu with each opening.
            delete actions[i];
        }
    }
    const QList<QMdiSubWindow*> windows = area_->subWindowList();
    if (windows.isEmpty()) return;
    QAction* sep = menu->addSeparator();
    sep->setProperty(kWindowListItem, true);
    // An action group is exclusive by default, so at most one window is shown as checked.
    auto* group = new QActionGroup(menu);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        QString text = w->windowTitle();
        // A single "&" in a menu text marks the access key, so those of the title are doubled.
        // This must come before the number is added, or the "&" of "&1" would be doubled as well.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only the first nine entries get a digit as access key. The title "A&B" at i = 0 becomes
        // "&1 A&&B"; at i = 9 it becomes "10 A&&B". The title is filled in last, so a "%1" inside
        // it is left alone.
        text = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(text) : QStringLiteral("%1 %2").arg(i + 1).arg(text);
        QAction* a = menu->addAction(text);
        a->setProperty(kWindowListItem, true);
        a->setCheckable(true);
        a->setChecked(w == area_->activeSubWindow());
        group->addAction(a);
        // The window can be destroyed while its entry is still in the menu; the QPointer then
        // turns null and the handler does nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target == nullptr) return;
            if (target->isMinimized()) target->showNormal();
            area_->setActiveSubWindow(target);
        });
    }
}

void AppFrame::startProcedure(const QString& name) { ui::ProcedureRegistry::instance().start(area_, name); }

void AppFrame::printSetup() {
    // At most one set-up dialog is open at a time. It deletes itself on closing, so printDialog_
    // has to become null by itself at that point; a plain pointer would dangle here.
    if (printDialog_ != nullptr) {
        printDialog_->raise();
        printDialog_->activateWindow();
        return;
    }
    // A set-up dialog: paper, orientation and margins of the printer the
    // reports print to, confirmed with "OK"; it prints nothing.
    auto* dialog = new QPageSetupDialog(&printer_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Установка принтера"));
    printDialog_ = dialog;
    dialog->open();
}

// Returns at once, with the box still open, so callers hand back their result before the user has
// read the message. The title comes last here but goes before the text in the QMessageBox
// constructor.
void AppFrame::showResult(QMessageBox::Icon icon, const QString& text, const QString& title) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    resultBox_ = box;
    box->open();
}

// Packs the current working folder, ".", into the archive and returns whether that succeeded; the
// working folder must therefore be the data folder when this runs.
bool AppFrame::backupTo(const QString& archive) {
    const dict::BackupResult r = dict::makeBackup(".", archive.toStdString());
    if (!r.ok) {
        showResult(QMessageBox::Warning,
                   QStringLiteral("Резервная копия не сделана: %1.").arg(QString::fromStdString(r.error)));
        return false;
    }
    // Remembered only after a successful copy, so a failed attempt doesn't change where the next
    // file dialog starts.
    copyFolder_ = QFileInfo(archive).absolutePath();
    // The size is rounded up to whole kilobytes: 2049 bytes give (2049 + 1023) / 1024 = 3, and a
    // single byte gives 1. The path is filled in last, so percent signs in it are not taken for
    // placeholders.
    showResult(QMessageBox::Information, QStringLiteral("Резервная копия сделана и проверена: %1 файлов, %2 КБ.\n%3")
                                             .arg(r.files.size())
                                             .arg((r.bytes + 1023) / 1024)
                                             .arg(archive));
    return true;
}

bool AppFrame::restoreFrom(const QString& archive) {
    const QString title = QStringLiteral("Восстановить из копии");
    // Any child window blocks the restore, the guide included, because the files of the working
    // folder are about to be replaced under it.
    if (!area_->subWindowList().isEmpty()) {
        showResult(QMessageBox::Warning,
                   QStringLiteral("Закройте все окна программы, затем восстановите данные из копии."), title);
        return false;
    }
    // Set before the restore is tried, unlike in backupTo, so after a failure the next dialog
    // opens in the same folder again.
    copyFolder_ = QFileInfo(archive).absolutePath();
    const dict::BackupResult r = dict::restoreBackup(archive.toStdString(), ".");
    if (!r.ok) {
        showResult(QMessageBox::Warning, QStringLiteral("Данные не восстановлены, файлы остались как были: %1.")
                                             .arg(QString::fromStdString(r.error)), title);
        return false;
    }
    showResult(QMessageBox::Information,
               QStringLiteral("Данные восстановлены из копии: %1 файлов.").arg(r.files.size()), title);
    return true;
}

void AppFrame::showHelp() {
    // One guide window: a second F1 brings it forward.
    for (QMdiSubWindow* w : area_->subWindowList())
        if (qobject_cast<HelpWindow*>(w->widget())) {
            area_->setActiveSubWindow(w);
            return;
        }
    auto* help = new HelpWindow;
    ui::openProcedureWindow(area_, QStringLiteral("Help"), help, std::make_shared<files::ThreadContext>("Help"),
                            ui::Resizable::Yes);
}

// fileSelected comes only when the dialog is accepted, so cancelling leaves everything as it was.
void AppFrame::backup() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Резервная копия"),
                                   copyFolder_.isEmpty() ? QDir::currentPath() : copyFolder_,
                                   QStringLiteral("Резервные копии (*.tar)"));
    dialog->setObjectName(QStringLiteral("BackupDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "copy" is saved as "copy.tar".
    dialog->setDefaultSuffix(QStringLiteral("tar"));
    dialog->selectFile(QString::fromStdString(dict::defaultBackupName()));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { backupTo(path); });
    dialog->open();
}

// Two steps come before any file is touched: picking an existing archive, then a question.
// restoreFrom makes its check for open windows only after both.
void AppFrame::restore() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Восстановить из копии"),
                                   copyFolder_.isEmpty() ? QDir::currentPath() : copyFolder_,
                                   QStringLiteral("Резервные копии (*.tar)"));
    dialog->setObjectName(QStringLiteral("RestoreDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Восстановить из копии"),
                                    QStringLiteral("Все файлы данных будут заменены копией из\n%1.\nПродолжить?").arg(path),
                                    QMessageBox::Yes | QMessageBox::No, this);
        ask->setObjectName(QStringLiteral("RestoreQuestion"));
        // Pressing Enter without reading the question must not replace the data.
        ask->setDefaultButton(QMessageBox::No);
        ask->setAttribute(Qt::WA_DeleteOnClose);
        // The number passed to finished is ignored and the clicked button is compared instead, so
        // No, Escape and closing the box all leave the data alone. The box is still valid here,
        // since its deletion on close is deferred to the event loop.
        connect(ask, &QMessageBox::finished, this, [this, ask, path](int) {
            if (ask->clickedButton() == ask->button(QMessageBox::Yes)) restoreFrom(path);
        });
        ask->open();
    });
    dialog->open();
}

// Lines up the minimized child windows along the bottom edge of the area,
// left to right, wrapping upwards when a row is full.
void AppFrame::arrangeIcons() {
    QWidget* viewport = area_->viewport();
    const int areaWidth = viewport->width();
    int x = 0;
    // y is the bottom edge of the current row, in viewport coordinates. With a viewport of 500 by
    // 400 and icons of 200 by 30, the first two go to (0, 370) and (200, 370); the third would end
    // at 600, so y drops to 370 and it goes to (0, 340).
    int y = viewport->height();
    int rowHeight = 0;
    for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        // The test x > 0 keeps an icon wider than the whole area from wrapping off an empty row;
        // it is placed at the left edge instead.
        if (x > 0 && x + s.width() > areaWidth) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        if (rowHeight == 0) rowHeight = s.height();
        w->move(x, y - s.height());
        x += s.width();
        // The tallest icon sets the row height, so the next row up clears all of this one.
        rowHeight = std::max(rowHeight, s.height());
    }
}

// The three fixed sections keep their widths while the frame is wide
// enough; a narrower frame (its default size among them) takes from them
// alike what the first section needs to show the longest message text
// whole.
void AppFrame::fitStatusSections() {
    QStatusBar* bar = statusBar();
    int nominal[3];
    int fixed = 0;
    // Stores each pixel width and adds it to the sum in one expression.
    for (int i = 0; i < 3; ++i) fixed += nominal[i] = ui::dluToPixelsX(kStatusWidthsDlu[i]);
    const int frame = 2 * sections_[0]->frameWidth() + sections_[0]->margin() * 2 + 4;
    // The bar's own margins, the spacing between the sections and the grip.
    const int overhead = 4 * bar->layout()->spacing() + 24;
    // What is left for the three fixed sections once the longest message has its place. It stops
    // at 0, so in a very narrow frame they shrink to nothing and the message section gets the
    // space.
    const int room = std::max(0, width() - overhead - messageWidth_ - frame);
    for (int i = 0; i < 3; ++i) {
        // With nominal widths 160, 240 and 90 (490 in all) and a room of 100, the sections become
        // 32, 48 and 18. The division rounds down, so their sum, 98 here, can't exceed the room.
        // The product is formed in 64 bits to rule out overflow.
        const int w = room >= fixed ? nominal[i] : int(int64_t(nominal[i]) * room / std::max(1, fixed));
        sections_[i + 1]->setFixedWidth(w);
    }
}

void AppFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitStatusSections();
}

bool AppFrame::event(QEvent* event) {
    // The message text of the menu item under the pointer goes into the
    // first section, which keeps its frame (the status bar's own message
    // would cover the section).
    if (event->type() == QEvent::StatusTip) {
        sections_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        // Returning here keeps QMainWindow from passing the tip on to the status bar's own
        // message. An empty tip reaches setText too and clears the section.
        return true;
    }
    return QMainWindow::event(event);
}

void AppFrame::closeEvent(QCloseEvent* event) {
    // The child windows close first, each storing its own placement; one
    // that refuses keeps the frame open.
    area_->closeAllSubWindows();
    bool refused = false;
    // Visibility is tested instead of an empty list, because a window that has closed may stay
    // listed until it is really deleted. A minimized window that refused still counts as visible.
    for (QMdiSubWindow* w : area_->subWindowList()) refused = refused || w->isVisible();
    if (refused) {
        // The frame stays open, but child windows that did close are not brought back.
        event->ignore();
        return;
    }
    // Done only once the frame is sure to close, so a refused close leaves the set-up dialog open;
    // reject drops its unconfirmed settings.
    if (printDialog_ != nullptr) printDialog_->reject();
    event->accept();
}

// A QApplication must exist before the call, because the frame is a widget. The frame lives on the
// stack for the whole event loop and is destroyed when exec returns, whose exit code is passed on.
int Main() {
    AppFrame frame;
    ui::WindowPlacement::attach(&frame, QStringLiteral("Main"), ui::Resizable::Yes);
    frame.show();
    return QApplication::exec();
}

}  // namespace norvala::shell
