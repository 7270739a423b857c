#pragma once
// Helpers for the Qt Test binaries of the windows.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

#include "dictionary/messages.h"

namespace norvala::testing {

// Types text into w one key event per character. QTest::keyClicks refuses
// characters outside Latin-1, so Cyrillic goes through here.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A message sink that records every message and answers at once: questions
// from a list of answers (Yes when it runs out).
class RecordingSink : public dict::MessageSink {
public:
    void show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) override {
        shown.push_back(m);
        dict::Answer a = dict::Answer::Ok;
        if (m.kind == dict::MessageKind::Question) {
            a = dict::Answer::Yes;
            if (!answers.empty()) {
                a = answers.front();
                answers.erase(answers.begin());
            }
        }
        done(a);
    }
    std::vector<dict::ShownMessage> shown;
    std::vector<dict::Answer> answers;
};

// The visible message boxes among the top-level widgets.
inline std::vector<QMessageBox*> openMessageBoxes() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) out.push_back(b);
    return out;
}

}  // namespace norvala::testing
