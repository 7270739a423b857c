#include "shell/startup.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "employees/procedures.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"
#include "platform/ui/procedure.h"
#include "reports/procedures.h"
#include "staffing/procedures.h"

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
    loadQtTranslations(app);
}

bool loadQtTranslations(QApplication& app) {
    // Qt's own texts (its dialogs, the child windows' system menu, the
    // print preview) in Russian, like the rest of the program.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        std::fprintf(stderr, "norvala: Qt's Russian translations (qtbase_ru.qm) are not installed; "
                             "Qt's own dialogs speak English\n");
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

void setUpDictionary() {
    // The program-wide variables start empty.
    globals::resetProgramVariables();
    // Each file's access and relation objects; no file is opened here.
    dict::setUp();
    // The procedures of the menu. One that no layer registers answers its
    // menu item with message 24.
    ui::ProcedureRegistry& registry = ui::ProcedureRegistry::instance();
    lookups::registerProcedures(registry);
    staffing::registerProcedures(registry);
    employees::registerProcedures(registry);
    reports::registerProcedures(registry);
}

void tearDownDictionary() {
    // Each relation object kills its file's access object, which closes
    // the file if it is still open.
    dict::tearDown();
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
