#include <iostream>
#include <string>
#include <vector>

#include "tools/qbf/qbf_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return norvala::qbf::run(args, std::cout, std::cerr);
}
