#include "shell/help_window.h"

#include <QUrl>

// The guide and its pictures are a resource of this library.
static void initHelpResources() { Q_INIT_RESOURCE(help); }

namespace norvala::shell {

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent) {
    initHelpResources();
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QStringLiteral("Руководство пользователя"));
    setOpenExternalLinks(true);
    setSource(QUrl(QStringLiteral("qrc:/help/guide.md")), QTextDocument::MarkdownResource);
    resize(760, 600);
}

}  // namespace norvala::shell
