// A data file whose key is damaged, opened through its access object: the
// engine refuses the open with 46, the access layer shows message 27,
// rebuilds the keys and opens the file; a rebuild that fails is the fatal
// message 26, and the records stay as they were.
#include "base/codepage.h"
#include "storage/driver.h"
#include "storage/fault_file.h"
#include "storage/keys.h"
#include "storage/table.h"
#include "test_access_fixture.h"

using namespace access_test;

namespace {

namespace st = storage;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// One way of damaging key 0 of a table (inside a write of the file).
using Damage = std::function<void(st::Table&)>;

void loseCounterAndEntries(st::Table& t) {
    ASSERT_EQ(t.file().remove(st::counterKey(t.number(), 0)), 0);
    std::vector<st::Bytes> entries;
    st::KeyHit hit;
    st::Bytes pos;
    while (t.nextInKey(0, pos, &hit) == 0) entries.push_back(pos = hit.position);
    ASSERT_FALSE(entries.empty());
    for (const st::Bytes& e : entries) ASSERT_EQ(t.file().remove(e), 0);
}
void cutCounterShort(st::Table& t) { ASSERT_EQ(t.file().store({st::counterKey(t.number(), 0), "\x03"}), 0); }
void countTooMany(st::Table& t) {
    ASSERT_EQ(t.file().store({st::counterKey(t.number(), 0), st::counterPayload(st::Counter{500, 0})}), 0);
}

class DamagedKeyTest : public AccessTest {
protected:
    void TearDown() override {
        AccessTest::TearDown();
        st::setDriverFileSystem(nullptr);
    }
    // Switches the driver to fs with a fresh dictionary and context.
    void use(st::FaultFileSystem& fs) {
        ctx_.reset();
        dict::tearDown();
        st::setDriverFileSystem(&fs);
        fs_ = &fs;
        dict::setUp();
        ctx_ = std::make_unique<files::ThreadContext>("Test");
    }
    // A lookup file holding texts, closed again.
    void fill(FileId id, const std::vector<std::string>& texts) {
        FileAccess& a = access(id);
        a.open(ctx());
        for (const std::string& t : texts) insert(id, {{layout(id).fields.front().label, t}});
        a.close(ctx());
        ASSERT_FALSE(a.isOpen(ctx()));
        ASSERT_TRUE(sink_.shown.empty());
    }
    // Damages key 0 of the file's table directly through the engine.
    void damage(FileId id, const Damage& how) {
        std::unique_ptr<st::Table> t;
        ASSERT_EQ(st::Table::open(layout(id).diskName, "", st::open_mode::ReadWrite | st::open_mode::DenyNone,
                                  nullptr, false, &t, fs_),
                  0);
        ASSERT_EQ(t->file().beginWriting(), 0);
        how(*t);
        ASSERT_EQ(t->close(), 0);
    }
    // Whether key 0 of the file is damaged, and its entry count, as stored.
    std::pair<bool, uint32_t> keyState(FileId id) {
        std::unique_ptr<st::Table> t;
        EXPECT_EQ(st::Table::open(layout(id).diskName, "", st::open_mode::ReadOnly | st::open_mode::DenyNone,
                                  nullptr, false, &t, fs_),
                  0);
        if (!t) return {true, 0};
        bool damaged = true;
        uint32_t count = 0;
        EXPECT_EQ(st::isKeyDamaged(t->file(), t->scope(), 0, &damaged), 0);
        EXPECT_EQ(t->keyCount(0, &count), 0);
        t->close();
        return {damaged, count};
    }
    // The file's texts in record order, read directly through the engine.
    std::vector<std::string> storedTexts(FileId id) {
        std::unique_ptr<st::Table> t;
        EXPECT_EQ(st::Table::open(layout(id).diskName, "", st::open_mode::ReadOnly | st::open_mode::DenyNone,
                                  nullptr, true, &t, fs_),
                  0);
        std::vector<std::string> out;
        if (!t) return out;
        std::vector<uint8_t> image(t->recordSize());
        uint32_t rec = 0;
        while (t->nextRecord(rec, &rec) == 0 && t->readImage(rec, image.data()) == 0)
            out.push_back(fieldText(layout(id), image.data(), layout(id).fields.front().label));
        t->close();
        return out;
    }

    st::FaultFileSystem* fs_ = nullptr;
};

TEST_F(DamagedKeyTest, DamagedKeyAtOpenIsMessage27AndTheKeysAreRebuilt) {
    struct Case {
        FileId id;
        const char* what;
        Damage how;
    };
    const Case cases[] = {
        {FileId::Gragd, "counter entry and key entries lost", loseCounterAndEntries},
        {FileId::Obraz, "counter entry cut short", cutCounterShort},
        {FileId::Kvalif, "more entries counted than records", countTooMany},
    };
    const std::vector<std::string> texts = {cp("Россия"), cp("Беларусь"), cp("Армения"), cp("Казахстан")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.shown.clear();
        fill(c.id, texts);
        damage(c.id, c.how);
        ASSERT_TRUE(keyState(c.id).first);

        FileAccess& a = access(c.id);
        a.open(ctx());
        EXPECT_EQ(Level::Benign, a.use(ctx()));
        EXPECT_TRUE(a.isOpen(ctx()));
        EXPECT_FALSE(a.readOnly(ctx()));
        ASSERT_EQ((std::vector<int>{27}), sink_.numbers());
        EXPECT_EQ(sink_.shown[0].caption, "Invalid Key");
        EXPECT_EQ(sink_.shown[0].text, std::string(layout(c.id).messageName) + " key file is invalid. Key must be rebuilt.");
        EXPECT_TRUE(fatals_.empty());
        // The key lists every record again, in its order.
        EXPECT_EQ(4, a.file(ctx()).keyRecords(1));
        const char* label = layout(c.id).fields.front().label;
        EXPECT_EQ((std::vector<std::string>{cp("Армения"), cp("Беларусь"), cp("Казахстан"), cp("Россия")}),
                  column(c.id, 1, label));
        a.close(ctx());
        EXPECT_EQ(keyState(c.id), std::make_pair(false, uint32_t(4)));
        EXPECT_EQ(verifyFile(layout(c.id).diskName), std::vector<std::string>{});
        // Opened again: nothing more to say.
        sink_.shown.clear();
        a.open(ctx());
        EXPECT_EQ(Level::Benign, a.use(ctx()));
        EXPECT_TRUE(sink_.shown.empty());
        a.close(ctx());
    }
}

TEST_F(DamagedKeyTest, RebuildThatFailsIsFatalMessage26AndKeepsTheRecords) {
    st::FaultFileSystem fs;
    use(fs);
    const std::vector<std::string> texts = {cp("Высшее"), cp("Среднее")};
    fill(FileId::Obraz, texts);
    damage(FileId::Obraz, loseCounterAndEntries);
    // From now on the disk takes no write.
    st::FaultFileSystem::Fault full;
    full.at = fs.operationCount() + 1;
    full.anyKind = false;
    full.kind = st::FaultFileSystem::Op::Write;
    full.error = ENOSPC;
    full.persistent = true;
    fs.addFault(full);

    FileAccess& a = access(FileId::Obraz);
    a.open(ctx());
    EXPECT_EQ(Level::Fatal, a.use(ctx()));
    EXPECT_FALSE(a.isOpen(ctx()));
    ASSERT_EQ((std::vector<int>{27, 26}), sink_.numbers());
    EXPECT_EQ(sink_.shown[1].caption, "Key was not built");
    EXPECT_NE(sink_.shown[1].text.find("repairing key for obraz"), std::string::npos) << sink_.shown[1].text;
    EXPECT_EQ((std::vector<int>{26}), fatals_);
    a.close(ctx());

    fs.clearFaults();
    EXPECT_EQ(storedTexts(FileId::Obraz), texts);
    EXPECT_TRUE(keyState(FileId::Obraz).first);  // still to be rebuilt at the next start
}

}  // namespace
