// norvala-report: the reports of the program without its windows, for
// statisticians producing the forms in batch, support staff and tests.
//
//   norvala-report NAME --data DIR [--today dd.mm.yyyy] (--pdf FILE | --csv)
//   norvala-report T2 --data DIR --employee N --pdf FILE
//   norvala-report T3 --data DIR [--today dd.mm.yyyy] --pdf FILE
//
// NAME is a report procedure: KartaPr1 to KartaPr4, VypuskPr, PerepodPr,
// UchebaPr (the plan stored in the folder; PDF only), Srok (the overdue
// qualifications list; CSV only), T2 (the personal card of employee N,
// KAR:NUM) or T3 (the staffing table), both PDF only. DIR is the folder of
// the data files; --today counts as of that date (as NORVALA_TODAY does for
// the program). --pdf writes the pages exactly as the preview shows them;
// --csv writes UTF-8 to standard output, one line per figure cell of the
// form: "row,column,value" (the row as printed, for form 51 its label; the
// column's number; the figure, 0 where the form leaves it blank). Srok
// writes the list's rows in its order, one line each:
// "number,surname,first name,patronymic,training,certificate,attestation",
// a date dd.mm.yyyy only where the list shows it (overdue), blank elsewhere.
//
// Messages of the file layer go to standard error; questions are answered
// "No". Exit status: 0 done, 1 a bad name, folder, date or option (one line
// on standard error), 2 the report could not be read or written, 3 no page
// to print (no record).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "base/codepage.h"
#include "base/picture.h"
#include "base/values.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/files/thread_context.h"
#include "platform/report/painter.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "reports/personnel_forms.h"
#include "reports/procedures.h"
#include "reports/rules/overdue.h"

namespace {

using namespace norvala;

int fail(const char* why, const QString& what = {}) {
    if (what.isEmpty()) std::fprintf(stderr, "norvala-report: %s\n", why);
    else std::fprintf(stderr, "norvala-report: %s: %s\n", why, qPrintable(what));
    return 1;
}

QStringList allNames() {
    return reports::procedureNames() << QStringLiteral("UchebaPr") << QStringLiteral("Srok") << QStringLiteral("T2")
                                     << QStringLiteral("T3");
}

QString canonicalName(const QString& name) {
    for (const QString& n : allNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    return {};
}

std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    // No screen is needed: pages are painted into the PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString name, data, pdf, todayText, employeeText;
    bool csv = false, haveToday = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == QStringLiteral("--data")) {
            if (!value(data)) return fail("--data needs a folder");
        } else if (a == QStringLiteral("--pdf")) {
            if (!value(pdf)) return fail("--pdf needs a file");
        } else if (a == QStringLiteral("--today")) {
            if (!value(todayText)) return fail("--today needs a date dd.mm.yyyy");
            haveToday = true;
        } else if (a == QStringLiteral("--employee")) {
            if (!value(employeeText)) return fail("--employee needs a number");
        } else if (a == QStringLiteral("--csv")) {
            csv = true;
        } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            std::printf("usage: norvala-report NAME --data DIR [--today dd.mm.yyyy] (--pdf FILE | --csv)\n"
                        "       norvala-report T2 --data DIR --employee N --pdf FILE\n"
                        "       norvala-report T3 --data DIR [--today dd.mm.yyyy] --pdf FILE\n"
                        "NAME: %s\n",
                        qPrintable(allNames().join(QStringLiteral(", "))));
            return 0;
        } else if (a.startsWith(QStringLiteral("-"))) {
            return fail("unknown option", a);
        } else if (name.isEmpty()) {
            name = a;
        } else {
            return fail("more than one report named", a);
        }
    }
    if (name.isEmpty()) return fail("no report named (NAME)");
    const QString report = canonicalName(name);
    if (report.isEmpty()) return fail("unknown report", name);
    if (data.isEmpty()) return fail("no data folder (--data DIR)");
    if (csv == !pdf.isEmpty()) return fail("give exactly one of --pdf FILE and --csv");
    if (csv && report == QStringLiteral("UchebaPr")) return fail("the plan prints as PDF only", report);
    if (!csv && report == QStringLiteral("Srok")) return fail("the overdue list is written as CSV only", report);
    const bool personnel = report == QStringLiteral("T2") || report == QStringLiteral("T3");
    if (csv && personnel) return fail("this report prints as PDF only", report);
    bool numberOk = false;
    const qlonglong employee = employeeText.toLongLong(&numberOk);
    if (report == QStringLiteral("T2") && (!numberOk || employee <= 0))
        return fail("T2 needs the employee's number (--employee N)", employeeText);
    if (report != QStringLiteral("T2") && !employeeText.isEmpty()) return fail("--employee belongs to T2 only");
    if (!QFileInfo(data).isDir()) return fail("not a folder", data);

    int32_t day = today();
    if (haveToday) {
        const QStringList p = todayText.split(QLatin1Char('.'));
        bool ok[3] = {false, false, false};
        day = p.size() == 3 && p[0].size() == 2 && p[1].size() == 2 && p[2].size() == 4
                  ? dayNumber(p[0].toInt(&ok[0]), p[1].toInt(&ok[1]), p[2].toInt(&ok[2]))
                  : 0;
        if (day == 0 || !ok[0] || !ok[1] || !ok[2]) return fail("not a date dd.mm.yyyy", todayText);
    }
    // The output path is taken before the working folder changes.
    if (!pdf.isEmpty()) pdf = QDir::current().absoluteFilePath(pdf);
    if (!QDir::setCurrent(data)) return fail("cannot enter the folder", data);

    ui::installFontSubstitutions();
    dict::setUp();
    globals::resetProgramVariables();
    int status = 0;
    {
        files::ThreadContext context(report.toStdString());
        if (report == QStringLiteral("Srok")) {
            bool complete = true;
            const auto rows = reports::overdueQualifications(context, day, &complete);
            if (!complete) {
                std::fprintf(stderr, "norvala-report: %s: the card file could not be read\n", qPrintable(report));
                status = 2;
            } else {
                auto text = [](const std::string& cp1251) { return csvField(base::cp1251ToUtf8(cp1251)); };
                for (const reports::OverdueRow& r : rows)
                    std::printf("%lld,%s,%s,%s,%s,%s,%s\n", static_cast<long long>(r.num), text(r.fam).c_str(),
                                text(r.nom).c_str(), text(r.per).c_str(), formatDate(r.datap).c_str(),
                                formatDate(r.datas).c_str(), formatDate(r.dataa).c_str());
            }
        } else if (personnel) {
            reports::PrintedForm form;
            bool read = false;
            if (report == QStringLiteral("T2")) {
                reports::T2Data t2;
                read = reports::readT2(context, employee, t2);
                if (read) form = reports::printT2(t2);
                else std::fprintf(stderr, "norvala-report: T2: no card of employee %lld\n", employee);
            } else {
                reports::T3Data t3;
                read = reports::readT3(context, t3);
                if (read) {
                    t3.day = day;
                    form = reports::printT3(t3);
                } else {
                    std::fprintf(stderr, "norvala-report: T3: the staffing table could not be read\n");
                }
            }
            QString error;
            if (!read) status = 2;
            else if (!report::writePdf(*form.document, pdf, &error)) {
                std::fprintf(stderr, "norvala-report: %s\n", qPrintable(error));
                status = 2;
            }
        } else if (csv) {
            std::vector<reports::FigureCell> cells;
            if (!reports::countFigures(report, context, day, cells)) {
                std::fprintf(stderr, "norvala-report: %s: the card file could not be read\n", qPrintable(report));
                status = 2;
            } else {
                for (const reports::FigureCell& c : cells)
                    std::printf("%s,%d,%d\n", csvField(c.row).c_str(), c.column, c.value);
            }
        } else {
            auto loop = report::runReport(reports::reportSpec(report, day), context);
            if (!loop) {
                std::fprintf(stderr, "norvala-report: %s could not start\n", qPrintable(report));
                status = 2;
            } else if (loop->run()->document().pageCount() == 0) {
                std::fprintf(stderr, "norvala-report: %s has no page to print\n", qPrintable(report));
                status = 3;
            } else {
                QString error;
                if (!report::writePdf(loop->run()->document(), pdf, &error)) {
                    std::fprintf(stderr, "norvala-report: %s\n", qPrintable(error));
                    status = 2;
                }
            }
        }
    }
    dict::tearDown();
    return status;
}
