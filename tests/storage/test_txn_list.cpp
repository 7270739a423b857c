// The transaction list, the multi-file commit and the recovery check, over
// in-memory data files and control files that record what was done to them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "storage/errors.h"
#include "storage/txn.h"

using namespace norvala::storage;

namespace {

// Data files and control files append to one shared vector, so a test can compare the exact
// interleaving of prepares, control file commits and finishes.
struct Log {
    std::vector<std::string> events;
};

// Commit steps go to the log, while joining, discarding and marker storage show only in the public
// fields. A test can therefore demand an empty log and still see through the counters that changes
// were dropped.
class FakeFile : public TxnFile {
public:
    FakeFile(std::string path, Log& log) : path_(std::move(path)), log_(log) {}
    const std::string& txnPath() const override { return path_; }
    void setInTransaction(bool on) override { inTxn = on; }
    int beginTxnWriting() override { writing = true; return 0; }
    bool hasChanges() const override { return changes; }
    int commitAlone() override { log_.events.push_back("alone " + path_); changes = false; committed++; return 0; }
    // Not logged. The marker is kept so a test can decode it and learn which transaction number
    // and control file name the list chose.
    int putPendingMarker(const Bytes& p) override { marker = p; return 0; }
    // The event is logged before the simulated failure, so a failing prepare still appears in the
    // sequence although isPrepared stays false.
    int prepareCommit() override {
        log_.events.push_back("prepare " + path_);
        if (failPrepare) return EIO;
        isPrepared = true;
        return 0;
    }
    int finishCommit() override { log_.events.push_back("finish " + path_); isPrepared = false; changes = false; committed++; return 0; }
    // Undoes only the prepared state and leaves changes set. Dropping the changes is the separate
    // job of discardChanges, so a test that finds changes false after a failed commit knows both
    // steps ran.
    int abandonPrepared() override { log_.events.push_back("abandon " + path_); isPrepared = false; return 0; }
    void discardChanges() override { changes = false; writing = false; discarded++; }

    bool inTxn = false, writing = false, changes = false, isPrepared = false, failPrepare = false;
    int committed = 0, discarded = 0;
    Bytes marker;

private:
    std::string path_;
    Log& log_;
};

// Control files as maps of number to payload, named by path.
struct ControlStore {
    // Holds committed contents only. A path with an empty map is an existing control file without
    // numbers, which the recovery check treats differently from a path that is absent.
    std::map<std::string, std::map<uint32_t, Bytes>> files;
    std::set<std::string> unopenable;
    // Records each attempt, including the ones that fail, so an empty vector proves that no
    // control file was touched.
    std::vector<std::string> opened;
    Log* log = nullptr;

    // The returned function and the control files it makes refer back to this store, so the store
    // must outlive them.
    ControlFileOpener opener() {
        return [this](const std::string& path, bool readOnly, int* error) -> std::unique_ptr<ControlFile> {
            opened.push_back(path);
            // A read-only open of an absent path fails, whereas a writable open creates the file.
            // The recovery check depends on this to tell a missing control file from an empty one.
            if (unopenable.count(path) || (readOnly && !files.count(path))) {
                *error = err::FileNotFound;
                return nullptr;
            }
            return std::make_unique<Cf>(*this, path);
        };
    }
    struct Cf : ControlFile {
        // Works on a copy of the committed map, and operator[] creates the entry for a new path.
        // The initializer of pending_ reads p_, not the moved-from p, so p_ has to stay declared
        // before pending_.
        Cf(ControlStore& s, std::string p) : s_(s), p_(std::move(p)), pending_(s.files[p_]) {}
        // Sees this handle's own uncommitted inserts and erases. The payload is left untouched
        // when the number is absent.
        int lookup(uint32_t n, bool* found, Bytes* payload) override {
            auto it = pending_.find(n);
            *found = it != pending_.end();
            if (*found) *payload = it->second;
            return 0;
        }
        int insert(uint32_t n, const Bytes& payload) override { pending_[n] = payload; return 0; }
        int erase(uint32_t n) override { pending_.erase(n); return 0; }
        int commit() override {
            // The logged count is the number of entries after the commit: with one transaction in
            // an otherwise empty file, 1 means its number was written and 0 means it was erased.
            if (s_.log) s_.log->events.push_back("tcf " + p_ + " " + std::to_string(pending_.size()));
            // Replaces the whole map, so of two handles open on the same path the later commit
            // would win.
            s_.files[p_] = pending_;
            return 0;
        }
        ControlStore& s_;
        std::string p_;
        std::map<uint32_t, Bytes> pending_;
    };
};

class TxnListTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.log = &log;
        list.setControlFileOpener(store.opener());
        // The clock stands still unless a test changes it. The first transaction number is taken
        // from it, hence the 1000 in the expected markers.
        list.setClock([this] { return clock; });
    }
    FakeFile& file(const std::string& path) {
        // Each file is allocated separately, so references handed out earlier stay valid when the
        // vector grows.
        files.push_back(std::make_unique<FakeFile>(path, log));
        return *files.back();
    }
    // Declared first and so destroyed last, because the store and the fake files point to it.
    Log log;
    ControlStore store;
    TransactionList list;
    uint32_t clock = 1000;
    std::vector<std::unique_ptr<FakeFile>> files;
};

}  // namespace

TEST_F(TxnListTest, AFileLostToAnInternalErrorTakesTheWholeTransactionWithIt) {
    FakeFile& a = file("d/A.QBF");
    FakeFile& b = file("d/B.QBF");
    list.join(a);
    list.join(b);
    a.changes = b.changes = true;
    list.abandon(a);
    // Nothing of either file is kept, nothing is written, and the COMMIT
    // that follows says the transaction failed.
    EXPECT_FALSE(list.active());
    EXPECT_EQ(a.discarded, 1);
    EXPECT_EQ(b.discarded, 1);
    EXPECT_FALSE(a.inTxn || b.inTxn);
    // The loss is remembered past the end of the transaction and reported by one COMMIT, which
    // clears it.
    EXPECT_EQ(list.commit(), err::FileSystemError);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(a.committed + b.committed, 0);
    // Only once: a later COMMIT, and the next transaction, are as usual.
    EXPECT_EQ(list.commit(), 0);
    list.join(b);
    b.changes = true;
    list.abandon(a);  // no longer in the transaction: nothing happens
    EXPECT_TRUE(list.active());
    EXPECT_EQ(list.commit(), 0);
    EXPECT_EQ(b.committed, 1);
    // A ROLLBACK after the loss ends it too, and the next LOGOUT starts afresh.
    list.join(a);
    list.abandon(a);
    // The rollback uses up the remembered loss. Without that, the commit below would return
    // FileSystemError for a transaction that had nothing wrong with it.
    list.rollback();
    list.join(b);
    EXPECT_EQ(list.commit(), 0);
}

TEST(TxnNames, DefaultControlFileAndMarker) {
    EXPECT_EQ(defaultControlFileName("A.QBF"), "quillbay.tcf");
    EXPECT_EQ(defaultControlFileName("data/A.QBF"), "data/quillbay.tcf");
    EXPECT_EQ(defaultControlFileName("C:\\dat\\A.QBF"), "C:\\dat\\quillbay.tcf");
    Bytes m = encodePendingMarker(0x01020304, "x.tcf");
    // Four bytes of number, lowest byte first, then five characters of name and a terminating
    // zero: 10 bytes. The explicit length keeps that zero in the expected value.
    EXPECT_EQ(m, Bytes("\x04\x03\x02\x01x.tcf\0", 10));
    uint32_t n = 0;
    std::string name;
    ASSERT_TRUE(decodePendingMarker(m, &n, &name));
    EXPECT_EQ(n, 0x01020304u);
    EXPECT_EQ(name, "x.tcf");
    EXPECT_FALSE(decodePendingMarker(Bytes("\x01\x02\x03\x04x", 5), &n, &name));  // no terminator
    EXPECT_FALSE(decodePendingMarker(Bytes("\x01\x02", 2), &n, &name));
}

TEST_F(TxnListTest, JoinListsFilesOnceAndControlFilesWithoutCase) {
    FakeFile& a = file("d1/A.QBF");
    FakeFile& b = file("D1/B.QBF");
    FakeFile& c = file("d2/C.QBF");
    EXPECT_EQ(list.join(a), 0);
    EXPECT_EQ(list.join(b), 0);
    EXPECT_EQ(list.join(a), 0);
    EXPECT_EQ(list.join(c), 0);
    // Files are listed newest first, which is why the commit tests expect the last joined file to
    // be prepared and finished first. Control files keep join order and the spelling of the first
    // join, so D1 adds no entry beside d1.
    EXPECT_EQ(list.files(), (std::vector<TxnFile*>{&c, &b, &a}));
    EXPECT_EQ(list.controlFiles(), (std::vector<std::string>{"d1/quillbay.tcf", "d2/quillbay.tcf"}));
    EXPECT_TRUE(a.inTxn && a.writing);
    list.rollback();
    EXPECT_FALSE(a.inTxn);
    EXPECT_FALSE(list.active());
    EXPECT_TRUE(list.controlFiles().empty());
}

TEST_F(TxnListTest, HundredControlFilesAreTheLimit) {
    // Each directory brings its own default control file, so the joins for d0 to d99 fill the list
    // exactly.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(list.join(file("d" + std::to_string(i) + "/T.QBF")), 0);
    EXPECT_EQ(list.join(file("d100/T.QBF")), ierr::TooManyControlFiles);
    // Even a file whose control file is listed already cannot join.
    EXPECT_EQ(list.join(file("d5/U.QBF")), ierr::TooManyControlFiles);
    list.rollback();
}

TEST_F(TxnListTest, CommitOfOneChangedFileUsesNoControlFile) {
    FakeFile& a = file("d/A.QBF");
    FakeFile& b = file("d/B.QBF");
    list.join(a);
    list.join(b);
    a.changes = true;
    EXPECT_EQ(list.commit(), 0);
    // Two files joined but only one has changes, so it commits by itself, and the unchanged file
    // gets no call that writes.
    EXPECT_EQ(log.events, (std::vector<std::string>{"alone d/A.QBF"}));
    EXPECT_TRUE(store.opened.empty());
    EXPECT_FALSE(a.inTxn || b.inTxn);
    // Nothing changed: nothing written.
    list.join(a);
    EXPECT_EQ(list.commit(), 0);
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(TxnListTest, MultiFileCommitInOneDirectory) {
    FakeFile& a = file("d/A.QBF");
    FakeFile& b = file("d/B.QBF");
    list.join(a);
    list.join(b);
    a.changes = b.changes = true;
    EXPECT_EQ(list.commit(), 0);
    // The number must be in the control file before any file is prepared, and it is erased only
    // once all are. That erase is the commit point: before it a prepared file rolls back, after it
    // the file rolls forward, even if no finish has run.
    EXPECT_EQ(log.events, (std::vector<std::string>{"tcf d/quillbay.tcf 1", "prepare d/B.QBF", "prepare d/A.QBF",
                                                    "tcf d/quillbay.tcf 0", "finish d/B.QBF", "finish d/A.QBF"}));
    // The sentinel takes the place of a path and means the default control file in the data file's
    // own directory.
    EXPECT_EQ(a.marker, encodePendingMarker(1000, kControlFileSentinel));
    EXPECT_EQ(b.marker, a.marker);
    EXPECT_TRUE(store.files["d/quillbay.tcf"].empty());
}

TEST_F(TxnListTest, TwoDirectoriesUseTwoControlFilesThePrimaryErasedFirst) {
    FakeFile& a = file("d1/A.QBF");
    FakeFile& b = file("d2/B.QBF");
    list.join(a);
    list.join(b);
    a.changes = b.changes = true;
    EXPECT_EQ(list.commit(), 0);
    // The first joined file's directory supplies the primary. If power fails between the two
    // erases, d2 still lists the number, but its entry defers to d1, where the number is gone, so
    // both files roll forward.
    EXPECT_EQ(log.events, (std::vector<std::string>{"tcf d1/quillbay.tcf 1", "tcf d2/quillbay.tcf 1", "prepare d2/B.QBF",
                                                    "prepare d1/A.QBF", "tcf d1/quillbay.tcf 0", "tcf d2/quillbay.tcf 0",
                                                    "finish d2/B.QBF", "finish d1/A.QBF"}));
}

TEST_F(TxnListTest, ExplicitControlFileIsStoredInTheMarker) {
    EXPECT_EQ(list.setExplicitControlFile("tx/all.tcf"), "");
    FakeFile& a = file("d1/A.QBF");
    FakeFile& b = file("d2/B.QBF");
    list.join(a);
    list.join(b);
    // An explicit control file replaces the per-directory ones, so joins from two directories add
    // nothing to this list.
    EXPECT_TRUE(list.controlFiles().empty());
    a.changes = b.changes = true;
    EXPECT_EQ(list.commit(), 0);
    EXPECT_EQ(a.marker, encodePendingMarker(1000, "tx/all.tcf"));
    // One open serves both the insert and the later erase.
    EXPECT_EQ(store.opened, (std::vector<std::string>{"tx/all.tcf"}));
    // The setter returns the previous name, and an empty name goes back to the default control
    // files.
    EXPECT_EQ(list.setExplicitControlFile(""), "tx/all.tcf");
}

TEST_F(TxnListTest, NumbersInUseAreSkippedAndNeverRepeat) {
    store.files["d/quillbay.tcf"][1000] = "";  // another process's transaction in flight
    store.files["d/quillbay.tcf"][1001] = "";
    for (int round = 0; round < 2; ++round) {
        FakeFile& a = file("d/A.QBF");
        FakeFile& b = file("d/B.QBF");
        list.join(a);
        list.join(b);
        a.changes = b.changes = true;
        ASSERT_EQ(list.commit(), 0);
        uint32_t n = 0;
        std::string name;
        ASSERT_TRUE(decodePendingMarker(a.marker, &n, &name));
        // The first round skips 1000 and 1001 and takes 1002. By the second round 1002 has been
        // erased from the control file and the clock has not moved, so only the list's own memory
        // of the last number leads to 1003.
        EXPECT_EQ(n, 1002u + round);  // the same second: a different number
    }
    EXPECT_EQ(store.files["d/quillbay.tcf"].size(), 2u);  // only the foreign numbers remain
}

TEST_F(TxnListTest, FailedPrepareUndoesTheOthersAndDiscardsEverything) {
    FakeFile& a = file("d1/A.QBF");
    FakeFile& b = file("d1/B.QBF");
    FakeFile& c = file("d2/C.QBF");
    list.join(a);
    list.join(b);
    list.join(c);
    a.changes = b.changes = c.changes = true;
    b.failPrepare = true;
    EXPECT_EQ(list.commit(), EIO);
    // Preparation runs C, B, A and stops at B, so only C has something to abandon and A is never
    // reached. The abandon comes before the erases because a prepared file whose number is gone
    // would be taken as committed.
    EXPECT_EQ(log.events, (std::vector<std::string>{"tcf d1/quillbay.tcf 1", "tcf d2/quillbay.tcf 1", "prepare d2/C.QBF",
                                                    "prepare d1/B.QBF", "abandon d2/C.QBF", "tcf d1/quillbay.tcf 0",
                                                    "tcf d2/quillbay.tcf 0"}));
    for (FakeFile* f : {&a, &b, &c}) {
        EXPECT_FALSE(f->changes);
        EXPECT_FALSE(f->inTxn);
        EXPECT_EQ(f->committed, 0);
    }
}

TEST_F(TxnListTest, ControlFileThatCannotBeOpenedEndsTheCommit) {
    store.unopenable.insert("d2/quillbay.tcf");
    FakeFile& a = file("d1/A.QBF");
    FakeFile& b = file("d2/B.QBF");
    list.join(a);
    list.join(b);
    a.changes = b.changes = true;
    EXPECT_EQ(list.commit(), err::FileNotFound);
    EXPECT_EQ(a.committed + b.committed, 0);
    // The number must not stay behind in d1. An absent path also passes, since operator[] then
    // yields an empty map.
    EXPECT_TRUE(store.files["d1/quillbay.tcf"].empty());
}

namespace {

// The check's verdict as text: "forward", "back" or "error N".
std::string decision(const std::string& path, const Bytes* marker, const ControlFileOpener& open, int wait = -1) {
    bool forward = false;
    int e = txnCheckRecovery(path, marker, open, &forward, wait);
    // An error is reported before the direction is looked at, so a failed check can never pass for
    // a rollback.
    if (e) return "error " + std::to_string(e);
    return forward ? "forward" : "back";
}

}  // namespace

TEST(TxnCheck, RollsAsTheControlFilesSay) {
    ControlStore store;
    auto open = store.opener();
    const Bytes marker = encodePendingMarker(7, kControlFileSentinel);
    EXPECT_EQ(decision("d/A.QBF", nullptr, open), "forward");  // no marker: a single-file commit
    EXPECT_EQ(decision("d/A.QBF", &marker, open), "back");     // control file missing
    // The bare operator[] creates an existing control file with no numbers in it.
    store.files["d/quillbay.tcf"];
    EXPECT_EQ(decision("d/A.QBF", &marker, open), "forward");  // number gone: committed
    store.files["d/quillbay.tcf"][7] = "";
    EXPECT_EQ(decision("d/A.QBF", &marker, open), "back");  // still in flight
    const Bytes named = encodePendingMarker(7, "x/other.tcf");
    store.files["x/other.tcf"];
    // The default control file in d still holds 7 at this point, so a forward verdict proves that
    // the name in the marker was followed instead.
    EXPECT_EQ(decision("d/A.QBF", &named, open), "forward");
    // Two bytes are too short for the number, and a marker that cannot be decoded rolls back.
    const Bytes damaged("\x07\x00", 2);
    EXPECT_EQ(decision("d/A.QBF", &damaged, open), "back");
}

TEST(TxnCheck, SecondaryControlFileDefersToThePrimary) {
    ControlStore store;
    auto open = store.opener();
    const Bytes marker = encodePendingMarker(9, kControlFileSentinel);
    // The payload names the primary: 15 characters and the terminating zero. An empty payload, as
    // in d1, means the entry answers for itself.
    store.files["d2/quillbay.tcf"][9] = Bytes("d1/quillbay.tcf\0", 16);
    store.files["d1/quillbay.tcf"][9] = "";
    EXPECT_EQ(decision("d2/B.QBF", &marker, open), "back");
    // Only the primary's number goes. The entry in d2 stays, as after a power loss between the two
    // erases.
    store.files["d1/quillbay.tcf"].erase(9);  // the global commit point passed
    EXPECT_EQ(decision("d2/B.QBF", &marker, open), "forward");
    store.files.erase("d1/quillbay.tcf");  // primary gone: roll back
    EXPECT_EQ(decision("d2/B.QBF", &marker, open), "back");
}

TEST(TxnCheck, AControlFileThatCannotAnswerDecidesNothing) {
    // The control file of a committed transaction (its number gone) answers
    // with errors first: a sharing conflict is waited out as the lock wait
    // allows, any other error is handed back without a verdict.
    const Bytes marker = encodePendingMarker(7, kControlFileSentinel);
    struct Case {
        const char* what;
        std::vector<int> errors;  // the answers of the first opens
        int wait;
        std::string verdict;
        // Expected number of open attempts, with 0 meaning not checked because the count depends
        // on timing.
        size_t opens;
    };
    // In the first case opens 1 to 3 fail with 5 and the fourth reaches the store, where number 7
    // is absent, so the verdict is forward. The second case lists so many errors that the wait of
    // 30 runs out before they do.
    const Case cases[] = {
        {"held by another process for a while", {5, 5, 5}, -1, "forward", 4},
        {"held longer than the wait allows", std::vector<int>(100000, 5), 30, "error 5", 0},
        {"held, no wait", {5}, 0, "error 5", 1},
        {"a read error", {ierr::ReadFailed}, -1, "error " + std::to_string(ierr::ReadFailed), 1},
        {"an invalid control file", {err::InvalidDataFile}, -1, "error 36", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlStore store;
        store.files["d/quillbay.tcf"];
        std::vector<int> errors = c.errors;
        size_t opens = 0;
        ControlFileOpener inner = store.opener();
        ControlFileOpener open = [&](const std::string& path, bool readOnly, int* error) -> std::unique_ptr<ControlFile> {
            ++opens;
            // The counter is already raised, so open 1 takes errors[0]. Once the list is used up,
            // calls go through to the store.
            if (opens <= errors.size()) {
                *error = errors[opens - 1];
                return nullptr;
            }
            return inner(path, readOnly, error);
        };
        EXPECT_EQ(decision("d/A.QBF", &marker, open, c.wait), c.verdict);
        if (c.opens) {
            EXPECT_EQ(opens, c.opens);
        }
    }
}
