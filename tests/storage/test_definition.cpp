/*
 * Checks how a table's declared layout is completed, validated, turned into a byte stream, read
 * back and compared with a stored one. Most tests start from one sample layout, change a single
 * thing in a copy and compare the returned code with the expected one. The layout passes through
 * completeDeclaredLayout first, because validation and comparison use the overlay flags set there.
 * Streams are damaged by truncation, by chosen bytes and by a repeatable random sequence. The last
 * step on the way to storage, cutting the stream into keyed chunks, has a test of its own.
 */
#include "storage/definition.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/errors.h"
#include "tests/support/table_def.h"

using namespace norvala::storage;

namespace {

using norvala::testing::field;


// A small personnel-like record: number, name, a group of two dates with an
// overlay over it, a salary, and a memo and a blob.
TableDef sampleLayout() {
    TableDef d;
    // The fields fill the record exactly: the last one starts at 46 and is 4 bytes long. A record
    // size of 49 is therefore already too small, which the limit cases use.
    d.recordSize = 50;
    d.fields.push_back(field(FieldType::Long, 0, 4, "EMP:NUM"));
    d.fields.push_back(field(FieldType::String, 4, 30, "EMP:NAME"));
    d.fields.back().picture = "@s30";
    d.fields.push_back(field(FieldType::Group, 34, 8, "EMP:DATES"));
    // The trailing 2 places both dates one level below the group, whose bytes 34 to 41 they share
    // out.
    d.fields.push_back(field(FieldType::Long, 34, 4, "EMP:HIRED", 1, 0, 2));
    d.fields.push_back(field(FieldType::Long, 38, 4, "EMP:LEFT", 1, 0, 2));
    d.fields.push_back(field(FieldType::String, 34, 8, "EMP:RAW"));  // over the group
    d.fields.push_back(field(FieldType::Decimal, 42, 4, "EMP:PAY", 1, 2));
    d.fields.push_back(field(FieldType::Byte, 46, 4, "EMP:FLAGS"));
    // Four one-byte elements make this field an array, so it cannot serve as a key component.
    d.fields.back().elements = 4;
    MemoDef memo;
    memo.label = "EMP:NOTES";
    memo.name = "NOTES";
    memo.size = 1000;
    d.memos.push_back(memo);
    MemoDef blob;
    blob.label = "EMP:PHOTO";
    // The BLOB gets no size, as the size limit and the size comparison apply to a MEMO only.
    blob.attributes = memo_attr::Blob | memo_attr::Binary;
    d.memos.push_back(blob);
    KeyDef k1;
    k1.label = "EMP:NUM_KEY";
    k1.attributes = key_attr::Primary;
    k1.components = {{0, false}};
    KeyDef k2;
    k2.label = "EMP:NAME_KEY";
    k2.name = "NAMEKEY";
    k2.attributes = key_attr::Dup | key_attr::NoCase;
    // Components name fields by their index from 0: NAME ascending, then HIRED descending.
    k2.components = {{1, false}, {3, true}};
    d.keys = {k1, k2};
    // Has to come after all fields are in place, since it numbers them, copies labels into names
    // and marks overlays by looking at the fields together.
    completeDeclaredLayout(d);
    return d;
}

}  // namespace

// Only RAW, at index 5, is an overlay. HIRED starts at 34 like its group but is part of it, so an
// equal offset alone does not make an overlay.
TEST(Definition, OverlayDetection) {
    TableDef d = sampleLayout();
    const bool expected[] = {false, false, false, false, false, true, false, false};
    ASSERT_EQ(d.fields.size(), std::size(expected));
    for (size_t i = 0; i < d.fields.size(); ++i) {
        EXPECT_EQ(d.fields[i].overlay, expected[i]) << d.fields[i].label;
        EXPECT_EQ(d.fields[i].number, i);
        EXPECT_EQ(d.fields[i].name, d.fields[i].label);
    }
}

TEST(Definition, FieldsInsideAnOverlayGroupAreOverlays) {
    TableDef d;
    d.recordSize = 8;
    d.fields.push_back(field(FieldType::Long, 0, 4, "A"));
    d.fields.push_back(field(FieldType::Long, 4, 4, "B"));
    d.fields.push_back(field(FieldType::Group, 0, 8, "G"));         // over A and B
    d.fields.push_back(field(FieldType::Long, 0, 4, "G1", 1, 0, 2));       // deeper: not by offset...
    d.fields.push_back(field(FieldType::PDecimal, 4, 4, "G2", 1, 2, 2));  // ...but inside G
    d.fields.push_back(field(FieldType::Byte, 7, 1, "C"));           // after G, beyond G2
    completeDeclaredLayout(d);
    EXPECT_FALSE(d.fields[0].overlay);
    EXPECT_FALSE(d.fields[1].overlay);
    EXPECT_TRUE(d.fields[2].overlay);
    EXPECT_TRUE(d.fields[3].overlay);
    EXPECT_TRUE(d.fields[4].overlay);
    // C lies on byte 7, which B and G2 also cover, and is still expected to be no overlay. Sharing
    // bytes with an earlier field is thus not the test that the detection applies.
    EXPECT_FALSE(d.fields[5].overlay);
    // PDECIMAL is refused unless it is an overlay.
    EXPECT_EQ(validateLayout(d), err::Ok);
    // Nothing but the flag changes, which shows that validation trusts the stored flag and does
    // not work it out again. Code that alters fields after completion has to keep the flags right
    // itself.
    d.fields[4].overlay = false;
    EXPECT_EQ(validateLayout(d), err::UnsupportedDataType);
}

// The comparison ignores names, labels and pictures, so these are checked one by one after it.
// Without those checks a stream that lost them would still pass.
TEST(Definition, RoundTrip) {
    TableDef d = sampleLayout();
    ASSERT_EQ(validateLayout(d), err::Ok);
    Bytes s = encodeDefinition(d);
    // Version 2 because the table has a BLOB.
    EXPECT_EQ(static_cast<uint8_t>(s[0]), 2);
    EXPECT_EQ(static_cast<uint8_t>(s[1]), 0);
    TableDef back;
    ASSERT_EQ(decodeDefinition(s, back), err::Ok);
    EXPECT_EQ(compareLayouts(d, back), err::Ok);
    EXPECT_EQ(back.fields[1].picture, "@s30");
    EXPECT_EQ(back.fields[1].label, "EMP:NAME");
    EXPECT_EQ(back.memos[0].name, "NOTES");
    EXPECT_EQ(back.memos[1].label, "EMP:PHOTO");
    EXPECT_EQ(back.keys[1].name, "NAMEKEY");
    EXPECT_TRUE(back.keys[1].components[1].descending);
    EXPECT_EQ(back.fields[7].elements, 4);
    // Encoding the decoded layout gives the same bytes.
    EXPECT_EQ(encodeDefinition(back), s);
}

// Pins the format byte for byte, so that a change which encoder and decoder make together, and
// which the round trip would miss, fails here. Without a BLOB the version is 1. The counts 2, 0, 1
// stand for fields, memos and keys. Only the STRING carries the four extra bytes after its common
// part.
TEST(Definition, ExactBytesOfASmallStream) {
    TableDef d;
    d.recordSize = 3;
    d.fields.push_back(field(FieldType::String, 0, 2, "S"));
    d.fields.push_back(field(FieldType::Byte, 2, 1, "B"));
    KeyDef k;
    k.attributes = key_attr::Opt;
    k.components = {{1, true}};
    d.keys.push_back(k);
    completeDeclaredLayout(d);
    const unsigned char expected[] = {
        1, 0, 3, 0, 2, 0, 0, 0, 1, 0,             // version, size, counts
        18, 0, 0, 'S', 0, 1, 0, 2, 0, 0, 0, 0, 0,  // STRING S
        2, 0, 0, 0,                               // element length, empty picture
        1, 2, 0, 'B', 0, 1, 0, 1, 0, 0, 0, 1, 0,  // BYTE B
        0, 0, 0, 0, 2, 1, 0, 1, 0, 1, 0,          // key: names, OPT, 1 component (field 1, desc)
    };
    // The length is given because the stream contains zero bytes; built from the pointer alone,
    // the string would end after the first byte.
    EXPECT_EQ(encodeDefinition(d), Bytes(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(Definition, DamagedStreamsAreRefusedNotCrashed) {
    // The length loop stops one short of the full size, since the whole stream is valid.
    Bytes good = encodeDefinition(sampleLayout());
    TableDef out;
    // Every truncation of a valid stream is refused.
    for (size_t len = 0; len < good.size(); ++len)
        EXPECT_EQ(decodeDefinition(std::string_view(good).substr(0, len), out), err::InvalidDataFile) << len;
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    // The offsets follow from the stream's start: version at 0, record size at 2, field count at
    // 4, key count at 8, and the first field from 10, with its type, its offset at 11 and 12, and
    // its label from 13. Cutting at 13 thus leaves a label without its end, and 0x7F in byte 12
    // moves the field to 0x7F00 = 32512.
    const Damage damages[] = {
        {"version 7", [](Bytes& s) { s[0] = 7; }},
        {"record size 0", [](Bytes& s) { s[2] = s[3] = 0; }},
        {"record size over 15000", [](Bytes& s) { s[2] = char(0xFF), s[3] = char(0xFF); }},
        {"huge field count", [](Bytes& s) { s[4] = char(0xFF), s[5] = char(0xFF); }},
        {"huge key count", [](Bytes& s) { s[8] = char(0xFF), s[9] = char(0xFF); }},
        {"record size below a field's end", [](Bytes& s) { s[2] = 40; }},
        {"string without end", [](Bytes& s) { s.resize(13); }},
        {"field offset past the record", [](Bytes& s) { s[12] = 0x7F; }},
    };
    for (const auto& d : damages) {
        // Each damage works on its own copy; the same out object is reused, so decoding must cope
        // with whatever an earlier refusal left in it.
        Bytes s = good;
        d.apply(s);
        EXPECT_EQ(decodeDefinition(s, out), err::InvalidDataFile) << d.what;
    }
    // Zero bytes (missing chunks) decode as a damaged stream.
    EXPECT_EQ(decodeDefinition(Bytes(kDefinitionChunkSize, '\0'), out), err::InvalidDataFile);
}

TEST(Definition, DamageFuzzNeverCrashes) {
    Bytes good = encodeDefinition(sampleLayout());
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same 3000 streams
    // in each run.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        Bytes s = good;
        for (int i = 0; i < 3; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The place comes from the bits above the lowest eight and the new value from the top
            // eight. A value may equal the old one, so a round can leave the stream unchanged.
            s[(seed >> 8) % s.size()] = static_cast<char>(seed >> 24);
        }
        TableDef out;
        if (decodeDefinition(s, out) == err::Ok) {
            // Whatever decodes is a self-consistent layout.
            for (const auto& f : out.fields) EXPECT_LE(size_t(f.offset) + f.size, out.recordSize);
            for (const auto& k : out.keys)
                for (const auto& c : k.components) EXPECT_LT(c.field, out.fields.size());
        }
    }
}

// 1100 bytes give 512 + 512 + 76: the last chunk is short and not padded.
TEST(Definition, ChunksOf512) {
    Bytes stream(1100, 'x');
    auto chunks = definitionChunks(0x01020304, stream);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].payload.size(), 512u);
    EXPECT_EQ(chunks[1].payload.size(), 512u);
    EXPECT_EQ(chunks[2].payload.size(), 76u);
    // The table number stands with its high byte first, then FA, then the chunk number with its
    // low byte first, so chunk 1 ends in 01 00. The explicit 7 keeps the final zero byte.
    EXPECT_EQ(chunks[1].key, Bytes("\x01\x02\x03\x04\xFA\x01\x00", 7));
    EXPECT_LT(chunks[0].key, chunks[1].key);
}

TEST(Definition, Limits) {
    struct LimitCase {
        const char* what;
        std::function<void(TableDef&)> apply;
        int expected;
    };
    // Limits are tested on both sides where they have two, such as 240 and 241 keys. The added
    // keys are copies of a valid one, so only their number can be refused. Field 7 is the array,
    // and 8 is one past the last index.
    const LimitCase cases[] = {
        {"as declared", [](TableDef&) {}, err::Ok},
        {"record of 15000", [](TableDef& d) { d.recordSize = 15000; }, err::Ok},
        {"record of 15001", [](TableDef& d) { d.recordSize = 15001; }, err::InvalidRecordDeclaration},
        {"240 keys", [](TableDef& d) { d.keys.resize(240, d.keys[0]); }, err::Ok},
        {"241 keys", [](TableDef& d) { d.keys.resize(241, d.keys[0]); }, err::InvalidRecordDeclaration},
        {"MEMO of 64000", [](TableDef& d) { d.memos[0].size = 64000; }, err::Ok},
        {"MEMO of 64001", [](TableDef& d) { d.memos[0].size = 64001; }, err::InvalidRecordDeclaration},
        {"BLOB is not size-limited", [](TableDef& d) { d.memos[1].size = 65000; }, err::Ok},
        {"257 memos", [](TableDef& d) { d.memos.resize(257, d.memos[0]); }, err::InvalidRecordDeclaration},
        {"record not a group", [](TableDef& d) { d.recordIsGroup = false; }, err::InvalidFieldType},
        {"groups 100 deep", [](TableDef& d) { d.groupDepth = 100; }, err::Ok},
        {"groups 101 deep", [](TableDef& d) { d.groupDepth = 101; }, err::InvalidFieldType},
        {"array key component", [](TableDef& d) { d.keys[0].components[0].field = 7; }, err::InvalidFieldType},
        {"component names no field", [](TableDef& d) { d.keys[0].components[0].field = 8; },
         err::InvalidRecordDeclaration},
        {"field beyond the record", [](TableDef& d) { d.recordSize = 49; }, err::InvalidRecordDeclaration},
        {"unknown type", [](TableDef& d) { d.fields[6].type = static_cast<FieldType>(12); },
         err::UnsupportedDataType},
        {"PDECIMAL", [](TableDef& d) { d.fields[6].type = FieldType::PDecimal; }, err::UnsupportedDataType},
        {"unknown type as overlay", [](TableDef& d) { d.fields[5].type = static_cast<FieldType>(12); }, err::Ok},
    };
    for (const auto& c : cases) {
        // The change is made after completion, so the flags are those of the sample. That is why
        // an unknown type passes in field 5, an overlay, and fails in field 6.
        TableDef d = sampleLayout();
        c.apply(d);
        EXPECT_EQ(validateLayout(d), c.expected) << c.what;
    }
}

TEST(Definition, CompareDeclaredWithStored) {
    struct CompareCase {
        const char* what;
        std::function<void(TableDef&)> apply;
        int expected;
    };
    // Differences that leave the stored bytes and the key order alone are accepted: names,
    // pictures, PRIMARY and the size of a BLOB. Whatever moves or reinterprets data, or changes
    // how a key sorts or treats duplicates, is refused.
    const CompareCase cases[] = {
        {"same", [](TableDef&) {}, err::Ok},
        {"field names differ", [](TableDef& d) { d.fields[1].name = "OTHER", d.fields[1].label = "X:Y"; }, err::Ok},
        {"memo and key names differ", [](TableDef& d) { d.memos[0].name = "N2", d.keys[0].label = "K"; }, err::Ok},
        {"picture differs", [](TableDef& d) { d.fields[1].picture = "@s10"; }, err::Ok},
        {"PRIMARY differs", [](TableDef& d) { d.keys[0].attributes = 0; }, err::Ok},
        {"BLOB size differs", [](TableDef& d) { d.memos[1].size = 99; }, err::Ok},
        {"offset differs", [](TableDef& d) { d.fields[6].offset = 43; }, err::InvalidRecordDeclaration},
        {"type differs", [](TableDef& d) { d.fields[0].type = FieldType::ULong; }, err::InvalidRecordDeclaration},
        {"size differs", [](TableDef& d) { d.fields[1].size = 29; }, err::InvalidRecordDeclaration},
        {"elements differ", [](TableDef& d) { d.fields[7].elements = 2; }, err::InvalidRecordDeclaration},
        {"overlay differs", [](TableDef& d) { d.fields[5].overlay = false; }, err::InvalidRecordDeclaration},
        {"places differ", [](TableDef& d) { d.fields[6].places = 3; }, err::InvalidRecordDeclaration},
        {"string length differs", [](TableDef& d) { d.fields[1].elementLength = 10; },
         err::InvalidRecordDeclaration},
        {"record size differs", [](TableDef& d) { d.recordSize = 51; }, err::InvalidRecordDeclaration},
        {"field count differs", [](TableDef& d) { d.fields.pop_back(); }, err::InvalidRecordDeclaration},
        {"memo count differs", [](TableDef& d) { d.memos.pop_back(); }, err::InvalidRecordDeclaration},
        {"key count differs", [](TableDef& d) { d.keys.pop_back(); }, err::InvalidRecordDeclaration},
        {"MEMO size differs", [](TableDef& d) { d.memos[0].size = 999; }, err::InvalidRecordDeclaration},
        {"MEMO declared for a BLOB", [](TableDef& d) { d.memos[1].attributes = 0; }, err::InvalidRecordDeclaration},
        {"DUP differs", [](TableDef& d) { d.keys[1].attributes &= ~key_attr::Dup; }, err::InvalidRecordDeclaration},
        {"component field differs", [](TableDef& d) { d.keys[1].components[0].field = 0; },
         err::InvalidRecordDeclaration},
        {"descending differs", [](TableDef& d) { d.keys[1].components[1].descending = false; },
         err::InvalidRecordDeclaration},
        {"component count differs", [](TableDef& d) { d.keys[1].components.pop_back(); },
         err::InvalidRecordDeclaration},
    };
    // The stored side has gone through the stream, so the cases compare a declaration with what a
    // file would give back, and not with another declaration.
    TableDef stored;
    ASSERT_EQ(decodeDefinition(encodeDefinition(sampleLayout()), stored), err::Ok);
    for (const auto& c : cases) {
        TableDef d = sampleLayout();
        c.apply(d);
        EXPECT_EQ(compareLayouts(d, stored), c.expected) << c.what;
    }
}
