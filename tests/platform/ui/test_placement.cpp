// Window placement: restore on open, store on close, for the frame and for
// MDI children, under the rules of the settings file.
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <fstream>
#include <sstream>

#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"
#include "tests/support/temp_dir.h"

using namespace norvala;
using namespace norvala::ui;

// Checks that a window's place and size pass through a settings file and back, kept there in
// dialog units rather than pixels. A test prepares the file or leaves it absent and opens an
// IniStore on it. It then calls restorePlacement and storePlacement directly, or attaches a
// WindowPlacement, which restores at once and stores when the window closes. Results are read from
// the window, through the store or as raw file text. The tests share one path, so init removes the
// file before each of them, and the font substitutions are installed first because dialog units
// follow from the dialog font.
class TestPlacement : public QObject {
    Q_OBJECT

    testing::TempDir dir_{"placement"};
    std::string path_;

    // Reads in binary so that tests can compare the file byte for byte; a missing file gives an
    // empty string.
    std::string fileText() const {
        std::ifstream f(path_, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Replaces the whole file. The stream closes on return, so an IniStore opened afterwards sees
    // all of the text.
    void writeFile(const std::string& s) {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f << s;
    }

private slots:
    void initTestCase() {
        installFontSubstitutions();
    }
    void init() {
        path_ = dir_.file("norvala.INI");
        // The result is ignored because there is often no file to remove.
        std::remove(path_.c_str());
    }

    void dialogUnitsFollowTheDialogFont() {
        const QFont f = dialogFont();
        const QFontMetrics fm(f);
        // The average width of the 52 letters, rounded to the nearest pixel: an advance of 390
        // gives 390 / 26 = 15, then (15 + 1) / 2 = 8, for a true average of 7.5.
        const int x =
            (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 26 +
             1) /
            2;
        QCOMPARE(dialogBaseUnits(), QSize(x, fm.height()));
        QVERIFY(x > 0);
        // The frame's 310 x 190 units, and rounding both ways.
        QCOMPARE(dluToPixels(QSize(310, 190)),
                 QSize((310 * x * 2 + 4) / 8, (190 * fm.height() * 2 + 8) / 16));
        // Units survive the trip through pixels because a unit is wider than a pixel. With x = 7,
        // 3 units are 5.25 pixels, rounded to 5, and 5 pixels are 2.86 units, which rounds back to
        // 3.
        for (int units : {0, 1, 3, 45, 80, 120, 310}) {
            QCOMPARE(pixelsToDluX(dluToPixelsX(units)), units);
            QCOMPARE(pixelsToDluY(dluToPixelsY(units)), units);
        }
        // Negative positions must round as a mirror image. The formula above would not do that:
        // with x = 7, -8 units would give (-112 + 4) / 8 = -13, while 8 units give 14.
        QCOMPARE(dluToPixelsX(-8), -dluToPixelsX(8));
        for (const char* name : {"MS Sans Serif", "MS Shell Dlg", "Arial", "Arial Cyr"})
            QCOMPARE(QFont::substitute(QString::fromLatin1(name)).toLower(), QStringLiteral("liberation sans"));
        installFontSubstitutions();  // twice is harmless
        // A second installation must not add the same substitute again.
        QCOMPARE(QFont::substitutes(QStringLiteral("Arial")).size(), 1);
        // QFontInfo reports the font really used, so this needs Liberation Sans on the machine
        // that runs the test.
        QCOMPARE(QFontInfo(dialogFont()).family(), QStringLiteral("Liberation Sans"));
    }

    // First run: no file. Default place; the first close creates the section.
    void firstRunThenClose() {
        IniStore ini(path_);
        QWidget w;
        w.resize(300, 200);
        w.move(40, 30);
        auto* p = WindowPlacement::attach(&w, QStringLiteral("Gragd"), Resizable::Yes, &ini);
        // With no section to read, attaching leaves the window's own size alone.
        QCOMPARE(w.size(), QSize(300, 200));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.close());
        QCOMPARE(p->section(), QStringLiteral("Gragd"));
        // "No" has to be written out, because a section without Maximize restores nothing at the
        // next opening.
        QCOMPARE(ini.get("Gragd", "Maximize"), std::optional<std::string>("No"));
        QCOMPARE(ini.get("Gragd", "XPos"), std::optional(std::to_string(pixelsToDluX(w.x()))));
        QCOMPARE(ini.get("Gragd", "YPos"), std::optional(std::to_string(pixelsToDluY(w.y()))));
        QCOMPARE(ini.get("Gragd", "Width"), std::optional(std::to_string(pixelsToDluX(300))));
        QCOMPARE(ini.get("Gragd", "Height"), std::optional(std::to_string(pixelsToDluY(200))));

        // Reopening restores what was stored.
        QWidget again;
        again.resize(100, 100);
        // The section is found although its name differs in case, and the checks come before any
        // show, so attaching alone must restore.
        WindowPlacement::attach(&again, QStringLiteral("gragd"), Resizable::Yes, &ini);
        QCOMPARE(again.pos(), QPoint(dluToPixelsX(pixelsToDluX(w.x())), dluToPixelsY(pixelsToDluY(w.y()))));
        // The expected values go through units as well, since the trip from pixels may lose one:
        // with x = 7, 300 pixels are stored as 171 units, which come back as 299.
        QCOMPARE(again.size(), QSize(dluToPixelsX(pixelsToDluX(300)), dluToPixelsY(pixelsToDluY(200))));
    }

    void maximizeYesWithoutPositionOpensMaximized() {
        writeFile("[Main]\nMaximize=Yes\n");
        IniStore ini(path_);
        QMainWindow w;
        w.resize(200, 100);
        // Maximize=Yes is enough for success; no position or size is needed.
        QVERIFY(restorePlacement(&w, QStringLiteral("Main"), ini));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.isMaximized());
        // Holds when the window is at least 200 by 100 in both directions, whatever size the
        // screen gives it.
        QCOMPARE(w.size(), QSize(200, 100).expandedTo(w.size()));
        // Closed maximized: only "Maximize" is written.
        QVERIFY(storePlacement(&w, QStringLiteral("Main"), ini));
        QCOMPARE(fileText(), std::string("[Main]\nMaximize=Yes\n"));
    }

    // Each row fails on Maximize alone: the positions are valid numbers, so restoring any of them
    // would show up in the test below.
    void missingOrOddMaximizeRestoresNothing_data() {
        QTest::addColumn<QString>("content");
        QTest::newRow("no Maximize") << "[Main]\nXPos=10\nYPos=10\nWidth=50\nHeight=50\n";
        QTest::newRow("odd Maximize") << "[Main]\nMaximize=Maybe\nXPos=10\nYPos=10\n";
        QTest::newRow("empty Maximize") << "[Main]\nMaximize=\nXPos=10\nYPos=10\n";
        QTest::newRow("other section") << "[Karta]\nMaximize=Yes\nXPos=10\nYPos=10\n";
    }
    void missingOrOddMaximizeRestoresNothing() {
        QFETCH(QString, content);
        writeFile(content.toStdString());
        IniStore ini(path_);
        QWidget w;
        w.resize(123, 77);
        w.move(5, 6);
        // The result is false and the window stays as set up, although Resizable::Yes would allow
        // a new size.
        QVERIFY(!restorePlacement(&w, QStringLiteral("Main"), ini, Resizable::Yes));
        QCOMPARE(w.size(), QSize(123, 77));
        QCOMPARE(w.pos(), QPoint(5, 6));
        QVERIFY(!(w.windowState() & Qt::WindowMaximized));
    }

    // Bad numbers are ignored; a fixed-size window takes the position only.
    void positionSizeAndBadValues_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QSize>("size");
        const QPoint p(dluToPixelsX(20), dluToPixelsY(16));
        const QSize s(dluToPixelsX(100), dluToPixelsY(80));
        // The place and size the test gives the window beforehand; a row that expects d or ds
        // expects that part to stay unchanged.
        const QPoint d(5, 6);
        const QSize ds(123, 77);
        QTest::newRow("resizable") << "[W]\nMaximize=No\nXPos=20\nYPos=16\nWidth=100\nHeight=80\n"
                                   << true << p << s;
        QTest::newRow("fixed size") << "[W]\nMaximize=No\nXPos=20\nYPos=16\nWidth=100\nHeight=80\n"
                                    << false << p << ds;
        // Without a full position the size is dropped too, although Width and Height are good.
        QTest::newRow("no YPos") << "[W]\nMaximize=No\nXPos=20\nWidth=100\nHeight=80\n" << true << d << ds;
        QTest::newRow("text in XPos") << "[W]\nMaximize=No\nXPos=abc\nYPos=16\n" << true << d << ds;
        QTest::newRow("trailing junk") << "[W]\nMaximize=No\nXPos=20px\nYPos=16\n" << true << d << ds;
        // The number does not fit a 32-bit integer and counts as bad, not as a very large
        // position.
        QTest::newRow("huge") << "[W]\nMaximize=No\nXPos=99999999999\nYPos=16\n" << true << d << ds;
        // The other way round, a bad size does not spoil the position: the window moves but keeps
        // 123 by 77.
        QTest::newRow("zero width") << "[W]\nMaximize=No\nXPos=20\nYPos=16\nWidth=0\nHeight=80\n"
                                    << true << p << ds;
        // Here the numbers are readable but the place is unreachable, so only the position is
        // refused and the size still applies.
        QTest::newRow("off every screen")
            << "[W]\nMaximize=No\nXPos=-90000\nYPos=-90000\nWidth=100\nHeight=80\n" << true << d << s;
    }
    void positionSizeAndBadValues() {
        QFETCH(QString, content);
        QFETCH(bool, resizable);
        QFETCH(QPoint, pos);
        QFETCH(QSize, size);
        writeFile(content.toStdString());
        IniStore ini(path_);
        QWidget w;
        w.resize(123, 77);
        w.move(5, 6);
        // The result is true even in the rows with bad numbers, because Maximize itself is valid.
        QVERIFY(restorePlacement(&w, QStringLiteral("W"), ini, resizable ? Resizable::Yes : Resizable::No));
        QCOMPARE(w.pos(), pos);
        QCOMPARE(w.size(), size);
    }

    void fixedSizeWindowStoresNoSize() {
        IniStore ini(path_);
        QWidget w;
        // Makes the minimum and maximum size equal, leaving the user nothing to resize.
        w.setFixedSize(200, 100);
        QVERIFY(!isResizable(&w));
        QVERIFY(storePlacement(&w, QStringLiteral("KartaUp"), ini));
        QVERIFY(ini.get("KartaUp", "XPos").has_value());
        QVERIFY(!ini.get("KartaUp", "Width").has_value());
        QVERIFY(!ini.get("KartaUp", "Height").has_value());
    }

    // A window closed while minimized keeps the placement stored before.
    void minimizedCloseKeepsOldPlacement() {
        // The comment line and the made-up numbers would show any rewriting, since the whole text
        // is compared after the close.
        const std::string before = "; mine\n[Main]\nMaximize=No\nXPos=1\nYPos=2\nWidth=3\nHeight=4\n";
        writeFile(before);
        IniStore ini(path_);
        QWidget w;
        WindowPlacement::attach(&w, QStringLiteral("Main"), Resizable::Yes, &ini);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setWindowState(Qt::WindowMinimized);
        QVERIFY(w.isMinimized());
        QVERIFY(w.close());
        QCOMPARE(fileText(), before);
    }

    // A close the window refuses stores nothing; the real close does.
    void refusedCloseStoresNothing() {
        struct Stubborn : QWidget {
            bool refuse = true;
            // Ignoring the event makes close() return false and keeps the window open, so a
            // placement stored on the mere request would be wrong.
            void closeEvent(QCloseEvent* e) override {
                if (refuse) e->ignore();
                else e->accept();
            }
        } w;
        IniStore ini(path_);
        WindowPlacement::attach(&w, QStringLiteral("Karta"), Resizable::Yes, &ini);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.close());
        // Maximize serves as the probe because a stored placement has it whether the window is
        // maximized or not.
        QVERIFY(!ini.get("Karta", "Maximize").has_value());
        w.refuse = false;
        QVERIFY(w.close());
        QCOMPARE(ini.get("Karta", "Maximize"), std::optional<std::string>("No"));
    }

    void mdiChildRestoresAndStores() {
        writeFile("[Gragd]\nMaximize=No\nXPos=10\nYPos=8\nWidth=150\nHeight=100\n[Shtat]\nMaximize=Yes\n");
        IniStore ini(path_);
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        auto* sub = new QMdiSubWindow;
        sub->setWidget(new QWidget);
        // The subwindow is deleted some time after it closes, so the checks after close() read the
        // store and not the window.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        area.addSubWindow(sub);
        // With Resizable::Auto the stored size is applied here as well, so an ordinary subwindow
        // counts as resizable.
        WindowPlacement::attach(sub, QStringLiteral("Gragd"), Resizable::Auto, &ini);
        sub->show();
        QCOMPARE(sub->pos(), QPoint(dluToPixelsX(10), dluToPixelsY(8)));
        QCOMPARE(sub->size(), QSize(dluToPixelsX(150), dluToPixelsY(100)));
        // Whole units, converted to pixels, come back exactly, so the store must hold "30" and
        // "24".
        sub->move(dluToPixelsX(30), dluToPixelsY(24));
        QVERIFY(sub->close());
        QCOMPARE(ini.get("Gragd", "XPos"), std::optional<std::string>("30"));
        QCOMPARE(ini.get("Gragd", "YPos"), std::optional<std::string>("24"));

        auto* maxed = new QMdiSubWindow;
        maxed->setWidget(new QWidget);
        area.addSubWindow(maxed);
        WindowPlacement::attach(maxed, QStringLiteral("Shtat"), Resizable::Auto, &ini);
        maxed->show();
        QVERIFY(maxed->isMaximized());
        // Leaving the maximized state before closing must turn the stored "Yes" into "No".
        maxed->showNormal();
        QVERIFY(maxed->close());
        QCOMPARE(ini.get("Shtat", "Maximize"), std::optional<std::string>("No"));
    }

    void noStoreMeansDefaultPlaces() {
        // With no store passed to attach below, the common one applies; null there means nothing
        // is read or written.
        setSettingsStore(nullptr);
        QWidget w;
        w.resize(50, 40);
        WindowPlacement::attach(&w, QStringLiteral("Main"));
        w.show();
        QVERIFY(w.close());
        QCOMPARE(w.size(), QSize(50, 40));
        QVERIFY(!QFile::exists(QString::fromStdString(path_)));
    }
};

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"
