// Checks of the benchmark's record images and of its SQLite side: a bench
// that measured wrong records or wrong reads would measure nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "bench/bench_engine.h"
#include "bench/karta.h"
#include "bench/sync_counter.h"
#include "bench/workloads.h"
#include "dictionary/records/records.h"

using namespace norvala::bench;

// Walks the fields and expects each to begin where the one before it ended. A gap or overlap is
// reported at the first field it moves, and the final sum must be the whole record.
TEST(KartaLayout, FieldsAreContiguousAndFillTheRecord) {
    const auto& f = kartaFields();
    ASSERT_EQ(f.size(), 50u);
    uint16_t next = 0;
    for (const auto& field : f) {
        EXPECT_EQ(field.offset, next) << field.label;
        next = static_cast<uint16_t>(next + field.size());
    }
    EXPECT_EQ(next, kKartaSize);
    EXPECT_STREQ(f[49].label, "KAR:FOTO");
    EXPECT_EQ(f[42].offset, kar::STR);
    EXPECT_EQ(f[42].size(), 2);
}

// A packed decimal has half a byte for the sign and one for each digit: 7 digits make 8 halves, so
// 4 bytes, and 3 digits make 2 bytes. A negative value has F in the sign half, so -42 becomes F0
// 00 00 42.
TEST(KartaLayout, DecimalsPackSignAndDigits) {
    struct Case {
        int64_t value;
        uint8_t digits;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, 7, {0x00, 0x00, 0x00, 0x00}},
        {1, 7, {0x00, 0x00, 0x00, 0x01}},
        {1234567, 7, {0x01, 0x23, 0x45, 0x67}},
        {-42, 7, {0xF0, 0x00, 0x00, 0x42}},
        {138, 3, {0x01, 0x38}},
    };
    for (const auto& c : cases) {
        // The field is written at offset 1 amid 0xAA bytes, so a write that strays to either side
        // changes a neighbour and is caught.
        uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        putDecimal(buf, 1, c.digits, c.value);
        EXPECT_EQ(std::vector<uint8_t>(buf + 1, buf + 1 + c.bytes.size()), c.bytes) << c.value;
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(buf[1 + c.bytes.size()], 0xAA);
        EXPECT_EQ(getDecimal(buf, 1, c.digits), c.value);
    }
}

TEST(KartaLayout, DatesAndTexts) {
    uint8_t buf[10];
    putDate(buf, 0, 31, 12, 2026);
    // Day, month, then the year with its low byte first: 2026 is 0x07EA, stored as EA 07.
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{31, 12, 0xEA, 0x07}));
    putString(buf, 0, 6, "ab");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "ab    ");
    EXPECT_EQ(fieldText(buf, 0, 6), "ab");
    // Text longer than the field is cut, and shorter text is padded with spaces, which fieldText()
    // takes off again.
    putString(buf, 0, 3, "abcdef");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
}

TEST(KartaText, Cp1251AndFolding) {
    // The last literal is split because a hex escape takes in every hex digit after it, so the 1
    // would become part of \xB9.
    EXPECT_EQ(toCp1251("Аая Ёё №1"), std::string("\xC0\xE0\xFF \xA8\xB8 \xB9" "1"));
    EXPECT_EQ(toCp1251("\xE2\x82\xAC"), "?");  // the euro sign is not on the page
    // Includes ё because its codes, A8 and B8, lie apart from the other Russian letters and don't
    // follow their rule for changing case.
    EXPECT_EQ(foldCp1251(toCp1251("иванов ёж Ab")), toCp1251("ИВАНОВ ЁЖ AB"));
}

// Compares neighbours only; as the order is transitive, that proves the whole list. A name that
// begins another comes before it, whatever the case: "абрамов" before "Абрамова".
TEST(KartaText, CollationOrdersYoAfterYeAndIgnoresCase) {
    const char* ordered[] = {"Z", "абрамов", "Абрамова", "ежов", "Ёлкин", "ёлкина", "Жуков", "Юдин", "яковлев"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        std::string a = collationBytes(toCp1251(ordered[i]));
        std::string b = collationBytes(toCp1251(ordered[i + 1]));
        EXPECT_LT(a, b) << ordered[i] << " before " << ordered[i + 1];
    }
    EXPECT_EQ(collationBytes(toCp1251("ёлкин")), collationBytes(toCp1251("ЁЛКИН")));
}

// A card depends on its number alone. The tests below rely on this when they compare a card read
// back with a fresh gen.make() of the same number.
TEST(KartaGenerator, CardsAreDeterministicAndRealistic) {
    KartaGenerator gen;
    std::set<std::string> surnames;
    for (uint32_t n = 1; n <= 300; ++n) {
        KartaImage a = gen.make(n), b = gen.make(n);
        ASSERT_EQ(a, b);
        EXPECT_EQ(getDecimal(a.data(), kar::NUM, 7), n);
        auto fam = fieldText(a.data(), kar::FAM, 20);
        ASSERT_FALSE(fam.empty());
        // In Windows-1251 the capitals А to Я are C0 to DF. The cast matters where char is signed,
        // since such bytes would otherwise compare as negative.
        EXPECT_GE(static_cast<unsigned char>(fam[0]), 0xC0) << "surname starts with a capital Russian letter";
        EXPECT_LE(static_cast<unsigned char>(fam[0]), 0xDF);
        // The second byte of a date is its month, as putDate() writes it.
        EXPECT_LE(a[kar::DATR + 1], 12);
        EXPECT_GE(a[kar::DATR + 1], 1);
        EXPECT_LE(a[kar::POL], 1);
        surnames.insert(std::string(fam));
    }
    EXPECT_GT(surnames.size(), 100u);
    EXPECT_NE(gen.make(1), gen.make(2));
}

TEST(KartaKeys, EmptyKeyFieldsGiveNoColumnValue) {
    KartaImage r = KartaGenerator().make(5);
    // A field of nothing but spaces must give an empty key value, which the SQLite side then
    // stores as null.
    putString(r.data(), kar::POST, 60, "");
    const auto& keys = kartaKeys();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keyColumn(r.data(), keys[4], 0), "");
    EXPECT_EQ(keyColumn(r.data(), keys[kFamKey], 0), collationBytes(fieldText(r.data(), kar::FAM, 20)));
}

TEST(BenchFigures, MedianAndResultLine) {
    EXPECT_EQ(median({3, 1, 2}), 2);
    // An even count gives the mean of the two middle values, here 2 and 3.
    EXPECT_EQ(median({4, 1, 2, 3}), 2.5);
    // 512000 / 101000 is 5.069, printed as 5.07. In the second line -1 stands for a missing
    // figure, which makes the ratio n/a too.
    EXPECT_EQ(resultLine("W3 point reads", 512000, 101000, "/s", ">= 2.0"),
              "W3 point reads: engine 512000/s, sqlite 101000/s, ratio 5.07, target >= 2.0");
    EXPECT_EQ(resultLine("W6 file size", -1, 100, " bytes", "<= 0.75"),
              "W6 file size: engine n/a, sqlite 100 bytes, ratio n/a, target <= 0.75");
}

// Gives each test a new folder. mkdtemp() replaces the X's in place, so dir_ holds the real name
// afterwards and TearDown() can remove it.
class SqliteSide : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(SqliteSide, LoadReadScanRebuild) {
    KartaGenerator gen;
    const uint32_t n = 600;
    // Both ways of loading must end in the same readable file, so the same checks run after each;
    // create() starts the file again in the same folder.
    for (BulkMode mode : {BulkMode::KeysAfter, BulkMode::KeysMaintained}) {
        auto e = makeSqliteEngine(dir_, "DELETE");
        e->create();
        e->beginBulk(mode);
        for (uint32_t i = 1; i <= n; ++i) e->addBulk(gen.make(i));
        e->endBulk();

        KartaImage rec;
        ASSERT_TRUE(e->get(17, rec));
        EXPECT_EQ(rec, gen.make(17));
        EXPECT_FALSE(e->get(n + 1, rec));

        // The whole scan comes in folded surname and name order.
        uint64_t sum = 0;
        EXPECT_EQ(e->scanAll(sum), n);

        std::string from = gen.surname(3);
        uint64_t got = e->scanFrom(from, 100, sum);
        EXPECT_GT(got, 0u);
        EXPECT_LE(got, 100u);

        // Rebuilds the surname index twice and scans after each. Equal checksums show that a
        // rebuild leaves the cards and their order unchanged.
        e->prepareRebuild();
        e->rebuildFamKey();
        uint64_t sum2 = 0, sum3 = 0;
        EXPECT_EQ(e->scanAll(sum2), n);
        e->prepareRebuild();
        e->rebuildFamKey();
        e->scanAll(sum3);
        EXPECT_EQ(sum2, sum3);
        // The file also holds key columns and indexes, so it must be larger than the bare records.
        EXPECT_GT(e->bytesOnDisk(), n * kKartaSize);
        e->close();
    }
}

// The names are added out of order and in mixed case, so a scan that followed card numbers or raw
// bytes would give other counts.
TEST_F(SqliteSide, ScanOrderFollowsTheFoldedKey) {
    auto e = makeSqliteEngine(dir_, "WAL");
    e->create();
    const char* names[] = {"Яковлева", "абрамов", "Борисова", "Абрамова"};
    KartaGenerator gen;
    uint32_t num = 1;
    for (const char* fam : names) {
        KartaImage r = gen.make(num);
        putString(r.data(), kar::FAM, 20, toCp1251(fam));
        putString(r.data(), kar::NOM, 20, toCp1251("Анна"));
        e->addCommitted(r);
        ++num;
    }
    uint64_t sum = 0;
    EXPECT_EQ(e->scanFrom(toCp1251("Б"), 10, sum), 2u);  // Борисова, Яковлева
    // "абрамов" is shorter and sorts before the starting point, which leaves Абрамова, Борисова
    // and Яковлева.
    EXPECT_EQ(e->scanFrom(toCp1251("абрамова"), 10, sum), 3u);
}

TEST_F(SqliteSide, DurableAddsAreSynced) {
    auto e = makeSqliteEngine(dir_, "DELETE");
    e->create();
    // The counters run for the whole process, so only the differences across the one insert are
    // tested.
    uint64_t before = syncCount(), writes = writeCount(), bytes = writeBytes();
    e->addCommitted(KartaGenerator().make(1));
    EXPECT_GE(syncCount() - before, 2u) << "a journalled commit syncs the journal and the file";
    EXPECT_GE(writeCount() - writes, 2u);
    // The record is stored whole as a blob, so one commit writes at least that many bytes.
    EXPECT_GE(writeBytes() - bytes, kKartaSize);
}


// The bench keeps its own table of the fields, and the engine side uses the dictionary's. Record
// images can be exchanged only while offsets, sizes and element counts agree; digits are compared
// for decimals alone.
TEST(KartaLayout, AgreesWithTheDictionary) {
    const auto& mine = kartaFields();
    const auto& dictLayout = norvala::dict::layout(norvala::dict::FileId::Karta);
    ASSERT_EQ(dictLayout.recordSize, kKartaSize);
    ASSERT_EQ(dictLayout.fields.size(), mine.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        const auto& d = dictLayout.fields[i];
        EXPECT_STREQ(d.label, mine[i].label);
        EXPECT_EQ(d.offset, mine[i].offset) << mine[i].label;
        EXPECT_EQ(d.size, mine[i].size()) << mine[i].label;
        EXPECT_EQ(d.elements, mine[i].elements) << mine[i].label;
        if (mine[i].kind == FieldKind::Decimal) {
            EXPECT_EQ(d.digits, mine[i].digits) << mine[i].label;
        }
    }
}

// Both sides must read the same cards in the same order, or the figures
// compare different work.
TEST_F(SqliteSide, EngineSideReadsWhatSqliteReads) {
    KartaGenerator gen;
    const uint32_t n = 700;
    // The engine's create() empties its folder, so it gets one of its own and can't delete the
    // SQLite file beside it.
    std::filesystem::create_directory(dir_ + "/e");
    auto eng = makeQuillbayEngine(dir_ + "/e");
    auto sql = makeSqliteEngine(dir_, "DELETE");
    // Fails in a build that links bench/no_engine.cpp, where the factory returns null.
    ASSERT_TRUE(eng);
    for (BulkMode mode : {BulkMode::KeysAfter, BulkMode::KeysMaintained}) {
        for (BenchEngine* e : {eng.get(), sql.get()}) {
            e->create();
            e->beginBulk(mode);
            for (uint32_t i = 1; i <= n; ++i) e->addBulk(gen.make(i));
            e->endBulk();
        }
        KartaImage a, b;
        // The first card, one in the middle and the last.
        for (uint32_t num : {1u, 350u, n}) {
            ASSERT_TRUE(eng->get(num, a));
            ASSERT_TRUE(sql->get(num, b));
            EXPECT_EQ(a, b);
        }
        EXPECT_FALSE(eng->get(n + 1, a));
        uint64_t sumE = 0, sumS = 0;
        EXPECT_EQ(eng->scanAll(sumE), n);
        EXPECT_EQ(sql->scanAll(sumS), n);
        // Both scans start from 0 and fold the cards in as they are read, so equal sums mean equal
        // cards.
        EXPECT_EQ(sumE, sumS) << "whole scans in the same order";
        for (uint64_t d : {3u, 77u}) {
            uint64_t se = 0, ss = 0;
            std::string fam = gen.surname(d);
            EXPECT_EQ(eng->scanFrom(fam, 100, se), sql->scanFrom(fam, 100, ss));
            EXPECT_EQ(se, ss) << "scans from a surname in the same order";
        }
        // A rebuilt surname key must give the same count and checksum as the key made by the load.
        eng->prepareRebuild();
        eng->rebuildFamKey();
        uint64_t again = 0;
        EXPECT_EQ(eng->scanAll(again), n);
        EXPECT_EQ(again, sumE);
    }
    // Adds one card outside a bulk load, to check that a single add keeps the number key up to
    // date.
    eng->addCommitted(gen.make(n + 1));
    KartaImage c;
    EXPECT_TRUE(eng->get(n + 1, c));
    EXPECT_GT(eng->bytesOnDisk(), 0u);
    eng->close();
}
