#pragma once
// The figures of the state statistical forms, counted from the employee
// cards. Each form is a plain accumulator: add() takes one card at a time,
// in any order, and the derived rows (sums of other rows) are worked out
// when the figures are read. countForm17/50/51 run one pass over KARTA in
// physical order through the file layer; the report windows print what they
// return.
//
// "Today" and "this year" come from the caller, so that tests fix them (the
// windows pass base::today(), which NORVALA_TODAY overrides).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/records/records.h"
#include "platform/files/thread_context.h"

namespace norvala::reports {

// --- Form No. 17, sheets 2 to 4 --------------------------------------------

// The five columns of the counting table.
enum class F17Col { Total, Highest, First, Second, Certificate };
inline constexpr int kF17Rows = 138;

// Five columns of 138 counters, rows 1 to 138.
class Form17Table {
public:
    int at(F17Col col, int row) const {
        return row >= 1 && row <= kF17Rows ? c_[std::size_t(col)][std::size_t(row)] : 0;
    }
    int& cell(F17Col col, int row) { return c_[std::size_t(col)][std::size_t(row)]; }

private:
    std::array<std::array<int, kF17Rows + 1>, 5> c_{};
};

// The employee tests of the form.
bool inService(const dict::KartaRecord& card);
bool mainJob(const dict::KartaRecord& card);
// "Высшая", "Первая", "Вторая": the column; any other text: no category.
enum class Category { None, Highest, First, Second };
Category categoryOf(const dict::KartaRecord& card);
// A certificate dated less than 1826 days before today, or after today.
bool validCertificate(const dict::KartaRecord& card, int32_t today);

class Form17Counter {
public:
    // sheet: 2, 3 or 4.
    Form17Counter(int sheet, int32_t today) : sheet_(sheet), today_(today) {}
    void add(const dict::KartaRecord& card);
    // The counting table with the sum rows of the sheet worked out.
    Form17Table table() const;
    int sheet() const { return sheet_; }

private:
    void countInto(int row, const dict::KartaRecord& card);
    int sheet_;
    int32_t today_;
    Form17Table t_;
    bool any_ = false;  // an employee was counted (the sum rows are set after each)
};

// --- Form No. 50 ------------------------------------------------------------

inline constexpr int kF50Rows = 22;

// Two columns (1: higher education, 2: secondary) of rows 1 to 22.
class Form50Table {
public:
    int at(int column, int row) const {
        return column >= 1 && column <= 2 && row >= 1 && row <= kF50Rows
                   ? c_[std::size_t(column - 1)][std::size_t(row)]
                   : 0;
    }
    int& cell(int column, int row) { return c_[std::size_t(column - 1)][std::size_t(row)]; }

private:
    std::array<std::array<int, kF50Rows + 1>, 2> c_{};
};

class Form50Counter {
public:
    explicit Form50Counter(int year) : year_(year) {}
    void add(const dict::KartaRecord& card);
    // With rows 01, 06 and 20 as the sums of their groups.
    Form50Table table() const;
    int year() const { return year_; }

private:
    int year_;
    Form50Table t_;
};

// --- Form No. 51 ------------------------------------------------------------

// The rows of the form in their printed order.
enum class F51Row { Doctors, MiddleStaff, Pharmacists, PharmacistAssistants, Teachers, Scientists, Others, Total };
inline constexpr int kF51RowCount = 8;
// The numbered columns that carry figures.
inline constexpr std::array<int, 8> kF51Columns{1, 2, 6, 7, 8, 9, 10, 11};

class Form51Table {
public:
    // column: one of kF51Columns; any other column holds no figures (0).
    int at(F51Row row, int column) const;
    int& cell(F51Row row, int column);

private:
    static int slot(int column);
    std::array<std::array<int, kF51Columns.size()>, kF51RowCount> c_{};
};

// The group of posts of a form-17 row number, in the order the form tries
// them; Others when no group contains it.
F51Row groupOf(int str);

class Form51Counter {
public:
    explicit Form51Counter(int year) : year_(year) {}
    void add(const dict::KartaRecord& card);
    // With "Прочие работники" as the total less the four groups.
    Form51Table table() const;
    int year() const { return year_; }

private:
    int year_;
    Form51Table t_;
};

// --- the figure cells as printed ----------------------------------------------

// One figure cell of a printed form: the row as printed ("01", or a row's
// label in UTF-8 for form 51), the number printed in the column's head, the
// figure (0 where the form leaves it blank).
struct FigureCell {
    std::string row;
    int column = 0;
    int value = 0;
};

// Every figure cell of the sheet (2, 3 or 4) in printed order: by row, then
// by column.
std::vector<FigureCell> figureCells(const Form17Table& table, int sheet);
std::vector<FigureCell> figureCells(const Form50Table& table);
std::vector<FigureCell> figureCells(const Form51Table& table);
// The label of a row of form 51, in UTF-8.
const char* rowLabel(F51Row row);

// --- passes over KARTA --------------------------------------------------------

struct ScanResult {
    int64_t cards = 0;      // records read
    bool complete = true;   // false when a read error ended the pass (the access layer said why)
};

// Reads every card of KARTA in physical order in context (opening the file
// through its relation object and closing it again) and hands each to add.
template <class Counter>
ScanResult countCards(files::ThreadContext& context, Counter& counter);

ScanResult scanCards(files::ThreadContext& context, void (*add)(void*, const dict::KartaRecord&),
                     void* state);

template <class Counter>
ScanResult countCards(files::ThreadContext& context, Counter& counter) {
    return scanCards(
        context, [](void* s, const dict::KartaRecord& card) { static_cast<Counter*>(s)->add(card); },
        &counter);
}

}  // namespace norvala::reports
