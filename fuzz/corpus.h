#pragma once
// The seed corpus of a fuzz target, read from the source tree (fuzz/corpus/
// TARGET), for the tests that replay it through the targets' checks.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace norvala::fuzz {

inline std::filesystem::path corpusDir(const char* target) {
    return std::filesystem::path(__FILE__).parent_path() / "corpus" / target;
}

// Every file of the target's corpus as (name, contents); empty when the
// folder is missing.
inline std::vector<std::pair<std::string, std::string>> readCorpus(const char* target) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::filesystem::path dir = corpusDir(target);
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return out;
}

inline const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace norvala::fuzz
