#pragma once
// The tests' one temporary folder: a fresh, empty folder of its own under
// the system's temporary directory, named after the process and a counter
// (and the running test, where the caller gives it), removed with
// everything in it when the object goes. WorkingDir makes it the working
// directory for as long as it lives (the data files of the program live in
// the working directory).
#include <filesystem>
#include <memory>
#include <string>

namespace norvala::testing {

class TempDir {
public:
    // tag: a word for the folder's name ("access", the test's name).
    explicit TempDir(const std::string& tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A path inside the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Empties the folder again.
    void clear();

private:
    std::filesystem::path path_;
};

class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path previous_;
};

// A TempDir that is the working directory while it lives.
class TempWorkingDir {
public:
    explicit TempWorkingDir(const std::string& tag = "test") : dir_(tag), cwd_(dir_.path()) {}
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    WorkingDir cwd_;
};

}  // namespace norvala::testing
