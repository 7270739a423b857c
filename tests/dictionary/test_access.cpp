// The access objects over real files in a temporary working directory:
// opening late and creating, auto-numbering, inserts and updates with their
// messages, case-insensitive keys and optional keys.
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "base/codepage.h"
#include "platform/files/globals.h"
#include "test_access_fixture.h"
#include "tests/support/child_process.h"

using namespace access_test;

namespace {

// The literals here are UTF-8, with two bytes to a Cyrillic letter, while the records hold code
// page 1251, with one.
std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

TEST_F(AccessTest, FirstCardIsOneAndNumbersFollowTheHighest) {
    relation(FileId::Karta).open(ctx());
    EXPECT_EQ(1, addNumbered(FileId::Karta, {{"KAR:FAM", "A"}}));
    EXPECT_EQ(2, addNumbered(FileId::Karta, {{"KAR:FAM", "B"}}));
    // A number given by hand leaves a gap. The next automatic number is the highest plus one, 8,
    // and 3 to 6 stay unused.
    insert(FileId::Karta, {{"KAR:NUM", "7"}, {"KAR:FAM", "C"}});
    EXPECT_EQ(8, addNumbered(FileId::Karta, {{"KAR:FAM", "D"}}));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "7", "8"}), column(FileId::Karta, 1, "KAR:NUM"));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), column(FileId::Karta, 1, "KAR:FAM"));
    EXPECT_TRUE(sink_.shown.empty());
    relation(FileId::Karta).close(ctx());
}

TEST_F(AccessTest, DeletingTheLastNumberGivesItAgainButNotAMiddleOne) {
    relation(FileId::Bolnica).open(ctx());
    // Gives the numbers 1, 2 and 3 and leaves number 3 as the current record, which is the one the
    // removal below takes. The highest is then 2, so 3 is handed out again.
    for (int i = 0; i < 3; ++i) addNumbered(FileId::Bolnica, {{"BOL:NOM", "x"}});
    // The record written last is the current one: number 3, the last.
    ASSERT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_EQ(3, addNumbered(FileId::Bolnica, {{"BOL:NOM", "y"}}));
    set(FileId::Bolnica, "BOL:NUM", "2");
    // Looks the record up through key 1 by the number just set in the buffer, which makes number 2
    // current for the removal. Numbers 1 and 3 remain, so the next one is 4 and the gap at 2 is
    // not filled.
    ASSERT_EQ(Level::Benign, access(FileId::Bolnica).fetch(ctx(), 1));
    ASSERT_EQ(Level::Benign, relation(FileId::Bolnica).remove(ctx()));
    EXPECT_EQ(4, addNumbered(FileId::Bolnica, {{"BOL:NOM", "z"}}));
    relation(FileId::Bolnica).close(ctx());
}

TEST_F(AccessTest, CancelledInsertTakesTheRecordAndItsChildrenAway) {
    relation(FileId::Karta).open(ctx());
    addNumbered(FileId::Karta, {{"KAR:FAM", "Kept"}});
    FileAccess& karta = access(FileId::Karta);
    set(FileId::Karta, "KAR:FAM", "Before");
    // Priming writes a numbered, otherwise empty record to the file at once, which is why two
    // records are counted before anything is saved. It also remembers the buffer as it was, and
    // the cancel below needs that to bring "Before" back.
    ASSERT_EQ(Level::Benign, karta.primeForInsert(ctx()));
    EXPECT_EQ("2", get(FileId::Karta, "KAR:NUM"));
    EXPECT_EQ("", get(FileId::Karta, "KAR:FAM"));
    // A period entered for the new card meanwhile.
    insert(FileId::Trud, {{"TRU:NUM", "2"}});
    EXPECT_EQ(2, records(FileId::Karta));
    // Undoes three things: the primed card is deleted, the Trud record carrying its number 2 goes
    // with it, and the buffer gets its earlier contents again. The card numbered 1 stays.
    EXPECT_EQ(Level::Benign, karta.cancelInsert(ctx()));
    EXPECT_EQ("Before", get(FileId::Karta, "KAR:FAM"));
    EXPECT_EQ(1, records(FileId::Karta));
    EXPECT_EQ(0, records(FileId::Trud));
    relation(FileId::Karta).close(ctx());
}

TEST_F(AccessTest, SavedFormWritesOverItsPrimedRecordAfterOtherReads) {
    FileAccess& k = access(FileId::Karta);
    k.open(ctx());
    addNumbered(FileId::Karta, {{"KAR:FAM", "Old"}});
    ASSERT_EQ(Level::Benign, k.primeForInsert(ctx()));
    // Keeps a copy of the primed record as a form would, because the listing that follows reads
    // other records through the same buffer.
    std::vector<uint8_t> form(k.buffer(ctx()), k.buffer(ctx()) + layout(FileId::Karta).recordSize);
    // The list reads the file again meanwhile.
    EXPECT_EQ((std::vector<std::string>{"Old", ""}), column(FileId::Karta, 0, "KAR:FAM"));
    // A second open in the same context adds a user, so two closes are needed at the end.
    k.open(ctx());
    std::memcpy(k.buffer(ctx()), form.data(), form.size());
    set(FileId::Karta, "KAR:FAM", "New");
    // The update has to land on the primed record, number 2, although other records were read
    // since. Both listings after it show two records, so nothing was added in its place.
    EXPECT_EQ(Level::Benign, k.update(ctx()));
    EXPECT_EQ((std::vector<std::string>{"Old", "New"}), column(FileId::Karta, 1, "KAR:FAM"));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), column(FileId::Karta, 1, "KAR:NUM"));
    k.close(ctx());
    k.close(ctx());
}

TEST_F(AccessTest, NumberingThatKeepsFailingAsksMessage32EveryThirdAttempt) {
    FileAccess& k = access(FileId::Karta);
    k.open(ctx());
    // The highest number leaves no next one.
    insert(FileId::Karta, {{"KAR:NUM", "9999999"}});
    set(FileId::Karta, "KAR:FAM", "Kept");
    // The answers are used up in order: Yes starts another round of attempts and No gives up. That
    // makes two showings of message 32 and a result of Notify.
    sink_.answers = {Answer::Yes, Answer::No};
    EXPECT_EQ(Level::Notify, k.primeForInsert(ctx()));
    EXPECT_EQ((std::vector<int>{32, 32}), sink_.numbers());
    EXPECT_EQ("Auto Increment Error", sink_.shown[0].caption);
    EXPECT_EQ("Kept", get(FileId::Karta, "KAR:FAM"));  // the buffer as before
    EXPECT_EQ(1, records(FileId::Karta));
    // Nothing primed: cancelling does nothing.
    EXPECT_EQ(Level::Benign, k.cancelInsert(ctx()));
    EXPECT_EQ(1, records(FileId::Karta));
    k.close(ctx());
}

TEST_F(AccessTest, OpeningOnAFreshDirectoryCreatesEveryFileWithItsKeys) {
    for (const FileLayout* l : allLayouts()) {
        FileAccess& a = access(l->id);
        // Opening only registers a user; the file is neither opened nor created on disk until use
        // is called. The checks on both sides of that call hold the two steps apart.
        ASSERT_EQ(Level::Benign, a.open(ctx()));
        EXPECT_FALSE(a.isOpen(ctx())) << "opened late";
        EXPECT_FALSE(fs::exists(l->diskName));
        ASSERT_EQ(Level::Benign, a.use(ctx())) << l->label;
        EXPECT_TRUE(a.isOpen(ctx()));
        EXPECT_TRUE(fs::exists(l->diskName)) << l->diskName;
        files::DataFile& f = a.file(ctx());
        EXPECT_EQ(0, f.records());
        const int keys = int(keysOf(l->id).size());
        for (int k = 1; k <= keys; ++k) {
            // Called for the error it leaves behind, not for the count. Keys are numbered from 1,
            // so the number just past the last one must give an error.
            f.keyRecords(k);
            EXPECT_EQ(0, f.error()) << l->label << " key " << k;
        }
        f.keyRecords(keys + 1);
        EXPECT_NE(0, f.error()) << l->label << " has no key " << keys + 1;
        a.close(ctx());
        EXPECT_FALSE(a.isOpen(ctx()));
    }
    EXPECT_TRUE(sink_.shown.empty());
    // The files are verified by name on disk, so this waits until the dictionary that held them
    // has been torn down.
    dict::tearDown();
    for (const FileLayout* l : allLayouts()) EXPECT_EQ(std::vector<std::string>{}, verifyFile(l->diskName)) << l->label;
}

TEST_F(AccessTest, UsersAreCountedPerContext) {
    FileAccess& g = access(FileId::Gragd);
    files::ThreadContext other("Other");
    g.open(ctx());
    g.open(ctx());
    // use does not add a user. After two opens and one use, the first close below leaves the file
    // open and the second closes it.
    g.use(ctx());
    g.open(other);
    EXPECT_TRUE(g.isOpen(ctx()));
    EXPECT_FALSE(g.isOpen(other));  // opened late there, not used yet
    g.close(ctx());
    EXPECT_TRUE(g.isOpen(ctx()));
    g.close(ctx());
    EXPECT_FALSE(g.isOpen(ctx()));
    // The closes in the first context did not touch the count of the other one, which still has
    // its single user.
    EXPECT_EQ(1, g.users(other));
    // Each context has its own buffer.
    set(ctx(), FileId::Gragd, "GRA:GRAGD", "one");
    set(other, FileId::Gragd, "GRA:GRAGD", "two");
    EXPECT_EQ("one", get(ctx(), FileId::Gragd, "GRA:GRAGD"));
    g.close(other);
}

TEST_F(AccessTest, UsingAFileNobodyOpenedIsFatalMessage39) {
    // No open came before this call, so there is no user in this context and the read fails as
    // Fatal. The message names the file in brackets, and the number is also recorded in fatals_.
    EXPECT_EQ(Level::Fatal, access(FileId::Gragd).next(ctx()));
    EXPECT_EQ(std::vector<int>{39}, sink_.numbers());
    EXPECT_EQ(std::vector<int>{39}, fatals_);
    EXPECT_NE(std::string::npos, sink_.shown[0].text.find("(gragd)"));
}

TEST_F(AccessTest, TextsDifferingOnlyInCaseAreEqualKeyValues) {
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    const std::string lower = cp("иванов"), upper = cp("ИВАНОВ"), mixed = cp("Иванов");
    insert(FileId::Gragd, {{"GRA:GRAGD", lower}});
    insert(FileId::Gragd, {{"GRA:GRAGD", "ABC"}});
    insert(FileId::Gragd, {{"GRA:GRAGD", mixed}});
    insert(FileId::Gragd, {{"GRA:GRAGD", "abc"}});
    // Clears what the last insert left in the buffer, so that the search value is the upper-case
    // text alone. No record holds that spelling; the fetch succeeds only because case is ignored.
    clearRecord(layout(FileId::Gragd), g.buffer(ctx()));
    set(FileId::Gragd, "GRA:GRAGD", upper);
    ASSERT_EQ(Level::Benign, g.fetch(ctx(), 1));
    EXPECT_EQ(lower, get(FileId::Gragd, "GRA:GRAGD"));  // the first of the equal values
    // Equal values keep the order they were added in.
    EXPECT_EQ((std::vector<std::string>{"ABC", "abc", lower, mixed}), column(FileId::Gragd, 1, "GRA:GRAGD"));
    // A view ranged on the value finds both spellings.
    auto v = g.view(ctx(), 1);
    // Taken after the fetch, so the image holds the lower-case spelling. The range built from it
    // still returns two records, the lower-case and the mixed one.
    std::vector<uint8_t> image(g.buffer(ctx()), g.buffer(ctx()) + layout(FileId::Gragd).recordSize);
    v->setRangeValue(image, 1);
    EXPECT_EQ(2u, v->forward(files::View::start(), 10).size());
    g.close(ctx());
}

TEST_F(AccessTest, AllSpacesLookupTextIsStoredButNotListedInKeyOrder) {
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "    "}});
    insert(FileId::Gragd, {{"GRA:GRAGD", "X"}});
    EXPECT_EQ(2, records(FileId::Gragd));
    // Key 1 skips the record whose text is blank, while order 0, the order of the records
    // themselves, still lists it. A count taken through the key can therefore be lower than the
    // number of records.
    EXPECT_EQ(std::vector<std::string>{"X"}, column(FileId::Gragd, 1, "GRA:GRAGD"));
    EXPECT_EQ((std::vector<std::string>{"", "X"}), column(FileId::Gragd, 0, "GRA:GRAGD"));
    g.close(ctx());
}

TEST_F(AccessTest, DuplicateOfAUniqueKeyIsMessage13WithTheKeyLabel) {
    FileAccess& k = access(FileId::Karta);
    k.open(ctx());
    insert(FileId::Karta, {{"KAR:NUM", "5"}});
    clearRecord(layout(FileId::Karta), k.buffer(ctx()));
    set(FileId::Karta, "KAR:NUM", "5");
    // A refused duplicate is Notify, not Fatal, so the caller can go on working with the file.
    EXPECT_EQ(Level::Notify, k.insert(ctx()));
    ASSERT_EQ(std::vector<int>{13}, sink_.numbers());
    EXPECT_EQ("Adding this record creates a duplicate entry for the key: KAR:num_key", sink_.shown[0].text);
    // Duplicates are allowed in the other keys.
    sink_.shown.clear();
    insert(FileId::Karta, {{"KAR:NUM", "6"}, {"KAR:FAM", "Same"}});
    insert(FileId::Karta, {{"KAR:NUM", "9"}, {"KAR:FAM", "Same"}});
    EXPECT_TRUE(sink_.shown.empty());
    k.close(ctx());
}

TEST_F(AccessTest, UpdateOfARecordChangedElsewhereIsMessage6AndShowsTheOtherRecord) {
    FileAccess& b = access(FileId::Bolnica);
    files::ThreadContext other("Other");
    b.open(ctx());
    b.open(other);
    const int64_t n = addNumbered(FileId::Bolnica, {{"BOL:NOM", "Mine"}});
    const int64_t recno = b.file(ctx()).pointer();
    // The third argument makes this context watch the record it reads. The other context then
    // reads and saves the same record, and the update here finds that the stored copy is no longer
    // the one it read.
    ASSERT_EQ(Level::Benign, b.fetchAt(ctx(), recno, true));
    ASSERT_EQ(Level::Benign, b.fetchAt(other, recno));
    set(other, FileId::Bolnica, "BOL:NOM", "Theirs");
    ASSERT_EQ(Level::Benign, b.update(other));
    set(FileId::Bolnica, "BOL:NOM", "Edited");
    EXPECT_EQ(Level::Notify, b.update(ctx()));
    EXPECT_EQ(std::vector<int>{6}, sink_.numbers());
    // After the refusal the buffer holds the other context's text, not the edit, so the edit has
    // to be entered again before a second attempt.
    EXPECT_EQ("Theirs", get(FileId::Bolnica, "BOL:NOM"));
    EXPECT_EQ(std::to_string(n), get(FileId::Bolnica, "BOL:NUM"));
    // Watched again: a second attempt now writes.
    set(FileId::Bolnica, "BOL:NOM", "Edited");
    EXPECT_EQ(Level::Benign, b.update(ctx(), true));
    ASSERT_EQ(Level::Benign, b.fetchAt(other, recno, true));
    set(other, FileId::Bolnica, "BOL:NOM", "Again");
    // Both contexts have now read the same version. The other one saves first, so its update
    // succeeds and this one meets the conflict.
    ASSERT_EQ(Level::Benign, b.fetchAt(ctx(), recno, true));
    ASSERT_EQ(Level::Benign, b.update(other));
    // The same kind of conflict as before, but with the second argument true it is reported as
    // message 7 instead of 6.
    EXPECT_EQ(Level::Notify, b.update(ctx(), true));
    EXPECT_EQ((std::vector<int>{6, 7}), sink_.numbers());
    b.close(other);
    b.close(ctx());
}

TEST_F(AccessTest, ReadOnlyFileFallsBackAfterMessage2) {
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "X"}});
    g.close(ctx());
    ASSERT_EQ(0, ::chmod("GRAGD.QBF", 0444));
    const auto before = fs::file_size("GRAGD.QBF");
    // Permissions bind an ordinary user only: the clerk's part runs as one.
    const std::string failed = test::asOrdinaryUser([&]() -> std::string {
        std::string out;
        g.open(ctx());
        if (g.use(ctx()) != Level::Benign) out += "the open failed; ";
        if (sink_.numbers() != std::vector<int>{2}) {
            out += "messages shown:";
            for (int n : sink_.numbers()) out += " " + std::to_string(n);
            out += "; ";
        }
        if (!g.readOnly(ctx())) out += "not marked read-only; ";
        if (column(FileId::Gragd, 1, "GRA:GRAGD") != std::vector<std::string>{"X"}) out += "the record is not read; ";
        // A write is refused with a message and leaves the file as it was.
        clearRecord(layout(FileId::Gragd), g.buffer(ctx()));
        set(FileId::Gragd, "GRA:GRAGD", "Y");
        if (g.insert(ctx()) == Level::Benign) out += "an insert into the read-only file succeeded; ";
        // Message 2 from the open is still in the list, so only the last number is compared.
        if (sink_.numbers().back() != 4) out += "no message 4 for the insert; ";
        g.close(ctx());
        return out;
    });
    EXPECT_EQ("", failed);
    EXPECT_EQ(before, fs::file_size("GRAGD.QBF"));
    ::chmod("GRAGD.QBF", 0644);
    // Read through key 1 once writing is allowed again: the refused "Y" has left no entry there.
    EXPECT_EQ(std::vector<std::string>{"X"}, column(FileId::Gragd, 1, "GRA:GRAGD"));
}

TEST_F(AccessTest, DamagedFileIsFatalMessage23AndKeepsItsBytes) {
    {
        std::ofstream out("GRAGD.QBF", std::ios::binary);
        // 600 equal bytes are not a table the engine can open. The open must fail without creating
        // a new file over the old one, so the size is compared afterwards.
        out << std::string(600, 'z');
    }
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    EXPECT_EQ(Level::Fatal, g.use(ctx()));
    EXPECT_EQ(std::vector<int>{23}, sink_.numbers());
    EXPECT_EQ(std::vector<int>{23}, fatals_);
    EXPECT_EQ(600u, fs::file_size("GRAGD.QBF"));
    g.close(ctx());
}

TEST_F(AccessTest, MissingDirectoryIsFatalMessage10) {
    // A file name whose directory does not exist cannot be created.
    fs::current_path(fs::temp_directory_path());
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    fs::path gone = fs::temp_directory_path() / ("norvala_gone_" + std::to_string(::getpid()));
    fs::create_directories(gone);
    fs::current_path(gone);
    // The process stays inside the directory it has just removed. File names without a path
    // resolve there, and no file can be created in it any more.
    fs::remove_all(gone);
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    EXPECT_EQ(Level::Fatal, g.use(ctx()));
    ASSERT_FALSE(sink_.shown.empty());
    // Only the last message is compared, so others may be shown before it.
    EXPECT_EQ(10, sink_.shown.back().number);
    EXPECT_EQ("File Creation Error", sink_.shown.back().caption);
    g.close(ctx());
}

TEST_F(AccessTest, MalformedFilterIsMessage40AndTheViewRunsUnfiltered) {
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "A"}});
    insert(FileId::Gragd, {{"GRA:GRAGD", "B"}});
    // The expression breaks off after the equals sign. The view is still created, only without a
    // filter, and lists both records.
    auto v = g.view(ctx(), 1, "(GRA:gragd = ");
    EXPECT_EQ(std::vector<int>{40}, sink_.numbers());
    EXPECT_FALSE(v->filtered());
    EXPECT_EQ(2u, v->forward(files::View::start(), 10).size());
    // Field names in a filter ignore case: this spelling differs from the one used above and still
    // finds the one matching record.
    auto w = g.view(ctx(), 1, "(gra:GRAGD='B')");
    EXPECT_EQ(1u, w->forward(files::View::start(), 10).size());
    g.close(ctx());
}

TEST_F(AccessTest, ThrowNamesTheFile) {
    EXPECT_EQ(Level::Notify, access(FileId::Sertifik).throwMessage(ctx(), 27));
    // The text carries the file's message name, sertifikat, which differs from its identifier in
    // the code.
    EXPECT_EQ("sertifikat key file is invalid. Key must be rebuilt.", sink_.shown.at(0).text);
}

}  // namespace

namespace {

TEST_F(AccessTest, MessagesCarryTheFieldAndTheEnginesOwnError) {
    EXPECT_EQ(Level::Notify, access(FileId::Karta).throwMessage(ctx(), 14, "gragd", "KAR:GRAGD"));
    EXPECT_EQ("The value of KAR:GRAGD must be found in the gragd file.", sink_.shown.at(0).text);

    // A file damaged past its header: the engine reports its own error.
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    // Enough records to make the file grow well past its header, so that the junk written to its
    // middle hits stored content.
    for (int i = 0; i < 200; ++i) insert(FileId::Gragd, {{"GRA:GRAGD", "text " + std::to_string(i)}});
    g.close(ctx());
    const auto size = fs::file_size("GRAGD.QBF");
    {
        std::fstream f("GRAGD.QBF", std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites a quarter of the file starting at its middle. In a file of 8192 bytes that
        // would be bytes 4096 to 6143, with the beginning and the size unchanged.
        f.seekp(std::streamoff(size / 2));
        const std::string junk(std::size_t(size / 4), '\x5A');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    sink_.shown.clear();
    g.open(ctx());
    auto v = g.view(ctx(), 1);
    v->rewind();
    // The body is empty on purpose: reading goes on until next fails, and the error is taken from
    // the view afterwards.
    while (v->next()) {
    }
    g.close(ctx());
    // The open fails with the engine's error under message 23, and the
    // engine's own code and text are there for %FileErrorCode/%FileError.
    ASSERT_EQ(std::vector<int>{23}, sink_.numbers());
    EXPECT_EQ("File (gragd) could not be opened.  Error: File System Error.  Press OK to end this application",
              sink_.shown[0].text);
    EXPECT_EQ(storage::err::FileSystemError, v->error());
    MessageArgs a = g.messageArgs(ctx());
    EXPECT_EQ("90", a.errorCode);
    EXPECT_FALSE(a.fileErrorCode.empty());
    EXPECT_EQ("Possible data corruption in file", a.fileError);
    EXPECT_EQ(substitute("%FileErrorCode: %FileError", a), a.fileErrorCode + ": " + a.fileError);
}

}  // namespace

namespace {

TEST_F(AccessTest, ReadsInTheCurrentOrderAndUpdateWithoutARecordIsMessage25) {
    FileAccess& g = access(FileId::Gragd);
    g.open(ctx());
    insert(FileId::Gragd, {{"GRA:GRAGD", "b"}});
    insert(FileId::Gragd, {{"GRA:GRAGD", "a"}});
    ASSERT_EQ(0, g.file(ctx()).setKey(1));
    ASSERT_EQ(Level::Benign, g.next(ctx()));
    EXPECT_EQ("a", get(FileId::Gragd, "GRA:GRAGD"));
    ASSERT_EQ(Level::Benign, g.next(ctx()));
    EXPECT_EQ(Level::Notify, g.next(ctx()));  // the end, without a message
    // Running into the end did not move the position past "b", so one step back gives "a" and not
    // "b" again.
    ASSERT_EQ(Level::Benign, g.previous(ctx()));
    EXPECT_EQ("a", get(FileId::Gragd, "GRA:GRAGD"));
    clearRecord(layout(FileId::Gragd), g.buffer(ctx()));
    set(FileId::Gragd, "GRA:GRAGD", "zzz");
    EXPECT_EQ(Level::Notify, g.fetch(ctx(), 1));  // not found, without a message
    EXPECT_TRUE(sink_.shown.empty());

    // The failed read takes away the current record, and the update then has nothing to write to.
    // Without this step the update would not be tried in the state that message 25 is about.
    ASSERT_EQ(storage::err::RecordNotFound, g.file(ctx()).getAt(999));  // no current record now
    EXPECT_EQ(Level::Notify, g.update(ctx()));
    ASSERT_EQ(std::vector<int>{25}, sink_.numbers());
    EXPECT_EQ("An error (Record Not Available) was experienced when making changes to the gragd file.",
              sink_.shown[0].text);
    g.close(ctx());
}

}  // namespace

namespace {

TEST_F(AccessTest, DependentListViewsFilterByNumgAndBoundNames) {
    relation(FileId::Karta).open(ctx());
    // Together with the next insert this gives three records with number 1, two from 2000 and one
    // from 2020, and one record each for numbers 2 and 3.
    for (const char* n : {"1", "2", "1", "3"}) insert(FileId::Trud, {{"TRU:NUM", n}, {"TRU:DATAN", "01.01.2000"}});
    insert(FileId::Trud, {{"TRU:NUM", "1"}, {"TRU:DATAN", "01.01.2020"}});
    globals::numg.set(1);
    auto v = access(FileId::Trud).view(ctx(), keyNumber(FileId::Trud, "TRU:DATN_KEY"), "(TRU:num=numg)");
    EXPECT_EQ(3u, v->forward(files::View::start(), 10).size());
    // The view is not created again. Its filter reads the variable anew, so the same view now
    // gives one record instead of three.
    globals::numg.set(3);
    EXPECT_EQ(1u, v->forward(files::View::start(), 10).size());
    // The variable is shared by the whole program, so it is reset before it can affect later work.
    globals::resetProgramVariables();

    Date cut;
    cut.setStored(1, 1, 2010);
    const int32_t d = cut.dayNumber();
    // Of the three records with number 1 only the two from 2000 lie before the cut of 1.1.2010.
    // The inner function holds d by reference, so d must live as long as the view may evaluate its
    // filter.
    auto w = access(FileId::Trud).view(ctx(), 1, "(TRU:datan<=d and TRU:num=1)",
                                       [&d](files::RecordBindings& b) { b.bind("d", [&d] { return files::FilterValue::ofDate(d); }); });
    EXPECT_EQ(2u, w->forward(files::View::start(), 10).size());
    EXPECT_TRUE(sink_.shown.empty());
    relation(FileId::Karta).close(ctx());
}

}  // namespace
