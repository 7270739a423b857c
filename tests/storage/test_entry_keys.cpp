// Keys of every entry kind: exact layouts, ordering, parsing, malformed keys.
#include <gtest/gtest.h>

#include "storage/entry_keys.h"

using namespace norvala::storage;
using namespace norvala::storage::entry_keys;

namespace {
// Builds keys and payloads with the entry_keys functions and checks them against literal bytes,
// against each other by byte comparison, and by parsing them back. Keys that belong to a table
// start with its number in four big-endian bytes and a kind byte; table names and the pending
// marker start with 0xFE and 0xFF instead. parseKey has to undo the builders and to refuse wrong
// lengths and unassigned kinds. The helper b takes ints, so expected values can hold zeros and
// bytes above 127.
Bytes b(std::initializer_list<int> v) {
    Bytes s;
    for (int c : v) s.push_back(static_cast<char>(c));
    return s;
}
}  // namespace

TEST(EntryKeys, ExactLayouts) {
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    };
    // The numbers have differing bytes, so a swapped byte order shows: chunk 0x0102 is stored as
    // 02 01 in a definition key but as 01 02 in a memo key. A name is upper-cased in its ASCII
    // letters while the byte 0xC0 stays as it is.
    const Case cases[] = {
        {"record", recordKey(0x01020304, 0x0A0B0C0D), b({1, 2, 3, 4, 0xF3, 0x0A, 0x0B, 0x0C, 0x0D})},
        {"counter of the table", counterKey(7, kTableCounterSelector), b({0, 0, 0, 7, 0xF6, 0xF3})},
        {"counter of key 2", counterKey(7, 2), b({0, 0, 0, 7, 0xF6, 2})},
        {"definition chunk 0x0102 (LE)", definitionKey(7, 0x0102), b({0, 0, 0, 7, 0xFA, 0x02, 0x01})},
        {"collation", collationKey(7), b({0, 0, 0, 7, 0xFB, 1})},
        {"memo chunk 0x0102 (BE)", memoKey(7, 9, 1, 0x0102), b({0, 0, 0, 7, 0xFC, 0, 0, 0, 9, 1, 0x01, 0x02})},
        {"unique key entry", keyEntryKey(7, 0, "AB"), b({0, 0, 0, 7, 0, 'A', 'B'})},
        {"duplicate key entry", keyEntryKey(7, 3, "AB", true, 5), b({0, 0, 0, 7, 3, 'A', 'B', 0, 0, 0, 5})},
        {"table name", tableNameKey("karta\xc0"), b({0xFE, 'K', 'A', 'R', 'T', 'A', 0xC0})},
        {"pending commit", pendingCommitKey(), b({0xFF})},
        {"record payload", identifierPayload(258), b({0, 0, 1, 2})},
        {"counter payload", counterPayload(0x01020304, 5), b({4, 3, 2, 1, 5, 0, 0, 0})},
        {"pending payload", pendingCommitPayload(0x10, "a.tcf"), b({0x10, 0, 0, 0, 'a', '.', 't', 'c', 'f', 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(EntryKeys, RunsOrderByTableKindAndNumber) {
    // Holds only because record numbers are big-endian: 00 00 00 FF sorts before 00 00 01 00,
    // while little-endian bytes would reverse the two.
    EXPECT_LT(recordKey(1, 255), recordKey(1, 256));
    EXPECT_LT(recordKey(1, 0xFFFFFF), recordKey(2, 0));
    // A key number sits in the place of the kind byte: 239 is 0xEF, below 0xF3 of records, so even
    // a value of FF FF cannot push an entry past them.
    EXPECT_LT(keyEntryKey(1, 239, "\xff\xff"), recordKey(1, 0));
    EXPECT_LT(recordKey(1, 0xFDFFFFFF), counterKey(1, 0));
    EXPECT_LT(memoKey(1, 2, 0, 255), memoKey(1, 2, 0, 256));
    EXPECT_LT(memoKey(1, 2, 0, 0xFFFF), memoKey(1, 2, 1, 0));
    // Table numbers share their first byte with the 0xFE and 0xFF keys, so this order holds while
    // the top byte stays at 0xFD or below.
    EXPECT_LT(recordKey(0xFDFFFFFF, 1), tableNameKey("A"));
    EXPECT_LT(tableNameKey("ZZZ"), pendingCommitKey());
    EXPECT_EQ(recordKey(3, 4).substr(0, 5), tablePrefix(3, kRecord));
}

TEST(EntryKeys, ParsesEveryKind) {
    ParsedKey p;
    ASSERT_TRUE(parseKey(recordKey(5, 77), p));
    EXPECT_EQ(p.kind, Kind::Record);
    EXPECT_EQ(p.table, 5u);
    EXPECT_EQ(p.record, 77u);

    ASSERT_TRUE(parseKey(memoKey(5, 77, 2, 300), p));
    EXPECT_EQ(p.kind, Kind::Memo);
    EXPECT_EQ(p.record, 77u);
    EXPECT_EQ(p.memo, 2);
    EXPECT_EQ(p.chunk, 300);

    // 513 is 0x0201, stored as 01 02; read in the wrong byte order it would come back as 258.
    ASSERT_TRUE(parseKey(definitionKey(5, 513), p));
    EXPECT_EQ(p.kind, Kind::Definition);
    EXPECT_EQ(p.chunk, 513);

    ASSERT_TRUE(parseKey(counterKey(5, kTableCounterSelector), p));
    EXPECT_EQ(p.kind, Kind::Counter);
    EXPECT_EQ(p.selector, kTableCounterSelector);

    ASSERT_TRUE(parseKey(collationKey(5), p));
    EXPECT_EQ(p.kind, Kind::Collation);

    const Bytes nameKey = tableNameKey("Karta");  // p.rest views into it
    ASSERT_TRUE(parseKey(nameKey, p));
    EXPECT_EQ(p.kind, Kind::TableName);
    EXPECT_EQ(p.rest, "KARTA");

    ASSERT_TRUE(parseKey(pendingCommitKey(), p));
    EXPECT_EQ(p.kind, Kind::PendingCommit);

    // An empty key is valid and has a kind of its own, unlike the malformed keys of the next test.
    ASSERT_TRUE(parseKey("", p));
    EXPECT_EQ(p.kind, Kind::Empty);

    const Bytes dup = keyEntryKey(5, 4, "VAL", true, 99);
    ASSERT_TRUE(parseKey(dup, p));
    EXPECT_EQ(p.kind, Kind::KeyEntry);
    EXPECT_EQ(p.keyNumber, 4);
    std::string_view value;
    uint32_t rec = 0;
    // Nothing in the layout marks a record suffix, so parseKey reports just a key entry;
    // splitRecordSuffix takes the last four bytes as the record number. The entry for "ab" has
    // only two bytes after its kind and is refused.
    ASSERT_TRUE(splitRecordSuffix(dup, &value, &rec));
    EXPECT_EQ(value, "VAL");
    EXPECT_EQ(rec, 99u);
    EXPECT_FALSE(splitRecordSuffix(keyEntryKey(5, 4, "ab"), &value, &rec));
}

TEST(EntryKeys, MalformedKeysAreRejected) {
    const Bytes bad[] = {
        b({0, 0, 0, 1}),                             // shorter than table and kind
        recordKey(1, 2) + "x",                       // record key too long
        recordKey(1, 2).substr(0, 8),                // too short
        counterKey(1, 0) + "x",                      //
        b({0, 0, 0, 1, 0xF6, 0xF5}),                 // counter of no key
        b({0, 0, 0, 1, 0xFB, 2}),                    // collation must end in 1
        definitionKey(1, 0).substr(0, 6),            //
        memoKey(1, 2, 3, 4).substr(0, 11),           //
        b({0, 0, 0, 1, 0xF0}),                       // unassigned kind
        b({0xFE}),                                   // table name without a name
        b({0xFF, 0}),                                // pending marker is one byte
    };
    for (const Bytes& k : bad) {
        ParsedKey p;
        EXPECT_FALSE(parseKey(k, p)) << testing::PrintToString(k);
        EXPECT_EQ(p.kind, Kind::Unknown);
    }
}

TEST(EntryKeys, PayloadParsers) {
    uint32_t a = 0, c = 0;
    EXPECT_TRUE(parseIdentifierPayload(identifierPayload(0x01020304), &a));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_FALSE(parseIdentifierPayload("abc", &a));
    EXPECT_TRUE(parseCounterPayload(counterPayload(10, 20), &a, &c));
    EXPECT_EQ(a, 10u);
    EXPECT_EQ(c, 20u);
    EXPECT_FALSE(parseCounterPayload("1234567", &a, &c));
    std::string name;
    EXPECT_TRUE(parsePendingCommitPayload(pendingCommitPayload(42, "quillbay.tcf"), &a, &name));
    EXPECT_EQ(a, 42u);
    EXPECT_EQ(name, "quillbay.tcf");
    // The explicit length 7 keeps the zeros inside the literal: four bytes of number, then "abc"
    // without its end mark.
    EXPECT_FALSE(parsePendingCommitPayload(Bytes("\x01\0\0\0abc", 7), &a, &name)) << "no terminating zero";
    EXPECT_FALSE(parsePendingCommitPayload("\x01\0", &a, &name));
}
