/*
 * Offers the first argument to the dictionary's CSV commands, and otherwise passes all arguments
 * to qbf::run and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "dictionary/csv_tool.h"
#include "tools/qbf/qbf_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // export and import work on the dictionary's files by their labels.
    if (!args.empty() && norvala::dict::isCsvCommand(args[0]))
        return norvala::dict::runCsvCommand(args, std::cin, std::cout, std::cerr);
    const int rc = norvala::qbf::run(args, std::cout, std::cerr);
    // The CSV usage follows run's status: standard output on success, standard error otherwise.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
        (rc == 0 ? std::cout : std::cerr) << norvala::dict::csvUsage();
    return rc;
}
