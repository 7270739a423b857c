// The qbf commands export and import over the dictionary's files.
#include <fstream>
#include <sstream>

#include "dictionary/csv_tool.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

class CsvToolTest : public AccessTest {
protected:
    // Feeds `input` to the command as its standard input. Both output buffers are emptied first,
    // so what a test finds in out_ or err_ comes from the latest run alone.
    int run(std::vector<std::string> args, const std::string& input = {}) {
        std::istringstream in(input);
        out_.str({});
        err_.str({});
        // The working directory is noted before the command and put back after it, so relative
        // paths such as rows.csv keep their meaning between runs.
        const fs::path here = fs::current_path();
        const int rc = runCsvCommand(args, in, out_, err_);
        fs::current_path(here);
        return rc;
    }
    std::ostringstream out_, err_;
};

TEST_F(CsvToolTest, ExportAndImportByLabelOrNameWithADirectory) {
    fs::create_directories("data");
    ASSERT_EQ(0, run({"import", "data/bolnica.qbf", "-"}, "BOL:NUM,BOL:NOM\n1,First\n2,\"Second, too\"\n"))
        << err_.str();
    EXPECT_NE(std::string::npos, err_.str().find("2 records imported"));
    EXPECT_TRUE(fs::exists("data/BOLNICA.QBF"));
    ASSERT_EQ(0, run({"export", "data/BOLNICA"})) << err_.str();
    EXPECT_EQ("BOL:NUM,BOL:NOM\n1,First\n2,\"Second, too\"\n", out_.str());

    // From a CSV file named relative to where the command was given.
    {
        std::ofstream csv("rows.csv");
        csv << "BOL:NUM,BOL:NOM\n3,Third\n";
    }
    ASSERT_EQ(0, run({"import", "data/BOLNICA.QBF", "rows.csv"})) << err_.str();
    ASSERT_EQ(0, run({"export", "data/bolnica"}));
    EXPECT_NE(std::string::npos, out_.str().find("3,Third\n"));
    // Tear-down comes before the check, so verifyFile sees the file as the dictionary leaves it.
    dict::tearDown();
    EXPECT_EQ(std::vector<std::string>{}, verifyFile("data/BOLNICA.QBF"));
}

TEST_F(CsvToolTest, ProblemsAndUsageErrors) {
    EXPECT_EQ(1, run({"import", "GRAGD", "-"}, "GRA:GRAGD,GRA:NOPE\nx,y\n"));
    EXPECT_NE(std::string::npos, err_.str().find("line 1, column 2 (GRA:NOPE)")) << err_.str();
    EXPECT_EQ(1, run({"export", "OTVID"}));
    EXPECT_NE(std::string::npos, err_.str().find("OTVID.QBF: no such file"));
    EXPECT_FALSE(fs::exists("OTVID.QBF"));
    EXPECT_EQ(1, run({"export", "NOSUCH"}));
    EXPECT_NE(std::string::npos, err_.str().find("not a file of the dictionary"));
    EXPECT_EQ(1, run({"import", "GRAGD", "missing.csv"}));
    // Status 2 marks a command line that is itself wrong; status 1 is a well-formed command that
    // failed.
    EXPECT_EQ(2, run({"export"}));
    EXPECT_EQ(2, run({"import", "GRAGD"}));
    EXPECT_EQ(2, run({"dump", "GRAGD"}));
    EXPECT_TRUE(isCsvCommand("export"));
    EXPECT_FALSE(isCsvCommand("dump"));
}

}  // namespace
