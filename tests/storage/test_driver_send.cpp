// SEND commands, properties, the trace log and sticky internal errors,
// through the entry point.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "storage/collation.h"
#include "storage/driver_registration.h"
#include "storage/fault_file.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

// The command goes in through the file object's strings and the answer comes back the same way.
// The error code stays in the file object, so a test can check it after looking at the answer.
std::string send(FileObject& f, const std::string& command) {
    f.pushString(command);
    driverCall(op::SEND, f);
    return f.popString();
}

// The index travels in the value argument. It picks the field for field properties, and a negative
// index is accepted too: -1 reaches CAR:NOTE in the property test below.
std::string getProperty(FileObject& f, int property, int64_t index = 0) {
    CallArgs a;
    a.property = property;
    a.value = index;
    driverCall(op::GET_PROPERTY, f, a);
    return f.popString();
}

// Works like getProperty but goes through the key entry point, so the key must be passed along
// with the property number.
std::string keyProperty(FileObject& f, int key, int property, int64_t index = 0) {
    CallArgs a;
    a.key = key;
    a.property = property;
    a.value = index;
    driverCall(op::GETPROPERTYkey, f, a);
    return f.popString();
}

// The new value is passed as a string and the index as an argument. It returns the error code,
// since a set has no answer to read.
int setProperty(FileObject& f, int property, const std::string& value, int64_t index = 0) {
    CallArgs a;
    a.property = property;
    a.value = index;
    f.pushString(value);
    driverCall(op::SET_PROPERTY, f, a);
    return f.error();
}

// A file that cannot be opened gives an empty string and no failure. Checks that some text is
// absent therefore need a check beside them that other text is present, or a missing log would
// pass them.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Points the settings folder at a temporary one for the test's life.
class SettingsScope {
public:
    // The old value is copied before setenv replaces it. The norvala folder has to exist before
    // write can create the settings file in it.
    explicit SettingsScope(const fs::path& dir) {
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved_ = x, had_ = true;
        fs::create_directories(dir / "norvala");
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ini_ = dir / "norvala" / "quillbay.ini";
    }
    // Runs also when an ASSERT leaves the test early, so later tests get the old environment back.
    ~SettingsScope() {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    void write(const std::string& text) { std::ofstream(ini_) << text; }

private:
    fs::path ini_;
    std::string saved_;
    bool had_ = false;
};

// The current folder belongs to the whole process, so it is put back at the end of the scope, also
// when an ASSERT returns early.
class CwdScope {
public:
    // The initialiser stores the old folder before the body changes to the new one.
    explicit CwdScope(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~CwdScope() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

}  // namespace

TEST_F(DriverTest, SendNextTableName) {
    FileObject& a = created(path("AB\\!A"));
    FileObject& b = created(path("AB\\!B"));
    // An empty name asks for the first table, a name asks for the one after it, and the last name
    // gives an empty answer. Repeating the question with each answer walks through A and B and
    // then stops.
    EXPECT_EQ(send(a, "PNM="), "A");
    EXPECT_EQ(send(a, "PNM=A"), "B");
    EXPECT_EQ(send(b, "PNM=a"), "B");  // table names are upper-cased
    EXPECT_EQ(send(a, "PNM=B"), "");
    FileObject& closed = file(path("AB\\!A"));
    EXPECT_EQ(send(closed, "PNM="), "");  // table open only
    EXPECT_EQ(send(a, "HELLO"), "");
}

TEST_F(DriverTest, SendFlagsAndTcf) {
    FileObject& f = created(path("T"));
    EXPECT_EQ(send(f, "FLAGS"), "0");
    // An assignment answers with the value before it, hence "0" here and "12" on the next plain
    // FLAGS.
    EXPECT_EQ(send(f, "flags=12"), "0");
    EXPECT_EQ(send(f, "FLAGS"), "12");
    // Text that is not a number leaves the value alone: it is still 12 after the table is closed
    // and opened again, which also shows that the flags are stored with the table.
    EXPECT_EQ(send(f, "FLAGS=junk"), "12");
    call(f, op::CLOSE);
    EXPECT_EQ(send(f, "FLAGS"), "");
    FileObject& g = opened(path("T"));
    EXPECT_EQ(send(g, "FLAGS"), "12");

    EXPECT_EQ(send(g, "TCF"), "");
    EXPECT_EQ(send(g, "TCF=" + path("all.tcf")), "");
    EXPECT_EQ(send(g, "TCF"), path("all.tcf"));
    // Clearing the path answers with the old path, as an assignment of FLAGS does. The plain TCF
    // after it shows that the path is gone.
    EXPECT_EQ(send(g, "TCF="), path("all.tcf"));
    EXPECT_EQ(send(g, "TCF"), "");
}

TEST_F(DriverTest, SendRegisterGivesTheRegistrationRecord) {
    FileObject& f = file(path("T"));
    std::string address = send(f, "REGISTER");
    // The answer is the address of the registration record, written as a decimal number. It must
    // be the same record that driverRegistration() returns, and the same for each file object.
    EXPECT_EQ(address, std::to_string(reinterpret_cast<uintptr_t>(&driverRegistration())));
    EXPECT_EQ(f.handle(), nullptr);  // not open: the handle is dropped
    const DriverRegistration& r = driverRegistration();
    EXPECT_EQ(r.name, "QUILLBAY");
    EXPECT_EQ(r.description, "Quillbay (QBF)");
    EXPECT_EQ(r.entry, &driverCall);
    EXPECT_TRUE(r.supports(op::ADD));
    EXPECT_TRUE(r.supports(op::GETPROPERTYkey));
    EXPECT_FALSE(r.supports(35));
    EXPECT_FALSE(r.supports(op::CLEAR));
    EXPECT_EQ(r.maxRecordSize, 15000u);
    EXPECT_EQ(r.maxMemoSize, 64000u);
    FileObject& g = created(path("T"));
    EXPECT_EQ(send(g, "REGISTER"), address);
    // On an open table REGISTER must leave the handle in place, unlike the closed case above.
    EXPECT_NE(g.handle(), nullptr);
}

TEST_F(DriverTest, FullBuildRebuildsFromTheFirstRecordOnce) {
    // Created under the plain Latin settings: Cyrillic letters are not paired.
    const CollationBlock saved = currentCollation();
    // The collation is shared by the whole program, so the old one is saved above and put back at
    // the end. The table has to be created after this switch for its key to be built under the
    // Latin order.
    setCurrentCollation(latinCollation());
    FileObject& f = created(path("T"));
    add(f, 1, "\xE8\xE2\xE0\xED\xEE\xE2");  // lower-case Cyrillic name
    // Looks up the capitals through the name key and returns the error code: 0 means the key
    // treats both cases as equal, RecordNotFound that it does not.
    auto findUpper = [&] {
        set(f, 0, "\xC8\xC2\xC0\xCD\xCE\xC2");  // the same in capitals
        call(f, op::GETfilekey, key(kNameKey));
        return f.error();
    };
    EXPECT_EQ(findUpper(), err::RecordNotFound);
    // Changing the current collation does not touch a key already built, so the lookup keeps
    // failing until a real rebuild.
    setCurrentCollation(installationCollation());
    call(f, op::BUILDfile);  // the key is complete: nothing to do
    EXPECT_EQ(findUpper(), err::RecordNotFound);

    EXPECT_EQ(send(f, "FULLBUILD"), "OFF");
    // The assignment answers with the state before it, so "OFF" is right here and the next
    // question shows "ON".
    EXPECT_EQ(send(f, "FULLBUILD=on"), "OFF");
    EXPECT_EQ(send(f, "FULLBUILD"), "ON");
    // With the switch on, the key is built anew under the installation's collation, and the
    // capitals now find the lower-case record.
    call(f, op::BUILDfile);
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(send(f, "FULLBUILD"), "OFF");  // each BUILD switches it off
    EXPECT_EQ(findUpper(), 0);
    // A second BUILD starts at the rebuild point: the stored block stays.
    setCurrentCollation(latinCollation());
    call(f, op::BUILDfile);
    // The lookup still succeeds although the current collation is Latin again, so this BUILD did
    // not rebuild the key.
    EXPECT_EQ(findUpper(), 0);
    setCurrentCollation(saved);
}

TEST_F(DriverTest, TableKeyAndFieldProperties) {
    FileObject& f = created(path("T"));
    const std::pair<int, const char*> table[] = {
        {29453, "QUILLBAY"}, {29455, "3"}, {29456, "0"}, {29457, "1"}, {29458, "3"},
        {29459, ""},         {31942, "1"}, {29464, "1"}, {29465, ""},  {31893, ""},
    };
    for (auto [p, v] : table) EXPECT_EQ(getProperty(f, p), v) << p;
    EXPECT_EQ(keyProperty(f, kNameKey, 29463), "CAR:NAME_KEY");
    EXPECT_EQ(keyProperty(f, kNameKey, 29466), "1");
    EXPECT_EQ(keyProperty(f, kNameKey, 29467), "1");
    // The same property can differ by key: 29467 gives "1" for the name key, but empty text and
    // not "0" for the number key.
    EXPECT_EQ(keyProperty(f, kNumKey, 29467), "");
    EXPECT_EQ(keyProperty(f, kNameKey, 29469), "1");
    EXPECT_EQ(keyProperty(f, kNumKey, 29470), "1");
    EXPECT_EQ(keyProperty(f, kNameKey, 29471, 1), "2");
    EXPECT_EQ(keyProperty(f, kNameKey, 29472, 1), "1");
    EXPECT_EQ(keyProperty(f, kNameKey, 31745), "KEY");
    EXPECT_EQ(getProperty(f, 29463, 2), "CAR:NAME");
    EXPECT_EQ(getProperty(f, 31745, 2), "STRING");
    EXPECT_EQ(getProperty(f, 31929, 2), "20");
    EXPECT_EQ(getProperty(f, 29475, 2), "0");
    EXPECT_EQ(getProperty(f, 29463, -1), "CAR:NOTE");
    EXPECT_EQ(getProperty(f, 31929, -1), "100");
    EXPECT_EQ(setProperty(f, 29460, "/ALLOWDETAILS"), 0);
    EXPECT_EQ(getProperty(f, 29460), "/ALLOWDETAILS");
    // Joining the platform's transaction needs an open table.
    call(f, op::CLOSE);
    EXPECT_EQ(setProperty(f, 29441, "5"), err::FileNotOpen);
    // A name set by property replaces the declaration, also for the handle
    // built after CLOSE.
    FileObject& other = created(path("OTHER"));
    // T is empty and OTHER holds one record, so a count of 1 below proves that the file opened is
    // OTHER.
    add(other, 1, "in other");
    call(other, op::CLOSE);
    EXPECT_EQ(setProperty(f, 29462, path("OTHER")), 0);
    call(f, op::OPEN, num(0x42));
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(call(f, op::RECORDSfile), 1);
    // The second round of CLOSE and OPEN checks that the name set by property outlives the first
    // handle.
    call(f, op::CLOSE);
    call(f, op::OPEN, num(0x42));
    EXPECT_EQ(call(f, op::RECORDSfile), 1);
    EXPECT_EQ(getProperty(f, 29462), path("OTHER"));
}

TEST_F(DriverTest, ProfileWithoutTraceFileWritesQuillbayLogInTheCurrentFolder) {
    // The settings and the current folder must be in place before the table is created, because
    // the log is expected to hold the CREATE call and to land in this folder.
    SettingsScope settings(dir_ / "config");
    settings.write("[RTQUILLBAY]\nProfile=1\n");
    CwdScope cwd(dir_);
    FileObject& f = created(path("T"));
    add(f, 1, "one");
    // No record has this pointer, so the call puts an error line into the log.
    call(f, op::GETfileptr, ptr(999999));
    call(f, op::CLOSE);
    std::string log = readFile(dir_ / "QUILLBAY.LOG");
    EXPECT_NE(log.find("CREATE(" + path("T")), std::string::npos) << log;
    EXPECT_NE(log.find("OPEN("), std::string::npos);
    EXPECT_NE(log.find("ADD("), std::string::npos);
    EXPECT_NE(log.find("Error: Record Not Found Time Taken: "), std::string::npos);
    EXPECT_EQ(log.find("FILE,DRIVER"), std::string::npos);  // no details asked
    // Every line ends with the time taken.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find(" secs"), std::string::npos) << line;
}

TEST_F(DriverTest, EncryptedTableDetailsNeedAllowDetailsAndNeverShowTheOwner) {
    SettingsScope settings(dir_ / "config");
    const fs::path logA = dir_ / "a.log", logB = dir_ / "b.log";
    const std::string secret = "Sesame-4711";
    // Both rounds create the same encrypted table with details switched on in the settings. Only
    // the driver options and the log file differ, so any difference between the logs comes from
    // /ALLOWDETAILS.
    for (const auto& [log, options] : {std::pair{logA, std::string()}, std::pair{logB, std::string("/ALLOWDETAILS")}}) {
        settings.write("[RTQUILLBAY]\nProfile=1\nDetails=1\nTraceFile=" + log.string() + "\n");
        FileObject& f = file(path("SECRET"), file_attr::Create | file_attr::Encrypt);
        f.owner = secret;
        f.driverOptions = options;
        call(f, op::CREATE);
        call(f, op::OPEN, num(0x42));
        ASSERT_EQ(f.error(), 0);
        add(f, 1, "hidden name");
        call(f, op::CLOSE);
    }
    std::string a = readFile(logA), b = readFile(logB);
    // Shows that the first log was really written, which the searches for absent text below depend
    // on.
    EXPECT_NE(a.find("ADD("), std::string::npos);
    EXPECT_EQ(a.find("FILE,DRIVER"), std::string::npos);
    EXPECT_EQ(a.find("hidden name"), std::string::npos);
    // Six stars stand in for an owner of eleven characters, so not even its length shows in the
    // log.
    EXPECT_NE(b.find("FILE,DRIVER('QUILLBAY','/ALLOWDETAILS'),OWNER(******)"), std::string::npos) << b;
    EXPECT_NE(b.find("CAR:NAME=hidden name"), std::string::npos);
    EXPECT_EQ(a.find(secret), std::string::npos);
    EXPECT_EQ(b.find(secret), std::string::npos);
}

TEST_F(DriverTest, TraceProperties) {
    FileObject& f = created(path("T"));
    EXPECT_EQ(getProperty(f, 29443), "");
    // Setting a path starts the trace for this table and setting an empty one stops it. Property
    // 29442 writes its text to the log as a line of its own.
    setProperty(f, 29443, path("p.log"));
    EXPECT_EQ(getProperty(f, 29443), path("p.log"));
    setProperty(f, 29442, "a remark");
    call(f, op::RECORDSfile);
    setProperty(f, 29443, "");
    call(f, op::RECORDSfile);
    std::string log = readFile(path("p.log"));
    EXPECT_NE(log.find("a remark\n"), std::string::npos);
    EXPECT_NE(log.find("RECORDSfile("), std::string::npos);
    // The second search starts one character past the first hit. Finding nothing there means that
    // only the call made while the trace was on was logged.
    EXPECT_EQ(log.find("RECORDSfile(", log.find("RECORDSfile(") + 1), std::string::npos);  // off again
}

TEST_F(DriverTest, SendFlagsReportsAChangeItCouldNotMake) {
    FaultFileSystem ffs;
    // The driver keeps using this object until it is reset, so the reset at the end must come
    // before ffs goes out of scope.
    setDriverFileSystem(&ffs);
    {
        FileObject& f = file("/data/F");
        call(f, op::CREATE);
        call(f, op::OPEN, num(0x42));
        add(f, 1, "one");
        EXPECT_EQ(send(f, "FLAGS=3"), "0");
        EXPECT_EQ(f.error(), 0);
        call(f, op::CLOSE);

        // Opened for reading only: the value cannot be stored.
        FileObject& r = file("/data/F");
        call(r, op::OPEN, num(access_mode::ReadOnly | access_mode::DenyNone));
        ASSERT_EQ(r.error(), 0);
        // A failed assignment still answers with the old value, so the error code is the only sign
        // that 9 was not stored.
        EXPECT_EQ(send(r, "FLAGS=9"), "3") << "the value before";
        EXPECT_EQ(r.error(), err::AccessDenied);
        EXPECT_EQ(send(r, "FLAGS"), "3");
        // The refused write is an ordinary error: the next SEND works and clears it, unlike the
        // internal errors in the test below.
        EXPECT_EQ(r.error(), 0);
        call(r, op::CLOSE);

        // The page that holds the value cannot be read.
        FileObject& w = file("/data/F");
        call(w, op::OPEN, num(0x42));
        ASSERT_EQ(w.error(), 0);
        FaultFileSystem::ReadFault rf;
        rf.path = "/data/F.QBF";
        // The fault is added only after OPEN has succeeded, so it is the SEND that runs into it.
        ffs.addReadFault(rf);
        send(w, "FLAGS=9");
        EXPECT_EQ(w.error(), err::FileSystemError);
        // Cleared before CLOSE and the new OPEN, so that these work on a healthy file again.
        ffs.clearFaults();
        call(w, op::CLOSE);
        FileObject& again = file("/data/F");
        call(again, op::OPEN, num(0x42));
        // A new file object still reads 3, so neither failed attempt at 9 reached the file.
        EXPECT_EQ(send(again, "FLAGS"), "3");
        call(again, op::CLOSE);
    }
    // The file objects go first, while the file system they were opened on is still the driver's
    // current one and still exists.
    files_.clear();
    setDriverFileSystem(nullptr);
}

TEST_F(DriverTest, InternalErrorsAreStickyUntilClose) {
    FaultFileSystem ffs;
    setDriverFileSystem(&ffs);
    {
        FileObject& f = file("/data/T");
        call(f, op::CREATE);
        call(f, op::OPEN, num(0x42));
        ASSERT_EQ(f.error(), 0);
        uint32_t rec = add(f, 1, "one");
        FaultFileSystem::ReadFault rf;
        rf.path = "/data/T.QBF";
        ffs.addReadFault(rf);
        call(f, op::GETfileptr, ptr(rec));
        EXPECT_EQ(f.error(), err::FileSystemError);
        // Kept for the loop below, where each refused call must report this first code and not one
        // of its own.
        const std::string code = f.fileErrorCode();
        EXPECT_FALSE(code.empty());
        EXPECT_EQ(f.fileErrorMessage(), "Possible data corruption in file");
        // With the faults gone, the errors that follow can only come from the state the driver
        // remembers, not from a new failed read.
        ffs.clearFaults();
        for (int op : {op::GETfileptr, op::NEXT, op::ADD, op::RECORDSfile, op::SEND, op::SET_PROPERTY, op::LOCKfile,
                       op::BOF}) {
            // SEND and SET_PROPERTY take a string, so one is supplied for each operation in the
            // loop.
            f.pushString("");
            call(f, op, ptr(rec));
            EXPECT_EQ(f.error(), err::FileSystemError) << op;
            EXPECT_EQ(f.fileErrorCode(), code) << op;
        }
        // NAME is exempt from the sticky error: it answers and reports 0 while the table is still
        // in the failed state.
        call(f, op::NAME);
        EXPECT_EQ(f.error(), 0);
        EXPECT_EQ(f.popString(), "/data/T.QBF");
        // CLOSE ends the sticky state. After a new OPEN the pointer that failed before reads the
        // record normally.
        call(f, op::CLOSE);
        EXPECT_EQ(f.error(), 0);
        call(f, op::OPEN, num(0x42));
        ASSERT_EQ(f.error(), 0);
        call(f, op::GETfileptr, ptr(rec));
        EXPECT_EQ(f.error(), 0);
        EXPECT_EQ(nameOf(f), "one");
        call(f, op::CLOSE);
    }
    // The file objects must be gone before the driver drops the file system they were opened on.
    files_.clear();
    setDriverFileSystem(nullptr);
}
