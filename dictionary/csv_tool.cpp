/*
 * Serves the export and import commands: it checks the arguments, finds the dictionary file they
 * name, moves to its directory and hands the work to exportCsv or importCsv. The order matters,
 * because the CSV path is resolved before the directory changes and the data file after it. CSV
 * goes to out and all messages to err, so exported data is not mixed with them.
 */
#include "dictionary/csv_tool.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "dictionary/csv_io.h"

namespace norvala::dict {

namespace {

const char* kCsvUsage =
    "usage: qbf export FILE          write the records of FILE as CSV\n"
    "       qbf import FILE CSV      add the rows of CSV (- for standard input) to FILE\n"
    "FILE: a file of the dictionary by label or name on disk (KARTA, KARTA.QBF), with an optional directory\n";

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    // The size is compared first, since the subtraction would wrap around for a text shorter than
    // the suffix.
    return s.size() >= suffix.size() && labelEquals(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

}  // namespace

const char* csvUsage() { return kCsvUsage; }

bool isCsvCommand(const std::string& command) { return command == "export" || command == "import"; }

const FileLayout* fileOfArgument(const std::string& argument, std::string* directory) {
    std::string name = argument;
    std::string dir;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        // For a file in the root the slash itself is kept: "/KARTA.QBF" gives "/", while
        // "data/KARTA.QBF" gives "data".
        dir = name.substr(0, slash == 0 ? 1 : slash);
        name = name.substr(slash + 1);
    }
    if (endsWithNoCase(name, ".QBF")) name.resize(name.size() - 4);
    if (directory) *directory = dir;
    return layoutByLabel(name);
}

int runCsvCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty() || !isCsvCommand(args[0])) {
        err << kCsvUsage;
        return 2;
    }
    const bool importing = args[0] == "import";
    // The command itself counts, so import takes three arguments and export two.
    if (args.size() != (importing ? 3u : 2u)) {
        err << "qbf: " << args[0] << ": wrong number of arguments\n" << kCsvUsage;
        return 2;
    }
    std::string dir;
    const FileLayout* file = fileOfArgument(args[1], &dir);
    if (file == nullptr) {
        err << "qbf: " << args[1] << ": not a file of the dictionary\n";
        return 1;
    }
    // The CSV is opened before the working directory changes, so that a
    // relative name means what the user typed.
    std::ifstream csvFile;
    std::istream* csv = &in;
    if (importing && args[2] != "-") {
        csvFile.open(args[2], std::ios::binary);
        if (!csvFile) {
            err << "qbf: " << args[2] << ": cannot be read\n";
            return 1;
        }
        csv = &csvFile;
    }
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        err << "qbf: " << dir << ": no such directory\n";
        return 1;
    }
    // The leading :: picks the POSIX function, because this namespace has an access() of its own.
    // The test comes after chdir, as diskName is looked up in the current directory.
    if (!importing && ::access(file->diskName, F_OK) != 0) {
        // Exporting creates nothing: a missing file is an error here.
        err << "qbf: " << (dir.empty() ? std::string() : dir + "/") << file->diskName << ": no such file\n";
        return 1;
    }
    CsvResult r;
    {
        // The inner block ends the thread context before tearDown() runs.
        files::ThreadContext ctx("qbf");
        r = importing ? importCsv(ctx, file->id, *csv) : exportCsv(ctx, file->id, out);
    }
    tearDown();
    for (const CsvProblem& p : r.problems) err << "qbf: " << file->diskName << ": " << p.text() << "\n";
    if (!r.ok) return 1;
    if (importing) err << "qbf: " << file->diskName << ": " << r.records << " records imported\n";
    return 0;
}

}  // namespace norvala::dict
