#pragma once
// A data folder of its own for each test: a temporary working directory in
// which the dictionary creates its files, a message sink that records the
// numbered messages (answering questions "No"), and records written straight
// into the files through a context of their own. Texts are given in UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/access.h"
#include "dictionary/messages.h"
#include "dictionary/records/records.h"
#include "employees/rules/employee_records.h"
#include "platform/files/thread_context.h"

namespace employees_test {

class RecordingSink : public norvala::dict::MessageSink {
public:
    void show(const norvala::dict::ShownMessage& m, std::function<void(norvala::dict::Answer)> done) override;
    std::vector<int> numbers;
};

// dd.mm.yyyy as a day number; throws on a date that does not exist.
int32_t day(const std::string& text);
std::string cp1251(const std::string& utf8);
std::string utf8(const std::string& cp1251);

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the record to its file; returns its record number.
    template <class R>
    int64_t add(const R& r) {
        return addImage(R::fileId, &r, sizeof r);
    }
    // Every record of R's file in physical order.
    template <class R>
    std::vector<norvala::employees::Stored<R>> all() {
        std::vector<norvala::employees::Stored<R>> out;
        for (const auto& i : allImages(R::fileId)) {
            norvala::employees::Stored<R> s;
            s.recno = i.recno;
            std::memcpy(&s.record, i.image.data(), sizeof(R));
            out.push_back(s);
        }
        return out;
    }
    // The record of that number.
    template <class R>
    R at(int64_t recno) {
        for (const auto& s : all<R>())
            if (s.recno == recno) return s.record;
        throw std::runtime_error("no record " + std::to_string(recno));
    }
    // The access layer ended the program with that message (the fatal
    // handler of the fixture records it instead).
    void expectFatal(int number) {
        EXPECT_EQ(fatals_, std::vector<int>{number});
        fatals_.clear();
    }
    void removeRecord(norvala::dict::FileId id, int64_t recno);
    // Overwrites a file with junk, so that it cannot be read.
    void damage(norvala::dict::FileId id);

    // A card in service in the main job, with a doctor's row number.
    static norvala::dict::KartaRecord card(int64_t num, const std::string& fam, int str = 10);

    RecordingSink sink_;
    std::unique_ptr<norvala::files::ThreadContext> ctx_;   // the procedure's context
    std::unique_ptr<norvala::files::ThreadContext> writer_;

private:
    int64_t addImage(norvala::dict::FileId id, const void* image, std::size_t size);
    std::vector<norvala::employees::StoredImage> allImages(norvala::dict::FileId id);

    std::filesystem::path old_, dir_;
    std::unique_ptr<norvala::dict::ScopedMessageSink> scope_;
    std::vector<int> fatals_;
};

}  // namespace employees_test
