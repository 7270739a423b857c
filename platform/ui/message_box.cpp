/*
 * Converts text between code page 1251 and Qt strings, and shows program messages one at a time.
 * show() puts each message in a queue and opens a box if none is showing. open() does not wait for
 * the user; the box's finished signal later delivers the answer and, unless the callback has
 * already opened another box, moves on to the next message. showing_ stays set from the moment a
 * message leaves the queue until its answer arrives.
 */
#include "platform/ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <memory>

namespace norvala::ui {

namespace {

// Code page 1251, bytes 0x80 to 0xFF. 0x98 has no character; it maps to
// U+0098 so that every byte comes back unchanged.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// The letters from 0xC0 up are contiguous in Unicode and need no table: 0xE0 gives 0x0410 + 0x20 =
// 0x0430. The table is filled for 0x80 to 0xBF, and its entries from index 64 on stay zero.
char16_t cp1251ToUnicode(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));  // А..я
    return kCp1251High[b - 0x80];
}

}  // namespace

QString fromCp1251(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char c : bytes) out.append(QChar(cp1251ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

// Each UTF-16 unit gives one byte, so a character stored as a surrogate pair becomes two question
// marks.
std::string toCp1251(const QString& text) {
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        if (u >= 0x0410 && u <= 0x044F) {
            out += char(0xC0 + (u - 0x0410));
            continue;
        }
        char found = '?';
        // U+0401 is found at index 40 and becomes 0x80 + 40 = 0xA8. The zero entries past index 63
        // cannot match, since u is at least 0x80 here.
        for (int i = 0; i < 128; ++i) {
            if (kCp1251High[i] == u) {
                found = char(0x80 + i);
                break;
            }
        }
        out += found;
    }
    return out;
}

QtMessageSink::QtMessageSink(QWidget* parent) : parent_(parent) {}

void QtMessageSink::show(const dict::ShownMessage& message,
                         std::function<void(dict::Answer)> done) {
    waiting_.push_back({message, std::move(done)});
    if (!showing_) showNext();
}

void QtMessageSink::showNext() {
    if (waiting_.empty()) {
        showing_ = false;
        return;
    }
    showing_ = true;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    open(next.message, std::move(next.done));
}

void QtMessageSink::open(const dict::ShownMessage& message, std::function<void(dict::Answer)> done) {
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr) owner = parent_;
    auto* box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(fromCp1251(message.caption));
    box->setText(fromCp1251(message.text));
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);

    const bool question = message.kind == dict::MessageKind::Question;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* ok = nullptr;
    if (question) {
        box->setIcon(QMessageBox::Question);
        yes = box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
        no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
        box->setDefaultButton(yes);
        box->setEscapeButton(no);
    } else {
        box->setIcon(message.kind == dict::MessageKind::Fatal ? QMessageBox::Critical
                                                              : QMessageBox::Warning);
        ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }

    // finished() comes once, whichever way the box is closed.
    auto callback = std::make_shared<std::function<void(dict::Answer)>>(std::move(done));
    // The next message waits for this answer; it is shown after the
    // answer's own steps have run, which may add a message of their own to
    // the end of the queue.
    std::weak_ptr<const int> sinkAlive = alive_;
    QObject::connect(box, &QMessageBox::finished, box, [this, sinkAlive, box, yes, callback](int) {
        dict::Answer a = dict::Answer::Ok;
        if (yes != nullptr) a = box->clickedButton() == yes ? dict::Answer::Yes : dict::Answer::No;
        // Moving the callback out frees what it captured once the answer is handled, not when the
        // box is deleted.
        auto cb = std::move(*callback);
        *callback = nullptr;
        // With the sink gone, the answer is still delivered, but no member may be touched.
        if (sinkAlive.expired()) {
            if (cb) cb(a);
            return;
        }
        // Cleared before the callback, so that a message shown from within it opens the oldest
        // waiting one at once. Afterwards the expiry is checked again because the callback may
        // have destroyed the sink, and !showing_ keeps a second box from opening.
        showing_ = false;
        if (cb) cb(a);
        if (!sinkAlive.expired() && !showing_) showNext();
    });
    (void)no;
    last_ = box;
    box->open();
}

}  // namespace norvala::ui
