// Backup and restore of a data folder: the copies come back byte for byte,
// a damaged archive is refused before anything changes, and restore waits
// for every other user of the files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "dictionary/backup.h"
#include "dictionary/records/table_def.h"
#include "dictionary/setup.h"
#include "platform/files/data_file.h"
#include "storage/physical_file.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

// Fills a folder with data files, archives it, restores the archive and compares the files as maps
// from name to bytes, so an added, lost or altered file breaks the equality. Forked children play
// the other stations and are steered through pipes. Before an archive is made or restored the
// tests normally drop ctx_ and tear the dictionary down, because restore refuses while a file is
// open. Each test ends with the dictionary set up again, since the fixture's TearDown tears it
// down once more.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BackupTest : public AccessTest {
protected:
    // Gives each of the 40 cards one TRUD record with the same number. The test with a busy writer
    // relies on these equal counts.
    void fill() {
        relation(FileId::Karta).open(ctx());
        for (int n = 1; n <= 40; ++n) {
            insert(FileId::Karta, {{"KAR:NUM", std::to_string(n)}, {"KAR:FAM", "Fam" + std::to_string(n)}});
            insert(FileId::Trud, {{"TRU:NUM", std::to_string(n)}});
        }
        relation(FileId::Karta).close(ctx());
        access(FileId::Gragd).open(ctx());
        insert(FileId::Gragd, {{"GRA:GRAGD", "Russia"}});
        access(FileId::Gragd).close(ctx());
    }
    // Every data file of the folder by name with its bytes.
    std::map<std::string, std::string> files(const fs::path& dir) {
        std::map<std::string, std::string> out;
        // The iterator does not descend into subfolders, and only .QBF files are taken, so
        // archives and a restored "fresh" folder inside the working directory do not enter the
        // comparison.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".QBF") out[e.path().filename().string()] = bytesOf(e.path());
        return out;
    }
};

TEST_F(BackupTest, ARestoredBackupEqualsTheOriginalByteForByte) {
    fill();
    ctx_.reset();
    dict::tearDown();  // every file closed, as at the end of a working day
    const auto original = files(fs::current_path());
    // At least the three files written by fill(), so that the comparisons below cannot pass on an
    // empty map.
    ASSERT_GE(original.size(), 3u);

    const auto made = dict::makeBackup(".", "copy.tar");
    ASSERT_TRUE(made.ok) << made.error;
    EXPECT_EQ(made.files.size(), original.size());
    // Nobody writes to the files here, so the first pass already gives a consistent copy.
    EXPECT_EQ(made.passes, 1);
    EXPECT_FALSE(fs::exists("copy.tar.part"));
    EXPECT_TRUE(dict::checkBackup("copy.tar").ok);

    fs::create_directories("fresh");
    const auto restored = dict::restoreBackup("copy.tar", "fresh");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(files("fresh"), original);
    // Equal bytes show a true copy; the verifier also checks that each restored file is sound in
    // structure.
    for (const auto& [name, bytes] : original) EXPECT_TRUE(verifyFile("fresh/" + name).empty()) << name;
    // No staging folder is left behind.
    for (const auto& e : fs::directory_iterator("fresh")) EXPECT_EQ(e.path().extension(), ".QBF") << e.path();
    dict::setUp();
}

TEST_F(BackupTest, RestoreReplacesChangedFilesAndADamagedArchiveChangesNothing) {
    fill();
    ctx_.reset();
    dict::tearDown();
    ASSERT_TRUE(dict::makeBackup(".", "copy.tar").ok);
    const auto before = files(fs::current_path());

    // The day goes on: more cards.
    dict::setUp();
    ctx_ = std::make_unique<files::ThreadContext>("Test");
    relation(FileId::Karta).open(ctx());
    insert(FileId::Karta, {{"KAR:NUM", "99"}, {"KAR:FAM", "Late"}});
    relation(FileId::Karta).close(ctx());
    ctx_.reset();
    dict::tearDown();
    const auto changed = files(fs::current_path());
    // Without a real difference, the checks below could not tell a refused restore from one that
    // was carried out.
    ASSERT_NE(changed, before);

    // A damaged archive: refused, the folder as it is.
    std::string tar = bytesOf("copy.tar");
    std::string bad = tar;
    // Flips a single bit and keeps the length, so the damage can be found only by checking the
    // contents.
    bad[2000] = char(bad[2000] ^ 0x40);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before restore reads it.
    std::ofstream("bad.tar", std::ios::binary) << bad;
    const auto refused = dict::restoreBackup("bad.tar", ".");
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(files(fs::current_path()), changed);
    std::ofstream("short.tar", std::ios::binary) << tar.substr(0, tar.size() / 2);
    EXPECT_FALSE(dict::restoreBackup("short.tar", ".").ok);
    EXPECT_EQ(files(fs::current_path()), changed);

    const auto r = dict::restoreBackup("copy.tar", ".");
    ASSERT_TRUE(r.ok) << r.error;
    // The folder is back at the moment of the backup, so card 99, added later, is gone.
    EXPECT_EQ(files(fs::current_path()), before);
    dict::setUp();
}

TEST_F(BackupTest, RestoreRefusesWhileAnotherStationOrWindowHasAFileOpen) {
    fill();
    ctx_.reset();
    dict::tearDown();
    ASSERT_TRUE(dict::makeBackup(".", "copy.tar").ok);
    const auto before = files(fs::current_path());

    // Another station: a process holding KARTA open until told to stop.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        storage::PhysicalFile* pf = nullptr;
        // DenyNone shares the file with everyone, yet even this mildest way of holding it open
        // must make restore refuse.
        const int e = storage::PhysicalFile::open("KARTA.QBF", storage::open_mode::ReadWrite | storage::open_mode::DenyNone,
                                                  "", &pf);
        char c = e == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(stop[0], &c, 1);
        if (pf) pf->close();
        ::_exit(0);
    }
    char c = 0;
    // Waits until the child really has the file open; otherwise restore could run first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto refused = dict::restoreBackup("copy.tar", ".");
    EXPECT_FALSE(refused.ok);
    // The message has to name the file in use.
    EXPECT_NE(refused.error.find("KARTA.QBF"), std::string::npos) << refused.error;
    (void)!::write(stop[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);

    // A window of this program with the file open: refused the same way.
    dict::setUp();
    ctx_ = std::make_unique<files::ThreadContext>("Test");
    access(FileId::Gragd).open(ctx());
    access(FileId::Gragd).use(ctx());
    EXPECT_FALSE(dict::restoreBackup("copy.tar", ".").ok);
    access(FileId::Gragd).close(ctx());
    // Neither refusal changed a byte, though only one of the files was open each time.
    EXPECT_EQ(files(fs::current_path()), before);

    ctx_.reset();
    dict::tearDown();
    // The same archive restores once everything is closed, so the refusals above came from the
    // open files and not from the archive.
    EXPECT_TRUE(dict::restoreBackup("copy.tar", ".").ok);
    dict::setUp();
}

TEST_F(BackupTest, CopiesTakenWhileAnotherStationWritesShowOneMoment) {
    fill();
    ctx_.reset();
    dict::tearDown();
    // Another station adds a card and its employment period in one
    // transaction, over and over, until told to stop.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        files::DataFile karta("KARTA.QBF", fileTable(FileId::Karta), FileAccess::kAttributes);
        files::DataFile trud("TRUD.QBF", fileTable(FileId::Trud), FileAccess::kAttributes);
        if (karta.open(storage::access_mode::ReadWrite) || trud.open(storage::access_mode::ReadWrite)) ::_exit(2);
        (void)!::write(ready[1], "y", 1);
        char c = 0;
        // The pipe does not block: while it is empty the read returns -1 and the loop goes on, and
        // the parent's byte ends it. Numbers start at 1000 to stay clear of cards 1 to 40, and the
        // upper bound ends the child even if no byte comes.
        for (int n = 1000; n < 3000 && ::read(stop[0], &c, 1) != 1; ++n) {
            // Both files enter the transaction before either record is added, and the one commit
            // on karta below closes it for both.
            if (karta.logout() || trud.logout()) ::_exit(3);
            clearRecord(layout(FileId::Karta), karta.buffer());
            setFieldText(layout(FileId::Karta), karta.buffer(), "KAR:NUM", std::to_string(n));
            clearRecord(layout(FileId::Trud), trud.buffer());
            setFieldText(layout(FileId::Trud), trud.buffer(), "TRU:NUM", std::to_string(n));
            if (karta.add() || trud.add() || karta.commit()) ::_exit(4);
            ::usleep(30000);
        }
        karta.close();
        trud.close();
        ::_exit(0);
    }
    ::close(stop[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::usleep(20000);
    const auto made = dict::makeBackup(".", "busy.tar");
    (void)!::write(stop[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 2 means that opening failed, 3 logout, and 4 an add or the commit; 0 shows that the
    // backup did not disturb the writer.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Two outcomes are accepted, since timing decides whether a pass finds the files at rest.
    if (!made.ok) {
        // Writes so frequent that no pass saw one moment: said so, no archive.
        EXPECT_NE(made.error.find("меняются"), std::string::npos) << made.error;
        EXPECT_FALSE(fs::exists("busy.tar"));
        dict::setUp();
        return;
    }
    fs::create_directories("fresh");
    ASSERT_TRUE(dict::restoreBackup("busy.tar", "fresh").ok);
    // Every card of the copy has its period: no transaction is half in it.
    fs::current_path("fresh");
    dict::setUp();
    ctx_ = std::make_unique<files::ThreadContext>("Test");
    // Both files began with 40 records and each transaction adds one to each. A copy cut through a
    // transaction would show, say, 41 against 40.
    EXPECT_EQ(records(FileId::Karta), records(FileId::Trud));
    // More than 40 proves that the copy includes work done by the other station.
    EXPECT_GT(records(FileId::Karta), 40);
    ctx_.reset();
    dict::tearDown();
    fs::current_path("..");
    dict::setUp();
}

TEST_F(BackupTest, AFolderWithoutDataFilesGivesNoArchive) {
    ctx_.reset();
    dict::tearDown();
    fs::create_directories("empty");
    const auto r = dict::makeBackup("empty", "none.tar");
    // A folder with nothing to copy is an error, not an empty archive.
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists("none.tar"));
    dict::setUp();
}

}  // namespace
