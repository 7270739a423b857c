/*
 * Exercises the key upkeep, key builds, counters and in-memory tree of the storage layer, with key
 * order, counts, rebuild points and error codes as evidence. KeysTest drives the key functions
 * directly on a PhysicalFile over a FaultFileSystem: its add, put and del helpers pair key upkeep
 * with the record entry, and its readers list the resulting entries. Tests append records without
 * key entries or damage entries, run buildKey or buildTable, and compare what the file then holds.
 * A rebuild point of 0 means the key is complete, and any other value is the record number a build
 * starts from. KeyBuildFaultTest runs the same builds through a Table in a temporary directory, so
 * that a failed build can be followed by a repairing one.
 */
#include "storage/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/fault_file.h"
#include "storage/physical_file.h"
#include "storage/definition.h"
#include "storage/table.h"
#include "tests/support/temp_dir.h"

using namespace norvala::storage;

namespace {

// NUM LONG @0, NAME STRING(10) @4, DEPT STRING(4) @14, CODE LONG @18.
constexpr uint16_t kRecordSize = 22;

// The values are positions in the key list made by makeDef, so both must keep the same order. The
// sixth key, DYN, has no name here and is addressed as 5.
enum : uint8_t { kNumKey, kNameKey, kCodeKey, kDeptKey, kIndexKey };

// Builds the definition shared by the KeysTest cases. A key component is a pair of field position
// and descending flag, so the order of the field calls fixes the numbers used in the key calls.
TableDef makeDef() {
    TableDef def;
    def.recordSize = kRecordSize;
    auto field = [&](const char* name, FieldType type, uint16_t offset, uint16_t size) {
        FieldDef f;
        f.type = type;
        f.name = name;
        f.offset = offset;
        f.size = size;
        f.elementLength = size;
        // Taken before the push, so the number equals the position the field is about to get: 0
        // for NUM up to 3 for CODE.
        f.number = uint16_t(def.fields.size());
        def.fields.push_back(f);
    };
    field("NUM", FieldType::Long, 0, 4);
    field("NAME", FieldType::String, 4, 10);
    field("DEPT", FieldType::String, 14, 4);
    field("CODE", FieldType::Long, 18, 4);
    auto key = [&](const char* name, uint8_t attrs, std::vector<KeyComponent> comps) {
        KeyDef k;
        k.name = name;
        k.attributes = attrs;
        k.components = std::move(comps);
        def.keys.push_back(k);
    };
    key("NUM_KEY", 0, {{0, false}});
    key("NAME_KEY", key_attr::Dup | key_attr::NoCase, {{1, false}});
    key("CODE_KEY", 0, {{3, false}});
    key("DEPT_KEY", key_attr::Dup | key_attr::Opt, {{2, false}});
    // NAME ascending, then NUM descending: of two records with equal names, the one with the
    // higher NUM comes first.
    key("NAME_IDX", key_attr::Index | key_attr::Dup, {{1, false}, {0, true}});
    // No components here; a dynamic index gets them from the string passed to buildDynamicIndex.
    key("DYN", key_attr::Index | key_attr::DynamicIndex, {});
    return def;
}

// Packs a record at the offsets given by makeDef. Text is padded with blanks and cut to the field
// size, so an empty dept gives four blanks, which is what the OPT key treats as blank. The numbers
// go in as the host stores them.
std::string image(int32_t num, const std::string& name, const std::string& dept, int32_t code) {
    std::string img(kRecordSize, ' ');
    std::memcpy(img.data(), &num, 4);
    std::memcpy(img.data() + 4, name.data(), std::min<size_t>(name.size(), 10));
    std::memcpy(img.data() + 14, dept.data(), std::min<size_t>(dept.size(), 4));
    std::memcpy(img.data() + 18, &code, 4);
    return img;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Relies on NUM being at offset 0. The copy avoids reading an int32_t through a pointer that may
// not be aligned.
int32_t numOf(const uint8_t* img) {
    int32_t v = 0;
    std::memcpy(&v, img, 4);
    return v;
}

// Most significant byte first: the bytes 0, 0, 1, 2 give 258. Each byte is widened before its
// shift so that a high first byte does not overflow int.
uint32_t fromId(const uint8_t id[4]) {
    return uint32_t(id[0]) << 24 | uint32_t(id[1]) << 16 | uint32_t(id[2]) << 8 | id[3];
}

// Holds one open file with one table, built from counters and entries without the Table class. The
// file stays in writing mode between calls unless a test commits, and images_ mirrors the stored
// records so that put and del can supply the old image that key upkeep needs.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PhysicalFile::open("keys.qbf", open_mode::ReadWrite | open_mode::DenyAll | open_mode::Create, "",
                                     &file_, &fs_),
                  0);
        ASSERT_EQ(file_->beginWriting(), 0);
        // The table number comes from the same identifier sequence as the record numbers that add
        // draws later, so the two cannot be assumed to start at 1.
        uint8_t id[4];
        ASSERT_EQ(file_->nextIdentifier(id), 0);
        table_ = fromId(id);
        // The scope points at the fixture's own def_ and coll_, so a test that exchanges the
        // collation must keep the new block alive for as long as the scope refers to it.
        scope_ = KeyScope{table_, &def_, &coll_, false};
        // Counters have to exist before the first add, which adjusts the record count and the key
        // counts.
        ASSERT_EQ(createCounters(*file_, scope_), 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, and file_ is still null if
        // the open was what failed.
        if (file_) file_->close();
    }

    // ADD as the table layer does it: a new record number, the record entry,
    // the keys, the record count. Returns the key upkeep's result.
    int add(const std::string& img, uint32_t* record = nullptr, bool append = false) {
        // With append set, key upkeep makes no entries and lowers the rebuild points to this
        // record instead. The identifier is spent even if a later step fails.
        uint8_t id[4];
        if (int rc = file_->nextIdentifier(id)) return rc;
        const uint32_t rec = fromId(id);
        // Only the stored copy is converted to OEM; key upkeep below gets the image in the
        // program's code page.
        Bytes stored = img;
        if (scope_.oem)
            for (char& c : stored) c = char(ansiToOemChar(uint8_t(c)));
        // Keys come before the record, so a duplicate value returns here with no record stored, no
        // image remembered and the record count unchanged.
        if (int rc = maintainKeys(*file_, scope_, bytes(img), nullptr, rec, append)) return rc;
        if (int rc = file_->insert(Entry{entry_keys::recordKey(table_, rec), stored})) return rc;
        if (record) *record = rec;
        images_[rec] = img;
        return adjustRecordCount(*file_, table_, 1);
    }
    // Replaces a record under its old number. rec must come from an earlier add: images_[rec]
    // would quietly create an empty string for an unknown number, and its bytes would then be read
    // as a full record.
    int put(uint32_t rec, const std::string& img) {
        if (int rc = maintainKeys(*file_, scope_, bytes(img), bytes(images_[rec]), rec)) return rc;
        if (int rc = file_->remove(entry_keys::recordKey(table_, rec))) return rc;
        if (int rc = file_->insert(Entry{entry_keys::recordKey(table_, rec), img})) return rc;
        // Updated only after every step succeeded, so after a refused put the map still holds the
        // image that matches the key entries.
        images_[rec] = img;
        return 0;
    }
    // A null new image tells key upkeep to remove entries without adding any. The remembered image
    // is erased only afterwards, because upkeep reads the old key values from it.
    int del(uint32_t rec) {
        if (int rc = maintainKeys(*file_, scope_, nullptr, bytes(images_[rec]), rec)) return rc;
        images_.erase(rec);
        if (int rc = file_->remove(entry_keys::recordKey(table_, rec))) return rc;
        return adjustRecordCount(*file_, table_, -1);
    }

    // Entries come in key order, so those sharing the prefix lie together. The walk starts at the
    // prefix and stops at the first entry that lacks it, by returning false.
    std::vector<Entry> entriesWithPrefix(const Bytes& prefix) {
        std::vector<Entry> out;
        EXPECT_EQ(file_->forEachFrom(prefix, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
            if (e.key.compare(0, prefix.size(), prefix) != 0) return false;
            out.push_back(e);
            return true;
        }),
                  0);
        return out;
    }
    // The records of a key in key order.
    std::vector<uint32_t> keyRecords(uint8_t k) {
        // keyEntryRecord takes the record number out of an entry of either kind of key, with or
        // without DUP, so callers can compare plain lists of record numbers.
        std::vector<uint32_t> out;
        for (const Entry& e : entriesWithPrefix(keyPrefix(table_, k))) out.push_back(keyEntryRecord(e));
        return out;
    }
    uint32_t count(uint8_t k) {
        uint32_t n = 0;
        EXPECT_EQ(keyCount(*file_, table_, k, &n), 0);
        return n;
    }
    // The counter of a key carries two numbers: the count of entries and, in second, the record
    // from which a build has to work. 0 means there is nothing to build.
    uint32_t rebuildPoint(uint8_t k) {
        Counter c;
        EXPECT_EQ(readCounter(*file_, table_, k, &c), 0);
        return c.second;
    }
    // Folds every failure into 0, so a miss and a read error look the same to the caller. Tests
    // expecting a miss compare with 0.
    uint32_t find(uint8_t k, const std::string& img) {
        uint32_t rec = 0;
        const int rc = findRecordByKey(*file_, scope_, k, bytes(img), &rec);
        return rc == 0 ? rec : 0;
    }
    // The filter accepts each record and counts the calls, which shows how many records a build
    // scanned. The counter is not reset here and adds up over keys and builds; it must outlive the
    // returned options, which keep the pointer.
    BuildOptions countingOptions(int* seen) {
        BuildOptions o;
        o.tempFileSystem = &fs_;
        o.tempDir = "tmp";
        o.filter = [seen](const uint8_t*) {
            ++*seen;
            return true;
        };
        return o;
    }

    // Serves both the table file and, where a test passes it as tempFileSystem, the temporary
    // files of the sort. That lets a test look for leftovers by name.
    FaultFileSystem fs_;
    PhysicalFile* file_ = nullptr;
    TableDef def_ = makeDef();
    CollationBlock coll_ = installationCollation();
    KeyScope scope_;
    uint32_t table_ = 0;
    // Images by record number in the program's code page, even when the stored record is converted
    // to OEM.
    std::map<uint32_t, std::string> images_;
};

}  // namespace

TEST_F(KeysTest, AddKeepsEveryKeyAndFindsRecordsByValue) {
    uint32_t r1 = 0, r2 = 0, r3 = 0;
    ASSERT_EQ(add(image(30, "Smith", "CARD", 300), &r1), 0);
    ASSERT_EQ(add(image(10, "\xC8\xE2\xE0\xED\xEE\xE2", "SURG", 100), &r2), 0);  // Иванов
    ASSERT_EQ(add(image(20, "smith", "CARD", 200), &r3), 0);
    // NUM is 30, 10 and 20 in order of adding, so key order is the second, the third and then the
    // first record.
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r2, r3, r1}));
    EXPECT_EQ(count(kNumKey), 3u);
    EXPECT_EQ(count(kNameKey), 3u);
    uint32_t records = 0;
    ASSERT_EQ(recordCount(*file_, table_, &records), 0);
    EXPECT_EQ(records, 3u);
    // The INDEX key gets no entries from ADD.
    EXPECT_TRUE(keyRecords(kIndexKey).empty());
    // The INDEX key is out of date from the first record it did not take in, and later adds with
    // higher numbers do not move that point.
    EXPECT_EQ(rebuildPoint(kIndexKey), r1);

    EXPECT_EQ(find(kNumKey, image(20, "", "", 0)), r3);
    EXPECT_EQ(find(kNumKey, image(21, "", "", 0)), 0u);
    // NOCASE DUP key: "SMITH" finds the lowest record of the equal values.
    EXPECT_EQ(find(kNameKey, image(0, "SMITH", "", 0)), r1);
    EXPECT_EQ(find(kNameKey, image(0, "\xC8\xC2\xC0\xCD\xCE\xC2", "", 0)), r2);  // ИВАНОВ
    // The whole blank-padded field has to match, so a leading part of a name finds nothing.
    EXPECT_EQ(find(kNameKey, image(0, "SMIT", "", 0)), 0u);
}

TEST_F(KeysTest, DupKeyOrdersEqualValuesByRecordNumber) {
    std::vector<uint32_t> recs(4);
    ASSERT_EQ(add(image(1, "Petrov", "A", 1), &recs[0]), 0);
    ASSERT_EQ(add(image(2, "PETROV", "A", 2), &recs[1]), 0);
    ASSERT_EQ(add(image(3, "Abel", "A", 3), &recs[2]), 0);
    ASSERT_EQ(add(image(4, "petrov", "A", 4), &recs[3]), 0);
    // The three spellings are one value to a NOCASE key, so they follow the lower name in order of
    // record number, not of spelling.
    EXPECT_EQ(keyRecords(kNameKey), (std::vector<uint32_t>{recs[2], recs[0], recs[1], recs[3]}));
    ASSERT_EQ(del(recs[0]), 0);
    // With the lowest record gone, the search lands on the next one of the equal values.
    EXPECT_EQ(find(kNameKey, image(0, "Petrov", "", 0)), recs[1]);
}

TEST_F(KeysTest, DuplicateInTheThirdKeyLeavesTheFirstTwoUnchanged) {
    uint32_t r1 = 0;
    ASSERT_EQ(add(image(1, "Abel", "A", 77), &r1), 0);
    // A full copy of the entries under this prefix is compared after the refused change, so a key
    // updated before the conflict was noticed would show up as a difference.
    const auto before = entriesWithPrefix(entry_keys::tablePrefix(table_, 0).substr(0, 4));
    const uint32_t nameCount = count(kNameKey);

    // ADD: key 0 and key 1 would be new, key 2 (CODE) duplicates record r1.
    EXPECT_EQ(maintainKeys(*file_, scope_, bytes(image(2, "Baker", "B", 77)), nullptr, 999), err::DuplicateKey);
    EXPECT_EQ(entriesWithPrefix(entry_keys::tablePrefix(table_, 0).substr(0, 4)), before);
    EXPECT_EQ(count(kNameKey), nameCount);

    // PUT of another record onto the taken code: nothing changes either.
    uint32_t r2 = 0;
    ASSERT_EQ(add(image(2, "Baker", "B", 78), &r2), 0);
    const auto middle = entriesWithPrefix(entry_keys::tablePrefix(table_, 0).substr(0, 4));
    // NUM 3 and the new name are free; only CODE 77 is taken, by r1. The checks below confirm that
    // r2 is still found under NUM 2 and that NUM 3 was not entered.
    EXPECT_EQ(put(r2, image(3, "Carter", "C", 77)), err::DuplicateKey);
    EXPECT_EQ(entriesWithPrefix(entry_keys::tablePrefix(table_, 0).substr(0, 4)), middle);
    EXPECT_EQ(find(kNumKey, image(2, "", "", 0)), r2);
    EXPECT_EQ(find(kNumKey, image(3, "", "", 0)), 0u);

    // A PUT that keeps its own values is no duplicate of itself.
    EXPECT_EQ(put(r2, image(2, "Baker", "X", 78)), 0);
    bool dup = true;
    // Record r2 holds CODE 78 itself. Naming it as the record to leave out gives no duplicate,
    // while passing 0 leaves out none and reports it.
    ASSERT_EQ(checkDuplicate(*file_, scope_, kCodeKey, bytes(image(0, "", "", 78)), r2, &dup), 0);
    EXPECT_FALSE(dup);
    ASSERT_EQ(checkDuplicate(*file_, scope_, kCodeKey, bytes(image(0, "", "", 78)), 0, &dup), 0);
    EXPECT_TRUE(dup);
    // Starts at a number no key has, so the check below shows that the function really wrote the
    // position.
    size_t which = 99;
    // NUM 5 is free and NAME_KEY allows duplicates, so the first key to object is CODE_KEY, whose
    // value 78 belongs to r2 and not to the excluded r1.
    ASSERT_EQ(checkAnyDuplicate(*file_, scope_, bytes(image(5, "Abel", "A", 78)), r1, &dup, &which), 0);
    EXPECT_TRUE(dup);
    EXPECT_EQ(which, size_t(kCodeKey));
    ASSERT_EQ(checkDuplicate(*file_, scope_, kNameKey, bytes(image(0, "Abel", "", 0)), 0, &dup), 0);
    EXPECT_FALSE(dup);  // DUP keys never report one
}

TEST_F(KeysTest, PutAndDeleteMoveAndRemoveEntries) {
    uint32_t r1 = 0, r2 = 0;
    ASSERT_EQ(add(image(1, "Abel", "A", 1), &r1), 0);
    ASSERT_EQ(add(image(2, "Baker", "B", 2), &r2), 0);
    ASSERT_EQ(put(r1, image(3, "Abel", "A", 1)), 0);
    // NUM 1 became 3, so r1 moved behind r2, which has 2. The count stays at 2 because a put that
    // changes a value removes one entry and adds one.
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r2, r1}));
    EXPECT_EQ(find(kNumKey, image(1, "", "", 0)), 0u);
    EXPECT_EQ(count(kNumKey), 2u);
    ASSERT_EQ(del(r2), 0);
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1}));
    EXPECT_EQ(keyRecords(kNameKey), (std::vector<uint32_t>{r1}));
    EXPECT_EQ(count(kNumKey), 1u);
    EXPECT_EQ(count(kNameKey), 1u);
    uint32_t records = 0;
    ASSERT_EQ(recordCount(*file_, table_, &records), 0);
    EXPECT_EQ(records, 1u);
}

TEST_F(KeysTest, OptKeysSkipBlankRecordsAndDoNotCountThem) {
    uint32_t blank = 0, filled = 0;
    ASSERT_EQ(add(image(1, "Abel", "", 1), &blank), 0);
    ASSERT_EQ(add(image(2, "Baker", "SURG", 2), &filled), 0);
    EXPECT_EQ(keyRecords(kDeptKey), (std::vector<uint32_t>{filled}));
    EXPECT_EQ(count(kDeptKey), 1u);
    // Filling the blank record gives it an entry; blanking removes it again.
    ASSERT_EQ(put(blank, image(1, "Abel", "CARD", 1)), 0);
    EXPECT_EQ(count(kDeptKey), 2u);
    ASSERT_EQ(put(filled, image(2, "Baker", "", 2)), 0);
    EXPECT_EQ(keyRecords(kDeptKey), (std::vector<uint32_t>{blank}));
    EXPECT_EQ(count(kDeptKey), 1u);
    // BUILD skips them too.
    BuildOptions o;
    // The key is complete, so without this flag the build would return without touching it and
    // prove nothing about blank records.
    o.fullBuild = true;
    o.tempFileSystem = &fs_;
    ASSERT_EQ(buildKey(*file_, scope_, kDeptKey, o), 0);
    EXPECT_EQ(keyRecords(kDeptKey), (std::vector<uint32_t>{blank}));
    EXPECT_EQ(count(kDeptKey), 1u);
    bool dup = true;
    // dup starts as true so that a call which left it alone would fail the check.
    ASSERT_EQ(checkDuplicate(*file_, scope_, kDeptKey, bytes(image(0, "", "", 0)), 0, &dup), 0);
    EXPECT_FALSE(dup);
}

TEST_F(KeysTest, BuildAfterAppendIndexesOnlyTheAppendedRecords) {
    uint32_t r1 = 0, r2 = 0;
    ASSERT_EQ(add(image(1, "Abel", "A", 1), &r1), 0);
    ASSERT_EQ(add(image(2, "Baker", "B", 2), &r2), 0);
    std::vector<uint32_t> appended(3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(image(10 + i, "Zed", "Z", 10 + i), &appended[i], true), 0);
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1, r2}));
    // Three appends leave the point at the first of them, the lowest record that lacks an entry.
    EXPECT_EQ(rebuildPoint(kNumKey), appended[0]);
    EXPECT_EQ(rebuildPoint(kNameKey), appended[0]);

    int seen = 0;
    ASSERT_EQ(buildKey(*file_, scope_, kNumKey, countingOptions(&seen)), 0);
    EXPECT_EQ(seen, 3);  // only the appended records were scanned
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1, r2, appended[0], appended[1], appended[2]}));
    EXPECT_EQ(count(kNumKey), 5u);
    EXPECT_EQ(rebuildPoint(kNumKey), 0u);
    EXPECT_EQ(find(kNumKey, image(11, "", "", 0)), appended[1]);

    // The whole table: the other keys catch up, the INDEX stays as it is.
    seen = 0;
    ASSERT_EQ(buildTable(*file_, scope_, countingOptions(&seen)), 0);
    // NUM_KEY was completed by the build above and is skipped, which leaves three keys scanning
    // three records each.
    EXPECT_EQ(seen, 3 * 3);  // NAME_KEY, CODE_KEY and DEPT_KEY, from the first appended record
    EXPECT_EQ(count(kNameKey), 5u);
    EXPECT_EQ(count(kCodeKey), 5u);
    EXPECT_EQ(count(kDeptKey), 5u);
    EXPECT_TRUE(keyRecords(kIndexKey).empty());
}

TEST_F(KeysTest, BuildAfterAppendKeepsTheEntriesOfRecordsAddedSince) {
    uint32_t appended = 0, added = 0;
    ASSERT_EQ(add(image(1, "Abel", "A", 1), &appended, true), 0);
    ASSERT_EQ(add(image(2, "Abel", "A", 2), &added), 0);  // an ordinary ADD after the APPEND
    // The ordinary add made its entries although an earlier record was still waiting for a build.
    EXPECT_EQ(keyRecords(kNameKey), (std::vector<uint32_t>{added}));
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{added}));
    BuildOptions o;
    o.tempFileSystem = &fs_;
    ASSERT_EQ(buildTable(*file_, scope_, o), 0);
    // The rebuild starts at the appended record and so passes the later one too, which already has
    // its entry. It must end up with one entry, counted once, and the two equal names in record
    // order.
    EXPECT_EQ(keyRecords(kNameKey), (std::vector<uint32_t>{appended, added}));
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{appended, added}));
    EXPECT_EQ(count(kNameKey), 2u);
    EXPECT_EQ(count(kNumKey), 2u);
}

TEST_F(KeysTest, RebuildPointsOnlyGoDown) {
    EXPECT_EQ(rebuildPoint(kNumKey), 0u);
    ASSERT_EQ(lowerRebuildPoint(*file_, table_, kNumKey, 50), 0);
    // 0 stands for complete and is not the lowest point, so the first lowering sets 50. After that
    // 70 is ignored and 20 is taken.
    EXPECT_EQ(rebuildPoint(kNumKey), 50u);
    ASSERT_EQ(lowerRebuildPoint(*file_, table_, kNumKey, 70), 0);
    EXPECT_EQ(rebuildPoint(kNumKey), 50u);
    ASSERT_EQ(lowerRebuildPoint(*file_, table_, kNumKey, 20), 0);
    EXPECT_EQ(rebuildPoint(kNumKey), 20u);
    ASSERT_EQ(adjustRecordCount(*file_, table_, -1), 0);  // never below zero
    uint32_t records = 99;
    ASSERT_EQ(recordCount(*file_, table_, &records), 0);
    EXPECT_EQ(records, 0u);
}

TEST_F(KeysTest, BuildOfACompleteKeyDoesNothingWithoutFullBuild) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(add(image(i, "N", "D", i)), 0);
    ASSERT_EQ(rebuildPoint(kNumKey), 0u);
    int seen = 0;
    ASSERT_EQ(buildKey(*file_, scope_, kNumKey, countingOptions(&seen)), 0);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(count(kNumKey), 5u);

    // With full build every record is scanned and the key rebuilt from scratch.
    const auto before = keyRecords(kNumKey);
    BuildOptions o = countingOptions(&seen);
    o.fullBuild = true;
    ASSERT_EQ(buildKey(*file_, scope_, kNumKey, o), 0);
    EXPECT_EQ(seen, 5);
    // NUM values are unique, so a rebuild from scratch has to give the same order as the entries
    // made one by one.
    EXPECT_EQ(keyRecords(kNumKey), before);
    EXPECT_EQ(count(kNumKey), 5u);
}

TEST_F(KeysTest, BuildOfAnIndexKeyWithFilterAndDescendingComponent) {
    std::vector<uint32_t> r(4);
    ASSERT_EQ(add(image(1, "Baker", "A", 1), &r[0]), 0);
    ASSERT_EQ(add(image(2, "Abel", "A", 2), &r[1]), 0);
    ASSERT_EQ(add(image(3, "Baker", "A", 3), &r[2]), 0);
    ASSERT_EQ(add(image(4, "Cole", "A", 4), &r[3]), 0);
    EXPECT_EQ(rebuildPoint(kIndexKey), r[0]);
    BuildOptions o;
    o.tempFileSystem = &fs_;
    // The filter sees the record image and refuses NUM 4, which leaves that record without an
    // entry.
    o.filter = [](const uint8_t* img) { return numOf(img) != 4; };
    std::string last(kRecordSize, '\0');
    // The build copies each scanned record into this buffer, including one the filter then
    // refuses, so the string must be a full record long and outlive the build.
    o.recordBuffer = reinterpret_cast<uint8_t*>(last.data());
    ASSERT_EQ(buildKey(*file_, scope_, kIndexKey, o), 0);
    // NAME ascending, NUM descending; the filtered record is left out.
    EXPECT_EQ(keyRecords(kIndexKey), (std::vector<uint32_t>{r[1], r[2], r[0]}));
    EXPECT_EQ(count(kIndexKey), 3u);
    EXPECT_EQ(rebuildPoint(kIndexKey), 0u);
    EXPECT_EQ(last, images_[r[3]]);  // the buffer holds the last record scanned
    // Changes after the build only lower the rebuild point again.
    ASSERT_EQ(put(r[1], image(2, "Zed", "A", 2)), 0);
    // The build had set the point to 0; the changed record becomes the new starting point. The
    // entries themselves stay as they were, still in the order of the old name.
    EXPECT_EQ(rebuildPoint(kIndexKey), r[1]);
    EXPECT_EQ(keyRecords(kIndexKey), (std::vector<uint32_t>{r[1], r[2], r[0]}));
    // The next build rebuilds from that record on and keeps the entries before it.
    o.filter = nullptr;
    ASSERT_EQ(buildKey(*file_, scope_, kIndexKey, o), 0);
    // Names are now Baker 1, Zed 2, Baker 3 and Cole 4. With NUM descending within a name that
    // gives 3, 1, 4, 2. The entry of r[0], which lies before the rebuild point, was kept, and the
    // record filtered out earlier has come in.
    EXPECT_EQ(keyRecords(kIndexKey), (std::vector<uint32_t>{r[2], r[0], r[3], r[1]}));
    EXPECT_EQ(count(kIndexKey), 4u);
}

TEST_F(KeysTest, BuildConflictKeepsTheFirstConflictingRecordAsRebuildPoint) {
    uint32_t r1 = 0;
    ASSERT_EQ(add(image(1, "A", "A", 1), &r1), 0);
    std::vector<uint32_t> ap(4);
    ASSERT_EQ(add(image(5, "B", "B", 5), &ap[0], true), 0);
    ASSERT_EQ(add(image(1, "C", "C", 6), &ap[1], true), 0);  // NUM 1 again
    ASSERT_EQ(add(image(7, "D", "D", 7), &ap[2], true), 0);
    ASSERT_EQ(add(image(7, "E", "E", 8), &ap[3], true), 0);  // NUM 7 again
    BuildOptions o;
    o.tempFileSystem = &fs_;
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), err::DuplicateKey);
    // The second appended record repeats NUM 1 and is the first conflict. The later conflict on 7
    // does not raise the point.
    EXPECT_EQ(rebuildPoint(kNumKey), ap[1]);
    // The scan goes on after a conflict: the record with NUM 7 that came first has its entry, and
    // both later repeats are left out.
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1, ap[0], ap[2]}));
    EXPECT_EQ(count(kNumKey), 3u);
    // BUILD of the table still builds the other keys and reports the conflict.
    EXPECT_EQ(buildTable(*file_, scope_, o), err::DuplicateKey);
    // CODE holds 1, 5, 6, 7 and 8, all different, so this key completes although NUM_KEY failed.
    EXPECT_EQ(count(kCodeKey), 5u);
    EXPECT_EQ(rebuildPoint(kCodeKey), 0u);
}

TEST_F(KeysTest, BuildSpillsCommitsAndCleansUp) {
    constexpr int n = 1500;
    for (int i = 0; i < n; ++i) {
        // 7919 shares no factor with 1500, so v takes each value from 0 to 1499 once, in scattered
        // order: 0, 419, 838 and so on. That keeps the unique keys free of conflicts and gives the
        // sort real work.
        const int v = (i * 7919) % n;
        ASSERT_EQ(add(image(v, "Name" + std::to_string(v % 97), "D", v), nullptr, true), 0);
    }
    ASSERT_EQ(file_->commit(), 0);
    BuildOptions o;
    o.tempFileSystem = &fs_;
    o.tempDir = "sorttmp";
    // Limits far below what 1500 records need, so the sort has to write temporary files.
    o.sortLimits.maxBytes = 2000;
    o.sortLimits.memoryStreamLimit = 1000;
    o.commitDirtyPages = 2;
    bool sawTemp = false;
    int events = 0;
    // The interval is rounded to a power of two: asking for 100 gives an event every 128 records,
    // as the count below expects.
    o.progressMask = buildProgressMask(100);
    o.progress = [&](uint32_t) {
        ++events;
        // Temporary files are gone when the build returns, so the progress event is the place to
        // catch them while they exist.
        for (const auto& name : fs_.names())
            if (name.rfind("sorttmp/", 0) == 0) sawTemp = true;
        return BuildProgress::Continue;
    };
    const uint32_t commitsBefore = file_->header().changeCounter;
    ASSERT_EQ(buildTable(*file_, scope_, o), 0);
    // Each commit moves the change counter by two; four keys commit once
    // each at their end, and in between whenever two pages are dirty.
    EXPECT_GT(file_->header().changeCounter - commitsBefore, 2u * 4u * 4u);
    // 1500 / 128 is 11 in whole numbers, so four keys give 44 events. The INDEX keys are not part
    // of a table build and add none.
    EXPECT_EQ(events, 4 * (n / 128));  // every 128 records of each key's scan
    EXPECT_TRUE(sawTemp);
    for (uint8_t k : {kNumKey, kNameKey, kCodeKey, kDeptKey}) {
        EXPECT_EQ(count(k), uint32_t(n)) << int(k);
        EXPECT_EQ(rebuildPoint(k), 0u) << int(k);
    }
    const auto nums = keyRecords(kNumKey);
    ASSERT_EQ(nums.size(), size_t(n));
    // Strictly ascending, which also rules out a record entered twice, as might happen around a
    // commit part way.
    for (size_t i = 0; i + 1 < nums.size(); ++i)
        EXPECT_LT(numOf(bytes(images_[nums[i]])), numOf(bytes(images_[nums[i + 1]])));
    for (const auto& name : fs_.names()) EXPECT_NE(name.rfind("sorttmp/", 0), 0u) << name;
}

// A full build over damaged key entries: entries missing, entries of
// records that do not exist or carry another value, and entries naming the
// wrong record. It leaves exactly the entries the upkeep made, through
// commits part way (two dirty pages), for keys with and without DUP.
TEST_F(KeysTest, FullBuildRepairsDamagedEntriesAndKeepsTheRest) {
    constexpr int n = 300;
    for (int i = 0; i < n; ++i) {
        const int v = (i * 7919) % n;
        // Every fifth record has a blank DEPT, so the OPT key holds 240 of the 300 records, still
        // enough for the size check below.
        ASSERT_EQ(add(image(v, "Name" + std::to_string(v % 37), i % 5 ? "D" + std::to_string(i % 7) : "", v)), 0);
    }
    ASSERT_EQ(file_->commit(), 0);
    // The commit ended the writing phase, and the damage below needs one.
    ASSERT_EQ(file_->beginWriting(), 0);
    for (uint8_t k : {kNumKey, kNameKey, kCodeKey, kDeptKey}) {
        SCOPED_TRACE(int(k));
        const std::vector<Entry> sound = entriesWithPrefix(keyPrefix(table_, k));
        ASSERT_GT(sound.size(), 200u);
        const bool dup = def_.keys[k].has(key_attr::Dup);
        // The damage.
        for (size_t i = 0; i < sound.size(); i += 9) ASSERT_EQ(file_->remove(sound[i].key), 0);
        // Points an entry at its neighbour's record by changing the payload, which is done just
        // for keys without DUP. At position 81 the entry was removed by the loop above, so store
        // puts it back under the wrong record.
        for (size_t i = 4; i < sound.size() && !dup; i += 11) {
            Entry wrong = sound[i];
            wrong.payload = entry_keys::identifierPayload(keyEntryRecord(sound[i - 1]));
            ASSERT_EQ(file_->store(wrong), 0);
        }
        for (uint32_t j = 0; j < 20; ++j) {
            // Invented values of the key's own length, 10 bytes for NAME_KEY and 4 for the others,
            // filled with one byte from 1 to 20. Odd ones name a record that does not exist, even
            // ones a real record with another value.
            const Bytes value(4 + (k == kNameKey ? 6 : 0), char('\x01' + j));
            ASSERT_EQ(file_->insert(keyEntry(table_, k, value, j % 2 ? 999999 : keyEntryRecord(sound[j]), dup)), 0);
        }
        ASSERT_EQ(file_->commit(), 0);
        BuildOptions o;
        o.tempFileSystem = &fs_;
        o.fullBuild = true;
        o.commitDirtyPages = 2;
        ASSERT_EQ(buildKey(*file_, scope_, k, o), 0);
        // The build leaves its work committed, so writing starts again here, also for the damage
        // to the next key in the loop.
        ASSERT_EQ(file_->beginWriting(), 0);
        const std::vector<Entry> rebuilt = entriesWithPrefix(keyPrefix(table_, k));
        ASSERT_EQ(rebuilt.size(), sound.size());
        for (size_t i = 0; i < sound.size(); ++i) {
            // Key and payload are both compared, since an entry with the right value may still
            // name the wrong record.
            EXPECT_EQ(rebuilt[i].key, sound[i].key) << i;
            EXPECT_EQ(rebuilt[i].payload, sound[i].payload) << i;
        }
        EXPECT_EQ(count(k), uint32_t(sound.size()));
        EXPECT_EQ(rebuildPoint(k), 0u);
    }
}

// A full build meeting equal values of a key without DUP keeps the first
// record's entry, as a build into an empty key does, and keeps the first
// conflicting record as its rebuild point.
TEST_F(KeysTest, FullBuildConflictsLikeABuildIntoAnEmptyKey) {
    uint32_t r1 = 0;
    ASSERT_EQ(add(image(1, "A", "A", 1), &r1), 0);
    std::vector<uint32_t> ap(4);
    ASSERT_EQ(add(image(5, "B", "B", 5), &ap[0], true), 0);
    ASSERT_EQ(add(image(1, "C", "C", 6), &ap[1], true), 0);  // NUM 1 again
    ASSERT_EQ(add(image(7, "D", "D", 7), &ap[2], true), 0);
    ASSERT_EQ(add(image(7, "E", "E", 8), &ap[3], true), 0);  // NUM 7 again
    BuildOptions o;
    o.tempFileSystem = &fs_;
    o.fullBuild = true;
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), err::DuplicateKey);
    // The first record already has an entry, yet the full build scans it again and must not take
    // its own entry for a conflict. The point then lands on the second holder of NUM 1.
    EXPECT_EQ(rebuildPoint(kNumKey), ap[1]);
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1, ap[0], ap[2]}));
    EXPECT_EQ(count(kNumKey), 3u);
    // Once more: the entries stay, the conflict is found again.
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), err::DuplicateKey);
    EXPECT_EQ(keyRecords(kNumKey), (std::vector<uint32_t>{r1, ap[0], ap[2]}));
    EXPECT_EQ(count(kNumKey), 3u);
    EXPECT_EQ(rebuildPoint(kNumKey), ap[1]);
}

TEST_F(KeysTest, CancelledBuildReturns93AndKeepsTheRebuildPoint) {
    for (int i = 0; i < 300; ++i) ASSERT_EQ(add(image(i, "N", "D", i), nullptr, true), 0);
    const uint32_t point = rebuildPoint(kNumKey);
    BuildOptions o;
    o.tempFileSystem = &fs_;
    o.tempDir = "sorttmp";
    // The sort spills well before the build is cancelled, so there are temporary files for the
    // cancel to remove.
    o.sortLimits.maxBytes = 100;
    o.sortLimits.memoryStreamLimit = 64;
    o.progressMask = buildProgressMask(100);
    // Events come at 128 and 256 scanned records. The first continues and the second cancels,
    // before the 300 records are all read.
    o.progress = [](uint32_t scanned) { return scanned >= 250 ? BuildProgress::Cancel : BuildProgress::Continue; };
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), err::BuildCancelled);
    // A cancelled build keeps the old point, so the next one starts again from the same record.
    EXPECT_EQ(rebuildPoint(kNumKey), point);
    EXPECT_TRUE(keyRecords(kNumKey).empty());
    for (const auto& name : fs_.names()) EXPECT_NE(name.rfind("sorttmp/", 0), 0u) << name;
    // Abandoned (the table was closed during the event): no error, nothing built.
    o.progress = [](uint32_t) { return BuildProgress::Abandon; };
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), 0);
    EXPECT_TRUE(keyRecords(kNumKey).empty());
}

TEST_F(KeysTest, SortFailureIsReportedAndLeavesNoTemporaryFile) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(add(image(i, "N", "D", i), nullptr, true), 0);
    ASSERT_EQ(file_->commit(), 0);
    // A separate file system carries the fault, so the sort's files fail while the table file on
    // fs_ keeps working.
    FaultFileSystem sortFs;
    FaultFileSystem::Fault fault;
    fault.persistent = true;
    fault.error = ENOSPC;
    sortFs.addFault(fault);
    BuildOptions o;
    o.tempFileSystem = &sortFs;
    o.tempDir = "sorttmp";
    o.sortLimits.maxBytes = 100;
    o.sortLimits.memoryStreamLimit = 64;
    EXPECT_EQ(buildKey(*file_, scope_, kNumKey, o), err::FileSystemError);
    EXPECT_TRUE(sortFs.names().empty());
    // The failed key must not pass for complete; a nonzero point makes the next build take it up
    // again.
    EXPECT_NE(rebuildPoint(kNumKey), 0u);
}

TEST_F(KeysTest, DynamicIndexBuildsAPrivateTree) {
    std::vector<uint32_t> r(3);
    ASSERT_EQ(add(image(1, "Baker", "A", 10), &r[0]), 0);
    ASSERT_EQ(add(image(2, "Abel", "B", 30), &r[1]), 0);
    ASSERT_EQ(add(image(3, "Cole", "C", 20), &r[2]), 0);
    DynamicIndex dyn;
    BuildOptions o;
    o.tempFileSystem = &fs_;
    // One unknown field refuses the whole string, although CODE before it is valid.
    EXPECT_EQ(buildDynamicIndex(*file_, scope_, 5, "CODE,NOPE", &dyn, o), err::InvalidIndexString);
    EXPECT_FALSE(dyn.built);
    // The leading minus makes the component descending, and the field name is matched without
    // regard to case. CODE 30, 20, 10 gives the order checked below.
    ASSERT_EQ(buildDynamicIndex(*file_, scope_, 5, "-code", &dyn, o), 0);
    EXPECT_TRUE(dyn.built);
    std::vector<uint32_t> order;
    const Bytes prefix = keyPrefix(table_, 5);
    // The same tree also holds the key's counter, so the walk has to stop where the prefix ends.
    dyn.tree.forEachFrom(prefix, [&](const Entry& e) {
        if (e.key.compare(0, prefix.size(), prefix) != 0) return false;
        order.push_back(keyEntryRecord(e));
        return true;
    });
    EXPECT_EQ(order, (std::vector<uint32_t>{r[1], r[2], r[0]}));
    Counter c;
    ASSERT_EQ(readCounter(dyn.tree, table_, 5, &c), 0);
    EXPECT_EQ(c.count, 3u);
    uint32_t rec = 0;
    // The last argument makes the search use the private tree; the file has no entries for this
    // key. CODE 20 belongs to the third record.
    ASSERT_EQ(findRecordByKey(*file_, scope_, 5, bytes(image(0, "", "", 20)), &rec, &dyn), 0);
    EXPECT_EQ(rec, r[2]);
    // Nothing of it went to the file, and writes to the table do not change it.
    EXPECT_TRUE(keyRecords(5).empty());
    ASSERT_EQ(add(image(4, "Dale", "D", 40)), 0);
    EXPECT_EQ(dyn.tree.size(), 4u);  // three entries and the counter
    // A new BUILD replaces it.
    ASSERT_EQ(buildDynamicIndex(*file_, scope_, 5, "NAME", &dyn, o), 0);
    // Four records and the counter: the record added since is now included, and nothing of the old
    // tree remains.
    EXPECT_EQ(dyn.tree.size(), 5u);
}

TEST_F(KeysTest, FullBuildOfTheTableStoresTheCurrentCollation) {
    ASSERT_EQ(add(image(1, "abc", "A", 1)), 0);
    CollationBlock reversed = latinCollation();
    // Turns the byte order round, so that A, 65, gets weight 190. The block is thereby different
    // from the one the table started with.
    for (int c = 0; c < 256; ++c) reversed.ansiWeights()[c] = uint8_t(255 - c);
    setCurrentCollation(reversed);
    BuildOptions o;
    o.fullBuild = true;
    o.tempFileSystem = &fs_;
    CollationBlock got;
    o.collationOut = &got;
    // The current collation is shared by the whole process, so the result is kept and the setting
    // restored before any assertion can leave the test.
    const int rc = buildTable(*file_, scope_, o);
    setCurrentCollation(installationCollation());
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(got == reversed);
    std::optional<Entry> e;
    ASSERT_EQ(file_->findExact(collationEntryKey(table_), e), 0);
    ASSERT_TRUE(e.has_value());
    CollationBlock stored;
    bool oem = true;
    ASSERT_TRUE(parseCollationPayload(e->payload, &stored, &oem));
    EXPECT_FALSE(oem);
    EXPECT_TRUE(stored == reversed);
    // The keys were built with the new block.
    scope_.collation = &got;
    // The search has to use the block the entries were made with, which is why the scope points at
    // got for the moment.
    EXPECT_NE(find(kNameKey, image(0, "ABC", "", 0)), 0u);

    // A caller that cannot take a new block keeps the table's own.
    scope_.collation = &coll_;
    setCurrentCollation(reversed);
    // With nowhere to hand a new block to, the build uses and stores the scope's own block, even
    // though another one is current.
    o.collationOut = nullptr;
    const int again = buildTable(*file_, scope_, o);
    setCurrentCollation(installationCollation());
    ASSERT_EQ(again, 0);
    ASSERT_EQ(file_->findExact(collationEntryKey(table_), e), 0);
    ASSERT_TRUE(parseCollationPayload(e->payload, &stored, &oem));
    EXPECT_TRUE(stored == coll_);
    EXPECT_NE(find(kNameKey, image(0, "ABC", "", 0)), 0u);
}

TEST_F(KeysTest, OemTablesBuildFromConvertedRecords) {
    scope_.oem = true;
    uint32_t r1 = 0, r2 = 0;
    // Appended, so NAME_KEY has no entries yet and the build must make them from the stored OEM
    // bytes.
    ASSERT_EQ(add(image(1, "\xC8\xE2\xE0\xED\xEE\xE2", "A", 1), &r1, true), 0);  // Иванов
    ASSERT_EQ(add(image(2, "\xC0\xE1\xE5\xEB\xFC", "A", 2), &r2, true), 0);      // Абель
    BuildOptions o;
    o.tempFileSystem = &fs_;
    std::string seenName;
    o.filter = [&](const uint8_t* img) {
        seenName.assign(reinterpret_cast<const char*>(img) + 4, 10);
        return true;
    };
    ASSERT_EQ(buildKey(*file_, scope_, kNameKey, o), 0);
    // The second record is scanned last, so its name is what remains: five letters and five
    // blanks, converted back before the filter sees it.
    EXPECT_EQ(seenName, "\xC0\xE1\xE5\xEB\xFC     ");  // the program's code page
    EXPECT_EQ(keyRecords(kNameKey), (std::vector<uint32_t>{r2, r1}));
    EXPECT_EQ(find(kNameKey, image(0, "\xC8\xC2\xC0\xCD\xCE\xC2", "", 0)), r1);  // ИВАНОВ
}

// Checks the in-memory tree on its own: the codes for refused changes, the searches around present
// and absent keys, and walks whose callback changes the tree.
TEST(MemoryKeyTree, FindsWalksAndRefusesLikeTheFileTree) {
    MemoryKeyTree t;
    for (const char* k : {"b", "d", "f"}) ASSERT_EQ(t.insert(Entry{k, std::string("p") + k}), 0);
    EXPECT_EQ(t.insert(Entry{"d", "again"}), ierr::KeyExists);
    EXPECT_EQ(t.remove("c"), ierr::EntryOrderAtDelete);
    // The payload alone has the maximum size, so together with the one-byte key the entry is too
    // long.
    EXPECT_EQ(t.insert(Entry{"x", std::string(kMaxEntryBytes, 'y')}), ierr::EntryTooLong);
    // Expected results for one probe; a null pointer means that no entry is found. For probe c,
    // between b and d, exact is null, next is d, and both previous and atOrBefore are b.
    struct Case {
        const char* probe;
        const char* exact;
        const char* next;
        const char* previous;
        const char* atOrBefore;
    };
    const Case cases[] = {
        {"a", nullptr, "b", nullptr, nullptr}, {"b", "b", "d", nullptr, "b"}, {"c", nullptr, "d", "b", "b"},
        {"f", "f", nullptr, "d", "f"},         {"g", nullptr, nullptr, "f", "f"},
    };
    // Gives a missing entry a printable form, so that a mismatch shows the key or its absence.
    auto keyOf = [](const std::optional<Entry>& e) { return e ? e->key : std::string("(none)"); };
    auto want = [](const char* k) { return k ? std::string(k) : std::string("(none)"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        std::optional<Entry> e;
        ASSERT_EQ(t.findExact(c.probe, e), 0);
        EXPECT_EQ(keyOf(e), want(c.exact));
        ASSERT_EQ(t.findNext(c.probe, e), 0);
        EXPECT_EQ(keyOf(e), want(c.next));
        ASSERT_EQ(t.findPrevious(c.probe, e), 0);
        EXPECT_EQ(keyOf(e), want(c.previous));
        ASSERT_EQ(t.findAtOrBefore(c.probe, e), 0);
        EXPECT_EQ(keyOf(e), want(c.atOrBefore));
    }
    // Walks may change the tree as they go.
    std::string seen;
    // No entry c exists, so the walk begins at d. The e inserted during that call lies ahead and
    // is visited before f.
    t.forEachFrom("c", [&](const Entry& e) {
        seen += e.key;
        if (e.key == "d") {
            EXPECT_EQ(t.insert(Entry{"e", ""}), 0);
        }
        return true;
    });
    EXPECT_EQ(seen, "def");
    seen.clear();
    // Each visited entry is removed from within the walk. Returning false at d ends it after d has
    // been handled, so b and f remain.
    t.forEachBackFrom("e", [&](const Entry& e) {
        seen += e.key;
        EXPECT_EQ(t.remove(e.key), 0);
        return e.key != "d";
    });
    EXPECT_EQ(seen, "ed");
    EXPECT_EQ(t.size(), 2u);
}

// --- BUILD faults: a BUILD that fails part way must not leave a key that
// claims to be complete while its entries are gone.
namespace {

namespace fs = std::filesystem;

// NUM LONG @0, NAME STRING(8) @4; keys NUM_KEY (unique), NAME_KEY (DUP).
TableDef twoKeys() {
    // Fields and keys are declared by label, without the running numbers makeDef assigns.
    // Components still refer to positions in the field list, 0 for NUM and 1 for NAME.
    TableDef d;
    d.recordSize = 12;
    FieldDef num;
    num.type = FieldType::Long;
    num.size = 4;
    num.label = "B:NUM";
    num.depth = 1;
    FieldDef name;
    name.type = FieldType::String;
    name.offset = 4;
    name.size = 8;
    name.elementLength = 8;
    name.label = "B:NAME";
    name.depth = 1;
    d.fields = {num, name};
    KeyDef numKey;
    numKey.label = "B:NUM_KEY";
    numKey.components = {{0, false}};
    KeyDef nameKey;
    nameKey.label = "B:NAME_KEY";
    nameKey.attributes = key_attr::Dup;
    nameKey.components = {{1, false}};
    d.keys = {numKey, nameKey};
    // Runs last, because it completes a definition whose fields and keys are already in place.
    completeDeclaredLayout(d);
    return d;
}

// Seven names repeat over the rows, which NAME_KEY allows as a DUP key; row 38 has NUM 38 and name
// N3. NUM is unique as long as n is not repeated.
std::vector<uint8_t> row(int32_t n) {
    std::vector<uint8_t> img(12, ' ');
    std::memcpy(img.data(), &n, 4);
    const std::string name = "N" + std::to_string(n % 7);
    std::memcpy(img.data() + 4, name.data(), name.size());
    return img;
}

// Tests builds on a Table of 300 records in a real directory. Key upkeep runs through Table::add,
// so both keys are complete when a test begins, and the tests reach the key functions through the
// table's file and scope.
class KeyBuildFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<norvala::testing::TempDir>("key_build");
        dir_ = tmp_->path();
        name_ = (dir_ / "B").string();
        ASSERT_EQ(Table::create(name_, "", twoKeys(), false), 0);
        ASSERT_EQ(Table::open(name_, "", open_mode::ReadWrite | open_mode::DenyAll, nullptr, false, &t_), 0);
        for (int32_t i = 1; i <= 300; ++i) {
            ASSERT_EQ(t_->add(row(i).data(), nullptr), 0);
            ASSERT_EQ(t_->endOperation(), 0);
        }
    }
    void TearDown() override {
        // The table goes first, so that its files are no longer in use when the directory is given
        // up.
        t_.reset();
        tmp_.reset();
    }

    // Every record can be found by each key; the counts say 300.
    void expectComplete() {
        for (size_t k = 0; k < 2; ++k) {
            uint32_t n = 0;
            ASSERT_EQ(t_->keyCount(k, &n), 0);
            EXPECT_EQ(n, 300u) << "key " << k;
        }
        // Samples nine rows, 1, 38, 75 and on to 297, through the unique key; the counts above
        // cover the rest.
        for (int32_t i = 1; i <= 300; i += 37) {
            uint32_t rec = 0;
            EXPECT_EQ(t_->findByKey(0, row(i).data(), &rec), 0) << i;
        }
        t_->endOperation();
    }

    std::string name_;
    fs::path dir_;
    std::unique_ptr<norvala::testing::TempDir> tmp_;
    std::unique_ptr<Table> t_;
};

}  // namespace

// The sort of a full BUILD fails after the key's old entries were deleted:
// the key must then need a rebuild, and the next BUILD (without full build)
// must bring it back complete.
TEST_F(KeyBuildFaultTest, FailedFullBuildLeavesTheKeyToBeRebuilt) {
    expectComplete();
    FaultFileSystem sortFs;
    FaultFileSystem::Fault fault;
    fault.persistent = true;
    fault.error = ENOSPC;
    sortFs.addFault(fault);
    // Both keys are complete after SetUp, so a build without the full flag would do nothing and
    // never reach the sort.
    BuildOptions o;
    o.fullBuild = true;
    o.tempFileSystem = &sortFs;
    o.tempDir = "sorttmp";
    // Limits this small push the sort of 300 records onto sortFs, where the persistent fault stops
    // it.
    o.sortLimits.maxBytes = 100;
    o.sortLimits.memoryStreamLimit = 64;
    EXPECT_NE(buildKey(t_->file(), t_->scope(), 0, o), 0);
    t_->endOperation();

    Counter c;
    ASSERT_EQ(readCounter(t_->file(), t_->number(), 0, &c), 0);
    t_->endOperation();
    EXPECT_NE(c.second, 0u) << "the key claims to be complete";

    // Default options, without the full flag: the build works here because the failed one left a
    // nonzero rebuild point.
    BuildOptions again;
    ASSERT_EQ(buildKey(t_->file(), t_->scope(), 0, again), 0);
    t_->endOperation();
    expectComplete();
}
