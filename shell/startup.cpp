#include "shell/startup.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "dictionary/messages.h"
#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"

// The layers above the dictionary join the program by a header
// <layer>/procedures.h declaring norvala::<layer>::registerProcedures(
// ui::ProcedureRegistry&); the build defines NORVALA_HAVE_<LAYER> when the
// layer's library exists. The dictionary's objects are set up through
// dictionary/setup.h: norvala::dict::setUp() and norvala::dict::tearDown().
#if defined(NORVALA_HAVE_DICTIONARY) && __has_include("dictionary/setup.h")
#include "dictionary/setup.h"
#define NORVALA_DICTIONARY_SETUP 1
#endif
#if defined(NORVALA_HAVE_LOOKUPS) && __has_include("lookups/procedures.h")
#include "lookups/procedures.h"
#define NORVALA_LOOKUPS_PROCEDURES 1
#endif
#if defined(NORVALA_HAVE_STAFFING) && __has_include("staffing/procedures.h")
#include "staffing/procedures.h"
#define NORVALA_STAFFING_PROCEDURES 1
#endif
#if defined(NORVALA_HAVE_EMPLOYEES) && __has_include("employees/procedures.h")
#include "employees/procedures.h"
#define NORVALA_EMPLOYEES_PROCEDURES 1
#endif
#if defined(NORVALA_HAVE_REPORTS) && __has_include("reports/procedures.h")
#include "reports/procedures.h"
#define NORVALA_REPORTS_PROCEDURES 1
#endif

namespace norvala::shell {

namespace {

// The program's icon, drawn here so that no image file has to travel with
// the program: a white cross on a blue tile, in the sizes window decorations
// ask for.
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        const qreal r = size / 6.0;
        p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
        p.setBrush(Qt::white);
        const qreal arm = size * 0.22;
        const qreal len = size * 0.64;
        const qreal off = (size - len) / 2;
        p.drawRect(QRectF((size - arm) / 2, off, arm, len));
        p.drawRect(QRectF(off, (size - arm) / 2, len, arm));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

void initPlatform(QApplication& app) {
    ui::installFontSubstitutions();
    app.setFont(ui::dialogFont());
    app.setApplicationName(QStringLiteral("norvala"));
    app.setWindowIcon(programIcon());
    app.setQuitOnLastWindowClosed(true);
}

void setUpDictionary() {
    // The program-wide variables start empty.
    globals::resetProgramVariables();
    // Each file's access and relation objects; no file is opened here.
#ifdef NORVALA_DICTIONARY_SETUP
    dict::setUp();
#endif
    // The procedures of the menu. One that no layer registers answers its
    // menu item with message 24.
    [[maybe_unused]] ui::ProcedureRegistry& registry = ui::ProcedureRegistry::instance();
#ifdef NORVALA_LOOKUPS_PROCEDURES
    lookups::registerProcedures(registry);
#endif
#ifdef NORVALA_STAFFING_PROCEDURES
    staffing::registerProcedures(registry);
#endif
#ifdef NORVALA_EMPLOYEES_PROCEDURES
    employees::registerProcedures(registry);
#endif
#ifdef NORVALA_REPORTS_PROCEDURES
    reports::registerProcedures(registry);
#endif
}

void tearDownDictionary() {
    // Each relation object kills its file's access object, which closes
    // the file if it is still open.
#ifdef NORVALA_DICTIONARY_SETUP
    dict::tearDown();
#endif
}

Program::Program(std::string iniPath) {
    // The error reporter: messages become message boxes; a fatal one ends
    // the event loop, and the tear-down below still runs.
    dict::setMessageSink(&sink_);
    dict::setFatalHandler([](int number) {
        // Inside the event loop: leave it, so that the tear-down still runs.
        // Before or after it there is no loop to leave.
        if (QCoreApplication::instance() != nullptr && QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(3);
            return;
        }
        std::fprintf(stderr, "norvala: ended by message %d\n", number);
        std::fflush(nullptr);
        std::exit(3);
    });

    ini_ = std::make_unique<IniStore>(iniPath.empty() ? settingsPath("norvala.INI") : std::move(iniPath));
    ui::setSettingsStore(ini_.get());

    setUpDictionary();
}

Program::~Program() {
    tearDownDictionary();
    ui::setSettingsStore(nullptr);
    dict::setFatalHandler({});
    dict::setMessageSink(nullptr);
}

}  // namespace norvala::shell
