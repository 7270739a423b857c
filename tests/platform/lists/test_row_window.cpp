// The row window without a window: over the real PROF file, a host that
// behaves as a table does (the highlight moves with inserted rows and to the
// window's edge when its row is trimmed away, the first row shown stays
// within the rows). Paging, trimming, the scroll place, reading around a
// record and the locators' positioning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "base/codepage.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "platform/files/globals.h"
#include "platform/lists/row_window.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
using norvala::ui::RowWindow;

// A table's behaviour in a few integers.
class PlainHost final : public RowWindow::Host {
public:
    explicit PlainHost(int page) : page_(page) {}
    void bind(const RowWindow* rows) { rows_ = rows; }

    void rowsInserting(int first, int count) override { pending_ = {first, count}; }
    void rowsInserted() override {
        if (current >= pending_.first) current += pending_.second;
    }
    void rowsRemoving(int first, int count) override { pending_ = {first, count}; }
    void rowsRemoved() override {
        const auto [first, count] = pending_;
        if (current >= first + count) current -= count;
        else if (current >= first) current = first == 0 ? 0 : first - 1;
        clampTop();
    }
    void rowsResetting() override {}
    void rowsReset() override {
        current = -1;
        top = 0;
    }
    int topRow() const override { return top; }
    void setTopRow(int row) override {
        top = row;
        clampTop();
    }
    int currentRow() const override { return current; }
    void setCurrentRow(int row) override {
        if (row < 0 || row >= rows_->rowCount()) return;
        current = row;
        if (current < top) top = current;
        if (current >= top + page_) top = current - page_ + 1;
        clampTop();
    }
    int pageRows() const override { return page_; }

    int top = 0;
    int current = -1;

private:
    void clampTop() { top = std::clamp(top, 0, std::max(0, rows_->rowCount() - page_)); }
    const RowWindow* rows_ = nullptr;
    int page_;
    std::pair<int, int> pending_{0, 0};
};

std::string cp(const std::string& utf8) { return base::utf8ToCp1251(utf8); }

std::string numbered(int i) {
    char text[32];
    std::snprintf(text, sizeof text, " %04d", i);
    return cp("Профессия") + text;
}

class RowWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("norvala_rows_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        globals::resetProgramVariables();
        ctx_ = std::make_unique<files::ThreadContext>("RowsTest");
        ASSERT_EQ(dict::Level::Benign, prof().open(*ctx_));
    }
    void TearDown() override {
        rows_.reset();
        prof().close(*ctx_);
        ctx_.reset();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static dict::FileAccess& prof() { return dict::access(dict::FileId::Prof); }

    // PROF records "Профессия 0001".. with PRO:STR = i % strides, in one
    // transaction-free pass.
    void store(int n, int strides = 150) {
        auto& a = prof();
        const auto& layout = a.layout();
        for (int i = 1; i <= n; ++i) {
            uint8_t* buf = a.buffer(*ctx_);
            dict::clearRecord(layout, buf);
            dict::setFieldText(layout, buf, "PRO:PROF", numbered(i));
            dict::setFieldText(layout, buf, "PRO:STR", std::to_string(i % strides));
            ASSERT_EQ(dict::Level::Benign, a.insert(*ctx_));
        }
    }
    void storeName(const std::string& utf8) {
        auto& a = prof();
        uint8_t* buf = a.buffer(*ctx_);
        dict::clearRecord(a.layout(), buf);
        dict::setFieldText(a.layout(), buf, "PRO:PROF", cp(utf8));
        ASSERT_EQ(dict::Level::Benign, a.insert(*ctx_));
    }

    RowWindow& open(ui::LocatorKind locator = ui::LocatorKind::Entry, const char* key = "PRO:PROF_KEY",
                    std::optional<ui::RangeSpec> range = std::nullopt, int page = 20) {
        host_ = std::make_unique<PlainHost>(page);
        rows_ = std::make_unique<RowWindow>(prof().layout(),
                                            std::vector<ui::RowColumn>{{"PRO:PROF", Picture::text()},
                                                                       {"PRO:STR", Picture::number(3, 0)}},
                                            std::move(range), locator, *host_);
        host_->bind(rows_.get());
        const int k = dict::keyNumber(dict::FileId::Prof, key);
        const auto keys = dict::keysOf(dict::FileId::Prof);
        std::vector<std::string> fields(keys[std::size_t(k - 1)]->components.begin(),
                                        keys[std::size_t(k - 1)]->components.end());
        rows_->setView(prof().view(*ctx_, k), k, fields, "PRO:PROF");
        rows_->reread();
        return *rows_;
    }
    int number(int row) const { return std::atoi(rows_->row(row).cells.at(0).c_str() + numbered(0).size() - 4); }
    int currentNumber() const { return number(host_->current); }
    // The window holds a run of neighbouring records, no more than its bound.
    bool oneRun() const {
        if (rows_->rowCount() > RowWindow::kWindowRows) return false;
        for (int r = 1; r < rows_->rowCount(); ++r)
            if (number(r) != number(r - 1) + 1) return false;
        return true;
    }

    fs::path dir_, old_;
    std::unique_ptr<files::ThreadContext> ctx_;
    std::unique_ptr<PlainHost> host_;
    std::unique_ptr<RowWindow> rows_;
};

TEST_F(RowWindowTest, OpensAtTheStartAndReadsTheRestOnlyWhenAsked) {
    store(1200);
    const int64_t before = ui::rowsRead();
    RowWindow& rows = open();
    EXPECT_LT(ui::rowsRead() - before, 200);
    EXPECT_TRUE(rows.atStart());
    EXPECT_FALSE(rows.atEnd());
    EXPECT_EQ(host_->current, 0);
    EXPECT_EQ(rows.row(0).cells[0], numbered(1));
    EXPECT_EQ(rows.row(6).cells[1], "7");
    // The scroll place is exact from the start: the entries of the key.
    RowWindow::ScrollPlace place = rows.scrollPlace();
    EXPECT_EQ(place.value, 0);
    EXPECT_EQ(place.maximum, 1200 - 20);
    rows.scrollRows(45);
    EXPECT_EQ(rows.scrollPlace().value, 45);
    EXPECT_EQ(host_->top, 45);

    EXPECT_EQ(rows.allRows(), 1200);
    std::set<ui::RecordPos> seen;
    for (int r = 0; r < 1200; ++r) {
        EXPECT_EQ(number(r), r + 1);
        seen.insert(rows.row(r).pos);
    }
    EXPECT_EQ(seen.size(), 1200u);
}

TEST_F(RowWindowTest, PagingBackFromTheEndKeepsOneBoundedRun) {
    store(1500);
    RowWindow& rows = open();
    int64_t before = ui::rowsRead();
    rows.goToEnd();
    EXPECT_LT(ui::rowsRead() - before, 100);
    EXPECT_TRUE(rows.atEnd());
    EXPECT_FALSE(rows.atStart());
    EXPECT_EQ(currentNumber(), 1500);
    EXPECT_EQ(rows.scrollPlace().value, rows.scrollPlace().maximum);
    int64_t value = rows.scrollPlace().value;
    int steps = 0;
    while (!(rows.atStart() && host_->top == 0) && steps < 500) {
        rows.scrollRows(-20);
        ++steps;
        ASSERT_TRUE(oneRun()) << "after " << steps << " pages";
        EXPECT_LE(rows.scrollPlace().value, value);
        value = rows.scrollPlace().value;
    }
    EXPECT_EQ(number(host_->top), 1);
    EXPECT_EQ(rows.scrollPlace().value, 0);
    // Trimmed behind while paging back: the end is no longer held.
    EXPECT_FALSE(rows.atEnd());
    EXPECT_GT(steps, 60);
    // Forward again, past the window's bound.
    for (int i = 0; i < 60; ++i) {
        rows.scrollRows(20);
        ASSERT_TRUE(oneRun());
    }
    EXPECT_EQ(number(host_->top), 1 + 60 * 20);
    EXPECT_FALSE(rows.atStart());
    EXPECT_EQ(rows.scrollPlace().value, 1200);
}

TEST_F(RowWindowTest, RereadAroundARecordReadsOnlyItsNeighbourhood) {
    store(1500);
    RowWindow& rows = open();
    rows.allRows();
    const ui::RecordPos pos = rows.row(1099).pos;
    const int64_t before = ui::rowsRead();
    rows.reread(pos, 0);
    EXPECT_LT(ui::rowsRead() - before, 200);
    EXPECT_EQ(currentNumber(), 1100);
    EXPECT_EQ(rows.currentPosition(), pos);
    EXPECT_FALSE(rows.atStart());
    EXPECT_FALSE(rows.atEnd());
    EXPECT_TRUE(oneRun());
    // The estimate puts it about where it is.
    const RowWindow::ScrollPlace place = rows.scrollPlace();
    EXPECT_GT(place.value, place.maximum / 2);
    EXPECT_LT(place.value, place.maximum * 9 / 10);
    // A record that is gone: read from the start, the fallback row.
    rows.reread(999999, 3);
    EXPECT_TRUE(rows.atStart());
    EXPECT_EQ(host_->current, 3);
    // A drag to a place: the key value interpolated there.
    rows.goToFraction(0.5);
    EXPECT_NEAR(currentNumber(), 750, 150);
    EXPECT_TRUE(oneRun());
}

TEST_F(RowWindowTest, EntryAndFilterLocatorsReadOnlyAroundTheirPlace) {
    store(1200);
    RowWindow& rows = open(ui::LocatorKind::Entry);
    struct Case {
        const char* typed;  // appended to what was typed before
        int backspaces;     // before typing
        int expected;
    };
    const Case cases[] = {
        {"профессия 07", 0, 700}, {"3", 0, 730}, {"9", 0, 739}, {"я", 3, 1000}, {"я", 2, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (int i = 0; i < c.backspaces; ++i) rows.backspace();
        const int64_t before = ui::rowsRead();
        for (char ch : cp(c.typed)) rows.type(ch);
        EXPECT_LT(ui::rowsRead() - before, 300);
        EXPECT_EQ(currentNumber(), c.expected);
        EXPECT_TRUE(oneRun());
    }
    EXPECT_TRUE(rows.atEnd());

    RowWindow& filtered = open(ui::LocatorKind::Filter);
    for (char ch : cp("ПРОФЕССИЯ 115")) filtered.type(ch);
    EXPECT_EQ(filtered.allRows(), 10);
    EXPECT_EQ(number(0), 1150);
    EXPECT_EQ(number(9), 1159);
    filtered.backspace();
    EXPECT_EQ(filtered.allRows(), 100);
    EXPECT_EQ(filtered.locator().text(), cp("ПРОФЕССИЯ 11"));
}

// A character moves one row down; where the name there does not begin with
// it, to the first name not less than it: pressing one letter steps through
// the names that begin with it and then back to the first.
TEST_F(RowWindowTest, SteppingLocatorStepsThroughTheNamesOfALetterAndWraps) {
    for (const char* name : {"Аптека", "Больница №1", "Больница №2", "Больница №3", "Вивария", "Гараж"})
        storeName(name);
    RowWindow& rows = open(ui::LocatorKind::Stepping);
    const std::string b = cp("б"), v = cp("в"), z = cp("я");
    struct Case {
        const std::string* key;
        const char* expected;
    };
    const Case cases[] = {
        {&b, "Больница №1"}, {&b, "Больница №2"}, {&b, "Больница №3"}, {&b, "Больница №1"},
        {&v, "Вивария"},     {&z, "Гараж"},       {&b, "Больница №1"},
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        EXPECT_TRUE(rows.type(c.key->front()));
        EXPECT_EQ(base::cp1251ToUtf8(rows.row(host_->current).cells[0]), c.expected);
    }
    // Backspace means nothing to it.
    EXPECT_FALSE(rows.backspace());
}

// A range over the first component of a two-part key: the end is the
// range's last record, whatever the other component holds.
TEST_F(RowWindowTest, EndOfARangeIsTheRangesLastRecord) {
    store(400, 4);
    RowWindow& rows =
        open(ui::LocatorKind::None, "PRO:STR_KEY", ui::RangeSpec{"PRO:STR", [] { return std::string("2"); }, {}});
    rows.goToEnd();
    EXPECT_EQ(rows.row(host_->current).cells[1], "2");
    EXPECT_EQ(currentNumber(), 398);
    EXPECT_EQ(rows.allRows(), 100);
    for (int r = 0; r < 100; ++r) EXPECT_EQ(rows.row(r).cells[1], "2");
}

}  // namespace
