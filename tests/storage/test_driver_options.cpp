// Error texts, the driver options string, SEND command recognition and the
// trace settings of the engine's settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "storage/error_text.h"
#include "storage/errors.h"
#include "storage/options.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

TEST(ErrorText, DriverCodesHaveTheirTexts) {
    const std::pair<int, const char*> cases[] = {
        {2, "File Not Found"},          {5, "Access Denied"},
        {32, "File Is Already Locked"}, {33, "Record Not Available"},
        {35, "Record Not Found"},       {40, "Creates Duplicate Key"},
        {43, "Record Is Already Held"}, {47, "Invalid Record Declaration"},
        {80, "Unsupported File Driver Function"},
        {89, "Record Changed By Another Station"},
        {90, "File System Error"},      {93, "BUILD Cancelled"},
    };
    // Streaming the code into the check names the failing row, since the loop would otherwise
    // report the same source line for each pair.
    for (auto [code, text] : cases) {
        EXPECT_EQ(errorText(code), text) << code;
        EXPECT_TRUE(isDriverError(code));
    }
    EXPECT_FALSE(isDriverError(0));
    // A number with no known text falls back to "Error " plus the number, so 123456 gives "Error
    // 123456".
    EXPECT_EQ(errorText(123456), "Error 123456");
    // An operating-system code the driver passes on gets the system's text.
    EXPECT_FALSE(errorText(ENOSPC).empty());
    // The system's wording differs between platforms, so the test only demands that it is not the
    // numeric fallback.
    EXPECT_NE(errorText(ENOSPC), "Error " + std::to_string(ENOSPC));
}

TEST(ErrorText, InternalCodesAndMessage) {
    EXPECT_TRUE(isInternalError(ierr::TooManyControlFiles));
    EXPECT_STREQ(internalErrorMeaning(2183), "more than 100 control files in a transaction");
    EXPECT_FALSE(isInternalError(90));
    EXPECT_STREQ(internalErrorMeaning(1), "Unknown internal error");
    EXPECT_STREQ(internalErrorMessage(true), "Possible data corruption in file");
    // The flag alone picks between the two messages: true for suspected corruption, false for the
    // general driver error.
    EXPECT_STREQ(internalErrorMessage(false), "Quillbay File Driver Error");
}

TEST(DriverOptions, SplitAndFind) {
    // A space and a comma both separate options, and each option keeps its leading slash.
    EXPECT_EQ(splitDriverOptions("/ALLOWDETAILS /X=1,/Y"),
              (std::vector<std::string>{"/ALLOWDETAILS", "/X=1", "/Y"}));
    // Quotes protect separators inside a value and are then dropped, so the comma and slash stay
    // part of the one option /A.
    EXPECT_EQ(splitDriverOptions("/A=\"x,y/z\""), (std::vector<std::string>{"/A=x,y/z"}));
    EXPECT_TRUE(splitDriverOptions("").empty());
    EXPECT_TRUE(hasDriverOption("/allowdetails", kAllowDetailsOption));
    EXPECT_TRUE(hasDriverOption("/FOO,/AllowDetails", kAllowDetailsOption));
    // A match needs the whole option with its slash, in either case. A missing slash, a longer
    // word such as /ALLOWDETAILSX, or the same text inside another option's quoted value does not
    // count.
    EXPECT_FALSE(hasDriverOption("ALLOWDETAILS", kAllowDetailsOption));
    EXPECT_FALSE(hasDriverOption("/ALLOWDETAILSX", kAllowDetailsOption));
    EXPECT_FALSE(hasDriverOption("/A=\"/ALLOWDETAILS\"", kAllowDetailsOption));
}

TEST(SendCommands, RecognitionOrder) {
    using K = SendCommand::Kind;
    // Each row gives a command and the expected parse. The rows with two recognisable words pin
    // the order of the tests: TCF before FULLBUILD, and FLAGS before PNM=. For PNM= the text
    // behind the equals sign lands in value while assigns stays false, because it is a question
    // about a table and changes nothing.
    struct Case {
        const char* cmd;
        K kind;
        bool assigns;
        const char* value;
    } cases[] = {
        {"TCF", K::Tcf, false, ""},
        {"TCF=dir/x.tcf", K::Tcf, true, "dir/x.tcf"},
        {"TCF=", K::Tcf, true, ""},
        {"tcf=x", K::None, false, ""},               // case counts for TCF ...
        {"FULLBUILDTCF", K::Tcf, false, ""},         // ... and it comes first
        {"FULLBUILD", K::FullBuild, false, ""},
        {"fullbuild=on", K::FullBuild, true, "on"},
        {"FULLBUILD=OFF", K::FullBuild, true, "OFF"},
        {"FLAGS", K::Flags, false, ""},
        {"flags=12", K::Flags, true, "12"},
        {"FLAGS PNM=A", K::Flags, false, ""},        // FLAGS wins over PNM=
        {"PNM=", K::NextTable, false, ""},
        {"x PNM=CARDS", K::NextTable, false, "CARDS"},
        {"pnm=A", K::None, false, ""},
        {"REGISTER", K::Register, false, ""},
        {"register", K::Register, false, ""},
        {"HELLO", K::None, false, ""},
        {"", K::None, false, ""},
    };
    for (const auto& c : cases) {
        SendCommand s = parseSendCommand(c.cmd);
        EXPECT_EQ(s.kind, c.kind) << c.cmd;
        EXPECT_EQ(s.assigns, c.assigns) << c.cmd;
        EXPECT_EQ(s.value, c.value) << c.cmd;
    }
}

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so the results do not depend
// on the settings of whoever runs them.
class TraceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("settings");
        dir_ = tmp_->path();
        fs::create_directories(dir_ / "norvala");
        // The comma joins two assignments under one if, so both run only when the variable was
        // set. The text is copied because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved_ = x, hadSaved_ = true;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    // A variable that was not set before must be removed again, because an empty value is not the
    // same as none.
    void TearDown() override {
        if (hadSaved_)
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        tmp_.reset();
    }
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // settings are read. A second call replaces the first text.
    void write(const std::string& text) { std::ofstream(dir_ / "norvala" / "quillbay.ini") << text; }
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    fs::path dir_;
    std::string saved_;
    bool hadSaved_ = false;
};

// SetUp makes the folder but no file, so these are the built-in defaults.
TEST_F(TraceSettingsTest, DefaultsWithoutFile) {
    TraceSettings s = currentTraceSettings();
    EXPECT_FALSE(s.profile);
    EXPECT_FALSE(s.details);
    EXPECT_EQ(s.traceFile, "QUILLBAY.LOG");
    EXPECT_EQ(engineSettingsPath(), (dir_ / "norvala" / "quillbay.ini").string());
}

// The section and key names match in either case, Details=2 counts as on just like 1, and the
// space inside the file name is kept.
TEST_F(TraceSettingsTest, ReadsTheSection) {
    write("[other]\nProfile=1\n[rtquillbay]\nprofile = 1\nTraceFile=my trace.log\nDetails=2\n");
    TraceSettings s = currentTraceSettings();
    EXPECT_TRUE(s.profile);
    EXPECT_TRUE(s.details);
    EXPECT_EQ(s.traceFile, "my trace.log");
}

// A value that is not a number reads as off, and an empty TraceFile falls back to the default
// name.
TEST_F(TraceSettingsTest, EmptyOrBadValues) {
    write("[RTQUILLBAY]\nProfile=abc\nTraceFile=\nDetails=0\n");
    TraceSettings s = currentTraceSettings();
    EXPECT_FALSE(s.profile);
    EXPECT_FALSE(s.details);
    EXPECT_EQ(s.traceFile, "QUILLBAY.LOG");
    // The file is read again on each call, so the new text takes effect at once. The 400
    // characters are cut to 260.
    write("[RTQUILLBAY]\nTraceFile=" + std::string(400, 'x') + "\n");
    EXPECT_EQ(currentTraceSettings().traceFile.size(), 260u);
}
