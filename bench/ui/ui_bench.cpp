// norvala-ui-bench [records]: the list window over PROF with 100,000
// records (or the count given), in a temporary folder, on the offscreen
// platform. One line per figure: the time of the step (until the list has
// painted again) and the rows the list read from the file for it.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "platform/files/thread_context.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/procedure.h"
#include "platform/ui/record_source.h"
#include "dictionary/records/records.h"
#include "employees/procedures.h"

using namespace norvala;

namespace {

// Profession-like names: a capitalised word of Cyrillic syllables and a
// second word, in code page 1251, spread over the alphabet as names are.
std::string makeName(std::mt19937& rng) {
    // The literals are UTF-8, so each pick goes through QString::fromUtf8, and the conversion to
    // code page 1251 waits until the whole name is built.
    static const char* const syllables[] = {
        "ба", "ва", "га", "да", "за", "ка", "ла", "ма", "на", "па", "ра", "са", "та", "фа", "ха",
        "бе", "ве", "ге", "де", "же", "ке", "ле", "ме", "не", "пе", "ре", "се", "те", "че", "ше",
        "би", "ви", "ги", "ди", "зи", "ки", "ли", "ми", "ни", "пи", "ри", "си", "ти", "ци", "щи",
        "бо", "во", "го", "до", "зо", "ко", "ло", "мо", "но", "по", "ро", "со", "то", "хо", "ю"};
    const std::size_t n = sizeof syllables / sizeof *syllables;
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    std::uniform_int_distribution<int> len(2, 4);
    QString word;
    // Each word takes two to four syllables of at most two letters, so the longest name is 8 + 1 +
    // 8 = 17 characters and the cut to 60 below leaves it whole.
    const int a = len(rng), b = len(rng);
    for (int i = 0; i < a; ++i) word += QString::fromUtf8(syllables[pick(rng)]);
    word += QLatin1Char(' ');
    for (int i = 0; i < b; ++i) word += QString::fromUtf8(syllables[pick(rng)]);
    // Indexing is in range because the first word has at least two syllables.
    word[0] = word[0].toUpper();
    return ui::toCp1251(word.left(60));
}

// Appends each generated name to names in the order the records are added; main sorts them later.
// After a false return names may hold more entries than the file has records.
bool fillProfessions(files::ThreadContext& ctx, int count, std::vector<std::string>& names) {
    dict::FileAccess& a = dict::access(dict::FileId::Prof);
    a.open(ctx);
    if (a.use(ctx) != dict::Level::Benign) return false;
    files::DataFile& f = a.file(ctx);
    const dict::FileLayout& l = dict::layout(dict::FileId::Prof);
    // The fixed seed gives runs with the same count the same names, so their figures can be
    // compared.
    std::mt19937 rng(20261218);
    // One transaction per batch: 12,000 records go in as 0 to 4999, 5000 to 9999 and 10,000 to
    // 11,999, the last one cut short by std::min.
    const int batch = 5000;
    for (int i = 0; i < count; i += batch) {
        if (f.logout() != 0) return false;
        for (int j = i; j < std::min(count, i + batch); ++j) {
            // Only two fields are set below, so the buffer is cleared first; otherwise the others
            // would keep what the buffer held before.
            dict::clearRecord(l, f.buffer());
            names.push_back(makeName(rng));
            dict::setFieldText(l, f.buffer(), "PRO:PROF", names.back());
            // Runs through 1 to 138 and starts again: j = 137 gives 138, j = 138 gives 1. The
            // values fit the three digits of the list's number column.
            dict::setFieldText(l, f.buffer(), "PRO:STR", std::to_string(j % 138 + 1));
            // Batches before this one are already committed, so the rollback concerns the current
            // batch only.
            if (f.add() != 0) {
                f.rollback();
                return false;
            }
        }
        if (f.commit() != 0) return false;
    }
    a.close(ctx);
    return true;
}

// Builds the description shared by both PROF lists of this program; they differ only in locator
// and procedure name.
std::shared_ptr<ui::ListSpec> profSpec(ui::LocatorKind locator, const QString& procedure) {
    auto l = std::make_shared<ui::ListSpec>();
    l->procedure = procedure;
    l->title = QStringLiteral("Профессия");
    l->file = dict::FileId::Prof;
    l->key = "PRO:PROF_KEY";
    // The order of the columns matters to shown(), which reads column 1, the name. A column put in
    // front of it would change what the result lines print.
    l->columns = {{QStringLiteral("№"), "PRO:STR", 15, Qt::AlignRight, Picture::number(3), {}},
                  {QStringLiteral("Профессия"), "PRO:PROF", 147, Qt::AlignLeft, Picture::text(), {}},
                  {QStringLiteral("Код профессии"), "PRO:KOD_PROF", 83, Qt::AlignLeft, Picture::text(), {}}};
    l->sizeDlu = QSize(280, 300);
    l->locator = locator;
    return l;
}

// Runs step, then paints the list's rows at once; prints the time and the
// rows read.
void measure(const char* what, ui::ListWindow* list, const std::function<void()>& step, int times = 1) {
    // rowsRead() is a running count, so the rows of this step are the difference of two readings.
    const int64_t before = ui::rowsRead();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i) {
        step();
        // repaint() paints before it returns, where update() would only queue the painting and
        // leave it out of the time. It is inside the loop, so a repeated step is painted every
        // time.
        list->view()->viewport()->repaint();
    }
    // The clock is read before anything is printed. With times = 50 and 100 ms in total, the line
    // gives 2.00 ms per step.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const int64_t rows = ui::rowsRead() - before;
    if (times > 1)
        std::printf("UI %s: %.1f ms, %lld rows read (%.2f ms, %.1f rows per step)\n", what, ms,
                    static_cast<long long>(rows), ms / times, double(rows) / times);
    else
        std::printf("UI %s: %.1f ms, %lld rows read\n", what, ms, static_cast<long long>(rows));
    std::fflush(stdout);
}

// sendEvent() delivers the press and the release before it returns, so no event loop is needed and
// the events can live on the stack. Typed letters come with Qt::Key_unknown and are carried by
// text alone.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

// The name in the highlighted row, printed after a step to show where the list ended up.
QString shown(ui::ListWindow* list) { return list->cellText(list->currentRow(), 1); }

// count cards in service with surnames, first names and places of work of
// the same syllables, in one transaction.
bool fillCards(files::ThreadContext& ctx, int count) {
    // Reports its own errors on stderr, with the number of the card where the fill stopped, before
    // main adds its general message.
    dict::FileAccess& a = dict::access(dict::FileId::Karta);
    a.open(ctx);
    if (a.use(ctx) != dict::Level::Benign) return false;
    files::DataFile& f = a.file(ctx);
    std::mt19937 rng(20261219);
    std::vector<std::string> places;
    // The cards draw their places from a pool of 40, so values repeat: over 100,000 cards each
    // place turns up about 2,500 times in each of the four fields.
    for (int i = 0; i < 40; ++i) places.push_back(makeName(rng));
    if (f.logout() != 0) {
        std::fprintf(stderr, "norvala-ui-bench: no transaction: %s\n", f.errorText().c_str());
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        // A fresh record for every card, so a field not assigned below cannot carry over from the
        // card before.
        dict::KartaRecord r{};
        r.num.set(i);
        const std::string fam = makeName(rng);
        // makeName() puts exactly one space between its words, so find() succeeds and the surname
        // is the first word.
        r.fam.assign(fam.substr(0, fam.find(' ')));
        // Ten bytes are ten letters in code page 1251, so the cut cannot split a character, though
        // it may take in the space and part of the second word.
        r.nom.assign(makeName(rng).substr(0, 10));
        r.strukt.assign(places[rng() % places.size()]);
        r.otdelenie.assign(places[rng() % places.size()]);
        r.post.assign(places[rng() % places.size()]);
        r.proff.assign(places[rng() % places.size()]);
        // About one card in ten gets this date, the same for all of them; the others keep the
        // field's initial value.
        if (rng() % 10 == 0) r.data_uvol.setDayNumber(dayNumber(1, 2, 2025));
        // The bytes are copied as they stand, so KartaRecord must have exactly the layout of the
        // file's record buffer.
        std::memcpy(a.buffer(ctx), &r, sizeof r);
        if (f.add() != 0) {
            std::fprintf(stderr, "norvala-ui-bench: card %d: %s\n", i, f.errorText().c_str());
            // All cards share one transaction, so a failure here gives up the earlier ones too.
            f.rollback();
            return false;
        }
    }
    if (f.commit() != 0) {
        std::fprintf(stderr, "norvala-ui-bench: commit: %s\n", f.errorText().c_str());
        return false;
    }
    return true;
}

}  // namespace

// The steps build on each other: PROF is filled before its lists open, each measured key starts
// from the row where the previous step left the highlight, and KARTA is filled only after the PROF
// figures are done.
int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so the variable has to be set
    // before that. A value given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi() returns 0 for text that is not a number, and std::max raises it to 1, so names has at
    // least one entry when it is indexed below.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    // The folder becomes current before any data file is opened. dir is declared ahead of ctx and
    // area, so it is destroyed after them and the folder is removed last.
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "norvala-ui-bench: no temporary folder\n");
        return 1;
    }
    auto ctx = std::make_shared<files::ThreadContext>("UiBench");
    std::vector<std::string> names;
    QElapsedTimer fill;
    fill.start();
    if (!fillProfessions(*ctx, count, names)) {
        std::fprintf(stderr, "norvala-ui-bench: PROF could not be filled\n");
        return 1;
    }
    std::printf("UI fixture: %d PROF records in %.1f s\n", count, double(fill.elapsed()) / 1000);
    // The names are compared as decoded text without regard to case, so the entry at half the size
    // is the middle of the alphabetical order and can serve as a search target.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ui::fromCp1251(a).compare(ui::fromCp1251(b), Qt::CaseInsensitive) < 0;
    });

    QMdiArea area;
    area.resize(1000, 700);
    area.show();

    // Open: built, filled and painted once.
    ui::ListWindow* list = nullptr;
    {
        // measure() needs an existing list, so opening is timed by hand, with the clock started
        // before the window is constructed.
        const int64_t before = ui::rowsRead();
        QElapsedTimer t;
        t.start();
        list = new ui::ListWindow(profSpec(ui::LocatorKind::Entry, QStringLiteral("ProfBench")), ctx,
                                  ui::Request::None);
        ui::openProcedureWindow(&area, list->spec().procedure, list, ctx);
        // Handles the events queued by opening the window, so that their work counts in the
        // opening time.
        QCoreApplication::processEvents();
        list->view()->viewport()->repaint();
        std::printf("UI open: %.1f ms, %lld rows read (%d rows visible)\n", double(t.nsecsElapsed()) / 1e6,
                    static_cast<long long>(ui::rowsRead() - before), list->pageRows());
    }
    QWidget* v = list->view();
    measure("End", list, [&] { press(v, Qt::Key_End); });
    std::printf("   last row: %s, scroll bar %d of %d\n", qPrintable(shown(list)), list->scrollBar()->value(),
                list->scrollBar()->maximum());
    // A form near the end returns: the list is read again around the record.
    press(v, Qt::Key_Up);
    // The position is taken before the clock starts; reread() then has to find its way back to
    // this record.
    const ui::RecordPos nearEnd = list->currentPosition();
    measure("re-read after a form, highlight near the end", list, [&] { list->reread(nearEnd, 0); });
    std::printf("   row: %s\n", qPrintable(shown(list)));
    // Returns to the last row without timing it, so that the 50 pages up start from the end.
    press(v, Qt::Key_End);
    measure("Page Up x50 from the end", list, [&] { press(v, Qt::Key_PageUp); }, 50);
    measure("Home", list, [&] { press(v, Qt::Key_Home, Qt::ControlModifier); });
    measure("Page Down x50", list, [&] { press(v, Qt::Key_PageDown); }, 50);
    std::printf("   window: %d rows, scroll bar %d of %d\n", list->rowCount(), list->scrollBar()->value(),
                list->scrollBar()->maximum());
    measure("scroll bar dragged to the middle", list, [&] { list->goToFraction(0.5); });
    std::printf("   row: %s, scroll bar %d of %d\n", qPrintable(shown(list)), list->scrollBar()->value(),
                list->scrollBar()->maximum());

    // The entry locator: the first letters of the middle name.
    const QString middle = ui::fromCp1251(names[names.size() / 2]).left(4).toLower();
    measure("Home", list, [&] { press(v, Qt::Key_Home); });
    // The four letters are one step: measure() repaints once, after the last of them. The
    // filtering list below is timed letter by letter instead.
    measure("entry locator to the middle (4 letters)", list, [&] {
        for (QChar ch : middle) press(v, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    });
    std::printf("   typed \"%s\", row: %s\n", qPrintable(middle), qPrintable(shown(list)));

    // The filtering locator: three letters and Backspace, one keystroke each.
    auto* filtered = new ui::ListWindow(profSpec(ui::LocatorKind::Filter, QStringLiteral("ProfBenchFilter")), ctx,
                                        ui::Request::None);
    // This list has its own procedure name but shares ctx and the area with the first one, which
    // stays open.
    ui::openProcedureWindow(&area, filtered->spec().procedure, filtered, ctx);
    QCoreApplication::processEvents();
    QWidget* fv = filtered->view();
    const QString letters = middle.left(3);
    // Each pass adds one letter to those typed before, so the label shows the whole prefix: one
    // letter, then two, then three.
    for (int i = 0; i < letters.size(); ++i) {
        const std::string what = "filtering locator, keystroke " + std::to_string(i + 1) + " \"" +
                                 letters.left(i + 1).toStdString() + "\"";
        measure(what.c_str(), filtered, [&] { press(fv, Qt::Key_unknown, Qt::NoModifier, QString(letters[i])); });
    }
    measure("filtering locator, End", filtered, [&] { press(fv, Qt::Key_End); });
    std::printf("   last row: %s\n", qPrintable(shown(filtered)));
    measure("filtering locator, Backspace", filtered, [&] { press(fv, Qt::Key_Backspace); });

    // For comparison: every row of the list, as a list that fills only
    // forwards reads them to reach its last record.
    measure("whole list read (for comparison)", list, [&] { list->allRows(); });
    std::printf("   window: %d rows\n", list->rowCount());

    // The employee list over as many cards: its five tabs and its filtering
    // search, one keystroke at a time.
    fill.restart();
    // Uses the same count as PROF but another seed, so the surnames are made of the same syllables
    // without repeating the PROF names in order.
    if (!fillCards(*ctx, count)) {
        std::fprintf(stderr, "norvala-ui-bench: KARTA could not be filled\n");
        return 1;
    }
    std::printf("UI fixture: %d KARTA records in %.1f s\n", count, double(fill.elapsed()) / 1000);
    ui::ListWindow* karta = nullptr;
    {
        const int64_t before = ui::rowsRead();
        QElapsedTimer t;
        t.start();
        karta = new ui::ListWindow(employees::kartaSpec(), ctx, ui::Request::None);
        ui::openProcedureWindow(&area, QStringLiteral("Karta"), karta, ctx);
        QCoreApplication::processEvents();
        karta->view()->viewport()->repaint();
        std::printf("UI Karta open: %.1f ms, %lld rows read (%d rows visible)\n", double(t.nsecsElapsed()) / 1e6,
                    static_cast<long long>(ui::rowsRead() - before), karta->pageRows());
    }
    // setSortTab() counts from 0 and the labels from 1. The first tab is timed last, which leaves
    // the list on it for the search below.
    for (int tab = 1; tab < 5; ++tab) {
        const std::string what = "Karta tab " + std::to_string(tab + 1);
        measure(what.c_str(), karta, [&] { karta->setSortTab(tab); });
    }
    measure("Karta tab 1", karta, [&] { karta->setSortTab(0); });
    QWidget* kv = karta->view();
    // The letters come from a PROF name, not from a card, so a matching surname is likely but not
    // certain; the row printed afterwards shows what was found.
    const QString search = ui::fromCp1251(names[names.size() / 3]).left(3).toLower();
    for (int i = 0; i < search.size(); ++i) {
        const std::string what = "Karta search, keystroke " + std::to_string(i + 1);
        measure(what.c_str(), karta, [&] { press(kv, Qt::Key_unknown, Qt::NoModifier, QString(search[i])); });
    }
    std::printf("   typed \"%s\", row: %s\n", qPrintable(search), qPrintable(shown(karta)));
    measure("Karta search, Backspace", karta, [&] { press(kv, Qt::Key_Backspace); });
    return 0;
}
