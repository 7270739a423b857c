/*
 * Exercises the INI store against real files in a temporary folder, and the lookup of the settings
 * folder against changed environment variables. The file tests put raw bytes on disk, call an
 * IniStore on the same path and then read the bytes back with plain streams, so what the store
 * claims is compared with what the disk holds. Together they fix the store's contract: lenient
 * reading, edits that touch only the lines concerned, and refusal with an error text rather than
 * damage to a file it cannot handle.
 */
#include "base/ini.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using norvala::IniStore;

namespace {

// Gives a test its own folder and a file name in it. SetUp only names path_; the file does not
// exist until a test or the store creates it.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("ini");
        dir_ = tmp_->path();
        path_ = (dir_ / "norvala.INI").string();
    }
    void TearDown() override {
        // A test may have taken the folder's permissions away.
        std::error_code ec;
        // Must come before the reset, as deleting entries needs write and search rights on the
        // folder. The error_code overload keeps a failure here from throwing out of TearDown.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        tmp_.reset();
    }
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    // Binary mode keeps CRLF, NUL and stray bytes exactly as given. The stream closes on return,
    // so the content is on disk before a store looks at it.
    void write(const std::string& content) {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f << content;
    }
    // Gives "" for a file that cannot be opened as well as for an empty one, so permissions have
    // to be restored before comparing content.
    std::string read() const {
        std::ifstream f(path_, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(IniTest, MissingFileReadsAsEmptyAndFirstWriteCreatesIt) {
    IniStore ini(path_);
    EXPECT_FALSE(ini.get("Main", "Maximize").has_value());
    EXPECT_EQ(ini.get("Main", "Maximize", "\x01missing"), "\x01missing");
    EXPECT_TRUE(ini.sections().empty());
    // Removing from a missing file counts as success, since the key is already absent, and must
    // not create the file.
    EXPECT_TRUE(ini.remove("Main", "XPos"));
    EXPECT_FALSE(fs::exists(path_));

    ASSERT_TRUE(ini.set("Main", "Maximize", "No")) << ini.lastError();
    EXPECT_EQ(read(), "[Main]\nMaximize=No\n");
    EXPECT_EQ(ini.get("Main", "Maximize"), "No");
}

TEST_F(IniTest, WriteCreatesMissingFolders) {
    std::string nested = (dir_ / "a" / "b" / "norvala.INI").string();
    IniStore ini(nested);
    ASSERT_TRUE(ini.set("Karta", "XPos", "10")) << ini.lastError();
    // A second store with other letter case proves that the value reached the disk and not just
    // the first store's memory.
    EXPECT_EQ(IniStore(nested).get("karta", "xpos"), "10");
}

TEST_F(IniTest, NamesIgnoreCaseValuesArePlainText) {
    write("[Main]\nMaximize = Yes \nPath=C:\\data;x,y \"q\"\nEmpty=\n");
    IniStore ini(path_);
    EXPECT_EQ(ini.get("MAIN", "maximize"), "Yes");
    EXPECT_EQ(ini.get("main", "PATH"), "C:\\data;x,y \"q\"");
    // A key with nothing after the equals sign is present with an empty value, unlike an absent
    // key, which gives no value at all.
    EXPECT_EQ(ini.get("Main", "Empty"), "");
    EXPECT_FALSE(ini.get("Main", "Other").has_value());
    EXPECT_FALSE(ini.get("Karta", "Maximize").has_value());
}

TEST_F(IniTest, SetKeepsEverythingElseByteForByte) {
    const std::string before =
        "; placements\r\n"
        "orphan=1\r\n"
        "\r\n"
        "[Karta]\r\n"
        "  XPos = 5\r\n"
        "# note\r\n"
        "YPos=7\r\n"
        "garbage line\r\n"
        "\r\n"
        "[Main]\r\n"
        "Maximize=No";
    write(before);
    IniStore ini(path_);
    // Only the value is replaced: the indent and the spaces around the equals sign stay, and so
    // does the file's own spelling of the names.
    ASSERT_TRUE(ini.set("KARTA", "xpos", "12"));
    // A new key goes after the last key line of its section, here YPos=7, and not after the
    // garbage line or the blank line before the next header.
    ASSERT_TRUE(ini.set("Karta", "Width", "300"));
    // The last line has no line end, so one must be added first, or the result would be
    // "Maximize=NoXPos=1". The added line ends follow the file's CRLF.
    ASSERT_TRUE(ini.set("Main", "XPos", "1"));
    ASSERT_TRUE(ini.set("Gragd", "Maximize", "Yes"));
    EXPECT_EQ(read(),
              "; placements\r\n"
              "orphan=1\r\n"
              "\r\n"
              "[Karta]\r\n"
              "  XPos = 12\r\n"
              "# note\r\n"
              "YPos=7\r\n"
              "Width=300\r\n"
              "garbage line\r\n"
              "\r\n"
              "[Main]\r\n"
              "Maximize=No\r\n"
              "XPos=1\r\n"
              "\r\n"
              "[Gragd]\r\n"
              "Maximize=Yes\r\n");
    // Keys before the first section belong to no section.
    EXPECT_FALSE(ini.get("", "orphan").has_value());
}

TEST_F(IniTest, DuplicatesFirstCountsAndRemoveTakesAllCopies) {
    write("[Main]\nXPos=1\nXPos=2\n[main]\nXPos=3\nYPos=4\n");
    IniStore ini(path_);
    EXPECT_EQ(ini.get("Main", "XPos"), "1");
    EXPECT_FALSE(ini.get("Main", "YPos").has_value());  // only the first section counts
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"Main"});
    EXPECT_EQ(ini.keys("MAIN"), std::vector<std::string>{"XPos"});
    // Changes just the first copy, the one get reads; the later copies stay.
    ASSERT_TRUE(ini.set("Main", "XPos", "9"));
    EXPECT_EQ(read(), "[Main]\nXPos=9\nXPos=2\n[main]\nXPos=3\nYPos=4\n");
    // Removal has to reach each copy, in the repeated section too; otherwise XPos=2 would become
    // the first copy and the old value would come back.
    ASSERT_TRUE(ini.remove("main", "xpos"));
    EXPECT_EQ(read(), "[Main]\n[main]\nYPos=4\n");
    ASSERT_TRUE(ini.removeSection("MAIN"));
    EXPECT_EQ(read(), "");
}

TEST_F(IniTest, RefusesNamesAndValuesThatWouldChangeTheFileStructure) {
    write("[Main]\nMaximize=No\n");
    IniStore ini(path_);
    struct Case {
        std::string section, key, value;
    };
    // Each row would read back as something else: a line break starts a new line, "X=Pos" splits
    // at the first equals sign, a leading bracket or semicolon looks like a header or comment, and
    // outer spaces are trimmed. The NUL row needs the explicit length, as a plain literal would
    // end at the NUL.
    const Case bad[] = {
        {"Main", "XPos", "1\n[Evil]"},
        {"Main", "XPos", "1\rY=2"},
        {"Main", "XPos", std::string("1\0", 2)},
        {"Main", "X=Pos", "1"},
        {"Main", "[XPos", "1"},
        {"Main", ";XPos", "1"},
        {"Main", "", "1"},
        {"Main", " XPos", "1"},
        {"Ma]in", "XPos", "1"},
        {"", "XPos", "1"},
        {"Main\n", "XPos", "1"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(ini.set(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(ini.lastError().empty());
    }
    EXPECT_EQ(read(), "[Main]\nMaximize=No\n");
}

TEST_F(IniTest, CorruptFileReadsWhatItCanAndKeepsTheRestOnWrite) {
    static const char raw[] = "\x00\xff\xfe[[[\n=novalue\n[Main\n\x01\x02=\x03\n[Main]\nMaximize=Yes\n\xc0\xc1";
    // The explicit length keeps the leading NUL in the string; the minus one drops the literal's
    // terminator.
    const std::string junk(raw, sizeof raw - 1);
    write(junk);
    IniStore ini(path_);
    EXPECT_EQ(ini.get("Main", "Maximize"), "Yes");
    ASSERT_TRUE(ini.set("Main", "XPos", "3"));
    std::string after = read();
    // XPos=3 is inserted after the Maximize line, ahead of the final two bytes \xc0\xc1, so
    // everything before those two must be unchanged.
    EXPECT_EQ(after.substr(0, junk.size() - 2), junk.substr(0, junk.size() - 2));
    EXPECT_EQ(ini.get("Main", "XPos"), "3");
}

TEST_F(IniTest, UnreadableFileIsNeverOverwritten) {
    write("[Main]\nMaximize=Yes\n");
    fs::permissions(path_, fs::perms::none);
    // The folder lets anybody replace the file, so only the store's own
    // care keeps it; and the user is an ordinary one, whom the file's
    // permissions bind.
    fs::permissions(dir_, fs::perms::all);
    // The lambda collects problems as text instead of using EXPECT; an empty result means that all
    // three checks held.
    const std::string failed = norvala::test::asOrdinaryUser([&]() -> std::string {
        std::string out;
        IniStore ini(path_);
        if (ini.get("Main", "Maximize").has_value()) out += "a value was read; ";
        if (ini.set("Main", "XPos", "1")) out += "the write succeeded; ";
        if (ini.lastError().empty()) out += "no error given; ";
        return out;
    });
    EXPECT_EQ("", failed);
    // read() needs the permission back, or it would return "" whatever the file holds.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read(), "[Main]\nMaximize=Yes\n");
}

// Opening a FIFO for reading normally blocks until a writer appears, so the store has to find out
// the file type without waiting.
TEST_F(IniTest, FifoInPlaceOfTheFileNeitherHangsNorIsReplaced) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    IniStore ini(path_);
    EXPECT_FALSE(ini.get("Main", "Maximize").has_value());
    EXPECT_FALSE(ini.set("Main", "Maximize", "No"));
    EXPECT_NE(ini.lastError().find("not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(path_));
}

TEST_F(IniTest, PathThatIsAFolderOrTooLargeIsNotTouched) {
    fs::create_directory(path_);
    IniStore folder(path_);
    EXPECT_FALSE(folder.get("Main", "X").has_value());
    EXPECT_FALSE(folder.set("Main", "X", "1"));
    EXPECT_TRUE(fs::is_directory(path_));
    fs::remove(path_);

    std::string big(IniStore::kMaxFileSize + 1, 'x');
    write("[Main]\nX=1\n" + big);
    IniStore ini(path_);
    EXPECT_FALSE(ini.get("Main", "X").has_value());
    EXPECT_FALSE(ini.set("Main", "X", "2"));
    // The 11 is the length of "[Main]\nX=1\n": seven bytes for the header line and four for the
    // key line.
    EXPECT_EQ(fs::file_size(path_), big.size() + 11);
}

TEST_F(IniTest, WriteReplacesAtomicallyLeavesNoTempAndKeepsMode) {
    write("[Main]\nX=1\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    IniStore ini(path_);
    ASSERT_TRUE(ini.set("Main", "X", "2"));
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file was renamed into place
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // Counts what is in the folder: one entry means that just the INI file is left.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // Setting the value it already has does not rewrite the file.
    ASSERT_TRUE(ini.set("Main", "X", "2"));
    struct stat again {};
    ASSERT_EQ(::stat(path_.c_str(), &again), 0);
    // The same inode shows that no new file was renamed into place.
    EXPECT_EQ(again.st_ino, after.st_ino);
}

// A rename onto the link's own path would replace the link by a plain file, so the write has to go
// to the link's target.
TEST_F(IniTest, SymlinkedFileStaysLinked) {
    std::string real = (dir_ / "real.ini").string();
    { std::ofstream(real) << "[Main]\nX=1\n"; }
    fs::create_symlink(real, path_);
    IniStore ini(path_);
    ASSERT_TRUE(ini.set("Main", "X", "5"));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(IniStore(real).get("Main", "X"), "5");
}

// Both stores exist before the file does. The second write must build on the file as it is now, or
// it would drop the key written by the first store.
TEST_F(IniTest, TwoStoresOnOneFileSeeEachOthersWrites) {
    IniStore a(path_), b(path_);
    ASSERT_TRUE(a.set("Main", "XPos", "1"));
    ASSERT_TRUE(b.set("Karta", "XPos", "2"));
    EXPECT_EQ(a.get("Karta", "XPos"), "2");
    EXPECT_EQ(b.get("Main", "XPos"), "1");
}

// Environment variables belong to the whole process, so both are saved before and put back after,
// to keep other tests unaffected.
class SettingsDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        save("XDG_CONFIG_HOME", xdg_);
        save("HOME", home_);
    }
    void TearDown() override {
        restore("XDG_CONFIG_HOME", xdg_);
        restore("HOME", home_);
    }
    // An unset variable leaves v empty, which tells restore to unset it again instead of setting
    // it to "". The copy matters because setenv may invalidate the pointer from getenv.
    static void save(const char* n, std::optional<std::string>& v) {
        const char* s = std::getenv(n);
        if (s) v = s;
    }
    static void restore(const char* n, const std::optional<std::string>& v) {
        if (v) ::setenv(n, v->c_str(), 1);
        else ::unsetenv(n);
    }
    std::optional<std::string> xdg_, home_;
};

TEST_F(SettingsDirTest, XdgThenHome) {
    ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    ::setenv("HOME", "/h/user", 1);
    EXPECT_EQ(norvala::settingsDir(), "/x/cfg/norvala/");
    EXPECT_EQ(norvala::settingsPath("norvala.INI"), "/x/cfg/norvala/norvala.INI");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(norvala::settingsDir(), "/h/user/.config/norvala/");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/h/user/", 1);
    EXPECT_EQ(norvala::settingsDir(), "/h/user/.config/norvala/");
    ::unsetenv("HOME");
    // With neither variable set, only the tail of the path is checked.
    std::string fallback = norvala::settingsDir();
    EXPECT_NE(fallback.find(".config/norvala/"), std::string::npos);
}

}  // namespace
