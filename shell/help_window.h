#pragma once
// The user guide inside the program: the Russian guide of docs/ (built into
// the program with its pictures), shown in a child window of the frame.
#include <QTextBrowser>

namespace norvala::shell {

class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
};

}  // namespace norvala::shell
