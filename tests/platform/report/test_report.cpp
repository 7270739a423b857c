// The report engine: pages of a run, what the painting puts where on the
// sheet, PDF files, the preview and the progress window's record loop over
// a real file.
#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QScrollBar>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/records/records.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/report/document.h"
#include "platform/report/painter.h"
#include "platform/report/preview.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using namespace norvala::report;

namespace {

// A list report: page header at the top, detail bands of 1 mm in an area of
// 163 mm, a footer with the page number, like the title sheet of form 17.
std::shared_ptr<ReportLayout> listLayout(int* counter) {
    // Vertically the header takes 25 to 55 mm, the detail area 61 to 224 and the footer 225 to
    // 230. The counter is read through the pointer whenever a detail band is printed, so it must
    // live as long as the layout is used.
    auto l = std::make_shared<ReportLayout>();
    l->procedure = QStringLiteral("Test");
    l->area = QRectF(10, 61, 173, 163);
    l->pageHeader.mm = QRectF(10, 25, 173, 30);
    l->pageHeader.band.texts.push_back({QRectF(0, 0, 100, 8), QStringLiteral("ЗАГОЛОВОК"), {}, Align::Left, false, Qt::black});
    // The number printBand() is called with to print the detail band.
    l->detailNumber = 77;
    l->detail.heightMm = 1;
    l->detail.fields.push_back({QRectF(0, 0, 20, 1), [counter](const PrintState&) { return QString::number(*counter); },
                                {}, Align::Right, Qt::black});
    l->pageFooter = FixedBand{QRectF(10, 225, 173, 5), {}};
    // The text is computed from the print state, so one footer definition serves each page with
    // its own number.
    l->pageFooter->band.fields.push_back(
        {QRectF(131, 1, 17, 3), [](const PrintState& s) { return QStringLiteral("Стр %1").arg(s.page); },
         {QStringLiteral("Arial Cyr"), 8, false}, Align::Left, Qt::black});
    return l;
}

// The bounding box, in millimetres, of the dark pixels of image inside mm.
QRectF inkIn(const QImage& image, const QRectF& mm, double dpm) {
    // The box starts inside out, so the first dark pixel sets all four sides. If none is found x1
    // stays at -1 and the result is an empty rectangle.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    const QRect px(int(mm.x() * dpm), int(mm.y() * dpm), int(mm.width() * dpm), int(mm.height() * dpm));
    for (int y = std::max(0, px.top()); y <= std::min(image.height() - 1, px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x <= std::min(image.width() - 1, px.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    // The last pixel is counted in, hence the + 1: a single dark pixel at 8 pixels per millimetre
    // measures 0.125 mm, not 0.
    return QRectF(x0 / dpm, y0 / dpm, (x1 - x0 + 1) / dpm, (y1 - y0 + 1) / dpm);
}

// The limits leave room for red blended with white at the edges of letters. Unlike inkIn() this
// does not clip, so the area must lie within the image.
bool hasRed(const QImage& image, const QRectF& mm, double dpm) {
    for (int y = int(mm.top() * dpm); y < int(mm.bottom() * dpm); ++y)
        for (int x = int(mm.left() * dpm); x < int(mm.right() * dpm); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
        }
    return false;
}

// Answers messages without opening a window, so a test never waits for a user.
class SilentSink : public dict::MessageSink {
public:
    void show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) override {
        numbers.push_back(m.number);
        // The answer is given before show() returns.
        done(dict::Answer::Ok);
    }
    std::vector<int> numbers;
};

// A job over KARTA that prints one detail band per card with its number.
class ListJob : public ReportJob {
public:
    // seen outlives the job, which the progress window owns and deletes.
    explicit ListJob(std::vector<int>& seen) : seen(seen) {}
    // The number field reads current_ through a pointer into this job, so the layout may print
    // only while the job exists.
    std::shared_ptr<const ReportLayout> layout() override {
        auto l = listLayout(&current_);
        layout_ = l;
        return l;
    }
    void step(ReportRun& run) override {
        dict::KartaRecord r;
        std::memcpy(&r, dict::access(dict::FileId::Karta).buffer(run.context()), sizeof r);
        // Has to be set before printBand(), which takes the field's text at that moment.
        current_ = int(r.num.value());
        seen.push_back(current_);
        run.document().printBand(77);
    }
    // Percent of the 300 cards of the record loop test: 150 records give 50, 300 give 100. With
    // fewer cards it stays low, 3 records giving 1.
    int progress(ReportRun& run) override { return int(run.records() * 100 / 300); }
    std::vector<int>& seen;

private:
    int current_ = 0;
    std::shared_ptr<ReportLayout> layout_;
};

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so the substitutions are in place when the layouts ask for Arial
    // Cyr.
    void initTestCase() { ui::installFontSubstitutions(); }

    void detailBandsFlowOntoPagesEachWithHeaderAndFooter() {
        int counter = 0;
        auto layout = listLayout(&counter);
        ReportDocument doc(*layout);
        // The layout holds the address of counter, so the loop variable itself is what each band
        // prints.
        for (counter = 1; counter <= 200; ++counter) QVERIFY(doc.printBand(77));
        QVERIFY(!doc.printBand(78));  // an unknown band prints nothing
        // The pages are examined only after finish(), which completes the last one.
        doc.finish();
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.detailCount(), 200);
        // 163 bands of 1 mm fit the first page, the rest go to the second.
        const Page& first = doc.pages()[0];
        const Page& second = doc.pages()[1];
        // One header, 163 detail bands and one footer. The remaining 37 of the 200 go to the
        // second page.
        QCOMPARE(first.bands.size(), std::size_t(1 + 163 + 1));
        QCOMPARE(second.bands.size(), std::size_t(1 + 37 + 1));
        // A placed band points into the layout instead of copying it, so the layout has to outlive
        // the document.
        QCOMPARE(first.bands.front().band, &layout->pageHeader.band);
        QCOMPARE(second.bands.front().band, &layout->pageHeader.band);
        // A field shows the variable as it was when its band was printed.
        QCOMPARE(first.bands[1].fieldTexts.front(), QStringLiteral("1"));
        QCOMPARE(second.bands[1].fieldTexts.front(), QStringLiteral("164"));
        // On a new page the bands start again at the top left corner of the area.
        QCOMPARE(second.bands[1].originMm, QPointF(10, 61));
        QCOMPARE(first.bands.back().fieldTexts.front(), QStringLiteral("Стр 1"));
        QCOMPARE(second.bands.back().fieldTexts.front(), QStringLiteral("Стр 2"));
    }

    void furtherBandsFlowByTheirNumbersBetweenDetailBands() {
        int counter = 0;
        auto layout = listLayout(&counter);
        Band tall;
        tall.heightMm = 100;
        tall.texts.push_back(TextItem{QRectF(0, 0, 0, 0), QStringLiteral("section"), FontSpec{}, Align::Left, false, Qt::black});
        // Added before anything is printed: pages keep pointers to the elements of this vector,
        // and growing it later could move them.
        layout->bands.push_back({5, tall});
        ReportDocument doc(*layout);
        counter = 1;
        QVERIFY(doc.printBand(77));
        QVERIFY(doc.printBand(5));
        // The first two bands use 101 of the 163 mm, and another 100 no longer fit.
        QVERIFY(doc.printBand(5));  // 1 + 100 + 100 mm: a new page for the second
        QVERIFY(!doc.printBand(6));
        doc.finish();
        // Only the detail band is counted, not the two bands numbered 5.
        QCOMPARE(doc.detailCount(), 1);
        QCOMPARE(doc.pageCount(), 2);
        const Page& first = doc.pages()[0];
        // Header, detail band, the first tall band and the footer.
        QCOMPARE(first.bands.size(), std::size_t(1 + 2 + 1));
        QCOMPARE(first.bands[2].band, &layout->bands.front().band);
        // Bands are stacked without a gap, so the tall one starts 1 mm lower, the height of the
        // detail band above it.
        QCOMPARE(first.bands[2].originMm.y() - first.bands[1].originMm.y(), 1.0);
        QCOMPARE(doc.pages()[1].bands[1].band, &layout->bands.front().band);
        QCOMPARE(doc.pages()[1].bands.back().fieldTexts.front(), QStringLiteral("Стр 2"));
    }

    void aReportWithoutBandsHasNoPage() {
        int counter = 0;
        auto layout = listLayout(&counter);
        ReportDocument doc(*layout);
        // Pages come into being with the bands printed on them. Finishing without any adds neither
        // header nor footer.
        doc.finish();
        QCOMPARE(doc.pageCount(), 0);
        QTemporaryDir dir;
        QString error;
        // With no page there is nothing to write: the call fails, gives a reason and leaves no
        // file behind.
        QVERIFY(!writePdf(doc, dir.filePath(QStringLiteral("x.pdf")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
    }

    void groupHeadersPrintWhenTheirValueChanges() {
        QString outer, inner;
        ReportLayout l;
        // The height of 188 mm is enough for one page: four details of 20 mm and five group
        // headers of 6 mm take 110, so no page change mixes into the order.
        l.area = QRectF(0, 10, 279, 188);
        l.detailNumber = 94;
        l.detail.heightMm = 20;
        Band oh, ih;
        oh.heightMm = 6;
        ih.heightMm = 6;
        // The order of the groups is their rank: the first one added is the outermost.
        l.groups.push_back({[&outer] { return outer; }, oh});
        l.groups.push_back({[&inner] { return inner; }, ih});
        ReportDocument doc(l);
        const std::pair<const char*, const char*> rows[] = {{"A", "x"}, {"A", "x"}, {"A", "y"}, {"B", "y"}};
        for (auto [o, i] : rows) {
            // Both values must be set before printBand(), which compares them with those of the
            // band before.
            outer = QString::fromLatin1(o);
            inner = QString::fromLatin1(i);
            doc.printBand(94);
        }
        doc.finish();
        QCOMPARE(doc.pageCount(), 1);
        // Comparing addresses tells the two group headers apart although they are equal in
        // content. This layout sets no footer, so none is expected at the end.
        std::vector<const Band*> order;
        for (const PlacedBand& b : doc.pages()[0].bands) order.push_back(b.band);
        const Band* h = &l.pageHeader.band;
        const Band* g1 = &l.groups[0].header;
        const Band* g2 = &l.groups[1].header;
        const Band* d = &l.detail;
        // A, x: both headers; A, x again: none; A, y: the inner one; B, y:
        // the outer change reprints the inner header too.
        const std::vector<const Band*> expected{h, g1, g2, d, d, g2, d, g1, g2, d};
        QCOMPARE(order, expected);
    }

    void textsLinesBoxesAndFieldsArePaintedAtTheirMillimetres() {
        QString value = QStringLiteral("123");
        ReportLayout l;
        l.area = QRectF(0, 100, 210, 100);
        // Everything in this band is placed relative to its corner, so 5 mm are added to each y
        // given below.
        l.pageHeader.mm = QRectF(0, 5, 210, 259);
        Band& b = l.pageHeader.band;
        b.boxes.push_back({QRectF(20, 20, 50, 30), 0.3});
        b.lines.push_back({QPointF(100, 40), QPointF(180, 40), 0.3});
        // A rectangle without width and height gives only the point where the text is anchored.
        b.texts.push_back({QRectF(14, 65, 0, 0), QStringLiteral("Всего прибыло"), {QStringLiteral("Arial Cyr"), 10, false},
                           Align::Left, false, Qt::black});
        // A figure right-aligned at x 121, in red, read when printed.
        b.fields.push_back({QRectF(121, 65, 0, 0), [&value](const PrintState&) { return value; },
                            {QStringLiteral("Arial Cyr"), 10, false}, Align::Right, Qt::red});
        // A vertical heading in a strip 8 mm wide and 60 mm high.
        b.texts.push_back({QRectF(150, 50, 8, 60), QStringLiteral("Численность работников"),
                           {QStringLiteral("Arial Cyr"), 8, false}, Align::Left, true, Qt::black});
        l.detailNumber = 1;
        l.detail.heightMm = 1;
        ReportDocument doc(l);
        // Printing the first band also places the page header, and with it the text of its field.
        doc.printBand(1);
        value = QStringLiteral("999");  // after printing: the page keeps 123
        doc.finish();
        QCOMPARE(doc.pages()[0].bands[0].fieldTexts[0], QStringLiteral("123"));

        const double dpm = 8;
        // Eight pixels to the millimetre make the sheet 1680 pixels wide. Half a millimetre of
        // tolerance is then four pixels, enough for line width and smoothing.
        const QImage img = renderPage(doc, 0, dpm);
        QCOMPARE(img.width(), int(210 * dpm + 0.5));
        // The box's edges, 5 mm lower than given (the header band's y).
        const QRectF box = inkIn(img, QRectF(15, 20, 60, 40), dpm);
        QVERIFY2(std::abs(box.left() - 20) < 0.5 && std::abs(box.top() - 25) < 0.5, qPrintable(QString("%1 %2").arg(box.left()).arg(box.top())));
        QVERIFY(std::abs(box.width() - 50) < 0.6 && std::abs(box.height() - 30) < 0.6);
        // The line was given at y 40 and is looked for around 45. The searched area is wider than
        // the line, so its true ends are measured.
        const QRectF line = inkIn(img, QRectF(90, 40, 100, 10), dpm);
        QVERIFY(std::abs(line.left() - 100) < 0.5 && std::abs(line.right() - 180) < 0.5);
        QVERIFY(line.height() < 1);
        // The label starts at x 14 on the row's line (y 65 + 5).
        const QRectF label = inkIn(img, QRectF(10, 68, 90, 8), dpm);
        QVERIFY(!label.isEmpty());
        QVERIFY(std::abs(label.left() - 14) < 1.0);
        // The row's line is the upper edge of the text, not its baseline: no ink may stand above
        // 70 mm.
        QVERIFY(label.top() >= 70 - 0.2 && label.bottom() < 76);
        // The figure ends at x 121 and is red.
        const QRectF figure = inkIn(img, QRectF(100, 68, 40, 8), dpm);
        QVERIFY(!figure.isEmpty());
        QVERIFY2(std::abs(figure.right() - 121) < 1.0, qPrintable(QString::number(figure.right())));
        QVERIFY(hasRed(img, QRectF(100, 68, 22, 8), dpm));
        // The vertical heading stands in its strip, taller than wide.
        const QRectF heading = inkIn(img, QRectF(148, 54, 12, 64), dpm);
        QVERIFY(!heading.isEmpty());
        QVERIFY(heading.height() > 3 * heading.width());
        // The strip runs from x 150 to 158, with 0.2 mm allowed for smoothing.
        QVERIFY(heading.left() >= 150 - 0.2 && heading.right() <= 158.2);
        QVERIFY(heading.bottom() <= 115.2);
        // Nothing else on the sheet: the area below the table is white.
        QVERIFY(inkIn(img, QRectF(0, 130, 210, 160), dpm).isEmpty());
    }

    void thePdfHoldsEveryPageWithItsTexts() {
        int counter = 0;
        auto layout = listLayout(&counter);
        ReportDocument doc(*layout);
        // Again 200 bands of 1 mm, which make two pages.
        for (counter = 1; counter <= 200; ++counter) doc.printBand(77);
        doc.finish();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.pdf"));
        QVERIFY(writePdf(doc, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        // Reading the texts back needs an outside program. Without it the test ends here as
        // skipped, after the file's signature has been checked.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils, installed by make deps) is missing");
        QProcess p;
        // The final "-" sends the text to standard output, where it is read below.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The heading belongs to the page header and so appears once on each page.
        QCOMPARE(text.count(QStringLiteral("ЗАГОЛОВОК")), 2);
        QVERIFY(text.contains(QStringLiteral("Стр 1")));
        QVERIFY(text.contains(QStringLiteral("Стр 2")));
        QCOMPARE(text.count(QChar(0x0C)), 2);  // two form feeds: two pages

        // Folders are not created on the way, so a path into a missing one is a failure.
        QVERIFY(!writePdf(doc, dir.filePath(QStringLiteral("missing/folder/x.pdf"))));
    }

    void theRecordLoopPrintsEveryCardThenOpensThePreview() {
        // Declared first and therefore destroyed last: the windows are gone before the dictionary
        // is taken down.
        Data data;
        data.cards(300);
        QMdiArea area;
        area.resize(1000, 800);
        area.show();
        // The numbers are collected outside the job, since they are examined when the job may
        // already be deleted.
        std::vector<int> seen;
        ReportSpec spec{QStringLiteral("TestPr"), dict::FileId::Karta, "KAR:NUM_KEY", {dict::FileId::Karta},
                        [&seen] { return std::make_unique<ListJob>(seen); }};
        auto ctx = std::make_shared<files::ThreadContext>("TestPr");
        auto* progress = static_cast<ProgressWindow*>(createReport(spec, ctx));
        // The window and the report share one context, through which the test later asks whether
        // the files are closed.
        ui::ProcedureWindow* w = ui::openProcedureWindow(&area, QStringLiteral("TestPr"), progress, ctx);
        QVERIFY(w);
        QCOMPARE(progress->windowTitle(), QStringLiteral("Progress..."));
        QCOMPARE(progress->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(progress->size(), ui::dluToPixels(QSize(142, 59)));
        PreviewWindow* preview = nullptr;
        // The record loop needs the event loop, which runs while this waits. Once the preview
        // exists, all cards have been read.
        QTRY_VERIFY((preview = area.findChild<PreviewWindow*>()) != nullptr);
        QCOMPARE(int(seen.size()), 300);
        QCOMPARE(seen.front(), 1);
        QCOMPARE(seen.back(), 300);  // in the order of the key
        QCOMPARE(progress->bar()->value(), 100);
        // 163 cards fill the first page and the other 137 fit the second.
        QCOMPARE(preview->document().pageCount(), 2);
        QVERIFY(preview->printButton()->isEnabled());
        QCOMPARE(preview->pageLabel()->text(), QStringLiteral("Стр. 1 из 2"));
        // The progress window waits, disabled, behind its preview; the files
        // are closed already.
        QVERIFY(!w->isEnabled());
        QCOMPARE(dict::access(dict::FileId::Karta).users(*ctx), 0);
        // The pointer becomes null when the window is deleted, so closing the preview can be seen
        // to end the progress window too.
        QPointer<ui::ProcedureWindow> pw(w);
        preview->closeButton()->click();
        QTRY_VERIFY(pw.isNull());
    }

    // The preview opens on the top of the first page, where the form's
    // title is, however the window is laid out after it opened.
    void thePreviewOpensOnTheTopOfTheFirstPage() {
        Data data;
        data.cards(3);
        QMdiArea area;
        area.resize(1280, 740);
        area.show();
        std::vector<int> seen;
        ReportSpec spec{QStringLiteral("TestPr"), dict::FileId::Karta, "KAR:NUM_KEY", {dict::FileId::Karta},
                        [&seen] { return std::make_unique<ListJob>(seen); }};
        auto ctx = std::make_shared<files::ThreadContext>("TestPr");
        QPointer<ui::ProcedureWindow> w =
            ui::openProcedureWindow(&area, QStringLiteral("TestPr"), createReport(spec, ctx), ctx);
        PreviewWindow* preview = nullptr;
        QTRY_VERIFY((preview = area.findChild<PreviewWindow*>()) != nullptr);
        auto* view = preview->findChild<QGraphicsView*>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // Gives layout events that arrive after the view is shown time to run, as they could still
        // move the scroll place.
        QTest::qWait(50);
        // Without a range to scroll the comparison below would hold wherever the view had been
        // sent.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);  // the page is taller than the view
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());
        preview->closeButton()->click();
        QTRY_VERIFY(w.isNull());
    }

    void cancelBeforeTheFirstRecordProducesNothing() {
        Data data;
        data.cards(5);
        QMdiArea area;
        area.show();
        std::vector<int> seen;
        ReportSpec spec{QStringLiteral("TestPr"), dict::FileId::Karta, "", {},
                        [&seen] { return std::make_unique<ListJob>(seen); }};
        auto ctx = std::make_shared<files::ThreadContext>("TestPr");
        auto* progress = static_cast<ProgressWindow*>(createReport(spec, ctx));
        QPointer<ui::ProcedureWindow> w = ui::openProcedureWindow(&area, QStringLiteral("TestPr"), progress, ctx);
        // Clicked directly after opening, before the test lets the event loop run, so no card has
        // been stepped through.
        progress->cancelButton()->click();
        QTRY_VERIFY(w.isNull());
        QVERIFY(seen.empty());
        QVERIFY(area.findChild<PreviewWindow*>() == nullptr);
    }

    void anEmptyPrimaryFileGivesNoPageAndNoPreview() {
        // The cards are left out on purpose: the file exists but holds no record.
        Data data;
        QMdiArea area;
        area.show();
        std::vector<int> seen;
        ReportSpec spec{QStringLiteral("TestPr"), dict::FileId::Karta, "", {},
                        [&seen] { return std::make_unique<ListJob>(seen); }};
        auto ctx = std::make_shared<files::ThreadContext>("TestPr");
        QPointer<ui::ProcedureWindow> w =
            ui::openProcedureWindow(&area, QStringLiteral("TestPr"), createReport(spec, ctx), ctx);
        // With nothing to show, the progress window closes by itself instead of waiting behind a
        // preview.
        QTRY_VERIFY(w.isNull());
        QVERIFY(seen.empty());
        QVERIFY(area.findChild<PreviewWindow*>() == nullptr);
        QCOMPARE(dict::access(dict::FileId::Karta).users(*ctx), 0);
    }

private:
    // A working folder with the dictionary set up and n cards.
    struct Data {
        Data() : old(QDir::currentPath()) {
            QDir::setCurrent(dir.path());
            // Installed before the dictionary is set up, so messages from the set-up reach the
            // silent sink too.
            scope = std::make_unique<dict::ScopedMessageSink>(&sink);
            dict::setUp();
            globals::resetProgramVariables();
        }
        // Undoes the constructor in reverse. The dictionary is taken down while its folder is
        // current and the sink still answers, and the old folder is restored before the temporary
        // one is deleted with the members.
        ~Data() {
            dict::tearDown();
            scope.reset();
            QDir::setCurrent(old);
        }
        void cards(int n) {
            files::ThreadContext ctx("Fill");
            dict::FileAccess& a = dict::access(dict::FileId::Karta);
            a.open(ctx);
            files::DataFile& f = a.file(ctx);
            a.use(ctx);
            // All cards are stored in one transaction, from here to commit(), instead of one for
            // each record.
            f.logout();
            for (int i = 1; i <= n; ++i) {
                // A fresh zeroed record each time, so nothing but the number differs between
                // cards.
                dict::KartaRecord r{};
                r.num.set(i);
                std::memcpy(a.buffer(ctx), &r, sizeof r);
                a.insert(ctx);
            }
            f.commit();
            // Closed before the context ends, so the report finds the file unused.
            a.close(ctx);
        }
        // Members are destroyed from the last to the first: scope and sink go before the folder.
        QTemporaryDir dir;
        QString old;
        SilentSink sink;
        std::unique_ptr<dict::ScopedMessageSink> scope;
    };
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ReportTest)
#include "test_report.moc"
