/*
 * Composes numbered messages, hands them to a replaceable sink and turns the user's answer into a
 * Level. A message is looked up by number, its placeholders are filled from MessageArgs, and
 * deliver passes the result to the current sink together with a callback. The answer goes through
 * levelFor, and a fatal message runs the fatal handler before the caller's own callback. The
 * callback forms suit sinks that answer later; the "Now" forms return at once, with a fallback
 * level if no answer has come. The sink pointer and the fatal handler are shared by the whole
 * program.
 */
#include "dictionary/messages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace norvala::dict {

namespace {

// Messages 1 to 40 (there is no 29). Captions and texts are shown as they
// stand, double spaces included.
constexpr MessageDef kMessages[] = {
    {1, MessageKind::Notice, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {2, MessageKind::Notice, "Access Denied",
     "Could not get write access to %File so trying read-only."},
    {3, MessageKind::Question, "Record Added",
     "This record has been added to the file. Do you want to add another record?"},
    {4, MessageKind::Notice, "Record Insert Error",
     "An error was experienced during the creation of a record. Error: %ErrorText."},
    {5, MessageKind::Notice, "Add New Record?",
     "Record match not found, do you wish to add a new one?"},
    {6, MessageKind::Notice, "Record Was Not Updated",
     "This record was changed by another station."},
    {7, MessageKind::Notice, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+' to recall your changes."},
    {8, MessageKind::Question, "Changes will be lost!",
     "Are you sure you want to cancel?"},
    {9, MessageKind::Question, "Confirm Delete",
     "Are you sure you want to delete the highlighted record?"},
    {10, MessageKind::Fatal, "File Creation Error",
     "Error: (%ErrorText) creating %File."},
    {11, MessageKind::Notice, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {12, MessageKind::Notice, "Invalid Request",
     "This form cannot be used to delete a record"},
    {13, MessageKind::Notice, "Duplicate Key Error",
     "Adding this record creates a duplicate entry for the key: %Message"},
    {14, MessageKind::Notice, "Field contents error",
     "The value of %Field must be found in the %Message file."},
    {15, MessageKind::Notice, "Value Error",
     "The value of %Field must be in the list : %Message."},
    {16, MessageKind::Notice, "Range Error",
     "The value of %Field must be between %Message."},
    {17, MessageKind::Notice, "Range Error",
     "The value of %Field must be lower than %Message."},
    {18, MessageKind::Notice, "Range Error",
     "The value of %Field must be higher than %Message."},
    {19, MessageKind::Notice, "File Load Error",
     "%File File Load Error.  Error: %ErrorText."},
    {20, MessageKind::Notice, "Invalid Request",
     "This form cannot be used to insert a record"},
    {21, MessageKind::Notice, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {22, MessageKind::Notice, "No Records",
     "There are no records available to process."},
    {23, MessageKind::Fatal, "File Access Error",
     "File (%File) could not be opened.  Error: %ErrorText."},
    {24, MessageKind::Notice, "Procedure not defined",
     "The Procedure %Message has not been defined."},
    {25, MessageKind::Notice, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {26, MessageKind::Fatal, "Key was not built",
     "Error: (%ErrorText) repairing key for %File."},
    {27, MessageKind::Notice, "Invalid Key",
     "%File key file is invalid. Key must be rebuilt."},
    {28, MessageKind::Notice, "Record not read",
     "A record held by another station was encountered reading from the %File file."},
    {30, MessageKind::Notice, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references exist."},
    {31, MessageKind::Notice, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from change and have been reset to original values."},
    {32, MessageKind::Question, "Auto Increment Error",
     "Attempts to automatically number this record have failed.  Error: %ErrorText. Try Again?"},
    {33, MessageKind::Question, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {34, MessageKind::Question, "Record Update Error",
     "An error was experienced changing this record. Do you want to try to save again?"},
    {35, MessageKind::Question, "Save Record",
     "Do you want to save the changes to this record?"},
    {36, MessageKind::Question, "Beginning of File Error",
     "The beginning of the file was encountered. Do you want to start again from the end of the file?"},
    {37, MessageKind::Question, "End of File Error",
     "The end of the file was encountered. Do you want to start again from the beginning?"},
    {38, MessageKind::Notice, "Invalid Request",
     "This form cannot be used to update a record"},
    {39, MessageKind::Fatal, "File Usage Error",
     "Attempt to use file (%File) before it was opened"},
    {40, MessageKind::Notice, "View Open Error",
     "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored."},
};

// Numbers 1 to 40 without 29 make 39 entries, so a dropped or doubled line stops the build.
static_assert(std::size(kMessages) == 39);

// Longer names first, so that %FileErrorCode is not read as %File.
struct Placeholder {
    // Includes the percent sign, since substitute compares it with the text starting at the sign
    // itself.
    std::string_view name;
    std::string MessageArgs::*value;
};
// The first match wins, so each name must stand before any shorter name it begins with. With
// %FileError ahead of %FileErrorCode, the latter would leave a stray "Code" in the text.
constexpr Placeholder kPlaceholders[] = {
    {"%FileErrorCode", &MessageArgs::fileErrorCode},
    {"%FileError", &MessageArgs::fileError},
    {"%File", &MessageArgs::file},
    {"%ErrorCode", &MessageArgs::errorCode},
    {"%ErrorText", &MessageArgs::errorText},
    {"%Message", &MessageArgs::message},
    {"%Field", &MessageArgs::field},
};

// Used when no sink is installed: the message goes to standard error, and
// questions are answered "No".
class ConsoleSink final : public MessageSink {
public:
    // Answers before returning, so deliverNow has its result at once when this sink is in use.
    void show(const ShownMessage& m, std::function<void(Answer)> done) override {
        std::fprintf(stderr, "norvala: message %d: %s: %s\n", m.number, m.caption.c_str(),
                     m.text.c_str());
        // No becomes Level::Cancel in levelFor, so an unattended run never confirms a deletion or
        // a retry.
        done(m.kind == MessageKind::Question ? Answer::No : Answer::Ok);
    }
};

// Created on first use; messageSink can hand out its address because the object is static.
ConsoleSink& consoleSink() {
    static ConsoleSink sink;
    return sink;
}

// Null means the console sink. The pointer is not owned, so an installed sink must outlive its use
// here.
std::atomic<MessageSink*> gSink{nullptr};

// The mutex and the handler slot are function-local statics, so setFatalHandler also works when
// called during another source file's static initialisation.
std::mutex& fatalMutex() {
    static std::mutex m;
    return m;
}
FatalHandler& fatalHandlerSlot() {
    static FatalHandler h;
    return h;
}

void runFatalHandler(int number) {
    FatalHandler h;
    {
        // The handler is copied under the lock and called after it is released; a handler that
        // calls setFatalHandler would otherwise block on the same mutex.
        std::lock_guard<std::mutex> lock(fatalMutex());
        h = fatalHandlerSlot();
    }
    if (h) {
        // A handler may return, in which case deliver goes on to the caller's callback with
        // Level::Fatal.
        h(number);
    } else {
        // Without a handler the process ends here with status 3, so the caller's callback is not
        // reached. Open output streams are flushed before exit starts its own work.
        std::fflush(nullptr);
        std::exit(3);
    }
}

// Common path of all show and ask calls. Kind and number are copied out because the answer may
// arrive after this function has returned and m is gone.
void deliver(ShownMessage m, std::function<void(Level)> done) {
    MessageSink* sink = messageSink();
    const MessageKind kind = m.kind;
    const int number = m.number;
    // The sink must answer once; a second answer is ignored.
    auto answered = std::make_shared<bool>(false);
    // std::function may be copied by the sink, so the flag is held by shared_ptr: all copies of
    // the callback see the same flag, and one answer closes them all.
    sink->show(m, [kind, number, done = std::move(done), answered](Answer a) {
        // The flag is set before any handler or callback runs, so an answer given again from
        // inside them is dropped as well.
        if (*answered) return;
        *answered = true;
        Level level = levelFor(kind, a);
        if (kind == MessageKind::Fatal) runFatalHandler(number);
        // An empty done is allowed, for callers that don't need the level.
        if (done) done(level);
    });
}

// Makes a direct return value out of the callback path. The result lives on the heap, shared with
// the callback, because a sink may answer after this function has returned, when a reference to a
// local would dangle.
Level deliverNow(ShownMessage m) {
    auto result = std::make_shared<std::optional<Level>>();
    // Read before m is moved from, for the fallback below.
    const MessageKind kind = m.kind;
    deliver(std::move(m), [result](Level l) { *result = l; });
    if (*result) return **result;
    // The sink answers later; the caller cannot wait for it.
    return kind == MessageKind::Question ? Level::Cancel
           : kind == MessageKind::Fatal  ? Level::Fatal
                                         : Level::Notify;
}

}  // namespace

std::span<const MessageDef> messageTable() { return kMessages; }

// Binary search, so kMessages must stay in ascending order of number.
const MessageDef* findMessage(int number) {
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                               [](const MessageDef& d, int n) { return d.number < n; });
    // lower_bound gives the first entry not below the number: 29 lands on 30 and is rejected by
    // the comparison, and 41 lands on the end.
    if (it == std::end(kMessages) || it->number != number) return nullptr;
    return &*it;
}

// Fills the placeholders in one pass from left to right. Inserted values are not scanned again, so
// a "%File" inside an error text stays as it is. Names match by exact case, and an empty argument
// simply removes its placeholder.
std::string substitute(std::string_view text, const MessageArgs& args) {
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            bool matched = false;
            for (const Placeholder& p : kPlaceholders) {
                // Near the end substr returns a shorter piece, which cannot equal the name, so no
                // length check is needed.
                if (text.substr(i, p.name.size()) == p.name) {
                    out += args.*(p.value);
                    i += p.name.size();
                    matched = true;
                    break;
                }
            }
            // i already stands behind the placeholder; falling through would copy one character of
            // the following text without looking for a placeholder there.
            if (matched) continue;
        }
        // Also copies a percent sign that begins no known name.
        out += text[i++];
    }
    return out;
}

ShownMessage composeMessage(int number, const MessageArgs& args) {
    ShownMessage m;
    m.number = number;
    const MessageDef* def = findMessage(number);
    // An unknown number still gives a message that can be shown, as a plain notice. The message
    // argument is appended because there is no text with a placeholder to carry it.
    if (def == nullptr) {
        m.kind = MessageKind::Notice;
        m.caption = "Error";
        m.text = "Message " + std::to_string(number) + " is not defined.";
        if (!args.message.empty()) m.text += " " + args.message;
        return m;
    }
    m.kind = def->kind;
    m.caption = std::string(def->caption);
    m.text = substitute(def->text, args);
    // Added after substitution, so the suffix itself is not searched for placeholders.
    if (m.kind == MessageKind::Fatal) m.text += kFatalSuffix;
    return m;
}

// Never returns null, so deliver can call the result without a check.
MessageSink* messageSink() {
    MessageSink* s = gSink.load();
    return s != nullptr ? s : &consoleSink();
}

// Passing null brings back the console sink.
void setMessageSink(MessageSink* sink) { gSink.store(sink); }

// The exchange swaps in the new sink and remembers the old one in a single atomic step. Nested
// scopes must end in reverse order, or an earlier sink would be put back too soon.
ScopedMessageSink::ScopedMessageSink(MessageSink* sink) : previous_(gSink.exchange(sink)) {}
ScopedMessageSink::~ScopedMessageSink() { gSink.store(previous_); }

// An empty handler restores the default of ending the process.
void setFatalHandler(FatalHandler handler) {
    std::lock_guard<std::mutex> lock(fatalMutex());
    fatalHandlerSlot() = std::move(handler);
}

// For a question only Yes gives Benign; Ok counts as Cancel just as No does. Fatal messages and
// notices ignore the answer.
Level levelFor(MessageKind kind, Answer answer) {
    switch (kind) {
        case MessageKind::Question:
            return answer == Answer::Yes ? Level::Benign : Level::Cancel;
        case MessageKind::Fatal:
            return Level::Fatal;
        case MessageKind::Notice:
            break;
    }
    return Level::Notify;
}

// May return before the user has answered; whatever depends on the level belongs in done.
void showMessage(int number, const MessageArgs& args, std::function<void(Level)> done) {
    deliver(composeMessage(number, args), std::move(done));
}

// Puts a notice as a question. Message 5, "do you wish to add a new one?", is declared a Notice:
// shown, it gives Notify whatever the answer, but asked, it gives Benign or Cancel.
void askMessage(int number, const MessageArgs& args, std::function<void(Level)> done) {
    ShownMessage m = composeMessage(number, args);
    // Fatal messages keep their kind, so that the fatal handler still runs for them.
    if (m.kind != MessageKind::Fatal) m.kind = MessageKind::Question;
    deliver(std::move(m), std::move(done));
}

Level showMessageNow(int number, const MessageArgs& args) {
    return deliverNow(composeMessage(number, args));
}

// The same change of kind as in askMessage; with a sink that answers later the result is Cancel
// for a question.
Level askMessageNow(int number, const MessageArgs& args) {
    ShownMessage m = composeMessage(number, args);
    if (m.kind != MessageKind::Fatal) m.kind = MessageKind::Question;
    return deliverNow(std::move(m));
}

}  // namespace norvala::dict
