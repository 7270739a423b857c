// Trace lines, declarations with details, and the trace file itself.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/driver_fields.h"
#include "storage/file.h"
#include "storage/trace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

// Sets the six attributes that the samples share and leaves the other members as FieldDef
// initialises them. Callers therefore set elementLength, places and elementSize afterwards, where
// a string or decimal needs them.
FieldDef field(FieldType t, uint16_t off, const char* name, const char* label, uint16_t elems,
               uint16_t size) {
    FieldDef f;
    f.type = t;
    f.offset = off;
    f.name = name;
    f.label = label;
    f.elements = elems;
    f.size = size;
    return f;
}

TableDef sampleDef() {
    TableDef d;
    // 21 bytes: NUM at 0 to 3, FAM at 4 to 13, DAT at 14 to 17, SAL at 18 to 20. The offsets below
    // and the hand-built image in RecordAndKeyValues depend on this layout.
    d.recordSize = 4 + 10 + 4 + 3;
    FieldDef num = field(FieldType::Long, 0, "NUM", "CAR:NUM", 1, 4);
    FieldDef fam = field(FieldType::String, 4, "FAM", "CAR:FAM", 1, 10);
    fam.elementLength = 10;
    FieldDef date = field(FieldType::Date, 14, "DAT", "CAR:DAT", 1, 4);
    FieldDef sal = field(FieldType::Decimal, 18, "SAL", "CAR:SAL", 1, 3);
    // With two places the digits 01234 read as 12.34.
    sal.places = 2;
    sal.elementSize = 3;
    d.fields = {num, fam, date, sal};
    KeyDef k;
    k.name = "NUMKEY";
    k.label = "CAR:NUM_KEY";
    // Each component is an index into d.fields and a flag for descending order: {1, true} comes
    // out as -CAR:FAM. Reordering the fields would change what the key covers.
    k.components = {{0, false}, {1, true}};
    k.attributes = key_attr::Dup | key_attr::NoCase;
    d.keys = {k};
    MemoDef m;
    m.name = "NOTE";
    m.label = "CAR:NOTE";
    m.size = 200;
    d.memos = {m};
    return d;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(TraceLine, HeadIsPaddedTo18) {
    // The head has 8 characters, so 10 blanks follow. An empty key name leaves out the whole key
    // part, brackets included.
    EXPECT_EQ(traceLineHead("ADD", "A", "", 0, 7), "ADD(A 7)          ");
    // This head has 34 characters, already past 18, and still gets one blank to keep it apart from
    // what follows.
    EXPECT_EQ(traceLineHead("GETfilekey", "CARDS.QBF", "NUMKEY", 1, 42),
              "GETfilekey(CARDS.QBF,NUMKEY[1] 42) ");
}

TEST(TraceLine, ErrorsAndTime) {
    // The last argument is in microseconds and is shown with two decimals: 1234567 gives 1.23.
    // Error code 0 adds no error part.
    EXPECT_EQ(traceLine("NEXT", "T", "", 0, 1, 0, "", 1234567),
              "NEXT(T 1)         Time Taken: 1.23 secs\n");
    EXPECT_EQ(traceLine("GETfileptr", "T", "", 0, 1, 35, "", 0),
              "GETfileptr(T 1)   Error: Record Not Found Time Taken: 0.00 secs\n");
    // Code 90 comes with its own text, which is printed after "File Error:"; code 35 above has an
    // empty text and gets a standard message.
    EXPECT_EQ(traceLine("PUT", "T", "", 0, 1, 90, "Possible data corruption in file", 50000),
              "PUT(T 1)          File Error: Possible data corruption in file Time Taken: 0.05 secs\n");
}

TEST(TraceDetails, DeclarationNeverShowsTheOwner) {
    TraceDeclaration d;
    d.options = "/ALLOWDETAILS";
    d.ownerSet = true;
    d.fullName = "CARDS.QBF";
    d.encrypt = true;
    d.create = true;
    auto lines = traceDeclarationLines(d, sampleDef());
    // An ASSERT, as the lines are indexed below and a shorter list must end the test first.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "FILE,DRIVER('QUILLBAY','/ALLOWDETAILS'),OWNER(******),NAME('CARDS.QBF'),CREATE,ENCRYPT");
    EXPECT_EQ(lines[1], "KEY(+CAR:NUM,-CAR:FAM),DUP,NOCASE,NAME(NUMKEY)");
    EXPECT_EQ(lines[2], "MEMO(200),NAME(NOTE)");
    EXPECT_EQ(lines[3], "RECORD");
    EXPECT_EQ(lines.back(), "END");
    // Without options the driver's second argument goes together with its comma, and without an
    // owner the whole OWNER attribute goes.
    d.options.clear();
    d.ownerSet = false;
    EXPECT_EQ(traceDeclarationLines(d, sampleDef())[0],
              "FILE,DRIVER('QUILLBAY'),NAME('CARDS.QBF'),CREATE,ENCRYPT");
}

TEST(TraceDetails, RecordAndKeyValues) {
    TableDef def = sampleDef();
    uint8_t rec[21];
    int32_t n = -17;
    std::memcpy(rec, &n, 4);
    std::memcpy(rec + 4, "Ivanov    ", 10);
    // Day, month, then the year with its low byte first: 0x07E6 is 2022.
    rec[14] = 5, rec[15] = 3, rec[16] = 0xE6, rec[17] = 0x07;  // 05.03.2022
    // Packed digits, two to a byte: the leading half-byte F marks a negative value, and 0 1 2 3 4
    // follow.
    rec[18] = 0xF0, rec[19] = 0x12, rec[20] = 0x34;            // -12.34
    auto lines = traceRecordLines(def, rec, sizeof rec, {"hello"});
    // Memos come before the fields, which follow in record order. The blanks that pad FAM to its
    // 10 bytes are not shown.
    EXPECT_EQ(lines, (std::vector<std::string>{"CAR:NOTE=hello", "CAR:NUM=-17", "CAR:FAM=Ivanov",
                                                "CAR:DAT=05.03.2022", "CAR:SAL=-12.34"}));
    EXPECT_EQ(traceKeyLines(def, def.keys[0], rec, sizeof rec),
              (std::vector<std::string>{"CAR:NUM=-17", "CAR:FAM=Ivanov"}));
    // A short image reads nothing beyond its end.
    EXPECT_EQ(fieldElementText(def.fields[3], rec, 19, 0), "");
}

TEST(TraceDetails, ArraysGiveOneColumnPerElement) {
    TableDef d;
    FieldDef a = field(FieldType::Byte, 0, "B", "X:B", 3, 3);
    // The group lies over the same three bytes as the array. It gives no column of its own, or the
    // values would appear twice.
    FieldDef g = field(FieldType::Group, 0, "G", "X:G", 1, 3);
    d.fields = {g, a};
    d.recordSize = 3;
    uint8_t rec[3] = {1, 2, 3};
    EXPECT_EQ(fieldColumnNames(d), (std::vector<std::string>{"X:B[1]", "X:B[2]", "X:B[3]"}));
    EXPECT_EQ(fieldColumnValues(d, rec, 3), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(TraceState, EncryptedTableNeedsAllowDetails) {
    TraceSettings s;
    s.profile = true;
    s.details = true;
    Trace t;
    t.configure(s, /*encrypted=*/true, "");
    EXPECT_TRUE(t.on());
    EXPECT_FALSE(t.detailsAllowed());
    // The option is matched without regard to case: lower case here, upper case below.
    t.configure(s, true, "/allowdetails");
    EXPECT_TRUE(t.detailsAllowed());
    t.configure(s, false, "");
    EXPECT_TRUE(t.detailsAllowed());
    // With details switched off in the settings, the option alone does not bring them back.
    s.details = false;
    t.configure(s, false, "/ALLOWDETAILS");
    EXPECT_FALSE(t.detailsAllowed());
}

TEST(TraceState, AppendsToTheFileAndSkipsUnwritable) {
    norvala::testing::TempDir tmp("trace");
    const fs::path dir = tmp.path();
    Trace t;
    // Taking the flag also clears it, so a new Trace reports the declaration as due just once.
    EXPECT_TRUE(t.takeDeclarationDue());
    EXPECT_FALSE(t.takeDeclarationDue());
    t.append("not traced\n");  // off: nothing written
    // A file name is enough to switch tracing on, without configure; the empty name below switches
    // it off again.
    t.setFile((dir / "t.log").string());
    ASSERT_TRUE(t.on());
    t.append("one\n");
    // appendLines ends each line itself, while append writes its text as given, so its callers
    // supply the newline.
    t.appendLines({"two", "three"});
    EXPECT_EQ(readAll(dir / "t.log"), "one\ntwo\nthree\n");
    t.setFile((dir / "missing" / "t.log").string());
    t.append("lost\n");  // cannot be created: skipped without error
    EXPECT_FALSE(fs::exists(dir / "missing"));
    t.setFile("");
    EXPECT_FALSE(t.on());
}

// Another process's line lands between the trace's look at the file's end
// and its write: the file layer below the trace puts it there.
class IntrudingFileSystem final : public FileSystem {
public:
    explicit IntrudingFileSystem(std::string other) : other_(std::move(other)) {}
    std::unique_ptr<File> open(const std::string& path, OpenMode mode, int* error) override {
        auto inner = posixFileSystem().open(path, mode, error);
        // A failed open is passed on as null, with the error left as the real file system set it.
        if (!inner) return nullptr;
        return std::make_unique<Intruding>(std::move(inner), path, other_);
    }
    int remove(const std::string& p) override { return posixFileSystem().remove(p); }
    int rename(const std::string& a, const std::string& b) override { return posixFileSystem().rename(a, b); }
    bool exists(const std::string& p) override { return posixFileSystem().exists(p); }
    int syncDirectory(const std::string& p) override { return posixFileSystem().syncDirectory(p); }

private:
    class Intruding final : public File {
    public:
        Intruding(std::unique_ptr<File> inner, std::string path, std::string other)
            : inner_(std::move(inner)), path_(std::move(path)), other_(std::move(other)) {}
        int read(uint64_t off, void* buf, size_t len, size_t* got) override { return inner_->read(off, buf, len, got); }
        int write(uint64_t off, const void* buf, size_t len) override {
            // The temporary stream is flushed and closed at the end of this statement, so the
            // other line is in the file before the inner write starts. It takes no lock, so the
            // trace's own locking cannot hold it back.
            std::ofstream(path_, std::ios::binary | std::ios::app) << other_;
            // The offset was chosen before the file grew and is passed on unchanged. The test
            // holds only if the bytes still land at the real end.
            return inner_->write(off, buf, len);
        }
        int size(uint64_t* out) override { return inner_->size(out); }
        int truncate(uint64_t len) override { return inner_->truncate(len); }
        int sync() override { return inner_->sync(); }
        bool lock(uint64_t off, uint64_t len, bool ex) override { return inner_->lock(off, len, ex); }
        void unlock(uint64_t off, uint64_t len) override { inner_->unlock(off, len); }

    private:
        std::unique_ptr<File> inner_;
        std::string path_, other_;
    };
    std::string other_;
};

TEST(TraceState, LineOfAnotherProcessIsNeverOverwritten) {
    fs::path dir = fs::temp_directory_path() / ("qb-trace-race-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    IntrudingFileSystem intruder("THEIRS(x 2)      Time Taken: 0.00 secs\n");
    Trace t;
    // Set before setFile, so that the log is opened through the intruder. The Trace keeps a
    // pointer, and the intruder is declared first so that it outlives it.
    t.setFileSystem(&intruder);
    t.setFile((dir / "t.log").string());
    t.append("MINE(y 1)         Time Taken: 0.00 secs\n");
    t.append("MINE(y 1)         Time Taken: 0.01 secs\n");
    // One foreign line per append, each ahead of the trace's own: this also shows that an append
    // reaches the file in a single write.
    EXPECT_EQ(readAll(dir / "t.log"),
              "THEIRS(x 2)      Time Taken: 0.00 secs\n"
              "MINE(y 1)         Time Taken: 0.00 secs\n"
              "THEIRS(x 2)      Time Taken: 0.00 secs\n"
              "MINE(y 1)         Time Taken: 0.01 secs\n");
    fs::remove_all(dir);
}

// Two processes tracing into one file at once: every line of both arrives
// whole.
TEST(TraceState, TwoProcessesTracingIntoOneFileKeepEveryLine) {
    fs::path dir = fs::temp_directory_path() / ("qb-trace-two-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string log = (dir / "t.log").string();
    constexpr int kLines = 2000;
    auto tracer = [&](char who) {
        // who is captured by value, since it is a parameter that ends when tracer returns. log is
        // captured by reference and lives until both children have been waited for.
        return [&, who]() -> std::string {
            Trace t;
            t.setFile(log);
            for (int i = 0; i < kLines; ++i)
                t.append(std::string(1, who) + "(" + std::to_string(i) + ")     Time Taken: 0.00 secs\n");
            return "";
        };
    };
    // Both children are created before the first wait, so that their writes can overlap.
    norvala::test::Child a(tracer('A'));
    norvala::test::Child b(tracer('B'));
    EXPECT_EQ("", a.wait());
    EXPECT_EQ("", b.wait());
    std::istringstream in(readAll(log));
    std::string line;
    int count[2] = {0, 0};
    while (std::getline(in, line)) {
        // Checked first, because the first letter becomes an index into count and the number is
        // read from the third character on.
        ASSERT_TRUE(line.size() > 2 && (line[0] == 'A' || line[0] == 'B')) << "a broken line: " << line;
        ASSERT_TRUE(line.ends_with(")     Time Taken: 0.00 secs")) << "a broken line: " << line;
        // For "A(17)     Time..." the text from position 2 starts with "17)", and stoi stops at
        // the bracket.
        const int n = std::stoi(line.substr(2));
        // count holds the next number expected from that process, so a lost, repeated or swapped
        // line shows up here.
        EXPECT_EQ(n, count[line[0] - 'A']++) << "lines of one process in their order";
    }
    // Lines missing from the end break no order; only the totals reveal them.
    EXPECT_EQ(count[0], kLines);
    EXPECT_EQ(count[1], kLines);
    fs::remove_all(dir);
}
