// Many cards through the driver, with two DUP keys whose values repeat:
// added in one transaction and one by one, then changed by PUT and thinned
// out by DELETE, in one transaction and one by one. The key entries of the
// surname key, of the subdivision key and the records meet in shared
// leaves, so the inserts of one of them split leaves the upkeep of another
// has in hand. After the last change the file is reopened, must verify
// sound and must read back in the order of every key what was written.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "storage/file.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "support_tree_util.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

// The employee card's shape: a record of 1830 bytes; NUM_KEY (unique) on
// NUM LONG @0; FAM_KEY on FAM STRING(20) @4 and NOM STRING(20) @24; STR_KEY
// on STRUKT STRING(60) @44; OTD_KEY, POS_KEY and PROF_KEY on three more
// STRING(60) fields that an import of surnames and subdivisions leaves
// blank; ten further fields, so that the stored definition is long enough
// to lie in the tree's first pages beside the key entries. Every key but
// NUM_KEY is DUP, OPT and NOCASE, as the card's are.
constexpr uint16_t kCardSize = 1830;
constexpr int kCardNumKey = 1, kCardFamKey = 2, kCardStrKey = 3;

TableDef cardLayout() {
    TableDef d;
    d.recordSize = kCardSize;
    d.fields = {field(FieldType::Long, 0, 4, "KRT:NUM"),           field(FieldType::String, 4, 20, "KRT:FAM"),
                field(FieldType::String, 24, 20, "KRT:NOM"),       field(FieldType::String, 44, 60, "KRT:STRUKT"),
                field(FieldType::String, 104, 60, "KRT:OTDELENIE"), field(FieldType::String, 164, 60, "KRT:POST"),
                field(FieldType::String, 224, 60, "KRT:PROFF")};
    static const char* const more[] = {"KRT:FILLER_FIELD_0", "KRT:FILLER_FIELD_1", "KRT:FILLER_FIELD_2",
                                       "KRT:FILLER_FIELD_3", "KRT:FILLER_FIELD_4", "KRT:FILLER_FIELD_5",
                                       "KRT:FILLER_FIELD_6", "KRT:FILLER_FIELD_7", "KRT:FILLER_FIELD_8",
                                       "KRT:FILLER_FIELD_9"};
    for (size_t i = 0; i < std::size(more); ++i)
        d.fields.push_back(field(FieldType::String, uint16_t(300 + 20 * i), 20, more[i]));
    auto key = [](const char* label, uint8_t attributes, std::vector<KeyComponent> components) {
        KeyDef k;
        k.label = label;
        k.attributes = attributes;
        k.components = std::move(components);
        return k;
    };
    const uint8_t dup = key_attr::Dup | key_attr::Opt | key_attr::NoCase;
    d.keys = {key("KRT:NUM_KEY", key_attr::Primary | key_attr::Opt | key_attr::NoCase, {{0, false}}),
              key("KRT:FAM_KEY", dup, {{1, false}, {2, false}}), key("KRT:STR_KEY", dup, {{3, false}}),
              key("KRT:OTD_KEY", dup, {{4, false}}),           key("KRT:POS_KEY", dup, {{5, false}}),
              key("KRT:PROF_KEY", dup, {{6, false}})};
    completeDeclaredLayout(d);
    return d;
}

enum class Change { None, Put, Delete };

struct BulkCase {
    const char* name;
    bool addInTransaction;     // the ADDs between LOGOUT and COMMIT
    Change change;             // then every card changed, or two of three deleted
    bool changeInTransaction;  // those between LOGOUT and COMMIT
};

constexpr int32_t kCards = 400;

struct Card {
    std::string fam;
    std::string strukt;
    bool operator==(const Card&) const = default;
};

std::string text(const FileObject& f, size_t offset, size_t size) {
    std::string s(reinterpret_cast<const char*>(f.record.data()) + offset, size);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class BulkUpkeepTest : public DriverTest {
protected:
    void TearDown() override {
        FileObject any;
        driverCall(op::ROLLBACK, any);  // never leave a transaction behind
        DriverTest::TearDown();
    }

    FileObject& cardFile(const std::string& name) {
        FileObject& f = file(name);
        f.layout = cardLayout();
        return f;
    }
    static void setCard(FileObject& f, int32_t num, const Card& c) {
        f.record.assign(kCardSize, ' ');
        std::memcpy(f.record.data(), &num, 4);
        std::memcpy(f.record.data() + 4, c.fam.data(), std::min<size_t>(20, c.fam.size()));
        std::memcpy(f.record.data() + 44, c.strukt.data(), std::min<size_t>(60, c.strukt.size()));
    }
    static void begin(FileObject& f, bool transaction) {
        if (!transaction) return;
        call(f, op::LOGOUT);
        ASSERT_EQ(f.error(), 0);
    }
    static void end(FileObject& f, bool transaction) {
        if (!transaction) return;
        call(f, op::COMMIT);
        ASSERT_EQ(f.error(), 0);
    }

    // The changes of one case; model gets the cards that should be stored,
    // done is set when all were made.
    void write(const BulkCase& c, const std::string& name, std::map<int32_t, Card>& model, bool& done) {
        FileObject& f = cardFile(name);
        call(f, op::CREATE);
        ASSERT_EQ(f.error(), 0);
        call(f, op::OPEN, num(access_mode::ReadWrite | access_mode::DenyNone));
        ASSERT_EQ(f.error(), 0);
        // Surnames grow with the card; subdivisions cycle through seven
        // values, as an import of a hospital's cards has them.
        std::vector<uint32_t> pointers(size_t(kCards) + 1);
        ASSERT_NO_FATAL_FAILURE(begin(f, c.addInTransaction));
        for (int32_t i = 1; i <= kCards; ++i) {
            const Card card{"F" + std::to_string(i), "S" + std::to_string(i % 7)};
            setCard(f, i, card);
            call(f, op::ADD);
            ASSERT_EQ(f.error(), 0) << "ADD " << i;
            pointers[size_t(i)] = uint32_t(call(f, op::POINTERfile));
            model[i] = card;
        }
        ASSERT_NO_FATAL_FAILURE(end(f, c.addInTransaction));
        if (c.change != Change::None) {
            ASSERT_NO_FATAL_FAILURE(begin(f, c.changeInTransaction));
            for (int32_t i = 1; i <= kCards; ++i) {
                call(f, op::GETfileptr, ptr(pointers[size_t(i)]));
                ASSERT_EQ(f.error(), 0) << "GET " << i;
                if (c.change == Change::Put) {
                    // Every card moves to one of five other subdivisions,
                    // and every second one gets a surname among the others.
                    const Card card{i % 2 ? "F" + std::to_string(i) : "F" + std::to_string(kCards - i) + "A",
                                    "T" + std::to_string((i * 3 + 1) % 5)};
                    setCard(f, i, card);
                    call(f, op::PUT);
                    ASSERT_EQ(f.error(), 0) << "PUT " << i;
                    model[i] = card;
                } else if (i % 3 != 0) {
                    call(f, op::DELETE);
                    ASSERT_EQ(f.error(), 0) << "DELETE " << i;
                    model.erase(i);
                }
            }
            ASSERT_NO_FATAL_FAILURE(end(f, c.changeInTransaction));
        }
        call(f, op::CLOSE);
        ASSERT_EQ(f.error(), 0);
        done = true;
    }

    // The reopened file against the model.
    void check(const std::string& name, std::map<int32_t, Card>& model) {
        {
            PhysicalFile* pf = treetest::openFile(posixFileSystem(), name + ".QBF");
            ASSERT_TRUE(pf);
            for (const auto& p : verify(*pf)) ADD_FAILURE() << p;
            pf->endSpan();
            EXPECT_EQ(0, pf->close());
        }
        FileObject& f = cardFile(name);
        call(f, op::OPEN, num(access_mode::ReadWrite | access_mode::DenyNone));
        ASSERT_EQ(f.error(), 0);
        EXPECT_EQ(call(f, op::RECORDSfile), int32_t(model.size()));
        for (int k : {kCardNumKey, kCardFamKey, kCardStrKey}) {
            SCOPED_TRACE("key " + std::to_string(k));
            EXPECT_EQ(call(f, op::RECORDSkey, key(k)), int32_t(model.size()));
            const auto read = byKey(f, k);
            ASSERT_EQ(read.size(), model.size());
            std::set<int32_t> seen;
            for (size_t j = 0; j < read.size(); ++j) {
                const auto& [n, got] = read[j];
                ASSERT_TRUE(model.count(n)) << n;
                EXPECT_EQ(got, model[n]) << n;
                seen.insert(n);
                if (j == 0) continue;
                // In key order; equal values of a DUP key in record order,
                // which is NUM order here.
                const auto& [prevN, prev] = read[j - 1];
                const std::string& a = k == kCardFamKey ? prev.fam : prev.strukt;
                const std::string& b = k == kCardFamKey ? got.fam : got.strukt;
                if (k == kCardNumKey)
                    EXPECT_LT(prevN, n);
                else
                    EXPECT_TRUE(a < b || (a == b && prevN < n)) << a << " " << prevN << " then " << b << " " << n;
            }
            EXPECT_EQ(seen.size(), model.size());
        }
        call(f, op::CLOSE);
    }

    // NUM and card of every record, in the order of key k.
    std::vector<std::pair<int32_t, Card>> byKey(FileObject& f, int k) {
        std::vector<std::pair<int32_t, Card>> out;
        call(f, op::SETkey, key(k));
        EXPECT_EQ(f.error(), 0);
        for (int guard = 0; guard < 100000; ++guard) {
            call(f, op::NEXT);
            if (f.error() != 0) {
                EXPECT_EQ(f.error(), err::RecordNotAvailable);
                break;
            }
            int32_t num = 0;
            std::memcpy(&num, f.record.data(), 4);
            out.push_back({num, Card{text(f, 4, 20), text(f, 44, 60)}});
        }
        return out;
    }
};

}  // namespace

TEST_F(BulkUpkeepTest, ManyCardsWithTwoRepeatingKeysStaySound) {
    const BulkCase cases[] = {
        {"add in one transaction", true, Change::None, false},
        {"add one by one", false, Change::None, false},
        {"put in one transaction", false, Change::Put, true},
        {"put one by one", false, Change::Put, false},
        {"delete in one transaction", false, Change::Delete, true},
        {"delete one by one", false, Change::Delete, false},
    };
    for (const BulkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = path("CARDS" + std::to_string(&c - cases));
        std::map<int32_t, Card> model;
        bool done = false;
        write(c, name, model, done);
        if (done) check(name, model);
    }
}
