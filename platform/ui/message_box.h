#pragma once
// The message sink of the program: each message of the table becomes a
// message box, shown without a nested event loop (QMessageBox::open), that
// answers through the sink's completion callback once the user has chosen.
//
//   notice:   the caption, the text, one button "OK"
//   question: "Yes" and "No", "Yes" preselected; Escape and the close
//             button answer "No"
//   fatal:    the text (with its "Press OK to end" tail), one button "OK"
//
// The boxes are modal for the window they belong to (the active window, or
// the frame), so that the window that asked waits for the answer. One box
// is shown at a time: a message that comes while a box is open waits until
// that one has been answered, so a question never covers an unread notice.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>
#include <functional>

#include "dictionary/messages.h"

namespace norvala::ui {

// Code page 1251 bytes to text, and back (characters outside the code page
// become '?').
QString fromCp1251(std::string_view bytes);
std::string toCp1251(const QString& text);

class QtMessageSink : public dict::MessageSink {
public:
    // parent: the window boxes belong to when no window is active (the
    // frame); may be null.
    explicit QtMessageSink(QWidget* parent = nullptr);

    void setParent(QWidget* parent) { parent_ = parent; }
    void show(const dict::ShownMessage& message, std::function<void(dict::Answer)> done) override;

    // The box shown last (for tests); null once it is closed.
    QMessageBox* lastBox() const { return last_; }
    // Messages waiting for the open box to be answered.
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        dict::ShownMessage message;
        std::function<void(dict::Answer)> done;
    };
    void open(const dict::ShownMessage& message, std::function<void(dict::Answer)> done);
    void showNext();

    QPointer<QWidget> parent_;
    QPointer<QMessageBox> last_;
    bool showing_ = false;
    std::deque<Waiting> waiting_;
    // A box answered after the sink has gone shows nothing more.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace norvala::ui
