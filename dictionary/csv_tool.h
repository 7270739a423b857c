#pragma once
// The CSV commands of the qbf tool over the dictionary's files:
//   qbf export FILE        every record of FILE as CSV on standard output
//   qbf import FILE CSV    the rows of the CSV file ("-": standard input)
//                          added to FILE, all or nothing
// FILE is a file's label or its name on disk ("KARTA", "karta.qbf"),
// optionally with a directory ("data/KARTA.QBF"); the files are opened in
// that directory, which becomes the working directory for the command.
// Import creates a missing file empty, as the program does; export of a
// missing file is an error.
#include <iosfwd>
#include <string>
#include <vector>

#include "dictionary/layout.h"

namespace norvala::dict {

// The dictionary file FILE names, or nullptr. *directory receives the
// directory part ("" for none).
const FileLayout* fileOfArgument(const std::string& argument, std::string* directory);

// Runs "export ..." or "import ..." (args[0] is the command). Returns 0 for
// success, 1 for a failed command (problems listed on err), 2 for a usage
// error.
int runCsvCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// True for the commands runCsvCommand serves.
bool isCsvCommand(const std::string& command);
// Their usage lines, for the tool's help.
const char* csvUsage();

}  // namespace norvala::dict
