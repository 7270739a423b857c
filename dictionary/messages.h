#pragma once
// The numbered messages of the file access layer and of the list and form
// layers built on it, and the one way of showing them.
//
// A message is looked up by its number, its placeholders are filled in
// (%File, %ErrorCode, %ErrorText, %FileErrorCode, %FileError, %Message,
// %Field) and it is handed to the process-wide message sink, which shows it
// (a message box in the program, a recording sink in tests). The answer comes
// back through a completion callback, so that a window can show a question
// without a nested event loop; a sink that answers at once (as test sinks do)
// also serves the synchronous calls.
//
// Levels: benign (all well, or "Yes" to a question), notify (the operation
// failed and the user was told), cancel ("No" to a question), fatal (the
// program ends). A fatal message, once acknowledged, calls the fatal handler,
// which ends the program.
//
// Texts are code page 1251 bytes like every text of the program; the table's
// own texts are plain ASCII.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace norvala::dict {

enum class MessageKind { Notice, Question, Fatal };

enum class Level : int { Benign = 0, Fatal = 3, Cancel = 4, Notify = 5 };

struct MessageDef {
    int number;
    MessageKind kind;
    std::string_view caption;
    std::string_view text;
};

// The whole table, in ascending order of number.
std::span<const MessageDef> messageTable();
// The message of that number, or nullptr.
const MessageDef* findMessage(int number);

// What replaces the placeholders. Each is inserted as it stands: a '%' in a
// substituted text is never read as another placeholder.
struct MessageArgs {
    std::string file;           // %File: the file's name in messages
    std::string errorCode;      // %ErrorCode: the engine's last error number
    std::string errorText;      // %ErrorText: its text
    std::string fileErrorCode;  // %FileErrorCode: the engine's own code
    std::string fileError;      // %FileError: the engine's own text
    std::string message;        // %Message: a key label, a list of values, a procedure name
    std::string field;          // %Field: a field's label
};

// Fills the placeholders of text. An unknown '%' word is left as it is.
std::string substitute(std::string_view text, const MessageArgs& args);

// Appended to the text of a fatal message.
inline constexpr std::string_view kFatalSuffix = "  Press OK to end this application";

enum class Answer { Ok, Yes, No };

// A message as it is shown: the box kind decides the buttons (notice and
// fatal: "OK"; question: "Yes" and "No", "Yes" preselected).
struct ShownMessage {
    int number = 0;
    MessageKind kind = MessageKind::Notice;
    std::string caption;
    std::string text;  // substituted; for a fatal message with kFatalSuffix
};

// Builds the message of that number as it would be shown. An unknown number
// gives a notice that names the number, so that nothing is lost silently.
ShownMessage composeMessage(int number, const MessageArgs& args);

// What shows messages. show() must call done exactly once, either before it
// returns (test sinks, the console sink) or later, when the user has
// answered (message boxes).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const ShownMessage& message, std::function<void(Answer)> done) = 0;
};

// The process-wide sink. With none installed, messages go to standard error
// and questions are answered "No" (nobody is there to say "Yes").
MessageSink* messageSink();
void setMessageSink(MessageSink* sink);

// Installs a sink for the lifetime of the object and puts the previous one
// back afterwards.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* previous_;
};

// Called after a fatal message has been acknowledged. The default ends the
// process with exit status 3; the program installs one that closes its
// windows and returns from its event loop; tests install one that records.
using FatalHandler = std::function<void(int number)>;
void setFatalHandler(FatalHandler handler);

// Shows the message of that number through the sink. done (may be empty)
// receives the level: notice → notify, question → benign for "Yes" and
// cancel for "No", fatal → fatal (after the fatal handler ran).
void showMessage(int number, const MessageArgs& args, std::function<void(Level)> done = {});

// Shows the message as a question whatever its kind in the table (the lookup
// combos ask message 5 this way).
void askMessage(int number, const MessageArgs& args, std::function<void(Level)> done = {});

// Synchronous forms for code that cannot wait (and for tests). When the sink
// does not answer before show() returns, a notice gives notify and a
// question gives cancel, as if "No" was chosen; the late answer is dropped.
Level showMessageNow(int number, const MessageArgs& args);
Level askMessageNow(int number, const MessageArgs& args);

// The level an answer gives for a message of that kind.
Level levelFor(MessageKind kind, Answer answer);

}  // namespace norvala::dict
