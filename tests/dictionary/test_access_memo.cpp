// The card's memo (KAR:DOP_SVED) through the access objects: clearing the
// buffer, and so priming a new card, empties it, a cancelled insert puts back the memo of
// the card that was in the buffer, and a saved form keeps the memo it was
// given even when the file was read meanwhile.
#include <cstring>

#include "base/codepage.h"
#include "storage/memo.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

class AccessMemoTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        relation(FileId::Karta).open(ctx());
        ASSERT_EQ(Level::Benign, karta().use(ctx()));
    }
    void TearDown() override {
        relation(FileId::Karta).close(ctx());
        AccessTest::TearDown();
    }
    static FileAccess& karta() { return access(FileId::Karta); }
    // The memo of the record in memory, without its trailing spaces.
    std::string memo() {
        storage::MemoSet* m = karta().file(ctx()).object().memos();
        EXPECT_NE(m, nullptr);
        if (!m) return "<no memos>";
        std::string s = m->memo(0);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    void setMemo(const std::string& text) {
        storage::MemoSet* m = karta().file(ctx()).object().memos();
        ASSERT_NE(m, nullptr);
        m->setMemo(0, text);
    }
    // A card numbered, named and given a memo, as the card form saves one.
    int64_t card(const std::string& fam, const std::string& text) {
        EXPECT_EQ(Level::Benign, karta().primeForInsert(ctx()));
        const int64_t n = std::stoll(get(FileId::Karta, "KAR:NUM"));
        set(FileId::Karta, "KAR:FAM", fam);
        setMemo(text);
        EXPECT_EQ(Level::Benign, karta().update(ctx()));
        return n;
    }
    // The stored memo of card n, read afresh.
    std::string storedMemo(int64_t n) {
        set(FileId::Karta, "KAR:NUM", std::to_string(n));
        EXPECT_EQ(Level::Benign, karta().fetch(ctx(), 1)) << "card " << n;
        return memo();
    }
};

TEST_F(AccessMemoTest, NewCardPrimedAfterReadingAnotherHasAnEmptyMemo) {
    const std::string first = cp("Награждён грамотой");
    const int64_t one = card(cp("Первая"), first);
    ASSERT_EQ(first, storedMemo(one));

    // The list has read card 1; the form opens for a new card.
    ASSERT_EQ(Level::Benign, karta().primeForInsert(ctx()));
    EXPECT_EQ("", memo());
    const int64_t two = std::stoll(get(FileId::Karta, "KAR:NUM"));
    EXPECT_EQ(one + 1, two);
    // The primed record itself was added without a memo.
    EXPECT_EQ("", storedMemo(two));

    // Saved with nothing typed into the memo.
    set(FileId::Karta, "KAR:NUM", std::to_string(two));
    set(FileId::Karta, "KAR:FAM", cp("Вторая"));
    ASSERT_EQ(Level::Benign, karta().update(ctx()));
    EXPECT_EQ("", storedMemo(two));
    EXPECT_EQ(first, storedMemo(one));
    EXPECT_TRUE(sink_.shown.empty());
}

TEST_F(AccessMemoTest, ClearingTheBufferEmptiesTheMemoWithTheFields) {
    const int64_t one = card(cp("Первая"), cp("заметка"));
    ASSERT_EQ(cp("заметка"), storedMemo(one));
    karta().clearBuffer(ctx());
    EXPECT_EQ("", memo());
    EXPECT_EQ("", get(FileId::Karta, "KAR:FAM"));
    EXPECT_EQ("0", get(FileId::Karta, "KAR:NUM"));
    // An insert of the cleared buffer stores no memo.
    set(FileId::Karta, "KAR:NUM", "50");
    ASSERT_EQ(Level::Benign, karta().insert(ctx()));
    EXPECT_EQ("", storedMemo(50));
    EXPECT_EQ(cp("заметка"), storedMemo(one));
}

TEST_F(AccessMemoTest, CancelledInsertPutsBackTheMemoOfTheCardBeforeIt) {
    const std::string first = cp("Стаж в районе");
    const int64_t one = card(cp("Первая"), first);
    ASSERT_EQ(first, storedMemo(one));
    ASSERT_EQ(Level::Benign, karta().primeForInsert(ctx()));
    EXPECT_EQ("", memo());
    setMemo("typed, then abandoned");
    ASSERT_EQ(Level::Benign, karta().cancelInsert(ctx()));
    EXPECT_EQ(std::to_string(one), get(FileId::Karta, "KAR:NUM"));
    EXPECT_EQ(first, memo());
    EXPECT_EQ(1, records(FileId::Karta));
    EXPECT_EQ(first, storedMemo(one));
}

TEST_F(AccessMemoTest, SavedFormKeepsItsMemoAfterTheFileWasReadMeanwhile) {
    const int64_t one = card(cp("Первая"), cp("первая заметка"));
    ASSERT_EQ(Level::Benign, karta().primeForInsert(ctx()));
    const std::vector<uint8_t> form(karta().buffer(ctx()), karta().buffer(ctx()) + layout(FileId::Karta).recordSize);
    const int64_t two = std::stoll(get(FileId::Karta, "KAR:NUM"));
    // The list reads card 1 meanwhile; the form then puts back what it shows.
    ASSERT_EQ(cp("первая заметка"), storedMemo(one));
    std::memcpy(karta().buffer(ctx()), form.data(), form.size());
    set(FileId::Karta, "KAR:FAM", cp("Вторая"));
    setMemo(cp("вторая заметка"));
    ASSERT_EQ(Level::Benign, karta().update(ctx()));
    EXPECT_EQ(cp("вторая заметка"), storedMemo(two));
    EXPECT_EQ(cp("Вторая"), get(FileId::Karta, "KAR:FAM"));
    EXPECT_EQ(cp("первая заметка"), storedMemo(one));
}

}  // namespace
