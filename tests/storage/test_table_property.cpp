// Random sequences of ADD, PUT, DELETE and APPEND on a table with several
// kinds of keys, checked after every step against a model in memory: the
// same records in record-number order, the same order of every key, the
// same counts and memos, across commits, reopening and BUILD.
//
// NORVALA_TABLE_PROPERTY_SEEDS raises the number of seeds (default 3) for
// long runs; NORVALA_TABLE_PROPERTY_STEPS the steps per seed (default 250).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/definition.h"
#include "storage/errors.h"
#include "storage/keys.h"
#include "storage/table.h"
#include "tests/support/table_def.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace norvala::storage;

namespace {

// NUM LONG @0, NAME STRING(8) @4, DEPT SHORT @12, CODE STRING(4) @14.
constexpr uint16_t kSize = 18;

// One record as the tests see it. The name and code strings must keep their exact padded widths,
// because image() splices them into fixed slots and the comparisons below test the padding too.
struct Row {
    int32_t num = 0;
    std::string name;  // 8 bytes, space padded
    int16_t dept = 0;
    std::string code;  // 4 bytes, space padded
    std::string memo;  // significant text of the NOTES memo (not part of the image)

    // Builds the 18 bytes handed to add, put and append: num at 0, name at 4, dept at 12, code at
    // 14. A name shorter than 8 bytes would make replace() shrink the string and shift everything
    // after it. Numbers are copied in the byte order of the host.
    std::string image() const {
        std::string b(kSize, '\0');
        std::memcpy(b.data(), &num, 4);
        b.replace(4, 8, name);
        std::memcpy(b.data() + 12, &dept, 2);
        b.replace(14, 4, code);
        return b;
    }
    // Compares the memo as well, so a single comparison in check() covers both the record image
    // and its memo.
    bool operator==(const Row&) const = default;
};

constexpr uint16_t kMemoSize = 700;

// Inverse of image(). The memo stays empty here, since it is not in the image; check() fills it in
// from the memo buffer.
Row fromImage(const uint8_t* p) {
    Row r;
    std::memcpy(&r.num, p, 4);
    r.name.assign(reinterpret_cast<const char*>(p) + 4, 8);
    std::memcpy(&r.dept, p + 12, 2);
    r.code.assign(reinterpret_cast<const char*>(p) + 14, 4);
    return r;
}

// Folds ASCII letters only, which is enough for the names and codes that randomRow() picks.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

using norvala::testing::field;


// The order of the keys matters: Model::keyOrder() and check() refer to them by index 0 to 3. The
// first number in each component is an index into d.fields, and the flag after it marks a
// descending component.
TableDef layout() {
    TableDef d;
    d.recordSize = kSize;
    d.fields = {field(FieldType::Long, 0, 4, "P:NUM"), field(FieldType::String, 4, 8, "P:NAME"),
                field(FieldType::Short, 12, 2, "P:DEPT"), field(FieldType::String, 14, 4, "P:CODE")};
    KeyDef k0;  // unique
    k0.components = {{0, false}};
    KeyDef k1;  // DUP NOCASE
    k1.attributes = key_attr::Dup | key_attr::NoCase;
    k1.components = {{1, false}};
    KeyDef k2;  // OPT DUP descending
    k2.attributes = key_attr::Dup | key_attr::Opt;
    k2.components = {{2, true}};
    KeyDef k3;  // unique NOCASE, OPT: blank codes get no entry
    k3.attributes = key_attr::NoCase | key_attr::Opt;
    k3.components = {{3, false}};
    d.keys = {k0, k1, k2, k3};
    MemoDef notes;
    notes.label = "P:NOTES";
    notes.size = kMemoSize;
    d.memos = {notes};
    return d;
}

// An unset, non-numeric, zero or negative value gives the fallback, because atoi returns 0 for
// text without a leading number.
int envCount(const char* name, int fallback) {
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// The expected state of the table, keyed by the record numbers that the table itself handed out.
// It changes only after the table has reported success.
class Model {
public:
    std::map<uint32_t, Row> rows;

    // True when row would duplicate a unique key of a record other than self.
    bool collides(const Row& row, uint32_t self) const {
        // New rows are checked with self 0, which excludes no stored record as long as 0 is not
        // used as a record number. For a PUT, self keeps a row from colliding with its own old
        // values.
        for (const auto& [rec, r] : rows) {
            if (rec == self) continue;
            if (r.num == row.num) return true;
            // Two blank codes never collide, as key 3 holds no entry for them, while "AB  " and
            // "ab  " do collide.
            if (row.code != "    " && lower(r.code) == lower(row.code)) return true;
        }
        return false;
    }
    // The expected record order of each key.
    std::vector<uint32_t> keyOrder(size_t key) const {
        std::vector<std::pair<const Row*, uint32_t>> v;
        for (const auto& [rec, r] : rows) {
            // Records left out here are those an OPT key skips: dept 0 for key 2 and a blank code
            // for key 3. The other two keys list every record.
            if (key == 2 && r.dept == 0) continue;
            if (key == 3 && r.code == "    ") continue;
            v.emplace_back(&r, rec);
        }
        // Keys that allow duplicates order equal values by ascending record number, even in the
        // descending key: depts 3, -1, 3 in records 1, 2, 3 give 1, 3, 2. Keys 0 and 3 need no
        // tie-break because their values are unique.
        std::stable_sort(v.begin(), v.end(), [key](const auto& a, const auto& b) {
            const Row& x = *a.first;
            const Row& y = *b.first;
            switch (key) {
                case 0: return x.num < y.num;
                case 1: return std::pair(lower(x.name), a.second) < std::pair(lower(y.name), b.second);
                case 2: return x.dept != y.dept ? x.dept > y.dept : a.second < b.second;
                default: return lower(x.code) < lower(y.code);
            }
        });
        std::vector<uint32_t> out;
        for (const auto& p : v) out.push_back(p.second);
        return out;
    }
};

class TablePropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("table_prop");
        dir_ = tmp_->path();
    }
    void TearDown() override { tmp_.reset(); }

    // Draws from small sets so that duplicates are frequent. Num runs from -10 to 49, so the
    // unique key limits the table to 60 records, and at most five of them can have a non-blank
    // code.
    Row randomRow(std::mt19937& rng) {
        static const char* names[] = {"ivanov  ", "IVANOV  ", "Petrov  ", "petrova ", "Sidorov ", "abc     ", "ABD     "};
        static const char* codes[] = {"    ", "ab  ", "AB  ", "cd  ", "Cd  ", "ef  ", "x1  ", "X2  "};
        Row r;
        r.num = static_cast<int32_t>(rng() % 60) - 10;
        r.name = names[rng() % std::size(names)];
        r.dept = static_cast<int16_t>(static_cast<int>(rng() % 7) - 3);
        r.code = codes[rng() % std::size(codes)];
        // Lengths around the 256-byte chunks, empty included.
        static const size_t lengths[] = {0, 1, 255, 256, 257, 511, 512, 600, 700};
        r.memo.assign(lengths[rng() % std::size(lengths)], static_cast<char>('a' + rng() % 26));
        // A marker in the middle makes the text non-uniform, so misplaced pieces can show up. With
        // length 600 it sits at index 300, inside the second 256-byte chunk.
        if (!r.memo.empty()) r.memo[r.memo.size() / 2] = 'Z';
        return r;
    }

    // Compares the whole table with the model. With keysStale set, only records, memos and the
    // record count are compared, and the function returns without ending the operation.
    void check(Table& t, const Model& m, bool keysStale) {
        // Records in record-number order.
        std::vector<std::pair<uint32_t, Row>> got;
        uint8_t buf[kSize];
        // Starts from 0 and feeds each record number back in to get the next. Any non-zero result
        // ends the walk, so an early error appears as missing records in the comparison below.
        for (uint32_t r = 0; t.nextRecord(r, &r) == 0;) {
            ASSERT_EQ(t.get(r, buf), 0);
            Row row = fromImage(buf);
            // The memo buffer is read straight after get(), while it belongs to this record.
            // Trailing spaces are dropped because the model keeps only the significant text; an
            // all-blank memo becomes empty.
            const std::string& memo = t.memos().memo(0);
            size_t end = memo.find_last_not_of(' ');
            row.memo = end == std::string::npos ? std::string() : memo.substr(0, end + 1);
            got.emplace_back(r, row);
        }
        std::vector<std::pair<uint32_t, Row>> want(m.rows.begin(), m.rows.end());
        ASSERT_EQ(got, want);
        uint32_t n = 0;
        ASSERT_EQ(t.recordCount(&n), 0);
        ASSERT_EQ(n, m.rows.size());
        if (keysStale) return;
        for (size_t k = 0; k < 4; ++k) {
            std::vector<uint32_t> order;
            KeyHit hit;
            std::string pos;
            // An empty position starts at the beginning of the key, and each hit supplies the
            // position to continue from. That position, not the key value alone, carries the walk
            // through duplicates.
            while (t.nextInKey(k, pos, &hit) == 0) {
                order.push_back(hit.record);
                pos = hit.position;
            }
            ASSERT_EQ(order, m.keyOrder(k)) << "key " << k;
            // Backwards gives the reverse.
            std::vector<uint32_t> back;
            pos.clear();
            while (t.previousInKey(k, pos, &hit) == 0) {
                back.push_back(hit.record);
                pos = hit.position;
            }
            std::reverse(back.begin(), back.end());
            ASSERT_EQ(back, order) << "key " << k;
            ASSERT_EQ(t.keyCount(k, &n), 0);
            ASSERT_EQ(n, order.size()) << "key " << k;
        }
        ASSERT_EQ(t.endOperation(), 0);
    }

    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
};

TEST_F(TablePropertyTest, RandomChangesMatchTheModel) {
    const int seeds = envCount("NORVALA_TABLE_PROPERTY_SEEDS", 3);
    const int steps = envCount("NORVALA_TABLE_PROPERTY_STEPS", 250);
    const uint32_t rw = open_mode::ReadWrite | open_mode::DenyNone;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string name = (dir_ / ("P" + std::to_string(seed))).string() + "\\!people";
        // The last argument alternates with the seed, so the default three seeds run both
        // settings. Each seed has its own file and starts empty.
        ASSERT_EQ(Table::create(name, "", layout(), seed % 2 == 0), 0);
        std::unique_ptr<Table> t;
        TableDef decl = layout();
        ASSERT_EQ(Table::open(name, "", rw, &decl, false, &t), 0);
        std::mt19937 rng(static_cast<uint32_t>(seed));
        Model m;
        // True from an APPEND until the next BUILD. Reopening the table does not clear it, since
        // the keys still lack the appended record.
        bool stale = false;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const unsigned op = rng() % 100;
            // An empty table forces an ADD whatever was drawn, which also keeps the modulo by
            // m.rows.size() in the PUT and DELETE branches from dividing by zero.
            if (op < 40 || m.rows.empty()) {
                Row r = randomRow(rng);
                std::string img = r.image();
                // While appended records wait for their BUILD the keys do
                // not know them, so a duplicate of one would only show at
                // the BUILD: such changes are left out then.
                if (stale && m.collides(r, 0)) continue;
                uint32_t rec = 0;
                // The image carries no memo, so the text has to be in the memo buffer before add()
                // is called; the same holds for put() and append().
                t->memos().setMemo(0, r.memo);
                int rc = t->add(reinterpret_cast<const uint8_t*>(img.data()), &rec);
                // On a rejected duplicate the model is left alone, and check() then confirms that
                // the failed call changed nothing in the table either.
                if (m.collides(r, 0)) {
                    ASSERT_EQ(rc, err::DuplicateKey);
                } else {
                    ASSERT_EQ(rc, 0);
                    m.rows[rec] = r;
                }
            } else if (op < 65) {
                auto it = std::next(m.rows.begin(), static_cast<long>(rng() % m.rows.size()));
                Row r = randomRow(rng);
                if (rng() % 3 == 0) r.num = it->second.num;  // keep the unique value sometimes
                if (stale && m.collides(r, it->first)) continue;
                std::string img = r.image();
                t->memos().setMemo(0, r.memo);
                int rc = t->put(it->first, reinterpret_cast<const uint8_t*>(img.data()));
                if (m.collides(r, it->first)) {
                    ASSERT_EQ(rc, err::DuplicateKey);
                } else {
                    ASSERT_EQ(rc, 0);
                    it->second = r;
                }
            } else if (op < 85) {
                auto it = std::next(m.rows.begin(), static_cast<long>(rng() % m.rows.size()));
                ASSERT_EQ(t->erase(it->first), 0);
                // Erased from the model only after the table call, which still needs it->first.
                m.rows.erase(it);
            } else if (op < 90 && !stale) {
                // APPEND a record that duplicates nothing; the keys wait for BUILD.
                Row r = randomRow(rng);
                if (m.collides(r, 0)) continue;
                std::string img = r.image();
                uint32_t rec = 0;
                t->memos().setMemo(0, r.memo);
                ASSERT_EQ(t->append(reinterpret_cast<const uint8_t*>(img.data()), &rec), 0);
                m.rows[rec] = r;
                stale = true;
            } else if (op < 95) {
                // BUILD: the keys cover every record again.
                ASSERT_EQ(t->endOperation(), 0);
                // While the keys are stale, draws 85 to 89 fall through to this branch as well,
                // doubling the chance of a BUILD from 5 to 10 percent.
                BuildOptions opt;
                opt.fullBuild = rng() % 2 == 0;
                ASSERT_EQ(buildTable(t->file(), t->scope(), opt), 0);
                stale = false;
            } else {
                // Commit, close and reopen.
                ASSERT_EQ(t->close(), 0);
                t.reset();
                ASSERT_EQ(Table::open(name, "", rw, &decl, false, &t), 0);
            }
            if (rng() % 4 == 0) {
                // With stale keys check() does not end the operation, so without this draw several
                // steps can run inside one operation.
                ASSERT_EQ(t->endOperation(), 0);
            }
            check(*t, m, stale);
            // A failed ASSERT inside check() returns only from check(), so the loop has to stop
            // itself here.
            if (::testing::Test::HasFatalFailure()) return;
        }
        ASSERT_EQ(t->close(), 0);
    }
}

}  // namespace
