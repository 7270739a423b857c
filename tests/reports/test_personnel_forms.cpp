// The personnel forms as printed: T-2 of one employee from the card and
// its dependent records (every section, every appointment once and in date
// order over several pages, a section's heading kept with its first
// lines, nothing of another employee), T-3 from the staffing table with
// its totals, and norvala-report writing both as PDF.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstring>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "reports/personnel_forms.h"
#include "tests/support/dictionary_folder.h"

using namespace norvala;

namespace {

// Confirms every message at once, so code waiting for the clerk's answer continues and the test
// never stops at a dialog.
class SilentSink : public dict::MessageSink {
public:
    void show(const dict::ShownMessage&, std::function<void(dict::Answer)> done) override { done(dict::Answer::Ok); }
};

// N is deduced from the field, so one helper serves record texts of every length. The conversion
// is needed because the sources are UTF-8 and the records hold code page 1251.
template <std::size_t N>
void put(FixedString<N>& f, const char* utf8) {
    f.assign(base::utf8ToCp1251(utf8));
}

// Writes the records into their file, each over a cleared image.
template <class Record>
void store(dict::FileId file, const std::vector<Record>& records) {
    // Filling uses a thread context of its own, separate from the one a test reads with, and
    // closes the file before that context ends.
    files::ThreadContext ctx("Fill");
    dict::FileAccess& a = dict::access(file);
    QCOMPARE(a.open(ctx), dict::Level::Benign);
    for (const Record& r : records) {
        // insert takes the record from the access buffer of this context, so the copy has to come
        // first for each record.
        std::memcpy(a.buffer(ctx), &r, sizeof r);
        QCOMPARE(a.insert(ctx), dict::Level::Benign);
    }
    a.close(ctx);
}

// Clearing works on raw bytes by the file's layout, so the record is cleared as an image and then
// copied into its type. The layout comes from the dictionary, so this can be called only while the
// dictionary is set up.
template <class Record>
Record blank(dict::FileId file) {
    std::vector<uint8_t> image(sizeof(Record));
    dict::clearRecord(dict::access(file).layout(), image.data());
    Record r;
    std::memcpy(&r, image.data(), sizeof r);
    return r;
}

// Every text of every page, page by page.
std::vector<QStringList> allTexts(const report::ReportDocument& doc) {
    // Pages stay separate so that a test can check what stands on which page; joined in order,
    // they give the reading order of the whole form.
    std::vector<QStringList> out;
    for (int p = 0; p < doc.pageCount(); ++p) out.push_back(reports::pageTexts(doc, p));
    return out;
}

// Day and month are padded to two digits to match the printed dates: dateOf(1, 1, 2000) gives
// 01.01.2000.
QString dateOf(int day, int month, int year) {
    return QStringLiteral("%1.%2.%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

}  // namespace

// Each test writes records into a fresh folder, reads them back through the reports functions,
// prints the form and compares the texts placed on its pages. Qt Test runs init() and cleanup()
// around every test, so no records pass from one to the next. The last test does the same through
// the command-line tool and the PDF it writes.
class PersonnelForms : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so that the font substitutions are in place before any form
    // is laid out.
    void initTestCase() { ui::installFontSubstitutions(); }

    void init() { folder_ = std::make_unique<testing::DictionaryFolder>(&sink_, "personnel_forms"); }
    void cleanup() { folder_.reset(); }

    void t2HoldsTheCardAndEveryDependentRecord() {
        // Sixty appointments are more than the first page can take, which the checks on page
        // breaks below depend on.
        writeEmployees(60);
        files::ThreadContext ctx("T2");
        reports::T2Data data;
        // No card has the number 99, and readT2 reports that by returning false. Employee 7 is
        // then read into the same data object.
        QVERIFY(!reports::readT2(ctx, 99, data));
        QVERIFY(reports::readT2(ctx, 7, data));
        // The file holds 61 appointments; the one of employee 8 must already be left out when
        // reading, not just when printing.
        QCOMPARE(data.appointments.size(), std::size_t(60));
        const reports::PrintedForm form = reports::printT2(data);
        const auto pages = allTexts(*form.document);
        QVERIFY(pages.size() >= 3);
        QStringList all;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            all << pages[p];
            // Every page: the form's name with the employee's, and its number at the foot.
            QVERIFY(pages[p].contains(QStringLiteral("Унифицированная форма № Т-2 · Петров Иван Сергеевич · таб. № 7")));
            // The footer is the last text of its page, with numbering from 1 while the index p
            // starts at 0.
            QCOMPARE(pages[p].back(), QStringLiteral("— %1 —").arg(p + 1));
        }
        QCOMPARE(pages[0].at(1), QStringLiteral("ЛИЧНАЯ КАРТОЧКА РАБОТНИКА"));
        // The card's fields beside their labels.
        const QStringList expected{QStringLiteral("Петров Иван Сергеевич"),
                                   QStringLiteral("05.03.1980"),
                                   QStringLiteral("г. Тверь"),
                                   QStringLiteral("мужской"),
                                   QStringLiteral("45 01 123456"),
                                   QStringLiteral("ул. Советская, д. 1"),
                                   QStringLiteral("рядовой"),
                                   QStringLiteral("Врач-терапевт (код 123)"),
                                   QStringLiteral("2 г. 1 мес. 5 дн."),
                                   QStringLiteral("жена"),
                                   QStringLiteral("Петрова Анна Ивановна"),
                                   QStringLiteral("Высшая"),
                                   QStringLiteral("ежегодный"),
                                   QStringLiteral("28"),
                                   QStringLiteral("Почетная грамота"),
                                   QStringLiteral("по собственному желанию"),
                                   QStringLiteral("№ 15-к от 01.02.2026")};
        // contains() compares whole texts, so a value has to be printed as an item of its own and
        // not as part of a longer line. The message names the one that is missing.
        for (const QString& e : expected) QVERIFY2(all.contains(e), qPrintable(e));
        // The sections in their order, each once.
        const QStringList sections{QStringLiteral("I. ОБЩИЕ СВЕДЕНИЯ"), QStringLiteral("II. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ"),
                                   QStringLiteral("III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ"),
                                   QStringLiteral("IV. АТТЕСТАЦИЯ"), QStringLiteral("V. ПОВЫШЕНИЕ КВАЛИФИКАЦИИ"),
                                   QStringLiteral("VI. ПРОФЕССИОНАЛЬНАЯ ПЕРЕПОДГОТОВКА"),
                                   QStringLiteral("VII. НАГРАДЫ (ПООЩРЕНИЯ), ПОЧЕТНЫЕ ЗВАНИЯ"),
                                   QStringLiteral("VIII. ОТПУСК"),
                                   QStringLiteral("XI. ОСНОВАНИЕ ПРЕКРАЩЕНИЯ ТРУДОВОГО ДОГОВОРА (УВОЛЬНЕНИЯ)")};
        // Starting at -1 lets the first section stand at any index, including 0; after that each
        // heading must come strictly later than the one before.
        int last = -1;
        for (const QString& s : sections) {
            // The count is checked first, so that indexOf below refers to the only occurrence of
            // the heading.
            QCOMPARE(all.count(s), 1);
            QVERIFY2(all.indexOf(s) > last, qPrintable(s));
            last = int(all.indexOf(s));
        }
        // Each appointment once, in date order, across the pages; the
        // other employee's nowhere.
        int previous = -1;
        // writeEmployees stores the appointments latest first, so rising positions here show that
        // the form orders them by date and not as they lie in the file.
        for (int i = 0; i < 60; ++i) {
            const QString post = QStringLiteral("Должность %1").arg(i, 2, 10, QLatin1Char('0'));
            QCOMPARE(all.count(post), 1);
            QVERIFY(all.indexOf(post) > previous);
            previous = int(all.indexOf(post));
        }
        QVERIFY(!all.contains(QStringLiteral("Чужая должность")));
        // The appointments run over a page break.
        QVERIFY(!pages[0].contains(QStringLiteral("Должность 59")));
        // A heading shares its band with the table's header and first row.
        for (const report::Page& page : form.document->pages())
            for (const report::PlacedBand& b : page.bands) {
                // The texts of one band are gathered because a band is placed as a unit: heading,
                // column title and the date of appointment 00 in the same band can't be parted by
                // a page break.
                QStringList t;
                for (const auto& item : b.band->texts) t << item.text;
                if (t.contains(QStringLiteral("III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ"))) {
                    QVERIFY(t.contains(QStringLiteral("Основание")));
                    QVERIFY(t.contains(dateOf(1, 1, 2000)));
                }
            }
    }

    void t3ListsThePostsWithTheirRatesAndTotals() {
        writeStaffing();
        files::ThreadContext ctx("T3");
        reports::T3Data data;
        QVERIFY(reports::readT3(ctx, data));
        // The day is set by the test after reading, so the printed date is fixed and does not
        // depend on when the test runs.
        data.day = dayNumber(1, 9, 2026);
        const reports::PrintedForm form = reports::printT3(data);
        // With a single page, positions in one list of texts are enough to check the order of the
        // posts below.
        QCOMPARE(form.document->pageCount(), 1);
        const QStringList t = reports::pageTexts(*form.document, 0);
        QVERIFY(t.contains(QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ")));
        QVERIFY(t.contains(QStringLiteral("на 01.09.2026")));
        // Posts by name within their department; the department once.
        const int a = int(t.indexOf(QStringLiteral("Врач")));
        const int b = int(t.indexOf(QStringLiteral("Медсестра")));
        QVERIFY(a >= 0 && b > a);
        // Терапия has two posts, yet its name may appear only once, at the head of its group.
        QCOMPARE(t.count(QStringLiteral("Стационар / Терапия")), 1);
        QCOMPARE(t.count(QStringLiteral("Поликлиника / Прием")), 1);
        QVERIFY(t.contains(QStringLiteral("Итого по подразделению Стационар")));
        // Rates 3 + 5 + 2, occupied 2 + 5 + 1: the totals and vacancies.
        const int total = int(t.indexOf(QStringLiteral("ИТОГО")));
        QVERIFY(total > 0);
        // The three texts right after the word are rates, occupied and vacant, in that order: 10 -
        // 8 = 2.
        QCOMPARE(t.mid(total + 1, 3), (QStringList{QStringLiteral("10"), QStringLiteral("8"), QStringLiteral("2")}));
    }

    void theCommandLineWritesBothForms() {
        writeEmployees(3);
        writeStaffing();
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils, installed by make deps) is missing");
        // The files must be written before this point, since the helpers above work through the
        // dictionary being taken down here.
        dict::tearDown();  // the tool opens the files itself
        // One run of the tool with its expected exit status: 0 when the form was written, 2 when
        // the employee does not exist, 1 when the arguments do not fit the form, such as T2
        // without an employee or T3 with one. The lower-case t3 shows that the form's name is
        // accepted in either case.
        struct Run {
            QStringList args;
            int status;
            QString text;  // in the PDF
        } runs[] = {
            {{QStringLiteral("T2"), QStringLiteral("--employee"), QStringLiteral("7")}, 0,
             QStringLiteral("ЛИЧНАЯ КАРТОЧКА РАБОТНИКА")},
            {{QStringLiteral("t3"), QStringLiteral("--today"), QStringLiteral("01.09.2026")}, 0,
             QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ")},
            {{QStringLiteral("T2"), QStringLiteral("--employee"), QStringLiteral("99")}, 2, {}},
            {{QStringLiteral("T2")}, 1, {}},
            {{QStringLiteral("T3"), QStringLiteral("--employee"), QStringLiteral("7")}, 1, {}},
        };
        int n = 0;
        for (const Run& r : runs) {
            // Each run gets its own file name. Otherwise the PDF of an earlier run would still be
            // there when a failing run is checked for having written none.
            const QString pdf = filePath(QStringLiteral("out%1.pdf").arg(n++));
            QProcess tool;
            // QStringLiteral accepts only a literal, so the macro must expand to a quoted path.
            // The folder and the output file are added to every run, leaving the table above with
            // just the arguments that differ.
            tool.start(QStringLiteral(NORVALA_REPORT_TOOL),
                       r.args + QStringList{QStringLiteral("--data"), dirPath(), QStringLiteral("--pdf"), pdf});
            QVERIFY(tool.waitForFinished(60000));
            QCOMPARE(tool.exitCode(), r.status);
            if (r.status != 0) {
                // A run that ends with an error must not leave a file behind that could be
                // mistaken for a finished form.
                QVERIFY(!QFile::exists(pdf));
                continue;
            }
            QProcess text;
            // The final dash makes pdftotext write to standard output, so no text file has to be
            // read and removed.
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            const QString out = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(out.contains(r.text), qPrintable(out.left(400)));
            // The comparison is case-sensitive, and the successful T3 run is spelled t3, so it
            // takes the other branch. Должность 02 is the last of the three appointments written
            // for this test.
            if (r.args.front() == QStringLiteral("T2")) {
                QVERIFY(out.contains(QStringLiteral("Петров Иван Сергеевич")));
                QVERIFY(out.contains(QStringLiteral("Должность 02")));
            } else {
                QVERIFY(out.contains(QStringLiteral("на 01.09.2026")));
                QVERIFY(out.contains(QStringLiteral("Медсестра")));
            }
        }
        // The dictionary is set up again so that cleanup() finds it in the state init() left it
        // in.
        dict::setUp();
    }

private:
    // Employee 7 with a full card, appointments "Должность 00".. dated
    // from 01.01.2000 on (written in reverse), and one record of every other
    // kind; employee 8 with an appointment of its own.
    void writeEmployees(int appointments) {
        auto k = blank<dict::KartaRecord>(dict::FileId::Karta);
        k.num.set(7);
        put(k.fam, "Петров");
        put(k.nom, "Иван");
        put(k.per, "Сергеевич");
        k.datr.setDayNumber(dayNumber(5, 3, 1980));
        put(k.mesto, "г. Тверь");
        k.pol = 1;
        put(k.pase, "45 01 123456");
        put(k.adres[0], "ул. Советская, д. 1");
        put(k.zvanie, "рядовой");
        put(k.prof[0], "Врач-терапевт");
        put(k.kod_prof[0], "123");
        put(k.nagrada, "Почетная грамота");
        put(k.prichina_uvol, "по собственному желанию");
        put(k.prikaz_uvol, "15-к");
        k.data_prikaz_uvol.setDayNumber(dayNumber(1, 2, 2026));
        // This second card exists so that its appointment belongs to a real employee and could
        // turn up in the wrong form if records were not limited by num.
        auto other = blank<dict::KartaRecord>(dict::FileId::Karta);
        other.num.set(8);
        put(other.fam, "Сидоров");
        // A braced list gives the compiler nothing to deduce Record from, so the type is named
        // here; the call with a vector further down does without it.
        store<dict::KartaRecord>(dict::FileId::Karta, {k, other});

        std::vector<dict::RabotaRecord> rab;
        for (int i = appointments - 1; i >= 0; --i) {
            auto r = blank<dict::RabotaRecord>(dict::FileId::Rabota);
            r.num.set(7);
            // The dates lie 30 days apart and so are all different, which leaves only one correct
            // order: number 00 on 01.01.2000, 01 on 31.01.2000 and so on.
            r.data.setDayNumber(dayNumber(1, 1, 2000) + 30 * i);
            put(r.dolgnost, "");
            // The name is built at run time, so it is converted directly instead of through put(),
            // which takes a plain character pointer.
            r.dolgnost.assign(base::utf8ToCp1251(QStringLiteral("Должность %1").arg(i, 2, 10, QLatin1Char('0')).toStdString()));
            put(r.strukt, "Стационар");
            rab.push_back(r);
        }
        auto foreign = blank<dict::RabotaRecord>(dict::FileId::Rabota);
        foreign.num.set(8);
        put(foreign.dolgnost, "Чужая должность");
        rab.push_back(foreign);
        store(dict::FileId::Rabota, rab);

        auto s = blank<dict::SostavRecord>(dict::FileId::Sostav);
        s.num.set(7);
        s.nums.set(1);
        put(s.igdiven, "жена");
        put(s.fam, "Петрова");
        put(s.nom, "Анна");
        put(s.per, "Ивановна");
        store<dict::SostavRecord>(dict::FileId::Sostav, {s});
        auto a = blank<dict::AttestatRecord>(dict::FileId::Attestat);
        a.num.set(7);
        put(a.kategor, "Высшая");
        a.datad.setDayNumber(dayNumber(10, 10, 2020));
        store<dict::AttestatRecord>(dict::FileId::Attestat, {a});
        auto o = blank<dict::OtpuskRecord>(dict::FileId::Otpusk);
        o.num.set(7);
        put(o.vid, "ежегодный");
        o.srok_itog.set(28);
        store<dict::OtpuskRecord>(dict::FileId::Otpusk, {o});
        // The two periods must add up with carrying: 1 year 11 months 20 days and 1 month 15 days
        // give 35 days, that is one month and 5 days, then 13 months, and so 2 years 1 month 5
        // days, as the T-2 test expects.
        auto t1 = blank<dict::TrudRecord>(dict::FileId::Trud);
        t1.num.set(7);
        t1.stagg.set(1);
        t1.stagm.set(11);
        t1.stagd.set(20);
        // Copied to keep employee number 7; only the length of service changes.
        auto t2 = t1;
        t2.stagg.set(0);
        t2.stagm.set(1);
        t2.stagd.set(15);
        store<dict::TrudRecord>(dict::FileId::Trud, {t1, t2});
    }

    // Two subdivisions; "Терапия" with its posts stored out of name order.
    void writeStaffing() {
        // The records are linked by numbers: a department carries its subdivision's num, and a
        // post carries its department's numo. So department 10 is printed under Стационар and 20
        // under Поликлиника.
        auto b1 = blank<dict::BolnicaRecord>(dict::FileId::Bolnica);
        b1.num.set(1);
        put(b1.nom, "Стационар");
        auto b2 = b1;
        b2.num.set(2);
        put(b2.nom, "Поликлиника");
        store<dict::BolnicaRecord>(dict::FileId::Bolnica, {b1, b2});
        auto d1 = blank<dict::OtdeleniRecord>(dict::FileId::Otdeleni);
        d1.num.set(1);
        d1.numo.set(10);
        put(d1.nom, "Терапия");
        auto d2 = d1;
        d2.num.set(2);
        d2.numo.set(20);
        put(d2.nom, "Прием");
        store<dict::OtdeleniRecord>(dict::FileId::Otdeleni, {d1, d2});
        // Rates and occupied posts are 5 and 5 for Медсестра, 3 and 2 for Врач, 2 and 1 for
        // Регистратор. Changing one changes the 10, 8 and 2 that the T-3 test expects.
        auto p = blank<dict::PosttRecord>(dict::FileId::Postt);
        p.numo.set(10);
        put(p.nom, "Медсестра");
        p.kol = 5;
        p.kolv = 5;
        auto q = p;
        put(q.nom, "Врач");
        q.kol = 3;
        q.kolv = 2;
        auto r = p;
        r.numo.set(20);
        put(r.nom, "Регистратор");
        r.kol = 2;
        r.kolv = 1;
        store<dict::PosttRecord>(dict::FileId::Postt, {p, q, r});
    }

    // Stands before folder_ because the folder is given its address; being destroyed last, it
    // stays valid as long as the folder does.
    SilentSink sink_;
    std::unique_ptr<testing::DictionaryFolder> folder_;

    // Usable only between init() and cleanup(), while folder_ holds a folder.
    QString dirPath() const { return QString::fromStdString(folder_->path().string()); }
    QString filePath(const QString& name) const { return QDir(dirPath()).filePath(name); }
};

QTEST_MAIN(PersonnelForms)
#include "test_personnel_forms.moc"
