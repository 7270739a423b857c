/*
 * Checks the numbered messages from their table through to the level a caller gets back. A message
 * is looked up, its placeholders are filled from MessageArgs, and it goes to the current sink,
 * whose answer becomes a Level; a fatal message also calls the fatal handler once acknowledged.
 * The fixture puts a recording sink and a recording fatal handler in place, so shown messages,
 * answers and fatal numbers can be checked without a window or an exit. Both are shared global
 * settings, so the fixture and the scope objects undo them after use.
 */
#include "dictionary/messages.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

using namespace norvala::dict;

namespace {

// Records what is shown and answers from a queue (Yes when it runs dry),
// at once or, when deferred, only when the test says so.
class RecordingSink : public MessageSink {
public:
    void show(const ShownMessage& m, std::function<void(Answer)> done) override {
        shown.push_back(m);
        if (deferred) {
            pending.push_back(std::move(done));
            return;
        }
        done(next(m));
    }
    // Only a question takes an answer from the queue. Notices and fatal messages get Ok, so a test
    // lists answers for its questions alone.
    Answer next(const ShownMessage& m) {
        if (m.kind != MessageKind::Question) return Answer::Ok;
        if (answers.empty()) return Answer::Yes;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<ShownMessage> shown;
    std::deque<Answer> answers;
    bool deferred = false;
    // Callbacks stay in the list after they are called, so a test can call one twice, and the
    // index is the order in which messages were shown.
    std::vector<std::function<void(Answer)>> pending;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setFatalHandler([this](int n) { fatals.push_back(n); });
    }
    // The handler captures the fixture's address, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { setFatalHandler({}); }
    RecordingSink sink;
    // Declared after `sink` so that it is destroyed first: the previous sink is back in place
    // before the recording one goes away.
    ScopedMessageSink scope{&sink};
    std::vector<int> fatals;
};

TEST(MessageTable, NumbersKindsAndTextsAsDefined) {
    auto table = messageTable();
    ASSERT_EQ(table.size(), 39u);
    // Strictly rising numbers rule out duplicates. The numbers 1 to 40 without 29 make the 39
    // entries.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].number, table[i].number);
    EXPECT_EQ(findMessage(29), nullptr);
    EXPECT_EQ(findMessage(0), nullptr);
    EXPECT_EQ(findMessage(41), nullptr);

    struct Row {
        int number;
        MessageKind kind;
        const char* caption;
        const char* text;
    };
    const Row rows[] = {
        {1, MessageKind::Notice, "Record Retrieval Error",
         "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to "
         "previous window."},
        {9, MessageKind::Question, "Confirm Delete",
         "Are you sure you want to delete the highlighted record?"},
        {10, MessageKind::Fatal, "File Creation Error", "Error: (%ErrorText) creating %File."},
        {24, MessageKind::Notice, "Procedure not defined",
         "The Procedure %Message has not been defined."},
        {28, MessageKind::Notice, "Record not read",
         "A record held by another station was encountered reading from the %File file."},
        {30, MessageKind::Notice, "Referential Integrity Delete Error",
         "This record is referenced from the file %File. This record cannot be deleted while "
         "these references exist."},
        {32, MessageKind::Question, "Auto Increment Error",
         "Attempts to automatically number this record have failed.  Error: %ErrorText. Try "
         "Again?"},
        {39, MessageKind::Fatal, "File Usage Error",
         "Attempt to use file (%File) before it was opened"},
        {40, MessageKind::Notice, "View Open Error",
         "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits "
         "ignored."},
    };
    for (const Row& r : rows) {
        const MessageDef* d = findMessage(r.number);
        ASSERT_NE(d, nullptr) << r.number;
        EXPECT_EQ(d->kind, r.kind) << r.number;
        EXPECT_EQ(d->caption, r.caption) << r.number;
        EXPECT_EQ(d->text, r.text) << r.number;
    }
    int questions = 0, fatal = 0;
    for (const MessageDef& d : table) {
        // The comparison adds 1 when it is true and 0 otherwise.
        questions += d.kind == MessageKind::Question;
        fatal += d.kind == MessageKind::Fatal;
    }
    EXPECT_EQ(questions, 9);  // 3, 8, 9, 32 to 37
    EXPECT_EQ(fatal, 4);       // 10, 23, 26, 39
}

TEST(MessageSubstitution, EveryPlaceholderAndNoReExpansion) {
    MessageArgs a;
    a.file = "karta";
    a.errorCode = "90";
    a.errorText = "Internal error";
    a.fileErrorCode = "1234";
    a.fileError = "bad page";
    a.message = "KAR:num_key";
    a.field = "KAR:FAM";
    // %File is the start of %FileError, which is the start of %FileErrorCode. The longest name
    // must win, or the fourth item would come out as "kartaErrorCode".
    EXPECT_EQ(substitute("%File|%ErrorCode|%ErrorText|%FileErrorCode|%FileError|%Message|%Field", a),
              "karta|90|Internal error|1234|bad page|KAR:num_key|KAR:FAM");
    // Substituted texts are not scanned again, and unknown words stay.
    a.message = "100%File %Field";
    EXPECT_EQ(substitute("[%Message] %Other 50% %", a), "[100%File %Field] %Other 50% %");
    EXPECT_EQ(substitute("%File%File", a), "kartakarta");
    EXPECT_EQ(substitute("", a), "");
}

TEST(MessageCompose, FatalGetsSuffixUnknownNumberStillShown) {
    MessageArgs a;
    a.file = "gragd";
    a.errorText = "Access Denied";
    ShownMessage m = composeMessage(23, a);
    EXPECT_EQ(m.kind, MessageKind::Fatal);
    EXPECT_EQ(m.caption, "File Access Error");
    EXPECT_EQ(m.text,
              "File (gragd) could not be opened.  Error: Access Denied.  Press OK to end this "
              "application");

    // Number 29 isn't in the table. It still gives a notice with the number in its text, so a
    // wrong number in a caller isn't lost in silence.
    ShownMessage u = composeMessage(29, a);
    EXPECT_EQ(u.kind, MessageKind::Notice);
    EXPECT_NE(u.text.find("29"), std::string::npos);
}

TEST_F(MessagesTest, LevelsByKindAndAnswer) {
    MessageArgs a;
    a.message = "Shtat";
    EXPECT_EQ(showMessageNow(24, a), Level::Notify);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Procedure not defined");
    EXPECT_EQ(sink.shown[0].text, "The Procedure Shtat has not been defined.");

    // The two calls take one answer each: Yes lets the caller go on with Benign, No gives Cancel.
    sink.answers = {Answer::Yes, Answer::No};
    EXPECT_EQ(showMessageNow(9, a), Level::Benign);
    EXPECT_EQ(showMessageNow(9, a), Level::Cancel);
    EXPECT_TRUE(fatals.empty());

    EXPECT_EQ(showMessageNow(10, a), Level::Fatal);
    EXPECT_EQ(fatals, std::vector<int>{10});

    // Message 5 is a notice in the table; asked, it becomes a question.
    sink.answers = {Answer::No};
    // Only the kind changes for this one showing; the caption still comes from the table's entry.
    EXPECT_EQ(askMessageNow(5, a), Level::Cancel);
    EXPECT_EQ(sink.shown.back().kind, MessageKind::Question);
    EXPECT_EQ(sink.shown.back().caption, "Add New Record?");
}

TEST_F(MessagesTest, AsynchronousAnswerArrivesInTheCallback) {
    sink.deferred = true;
    std::optional<Level> got;
    // The callback writes to `got` through a reference, so `got` must live until the answer has
    // been given.
    showMessage(33, {}, [&](Level l) { got = l; });
    EXPECT_FALSE(got.has_value());
    ASSERT_EQ(sink.pending.size(), 1u);
    sink.pending[0](Answer::Yes);
    EXPECT_EQ(got, Level::Benign);
    sink.pending[0](Answer::No);  // a second answer is ignored
    EXPECT_EQ(got, Level::Benign);

    // A fatal message ends the program only once it is acknowledged.
    showMessage(26, {}, [&](Level l) { got = l; });
    EXPECT_TRUE(fatals.empty());
    // Index 1, because the first message's callback is still at index 0.
    sink.pending[1](Answer::Ok);
    EXPECT_EQ(fatals, std::vector<int>{26});
    EXPECT_EQ(got, Level::Fatal);

    // The synchronous form cannot wait for a deferred answer: No.
    EXPECT_EQ(showMessageNow(37, {}), Level::Cancel);
    // A notice needs no answer, so it gives Notify even though the sink is still deferring.
    EXPECT_EQ(showMessageNow(22, {}), Level::Notify);
}

TEST(MessageSinkScope, RestoresPreviousSinkAndFallsBackToConsole) {
    // The sink in force with no scope active is kept, to check that leaving the outer scope brings
    // back the same one.
    MessageSink* console = messageSink();
    RecordingSink outer, inner;
    {
        ScopedMessageSink a(&outer);
        EXPECT_EQ(messageSink(), &outer);
        {
            ScopedMessageSink b(&inner);
            EXPECT_EQ(messageSink(), &inner);
        }
        EXPECT_EQ(messageSink(), &outer);
    }
    EXPECT_EQ(messageSink(), console);
    // Without a sink a question is answered No.
    testing::internal::CaptureStderr();
    // The message is still written to stderr, so the text can be found there even though nobody
    // was asked.
    EXPECT_EQ(showMessageNow(35, {}), Level::Cancel);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Save Record"), std::string::npos);
}

}  // namespace
