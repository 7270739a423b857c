#pragma once
// A data folder for a test of its own: a fresh temporary folder as the
// working directory (where the data files live), the given message sink
// installed, the dictionary's access and relation objects set up and the
// program-wide variables empty; all of it undone, in reverse, when the
// object goes.
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/access.h"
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

// Adds the record image to its file through the access objects of ctx
// (opened and closed again); its record number. Throws when the insert
// fails (the access layer has said why).
inline int64_t insertRecord(files::ThreadContext& ctx, dict::FileId id, const void* image, std::size_t size) {
    dict::FileAccess& a = dict::access(id);
    a.open(ctx);
    std::memcpy(a.buffer(ctx), image, size);
    const dict::Level l = a.insert(ctx);
    const int64_t recno = a.file(ctx).pointer();
    a.close(ctx);
    if (l != dict::Level::Benign) throw std::runtime_error("insert failed");
    return recno;
}

// Every record of the file in physical order.
inline std::vector<files::ViewRow> recordRows(files::ThreadContext& ctx, dict::FileId id) {
    dict::FileAccess& a = dict::access(id);
    a.open(ctx);
    std::vector<files::ViewRow> out;
    auto v = a.view(ctx, 0);
    v->rewind();
    while (v->next()) out.push_back(v->row());
    a.close(ctx);
    return out;
}

}  // namespace norvala::testing
