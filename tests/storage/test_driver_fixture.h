/*
 * Gives the driver tests a temporary directory, file objects declared over a 28-byte record, and
 * short wrappers around driverCall. A test gets a file object from created or opened, fills its
 * record buffer with set, sends operation codes through call, then looks at error() and the
 * buffer. Buffer and error belong to the file object, so two windows on one table do not mix their
 * results. Objects stay in files_ until TearDown.
 */
#pragma once
// A small table for the driver tests, driven through the entry point.
//   CAR: NUM LONG @0, NAME STRING(20) @4, DEPT LONG @24; memo NOTE(100)
//   keys: 1 NUM_KEY (unique), 2 NAME_KEY (DUP, NOCASE), 3 DEPT_KEY (DUP)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/definition.h"
#include "storage/driver.h"
#include "storage/errors.h"
#include "tests/support/table_def.h"
#include "tests/support/temp_dir.h"

namespace driver_test {

namespace fs = std::filesystem;
using namespace norvala::storage;

// 4 bytes of NUM, 20 of NAME and 4 of DEPT, without padding. The helpers and tests copy to fixed
// offsets in the buffer, so layout, set and those copies must change together.
inline constexpr uint16_t kSize = 28;

using norvala::testing::field;


inline TableDef layout() {
    using norvala::testing::key;
    using norvala::testing::memo;
    return norvala::testing::table(
        kSize,
        {field(FieldType::Long, 0, 4, "CAR:NUM"), field(FieldType::String, 4, 20, "CAR:NAME"),
         field(FieldType::Long, 24, 4, "CAR:DEPT")},
        {key("CAR:NUM_KEY", {0}, key_attr::Primary), key("CAR:NAME_KEY", {1}, key_attr::Dup | key_attr::NoCase),
         key("CAR:DEPT_KEY", {2}, key_attr::Dup)},
        {memo("CAR:NOTE", 100)});
}

// Key numbers count from 1 in the order of the key list in layout, while the braces there hold
// field positions counted from 0: key 2 is built on field {1}, CAR:NAME.
inline constexpr int kNumKey = 1, kNameKey = 2, kDeptKey = 3;

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("driver");
        dir_ = tmp_->path();
    }
    void TearDown() override {
        files_.clear();  // closes what is still open
        tmp_.reset();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A file object declared over the test layout.
    FileObject& file(const std::string& name, uint32_t attributes = file_attr::Create | file_attr::Oem) {
        // The vector owns pointers, so references handed out earlier stay valid when files_ grows.
        auto f = std::make_unique<FileObject>();
        f->name = name;
        f->attributes = attributes;
        f->layout = layout();
        files_.push_back(std::move(f));
        return *files_.back();
    }

    static int32_t call(FileObject& f, int code, CallArgs a = {}) { return driverCall(code, f, a); }
    static CallArgs key(int k, int64_t recno = 0) {
        CallArgs a;
        a.key = k;
        a.recno = recno;
        return a;
    }
    static CallArgs num(int64_t v) {
        CallArgs a;
        a.value = v;
        return a;
    }
    static CallArgs ptr(int64_t recno) {
        CallArgs a;
        a.recno = recno;
        return a;
    }

    // CREATE and OPEN (shared, read-write).
    FileObject& created(const std::string& name, uint32_t mode = access_mode::ReadWrite | access_mode::DenyNone) {
        FileObject& f = file(name);
        call(f, op::CREATE);
        // EXPECT is used because gtest's ASSERT needs a function returning void.
        EXPECT_EQ(f.error(), 0) << "CREATE " << name;
        call(f, op::OPEN, num(mode));
        EXPECT_EQ(f.error(), 0) << "OPEN " << name;
        return f;
    }
    // Sends OPEN only, so the table must exist already; the Create attribute that file() sets by
    // default does not make one.
    FileObject& opened(const std::string& name, uint32_t mode = access_mode::ReadWrite | access_mode::DenyNone) {
        FileObject& f = file(name);
        call(f, op::OPEN, num(mode));
        EXPECT_EQ(f.error(), 0) << "OPEN " << name;
        return f;
    }

    // Fills the buffer only; ADD or PUT must follow. NAME is padded with blanks and cut at 20
    // bytes, so "one" is stored as three letters and 17 blanks, which nameOf strips again.
    static void set(FileObject& f, int32_t n, const std::string& name, int32_t dept = 0) {
        f.record.assign(kSize, 0);
        std::memcpy(f.record.data(), &n, 4);
        std::memset(f.record.data() + 4, ' ', 20);
        std::memcpy(f.record.data() + 4, name.data(), std::min<size_t>(20, name.size()));
        std::memcpy(f.record.data() + 24, &dept, 4);
    }
    static int32_t numOf(const FileObject& f) {
        int32_t v = 0;
        std::memcpy(&v, f.record.data(), 4);
        return v;
    }
    static std::string nameOf(const FileObject& f) {
        std::string s(reinterpret_cast<const char*>(f.record.data()) + 4, 20);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // ADD of one record; returns its record number.
    static uint32_t add(FileObject& f, int32_t n, const std::string& name, int32_t dept = 0) {
        set(f, n, name, dept);
        call(f, op::ADD);
        EXPECT_EQ(f.error(), 0) << "ADD " << n;
        return uint32_t(call(f, op::POINTERfile));
    }
    // The NUM fields read by NEXT until the end of the sequence.
    static std::vector<int32_t> readAll(FileObject& f, int code = op::NEXT) {
        std::vector<int32_t> out;
        // The bound ends a sequence that would otherwise run forever.
        for (int guard = 0; guard < 10000; ++guard) {
            call(f, code);
            if (f.error() != 0) {
                EXPECT_EQ(f.error(), err::RecordNotAvailable);
                break;
            }
            out.push_back(numOf(f));
        }
        return out;
    }

    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::vector<std::unique_ptr<FileObject>> files_;
};

}  // namespace driver_test
