// The qbf tool's commands over files written through the driver.
#include "tools/qbf/qbf_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "storage/definition.h"
#include "storage/driver.h"
#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/key_encoding.h"
#include "storage/memo.h"
#include "storage/physical_file.h"
#include "tests/support/table_def.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using namespace norvala::storage;
using norvala::qbf::run;

namespace {

// NUM LONG @0, NAME STRING(12) @4, MARK BYTE DIM(2) @16; memo NOTE(50);
// keys NUM_KEY (unique), NAME_KEY (DUP).
constexpr uint16_t kSize = 18;

using norvala::testing::field;


// The record has no gaps: 4 bytes of number, 12 of name and 2 marks make the 18 of kSize. A key
// component names its field by position in d.fields, so {0, false} is NUM and {1, false} is NAME,
// and reordering the fields would move the keys. The layout is completed last, once fields, memos
// and keys are all in place.
TableDef layout() {
    TableDef d;
    d.recordSize = kSize;
    d.fields = {field(FieldType::Long, 0, 4, "T:NUM"), field(FieldType::String, 4, 12, "T:NAME"),
                field(FieldType::Byte, 16, 2, "T:MARK", 2)};
    MemoDef note;
    note.label = "T:NOTE";
    note.size = 50;
    d.memos = {note};
    KeyDef num;
    num.label = "T:NUM_KEY";
    num.components = {{0, false}};
    KeyDef name;
    name.label = "T:NAME_KEY";
    name.attributes = key_attr::Dup;
    name.components = {{1, false}};
    d.keys = {num, name};
    completeDeclaredLayout(d);
    return d;
}

// Each test works in its own temporary directory. make writes a table through the storage driver
// and closes it, and qbf then runs a command in the same process on the file left on disk.
class QbfTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("qbf");
        dir_ = tmp_->path();
    }
    void TearDown() override { tmp_.reset(); }
    std::string path(const std::string& n) const { return (dir_ / n).string(); }

    // A table with the given records (number, name, note).
    void make(const std::string& name, const std::vector<std::tuple<int32_t, std::string, std::string>>& rows) {
        FileObject f;
        f.name = name;
        f.attributes = file_attr::Create | file_attr::Oem;
        f.layout = layout();
        driverCall(op::CREATE, f);
        ASSERT_EQ(f.error(), 0);
        CallArgs open;
        open.value = 0x42;
        driverCall(op::OPEN, f, open);
        ASSERT_EQ(f.error(), 0);
        for (const auto& [n, text, note] : rows) {
            f.record.assign(kSize, 0);
            std::memcpy(f.record.data(), &n, 4);
            // Blanks fill the field first, so a name shorter than 12 bytes keeps them as padding;
            // a longer one is cut to 12.
            std::memset(f.record.data() + 4, ' ', 12);
            std::memcpy(f.record.data() + 4, text.data(), std::min<size_t>(12, text.size()));
            f.record[16] = uint8_t(n);
            f.record[17] = uint8_t(n * 2);
            CallArgs memo;
            memo.property = 31744;
            memo.value = -1;
            // The note is pushed as the value for the property call, and that call comes before
            // ADD so that the memo goes in with the record being added.
            f.pushString(note);
            driverCall(op::SET_PROPERTY, f, memo);
            driverCall(op::ADD, f);
            ASSERT_EQ(f.error(), 0);
        }
        driverCall(op::CLOSE, f);
    }

    // Gives the command's exit code. The two streams are captured in memory, and a non-null
    // pointer receives the whole text, replacing what the string held from an earlier call.
    int qbf(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        std::ostringstream o, e;
        int rc = run(args, o, e);
        if (out) *out = o.str();
        if (err) *err = e.str();
        return rc;
    }

    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
};

}  // namespace

// A field is quoted when it holds a comma, a quote or a line break or begins with a blank; quotes
// inside are doubled. An empty text stays empty instead of becoming a pair of quotes.
TEST(QbfCsv, Quoting) {
    EXPECT_EQ(norvala::qbf::csvField("plain"), "plain");
    EXPECT_EQ(norvala::qbf::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(norvala::qbf::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(norvala::qbf::csvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(norvala::qbf::csvField(" lead"), "\" lead\"");
    EXPECT_EQ(norvala::qbf::csvField(""), "");
}

// The exit codes tell two failures apart: 2 for a wrong command line (no command, an unknown one,
// no file, --key without its name) and 1 for a well-formed command that could not do its work.
TEST_F(QbfTest, UsageAndErrors) {
    std::string out, err;
    EXPECT_EQ(qbf({"--help"}, &out), 0);
    EXPECT_NE(out.find("dump FILE [--key NAME]"), std::string::npos);
    EXPECT_EQ(qbf({}, nullptr, &err), 2);
    EXPECT_EQ(qbf({"frobnicate", "x"}, nullptr, &err), 2);
    EXPECT_EQ(qbf({"dump"}, nullptr, &err), 2);
    EXPECT_EQ(qbf({"dump", "x", "--key"}, nullptr, &err), 2);
    EXPECT_EQ(qbf({"tables", path("missing")}, nullptr, &err), 1);
    EXPECT_NE(err.find("File Not Found"), std::string::npos);
}

// The part after the backslash and exclamation mark names a table inside the file, so both calls
// of make add to the one file TWO. B is created first, yet the listing has A first.
TEST_F(QbfTest, TablesSchemaAndAmbiguousFiles) {
    make(path("TWO\\!B"), {});
    make(path("TWO\\!A"), {{1, "x", ""}});
    std::string out, err;
    EXPECT_EQ(qbf({"tables", path("TWO")}, &out), 0);
    EXPECT_EQ(out, "A\nB\n");
    // A bare file name is enough only while the file holds one table; with two, schema fails.
    // Below, the table is named in lower case and still found.
    EXPECT_EQ(qbf({"schema", path("TWO")}, &out, &err), 1);
    EXPECT_NE(err.find("several tables"), std::string::npos);
    EXPECT_EQ(qbf({"schema", path("TWO\\!a")}, &out), 0);
    EXPECT_NE(out.find("KEY(+T:NUM)"), std::string::npos) << out;
    EXPECT_NE(out.find("KEY(+T:NAME),DUP"), std::string::npos);
    EXPECT_NE(out.find("MEMO(50)"), std::string::npos);
    EXPECT_NE(out.find("T:MARK BYTE,DIM(2)"), std::string::npos);
}

TEST_F(QbfTest, DumpWritesUtf8CsvInRecordOrKeyOrder) {
    // Texts of fields and memos in code page 1251 (stored in OEM), out in UTF-8.
    make(path("ONE"), {{2, "Bee, Ann", "first note"},
                       {1, "\xC8\xE2\xE0\xED", "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5"},
                       {3, "Ant", "say \"so\""}});
    std::string out, err;
    ASSERT_EQ(qbf({"dump", path("ONE")}, &out, &err), 0) << err;
    // Record order is the order of adding, so the lines run 2, 1, 3. MARK has two elements and
    // takes two columns; the marks are the number and its double.
    EXPECT_EQ(out,
              "T:NUM,T:NAME,T:MARK[1],T:MARK[2],T:NOTE\n"
              "2,\"Bee, Ann\",2,4,first note\n"
              "1,\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD,1,2,"
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x87\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5\n"
              "3,Ant,3,6,\"say \"\"so\"\"\"\n");
    ASSERT_EQ(qbf({"dump", path("ONE"), "--key", "t:name_key"}, &out), 0);
    // The header line is read off first. Each further line is cut at its first comma, which leaves
    // the NUM column, and the joined numbers show the order.
    std::istringstream lines(out);
    std::string line, firsts;
    std::getline(lines, line);
    while (std::getline(lines, line)) firsts += line.substr(0, line.find(','));
    EXPECT_EQ(firsts, "321");  // Ant, Bee, then the Cyrillic name
    EXPECT_EQ(qbf({"dump", path("ONE"), "--key", "NOPE"}, &out, &err), 1);
}

TEST_F(QbfTest, CheckFindsMissingAndStrayKeyEntriesAndBuildRepairsThem) {
    make(path("ONE"), {{1, "a", ""}, {2, "b", "note"}, {3, "c", ""}});
    std::string out, err;
    ASSERT_EQ(qbf({"check", path("ONE")}, &out, &err), 0) << out << err;
    EXPECT_EQ(out, "ok: 1 table, 3 records\n");

    // Damage the name key: drop one record's entry, add one for no record.
    {
        PhysicalFile* f = nullptr;
        ASSERT_EQ(PhysicalFile::open(path("ONE.QBF"), open_mode::ReadWrite | open_mode::DenyNone, "", &f), 0);
        // The changes to the tree stay between beginWriting and endWriting, and the block closes
        // the file before the tool opens it again.
        ASSERT_EQ(f->beginWriting(), 0);
        // The entries of key number 1 (the name key).
        std::vector<Entry> entries;
        // An empty start key begins the walk at the first entry, and returning true keeps it
        // going. An entry's key starts with four bytes of table number, then one byte for the key,
        // counted from 0, so 1 is the second key declared.
        f->forEachFrom(Bytes(), PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
            if (e.key.size() > 5 && uint8_t(e.key[4]) == 1) entries.push_back(e);
            return true;
        });
        ASSERT_EQ(entries.size(), 3u);
        ASSERT_EQ(f->remove(entries[1].key), 0);
        Entry stray = entries[0];
        // The last four bytes of the entry's key are the record number, high byte first: 0x03E7 is
        // 999. The explicit length 4 is needed because the literal starts with zero bytes, which
        // would otherwise end it.
        stray.key.replace(stray.key.size() - 4, 4, std::string("\0\0\x03\xE7", 4));
        ASSERT_EQ(f->insert(stray), 0);
        // A memo chunk of record 999, which does not exist.
        uint32_t table = getBigEndian32(entries[0].key.data());
        ASSERT_EQ(f->insert(Entry{memoChunkKey(table, 999, 0, 0), "orphan"}), 0);
        ASSERT_EQ(f->endWriting(), 0);
        f->close();
    }
    EXPECT_EQ(qbf({"check", path("ONE")}, &out), 1);
    EXPECT_NE(out.find("T:NAME_KEY: no entry for record"), std::string::npos) << out;
    EXPECT_NE(out.find("T:NAME_KEY: an entry for record 999, which does not exist"), std::string::npos) << out;
    EXPECT_NE(out.find("memo 0 of record 999: chunks of a record that does not exist"), std::string::npos) << out;
    // The stream keeps its own copy of the text, so out can be reused as the line buffer. No line
    // may start with the file's name.
    for (std::istringstream lines(out); std::getline(lines, out);) EXPECT_EQ(out.rfind("ONE: ", 0), std::string::npos);

    ASSERT_EQ(qbf({"build", path("ONE")}, &out, &err), 0) << err;
    EXPECT_EQ(out, "built: 3 records\n");
    // The full build rebuilt the keys from the first record; the orphan
    // memo chunk is no key's to repair.
    EXPECT_EQ(qbf({"check", path("ONE")}, &out), 1) << out;
    EXPECT_EQ(out, "UNNAMED: memo 0 of record 999: chunks of a record that does not exist\n");
}

TEST_F(QbfTest, Stats) {
    make(path("ONE"), {{1, "a", ""}, {2, "b", ""}});
    std::string out;
    ASSERT_EQ(qbf({"stats", path("ONE")}, &out), 0);
    EXPECT_NE(out.find("size: "), std::string::npos);
    EXPECT_NE(out.find("tree height: "), std::string::npos);
    EXPECT_NE(out.find("table UNNAMED: 2 records of 18 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("key T:NUM_KEY: 2 entries"), std::string::npos);
}

// Each kind of damage planted below the table layer gives its own line, and
// the tool fails; the sound file beside it still passes.
TEST_F(QbfTest, CheckNamesEachKindOfPlantedDamage) {
    const std::vector<std::tuple<int32_t, std::string, std::string>> rows = {
        {1, "alpha", "first"}, {2, "beta", ""}, {3, "gamma", "third"}};

    // A wrong record count in the table's counter entry.
    make(path("COUNT"), rows);
    {
        PhysicalFile* f = nullptr;
        ASSERT_EQ(PhysicalFile::open(path("COUNT.QBF"), open_mode::ReadWrite | open_mode::DenyNone, "", &f), 0);
        ASSERT_EQ(f->beginWriting(), 0);
        uint32_t table = 0;
        f->forEachFrom(Bytes(), PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
            // The counter entry is known by its nine-byte key with 0xF3 after the four bytes of
            // table number. Returning false ends the walk at the first one; table stays 0 if there
            // is none, which the assertion below catches.
            if (e.key.size() == 9 && uint8_t(e.key[4]) == 0xF3) {
                table = getBigEndian32(e.key.data());
                return false;
            }
            return true;
        });
        ASSERT_NE(table, 0u);
        const Bytes key = entry_keys::counterKey(table, 0xF3);
        // The entry is replaced by taking it out and putting one back under the same key, now
        // claiming 5 records where the table holds 3. Both numbers have to appear in the report.
        ASSERT_EQ(f->remove(key), 0);
        ASSERT_EQ(f->insert(Entry{key, entry_keys::counterPayload(5, 0)}), 0);
        ASSERT_EQ(f->endWriting(), 0);
        f->close();
    }
    std::string out;
    EXPECT_EQ(qbf({"check", path("COUNT")}, &out), 1);
    EXPECT_NE(out.find("5"), std::string::npos) << out;
    EXPECT_NE(out.find("3"), std::string::npos) << out;

    // A flipped byte inside a page, and a file cut short.
    make(path("FLIP"), rows);
    make(path("CUT"), rows);
    const uintmax_t size = fs::file_size(path("FLIP.QBF"));
    ASSERT_GT(size, 512u + 256u);
    {
        std::FILE* f = std::fopen(path("FLIP.QBF").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // The root page (its number at offset 28 of the header): one bit of
        // its entry count, so its entries no longer end where the page says.
        int32_t root = 0;
        ASSERT_EQ(std::fseek(f, 28, SEEK_SET), 0);
        ASSERT_EQ(std::fread(&root, 4, 1, f), 1u);
        // Pages of 256 bytes follow the 512-byte header, and the byte to change is the one at
        // offset 10 of the root page: for root 3 that is 512 + 768 + 10 = 1290.
        const long at = 512L + long(root) * 256 + 10;
        ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
        const int c = std::fgetc(f);
        // Reading moved the position on by one, and C also requires a seek between reading and
        // writing on the same stream.
        ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
        std::fputc(c ^ 0x01, f);
        std::fclose(f);
    }
    // What is left is the header and the first 100 bytes of the page area, less than one page.
    fs::resize_file(path("CUT.QBF"), 512 + 100);
    for (const char* damaged : {"FLIP", "CUT"}) {
        // Damage may be reported on either stream, so the two are joined; what counts is exit code
        // 1, some message and no ok line.
        std::string err;
        EXPECT_EQ(qbf({"check", path(damaged)}, &out, &err), 1) << damaged;
        EXPECT_FALSE((out + err).empty()) << damaged;
        EXPECT_EQ(out.find("ok:"), std::string::npos) << damaged << ": " << out;
    }

    make(path("SOUND"), rows);
    EXPECT_EQ(qbf({"check", path("SOUND")}, &out), 0) << out;
}

// A clerk who may only read the data file: the dump reads it with shared
// locks and ends instead of waiting for write locks it cannot take.
TEST_F(QbfTest, DumpOfAFileTheUserMayNotWriteEnds) {
    make(path("RO"), {{1, "One", "a"}, {2, "Two", "b"}});
    ASSERT_EQ(0, ::chmod(path("RO.QBF").c_str(), 0444));
    const std::string failed = norvala::test::asOrdinaryUser(
        [&]() -> std::string {
            std::string out, err;
            const int rc = qbf({"dump", path("RO")}, &out, &err);
            // The body reports by text instead of by assertions: an empty string means success,
            // and anything else shows up in the comparison below.
            if (rc != 0) return "dump ended with " + std::to_string(rc) + ": " + err;
            if (out != "T:NUM,T:NAME,T:MARK[1],T:MARK[2],T:NOTE\n1,One,1,2,a\n2,Two,2,4,b\n") return "dump gave " + out;
            return "";
        },
        30);
    EXPECT_EQ("", failed);
}

// --- check on a table whose INDEX is not rebuilt yet: entries of records at
// or past the key's rebuild point may be stale and are no damage.
namespace {

// NUM LONG @0, NAME STRING(8) @4; keys NUM_KEY (unique), BY_NAME (INDEX, DUP).
TableDef indexLayout() {
    TableDef d;
    d.recordSize = 12;
    FieldDef num;
    num.type = FieldType::Long;
    num.offset = 0;
    num.size = 4;
    num.label = "X:NUM";
    num.depth = 1;
    FieldDef name;
    name.type = FieldType::String;
    name.offset = 4;
    name.size = 8;
    name.elementLength = 8;
    name.label = "X:NAME";
    name.depth = 1;
    d.fields = {num, name};
    KeyDef numKey;
    numKey.label = "X:NUM_KEY";
    numKey.components = {{0, false}};
    KeyDef byName;
    byName.label = "X:BY_NAME";
    byName.attributes = key_attr::Index | key_attr::Dup;
    byName.components = {{1, false}};
    d.keys = {numKey, byName};
    completeDeclaredLayout(d);
    return d;
}

// An empty name leaves the field blank, which is enough when the buffer only has to carry the
// number to look up.
void row(FileObject& f, int32_t n, const char* name) {
    f.record.assign(12, ' ');
    std::memcpy(f.record.data(), &n, 4);
    std::memcpy(f.record.data() + 4, name, std::min<size_t>(8, std::strlen(name)));
}

}  // namespace

TEST(QbfCheck, CheckAcceptsStaleEntriesOfAnIndexAwaitingItsBuild) {
    norvala::testing::TempDir tmp("qbf_index");
    const fs::path dir = tmp.path();
    const std::string name = (dir / "IDX").string();
    {
        FileObject f;
        f.name = name;
        f.attributes = file_attr::Create;
        f.layout = indexLayout();
        driverCall(op::CREATE, f);
        ASSERT_EQ(f.error(), 0);
        CallArgs open;
        open.value = 0x42;
        driverCall(op::OPEN, f, open);
        ASSERT_EQ(f.error(), 0);
        const char* names[] = {"cat", "amy", "bob"};
        for (int i = 0; i < 3; ++i) {
            row(f, i + 1, names[i]);
            driverCall(op::ADD, f);
            ASSERT_EQ(f.error(), 0);
        }
        CallArgs byName;
        // The driver counts keys from 1 here, so 2 is BY_NAME and 1, used below, is NUM_KEY.
        byName.key = 2;
        driverCall(op::BUILDkey, f, byName);
        ASSERT_EQ(f.error(), 0);
        // The INDEX is not kept up to date: a change and a delete leave
        // its entries for the next BUILD.
        row(f, 1, "");
        CallArgs first;
        first.key = 1;
        driverCall(op::GETfilekey, f, first);
        ASSERT_EQ(f.error(), 0);
        // All eight bytes are written, so nothing of the old name cat is left behind.
        std::memcpy(f.record.data() + 4, "zed     ", 8);
        driverCall(op::PUT, f);
        ASSERT_EQ(f.error(), 0);
        row(f, 2, "");
        driverCall(op::GETfilekey, f, first);
        ASSERT_EQ(f.error(), 0);
        driverCall(op::DELETE, f);
        ASSERT_EQ(f.error(), 0);
        driverCall(op::CLOSE, f);
    }
    std::ostringstream out, err;
    // The index still lists cat for record 1 and amy for record 2, though the first is now zed and
    // the second is gone; check must accept that.
    EXPECT_EQ(norvala::qbf::run({"check", name}, out, err), 0) << out.str() << err.str();

    // Once built, the index is complete again and the check still passes.
    EXPECT_EQ(norvala::qbf::run({"build", name}, out, err), 0) << err.str();
    std::ostringstream out2, err2;
    EXPECT_EQ(norvala::qbf::run({"check", name}, out2, err2), 0) << out2.str() << err2.str();
    {
        FileObject f;
        f.name = name;
        CallArgs open;
        open.value = 0x42;
        driverCall(op::OPEN, f, open);
        ASSERT_EQ(f.error(), 0);
        CallArgs byName;
        byName.key = 2;
        EXPECT_EQ(driverCall(op::RECORDSkey, f, byName), 2);
        driverCall(op::SETkey, f, byName);
        std::vector<int32_t> order;
        // The first NEXT after SETkey reads the start of the key order, and the error set past the
        // last record ends the loop.
        for (driverCall(op::NEXT, f); f.error() == 0; driverCall(op::NEXT, f)) {
            int32_t n = 0;
            std::memcpy(&n, f.record.data(), 4);
            order.push_back(n);
        }
        EXPECT_EQ(order, (std::vector<int32_t>{3, 1}));  // bob, zed
        driverCall(op::CLOSE, f);
    }
}
