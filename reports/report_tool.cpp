// norvala-report: prints a report of the program without its windows, for
// support staff, scripts and tests.
//
//   norvala-report NAME --data DIR [--today dd.mm.yyyy] --pdf FILE
//
// NAME is a report procedure (KartaPr1 to KartaPr4, VypuskPr, PerepodPr,
// UchebaPr: the plan stored in the folder);
// DIR the folder of the data files; --today counts as of that date (the
// program's NORVALA_TODAY). Messages of the file layer go to standard error;
// questions are answered "No". Exit status: 0 written, 1 bad arguments,
// 2 the report could not run or the file not be written, 3 no page (no
// record to print).
#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "base/values.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "platform/files/thread_context.h"
#include "platform/report/painter.h"
#include "platform/report/progress.h"
#include "platform/ui/dialog_units.h"
#include "reports/procedures.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr, "norvala-report: %s\n", why);
    std::fprintf(stderr, "usage: norvala-report NAME --data DIR [--today dd.mm.yyyy] --pdf FILE\n"
                         "NAME: %s, UchebaPr\n",
                 qPrintable(norvala::reports::procedureNames().join(QStringLiteral(", "))));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace norvala;
    // No screen is needed: pages are painted into the PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString name, data, pdf, todayText;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == QStringLiteral("--data")) {
            if (!value(data)) return usage("--data needs a folder");
        } else if (a == QStringLiteral("--pdf")) {
            if (!value(pdf)) return usage("--pdf needs a file");
        } else if (a == QStringLiteral("--today")) {
            if (!value(todayText)) return usage("--today needs a date");
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usage("unknown option");
        } else if (name.isEmpty()) {
            name = a;
        } else {
            return usage("more than one report named");
        }
    }
    if (name.isEmpty()) return usage("no report named");
    if (data.isEmpty()) return usage("no data folder (--data)");
    if (pdf.isEmpty()) return usage("no output file (--pdf)");
    bool known = name.compare(QStringLiteral("UchebaPr"), Qt::CaseInsensitive) == 0;
    for (const QString& n : reports::procedureNames()) known = known || n.compare(name, Qt::CaseInsensitive) == 0;
    if (!known) return usage("unknown report");

    int32_t day = today();
    if (!todayText.isEmpty()) {
        const QStringList p = todayText.split(QLatin1Char('.'));
        day = p.size() == 3 ? dayNumber(p[0].toInt(), p[1].toInt(), p[2].toInt()) : 0;
        if (day == 0) return usage("--today is not a date dd.mm.yyyy");
    }
    // The output path is taken before the working folder changes.
    pdf = QDir::current().absoluteFilePath(pdf);
    if (!QDir::setCurrent(data)) {
        std::fprintf(stderr, "norvala-report: cannot enter the data folder %s\n", qPrintable(data));
        return 2;
    }
    ui::installFontSubstitutions();
    dict::setUp();
    globals::resetProgramVariables();
    int status = 0;
    {
        files::ThreadContext context(name.toStdString());
        const report::ReportSpec spec = reports::reportSpec(name, day);
        auto loop = report::runReport(spec, context);
        if (!loop) {
            std::fprintf(stderr, "norvala-report: %s could not start\n", qPrintable(name));
            status = 2;
        } else if (loop->run()->document().pageCount() == 0) {
            std::fprintf(stderr, "norvala-report: %s has no page to print\n", qPrintable(name));
            status = 3;
        } else {
            QString error;
            if (!report::writePdf(loop->run()->document(), pdf, &error)) {
                std::fprintf(stderr, "norvala-report: %s\n", qPrintable(error));
                status = 2;
            }
        }
    }
    dict::tearDown();
    return status;
}
