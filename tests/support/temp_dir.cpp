#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <system_error>

namespace norvala::testing {

namespace fs = std::filesystem;

namespace {
std::atomic<int> gCounter{0};

// Letters, digits, '_' and '-' only, so that the name is a plain file name.
std::string plainName(const std::string& s) {
    std::string out;
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return out.substr(0, 80);
}
}  // namespace

TempDir::TempDir(const std::string& tag) {
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        path_ = base / ("norvala_" + plainName(tag) + "_" + std::to_string(::getpid()) + "_" +
                        std::to_string(gCounter.fetch_add(1)));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
        if (ec) throw fs::filesystem_error("cannot create a temporary folder", path_, ec);
        // A folder of that name is left over from an earlier run: the next.
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::clear() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
}

WorkingDir::WorkingDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
WorkingDir::~WorkingDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

}  // namespace norvala::testing
