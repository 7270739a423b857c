// The program's entry. It reads no command line of its own (the toolkit
// still takes its standard options, such as -platform).
#include <QApplication>

#include "shell/app_frame.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    norvala::shell::initPlatform(app);
    int code;
    {
        norvala::shell::Program program;
        code = norvala::shell::Main();
    }
    return code;
}
