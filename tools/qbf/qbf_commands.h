#pragma once
// The commands of the qbf tool:
//   qbf tables FILE             the tables of a file, one per line
//   qbf schema FILE             a table's fields, keys and memos
//   qbf dump FILE [--key NAME]  the records as CSV (UTF-8, header row)
//   qbf check FILE              verify the tree, counts, keys and memos
//   qbf build FILE              rebuild every key of a table
//   qbf stats FILE              sizes, pages, entries and counts
//   qbf --help
// A FILE may carry a table name after "\!"; without one, a file's only
// table is meant. The owner string of an encrypted file is taken from the
// environment variable QBF_OWNER, never from the command line.
#include <ostream>
#include <string>
#include <vector>

namespace norvala::qbf {

// Runs one command. Returns the exit status: 0 for success (for check: the
// file is sound), 1 for problems found or a failed command, 2 for a usage
// error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One CSV field: quoted when it holds a comma, a quote, a line break or
// leading or trailing blanks; quotes doubled.
std::string csvField(const std::string& text);

}  // namespace norvala::qbf
