// Page body codec: entry encoding with shared prefixes and the run-length
// compression of bodies.
#include <gtest/gtest.h>

#include <random>

#include "storage/errors.h"
#include "storage/page_codec.h"

using namespace norvala::storage;

namespace {

// Bytes holds plain chars while the codec reads unsigned bytes. The pointer borrows b's storage,
// so b has to outlive the call it is passed to.
const uint8_t* u8(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

// Takes ints so that values above 0x7F, such as 0xC0, can stand in a braced list without a
// narrowing error; the cast keeps the low eight bits.
Bytes bytes(std::initializer_list<int> v) {
    Bytes b;
    for (int c : v) b.push_back(static_cast<char>(c));
    return b;
}

// Expects a run to be found. The check is non-fatal because ASSERT macros need a void function, so
// a failed call still returns whatever is in out.
Bytes compress(const Bytes& body) {
    Bytes out;
    EXPECT_TRUE(compressBody(u8(body), body.size(), out));
    return out;
}

// The packed form does not carry its plain length, so the caller has to supply fullLen.
Bytes expand(const Bytes& packed, size_t fullLen) {
    Bytes out;
    EXPECT_EQ(0, decompressBody(u8(packed), packed.size(), fullLen, out));
    return out;
}

}  // namespace

// ---- entry encoding ---------------------------------------------------------

TEST(EncodeBody, FirstEntryCarriesBothLengthsAndSharesNothing) {
    Bytes out;
    // The control byte flags a total length with 0x80 and a key length with 0x40, and keeps the
    // shared count in its low six bits. Lengths are two bytes, low byte first, and the total
    // counts key plus payload.
    encodeBody({{Bytes(""), Bytes("")}, {Bytes("ab"), Bytes("xyz")}}, out);
    // Empty entry: both lengths (0, 0). Second: total differs (5), key differs (2).
    EXPECT_EQ(out, bytes({0xC0, 0, 0, 0, 0, 0xC0, 5, 0, 2, 0, 'a', 'b', 'x', 'y', 'z'}));
}

TEST(EncodeBody, EqualLengthNeighboursOmitLengthFields) {
    Bytes out;
    encodeBody({{"key1", "PP"}, {"key2", "PQ"}}, out);
    // Second entry: same total and key length, 3 bytes shared ("key").
    const Bytes expected = bytes({0xC0, 6, 0, 4, 0, 'k', 'e', 'y', '1', 'P', 'P',  //
                                  0x03, '2', 'P', 'Q'});
    EXPECT_EQ(out, expected);
}

TEST(EncodeBody, OnlyTheChangedLengthIsWritten) {
    Bytes out;
    // "ab"+"c" and "abc"+"" join to the same three bytes, so the second entry has no bytes after
    // its key length.
    encodeBody({{"ab", "c"}, {"abc", ""}, {"abc", "d"}}, out);
    // 2nd: same total 3, key 3 -> only key length; shares "abc" over key+payload.
    // 3rd: total 4, key 3 -> only total; shares "abc".
    EXPECT_EQ(out, bytes({0xC0, 3, 0, 2, 0, 'a', 'b', 'c',  //
                          0x43, 3, 0,                      //
                          0x83, 4, 0, 'd'}));
}

TEST(EncodeBody, SharedCountIsCappedAt63) {
    const Bytes common(100, 'z');
    std::vector<Entry> in = {{common + "a", ""}, {common + "b", ""}};
    Bytes out;
    encodeBody(in, out);
    // 5 is the control byte plus two 2-byte lengths. The second entry then takes 1 control byte
    // and 101 - 63 = 38 unshared bytes.
    const size_t firstLen = 5 + 101;
    ASSERT_EQ(out.size(), firstLen + 1 + (101 - 63));
    EXPECT_EQ(static_cast<uint8_t>(out[firstLen]), 63);  // no lengths, 63 shared
    std::vector<Entry> back;
    // The cap costs bytes but loses nothing: the remaining 37 common bytes are written out again
    // and the decoder joins them to the 63 shared ones.
    ASSERT_EQ(0, decodeBody(u8(out), out.size(), 2, back));
    EXPECT_EQ(back, in);
}

TEST(EncodeBody, SharingSpansKeyIntoPayload) {
    // Sharing is over key followed by payload, so a shorter key can share
    // into the previous entry's payload.
    std::vector<Entry> in = {{"abc", "defg"}, {"abcd", "eXY"}};
    Bytes out;
    encodeBody(in, out);
    // Offset 12 skips the first entry: 5 bytes of header and the 7 of "abcdefg". 0x45 is the key
    // length flag 0x40 plus 5 shared; both totals are 7, so no total is written.
    EXPECT_EQ(out.substr(12), bytes({0x45, 4, 0, 'X', 'Y'}));  // "abcde" shared
    std::vector<Entry> back;
    ASSERT_EQ(0, decodeBody(u8(out), out.size(), 2, back));
    EXPECT_EQ(back, in);
}

TEST(EncodeBody, AppendsToOutput) {
    Bytes out = "HDR";
    encodeBody({{"k", "v"}}, out);
    EXPECT_EQ(out.substr(0, 3), "HDR");
    EXPECT_EQ(out.size(), 3u + 5 + 2);
}

TEST(DecodeBody, RandomRoundTrips) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<Entry> in;
        Bytes key;
        // n can be 0, which makes the round trip cover an empty body decoded with a count of 0.
        const int n = rng() % 40;
        for (int i = 0; i < n; ++i) {
            // Keys from a small alphabet so neighbours share prefixes often.
            key.resize(rng() % std::max<size_t>(1, key.size() + 3));
            const int add = 1 + rng() % 5;
            // The resize above keeps a prefix of the last key or pads it with up to two zero
            // bytes. Adding one to five letters from A to C means a key is never empty.
            for (int j = 0; j < add; ++j) key.push_back(static_cast<char>('A' + rng() % 3));
            Bytes payload(rng() % 70, static_cast<char>(rng() % 4));
            if (rng() % 3 == 0) payload.clear();
            in.push_back({key, payload});
        }
        Bytes out;
        // The keys are not sorted and may repeat. Without an order flag passed in, decodeBody
        // still returns 0 for them.
        encodeBody(in, out);
        std::vector<Entry> back;
        ASSERT_EQ(0, decodeBody(u8(out), out.size(), in.size(), back)) << "round " << round;
        ASSERT_EQ(back, in) << "round " << round;
    }
}

TEST(DecodeBody, ReplacesOutput) {
    Bytes body;
    encodeBody({{"a", "b"}}, body);
    // Starts with more entries than the body holds, so leftovers would show up in the size check.
    std::vector<Entry> out = {{"old", "x"}, {"older", "y"}};
    ASSERT_EQ(0, decodeBody(u8(body), body.size(), 1, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Entry{"a", "b"}));
}

TEST(DecodeBody, DamagedBodiesGive1602) {
    Bytes good;
    encodeBody({{"abc", "12"}, {"abd", "34"}}, good);  // C0 05 00 03 00 abc12 | 02 d34
    // count is what the caller claims. The body stores no count of its own, so a mismatch shows up
    // as bytes left over or missing.
    struct Case {
        const char* name;
        Bytes body;
        size_t count;
    };
    // The good body is 10 + 4 bytes: a count of 1 leaves 4 unread, and a count of 3 finds no third
    // control byte. 0x82 asks for 2 shared bytes when the previous entry has 1. The count of 2^40
    // must end in the error code too, not in a failed allocation for that many entries.
    const std::vector<Case> cases = {
        {"trailing byte", good + "x", 2},
        {"count too small", good, 1},
        {"count too large", good, 3},
        {"cut inside rest", good.substr(0, good.size() - 1), 2},
        {"cut inside lengths", good.substr(0, 2), 1},
        {"empty body, one entry", "", 1},
        {"first entry without lengths", bytes({0x00}), 1},
        {"first entry shares", bytes({0xC1, 1, 0, 1, 0, 'a'}), 1},
        {"key longer than total", bytes({0xC0, 1, 0, 2, 0, 'a'}), 1},
        {"shared beyond previous", bytes({0xC0, 1, 0, 1, 0, 'a', 0x82, 3, 0, 'b'}), 2},
        {"total beyond buffer", bytes({0xC0, 0xFF, 0xFF, 0, 0}), 1},
        {"huge count", good, size_t(1) << 40},
    };
    for (const Case& c : cases) {
        std::vector<Entry> out;
        EXPECT_EQ(ierr::PageEntriesEnd, decodeBody(u8(c.body), c.body.size(), c.count, out)) << c.name;
    }
    // The undamaged body must decode, or the failures above would prove nothing. A null pointer is
    // accepted when length and count are both 0.
    std::vector<Entry> out;
    EXPECT_EQ(0, decodeBody(u8(good), good.size(), 2, out));
    EXPECT_EQ(0, decodeBody(nullptr, 0, 0, out));
}

// ---- run-length compression -------------------------------------------------

TEST(CompressBody, NothingGainedWithoutARunOfFour) {
    // The longest run here is 3. Shortening it would drop 2 bytes but add a repeat count and
    // another literal count, so nothing is gained.
    const Bytes body = "aaabbbcccabcabc";
    Bytes out = "keep";
    EXPECT_FALSE(compressBody(u8(body), body.size(), out));
    // A false return must leave the output as it was, with no partial literal appended.
    EXPECT_EQ(out, "keep");
    EXPECT_FALSE(compressBody(nullptr, 0, out));
}

TEST(CompressBody, ExactFormats) {
    struct Case {
        const char* name;
        Bytes body;
        Bytes packed;
    };
    // Packed data alternates literal count, literal bytes and repeat count, and closes with a
    // literal count even if it is 0. A run's first byte belongs to the literal, so the repeat
    // count is the run length less one. Success means a run was found, not that space was saved:
    // "xyAAAA" is 6 bytes before and after.
    const std::vector<Case> cases = {
        // Literal "xyA", 3 more A, final literal "bc".
        {"run in the middle", "xyAAAAbc", bytes({3, 'x', 'y', 'A', 3, 2, 'b', 'c'})},
        // Ends in a run: the final literal count is 0.
        {"ends in a run", "xyAAAA", bytes({3, 'x', 'y', 'A', 3, 0})},
        {"starts with a run", "AAAAAz", bytes({1, 'A', 4, 1, 'z'})},
        {"two adjacent runs", "AAAABBBB", bytes({1, 'A', 3, 1, 'B', 3, 0})},
        // Short runs stay in the literal.
        {"short runs in literal", "aaabbCCCC", bytes({6, 'a', 'a', 'a', 'b', 'b', 'C', 3, 0})},
        // 129 copies: repeat count 128 is 0x80 0x01.
        {"repeat count 128", Bytes(129, ' '), bytes({1, ' ', 0x80, 0x01, 0})},
        {"repeat count 300", Bytes(301, '\0'), bytes({1, 0, 0xAC, 0x02, 0})},
    };
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_TRUE(compressBody(u8(c.body), c.body.size(), out)) << c.name;
        EXPECT_EQ(out, c.packed) << c.name;
        EXPECT_EQ(expand(out, c.body.size()), c.body) << c.name;
    }
}

TEST(CompressBody, LongLiteralCountTakesTwoBytes) {
    Bytes body;
    // Alternating letters keep each run at length 1, so all 200 bytes join the literal that ends
    // with the first Z.
    for (int i = 0; i < 200; ++i) body.push_back(static_cast<char>(i % 2 ? 'a' : 'b'));
    body += "ZZZZ";
    const Bytes out = compress(body);
    // Literal of 201 bytes: 0xC9 0x01.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xC9);
    // Counts go out seven bits at a time, low bits first: 201 is 0x49 + 128, giving 0x49 | 0x80
    // and then 1.
    EXPECT_EQ(static_cast<uint8_t>(out[1]), 0x01);
    EXPECT_EQ(expand(out, body.size()), body);
}

TEST(CompressBody, AppendsToOutput) {
    const Bytes body = "AAAAAAAA";
    Bytes out = "H";
    ASSERT_TRUE(compressBody(u8(body), body.size(), out));
    EXPECT_EQ(out, bytes({'H', 1, 'A', 7, 0}));
}

TEST(CompressBody, RandomRoundTrips) {
    std::mt19937 rng(777);
    int compressed = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes body;
        const int pieces = rng() % 30;
        for (int i = 0; i < pieces; ++i) {
            const char c = static_cast<char>(rng() % 3 ? rng() % 256 : ' ');
            // About one piece in four may be up to 300 bytes long, which gives repeat counts of
            // both one and two bytes. Neighbouring pieces can draw the same byte and merge into a
            // longer run.
            body.append(rng() % 4 ? 1 + rng() % 3 : 1 + rng() % 300, c);
        }
        Bytes out;
        // Bodies without a run of four are skipped, so the count checked after the loop guards
        // against a test that skips nearly everything.
        if (!compressBody(u8(body), body.size(), out)) continue;
        ++compressed;
        Bytes back;
        ASSERT_EQ(0, decompressBody(u8(out), out.size(), body.size(), back)) << round;
        ASSERT_EQ(back, body) << round;
    }
    EXPECT_GT(compressed, 100);
}

// The rule written out byte by byte: the coder scans words at a time, so
// its output is held against this for runs of 3 to 6 bytes at every offset
// around its word windows and the body's end.
bool referenceCompress(const Bytes& body, Bytes& out) {
    // Writes seven bits per byte, low bits first, with 0x80 set on all but the last: 300 becomes
    // 0xAC 0x02.
    auto varint = [&](size_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<char>(v));
    };
    bool any = false;
    // lit marks the start of bytes not yet written, i the start of the run being measured.
    size_t lit = 0, i = 0;
    while (i < body.size()) {
        size_t j = i + 1;
        while (j < body.size() && body[j] == body[i]) ++j;
        // For "xyAAAAbc" the run is i = 2, j = 6: literal count 3 with "xyA", repeat count 3, then
        // lit = 6. A shorter run leaves lit alone, so its bytes fall into the next literal.
        if (j - i >= 4) {
            any = true;
            varint(i + 1 - lit);
            out.append(body, lit, i + 1 - lit);
            varint(j - i - 1);
            lit = j;
        }
        i = j;
    }
    // Nothing has been written at this point, because varint and append run only once a long
    // enough run is found.
    if (!any) return false;
    // The closing literal is written even when empty; lit may equal body.size(), which append
    // accepts as a position.
    varint(body.size() - lit);
    out.append(body, lit, Bytes::npos);
    return true;
}

TEST(CompressBody, SameBytesAsTheRuleAtEveryOffset) {
    std::mt19937 rng(4242);
    for (size_t len : {5u, 11u, 12u, 19u, 40u, 300u}) {
        for (size_t run = 3; run <= 6; ++run) {
            // Written as a sum because len - run would wrap around for length 5 and run 6. That
            // pair simply gets no offsets.
            for (size_t at = 0; at + run <= len; ++at) {
                Bytes body(len, '\0');
                for (size_t k = 0; k < len; ++k) body[k] = static_cast<char>(k * 7 + 1);  // no equal neighbours
                // The filler also gives 0xEE at offset 107 (107 * 7 + 1 = 750), so in the 300-byte
                // body a run of 3 touching it becomes 4. The reference sees the same bytes, so the
                // comparison still holds.
                body.replace(at, run, run, static_cast<char>(0xEE));
                // May overwrite part or all of the run placed above, which also tests runs cut
                // short by another one.
                if (rng() % 2 && len > 20) body.replace(len - 5, 5, 5, ' ');  // a run at the end too
                Bytes want, got;
                const bool wantAny = referenceCompress(body, want);
                ASSERT_EQ(wantAny, compressBody(u8(body), body.size(), got)) << len << " " << run << " " << at;
                // When neither side finds a run, this checks that both outputs stayed empty.
                ASSERT_EQ(want, got) << len << " " << run << " " << at;
            }
        }
    }
    for (int round = 0; round < 200; ++round) {
        Bytes body;
        while (body.size() < 2000) body.append(rng() % 3 ? 1 + rng() % 5 : 1 + rng() % 200, static_cast<char>(rng() % 4));
        Bytes want, got;
        // Both calls finish before the comparison, so want and got are filled for the next line
        // whichever runs first.
        ASSERT_EQ(referenceCompress(body, want), compressBody(u8(body), body.size(), got)) << round;
        ASSERT_EQ(want, got) << round;
    }
}

// The commit's form of the compressor gives up once its output is longer
// than the limit it is given, and otherwise writes the same bytes.
TEST(CompressBody, LimitedFormStopsPastItsLimit) {
    std::mt19937 rng(99);
    for (int round = 0; round < 100; ++round) {
        Bytes body;
        const size_t len = 1 + rng() % 3000;
        while (body.size() < len) body.append(rng() % 3 ? 1 + rng() % 5 : 1 + rng() % 90, static_cast<char>(rng() % 4));
        Bytes want;
        if (!referenceCompress(body, want)) continue;
        // compressBodyTo writes through a raw pointer and cannot grow the buffer, so it is sized
        // with compressedBodyBound rather than with the limit.
        std::vector<uint8_t> out(compressedBodyBound(body.size()));
        // The limit is inclusive: output of exactly want.size() bytes succeeds, and one byte less
        // gives 0.
        ASSERT_EQ(want.size(), compressBodyTo(u8(body), body.size(), out.data(), want.size())) << round;
        // Compared before the calls below, which may overwrite the buffer even though they give
        // up.
        ASSERT_EQ(want, Bytes(reinterpret_cast<const char*>(out.data()), want.size())) << round;
        EXPECT_EQ(0u, compressBodyTo(u8(body), body.size(), out.data(), want.size() - 1)) << round;
        // 0 cannot be mistaken for a size, as the shortest output with a run takes 4 bytes: "AAAA"
        // gives 1, 'A', 3, 0.
        EXPECT_EQ(0u, compressBodyTo(u8(body), body.size(), out.data(), 0)) << round;
    }
}

TEST(DecompressBody, FinishesAsSoonAsOutputIsComplete) {
    // Trailing input after completion is not read.
    EXPECT_EQ(expand(bytes({3, 'x', 'y', 'A', 3, 0, 9, 9}), 6), "xyAAAA");
    // Two literal bytes already fill the output, so the 7 must not be taken as a repeat of 'y'.
    EXPECT_EQ(expand(bytes({2, 'x', 'y', 7}), 2), "xy");
}

TEST(DecompressBody, DamagedInputs) {
    struct Case {
        const char* name;
        Bytes in;
        size_t fullLen;
        int code;
    };
    // A repeat after an empty literal fails although its 3 bytes would fit, since there is no byte
    // to copy. The eleven-byte count carries 77 bits and must be refused, not wrapped to a small
    // value. Zero counts produce nothing, so decoding has to stop when the input runs out.
    const std::vector<Case> cases = {
        {"literal past output", bytes({5, 'a', 'b', 'c', 'd', 'e'}), 4, ierr::RleLiteralOverrun},
        {"repeat past output", bytes({1, 'a', 9, 0}), 5, ierr::RleRepeatOverrun},
        {"repeat before any byte", bytes({0, 3, 0}), 3, ierr::RleRepeatOverrun},
        {"huge literal count", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 10,
         ierr::RleLiteralOverrun},
        {"input ends in literal", bytes({4, 'a', 'b'}), 4, ierr::PageEntriesEnd},
        {"input ends before repeat", bytes({1, 'a'}), 4, ierr::PageEntriesEnd},
        {"count cut in the middle", bytes({1, 'a', 0x80}), 4, ierr::PageEntriesEnd},
        {"empty input", "", 4, ierr::PageEntriesEnd},
        {"zero counts only", bytes({0, 0, 0, 0}), 4, ierr::PageEntriesEnd},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(c.code, decompressBody(u8(c.in), c.in.size(), c.fullLen, out)) << c.name;
        // Holds on failure too: output is never longer than fullLen, even when a count asks for
        // more.
        EXPECT_LE(out.size(), c.fullLen) << c.name;
    }
}

TEST(PageCodec, EncodedPageBodyCompressesAndComesBack) {
    // Records padded with spaces, as a table page holds them.
    std::vector<Entry> in;
    for (int i = 0; i < 30; ++i) {
        Bytes key = bytes({0, 0, 0, 5, 0xF3, 0, 0, 0, i + 1});
        Bytes rec = "Ivanov" + Bytes(40, ' ') + Bytes(10, '\0');
        in.push_back({key, rec});
    }
    Bytes body;
    encodeBody(in, body);
    Bytes packed;
    ASSERT_TRUE(compressBody(u8(body), body.size(), packed));
    // Each entry after the first takes 58 bytes in the body (control byte, last key byte, 56 of
    // record) and 14 once packed, so a third leaves ample margin.
    EXPECT_LT(packed.size(), body.size() / 3);
    Bytes plain;
    ASSERT_EQ(0, decompressBody(u8(packed), packed.size(), body.size(), plain));
    std::vector<Entry> back;
    ASSERT_EQ(0, decodeBody(u8(plain), plain.size(), in.size(), back));
    EXPECT_EQ(back, in);
}

TEST(PageCodec, CompressionPaysOnlyWhenAUnitIsSaved) {
    struct Case {
        // fixed is the part of the page added to either form. Sums are rounded up to 256-byte
        // units and then compared, so 244 to 243 pays by crossing from 257 to 256 while 400 to 300
        // does not.
        size_t fixed, plain, packed;
        bool pays;
    };
    const Case cases[] = {
        {13, 600, 200, true},   // 613 bytes, 3 units -> 213, 1 unit
        {13, 200, 100, false},  // 1 unit either way
        {13, 244, 243, true},   // 257 bytes, 2 units -> 256, 1 unit
        {13, 244, 244, false},
        {13, 500, 244, true},   // 3 units -> 2 units
        {53, 400, 300, false},  // 453 -> 353: 2 units either way
    };
    for (const Case& c : cases)
        EXPECT_EQ(compressionPays(c.fixed, c.plain, c.packed), c.pays) << c.fixed << " " << c.plain << " " << c.packed;
}

// The order check made while decoding: every key must be greater than the
// one before it, whatever the two share.
TEST(DecodeBody, ReportsKeysOutOfOrder) {
    // 70 bytes exceed the 63 that can be shared, so the first written byte still equals the
    // previous key's and the order is settled further on.
    const std::string longA(70, 'a');
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool ordered;
    };
    // The order is strict, so equal keys fail, and bytes compare as unsigned: 0x7f, 0x80, 0xff
    // ascends. In the payload case all four bytes are shared and none are written, so only the
    // longer key shows that "abc" follows "ab".
    const Case cases[] = {
        {"ascending", {{"a", "1"}, {"ab", "2"}, {"b", ""}}, true},
        {"prefix after its extension", {{"ab", ""}, {"a", ""}}, false},
        {"equal keys", {{"k", "1"}, {"k", "2"}}, false},
        {"high bytes", {{"\x7f", ""}, {"\x80", ""}, {"\xff", ""}}, true},
        {"high byte before a low one", {{"\xff", ""}, {"\x01", ""}}, false},
        {"long shared run", {{longA + "b", ""}, {longA + "c", ""}}, true},
        {"long shared run, descending", {{longA + "c", ""}, {longA + "b", ""}}, false},
        {"sharing crosses into the payload", {{"ab", "cd"}, {"abc", "d"}}, true},
        {"empty key first", {{"", ""}, {"a", ""}}, true},
        {"empty key second", {{"a", ""}, {"", ""}}, false},
    };
    for (const Case& c : cases) {
        Bytes body;
        encodeBody(c.entries, body);
        std::vector<Entry> back;
        // Starts as the opposite of the expected answer, so a decoder that never sets the flag
        // fails the case.
        bool ordered = !c.ordered;
        // Wrong order is reported through the flag alone; the call still returns 0 and delivers
        // all the entries.
        ASSERT_EQ(0, decodeBody(u8(body), body.size(), c.entries.size(), back, &ordered)) << c.what;
        EXPECT_EQ(back, c.entries) << c.what;
        EXPECT_EQ(ordered, c.ordered) << c.what;
    }
}
