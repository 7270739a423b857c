// The state forms as printed: one page each (the title sheet one per 163
// cards), the figures in their rows and columns, the crossed-out cells of
// form 50, and norvala-report writing the PDF.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstring>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/report/painter.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "reports/procedures.h"
#include "reports/state_forms.h"
#include "tests/support/dictionary_folder.h"

using namespace norvala;

namespace {

// A function, not a constant: the calendar of base is not ready during
// static initialisation of this file.
int32_t today0() { return dayNumber(15, 6, 2026); }

// Answers every message on the spot: done is called with Ok before show returns, so code that
// waits for an answer goes on without a window. The numbers stay in the order shown, and a test
// can demand that there were none.
class SilentSink : public dict::MessageSink {
public:
    void show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) override {
        numbers.push_back(m.number);
        done(dict::Answer::Ok);
    }
    std::vector<int> numbers;
};

// Builds one staff card with the fields these tests set; the rest stays zero from the value
// initialisation. The source text is UTF-8 while the record holds code page 1251, hence the
// conversion. With certificate left at 0 the card carries day number 0 in datas.
dict::KartaRecord card(int str, const char* category = "", int32_t certificate = 0) {
    dict::KartaRecord r{};
    r.str.set(str);
    r.pol = 1;
    r.kategor.assign(base::utf8ToCp1251(category));
    r.datas.setDayNumber(certificate);
    return r;
}

// The text a figure field printed at (x, y) of the page header, or null.
const QString* figureAt(const report::Page& page, double x, double y) {
    // Only the first band of the page is searched, so the page must have one. The result points
    // into the page and lives no longer than the report document.
    const report::PlacedBand& header = page.bands.front();
    for (std::size_t i = 0; i < header.band->fields.size(); ++i) {
        const QRectF& r = header.band->fields[i].mm;
        // Positions are doubles in millimetres, so they are matched within 0.01 mm and not by
        // equality. The index serves both lists: text i belongs to field i of the band.
        if (std::abs(r.x() - x) < 0.01 && std::abs(r.y() - y) < 0.01) return &header.fieldTexts[i];
    }
    return nullptr;
}

}  // namespace

// Each test gets its own dictionary folder, made in init and dropped in cleanup, so cards written
// by one test are not seen by the next. The sink is one object for the whole run, and its numbers
// add up across the tests.
class StateForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::installFontSubstitutions(); }

    void init() { folder_ = std::make_unique<testing::DictionaryFolder>(&sink_, "state_forms"); }
    void cleanup() { folder_.reset(); }

    void everyTableSheetAndFormIsOnePageAndTheTitleOnePagePer163Cards() {
        std::vector<dict::KartaRecord> cards;
        // The rows run from 5 to 104, each used twice, with the categories alternating. At 163
        // cards a page, 200 cards need two title pages, 163 and 37, while the other five forms
        // stay at one.
        for (int i = 0; i < 200; ++i) cards.push_back(card(5 + i % 100, i % 2 ? "Первая" : "Высшая", today0() - 10));
        write(cards);
        struct Case {
            const char* name;
            int pages;
        } cases[] = {{"KartaPr1", 2}, {"KartaPr2", 1}, {"KartaPr3", 1}, {"KartaPr4", 1}, {"VypuskPr", 1}, {"PerepodPr", 1}};
        for (const Case& c : cases) {
            const QString name = QString::fromLatin1(c.name);
            // The context is declared before the loop in each pass, so it is destroyed after the
            // report that was run with it.
            files::ThreadContext ctx(c.name);
            auto loop = report::runReport(reports::reportSpec(name, today0()), ctx);
            QVERIFY2(loop, c.name);
            QCOMPARE(loop->run()->document().pageCount(), c.pages);
            // The counted forms read the whole file on their first record.
            QCOMPARE(loop->run()->records(), c.pages == 2 ? int64_t(200) : int64_t(1));
            // Checked while the loop still exists: a finished run must already have given up its
            // use of the card file, not wait for its destructor.
            QCOMPARE(dict::access(dict::FileId::Karta).users(ctx), 0);
        }
        QVERIFY(sink_.numbers.empty());
    }

    void anEmptyCardFileGivesNoPage() {
        // The names come from the program's own list, so a form added there is covered here as
        // well. Nothing is written first; the folder from init is used as it is.
        for (const QString& name : reports::procedureNames()) {
            files::ThreadContext ctx("X");
            auto loop = report::runReport(reports::reportSpec(name, today0()), ctx);
            QVERIFY(loop);
            QCOMPARE(loop->run()->document().pageCount(), 0);
        }
    }

    void sheetTwoPrintsEachFigureInItsRowAndColumn() {
        // Row 05 gets three cards but prints 2 in column 3, since the card without a category is
        // not counted there. The two cards of row 06 are one day apart, 1825 (5 x 365) and 1826
        // days back, and column 8 counts just one of them: the limit lies between those days.
        write({card(5, "Высшая"), card(5, "Первая"), card(5), card(6, "Вторая", today0() - 1825),
               card(6, "Вторая", today0() - 1826)});
        files::ThreadContext ctx("KartaPr2");
        auto loop = report::runReport(reports::reportSpec(QStringLiteral("KartaPr2"), today0()), ctx);
        QVERIFY(loop);
        const report::Page& page = loop->run()->document().pages().front();
        // Row 05 stands at y 72, row 06 three millimetres lower; the columns
        // 3, 5, 6, 7 and 8 at x 70, 115, 132, 146 and 161.
        struct Cell {
            double x, y;
            const char* text;
        } cells[] = {{70, 72, "2"}, {115, 72, "1"}, {132, 72, "1"}, {146, 72, ""}, {161, 72, ""},
                     {70, 75, "2"}, {146, 75, "2"}, {161, 75, "1"}, {70, 40, "4"}, {161, 40, "1"}};
        // From row 05 on, row n stands at 72 + 3 x (n - 5), which gives 75 for row 06 and 228 for
        // row 57. The cells at y 40 are checked as sums over the rows: 2 + 2 = 4 in column 3.
        for (const Cell& c : cells) {
            const QString* t = figureAt(page, c.x, c.y);
            // A null pointer means that the page has no field at that place; a field that prints
            // blank gives an empty string. The table expects the second for its "" entries, so the
            // two must be told apart.
            QVERIFY2(t, qPrintable(QStringLiteral("no field at %1, %2").arg(c.x).arg(c.y)));
            QCOMPARE(*t, QString::fromLatin1(c.text));
        }
        // Rows 03 and 04 carry no figures.
        QVERIFY(!figureAt(page, 70, 49) && !figureAt(page, 70, 58));
        // Row 57 is the last, at y 228.
        QVERIFY(figureAt(page, 70, 228));
    }

    void formFiftyShowsTheCrossedCellsFigureInRedAfterX() {
        // One card is enough: its education, the date in 2026 and the third prof entry put the
        // figure 1 into the crossed cell and the year 2026 into the heading.
        dict::KartaRecord r{};
        r.obraz[0].assign(base::utf8ToCp1251("среднее"));
        r.data_zap.setDayNumber(dayNumber(3, 3, 2026));
        r.prof[2].assign(base::utf8ToCp1251("Педиатрия"));
        write({r});
        files::ThreadContext ctx("VypuskPr");
        auto loop = report::runReport(reports::reportSpec(QStringLiteral("VypuskPr"), today0()), ctx);
        QVERIFY(loop);
        const report::ReportDocument& doc = loop->run()->document();
        const report::Page& page = doc.pages().front();
        // Row 08 (y 120) of column 2: "Х" at 176, the figure at 181.
        const QString* f = figureAt(page, 181, 120);
        QVERIFY(f);
        QCOMPARE(*f, QStringLiteral("1"));
        const QString* year = figureAt(page, 121, 43);
        QVERIFY(year);
        QCOMPARE(*year, QStringLiteral("2026"));
        // Painted: red ink right of x 181 on the row's line (5 mm lower on the
        // sheet, the header band's y), none in column 1 of that row.
        const double dpm = 6;
        const QImage img = report::renderPage(doc, 0, dpm);
        // Turns a rectangle in millimetres into pixels and stops at the first red one. At 6 pixels
        // per millimetre, x 181 with width 8 covers the pixels 1086 to 1133. The limits admit the
        // softened edges of red letters but neither black (red too low) nor white (green and blue
        // too high).
        auto redIn = [&](QRectF mm) {
            for (int y = int(mm.top() * dpm); y < int(mm.bottom() * dpm); ++y)
                for (int x = int(mm.left() * dpm); x < int(mm.right() * dpm); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.red() > 150 && c.green() < 110 && c.blue() < 110) return true;
                }
            return false;
        };
        QVERIFY(redIn(QRectF(181, 125, 8, 5)));
        QVERIFY(!redIn(QRectF(100, 125, 75, 5)));
        int dark = 0;  // the "Х" itself at 176
        // Pure red has a qGray of 87 and would count as dark too. The window therefore ends at x
        // 180, before the red figure at 181, so that only the letter is measured.
        for (int y = int(125 * dpm); y < int(130 * dpm); ++y)
            for (int x = int(176 * dpm); x < int(180 * dpm); ++x) dark += qGray(img.pixel(x, y)) < 100;
        QVERIFY(dark > 5);
    }

    void theCommandLineWritesThePdfOfAForm() {
        write({card(5, "Высшая"), card(107, "Первая")});
        // The skip leaves the test before tearDown is called, so the dictionary is still set up
        // when cleanup runs.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils, installed by make deps) is missing");
        dict::tearDown();  // the tool opens the files itself
        QProcess tool;
        const QString pdf = filePath(QStringLiteral("f17.pdf"));
        // The day is passed in, the same one as today0, so the figures do not depend on the clock
        // of the machine.
        tool.start(QStringLiteral(NORVALA_REPORT_TOOL),
                   {QStringLiteral("KartaPr4"), QStringLiteral("--data"), dirPath(), QStringLiteral("--today"),
                    QStringLiteral("15.06.2026"), QStringLiteral("--pdf"), pdf});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("Медицинские сестры всего")));
        // pdftotext ends every page with a form feed, so one such character means one page.
        QCOMPARE(out.count(QChar(0x0C)), 1);
        // The figures as CSV: one line per cell, blank cells as 0.
        QProcess csv;
        csv.start(QStringLiteral(NORVALA_REPORT_TOOL),
                  {QStringLiteral("KartaPr4"), QStringLiteral("--data"), dirPath(), QStringLiteral("--today"),
                   QStringLiteral("15.06.2026"), QStringLiteral("--csv")});
        QVERIFY(csv.waitForFinished(60000));
        QCOMPARE(csv.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(csv.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 45 * 5);  // rows 94 to 138, five columns each
        // A line reads row, column, figure. The card of row 107 also counts in rows 105 and 94,
        // which are sums; the card of row 5 adds nothing on this sheet, or row 94 would show 2.
        QVERIFY(lines.contains(QStringLiteral("107,3,1")));
        QVERIFY(lines.contains(QStringLiteral("107,5,1")));  // "Первая" is column 5 of sheet 4
        QVERIFY(lines.contains(QStringLiteral("105,3,1")));
        QVERIFY(lines.contains(QStringLiteral("94,3,1")));
        QVERIFY(lines.contains(QStringLiteral("130,3,0")));

        // Bad arguments: status 1, one line on standard error, nothing written.
        struct Bad {
            QStringList args;
        } bad[] = {
            {{QStringLiteral("Nothing"), QStringLiteral("--data"), dirPath(), QStringLiteral("--csv")}},
            {{QStringLiteral("KartaPr2"), QStringLiteral("--data"), filePath(QStringLiteral("missing")), QStringLiteral("--csv")}},
            {{QStringLiteral("KartaPr2"), QStringLiteral("--data"), dirPath(), QStringLiteral("--today"),
              QStringLiteral("31.02.2026"), QStringLiteral("--csv")}},
            {{QStringLiteral("KartaPr2"), QStringLiteral("--data"), dirPath()}},
            {{QStringLiteral("UchebaPr"), QStringLiteral("--data"), dirPath(), QStringLiteral("--csv")}},
        };
        // The cases in order: an unknown form, a folder that does not exist, a day that is not in
        // the calendar, no choice of output, and a report that the tool does not offer.
        for (const Bad& b : bad) {
            QProcess p;
            p.start(QStringLiteral(NORVALA_REPORT_TOOL), b.args);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 1);
            QVERIFY(p.readAllStandardOutput().isEmpty());
            // Libraries may write their own lines to standard error, so only lines with the tool's
            // name are counted.
            const QStringList err = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                        .filter(QStringLiteral("norvala-report:"));
            QCOMPARE(err.size(), 1);
        }
        // Takes back the tearDown made for the tool, as cleanup and the next init run in this same
        // process.
        dict::setUp();
    }

private:
    // Stores the cards through the file layer, as the program does: open, then all inserts between
    // logout and commit, then close. Reports started afterwards open the file with their own
    // context.
    void write(const std::vector<dict::KartaRecord>& cards) {
        files::ThreadContext ctx("Fill");
        dict::FileAccess& a = dict::access(dict::FileId::Karta);
        QCOMPARE(a.open(ctx), dict::Level::Benign);
        a.use(ctx);
        a.file(ctx).logout();
        int64_t n = 1;
        // The loop takes a copy, so the number can be set without touching the caller's list.
        // Numbers run from 1 in the order given.
        for (dict::KartaRecord r : cards) {
            r.num.set(n++);
            // The insert takes its record from the context's buffer, so the card is copied there
            // first, byte for byte.
            std::memcpy(a.buffer(ctx), &r, sizeof r);
            QCOMPARE(a.insert(ctx), dict::Level::Benign);
        }
        a.file(ctx).commit();
        a.close(ctx);
    }

    // Declared before folder_, which was given its address: members are destroyed in reverse
    // order, so the sink outlives the folder.
    SilentSink sink_;
    std::unique_ptr<testing::DictionaryFolder> folder_;

    QString dirPath() const { return QString::fromStdString(folder_->path().string()); }
    QString filePath(const QString& name) const { return QDir(dirPath()).filePath(name); }
};

QTEST_MAIN(StateForms)
#include "test_state_forms.moc"
