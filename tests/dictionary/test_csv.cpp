// CSV export and import over real files: a round trip of every file into a
// fresh directory gives the same record images, and a row that does not fit
// is reported with its line and column while nothing is written.
#include <sstream>

#include "base/codepage.h"
#include "dictionary/csv_io.h"
#include "storage/memo.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

// Checks CSV export and import against real data files. Every file is filled with three records,
// exported to text, imported in a new directory and compared by raw record image, memos included.
// Other tests feed hand-written text to the import and check the line and column of the first
// problem and that the file is left as it was. The last one runs the row writer and reader without
// any file. Data files hold text in code page 1251 while CSV text is UTF-8, so cp() turns literals
// into the stored form.
std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// A value of field f for record variant i that fills the field well.
std::string sample(const FieldDesc& f, int i, int element) {
    switch (f.type) {
        case FieldType::String: {
            // The comma, the quotes and the leading space force quoting in the CSV. The part
            // before the record number is 13 bytes long in 1251, so a field of 13 bytes or fewer
            // gets the same text in all three records.
            std::string s = cp(" Тест, \"ё\" Ж ") + std::to_string(i) + "-" + std::to_string(element) + cp("Щяz");
            return s.substr(0, std::min<std::size_t>(s.size(), f.elementSize()));
        }
        case FieldType::Decimal: {
            const int whole = f.digits - f.places;
            // The products are 7, 14 and 21 for the three records, and the modulus keeps them
            // within the whole digits: one digit gives 7, 4, 1 and two digits give 7, 14, 1.
            std::string s = (i % 2 ? "-" : "") + std::to_string((i + 1) * 7 % (whole > 1 ? 10 * whole : 10));
            if (f.places) s += "." + std::string(f.places, char('0' + (i + element) % 10));
            // Only record 1 can be negative, and only in a field of more than 5 digits. With 7
            // digits and 2 places, record 1 and element 1 give -14.22; with 5 digits the sign is
            // dropped.
            if (f.digits <= 5 || i % 2 == 0) s = s[0] == '-' ? s.substr(1) : s;
            return s;
        }
        case FieldType::Date:
            // The month stays within 1 to 9, so the fixed leading zero is right: record 2, element
            // 0 gives 12.01.1952.
            return std::to_string(10 + i) + ".0" + std::to_string(1 + element % 9) + "." + std::to_string(1950 + i);
        case FieldType::Byte:
            return std::to_string(i + element);
        default:
            return "";
    }
}

class CsvTest : public AccessTest {
protected:
    // Three records in every file, every field filled; a memo with a line
    // break, a comma and quotes.
    void fill() {
        for (const FileLayout* l : allLayouts()) {
            FileAccess& a = access(l->id);
            a.open(ctx());
            for (int i = 0; i < 3; ++i) {
                uint8_t* b = a.buffer(ctx());
                clearRecord(*l, b);
                for (const FieldDesc& f : l->fields) {
                    if (f.overlay) continue;
                    for (int e = 0; e < f.elements; ++e) {
                        FieldError fe = FieldError::None;
                        ASSERT_TRUE(setFieldText(f, b, e, sample(f, i, e), &fe))
                            << f.label << " " << sample(f, i, e) << " " << fieldErrorText(fe, f);
                    }
                }
                if (!l->memos.empty()) {
                    // use() comes before file(), as elsewhere in these tests. The memo is not part
                    // of the buffer that clearRecord empties, so it is set anew for each record
                    // before the insert stores both.
                    a.use(ctx());
                    a.file(ctx()).object().memos()->setMemo(0, cp("Строка 1,\n\"Строка\" 2 ") + std::to_string(i));
                }
                ASSERT_EQ(Level::Benign, a.insert(ctx())) << l->label;
            }
            a.close(ctx());
        }
    }
    // Every record image (with the memos) of a file in record order.
    std::vector<std::string> images(FileId id) {
        FileAccess& a = access(id);
        a.open(ctx());
        a.use(ctx());
        files::DataFile& f = a.file(ctx());
        std::vector<std::string> out;
        f.setFile();
        while (f.next() == 0) {
            // Raw bytes are compared rather than field text, so a difference in how a value is
            // stored shows even when it reads the same.
            std::string s(reinterpret_cast<const char*>(f.buffer()), f.recordSize());
            if (storage::MemoSet* m = f.object().memos())
                for (std::size_t i = 0; i < m->count(); ++i) s += "|" + m->memo(i);
            out.push_back(s);
        }
        a.close(ctx());
        return out;
    }
    // The data files live in the working directory, so the dictionary is torn down before the
    // change and set up after it. The new directory lies inside the old one, and TearDown returns
    // from it by the saved path.
    void freshDirectory(const std::string& name) {
        ctx_.reset();
        dict::tearDown();
        fs::create_directories(name);
        fs::current_path(name);
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("Test");
    }
    CsvResult import(FileId id, const std::string& text) {
        std::istringstream in(text);
        return importCsv(ctx(), id, in);
    }
};

TEST_F(CsvTest, ExportThenImportIntoAFreshDirectoryGivesTheSameRecords) {
    fill();
    std::map<FileId, std::string> csv;
    std::map<FileId, std::vector<std::string>> before;
    for (const FileLayout* l : allLayouts()) {
        std::ostringstream out;
        CsvResult r = exportCsv(ctx(), l->id, out);
        ASSERT_TRUE(r.ok) << l->label;
        EXPECT_EQ(3u, r.records);
        csv[l->id] = out.str();
        // Taken now, because after freshDirectory() the same file ids refer to the new, empty
        // files.
        before[l->id] = images(l->id);
        ASSERT_EQ(3u, before[l->id].size());
    }
    freshDirectory("fresh");
    for (const FileLayout* l : allLayouts()) {
        CsvResult r = import(l->id, csv[l->id]);
        ASSERT_TRUE(r.ok) << l->label << ": " << (r.problems.empty() ? "" : r.problems[0].text());
        EXPECT_EQ(3u, r.records);
        EXPECT_EQ(before[l->id], images(l->id)) << l->label;
    }
    EXPECT_TRUE(sink_.shown.empty());
    ctx_.reset();
    dict::tearDown();
    // The verifier opens the files itself and needs them closed by everyone, hence the teardown
    // just above.
    for (const FileLayout* l : allLayouts()) EXPECT_EQ(std::vector<std::string>{}, verifyFile(l->diskName)) << l->label;
}

TEST_F(CsvTest, HeaderNamesFieldsByLabelWithArrayElements) {
    const auto cols = csvColumns(FileId::Karta);
    EXPECT_EQ("KAR:NUM", cols.front());
    // An array has one column for each element and none under its bare label. Index 3 is the last
    // here: the bad rows below include [4] as out of range.
    EXPECT_NE(cols.end(), std::find(cols.begin(), cols.end(), "KAR:OBRAZ[3]"));
    EXPECT_EQ(cols.end(), std::find(cols.begin(), cols.end(), "KAR:OBRAZ"));
    // The memo follows all the ordinary fields.
    EXPECT_EQ("KAR:DOP_SVED", cols.back());
    std::ostringstream out;
    ASSERT_TRUE(exportCsv(ctx(), FileId::Otvid, out).ok);
    // A file without records still exports its header line.
    EXPECT_EQ("OTV:VID\n", out.str());
}

TEST_F(CsvTest, ImportTakesColumnsInAnyOrderAndLeavesTheOthersEmpty) {
    // Labels match in any letter case. The second row has a quoted comma and an empty date, which
    // must come back as an empty field and not as an error.
    CsvResult r = import(FileId::Karta, "kar:fam,KAR:NUM,KAR:DATR\n" + base::cp1251ToUtf8(cp("Иванов")) +
                                            ",12,01.02.1960\n\"Smith, J\",13,\n");
    ASSERT_TRUE(r.ok) << r.problems[0].text();
    EXPECT_EQ(2u, r.records);
    EXPECT_EQ((std::vector<std::string>{cp("Иванов"), "Smith, J"}), column(FileId::Karta, 1, "KAR:FAM"));
    EXPECT_EQ((std::vector<std::string>{"01.02.1960", ""}), column(FileId::Karta, 1, "KAR:DATR"));
    EXPECT_EQ((std::vector<std::string>{"", ""}), column(FileId::Karta, 1, "KAR:PER"));
}

struct BadRow {
    const char* name;
    const char* csv;
    int line;
    int column;
};

TEST_F(CsvTest, ARowThatDoesNotFitIsReportedAndNothingIsWritten) {
    const BadRow cases[] = {
        {"bad date", "KAR:NUM,KAR:DATR\n1,01.01.1970\n2,31.02.1970\n", 3, 2},
        {"text too long", "KAR:NUM,KAR:FAM\n1,M\n2,\"A very long family name, longer than any field holds\"\n", 3, 2},
        {"number out of range", "KAR:NUM,KAR:FAM\n12345678,X\n", 2, 1},
        {"not a number", "KAR:NUM,KAR:FAM\n1x,X\n", 2, 1},
        {"unknown column", "KAR:NUM,KAR:NOPE\n1,X\n", 1, 2},
        {"column twice", "KAR:NUM,KAR:num\n1,2\n", 1, 2},
        {"element out of range", "KAR:OBRAZ[4]\nX\n", 1, 1},
        {"cells missing", "KAR:NUM,KAR:FAM\n1,X\n2\n", 3, 0},
        {"outside code page", "KAR:NUM,KAR:FAM\n1,\xE4\xB8\xAD\n", 2, 2},
        {"unclosed quote", "KAR:NUM,KAR:FAM\n1,\"X\n", 2, 2},
    };
    for (const BadRow& c : cases) {
        CsvResult r = import(FileId::Karta, c.csv);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_FALSE(r.problems.empty()) << c.name;
        EXPECT_EQ(c.line, r.problems[0].line) << c.name << ": " << r.problems[0].text();
        EXPECT_EQ(c.column, r.problems[0].column) << c.name << ": " << r.problems[0].text();
        // Also the starting point of the next case, as all of them import into the same file.
        EXPECT_EQ(0, records(FileId::Karta)) << c.name;
    }
    EXPECT_TRUE(sink_.shown.empty());
}

TEST_F(CsvTest, ADuplicateOfAUniqueKeyRollsTheWholeImportBack) {
    access(FileId::Bolnica).open(ctx());
    insert(FileId::Bolnica, {{"BOL:NUM", "2"}, {"BOL:NOM", "Old"}});
    access(FileId::Bolnica).close(ctx());
    CsvResult r = import(FileId::Bolnica, "BOL:NUM,BOL:NOM\n1,A\n2,B\n3,C\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(1u, r.problems.size());
    EXPECT_EQ(3, r.problems[0].line);
    // Row 1,A was undone and 3,C was not kept either; only the record from before the import
    // remains.
    EXPECT_EQ(std::vector<std::string>{"Old"}, column(FileId::Bolnica, 0, "BOL:NOM"));
    ctx_.reset();
    dict::tearDown();
    EXPECT_EQ(std::vector<std::string>{}, verifyFile("BOLNICA.QBF"));
}

TEST(CsvRows, QuotingRoundTrips) {
    const std::vector<std::vector<std::string>> rows = {
        {"plain", "", "a,b", "say \"hi\"", " lead", "trail ", "two\nlines", "\r"},
        {""},
        {"", ""},
    };
    std::string text;
    for (const auto& r : rows) text += csvRow(r);
    // A cell is quoted when it has a comma, a quote, a line break, a carriage return or a space at
    // either end, and inner quotes are doubled. Plain and empty cells stay bare.
    EXPECT_EQ("plain,,\"a,b\",\"say \"\"hi\"\"\",\" lead\",\"trail \",\"two\nlines\",\"\r\"\n", csvRow(rows[0]));
    std::istringstream in(text);
    std::vector<std::string> cells;
    int line = 0;
    for (const auto& r : rows) {
        std::string error;
        ASSERT_TRUE(readCsvRow(in, cells, &line, &error));
        EXPECT_EQ("", error);
        // A row of one empty cell and a row of two must stay distinct when read back.
        EXPECT_EQ(r, cells);
    }
    EXPECT_FALSE(readCsvRow(in, cells, &line, nullptr));
    // The first row spans two lines because of its quoted break, and the other two take one each:
    // 2 + 1 + 1 = 4. The lone carriage return and the read at the end of input add nothing.
    EXPECT_EQ(4, line);  // the quoted line break counts
}

}  // namespace
