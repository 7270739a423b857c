#pragma once
// A fixture for the access-layer tests: a fresh temporary directory as the
// working directory (where the data files live), a message sink that
// records every message and answers questions from a queue ("Yes" when it is
// empty), a fatal handler that records instead of ending the test, and the
// dictionary set up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "dictionary/messages.h"
#include "dictionary/records/records.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "tests/support/temp_dir.h"

namespace access_test {

namespace fs = std::filesystem;
using namespace norvala;
using namespace norvala::dict;

class RecordingSink : public MessageSink {
public:
    void show(const ShownMessage& m, std::function<void(Answer)> done) override {
        shown.push_back(m);
        if (m.kind != MessageKind::Question) return done(Answer::Ok);
        Answer a = Answer::Yes;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        done(a);
    }
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const auto& m : shown) out.push_back(m.number);
        return out;
    }
    std::vector<ShownMessage> shown;
    std::deque<Answer> answers;
};

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        tmp_ = std::make_unique<norvala::testing::TempDir>("access");
        dir_ = tmp_->path();
        fs::current_path(dir_);
        scoped_ = std::make_unique<ScopedMessageSink>(&sink_);
        setFatalHandler([this](int n) { fatals_.push_back(n); });
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("Test");
    }
    void TearDown() override {
        ctx_.reset();
        dict::tearDown();
        setFatalHandler({});
        scoped_.reset();
        fs::current_path(old_);
        tmp_.reset();
    }

    files::ThreadContext& ctx() { return *ctx_; }

    // A text field of the buffer of file id in ctx.
    static std::string get(files::ThreadContext& c, FileId id, const char* label) {
        return fieldText(layout(id), access(id).buffer(c), label);
    }
    static void set(files::ThreadContext& c, FileId id, const char* label, const std::string& text) {
        FieldError e = FieldError::None;
        ASSERT_TRUE(setFieldText(layout(id), access(id).buffer(c), label, text, &e)) << label << " " << int(e);
    }
    std::string get(FileId id, const char* label) { return get(ctx(), id, label); }
    void set(FileId id, const char* label, const std::string& text) { set(ctx(), id, label, text); }

    // Primes a numbered record, sets the fields and writes it; returns its number.
    int64_t addNumbered(FileId id, std::vector<std::pair<const char*, std::string>> fields) {
        FileAccess& a = access(id);
        EXPECT_EQ(Level::Benign, a.primeForInsert(ctx()));
        const KeyDesc& k = *keysOf(id)[std::size_t(autoNumberKey(id) - 1)];
        const int64_t n = std::stoll(get(id, k.components.front()));
        for (auto& [l, v] : fields) set(id, l, v);
        EXPECT_EQ(Level::Benign, a.update(ctx()));
        return n;
    }
    // Inserts a record with the fields given (the rest empty).
    void insert(FileId id, std::vector<std::pair<const char*, std::string>> fields) {
        FileAccess& a = access(id);
        clearRecord(layout(id), a.buffer(ctx()));
        for (auto& [l, v] : fields) set(id, l, v);
        EXPECT_EQ(Level::Benign, a.insert(ctx()));
    }
    // The values of one field of every record, in the order of key (0: records).
    std::vector<std::string> column(FileId id, int key, const char* label) {
        FileAccess& a = access(id);
        a.open(ctx());
        auto v = a.view(ctx(), key);
        std::vector<std::string> out;
        v->rewind();
        while (v->next()) out.push_back(fieldText(layout(id), v->row().image.data(), label));
        a.close(ctx());
        return out;
    }
    int64_t records(FileId id) {
        FileAccess& a = access(id);
        a.open(ctx());
        a.use(ctx());
        int64_t n = a.file(ctx()).records();
        a.close(ctx());
        return n;
    }

    // The verifier's problems of a data file (closed by everyone first).
    static std::vector<std::string> verifyFile(const std::string& name, storage::FileSystem* fs = nullptr) {
        storage::PhysicalFile* pf = nullptr;
        int e = storage::PhysicalFile::open(name, storage::open_mode::ReadWrite | storage::open_mode::DenyNone, "",
                                           &pf, fs);
        if (e != 0) return {"cannot open " + name + ": " + std::to_string(e)};
        std::vector<std::string> problems;
        if (pf->beginSpan() == 0) {
            problems = storage::verify(*pf);
            pf->endSpan();
        } else {
            problems.push_back("no access span");
        }
        pf->close();
        return problems;
    }

    RecordingSink sink_;
    std::vector<int> fatals_;
    std::unique_ptr<files::ThreadContext> ctx_;

private:
    fs::path old_, dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::unique_ptr<ScopedMessageSink> scoped_;
};

}  // namespace access_test
