// The main frame: its title, size and status bar, the complete menu, the
// procedure items, the window menu, the printer set-up, and the frame's
// placement under "Main" through the start-up objects.
#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <sstream>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "shell/app_frame.h"
#include "shell/help_window.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "tests/platform/ui/qt_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace norvala;
using namespace norvala::shell;

namespace {

struct Expected {
    const char* text;
    const char* procedure;  // or nullptr
    const char* tip;
};

// Separators become "-", so one comparison of lists checks the wording, the order and the grouping
// of a menu.
QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The title is compared whole, with the "&" of its access key, so a changed access key makes the
// lookup fail. Gives null when no title matches.
QMenu* menuNamed(AppFrame& f, const QString& title) {
    for (QAction* a : f.menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Same matching as menuNamed: the full text including "&", and null when the menu has no such
// item.
QAction* item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

// The tests drive a real frame through its menu actions, most of them without the program objects
// around it. Two things are shared by the whole process and can leak from one test to the next:
// the settings store, which init clears, and the procedure registry, which a test that adds to it
// must clean up itself.
class TestAppFrame : public QObject {
    Q_OBJECT

    testing::TempDir dir_{"app_frame"};
    // Path of the settings file, set anew in init. The folder lasts for the whole run, so the file
    // itself has to be removed between tests.
    std::string iniPath_;

    // Reads in binary, so that comparisons see the exact line ends. A file that cannot be opened
    // gives an empty string.
    std::string fileText() const {
        std::ifstream f(iniPath_, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    void writeFile(const std::string& s) {
        std::ofstream f(iniPath_, std::ios::binary | std::ios::trunc);
        f << s;
    }

private slots:
    void initTestCase() {
        initPlatform(*qApp);
    }
    // Starts each test without a settings file and without a store. Clearing the store also covers
    // a test that stopped at a failed check before it could clear it, since the pointer would then
    // refer to a destroyed object.
    void init() {
        iniPath_ = dir_.file("cfg/norvala.INI");
        std::remove(iniPath_.c_str());
        ui::setSettingsStore(nullptr);
    }

    void titleSizeAndStatusBar() {
        AppFrame f;
        QVERIFY(f.windowTitle().startsWith(QStringLiteral("Отдел кадров медицинского учреждения   ")));
        QVERIFY(f.windowTitle().contains(QStringLiteral("   04.2002г.   ")));
        QCOMPARE(f.size(), ui::dluToPixels(QSize(310, 190)));
        // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
        // base height: 310 x 6 / 4 = 465 and 190 x 12 / 8 = 285.
        QCOMPARE(ui::dluToPixels(QSize(310, 190)), QSize(465, 285));  // 6 x 12 base units
        // The status bar has four sections, numbered 0 to 3; asking for number 4 gives null.
        QVERIFY(f.statusSection(0) != nullptr);
        QVERIFY(f.statusSection(4) == nullptr);
        QVERIFY(f.findChildren<QToolBar*>().isEmpty());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(16, 16)));

        // The message text of the item under the pointer shows in the
        // first section; an item without one clears it.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QMenu* file = menuNamed(f, QStringLiteral("&Файл"));
        // Sends the frame the same status tip event as hovering over the item would, so the test
        // needs no open menu and no pointer.
        item(file, QStringLiteral("&Выход"))->showStatusText(&f);
        QCOMPARE(f.statusSection(0)->text(), QStringLiteral("Exit this application"));
        // A long text does not squeeze the fixed sections.
        f.resize(ui::dluToPixels(QSize(500, 190)));
        f.statusSection(0)->setText(QString(200, QLatin1Char('x')));
        // The layout is recomputed through posted events; without this the widths read below would
        // be the old ones.
        QCoreApplication::processEvents();
        QCOMPARE(f.statusSection(1)->width(), ui::dluToPixelsX(80));
        QCOMPARE(f.statusSection(2)->width(), ui::dluToPixelsX(120));
        QCOMPARE(f.statusSection(3)->width(), ui::dluToPixelsX(45));
        QVERIFY(f.statusSection(0)->geometry().right() < f.statusSection(1)->geometry().left());
        // This item has no message text, so its event carries an empty string and must wipe what
        // the first section showed before.
        item(menuNamed(f, QStringLiteral("&Справочники")), QStringLiteral("&Гражданство"))->showStatusText(&f);
        QCOMPARE(f.statusSection(0)->text(), QString());
        menuNamed(f, QStringLiteral("&Окно"))->menuAction()->showStatusText(&f);
        QCOMPARE(f.statusSection(0)->text(), QStringLiteral("Create and Arrange windows"));
    }

    // At the frame's default size the first section shows every message
    // text of the menu whole; the fixed sections give way, and take their
    // widths again once the frame is wide enough.
    void statusMessagesFitAtTheDefaultSize() {
        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.size(), ui::dluToPixels(QSize(310, 190)));
        QStringList tips;
        // The menu titles have messages of their own, so they are collected along with the items.
        // Separators and items without a message give empty strings, which are dropped below.
        for (QAction* m : f.menuBar()->actions()) {
            tips << m->statusTip();
            for (QAction* a : m->menu()->actions()) tips << a->statusTip();
        }
        tips.removeAll(QString());
        // Two known messages must be in the list; otherwise an empty list would let the loop below
        // pass without checking anything.
        QVERIFY(tips.contains(QStringLiteral("Setup Printer")));
        QVERIFY(tips.contains(QStringLiteral("Make all open windows visible")));
        QLabel* first = f.statusSection(0);
        for (const QString& tip : tips) {
            first->setText(tip);
            QCoreApplication::processEvents();
            // Measured with the label's own font, so the check holds whatever font the machine
            // supplies.
            const int needed = first->fontMetrics().horizontalAdvance(tip);
            QVERIFY2(first->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels").arg(tip).arg(first->contentsRect().width()).arg(needed)));
            QVERIFY(first->geometry().right() < f.statusSection(1)->geometry().left());
        }
        // The fixed sections may give up width to the message but must not vanish, and the last
        // one must still end inside the bar.
        for (int i = 1; i < 4; ++i) QVERIFY(f.statusSection(i)->width() > 0);
        QVERIFY(f.statusSection(3)->geometry().right() <= f.statusBar()->width());

        f.resize(ui::dluToPixels(QSize(600, 190)));
        QCoreApplication::processEvents();
        QCOMPARE(f.statusSection(1)->width(), ui::dluToPixelsX(80));
        QCOMPARE(f.statusSection(2)->width(), ui::dluToPixelsX(120));
        QCOMPARE(f.statusSection(3)->width(), ui::dluToPixelsX(45));
    }

    // Every procedure the menu names is registered by the program's
    // start-up, but for those whose layer is not built yet; the list of
    // those shrinks as the layers arrive (a name on it that is registered
    // fails too, so that the list is emptied as the work lands).
    void everyMenuProcedureIsRegistered() {
        const QStringList notYetBuilt = {};
        // The constructor does the registering, so the program object must exist before the
        // registry is asked. It is declared before the frame and therefore outlives it.
        Program program(iniPath_);
        AppFrame f;
        int named = 0;
        for (QAction* m : f.menuBar()->actions()) {
            for (QAction* a : m->menu()->actions()) {
                const QString name = a->data().toString();
                // Separators and the items that the frame handles itself carry no procedure name
                // in their data.
                if (name.isEmpty()) continue;
                ++named;
                const bool registered = ui::ProcedureRegistry::instance().has(name);
                // Passes when just one of the two holds: registered, or on the list. A name that
                // is neither has been forgotten, and a name that is both is a leftover on the
                // list.
                QVERIFY2(registered != notYetBuilt.contains(name),
                         qPrintable(name + (registered ? " is built: take it off the list" : " is not registered")));
            }
        }
        // 25 lookups and 10 reports. The fixed number also catches items that have lost their
        // procedure name, which the loop would skip silently.
        QCOMPARE(named, 35);
    }

    // Qt's own texts are Russian: the child windows' system menu and the
    // standard buttons.
    void qtTextsAreRussian() {
        QVERIFY(loadQtTranslations(*qApp));
        QMdiArea area;
        auto* sub = area.addSubWindow(new QWidget);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QStringList items;
        for (QAction* a : sub->systemMenu()->actions())
            if (!a->isSeparator()) items << a->text();
        // An empty menu would pass the search for English texts below, so it is ruled out first.
        QVERIFY(!items.isEmpty());
        for (const char* english : {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close"})
            QVERIFY2(!items.contains(QString::fromLatin1(english)), qPrintable(items.join(", ")));
        // The absence of English alone could also mean some third language, so one Russian text is
        // demanded by its exact wording.
        QVERIFY2(items.contains(QStringLiteral("&Закрыть")), qPrintable(items.join(", ")));
        // Qt takes the texts of its standard buttons from the "QPlatformTheme" context, so one
        // lookup there stands for message boxes and dialogs.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }

    void menuIsComplete() {
        AppFrame f;
        QStringList titles;
        for (QAction* a : f.menuBar()->actions()) titles << a->text();
        QCOMPARE(titles, (QStringList{"&Файл", "&Справочники", "&Отчеты", "&Окно", "&Справка"}));

        QMenu* file = menuNamed(f, QStringLiteral("&Файл"));
        QCOMPARE(texts(file), (QStringList{"&Установка принтера", "-", "&Резервная копия...", "&Восстановить из копии...",
                                           "-", "&Выход"}));
        QCOMPARE(item(file, QStringLiteral("&Установка принтера"))->statusTip(), QStringLiteral("Setup Printer"));

        // Each entry joins the item's text and its procedure with "=". One list comparison then
        // pins the wording, the access keys, the order and the procedure started.
        const QStringList lookups = {
            "&Штатное расписание=Shtat", "&Сотрудники=Karta", "&Гражданство=Gragd", "&Образование=Obraz",
            "&Послевузовское образование=Poobraz", "&Дополнительное образование=Doobraz",
            "Дол&жность=Dolgnost", "Про&фессия=Prof", "Спе&циальность=Spec", "&Квалификация=Kvalif",
            "П&аспорт выдан=Pase", "Се&мейное положение=Semja", "Воинское &звание=Zvanie",
            "Годность к военной сл&ужбе=Goden", "&Военкомат=Voenkomat", "Ка&тегории персонала=Kategor",
            "Кат&егории аттестации=Kotegor", "Резу&льтаты аттестации=Rezultat", "&Условия труда=Uslovie",
            "Ви&д повышения квалификации=Vid", "Доку&мент повышения квалификации=Document",
            "Ос&нование приема на работу=Osnova", "Основа&ние для отпуска=Otosnova",
            "Ви&д отпуска=Otvid", "На&циональность=Naci"};
        const QStringList reports = {
            "&Список уволенных сотрудников=Archiv",
            "&Просрочены квалификация,сертификаты и аттестации=Srok",
            "&Истекают в ближайшие месяцы=Istek",
            "&Форма №17 лист1=KartaPr1", "Форма №17 лист2=KartaPr2", "Форма №17 лист3=KartaPr3",
            "Форма №17 лист4=KartaPr4", "Форма №50=VypuskPr", "Форма №51=PerepodPr",
            "План &учёбы и аттестации врачей=UchebaSet"};
        for (const auto& [title, expected] :
             {std::pair{QStringLiteral("&Справочники"), lookups}, std::pair{QStringLiteral("&Отчеты"), reports}}) {
            QStringList got;
            for (QAction* a : menuNamed(f, title)->actions()) {
                // Unlike the items of the file and window menus, lookups and reports carry no
                // message text; the status bar test relies on this for "&Гражданство".
                QVERIFY(a->statusTip().isEmpty());
                got << a->text() + "=" + a->data().toString();
            }
            QCOMPARE(got, expected);
        }

        QMenu* window = menuNamed(f, QStringLiteral("&Окно"));
        QCOMPARE(texts(window), (QStringList{"&Часть", "&Каскад", "&Выровнить"}));
        QCOMPARE(item(window, QStringLiteral("&Часть"))->statusTip(), QStringLiteral("Make all open windows visible"));
        QCOMPARE(item(window, QStringLiteral("&Каскад"))->statusTip(), QStringLiteral("Stack all open windows"));
        QCOMPARE(item(window, QStringLiteral("&Выровнить"))->statusTip(), QStringLiteral("Align all window icons"));
    }

    // Procedures nobody has built answer with message 24 and open nothing.
    void unbuiltProcedureGivesMessage24() {
        AppFrame f;
        testing::RecordingSink sink;
        // The recording sink receives the messages while this object lives. It is declared after
        // the sink and so goes first.
        dict::ScopedMessageSink scope(&sink);
        QAction* shtat = item(menuNamed(f, QStringLiteral("&Справочники")), QStringLiteral("&Штатное расписание"));
        // The registry belongs to the process, and a test that built the program objects may have
        // left "Shtat" in it. It is taken out so that the missing case really arises.
        if (ui::ProcedureRegistry::instance().has(QStringLiteral("Shtat")))
            ui::ProcedureRegistry::instance().remove(QStringLiteral("Shtat"));
        shtat->trigger();
        QCOMPARE(sink.shown.size(), std::size_t(1));
        QCOMPARE(sink.shown[0].number, 24);
        QCOMPARE(sink.shown[0].text, std::string("The Procedure Shtat has not been defined."));
        QCOMPARE(f.mdiArea()->subWindowList().size(), 0);
    }

    // Two starts of one item give two windows; the window menu lists them
    // and arranges them; closing the frame closes them first, each storing
    // its placement.
    void childWindowsAndWindowMenu() {
        IniStore ini(iniPath_);
        // The store is handed over as a plain pointer to a local object, so it has to be cleared
        // again before this function ends.
        ui::setSettingsStore(&ini);
        // Stands in for the real lookup with a plain widget, so the test needs no data files and
        // knows the title that the window menu must show.
        ui::ProcedureRegistry::instance().add(QStringLiteral("Gragd"), [](const ui::ContextPtr&) -> QWidget* {
            auto* w = new QWidget;
            w->setWindowTitle(QStringLiteral("Гражданство"));
            w->resize(200, 120);
            return w;
        });
        AppFrame f;
        ui::WindowPlacement::attach(&f, QStringLiteral("Main"), ui::Resizable::Yes);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QAction* gragd = item(menuNamed(f, QStringLiteral("&Справочники")), QStringLiteral("&Гражданство"));
        gragd->trigger();
        gragd->trigger();
        const auto subs = f.mdiArea()->subWindowList();
        QCOMPARE(subs.size(), 2);
        auto* a = qobject_cast<ui::ProcedureWindow*>(subs[0]);
        auto* b = qobject_cast<ui::ProcedureWindow*>(subs[1]);
        // Two starts of one procedure must not share a context, as each window works with the
        // files through its own.
        QVERIFY(a && b && a->context() != b->context());

        QMenu* window = menuNamed(f, QStringLiteral("&Окно"));
        // The list of windows is built when the menu is about to open. The menu is never opened
        // here, so the signal is sent by hand.
        emit window->aboutToShow();
        QStringList t = texts(window);
        // Three fixed items, the separator and one entry for each of the two windows. The entries
        // therefore begin at index 4, which the next steps use.
        QCOMPARE(t.size(), 6);
        QCOMPARE(t[3], QStringLiteral("-"));
        QCOMPARE(t[4], QStringLiteral("&1 Гражданство"));
        QCOMPARE(t[5], QStringLiteral("&2 Гражданство"));
        // The second window was opened last, so choosing the first entry has to bring about a real
        // change of the active window.
        window->actions()[4]->trigger();
        QCOMPARE(f.mdiArea()->activeSubWindow(), subs[0]);

        item(window, QStringLiteral("&Часть"))->trigger();
        QVERIFY(!subs[0]->geometry().intersects(subs[1]->geometry()));
        item(window, QStringLiteral("&Каскад"))->trigger();
        QVERIFY(subs[0]->pos() != subs[1]->pos());
        // Both windows become icons first, because "&Выровнить" arranges icons and not open
        // windows.
        subs[0]->showMinimized();
        subs[1]->showMinimized();
        item(window, QStringLiteral("&Выровнить"))->trigger();
        const int bottom = f.mdiArea()->viewport()->height();
        // In Qt the bottom of a rectangle is top + height - 1, hence the + 1. The icons stand on
        // the lower edge of the area, the second starting where the first ends.
        QCOMPARE(subs[0]->geometry().bottom() + 1, bottom);
        QCOMPARE(subs[1]->geometry().bottom() + 1, bottom);
        QCOMPARE(subs[0]->x(), 0);
        QCOMPARE(subs[1]->x(), subs[0]->width());
        // Back from its icon before the frame closes, so that there is a normal window whose
        // placement can be stored under "Gragd".
        subs[0]->showNormal();
        subs[0]->move(ui::dluToPixelsX(12), ui::dluToPixelsY(8));

        QVERIFY(f.close());
        // Closed windows may still be in the list until Qt deletes them, so either an empty list
        // or a first window that is hidden will do.
        QCOMPARE(f.mdiArea()->subWindowList().size() == 0 || !f.mdiArea()->subWindowList()[0]->isVisible(), true);
        QCOMPARE(ini.get("Gragd", "Maximize"), std::optional<std::string>("No"));
        QCOMPARE(ini.get("Main", "Maximize"), std::optional<std::string>("No"));
        ui::ProcedureRegistry::instance().remove(QStringLiteral("Gragd"));
        ui::setSettingsStore(nullptr);
    }

    // A child that refuses to close keeps the frame open.
    void childThatRefusesKeepsTheFrameOpen() {
        // Ignoring the close event makes QWidget::close return false, which is how a form with
        // unfinished input would hold its window open.
        struct Stubborn : QWidget {
            bool refuse = true;
            void closeEvent(QCloseEvent* e) override {
                if (refuse) e->ignore();
                else e->accept();
            }
        };
        Stubborn* content = nullptr;
        // The factory keeps a reference to the local content, so it must be out of the registry
        // before this function returns; the last line sees to that.
        ui::ProcedureRegistry::instance().add(QStringLiteral("Naci"), [&](const ui::ContextPtr&) -> QWidget* {
            content = new Stubborn;
            return content;
        });
        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.startProcedure(QStringLiteral("Naci"));
        QVERIFY(content != nullptr);
        QVERIFY(!f.close());
        QVERIFY(f.isVisible());
        // The same frame is closed a second time, which shows that the refused attempt left it
        // usable.
        content->refuse = false;
        QVERIFY(f.close());
        QVERIFY(!f.isVisible());
        ui::ProcedureRegistry::instance().remove(QStringLiteral("Naci"));
    }

    void printSetupIsNonModalAndOpensOnce() {
        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QAction* setup = item(menuNamed(f, QStringLiteral("&Файл")), QStringLiteral("&Установка принтера"));
        setup->trigger();
        QPageSetupDialog* d = f.printDialog();
        QVERIFY(d != nullptr);
        QVERIFY(d->isVisible());
        // A platform may make the dialog modal to its own window. What is ruled out is a dialog
        // that blocks the whole application.
        QVERIFY(!d->isModal() || d->windowModality() == Qt::WindowModal);
        // A set-up dialog: it confirms or cancels, it never prints.
        QStringList buttons;
        // Only visible buttons count, as the dialog may hold hidden ones that the user never
        // meets.
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->isVisible()) buttons << b->text();
        QVERIFY2(buttons.contains(QStringLiteral("OK")) || buttons.contains(QStringLiteral("&OK")), qPrintable(buttons.join(", ")));
        for (const QString& b : buttons) QVERIFY2(!b.contains(QStringLiteral("Print")) && !b.contains(QStringLiteral("Печать")), qPrintable(b));
        setup->trigger();  // a second choice brings the same dialog forward
        QCOMPARE(f.printDialog(), d);
        d->reject();
        // The dialog is deleted through a posted event, and no event loop runs here to deliver it.
        // Sending it by hand lets the frame's pointer become null, after which a new choice can
        // open a new dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.printDialog() == nullptr);
    }

    void backupAndRestoreThroughTheMenuAndTheirDialogs() {
        // A working folder with a data file, as the program has it.
        testing::TempDir work("backup_frame");
        const QString old = QDir::currentPath();
        // The data files are opened by relative names, so the working folder decides where they
        // lie. The old folder is set again at the end, before the temporary one is removed.
        QDir::setCurrent(QString::fromStdString(work.path()));
        {
            files::ThreadContext ctx("Fill");
            dict::FileAccess& g = dict::access(dict::FileId::Gragd);
            g.open(ctx);
            // The buffer is cleared before one field is filled, so the stored record holds nothing
            // left over from earlier use.
            dict::clearRecord(dict::layout(dict::FileId::Gragd), g.buffer(ctx));
            dict::setFieldText(dict::layout(dict::FileId::Gragd), g.buffer(ctx), "GRA:GRAGD", "Russia");
            QCOMPARE(g.insert(ctx), dict::Level::Benign);
            // Closed before the bytes are read below, so that the comparison copy is taken from a
            // file nobody is using.
            g.close(ctx);
        }
        std::ifstream in("GRAGD.QBF", std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), {});
        in.close();

        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        item(menuNamed(f, QStringLiteral("&Файл")), QStringLiteral("&Резервная копия..."))->trigger();
        // The dialog does not block: trigger returns while it is open, and the test finds it by
        // its object name.
        QFileDialog* save = f.findChild<QFileDialog*>(QStringLiteral("BackupDialog"));
        QVERIFY(save && save->isVisible());
        QVERIFY(save->selectedFiles().value(0).contains(QStringLiteral("norvala-backup-")));
        // The copy goes to a folder of its own, away from the data.
        QVERIFY(QDir::current().mkdir(QStringLiteral("copies")));
        const QString archive = QDir::current().filePath(QStringLiteral("copies/copy.tar"));
        save->selectFile(archive);
        // accept is protected in QFileDialog; calling it by name through the meta-object gets
        // round that and confirms the chosen file without a button.
        QMetaObject::invokeMethod(save, "accept");
        // The result may arrive only after further events, so the check is repeated while events
        // are processed, until the box is there or the time runs out.
        QTRY_VERIFY(f.resultBox() != nullptr);
        QVERIFY2(f.resultBox()->text().startsWith(QStringLiteral("Резервная копия сделана и проверена: ")),
                 qPrintable(f.resultBox()->text()));
        QVERIFY(QFileInfo::exists(archive));
        f.resultBox()->accept();

        // The day goes on; then the copy is restored, after the question.
        {
            // Five bytes at the end make the data differ from the copy. The stream closes with its
            // block, before the restore replaces the file.
            std::ofstream spoil("GRAGD.QBF", std::ios::binary | std::ios::app);
            spoil << "later";
        }
        item(menuNamed(f, QStringLiteral("&Файл")), QStringLiteral("&Восстановить из копии..."))->trigger();
        QFileDialog* open = f.findChild<QFileDialog*>(QStringLiteral("RestoreDialog"));
        QVERIFY(open && open->isVisible());
        // It opens where the copy was just made.
        QCOMPARE(open->directory().absolutePath(), QFileInfo(archive).absolutePath());
        open->selectFile(archive);
        QMetaObject::invokeMethod(open, "accept");
        QMessageBox* ask = nullptr;
        // The assignment is inside the macro on purpose: the search is repeated until the question
        // appears, and ask then holds it.
        QTRY_VERIFY((ask = f.findChild<QMessageBox*>(QStringLiteral("RestoreQuestion"))) != nullptr);
        // Pressing Enter without reading must not overwrite the data, so the default is No. The
        // cast is needed because QCOMPARE wants both sides of one type, and the two calls return
        // different button classes.
        QCOMPARE(static_cast<QAbstractButton*>(ask->defaultButton()), ask->button(QMessageBox::No));
        ask->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(f.resultBox() && f.resultBox()->text().startsWith(QStringLiteral("Данные восстановлены")));
        QCOMPARE(f.resultBox()->windowTitle(), QStringLiteral("Восстановить из копии"));
        std::ifstream back("GRAGD.QBF", std::ios::binary);
        // Equal to the bytes from before the backup, so the added "later" is gone and nothing else
        // has changed.
        QCOMPARE(std::string((std::istreambuf_iterator<char>(back)), {}), original);
        f.resultBox()->accept();

        // With a window of the program open nothing is restored.
        auto* content = new QWidget;
        // Any procedure window will do; neither its name nor its content matters, only that it is
        // open in the frame's area.
        ui::openProcedureWindow(f.mdiArea(), QStringLiteral("Any"), content,
                                std::make_shared<files::ThreadContext>("Any"));
        // Called directly, without dialog or question: the refusal must come from the restore
        // itself, with a result of false and a box that says why.
        QVERIFY(!f.restoreFrom(archive));
        QVERIFY(f.resultBox()->text().startsWith(QStringLiteral("Закройте все окна")));
        f.resultBox()->accept();
        QDir::setCurrent(old);
    }

    void f1OpensTheGuideWithItsPictures() {
        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QAction* guide = item(menuNamed(f, QStringLiteral("&Справка")), QStringLiteral("&Руководство пользователя"));
        QVERIFY(guide);
        QCOMPARE(guide->shortcut(), QKeySequence(Qt::Key_F1));
        guide->trigger();
        auto* help = f.findChild<HelpWindow*>();
        QVERIFY(help && help->isVisible());
        const QString text = help->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("Norvala: руководство пользователя")));
        QVERIFY(text.contains(QStringLiteral("Резервная копия")));
        // The pictures come with the program: every image of the page loads.
        int images = 0;
        // An image is a fragment of text with an image format, so the blocks and their fragments
        // are walked one by one. For ordinary text the conversion to an image format gives an
        // invalid one, and the fragment is passed over.
        for (QTextBlock b = help->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat img = it.fragment().charFormat().toImageFormat();
                if (!img.isValid()) continue;
                ++images;
                const QVariant res = help->document()->resource(QTextDocument::ImageResource, QUrl(img.name()));
                // The document may hand out a picture as an image, a pixmap or raw bytes,
                // depending on how it was loaded; any of the three that is not empty counts as
                // found.
                QVERIFY2(!res.value<QImage>().isNull() || !res.value<QPixmap>().isNull() || !res.toByteArray().isEmpty(),
                         qPrintable(img.name()));
            }
        // Without a lower limit a guide that had lost all its pictures would pass.
        QVERIFY(images >= 5);
        guide->trigger();  // a second time: the same window comes forward
        QCOMPARE(f.findChildren<HelpWindow*>().size(), 1);
    }

    void exitClosesTheFrame() {
        AppFrame f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        item(menuNamed(f, QStringLiteral("&Файл")), QStringLiteral("&Выход"))->trigger();
        QVERIFY(!f.isVisible());
    }

    // A fatal message, once acknowledged, ends the event loop with 3, and
    // the program objects still tear down.
    void fatalMessageEndsTheEventLoop() {
        // Starts at -1, which no path of the program gives, so a loop that never ran cannot be
        // taken for a result.
        int code = -1;
        {
            Program program(iniPath_);
            // A QPointer turns null when the box is deleted, so the later click cannot reach a box
            // that is already gone.
            QPointer<QMessageBox> box;
            // With a delay of 0 the body runs as soon as exec starts. The message has to be shown
            // from inside the loop that it is meant to end.
            QTimer::singleShot(0, [&] {
                dict::MessageArgs args;
                args.file = "karta";
                args.errorText = "Bad file";
                dict::showMessage(23, args);
                box = program.sink().lastBox();
                QVERIFY(box != nullptr);
                QVERIFY(box->text().endsWith(QStringLiteral("Press OK to end this application")));
                // The click is put off to the next round of the loop, after showMessage and the
                // checks have returned.
                QTimer::singleShot(0, [&] {
                    if (box != nullptr) box->buttons().first()->click();  // the one button "OK"
                });
            });
            // A safety net: a loop that did not end fails the test instead of hanging.
            QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
            code = QApplication::exec();
        }
        QCOMPARE(code, 3);
        // The block above has ended and with it the program object, which must have withdrawn its
        // settings store.
        QVERIFY(ui::settingsStore() == nullptr);
    }

    // Main end to end: the frame opens with its placement restored from
    // "Main", "&Выход" ends the loop, Main returns 0 and the placement is
    // stored.
    void mainRunsUntilTheFrameCloses() {
        // The values are dialog units, not pixels. The comment line is there to show that storing
        // the placement leaves foreign lines alone.
        writeFile("; kept\n[Main]\nMaximize=No\nXPos=20\nYPos=10\nWidth=300\nHeight=180\n");
        int code = -1;
        QPoint seenPos;
        QSize seenSize;
        {
            Program program(iniPath_);
            // Main creates its frame itself and does not return until it closes, so the test acts
            // from a timer inside Main's own loop.
            QTimer::singleShot(0, [&] {
                AppFrame* frame = nullptr;
                // The frame is local to Main; the list of top-level widgets is the way to reach it
                // from here.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* f = qobject_cast<AppFrame*>(w)) frame = f;
                QVERIFY(frame != nullptr);
                // Kept in variables outside and compared after Main has returned: a failed check
                // in this function would leave only the function, and the frame would stay open.
                seenPos = frame->pos();
                seenSize = frame->size();
                frame->move(ui::dluToPixelsX(30), ui::dluToPixelsY(16));
                item(menuNamed(*frame, QStringLiteral("&Файл")), QStringLiteral("&Выход"))->trigger();
            });
            QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
            code = Main();
        }
        QCOMPARE(code, 0);
        // At the base size of 6 x 12, XPos 20 is 20 x 6 / 4 = 30 pixels and YPos 10 is 10 x 12 / 8
        // = 15.
        QCOMPARE(seenPos, QPoint(ui::dluToPixelsX(20), ui::dluToPixelsY(10)));
        QCOMPARE(seenSize, ui::dluToPixels(QSize(300, 180)));
        // Only the position has changed, to the 30 and 16 units of the move. The comment, the
        // order of the keys and the size are as they were.
        QCOMPARE(fileText(), std::string("; kept\n[Main]\nMaximize=No\nXPos=30\nYPos=16\nWidth=300\nHeight=180\n"));
    }

    // The frame's placement through the program objects: first run without
    // a file, "Yes" without "XPos", a minimized close, a corrupt file.
    void framePlacementRules() {
        {
            Program program(iniPath_);
            AppFrame f;
            ui::WindowPlacement::attach(&f, QStringLiteral("Main"), ui::Resizable::Yes);
            QCOMPARE(f.size(), ui::dluToPixels(QSize(310, 190)));
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QVERIFY(f.close());
            QCOMPARE(program.ini().get("Main", "Maximize"), std::optional<std::string>("No"));
            // Stored in dialog units: 310 and not the 465 pixels of the screen, so the entry keeps
            // its meaning with another font size.
            QCOMPARE(program.ini().get("Main", "Width"), std::optional<std::string>("310"));
            QCOMPARE(program.ini().get("Main", "Height"), std::optional<std::string>("190"));
        }
        // After the program objects are gone, nothing stores.
        QVERIFY(ui::settingsStore() == nullptr);

        // Section and key are in small letters here, and the frame still has to open maximized:
        // names in the file match without regard to case.
        writeFile("[main]\nmaximize=Yes\n");
        {
            Program program(iniPath_);
            AppFrame f;
            ui::WindowPlacement::attach(&f, QStringLiteral("Main"), ui::Resizable::Yes);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QVERIFY(f.isMaximized());
            // A minimized frame has no placement worth keeping. Closing it must write nothing, so
            // the file is compared byte for byte below.
            f.setWindowState(Qt::WindowMinimized);
            QVERIFY(f.close());
        }
        QCOMPARE(fileText(), std::string("[main]\nmaximize=Yes\n"));

        // The length is given because the text contains a zero byte, at which a plain C string
        // would end: 3 bytes from escapes and 7 letters make 10.
        const std::string junk = std::string("\xff\xfe\x00garbage", 10) + "\n[Main\nMaximize=Yes\n==\n";
        writeFile(junk);
        {
            Program program(iniPath_);
            AppFrame f;
            ui::WindowPlacement::attach(&f, QStringLiteral("Main"), ui::Resizable::Yes);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QVERIFY(!f.isMaximized());  // "[Main" is no section header
            QCOMPARE(f.size(), ui::dluToPixels(QSize(310, 190)));
            QVERIFY(f.close());
        }
        const std::string after = fileText();
        QCOMPARE(after.substr(0, junk.size()), junk);  // the old lines stay
        // With no usable section in the file, a proper "[Main]" is written after the old lines, so
        // the next start finds a valid entry.
        QVERIFY(after.find("[Main]\nMaximize=No\n") != std::string::npos);
    }
};

QTEST_MAIN(TestAppFrame)
#include "test_app_frame.moc"
