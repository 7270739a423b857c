#include "shell/startup.h"

#include <QCoreApplication>

#include "dictionary/messages.h"
#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/placement.h"

namespace norvala::shell {

void initPlatform(QApplication& app) {
    ui::installFontSubstitutions();
    app.setFont(ui::dialogFont());
    app.setApplicationName(QStringLiteral("norvala"));
    app.setQuitOnLastWindowClosed(true);
}

void setUpDictionary() {
    // The program-wide variables start empty.
    globals::resetProgramVariables();
    // The dictionary's access and relation objects and the procedures of
    // the lookup, staffing, employee and report layers are registered here
    // as those layers join the program; until then their menu items answer
    // with message 24.
}

void tearDownDictionary() {}

Program::Program(std::string iniPath) {
    // The error reporter: messages become message boxes; a fatal one ends
    // the event loop, and the tear-down below still runs.
    dict::setMessageSink(&sink_);
    dict::setFatalHandler([](int) { QCoreApplication::exit(3); });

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
