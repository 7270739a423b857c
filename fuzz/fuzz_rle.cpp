// libFuzzer target: the run-length decoder of page bodies.
#include <cstdio>
#include <cstdlib>

#include "fuzz/codec_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = norvala::fuzz::checkRunLength(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "run-length decoder: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
