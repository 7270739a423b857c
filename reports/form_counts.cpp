/*
 * Counts the employee cards of KARTA into the figures of Forms No. 17, 50 and 51. scanCards()
 * reads the cards in physical order and hands a copy of each to a callback, from which a counter's
 * add() can be fed. add() raises the detail cells; table() returns a copy of the counts with the
 * sum rows derived from them. figureCells() flattens such a table into cells of row label, printed
 * column and figure, so it should be given the result of table() after the last card.
 */
#include "reports/form_counts.h"

#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "storage/errors.h"

namespace norvala::reports {

namespace {

using dict::FileId;
using dict::KartaRecord;
using dict::Level;

// A text of the forms in the code page of the records.
struct Text {
    explicit Text(const char* utf8) : ansi(base::utf8ToCp1251(utf8)) {}
    std::string ansi;
};

// Both sides are code page 1251 bytes compared exactly, so a text in another letter case does not
// match and its card falls out of that figure.
template <std::size_t N>
bool equals(const FixedString<N>& field, const Text& text) {
    return field.view() == std::string_view(text.ansi);
}

int rowNumber(const KartaRecord& card) { return int(card.str.value()); }

}  // namespace

bool inService(const KartaRecord& card) { return card.data_uvol.isNull(); }
bool mainJob(const KartaRecord& card) { return card.sovmestitel == 0; }

// The texts are converted once, at the first call. A text that matches none of the three, an empty
// one included, gives None.
Category categoryOf(const KartaRecord& card) {
    static const Text highest("Высшая"), first("Первая"), second("Вторая");
    if (equals(card.kategor, highest)) return Category::Highest;
    if (equals(card.kategor, first)) return Category::First;
    if (equals(card.kategor, second)) return Category::Second;
    return Category::None;
}

// Day number 0 means no certificate. A date 1825 days before today still counts, one 1826 days
// before does not; a date after today gives a negative difference and counts.
bool validCertificate(const KartaRecord& card, int32_t today) {
    const int32_t d = card.datas.dayNumber();
    return d != 0 && today - d < 1826;
}

// --- Form No. 17 --------------------------------------------------------------

void Form17Counter::countInto(int row, const KartaRecord& card) {
    // Row numbers outside 1..138 have no row of the table: such employees
    // show in no printed figure.
    if (row < 1 || row > kF17Rows) return;
    switch (categoryOf(card)) {
    case Category::Highest: ++t_.cell(F17Col::Highest, row); break;
    case Category::First: ++t_.cell(F17Col::First, row); break;
    case Category::Second: ++t_.cell(F17Col::Second, row); break;
    case Category::None: break;
    }
    // The certificate is counted apart from the category: an employee with a certificate and no
    // category raises this column but not the total.
    if (validCertificate(card, today_)) ++t_.cell(F17Col::Certificate, row);
    // The total is recomputed from the three category columns, so it must follow the switch above.
    t_.cell(F17Col::Total, row) =
        t_.at(F17Col::Highest, row) + t_.at(F17Col::First, row) + t_.at(F17Col::Second, row);
}

void Form17Counter::add(const KartaRecord& card) {
    if (!inService(card) || !mainJob(card)) return;
    // Set before the row number is looked at, so an employee whose row is outside the table still
    // makes table() derive the sum rows.
    any_ = true;
    const int r = rowNumber(card);
    // The range runs past row 57, the last one printed on sheet 2, so employees of rows 58 to 82
    // enter rows 01 and 02 here too. Example: a woman in row 60 with the first category and a
    // valid certificate adds 1 to First, Certificate and Total in rows 1 and 2, and countInto()
    // then does the same in row 60.
    if (sheet_ == 2 && r >= 4 && r <= 82) {
        // The doctors in total (row 01) and the women among them (row 02):
        // a pass of its own, added to whatever the row-number pass counts
        // into rows 01 and 02.
        const bool woman = card.pol == 0;
        const Category c = categoryOf(card);
        // Without a category this falls through to Second, which is harmless only because of the
        // None test that follows.
        const F17Col col = c == Category::Highest ? F17Col::Highest
                           : c == Category::First ? F17Col::First
                                                  : F17Col::Second;
        if (c != Category::None) {
            ++t_.cell(col, 1);
            if (woman) ++t_.cell(col, 2);
        }
        if (validCertificate(card, today_)) {
            ++t_.cell(F17Col::Certificate, 1);
            if (woman) ++t_.cell(F17Col::Certificate, 2);
        }
        for (int row : {1, 2})
            t_.cell(F17Col::Total, row) =
                t_.at(F17Col::Highest, row) + t_.at(F17Col::First, row) + t_.at(F17Col::Second, row);
    }
    countInto(r, card);
}

Form17Table Form17Counter::table() const {
    Form17Table t = t_;
    // The sum rows are set after every employee counted, so what was
    // counted into them directly is overwritten; with nobody counted they
    // stay 0 like every other row.
    if (!any_) return t;
    // Reads through the reference to t, so a sum can build on sum rows set earlier.
    auto sum = [&t](F17Col col, int from, int to) {
        int s = 0;
        for (int r = from; r <= to; ++r) s += t.at(col, r);
        return s;
    };
    for (F17Col col : {F17Col::Total, F17Col::Highest, F17Col::First, F17Col::Second, F17Col::Certificate}) {
        if (sheet_ == 3) {
            t.cell(col, 88) = sum(col, 89, 91);
        } else if (sheet_ == 4) {
            t.cell(col, 105) = sum(col, 106, 114);
            t.cell(col, 117) = sum(col, 118, 120);
            t.cell(col, 121) = sum(col, 122, 124);
            t.cell(col, 125) = sum(col, 126, 128);
            // Must come after the four sums above, since it takes rows 105, 117, 121 and 125 as
            // already summed. Example: one employee in row 107 and two in row 119 give row 105 =
            // 1, row 117 = 2 and row 94 = 3. Rows 95, 96, 115, 116 and 130 do not enter it.
            t.cell(col, 94) = sum(col, 97, 104) + t.at(col, 105) + t.at(col, 117) + t.at(col, 121) +
                              t.at(col, 125) + t.at(col, 129) + t.at(col, 131) + t.at(col, 132);
        }
    }
    return t;
}

// --- Form No. 50 ----------------------------------------------------------------

void Form50Counter::add(const KartaRecord& card) {
    static const Text higher("высшее"), secondary("среднее");
    // In the three lists below the position of a text fixes its row, so reordering one moves
    // figures: arrivals start at row 2, specialties at row 7, departures at row 21.
    static const Text arrivals[] = {
        Text("самостоятельно"),
        Text("с направлением службы занятости населения"),
        Text("с удостоверением о направлении на работу"),
        Text("по договорам (контрактам)"),
    };
    static const Text specialties[] = {
        Text("Лечебное дело"),        Text("Педиатрия"),
        Text("Медико-профилактическое дело"), Text("Стоматология"),
        Text("Фармация"),             Text("Сестринское дело"),
        Text("Акушерское дело"),      Text("Стоматология ортопедическая"),
        Text("Лабораторная диагностика"), Text("Медицинская оптика"),
    };
    static const Text departures[] = {
        Text("по причинам предусмотренным законом"),
        Text("необеспечение условий договора (контракта)"),
    };

    // The first education entry picks the column, 1 for higher and 2 for secondary; a card with
    // another text is left out of the form altogether.
    int column = 0;
    if (equals(card.obraz[0], higher)) column = 1;
    else if (equals(card.obraz[0], secondary)) column = 2;
    if (column == 0) return;

    const bool arrival = inService(card) && yearOf(card.data_zap.dayNumber()) == year_;
    // With year 0 no departure is counted.
    const bool departure = yearOf(card.data_uvol.dayNumber()) == year_ && year_ != 0;
    if (arrival) {
        for (int i = 0; i < 4; ++i)
            if (equals(card.pribyl, arrivals[i])) {
                ++t_.cell(column, 2 + i);
                break;
            }
        // Independent of the loop above: an arrival can be counted by specialty without a matching
        // way of arrival, and the other way round. Example: "Фармация" has index 4 and goes to row
        // 11.
        for (int i = 0; i < 10; ++i)
            if (equals(card.prof[2], specialties[i])) {
                ++t_.cell(column, 7 + i);
                break;
            }
    }
    if (departure) {
        for (int i = 0; i < 2; ++i)
            if (equals(card.uvol_vypusk, departures[i])) {
                ++t_.cell(column, 21 + i);
                break;
            }
    }
}

// Rows 1, 6 and 20 are sums of their detail rows, set on a copy, so counting may go on afterwards.
// As unmatched texts raise no detail row, rows 1 and 6 can differ.
Form50Table Form50Counter::table() const {
    Form50Table t = t_;
    for (int col = 1; col <= 2; ++col) {
        t.cell(col, 1) = t.at(col, 2) + t.at(col, 3) + t.at(col, 4) + t.at(col, 5);
        int s = 0;
        for (int r = 7; r <= 16; ++r) s += t.at(col, r);
        t.cell(col, 6) = s;
        t.cell(col, 20) = t.at(col, 21) + t.at(col, 22);
    }
    return t;
}

// --- Form No. 51 ----------------------------------------------------------------

int Form51Table::slot(int column) {
    // Maps a printed column number to its place in the storage, which holds only the columns of
    // kF51Columns; -1 for a column not among them.
    for (std::size_t i = 0; i < kF51Columns.size(); ++i)
        if (kF51Columns[i] == column) return int(i);
    return -1;
}

int Form51Table::at(F51Row row, int column) const {
    const int s = slot(column);
    return s < 0 ? 0 : c_[std::size_t(row)][std::size_t(s)];
}

// Unlike at(), which reads 0 for a column without figures, this needs a column of kF51Columns, as
// there is no cell to refer to otherwise.
int& Form51Table::cell(F51Row row, int column) {
    const int s = slot(column);
    assert(s >= 0 && "a column without figures");
    return c_[std::size_t(row)][std::size_t(s)];
}

// The ranges do not overlap, so their order does not matter. Numbers in the gaps, such as 83 to
// 88, 94, 95, 133 and 134, go to Others, as does anything outside.
F51Row groupOf(int str) {
    if (str >= 4 && str <= 82) return F51Row::Doctors;
    if (str >= 96 && str <= 132) return F51Row::MiddleStaff;
    if (str >= 89 && str <= 93) return F51Row::Pharmacists;
    if (str >= 135 && str <= 136) return F51Row::PharmacistAssistants;
    return F51Row::Others;
}

void Form51Counter::add(const KartaRecord& card) {
    static const Text reasons[] = {
        Text("высвобождением"),
        Text("уходом на пенсию"),
        Text("по собственному желанию"),
        Text("др. причины"),
    };
    const bool service = inService(card);
    const bool main = mainJob(card);
    const bool left = year_ != 0 && yearOf(card.data_uvol.dayNumber()) == year_;
    const F51Row group = groupOf(rowNumber(card));

    // Raises the total for everyone but no cell of Others, which table() derives.
    auto count = [&](int column) {
        if (group != F51Row::Others) ++t_.cell(group, column);
        ++t_.cell(F51Row::Total, column);
    };
    if (service && main) count(1);
    if (service && !main) count(2);
    // Needs an employee still in service: someone hired and dismissed in the same year shows in
    // column 7, not here.
    if (service && main && yearOf(card.data_zap.dayNumber()) == year_) count(6);
    if (main && left) {
        count(7);
        // The reasons take columns 8 to 11 in list order. A leaver whose reason matches none is in
        // column 7 only, so 8 to 11 may add up to less than 7.
        for (int i = 0; i < 4; ++i)
            if (equals(card.prichina_uvol, reasons[i])) count(8 + i);
    }
}

Form51Table Form51Counter::table() const {
    Form51Table t = t_;
    // Others is what the four groups leave of the total: 10 in total with 4, 3, 1 and 0 in the
    // groups gives 2. A group added to groupOf() must be subtracted here as well.
    for (int column : kF51Columns)
        t.cell(F51Row::Others, column) =
            t.at(F51Row::Total, column) - t.at(F51Row::Doctors, column) - t.at(F51Row::MiddleStaff, column) -
            t.at(F51Row::Pharmacists, column) - t.at(F51Row::PharmacistAssistants, column);
    return t;
}

// --- the figure cells ---------------------------------------------------------------

namespace {

std::string twoDigits(int row) {
    return row < 10 ? "0" + std::to_string(row) : std::to_string(row);
}

}  // namespace

std::vector<FigureCell> figureCells(const Form17Table& table, int sheet) {
    std::vector<FigureCell> out;
    // Any sheet other than 2 and 3 gets the rows of sheet 4, 94 to 138.
    const int first = sheet == 2 ? 1 : sheet == 3 ? 58 : 94;
    const int last = sheet == 2 ? 57 : sheet == 3 ? 93 : 138;
    // The printed column of each counter: sheets 2 and 3 keep column 4 for
    // figures of their own (none), sheet 4 has no such column.
    const F17Col cols[] = {F17Col::Total, F17Col::Highest, F17Col::First, F17Col::Second, F17Col::Certificate};
    // Runs parallel to cols: First, at index 2, is printed in column 6 on sheets 2 and 3 and in
    // column 5 on sheet 4.
    const int printed23[] = {3, 5, 6, 7, 8};
    const int printed4[] = {3, 4, 5, 6, 7};
    for (int row = first; row <= last; ++row) {
        if (sheet == 2 && (row == 3 || row == 4)) continue;  // rows without figures
        for (int c = 0; c < 5; ++c)
            out.push_back({twoDigits(row), sheet == 4 ? printed4[c] : printed23[c], table.at(cols[c], row)});
    }
    return out;
}

std::vector<FigureCell> figureCells(const Form50Table& table) {
    std::vector<FigureCell> out;
    for (int row = 1; row <= kF50Rows; ++row)
        for (int col = 1; col <= 2; ++col) out.push_back({twoDigits(row), col, table.at(col, row)});
    return out;
}

const char* rowLabel(F51Row row) {
    switch (row) {
    case F51Row::Doctors: return "Врачи";
    case F51Row::MiddleStaff: return "Средние медицинские работники";
    case F51Row::Pharmacists: return "Провизоры";
    case F51Row::PharmacistAssistants: return "Фармацевты";
    case F51Row::Teachers: return "Преподаватели";
    case F51Row::Scientists: return "Научные работники";
    case F51Row::Others: return "Прочие работники";
    case F51Row::Total: return "ИТОГО";
    }
    return "";
}

std::vector<FigureCell> figureCells(const Form51Table& table) {
    std::vector<FigureCell> out;
    // Teachers and Scientists have labels but get no cells here; groupOf() returns neither, so
    // such employees are within Others.
    for (F51Row row : {F51Row::Doctors, F51Row::MiddleStaff, F51Row::Pharmacists, F51Row::PharmacistAssistants,
                       F51Row::Others, F51Row::Total})
        for (int col : kF51Columns) out.push_back({rowLabel(row), col, table.at(row, col)});
    return out;
}

// --- the pass over KARTA ------------------------------------------------------------

ScanResult scanCards(files::ThreadContext& context, void (*add)(void*, const KartaRecord&), void* state) {
    ScanResult result;
    dict::FileAccess& kar = dict::access(FileId::Karta);
    // use() is tried only after the open succeeded. If it then fails, the user counted by the open
    // is given back by the close below.
    if (dict::relation(FileId::Karta).open(context) != Level::Benign || kar.use(context) != Level::Benign) {
        dict::relation(FileId::Karta).close(context);
        result.complete = false;
        return result;
    }
    files::DataFile& file = kar.file(context);
    if (file.setFile() == 0) {
        // Reads through the context's own KARTA buffer, so a record the caller had there is
        // replaced.
        while (kar.next(context) == Level::Benign) {
            KartaRecord card;
            std::memcpy(&card, kar.buffer(context), sizeof card);
            // Counts every card read, before a counter's own conditions drop any.
            ++result.cards;
            add(state, card);
        }
        // The loop ends alike at the end of the file and on a failure; the error code tells them
        // apart. After a failure the cards already passed to add stay counted, and complete =
        // false marks the figures as partial.
        const int e = file.error();
        if (e != 0 && e != storage::err::RecordNotAvailable && e != storage::err::RecordNotFound)
            result.complete = false;
    } else {
        result.complete = false;
    }
    dict::relation(FileId::Karta).close(context);
    return result;
}

}  // namespace norvala::reports
