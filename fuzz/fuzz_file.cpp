// libFuzzer target: a whole file, opened through the driver on the in-memory
// file system and read in every order, then changed when it reads.
#include <cstdio>
#include <cstdlib>

#include "fuzz/file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = norvala::fuzz::checkFile(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "file: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
