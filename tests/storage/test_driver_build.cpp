// BUILD with events, INDEX and dynamic INDEX keys, and BLOBs, through the
// entry point.
#include <functional>

#include "storage/keys.h"
#include "storage/table.h"
#include "test_driver_fixture.h"

using namespace driver_test;

namespace {

// NUM LONG @0, NAME STRING(12) @4; MEMO NOTE(50), BLOB PIC;
// keys: 1 NUM_KEY (unique), 2 BY_NAME (INDEX on NAME), 3 DYN (dynamic INDEX).
constexpr uint16_t kSmall = 16;

// NUM_KEY has no Dup attribute and is therefore unique. The record is filled exactly: 4 bytes of
// number and 12 of name.
TableDef smallLayout() {
    TableDef d;
    d.recordSize = kSmall;
    d.fields = {field(FieldType::Long, 0, 4, "S:NUM"), field(FieldType::String, 4, 12, "S:NAME")};
    MemoDef note;
    note.label = "S:NOTE";
    note.size = 50;
    MemoDef pic;
    pic.label = "S:PIC";
    pic.attributes = memo_attr::Blob | memo_attr::Binary;
    d.memos = {note, pic};
    KeyDef num;
    num.label = "S:NUM_KEY";
    num.components = {{0, false}};
    KeyDef byName;
    byName.label = "S:BY_NAME";
    byName.attributes = key_attr::Index | key_attr::Dup;
    byName.components = {{1, false}};
    KeyDef dyn;
    dyn.label = "S:DYN";
    // No components are declared here. They come with the string that is pushed before the key is
    // built.
    dyn.attributes = key_attr::DynamicIndex | key_attr::Dup;
    d.keys = {num, byName, dyn};
    completeDeclaredLayout(d);
    return d;
}

// The driver counts keys and memos from 1 in the order of the layout, while components inside the
// layout count fields from 0.
constexpr int kByName = 2, kDyn = 3;
constexpr int kPic = 2;  // the BLOB's number among the memos

class DriverBuildTest : public DriverTest {
protected:
    // The layout has to be set before CREATE, which makes the table from it. The checks are EXPECT
    // because the ASSERT forms return without a value and cannot stand in a function that returns
    // a reference.
    FileObject& small(const std::string& name) {
        FileObject& f = file(name);
        f.layout = smallLayout();
        call(f, op::CREATE);
        EXPECT_EQ(f.error(), 0);
        call(f, op::OPEN, num(0x42));
        EXPECT_EQ(f.error(), 0);
        return f;
    }
    // Fills the record buffer only; MEMO and BLOB keep what they held. The name is padded with
    // blanks or cut to 12 characters and gets no terminating zero.
    static void row(FileObject& f, int32_t n, const std::string& name) {
        f.record.assign(kSmall, 0);
        std::memcpy(f.record.data(), &n, 4);
        std::memset(f.record.data() + 4, ' ', 12);
        std::memcpy(f.record.data() + 4, name.data(), std::min<size_t>(12, name.size()));
    }
    // The value travels on the string stack and must be pushed before the call.
    static int setProperty(FileObject& f, int property, const std::string& value) {
        CallArgs a;
        a.property = property;
        f.pushString(value);
        driverCall(op::SET_PROPERTY, f, a);
        return f.error();
    }
};

}  // namespace

// The build is split in two: BUILDfile only posts a message, and BUILDevent does the work. The
// test looks at the table before, during and after it.
TEST_F(DriverBuildTest, BuildWithEventsWaitsForBuildEvent) {
    FileObject& f = small(path("S"));
    // With progress reported every 128 records, 300 records reach 128 and 256, hence the two calls
    // expected at least. APPEND leaves the keys unbuilt, so there is something to build.
    for (int i = 1; i <= 300; ++i) {
        row(f, i, "n");
        call(f, op::APPEND);
        ASSERT_EQ(f.error(), 0);
    }
    int posted = 0, progress = 0, done = 0, doneError = -1, inside = -1;
    bool building = false;
    f.hooks.postBuildMessage = [&](FileObject&) { ++posted; };
    f.hooks.buildProgress = [&](FileObject& g, uint32_t) {
        ++progress;
        building = g.has(file_state::Building);
        // Another operation in the middle of the build has to be refused with 92, without
        // disturbing the build, which goes on when the hook answers Continue.
        driverCall(op::RECORDSfile, g);
        inside = g.error();
        return BuildAnswer::Continue;
    };
    f.hooks.buildDone = [&](FileObject&, int e) {
        ++done;
        doneError = e;
        return BuildAnswer::Continue;
    };
    EXPECT_EQ(setProperty(f, 29446, "100"), 0);
    call(f, op::BUILDfile);
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(posted, 1);
    // Record 150 exists in the table, so a failed search shows that the key has not been filled
    // yet.
    row(f, 150, "");
    call(f, op::GETfilekey, key(1));
    EXPECT_EQ(f.error(), err::RecordNotFound);  // not built yet
    call(f, op::BUILDevent);
    EXPECT_EQ(f.error(), 0);
    EXPECT_GE(progress, 2);  // every 128 records
    EXPECT_TRUE(building);
    EXPECT_EQ(inside, 92);  // BUILD In Progress
    EXPECT_EQ(done, 1);
    EXPECT_EQ(doneError, 0);
    EXPECT_FALSE(f.has(file_state::Building));
    row(f, 150, "");
    call(f, op::GETfilekey, key(1));
    EXPECT_EQ(f.error(), 0);
    // A second setting switches the request off again.
    EXPECT_EQ(setProperty(f, 29446, "100"), 0);
    call(f, op::BUILDfile);
    // With the request switched off, no second message is posted, so the count stays at 1.
    EXPECT_EQ(posted, 1);
}

TEST_F(DriverBuildTest, CancelledAndAbandonedBuilds) {
    FileObject& f = small(path("S"));
    // 200 records are enough for at least one progress call at 128, which the later cancel and
    // close both need.
    for (int i = 1; i <= 200; ++i) {
        row(f, i, "n");
        call(f, op::APPEND);
    }
    f.hooks.postBuildMessage = [](FileObject&) {};
    // The answer is given when the work is finished, so the caller sees a cancelled build although
    // the key is complete.
    f.hooks.buildDone = [](FileObject&, int) { return BuildAnswer::Cancel; };
    setProperty(f, 29446, "100");
    call(f, op::BUILDkey, key(1));
    call(f, op::BUILDevent);
    EXPECT_EQ(f.error(), err::BuildCancelled);

    // A cancel during progress ends the build with 93 too (the key is
    // complete now: a full build rebuilds it).
    auto fullBuild = [&] {
        // The command is handed over as a string, and one string is popped afterwards so that
        // later calls do not find it on the stack.
        f.pushString("FULLBUILD=ON");
        call(f, op::SEND);
        f.popString();
    };
    // With the final hook gone, error 93 can only come from the progress hook.
    f.hooks.buildDone = nullptr;
    f.hooks.buildProgress = [](FileObject&, uint32_t) { return BuildAnswer::Cancel; };
    fullBuild();
    call(f, op::BUILDkey, key(1));
    call(f, op::BUILDevent);
    EXPECT_EQ(f.error(), err::BuildCancelled);

    // Closing the table from an event abandons the build without an error.
    f.hooks.buildProgress = [](FileObject& g, uint32_t) {
        driverCall(op::CLOSE, g);
        return BuildAnswer::Continue;
    };
    fullBuild();
    call(f, op::BUILDkey, key(1));
    call(f, op::BUILDevent);
    EXPECT_EQ(f.error(), 0);
    // The object stays usable: it reports that the file is closed instead of working on the table
    // that the hook let go.
    EXPECT_FALSE(f.has(file_state::Open));
    call(f, op::RECORDSfile);
    EXPECT_EQ(f.error(), err::FileNotOpen);
}

TEST_F(DriverBuildTest, IndexIsBuiltOnlyByBuild) {
    FileObject& f = small(path("S"));
    row(f, 1, "zed");
    call(f, op::ADD);
    row(f, 2, "amy");
    call(f, op::ADD);
    call(f, op::SETkey, key(kByName));
    // Both records are in the table, but ADD does not enter them in an INDEX, so reading in its
    // order gives nothing.
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{}));
    call(f, op::BUILDkey, key(kByName));
    ASSERT_EQ(f.error(), 0);
    call(f, op::SETkey, key(kByName));
    // By name, amy (2) comes before zed (1), the reverse of the order in which they were added.
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{2, 1}));
    CallArgs a;
    a.key = kByName;
    a.property = 31745;
    call(f, op::GETPROPERTYkey, a);
    EXPECT_EQ(f.popString(), "INDEX");
}

TEST_F(DriverBuildTest, DynamicIndexFromAComponentString) {
    FileObject& f = small(path("S"));
    const char* names[] = {"bob", "amy", "dan", "cat"};
    for (int i = 0; i < 4; ++i) {
        row(f, i + 1, names[i]);
        call(f, op::ADD);
    }
    // The minus sign asks for descending order: dan, cat, bob, amy, which are records 3, 4, 1, 2.
    f.pushString("-S:NAME");
    call(f, op::BUILDdyn, key(kDyn));
    ASSERT_EQ(f.error(), 0);
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{3, 4, 1, 2}));
    EXPECT_EQ(call(f, op::RECORDSkey, key(kDyn)), 4);
    // The number 0 matches no record, so the search can only succeed through the name.
    row(f, 0, "cat");
    call(f, op::GETfilekey, key(kDyn));
    EXPECT_EQ(numOf(f), 4);
    CallArgs comp;
    comp.key = kDyn;
    comp.property = 29466;
    call(f, op::GETPROPERTYkey, comp);
    EXPECT_EQ(f.popString(), "1");
    // A name the table does not have.
    f.pushString("S:NOPE");
    call(f, op::BUILDdyn, key(kDyn));
    EXPECT_EQ(f.error(), err::InvalidIndexString);
    // With a filter: only the records the filter accepts.
    f.hooks.filter = [](FileObject& g, std::string_view expr) {
        EXPECT_EQ(expr, "S:NUM % 2 = 0");
        return numOf(g) % 2 == 0;
    };
    // The component string is pushed first and the filter second. The filter keeps amy (2) and cat
    // (4), and the plus sign sorts them ascending.
    f.pushString("+S:NAME");
    f.pushString("S:NUM % 2 = 0");
    call(f, op::BUILDdynfilter, key(kDyn));
    ASSERT_EQ(f.error(), 0);
    call(f, op::SETkey, key(kDyn));
    EXPECT_EQ(readAll(f), (std::vector<int32_t>{2, 4}));
    // Only a dynamic INDEX takes a component string.
    f.pushString("S:NAME");
    call(f, op::BUILDdyn, key(1));
    EXPECT_EQ(f.error(), err::InvalidIndexString);
}

TEST_F(DriverBuildTest, BlobOperations) {
    FileObject& f = small(path("S"));
    row(f, 1, "pic");
    // Positions count from 0 and both ends are included: 0 to 4 takes the five bytes of hello, and
    // 1 to 3 further down yields ell.
    CallArgs take;
    take.value = kPic;
    take.from = 0;
    take.to = 4;
    f.pushString("hello");
    call(f, op::BLOB_TAKE, take);
    ASSERT_EQ(f.error(), 0);
    EXPECT_EQ(call(f, op::BLOB_SIZE, num(kPic)), 5);
    call(f, op::BLOB_SIZE, num(1));  // a MEMO, not a BLOB
    EXPECT_EQ(f.error(), err::UnsupportedFunction);
    call(f, op::ADD);
    ASSERT_EQ(f.error(), 0);
    uint32_t rec = uint32_t(call(f, op::POINTERfile));
    // Empties the BLOB in memory, so the size of 5 seen after the next read must have come from
    // the file.
    call(f, op::CLEAR, num(0));
    EXPECT_EQ(call(f, op::BLOB_SIZE, num(kPic)), 0);
    call(f, op::GETfileptr, ptr(rec));
    EXPECT_EQ(call(f, op::BLOB_SIZE, num(kPic)), 5);
    CallArgs yield;
    yield.value = kPic;
    yield.from = 1;
    yield.to = 3;
    call(f, op::BLOB_YIELD, yield);
    EXPECT_EQ(f.popString(), "ell");
    CallArgs prop;
    prop.value = kPic;
    prop.property = 31899;  // touched
    // Mind the direction of the two calls: BLOB_SET_PROP leaves the property's value on the string
    // stack for the caller to pop, and BLOB_GET_PROP takes a new value that the caller has pushed.
    call(f, op::BLOB_SET_PROP, prop);
    EXPECT_EQ(f.popString(), "1");  // the read above touched it
    prop.property = 31929;          // size
    f.pushString("2");
    call(f, op::BLOB_GET_PROP, prop);
    EXPECT_EQ(call(f, op::BLOB_SIZE, num(kPic)), 2);
    call(f, op::PUT);
    ASSERT_EQ(f.error(), 0);
    // Reads the record again, so that the size of 2 is the stored one and not the one left in
    // memory by the change.
    call(f, op::GETfileptr, ptr(rec));
    call(f, op::BLOB_SET_PROP, prop);
    EXPECT_EQ(f.popString(), "2");
    // The flag is still 0 although the size was asked for after the read, so asking for a property
    // does not count as touching the BLOB.
    prop.property = 31899;
    call(f, op::BLOB_SET_PROP, prop);
    EXPECT_EQ(f.popString(), "0");  // every read clears the touched flags
}

// Chunk numbers are 16 bits: a BLOB holds at most 65536 chunks of 256 bytes.
// One byte more is refused by ADD, APPEND, PUT and PUTfileptr before
// anything is numbered, written or let go.
TEST_F(DriverBuildTest, BlobBeyondSixteenMebibytesIsRefusedBeforeAnythingChanges) {
    // 16 * 2^20 = 16777216 bytes, which is 65536 chunks of 256.
    constexpr size_t kLimit = size_t(16) << 20;
    FileObject& f = small(path("S"));
    std::string full(kLimit, '\0');
    // Within a chunk the bytes step by 7, and the added i / 256 shifts the pattern by one from
    // each chunk to the next. Neighbouring chunks therefore differ, and one that is lost or
    // swapped with its neighbour shows up in the comparison.
    for (size_t i = 0; i < full.size(); ++i) full[i] = char((i * 7 + i / 256) & 0xFF);
    auto setBlob = [&](const std::string& data) {
        CallArgs a;
        a.value = kPic;
        a.property = 31894;  // the memory handle: the whole contents
        f.pushString(data);
        call(f, op::BLOB_GET_PROP, a);
        ASSERT_EQ(f.error(), 0);
    };
    auto blobOf = [&]() {
        CallArgs a;
        a.value = kPic;
        a.property = 31894;
        call(f, op::BLOB_SET_PROP, a);
        return f.popString();
    };

    row(f, 1, "limit");
    setBlob(full);
    call(f, op::ADD);
    ASSERT_EQ(f.error(), 0);
    const uint32_t first = uint32_t(call(f, op::POINTERfile));

    // One byte over the limit would need chunk number 65536, which does not fit in 16 bits.
    const std::string over = full + "x";
    for (int code : {op::ADD, op::APPEND}) {
        SCOPED_TRACE(code);
        row(f, 2, "over");
        setBlob(over);
        call(f, code);
        EXPECT_EQ(f.error(), err::InvalidRecordDeclaration);
        EXPECT_EQ(f.fileErrorCode(), "");  // a refusal, not damage
        EXPECT_EQ(call(f, op::RECORDSfile), 1);
    }
    // No record number was drawn for the refused records.
    row(f, 3, "small");
    setBlob("tiny");
    call(f, op::ADD);
    ASSERT_EQ(f.error(), 0);
    // Following directly on the first number, it proves that the two refused calls used none up.
    EXPECT_EQ(uint32_t(call(f, op::POINTERfile)), first + 1);

    // PUT of the record at the limit with a byte more and a new name.
    call(f, op::GETfileptr, ptr(first));
    ASSERT_EQ(f.error(), 0);
    ASSERT_EQ(blobOf(), full);
    CallArgs take;
    take.value = kPic;
    // The last byte of the full BLOB is at kLimit - 1, so writing at kLimit adds exactly one byte.
    // Only the contents in memory grow; the refusal is expected from PUT.
    take.from = int64_t(kLimit);
    take.to = int64_t(kLimit);
    f.pushString("x");
    call(f, op::BLOB_TAKE, take);
    ASSERT_EQ(f.error(), 0);
    // The new name would reveal a PUT that wrote the fixed part of the record before it refused
    // the BLOB.
    row(f, 1, "renamed");
    call(f, op::PUT);
    EXPECT_EQ(f.error(), err::InvalidRecordDeclaration);
    call(f, op::PUTfileptr, ptr(first));
    EXPECT_EQ(f.error(), err::InvalidRecordDeclaration);

    call(f, op::CLOSE);
    // A second object reads the table after the close, so its buffers cannot hold anything left
    // over from the refused changes.
    FileObject& back = file(path("S"));
    back.layout = smallLayout();
    call(back, op::OPEN, num(0x42));
    ASSERT_EQ(back.error(), 0);
    call(back, op::GETfileptr, ptr(first));
    ASSERT_EQ(back.error(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.record.data()) + 4, 5), "limit");
    CallArgs a;
    a.value = kPic;
    a.property = 31894;
    call(back, op::BLOB_SET_PROP, a);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings of 16 MiB when they
    // differ.
    EXPECT_TRUE(back.popString() == full) << "the stored BLOB changed";
    // The record at the limit and the small one; none of the four refused calls added another.
    EXPECT_EQ(call(back, op::RECORDSfile), 2);
}

// A key whose counter entry is lost or cut short, or that counts more
// entries than the table has records, is found at OPEN: 46. BUILD of the
// closed table builds such a key from record 1 (no FULLBUILD needed), and
// the table then opens. Keys waiting for their BUILD are not damaged.
TEST_F(DriverBuildTest, DamagedKeyIsRefusedAtOpenWith46AndBuildRepairsIt) {
    struct Case {
        const char* what;
        std::function<void(Table&)> damage;
    };
    // Table counts keys from 0, so this is the counter of the key that the driver calls 1.
    auto counter = [](Table& t) { return counterKey(t.number(), 0); };
    const Case cases[] = {
        {"counter entry and key entries lost",
         [&](Table& t) {
             ASSERT_EQ(t.file().remove(counter(t)), 0);
             // The positions are gathered first and removed afterwards, because each step of the
             // walk starts from the position before it and the entries must stay in place until
             // the walk ends.
             std::vector<Bytes> entries;
             KeyHit hit;
             Bytes pos;
             while (t.nextInKey(0, pos, &hit) == 0) entries.push_back(pos = hit.position);
             ASSERT_EQ(entries.size(), 4u);
             for (const Bytes& e : entries) ASSERT_EQ(t.file().remove(e), 0);
         }},
        {"counter entry cut short", [&](Table& t) { ASSERT_EQ(t.file().store({counter(t), "\x04\0\0"}), 0); }},
        {"more entries than records",
         [&](Table& t) { ASSERT_EQ(t.file().store({counter(t), counterPayload(Counter{99, 0})}), 0); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round gets a table of its own, so no repair carries over to the next case.
        const std::string name = path("D" + std::to_string(++round));
        FileObject& f = small(name);
        for (int i = 1; i <= 4; ++i) {
            row(f, i, "r" + std::to_string(i));
            call(f, op::ADD);
            ASSERT_EQ(f.error(), 0);
        }
        call(f, op::CLOSE);
        {
            // The damage is done below the driver, on the closed table. The changes have to be in
            // the file when this object closes, since the OPEN that follows must find them.
            std::unique_ptr<Table> t;
            ASSERT_EQ(Table::open(name, "", 0x42, nullptr, false, &t), 0);
            ASSERT_EQ(t->file().beginWriting(), 0);
            c.damage(*t);
            ASSERT_EQ(t->close(), 0);
        }
        FileObject& g = file(name);
        g.layout = smallLayout();
        call(g, op::OPEN, num(0x42));
        EXPECT_EQ(g.error(), err::InvalidKeyFile);
        EXPECT_FALSE(g.has(file_state::Open));
        // The table is still closed here, as the refused OPEN left it; BUILD has to open it for
        // itself.
        call(g, op::BUILDfile);
        ASSERT_EQ(g.error(), 0);
        call(g, op::OPEN, num(0x42));
        ASSERT_EQ(g.error(), 0);
        EXPECT_EQ(call(g, op::RECORDSkey, key(1)), 4);
        call(g, op::SETkey, key(1));
        // Reading in key order and searching by number are both checked, as a correct counter
        // alone would not prove that the entries are back.
        EXPECT_EQ(readAll(g), (std::vector<int32_t>{1, 2, 3, 4}));
        row(g, 2, "");
        call(g, op::GETfilekey, key(1));
        EXPECT_EQ(g.error(), 0);
        call(g, op::CLOSE);
    }

    // APPEND leaves the keys waiting for BUILD, and DELETE leaves an INDEX
    // counting the deleted record: neither is damage.
    FileObject& f = small(path("WAITING"));
    std::vector<uint32_t> recs;
    for (int i = 1; i <= 3; ++i) {
        row(f, i, "w");
        call(f, op::ADD);
        recs.push_back(uint32_t(call(f, op::POINTERfile)));
    }
    // At this point the INDEX counts 3 entries, and neither the APPEND nor the deletions below
    // change that.
    call(f, op::BUILDkey, key(kByName));
    ASSERT_EQ(f.error(), 0);
    row(f, 9, "appended");
    call(f, op::APPEND);
    ASSERT_EQ(f.error(), 0);
    for (uint32_t r : {recs[0], recs[1]}) {
        call(f, op::GETfileptr, ptr(r));
        call(f, op::DELETE);
        ASSERT_EQ(f.error(), 0);
    }
    // Three added, one appended and two deleted leave 2 records, while the INDEX still counts 3.
    // For key 1 such a surplus would be damage; for an INDEX it has to pass at OPEN.
    ASSERT_EQ(call(f, op::RECORDSfile), 2);
    ASSERT_EQ(call(f, op::RECORDSkey, key(kByName)), 3);
    call(f, op::CLOSE);
    FileObject& again = file(path("WAITING"));
    again.layout = smallLayout();
    call(again, op::OPEN, num(0x42));
    EXPECT_EQ(again.error(), 0);
    // Of the three added records one remains in the key, and the appended record has not been
    // entered.
    EXPECT_EQ(call(again, op::RECORDSkey, key(1)), 1);  // the appended record waits for BUILD
}

TEST_F(DriverBuildTest, StreamDefersCommitsUntilFlush) {
    FileObject& f = small(path("S"));
    call(f, op::STREAM);
    EXPECT_TRUE(f.has(file_state::Stream));
    for (int i = 1; i <= 3; ++i) {
        row(f, i, "s");
        call(f, op::ADD);
    }
    EXPECT_EQ(f.handle() != nullptr, true);
    // Opened while the first object is still streaming, so it shows what another user in the same
    // process sees before the flush.
    FileObject& other = file(path("S"));
    other.layout = smallLayout();
    call(other, op::OPEN, num(0x42));
    EXPECT_EQ(call(other, op::RECORDSfile), 3);  // one process shares the cache
    call(f, op::FLUSH);
    EXPECT_EQ(f.error(), 0);
    // FLUSH also ends the streaming state; there is no separate call for it here.
    EXPECT_FALSE(f.has(file_state::Stream));
    call(f, op::INVIEW);
    EXPECT_TRUE(f.has(file_state::InView));
    call(f, op::ENDVIEW);
    EXPECT_FALSE(f.has(file_state::InView));
    // Both objects are closed before the table is opened again, so the last count does not depend
    // on either of them still holding it.
    call(f, op::CLOSE);
    call(other, op::CLOSE);
    FileObject& again = file(path("S"));
    again.layout = smallLayout();
    call(again, op::OPEN, num(0x42));
    EXPECT_EQ(call(again, op::RECORDSfile), 3);
}
