// The export of tables: the workbook read back from its zip (cell types,
// values, styles, widths, the shared texts), the CSV's bytes, and a list's
// rows read into a table over the real PROF file (all of them, in the
// key's order, under the list's search text).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
// g++ 12 at -O1 with the sanitizers reports a false "may be used
// uninitialized" inside std::regex's own automaton; the workbook's XML is
// read with std::regex here, so that one warning is off for this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <algorithm>
#include <cstring>

#include "base/codepage.h"
#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "platform/export/list_rows.h"
#include "platform/export/table.h"
#include "platform/files/globals.h"
#include "support_zip.h"

namespace {

namespace fs = std::filesystem;
using namespace norvala;
using namespace norvala::exporting;

struct XCell {
    std::string type;   // t="...": s (shared text), str, inlineStr; "" for a number
    int style = 0;
    std::string value;  // <v>
};

// The cells of sheet 1 by reference ("B3"), the shared texts resolved.
struct Sheet {
    std::map<std::string, XCell> cells;
    std::vector<std::string> shared;
    std::map<int, std::string> formatOfStyle;  // cellXfs index -> format code
    std::map<int, double> widths;               // column (1-based) -> width
    std::string text(const std::string& ref) const {
        const auto it = cells.find(ref);
        if (it == cells.end()) return {};
        if (it->second.type == "s") return shared.at(std::size_t(std::stoi(it->second.value)));
        return it->second.value;
    }
};

std::string unescape(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
    return s;
}

Sheet readSheet(const std::string& path) {
    const auto zip = norvala::testing::readZip(path);
    Sheet sheet;
    EXPECT_TRUE(zip.count("xl/worksheets/sheet1.xml")) << "not a workbook: " << path;
    if (!zip.count("xl/worksheets/sheet1.xml")) return sheet;
    const std::string& xml = zip.at("xl/worksheets/sheet1.xml");
    const std::regex cell(R"x(<c r="([A-Z]+[0-9]+)"([^>]*?)(/>|>(.*?)</c>))x");
    const std::regex attrT(R"x( t="([^"]*)")x"), attrS(R"x( s="([0-9]+)")x"), val(R"x(<v>(.*?)</v>)x");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        XCell c;
        const std::string attrs = (*it)[2], body = (*it)[4];
        std::smatch m;
        if (std::regex_search(attrs, m, attrT)) c.type = m[1];
        if (std::regex_search(attrs, m, attrS)) c.style = std::stoi(m[1]);
        if (std::regex_search(body, m, val)) c.value = unescape(m[1]);
        sheet.cells[(*it)[1]] = c;
    }
    const std::regex col(R"x(<col min="([0-9]+)" max="[0-9]+" width="([0-9.]+)")x");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), col); it != std::sregex_iterator(); ++it)
        sheet.widths[std::stoi((*it)[1])] = std::stod((*it)[2]);
    if (zip.count("xl/sharedStrings.xml")) {
        const std::string& s = zip.at("xl/sharedStrings.xml");
        const std::regex si(R"x(<si><t[^>]*>(.*?)</t></si>)x");
        for (auto it = std::sregex_iterator(s.begin(), s.end(), si); it != std::sregex_iterator(); ++it)
            sheet.shared.push_back(unescape((*it)[1]));
    }
    const std::string& styles = zip.at("xl/styles.xml");
    std::map<int, std::string> codes{{0, "General"}, {1, "0"}, {2, "0.00"}, {14, "m/d/yyyy"}};
    const std::regex fmt(R"x(<numFmt numFmtId="([0-9]+)" formatCode="([^"]*)")x");
    for (auto it = std::sregex_iterator(styles.begin(), styles.end(), fmt); it != std::sregex_iterator(); ++it)
        codes[std::stoi((*it)[1])] = unescape((*it)[2]);
    const std::size_t xfs = styles.find("<cellXfs");
    const std::string cellXfs = styles.substr(xfs, styles.find("</cellXfs>") - xfs);
    const std::regex xf(R"x(<xf numFmtId="([0-9]+)")x");
    int index = 0;
    for (auto it = std::sregex_iterator(cellXfs.begin(), cellXfs.end(), xf); it != std::sregex_iterator(); ++it)
        sheet.formatOfStyle[index++] = codes[std::stoi((*it)[1])];
    return sheet;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("norvala_export_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Texts with what CSV must quote, a number with places, a whole
    // number, dates after and before 1900, empty cells.
    static Table sample() {
        Table t;
        t.title = "Отделения: список [2]";
        t.columns = {{"Название", 30, 0, false}, {"Ставки всего", 8, 2, true}, {"Кол", 3, 0, true},
                     {"Дата приема", 10, 0, false}};
        t.rows.push_back({Cell::ofText("Терапия; \"первое\""), Cell::ofNumber(12.5, "12.50"), Cell::ofNumber(7, "7"),
                          Cell::ofDate(dayNumber(5, 3, 2002), "05.03.2002")});
        t.rows.push_back({Cell::ofText("Хирургия"), Cell::empty(), Cell::ofNumber(-3, "-3"),
                          Cell::ofDate(dayNumber(1, 2, 1899), "01.02.1899")});
        t.rows.push_back({Cell::ofText(" с пробелом"), Cell::ofNumber(0.25, "0.25"), Cell::empty(), Cell::empty()});
        return t;
    }

    fs::path dir_;
};

TEST_F(ExportTest, WorkbookHoldsTypedCellsWidthsAndHeaders) {
    const fs::path file = dir_ / "out.xlsx";
    std::string error;
    ASSERT_TRUE(writeXlsx(sample(), file.string(), &error)) << error;
    const Sheet s = readSheet(file.string());
    // Headers, texts as shared texts.
    EXPECT_EQ("Название", s.text("A1"));
    EXPECT_EQ("Ставки всего", s.text("B1"));
    EXPECT_EQ("s", s.cells.at("A2").type);
    EXPECT_EQ("Терапия; \"первое\"", s.text("A2"));
    EXPECT_EQ(" с пробелом", s.text("A4"));
    struct Case {
        const char* ref;
        double value;
        const char* format;
    };
    const Case numbers[] = {{"B2", 12.5, "0.00"}, {"C2", 7, "0"}, {"C3", -3, "0"}, {"B4", 0.25, "0.00"},
                            // 05.03.2002 counted from the spreadsheets' day 0
                            {"D2", 37320, "dd.mm.yyyy"}};
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.ref);
        ASSERT_TRUE(s.cells.count(c.ref));
        const XCell& x = s.cells.at(c.ref);
        EXPECT_EQ("", x.type) << "a number cell has no type attribute";
        EXPECT_DOUBLE_EQ(c.value, std::stod(x.value));
        EXPECT_EQ(c.format, s.formatOfStyle.at(x.style));
    }
    // A date before 1900 has no serial number: it stays a text.
    EXPECT_EQ("s", s.cells.at("D3").type);
    EXPECT_EQ("01.02.1899", s.text("D3"));
    // Empty cells are not written.
    EXPECT_FALSE(s.cells.count("B3"));
    EXPECT_FALSE(s.cells.count("D4"));
    // The list's widths; a header's longest word fits.
    ASSERT_EQ(4u, s.widths.size());
    EXPECT_NEAR(30, s.widths.at(1), 1.0);
    EXPECT_NEAR(8, s.widths.at(2), 1.0);
    EXPECT_NEAR(4, s.widths.at(3), 1.0);
    EXPECT_NEAR(10, s.widths.at(4), 1.0);
    // The sheet is named from the title without the forbidden characters.
    const auto zip = norvala::testing::readZip(file.string());
    EXPECT_NE(std::string::npos, zip.at("xl/workbook.xml").find("name=\"Отделения список 2\""));
}

TEST_F(ExportTest, CsvIsUtf8WithMarkSemicolonsAndQuotes) {
    const fs::path file = dir_ / "out.csv";
    std::string error;
    ASSERT_TRUE(writeCsv(sample(), file.string(), &error)) << error;
    EXPECT_EQ("\xEF\xBB\xBF"
              "Название;Ставки всего;Кол;Дата приема\r\n"
              "\"Терапия; \"\"первое\"\"\";12,50;7;05.03.2002\r\n"
              "Хирургия;;-3;01.02.1899\r\n"
              "\" с пробелом\";0,25;;\r\n",
              slurp(file));
}

TEST_F(ExportTest, UnwritablePlaceIsReportedAndLeavesNoFile) {
    for (const bool xlsx : {true, false}) {
        SCOPED_TRACE(xlsx ? "xlsx" : "csv");
        const fs::path file = dir_ / "missing" / (xlsx ? "out.xlsx" : "out.csv");
        std::string error;
        EXPECT_FALSE(xlsx ? writeXlsx(sample(), file.string(), &error) : writeCsv(sample(), file.string(), &error));
        EXPECT_NE(std::string::npos, error.find("Не удалось")) << error;
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(SheetName, DropsForbiddenCharactersAndCutsToThirtyOne) {
    EXPECT_EQ("Лист1", sheetName("[]:*?/\\"));
    EXPECT_EQ("Штатное расписание", sheetName("Штатное расписание"));
    std::string forty, thirtyOne;
    for (int i = 0; i < 40; ++i) forty += "Ж";
    for (int i = 0; i < 31; ++i) thirtyOne += "Ж";
    EXPECT_EQ(thirtyOne, sheetName(forty));
}

// A list over PROF: more rows than a row window holds, read whole in the
// key's order, under a filtering search text; numbers stay numbers.
class ListTableTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
        globals::resetProgramVariables();
        ctx_ = std::make_unique<files::ThreadContext>("ExportTest");
        ASSERT_EQ(dict::Level::Benign, prof().open(*ctx_));
        const auto& layout = prof().layout();
        // Stored in reverse, so the key's order is not the physical one.
        for (int i = 600; i >= 1; --i) {
            uint8_t* buf = prof().buffer(*ctx_);
            dict::clearRecord(layout, buf);
            char name[32];
            std::snprintf(name, sizeof name, "%s %04d", i % 7 == 0 ? "Sem" : "Prof", i);
            dict::setFieldText(layout, buf, "PRO:PROF", name);
            dict::setFieldText(layout, buf, "PRO:STR", std::to_string(i % 150));
            ASSERT_EQ(dict::Level::Benign, prof().insert(*ctx_));
        }
    }
    void TearDown() override {
        prof().close(*ctx_);
        ctx_.reset();
        fs::current_path(old_);
        ExportTest::TearDown();
    }
    static dict::FileAccess& prof() { return dict::access(dict::FileId::Prof); }

    Table read(const std::string& search) {
        ListQuery q;
        q.layout = &prof().layout();
        q.key = dict::keyNumber(dict::FileId::Prof, "PRO:PROF_KEY");
        q.view = prof().view(*ctx_, q.key);
        const auto keys = dict::keysOf(dict::FileId::Prof);
        q.keyFields.assign(keys[std::size_t(q.key - 1)]->components.begin(),
                           keys[std::size_t(q.key - 1)]->components.end());
        q.locatorField = "PRO:PROF";
        q.locator = ui::LocatorKind::Filter;
        q.searchText = search;
        const std::vector<ListColumn> columns{{{"PRO:PROF", Picture::text()}, "Профессия", 40, false},
                                              {{"PRO:STR", Picture::number(3, 0, true)}, "Строка", 5, true}};
        return readListTable(std::move(q), columns, "Профессии");
    }

    fs::path old_;
    std::unique_ptr<files::ThreadContext> ctx_;
};

TEST_F(ListTableTest, EveryRowInKeyOrderWithNumbersAsNumbers) {
    const Table t = read("");
    ASSERT_EQ(600u, t.rows.size());  // more than a row window holds
    EXPECT_EQ("Prof 0001", t.rows.front()[0].text);
    EXPECT_EQ("Sem 0595", t.rows.back()[0].text);
    for (std::size_t i = 1; i < t.rows.size(); ++i) ASSERT_LT(t.rows[i - 1][0].text, t.rows[i][0].text);
    // "Prof 0001": 1 % 150; "Prof 0150": 0, blank in the list, empty here.
    EXPECT_EQ(CellKind::Number, t.rows.front()[1].kind);
    EXPECT_DOUBLE_EQ(1, t.rows.front()[1].number);
    const auto at150 = std::find_if(t.rows.begin(), t.rows.end(), [](const auto& r) { return r[0].text == "Prof 0150"; });
    ASSERT_NE(t.rows.end(), at150);
    EXPECT_EQ(CellKind::Empty, (*at150)[1].kind);
    EXPECT_EQ("Строка", t.columns[1].header);
}

TEST_F(ListTableTest, SearchTextLimitsTheRows) {
    const Table t = read("sem 05");
    // Sem 0504 .. 0595, the multiples of 7.
    std::vector<std::string> expected;
    for (int i = 500; i < 600; ++i)
        if (i % 7 == 0) expected.push_back("Sem 0" + std::to_string(i));
    std::vector<std::string> got;
    for (const auto& r : t.rows) got.push_back(r[0].text);
    EXPECT_EQ(expected, got);
}

}  // namespace
