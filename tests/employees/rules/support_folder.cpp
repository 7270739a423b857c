/*
 * Gives the employee rule tests a working folder of their own with a fresh dictionary in it. SetUp
 * makes a temporary folder the current one, installs a message sink and a fatal handler, and opens
 * two thread contexts; TearDown undoes this. The record helpers work through writer_, apart from
 * the context under test. Messages are answered at once, questions with No, so nothing waits for a
 * user.
 */
#include "tests/employees/rules/support_folder.h"

#include <unistd.h>

#include <cstdio>

#include "base/codepage.h"
#include "base/picture.h"
#include "dictionary/setup.h"
#include "platform/files/globals.h"
#include "tests/support/dictionary_folder.h"

namespace employees_test {

using namespace norvala;
namespace fs = std::filesystem;

void RecordingSink::show(const dict::ShownMessage& m, std::function<void(dict::Answer)> done) {
    numbers.push_back(m.number);
    done(m.kind == dict::MessageKind::Question ? dict::Answer::No : dict::Answer::Ok);
}

int32_t day(const std::string& text) {
    int32_t d = 0;
    // A text that parses to 0 is refused too, so a blank date cannot slip into a test as a real
    // day.
    if (!parseDate(text, d) || d == 0) throw std::invalid_argument("not a date: " + text);
    return d;
}

std::string cp1251(const std::string& text) { return base::utf8ToCp1251(text); }
std::string utf8(const std::string& text) { return base::cp1251ToUtf8(text); }

void DataFolder::SetUp() {
    old_ = fs::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterized tests contain slashes, which would otherwise split the folder name
    // into subfolders.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("norvala_rules_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    sink_.numbers.clear();
    fatals_.clear();
    // Installed before dict::setUp, so messages raised during the setup are recorded as well.
    scope_ = std::make_unique<dict::ScopedMessageSink>(&sink_);
    dict::setFatalHandler([this](int n) { fatals_.push_back(n); });
    dict::setUp();
    globals::resetProgramVariables();
    writer_ = std::make_unique<files::ThreadContext>("Records");
    ctx_ = std::make_unique<files::ThreadContext>("Karta");
}

void DataFolder::TearDown() {
    EXPECT_TRUE(fatals_.empty());
    // Both contexts end before the dictionary they work on is torn down.
    ctx_.reset();
    writer_.reset();
    dict::tearDown();
    // The handler captures this, so it must not outlive the fixture.
    dict::setFatalHandler({});
    scope_.reset();
    // Leaves the folder before deleting it.
    fs::current_path(old_);
    fs::remove_all(dir_);
}

int64_t DataFolder::addImage(dict::FileId id, const void* image, std::size_t size) {
    return norvala::testing::insertRecord(*writer_, id, image, size);
}

std::vector<employees::StoredImage> DataFolder::allImages(dict::FileId id) {
    std::vector<employees::StoredImage> out;
    for (files::ViewRow& r : norvala::testing::recordRows(*writer_, id)) out.push_back({r.recno, std::move(r.image)});
    return out;
}

void DataFolder::removeRecord(dict::FileId id, int64_t recno) {
    dict::FileAccess& a = dict::access(id);
    a.open(*writer_);
    const dict::Level l = dict::relation(id).removeAt(*writer_, recno);
    // Closed before the result is checked, so a throw does not leave the file open in writer_.
    a.close(*writer_);
    if (l != dict::Level::Benign) throw std::runtime_error("delete failed");
}

void DataFolder::damage(dict::FileId id) {
    // "wb" empties the file first, so nothing of the old header or records remains.
    std::FILE* f = std::fopen(dict::layout(id).diskName, "wb");
    if (!f) throw std::runtime_error("cannot write the file");
    const std::string junk(4096, '\x5a');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
}

dict::KartaRecord DataFolder::card(int64_t num, const std::string& fam, int str) {
    dict::KartaRecord r{};
    r.num.set(num);
    r.fam.assign(cp1251(fam));
    r.str.set(str);
    return r;
}

}  // namespace employees_test
