// Deletes through the relation objects: cascades over the staffing table and
// over a card's dependent files, lookups left alone, and a delete that fails
// in the middle leaving every file as it was.
#include "test_access_fixture.h"

using namespace access_test;

namespace {

class RelationsTest : public AccessTest {
protected:
    // Subdivisions 1 and 2, each with two departments of two posts.
    void staffing() {
        relation(FileId::Bolnica).open(ctx());
        for (int b = 1; b <= 2; ++b) {
            const int64_t bol = addNumbered(FileId::Bolnica, {{"BOL:NOM", "S" + std::to_string(b)}});
            for (int o = 1; o <= 2; ++o) {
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
        insert(FileId::Rabota, {{"RAB:NUM", n}});
        insert(FileId::Rabota, {{"RAB:NUM", n}});
        addNumbered(FileId::Sostav, {{"SOS:NUM", n}});
        insert(FileId::Trud, {{"TRU:NUM", n}});
        insert(FileId::Attestat, {{"ATT:NUM", n}});
        insert(FileId::Otpusk, {{"OTP:NUM", n}});
        insert(FileId::Sertifik, {{"SER:NUM", n}});
        insert(FileId::Ka2, {{"KA2:NUM", n}});
        insert(FileId::Ucheba, {{"UCH:FAM", fam}});
    }
    bool fetchNumber(FileId id, const char* field, const std::string& value) {
        clearRecord(layout(id), access(id).buffer(ctx()));
        set(id, field, value);
        return access(id).fetch(ctx(), 1) == Level::Benign;
    }
};

const FileId kDependents[] = {FileId::Povysh, FileId::Podgot, FileId::Rabota, FileId::Sostav,
                              FileId::Trud,   FileId::Attestat, FileId::Otpusk, FileId::Sertifik};
const char* const kDependentLinks[] = {"POV:NUM", "POD:NUM", "RAB:NUM", "SOS:NUM",
                                       "TRU:NUM", "ATT:NUM", "OTP:NUM", "SER:NUM"};

TEST_F(RelationsTest, DeletingASubdivisionDeletesItsDepartmentsAndTheirPosts) {
    staffing();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    ASSERT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_TRUE(sink_.shown.empty());
    EXPECT_EQ(std::vector<std::string>{"2"}, column(FileId::Bolnica, 1, "BOL:NUM"));
    EXPECT_EQ((std::vector<std::string>{"2", "2"}), column(FileId::Otdeleni, 1, "OTD:NUM"));
    EXPECT_EQ((std::vector<std::string>{"3", "3", "4", "4"}), column(FileId::Postt, 1, "POS:NUMO"));
    relation(FileId::Bolnica).close(ctx());
    dict::tearDown();
    for (const char* f : {"BOLNICA.QBF", "OTDELENI.QBF", "POSTT.QBF"})
        EXPECT_EQ(std::vector<std::string>{}, verifyFile(f)) << f;
}

TEST_F(RelationsTest, DeletingACardDeletesItsEightDependentFilesOnly) {
    relation(FileId::Karta).open(ctx());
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
        ASSERT_FALSE(left.empty()) << kDependentLinks[i];
        for (const auto& v : left) EXPECT_EQ("2", v) << kDependentLinks[i];
    }
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), column(FileId::Ka2, 1, "KA2:NUM"));
    EXPECT_EQ(2, records(FileId::Ucheba));
    relation(FileId::Karta).close(ctx());
    access(FileId::Ka2).close(ctx());
    access(FileId::Ucheba).close(ctx());
    dict::tearDown();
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
    ASSERT_TRUE(fetchNumber(FileId::Gragd, "GRA:GRAGD", "ru"));
    ASSERT_EQ(Level::Benign, relation(FileId::Gragd).remove(ctx()));
    EXPECT_EQ(0, records(FileId::Gragd));
    EXPECT_EQ(std::vector<std::string>{"RU"}, column(FileId::Karta, 1, "KAR:GRAGD"));
    relation(FileId::Gragd).close(ctx());
    relation(FileId::Karta).close(ctx());
}

TEST_F(RelationsTest, RelationObjectOpensTheRelatedFiles) {
    relation(FileId::Trud).open(ctx());
    // TRUD's parent KARTA, and KARTA's other dependents through it.
    for (FileId f : {FileId::Trud, FileId::Karta, FileId::Sertifik, FileId::Sostav})
        EXPECT_EQ(1, access(f).users(ctx())) << layout(f).label;
    EXPECT_EQ(0, access(FileId::Ka2).users(ctx()));
    relation(FileId::Trud).close(ctx());
    EXPECT_EQ(0, access(FileId::Karta).users(ctx()));
}

TEST_F(RelationsTest, AskedDeleteAnsweredNoDeletesNothing) {
    staffing();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "2"));
    sink_.answers = {Answer::No};
    EXPECT_EQ(Level::Cancel, relation(FileId::Bolnica).remove(ctx(), true));
    EXPECT_EQ(std::vector<int>{9}, sink_.numbers());
    EXPECT_EQ(2, records(FileId::Bolnica));
    EXPECT_EQ(8, records(FileId::Postt));
    relation(FileId::Bolnica).close(ctx());
}

TEST_F(RelationsTest, AGoneRecordIsMessage11ThenAskedAgain) {
    staffing();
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
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, held.next());
    const int64_t recno = held.pointer();
    ASSERT_EQ(0, held.hold(0));
    ASSERT_EQ(0, held.getAt(recno));
    ASSERT_TRUE(sink_.shown.empty());

    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    sink_.answers = {Answer::No};
    EXPECT_EQ(Level::Notify, relation(FileId::Bolnica).remove(ctx()));
    ASSERT_EQ((std::vector<int>{11, 33}), sink_.numbers());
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
    EXPECT_EQ(Level::Notify, relation(FileId::Bolnica).remove(ctx()));
    ASSERT_EQ(std::vector<int>{21}, sink_.numbers());
    EXPECT_NE(std::string::npos, sink_.shown[0].text.find("postt")) << sink_.shown[0].text;
    posts.file(other).unlock();
    EXPECT_EQ(2, records(FileId::Bolnica));
    EXPECT_EQ(4, records(FileId::Otdeleni));
    EXPECT_EQ(8, records(FileId::Postt));
    // Unlocked, the same delete goes through.
    sink_.shown.clear();
    ASSERT_TRUE(fetchNumber(FileId::Bolnica, "BOL:NUM", "1"));
    EXPECT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_TRUE(sink_.shown.empty());
    EXPECT_EQ(4, records(FileId::Postt));
    posts.close(other);
    relation(FileId::Bolnica).close(ctx());
}

}  // namespace
