// Deletes through the relation objects: cascades over the staffing table and
// over a card's dependent files, lookups left alone, and a delete that fails
// in the middle leaving every file as it was.
#include "test_access_fixture.h"

using namespace access_test;

namespace {

// Fixture for the relation tests. staffing() and card() fill the files through open relations,
// fetchNumber() puts one record in the buffer, and remove(ctx()) then deletes that record with its
// dependents. Each test closes what it opened.
class RelationsTest : public AccessTest {
protected:
    // Subdivisions 1 and 2, each with two departments of two posts.
    void staffing() {
        // Opened here and left open, because the inserts below and the test's later delete both
        // need the files. The calling test has to close it.
        relation(FileId::Bolnica).open(ctx());
        for (int b = 1; b <= 2; ++b) {
            const int64_t bol = addNumbered(FileId::Bolnica, {{"BOL:NOM", "S" + std::to_string(b)}});
            for (int o = 1; o <= 2; ++o) {
                // The links use the numbers given out by addNumbered. Subdivision 1 gets
                // departments 1 and 2, subdivision 2 gets 3 and 4, and the eight posts carry
                // 1,1,2,2,3,3,4,4 in POS:NUMO.
                const int64_t otd = addNumbered(
                    FileId::Otdeleni, {{"OTD:NUM", std::to_string(bol)}, {"OTD:NOM", "D" + std::to_string(o)}});
                for (int p = 1; p <= 2; ++p)
                    insert(FileId::Postt, {{"POS:NUMO", std::to_string(otd)}, {"POS:NOM", "P" + std::to_string(p)}});
            }
        }
    }
    // Card n with one record in each dependent file, and a KA2 and UCHEBA
    // record that no relation links to it.
    void card(const std::string& fam) {
        const std::string n = std::to_string(addNumbered(FileId::Karta, {{"KAR:FAM", fam}, {"KAR:GRAGD", "RU"}}));
        insert(FileId::Povysh, {{"POV:NUM", n}});
        insert(FileId::Podgot, {{"POD:NUM", n}});
        // Two records with the same link, so the cascade has to go on past the first match in this
        // file.
        insert(FileId::Rabota, {{"RAB:NUM", n}});
        insert(FileId::Rabota, {{"RAB:NUM", n}});
        addNumbered(FileId::Sostav, {{"SOS:NUM", n}});
        insert(FileId::Trud, {{"TRU:NUM", n}});
        insert(FileId::Attestat, {{"ATT:NUM", n}});
        insert(FileId::Otpusk, {{"OTP:NUM", n}});
        insert(FileId::Sertifik, {{"SER:NUM", n}});
        // Carries the card number just like the dependents, so a delete that went by matching
        // numbers rather than by declared relations would show up here.
        insert(FileId::Ka2, {{"KA2:NUM", n}});
        insert(FileId::Ucheba, {{"UCH:FAM", fam}});
    }
    bool fetchNumber(FileId id, const char* field, const std::string& value) {
        // The buffer is cleared first so that nothing from an earlier record stays beside the key
        // value. The file must already be open in ctx(). On Benign the buffer holds the record
        // that a following remove(ctx()) deletes.
        clearRecord(layout(id), access(id).buffer(ctx()));
        set(id, field, value);
        return access(id).fetch(ctx(), 1) == Level::Benign;
    }
};

// Runs parallel to kDependentLinks: entry i there is the link field of file i here, so both lists
// must keep the same order and length.
const FileId kDependents[] = {FileId::Povysh, FileId::Podgot, FileId::Rabota, FileId::Sostav,
                              FileId::Trud,   FileId::Attestat, FileId::Otpusk, FileId::Sertifik};
const char* const kDependentLinks[] = {"POV:NUM", "POD:NUM", "RAB:NUM", "SOS:NUM",
                                       "TRU:NUM", "ATT:NUM", "OTP:NUM", "SER:NUM"};

// Two levels of cascade. Removing subdivision 1 takes departments 1 and 2, and through them the
// posts with POS:NUMO 1 and 2. What stays is two departments linked to 2 and posts linked to
// 3,3,4,4.
TEST_F(RelationsTest, DeletingASubdivisionDeletesItsDepartmentsAndTheirPosts) {
    staffing();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    ASSERT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_TRUE(sink_.shown.empty());
    EXPECT_EQ(std::vector<std::string>{"2"}, column(FileId::Bolnica, 1, "BOL:NUM"));
    EXPECT_EQ((std::vector<std::string>{"2", "2"}), column(FileId::Otdeleni, 1, "OTD:NUM"));
    EXPECT_EQ((std::vector<std::string>{"3", "3", "4", "4"}), column(FileId::Postt, 1, "POS:NUMO"));
    // The relation is closed and the dictionary torn down before verifyFile, so the check sees the
    // files as the delete finally left them.
    relation(FileId::Bolnica).close(ctx());
    dict::tearDown();
    for (const char* f : {"BOLNICA.QBF", "OTDELENI.QBF", "POSTT.QBF"})
        EXPECT_EQ(std::vector<std::string>{}, verifyFile(f)) << f;
}

TEST_F(RelationsTest, DeletingACardDeletesItsEightDependentFilesOnly) {
    relation(FileId::Karta).open(ctx());
    // The card's relation does not bring in these two files, yet card() inserts into them, so they
    // are opened and later closed on their own.
    access(FileId::Ka2).open(ctx());
    access(FileId::Ucheba).open(ctx());
    card("First");
    card("Second");
    ASSERT_TRUE(fetchNumber(FileId::Karta, "KAR:NUM", "1"));
    ASSERT_EQ(Level::Benign, relation(FileId::Karta).remove(ctx()));
    EXPECT_TRUE(sink_.shown.empty());
    EXPECT_EQ(std::vector<std::string>{"Second"}, column(FileId::Karta, 1, "KAR:FAM"));
    for (std::size_t i = 0; i < std::size(kDependents); ++i) {
        const auto left = column(kDependents[i], 1, kDependentLinks[i]);
        // Without this, a cascade that also wiped the second card's records would pass, since the
        // loop below would have nothing to compare.
        ASSERT_FALSE(left.empty()) << kDependentLinks[i];
        for (const auto& v : left) EXPECT_EQ("2", v) << kDependentLinks[i];
    }
    // Both KA2 records survive, including the one numbered 1 whose card is gone.
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), column(FileId::Ka2, 1, "KA2:NUM"));
    EXPECT_EQ(2, records(FileId::Ucheba));
    relation(FileId::Karta).close(ctx());
    access(FileId::Ka2).close(ctx());
    access(FileId::Ucheba).close(ctx());
    dict::tearDown();
    // Goes through the whole dictionary and skips files this test never caused to be created.
    for (const FileLayout* l : allLayouts())
        if (fs::exists(l->diskName)) {
            EXPECT_EQ(std::vector<std::string>{}, verifyFile(l->diskName)) << l->label;
        }
}

TEST_F(RelationsTest, DeletingALookupTextLeavesTheCardsAlone) {
    relation(FileId::Karta).open(ctx());
    relation(FileId::Gragd).open(ctx());
    access(FileId::Ka2).open(ctx());
    access(FileId::Ucheba).open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "RU"}});
    card("Holder");
    // The stored text is "RU" and the lookup is "ru": the fetch succeeds, so this key matches
    // without regard to case.
    ASSERT_TRUE(fetchNumber(FileId::Gragd, "GRA:GRAGD", "ru"));
    ASSERT_EQ(Level::Benign, relation(FileId::Gragd).remove(ctx()));
    EXPECT_EQ(0, records(FileId::Gragd));
    // The card keeps its text although the lookup record it came from is gone. The delete is
    // neither refused nor passed on to the cards.
    EXPECT_EQ(std::vector<std::string>{"RU"}, column(FileId::Karta, 1, "KAR:GRAGD"));
    relation(FileId::Gragd).close(ctx());
    relation(FileId::Karta).close(ctx());
}

TEST_F(RelationsTest, RelationObjectOpensTheRelatedFiles) {
    // TRUD is reached twice, as the starting file and again as a dependent of KARTA, but the user
    // count must still be 1. Following relations in both directions must not open a file again or
    // go round in circles.
    relation(FileId::Trud).open(ctx());
    // TRUD's parent KARTA, and KARTA's other dependents through it.
    for (FileId f : {FileId::Trud, FileId::Karta, FileId::Sertifik, FileId::Sostav})
        EXPECT_EQ(1, access(f).users(ctx())) << layout(f).label;
    EXPECT_EQ(0, access(FileId::Ka2).users(ctx()));
    relation(FileId::Trud).close(ctx());
    // One close on the starting relation also gives back the files that were opened through it.
    EXPECT_EQ(0, access(FileId::Karta).users(ctx()));
}

TEST_F(RelationsTest, AskedDeleteAnsweredNoDeletesNothing) {
    staffing();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "2"));
    sink_.answers = {Answer::No};
    // The second argument asks message 9 before anything is deleted. "No" gives Cancel, which
    // keeps a refusal distinct from the Notify of a failed delete.
    EXPECT_EQ(Level::Cancel, relation(FileId::Bolnica).remove(ctx(), true));
    EXPECT_EQ(std::vector<int>{9}, sink_.numbers());
    EXPECT_EQ(2, records(FileId::Bolnica));
    EXPECT_EQ(8, records(FileId::Postt));
    relation(FileId::Bolnica).close(ctx());
}

TEST_F(RelationsTest, AGoneRecordIsMessage11ThenAskedAgain) {
    staffing();
    // Only the questions use up these answers. The first 33 takes Yes and starts a second round,
    // the second 33 takes No and ends it, which gives 11, 33, 11, 33.
    sink_.answers = {Answer::Yes, Answer::No};
    EXPECT_EQ(Level::Notify, relation(FileId::Bolnica).removeAt(ctx(), 999999));
    EXPECT_EQ((std::vector<int>{11, 33, 11, 33}), sink_.numbers());
    EXPECT_EQ(2, records(FileId::Bolnica));
    relation(FileId::Bolnica).close(ctx());
}

TEST_F(RelationsTest, AChildHeldElsewhereRollsTheWholeDeleteBack) {
    staffing();
    // Another window holds the last post of subdivision 1.
    files::ThreadContext other("Other");
    FileAccess& posts = access(FileId::Postt);
    posts.open(other);
    ASSERT_EQ(Level::Benign, posts.use(other));
    files::DataFile& held = posts.file(other);
    ASSERT_EQ(0, held.setFile());
    // Four steps in record order reach the fourth post, the second one of department 2, so the
    // delete has other records of subdivision 1 to deal with besides the one it cannot have.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, held.next());
    // The position is remembered so the same post can be read again after hold(0). The hold is
    // asked for first and the read that follows takes it.
    const int64_t recno = held.pointer();
    ASSERT_EQ(0, held.hold(0));
    ASSERT_EQ(0, held.getAt(recno));
    ASSERT_TRUE(sink_.shown.empty());

    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    sink_.answers = {Answer::No};
    EXPECT_EQ(Level::Notify, relation(FileId::Bolnica).remove(ctx()));
    // Stops the test here if the messages differ, because the next line reads shown[0].
    ASSERT_EQ((std::vector<int>{11, 33}), sink_.numbers());
    // The notice names the child file where the delete failed, not the subdivision file it was
    // started on.
    EXPECT_NE(std::string::npos, sink_.shown[0].text.find("the postt file")) << sink_.shown[0].text;
    EXPECT_EQ(2, records(FileId::Bolnica));
    EXPECT_EQ(4, records(FileId::Otdeleni));
    EXPECT_EQ(8, records(FileId::Postt));
    held.release();
    posts.close(other);
    relation(FileId::Bolnica).close(ctx());
}

TEST_F(RelationsTest, ALockedFileStopsTheDeleteWithMessage21) {
    staffing();
    // Another window holds a lock on the posts.
    files::ThreadContext other("Other");
    FileAccess& posts = access(FileId::Postt);
    posts.open(other);
    ASSERT_EQ(Level::Benign, posts.use(other));
    ASSERT_EQ(0, posts.file(other).lock(0));
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    // No answers are set up: a locked file gives message 21 alone, without the retry question 33
    // that follows a held record.
    EXPECT_EQ(Level::Notify, relation(FileId::Bolnica).remove(ctx()));
    ASSERT_EQ(std::vector<int>{21}, sink_.numbers());
    EXPECT_NE(std::string::npos, sink_.shown[0].text.find("postt")) << sink_.shown[0].text;
    posts.file(other).unlock();
    EXPECT_EQ(2, records(FileId::Bolnica));
    EXPECT_EQ(4, records(FileId::Otdeleni));
    EXPECT_EQ(8, records(FileId::Postt));
    // Unlocked, the same delete goes through.
    sink_.shown.clear();
    // The record is fetched again before the second try, so the delete does not depend on what the
    // failed one left in the buffer.
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    EXPECT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_TRUE(sink_.shown.empty());
    EXPECT_EQ(4, records(FileId::Postt));
    posts.close(other);
    relation(FileId::Bolnica).close(ctx());
}

}  // namespace

namespace {

// A sink that answers later, as the program's message boxes do: each message
// waits until the test answers it.
class LaterSink : public MessageSink {
public:
    // Returns without calling done, so the code that showed the message has to carry on from the
    // callback instead of from a return value.
    void show(const ShownMessage& m, std::function<void(Answer)> done) override {
        waiting.push_back({m, std::move(done)});
    }
    // Answers the oldest message waiting; returns its number.
    int answer(Answer a) {
        // 0 stands for nothing waiting, so a test expecting a message number fails here instead of
        // reading an empty queue.
        if (waiting.empty()) return 0;
        // The entry leaves the queue before done runs, because done may show the next message and
        // so push into the same queue. Answering 11, for instance, leaves 33 waiting.
        auto [m, done] = std::move(waiting.front());
        waiting.pop_front();
        done(a);
        return m.number;
    }
    std::deque<std::pair<ShownMessage, std::function<void(Answer)>>> waiting;
};

}  // namespace

// With the answers coming later, the delete waits for them: the question
// comes only after its notice has been read, and the record goes only on
// "Yes"; "No" to message 9 deletes nothing and asks nothing more.
TEST_F(RelationsTest, DeleteGoesOnWithAnswersGivenLater) {
    staffing();
    files::ThreadContext other("Other");
    FileAccess& posts = access(FileId::Postt);
    posts.open(other);
    ASSERT_EQ(Level::Benign, posts.use(other));
    files::DataFile& held = posts.file(other);
    ASSERT_EQ(0, held.setFile());
    ASSERT_EQ(0, held.hold(0));
    // The hold set just before is taken by this read, on the first post.
    ASSERT_EQ(0, held.next());  // a post of subdivision 1

    LaterSink later;
    // later is declared before scope, so it is still alive when scope is destroyed.
    ScopedMessageSink scope(&later);
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    // Empty means the callback has not run yet, which no Level value could express.
    std::optional<Level> got;
    relation(FileId::Bolnica).remove(ctx(), true, [&](Level l) { got = l; });
    ASSERT_EQ(1u, later.waiting.size());
    EXPECT_EQ(9, later.answer(Answer::Yes));
    // The failed cascade's notice, and nothing else until it is read.
    ASSERT_EQ(1u, later.waiting.size());
    EXPECT_EQ(11, later.waiting.front().first.number);
    EXPECT_FALSE(got);
    EXPECT_EQ(11, later.answer(Answer::Ok));
    ASSERT_EQ(1u, later.waiting.size());
    EXPECT_EQ(33, later.waiting.front().first.number);
    EXPECT_FALSE(got);
    EXPECT_EQ(2, records(FileId::Bolnica));
    // Released before "Yes" to 33, so the second try finds the post free and ends in Benign.
    held.release();
    EXPECT_EQ(33, later.answer(Answer::Yes));
    EXPECT_EQ(std::optional<Level>(Level::Benign), got);
    EXPECT_TRUE(later.waiting.empty());
    EXPECT_EQ(1, records(FileId::Bolnica));
    EXPECT_EQ(2, records(FileId::Otdeleni));
    EXPECT_EQ(4, records(FileId::Postt));

    // Clears the first delete's result, otherwise the check that the second one is still waiting
    // would see the old Benign.
    got.reset();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "2"));
    relation(FileId::Bolnica).remove(ctx(), true, [&](Level l) { got = l; });
    EXPECT_FALSE(got);
    EXPECT_EQ(9, later.answer(Answer::No));
    EXPECT_EQ(std::optional<Level>(Level::Cancel), got);
    EXPECT_TRUE(later.waiting.empty());
    EXPECT_EQ(1, records(FileId::Bolnica));
    posts.close(other);
    relation(FileId::Bolnica).close(ctx());
}

// Numbering that fails asks message 32 and waits: "Yes" tries three more
// times (and asks again), "No" abandons the insert with the buffer as it
// was. A procedure that has gone meanwhile is not continued.
TEST_F(AccessTest, NumberingWaitsForTheAnswerToMessage32) {
    FileAccess& k = access(FileId::Karta);
    k.open(ctx());
    // With this number already in the file, numbering fails on every try here, which is what
    // brings up message 32 and brings it back after "Yes".
    insert(FileId::Karta, {{"KAR:NUM", "9999999"}});
    set(FileId::Karta, "KAR:FAM", "Kept");
    LaterSink later;
    ScopedMessageSink scope(&later);
    std::optional<Level> got;
    k.primeForInsert(ctx(), [&](Level l) { got = l; });
    EXPECT_FALSE(got);
    EXPECT_EQ(32, later.answer(Answer::Yes));
    EXPECT_FALSE(got);
    ASSERT_EQ(1u, later.waiting.size());
    EXPECT_EQ(32, later.answer(Answer::No));
    EXPECT_EQ(std::optional<Level>(Level::Notify), got);
    EXPECT_EQ("Kept", get(FileId::Karta, "KAR:FAM"));
    EXPECT_EQ(1, records(FileId::Karta));

    // The context ends while the question is open: the late answer does
    // nothing.
    got.reset();
    {
        // The inner block ends this context while its message still waits in the queue.
        files::ThreadContext gone("Gone");
        k.open(gone);
        k.primeForInsert(gone, [&](Level l) { got = l; });
        ASSERT_EQ(1u, later.waiting.size());
        k.close(gone);
    }
    // The message itself is still there and returns its number, but got stays empty because the
    // insert's callback is not run.
    EXPECT_EQ(32, later.answer(Answer::Yes));
    EXPECT_FALSE(got);
    EXPECT_TRUE(later.waiting.empty());
    k.close(ctx());
}
