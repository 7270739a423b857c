#pragma once
// Start-up and tear-down of the program, in this order:
//
//   1. the platform's run time (the application object, fonts)
//   2. the error reporter: the message table with the message-box sink and
//      the fatal handler
//   3. the INI store, bound to norvala.INI in the settings folder
//   4. the dictionary: each file's access and relation objects (no file is
//      opened here), and the procedures' registration with the registry
//   5. Main, until the frame closes
//
// and after Main: the dictionary is torn down (closing any file still
// open), then the error reporter.
#include <QApplication>

#include <memory>
#include <string>

#include "base/ini.h"
#include "platform/ui/message_box.h"

namespace norvala::shell {

// Step 1 on an existing application object: font substitutions, the
// dialog font as the application's font, Qt's Russian translations.
void initPlatform(QApplication& app);
// Loads Qt's own Russian texts (qtbase_ru from Qt's translations folder)
// into app; false, with a note on standard error, when they are missing.
bool loadQtTranslations(QApplication& app);

// Step 4. Sets up the dictionary's objects and registers every procedure
// the program has with the procedure registry; procedures not registered
// answer their menu item with message 24.
void setUpDictionary();
// The first step of the shut-down.
void tearDownDictionary();

// Steps 2 to 4 as one object whose destruction tears down in reverse.
class Program {
public:
    // iniPath: empty for norvala.INI in the settings folder.
    explicit Program(std::string iniPath = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    IniStore& ini() { return *ini_; }
    ui::QtMessageSink& sink() { return sink_; }

private:
    ui::QtMessageSink sink_;
    std::unique_ptr<IniStore> ini_;
};

}  // namespace norvala::shell
