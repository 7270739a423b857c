// libFuzzer target: the table definition stream read from a file's
// definition chunks.
#include <cstdio>
#include <cstdlib>

#include "fuzz/file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = norvala::fuzz::checkDefinitionStream(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "definition stream: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
