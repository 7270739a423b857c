#pragma once
// A data folder for a test of its own: a fresh temporary folder as the
// working directory (where the data files live), the given message sink
// installed, the dictionary's access and relation objects set up and the
// program-wide variables empty; all of it undone, in reverse, when the
// object goes.
#include <memory>
#include <string>

#include "dictionary/messages.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "tests/support/temp_dir.h"

namespace norvala::testing {

class DictionaryFolder {
public:
    DictionaryFolder(dict::MessageSink* sink, const std::string& tag = "data")
        : dir_(tag), scope_(std::make_unique<dict::ScopedMessageSink>(sink)) {
        dict::setUp();
        globals::resetProgramVariables();
    }
    ~DictionaryFolder() {
        dict::tearDown();
        scope_.reset();
    }
    DictionaryFolder(const DictionaryFolder&) = delete;
    DictionaryFolder& operator=(const DictionaryFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempWorkingDir dir_;
    std::unique_ptr<dict::ScopedMessageSink> scope_;
};

}  // namespace norvala::testing
