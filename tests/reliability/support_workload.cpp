/*
 * Generates a repeatable workload over four tables, runs it through the driver and checks what the
 * files then hold. script() draws units against a model of the live records, runUnit() carries one
 * out with freshly opened file objects, and readWorld() reads every table back by file order and
 * by each key. verifyFiles(), recoverFiles() and anyPendingCommit() work below the driver on the
 * files themselves, and WriteOrderChecker watches the writes as they happen. The owner string is
 * shared by all of these, so it has to be set before the tables are created and stay the same
 * while they are in use.
 */
#include "support_workload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "storage/cipher.h"
#include "storage/definition.h"
#include "storage/errors.h"
#include "storage/file_header.h"
#include "storage/memo.h"
#include "storage/physical_file.h"
#include "storage/verify.h"
#include "tests/support/table_def.h"

namespace reliability {

namespace {

// Both arrays are indexed by table number and must stay in step. ACC and LEDGER lie in different
// directories, so a transfer writes to files in two directories within one transaction.
const char* const kTableFiles[kTables] = {"d1/ACC.QBF", "d2/LEDGER.QBF", "d1/PARENT.QBF", "d1/CHILD.QBF"};
const char* const kPrefixes[kTables] = {"ACC", "LED", "PAR", "CHI"};

using norvala::testing::field;


// The offsets 0, 4 and 24 are repeated by hand in numOf, setName, amountOf and setAmount; a change
// here must be made there too.
TableDef layoutFor(int t) {
    const std::string p = kPrefixes[t];
    TableDef d;
    d.recordSize = kRecordSize;
    d.fields = {field(FieldType::Long, 0, 4, p + ":NUM"), field(FieldType::String, 4, 20, p + ":NAME"),
                field(FieldType::Long, 24, 4, p + ":AMOUNT")};
    MemoDef note;
    note.label = p + ":NOTE";
    note.size = 3000;
    d.memos = {note};
    KeyDef num;
    num.label = p + ":NUM_KEY";
    num.attributes = key_attr::Primary;
    num.components = {{0, false}};
    KeyDef name;
    name.label = p + ":NAME_KEY";
    name.attributes = key_attr::Dup | key_attr::NoCase;
    name.components = {{1, false}};
    KeyDef amount;
    amount.label = p + ":AMOUNT_KEY";
    amount.attributes = key_attr::Dup;
    amount.components = {{2, false}};
    // Key numbers follow this order, counted from 1, and readWorld walks them as 1 to 3.
    // Reordering the list would change what each number means.
    d.keys = {num, name, amount};
    completeDeclaredLayout(d);
    return d;
}

constexpr uint32_t kShared = access_mode::ReadWrite | access_mode::DenyNone;

// Copied with memcpy because the record is a plain byte buffer, which gives no promise of
// alignment for an int32_t.
int32_t numOf(const FileObject& f) {
    int32_t v = 0;
    std::memcpy(&v, f.record.data(), 4);
    return v;
}
int32_t amountOf(const FileObject& f) {
    int32_t v = 0;
    std::memcpy(&v, f.record.data() + 24, 4);
    return v;
}
void setAmount(FileObject& f, int32_t v) { std::memcpy(f.record.data() + 24, &v, 4); }
// Pads with blanks and cuts at 20 bytes. Names from script() have 3 to 17 letters, so the
// one-letter suffix a long batch adds still fits.
void setName(FileObject& f, const std::string& name) {
    std::memset(f.record.data() + 4, ' ', 20);
    std::memcpy(f.record.data() + 4, name.data(), std::min<size_t>(20, name.size()));
}
void setRecord(FileObject& f, int32_t num, const std::string& name, int32_t amount) {
    // Sizes and clears the buffer first; the copies that follow write into it without checking its
    // length.
    f.record.assign(kRecordSize, 0);
    std::memcpy(f.record.data(), &num, 4);
    setName(f, name);
    setAmount(f, amount);
}

// The text depends only on num and len, so any run can reproduce it. Each 120 characters start
// with 40 dashes, then come letters: for num 1 and i 40, (280 + 1) % 26 is 21, a 'v'. It holds no
// blanks, so trimmed() can never cut real text.
std::string memoText(int32_t num, size_t len) {
    std::string s(len, ' ');
    for (size_t i = 0; i < len; ++i) s[i] = (i / 40) % 3 == 0 ? '-' : char('a' + (i * 7 + size_t(num)) % 26);
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Calls the driver and keeps the first error of the unit.
struct Caller {
    int first = 0;
    int32_t operator()(int code, FileObject& f, const CallArgs& a = {}) {
        int32_t r = driverCall(code, f, a);
        // Later errors, often mere consequences, do not replace the first, and a later success
        // does not clear it.
        if (f.error() != 0 && first == 0) first = f.error();
        return r;
    }
};

CallArgs keyArg(int k) {
    CallArgs a;
    a.key = k;
    return a;
}
CallArgs valueArg(int64_t v) {
    CallArgs a;
    a.value = v;
    return a;
}

}  // namespace

std::string tableFile(const std::string& root, int t) { return root + "/" + kTableFiles[t]; }

TableDef layout() { return layoutFor(Acc); }

namespace {
// A function-local static is built on first use, so it is ready even for a caller that runs during
// static initialisation.
std::string& ownerString() {
    static std::string owner;
    return owner;
}
bool isControlFile(const std::string& name) { return name.find(".tcf") != std::string::npos; }
// The owner string a file of the workload is opened with: the data files
// take the workload's, the control files (the engine's own) none.
std::string ownerOf(const std::string& name) { return isControlFile(name) ? std::string() : ownerString(); }
// The header at the start of a file's bytes, deciphered when the file has
// an owner string; false when there are fewer than 512 bytes.
bool headerOf(const std::string& name, const Bytes& bytes, FileHeader* out) {
    if (bytes.size() < kHeaderSize) return false;
    uint8_t buf[kHeaderSize];
    // The caller's bytes are const, so the header is copied out and deciphered in the copy.
    std::memcpy(buf, bytes.data(), kHeaderSize);
    const std::string owner = ownerOf(name);
    if (!owner.empty()) BlockCipher(owner).decipherBuffer(buf, kHeaderSize);
    *out = FileHeader::decode(buf);
    return true;
}
}  // namespace

void setWorkloadOwner(const std::string& owner) { ownerString() = owner; }
const std::string& workloadOwner() { return ownerString(); }

std::unique_ptr<FileObject> fileObject(const std::string& root, int t) {
    auto f = std::make_unique<FileObject>();
    f->name = tableFile(root, t);
    f->attributes = file_attr::Create | file_attr::Oem;
    f->layout = layoutFor(t);
    if (!ownerString().empty()) {
        f->owner = ownerString();
        f->attributes |= file_attr::Encrypt;
    }
    return f;
}

size_t World::records() const {
    size_t n = 0;
    for (const auto& t : tables) n += t.size();
    return n;
}

// The names are indexed by kind, so they must follow the order of the enum in Unit. A transfer of
// 12 from 3 to 7 reads "transfer ACC 3 -> 7 of 12".
std::string Unit::describe() const {
    static const char* const names[] = {"ADD", "PUT", "DELETE", "transfer", "cascade", "batch", "BUILD"};
    std::string s = std::string(names[kind]) + " " + kPrefixes[table] + " " + std::to_string(num);
    if (kind == Transfer) s += " -> " + std::to_string(num2) + " of " + std::to_string(amount);
    if (kind == Batch) s += " +" + std::to_string(batch.size());
    if (kind == Batch && groups) s += " in " + std::to_string(groups) + " groups";
    return s;
}

// Touches no files: live and children model what the tables would hold if every unit succeeded, so
// a unit names only records that exist by then. n only ends the loop, so a shorter script is the
// beginning of a longer one with the same seed.
std::vector<Unit> script(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Unit> out;
    std::vector<int32_t> live[kTables];
    std::map<int32_t, std::vector<int32_t>> children;  // parent NUM -> child NUMs
    int32_t next[kTables] = {1, 1, 1, 1};
    // The list must not be empty, as the remainder by zero is undefined; callers test for that
    // first.
    auto pick = [&](std::vector<int32_t>& v) { return v[rng() % v.size()]; };
    auto name = [&]() {
        std::string s;
        const size_t len = 3 + rng() % 15;
        for (size_t i = 0; i < len; ++i) s += char((rng() % 2 ? 'A' : 'a') + rng() % 26);
        return s;
    };
    // About three memos in ten are empty, five have up to 199 characters and two have 500 to 2999,
    // which stays under the declared memo size of 3000.
    auto memoLen = [&]() -> size_t {
        const int r = int(rng() % 10);
        return r < 3 ? 0 : r < 8 ? rng() % 200 : 500 + rng() % 2500;
    };
    // x has to be in the list: erasing at end() is undefined. That is why live and children must
    // be kept in step everywhere below.
    auto erase = [](std::vector<int32_t>& v, int32_t x) { v.erase(std::find(v.begin(), v.end(), x)); };
    size_t forcedAt = SIZE_MAX;
    while (int(out.size()) < n) {
        Unit u;
        int r = int(rng() % 100);
        const bool warm = out.size() < 12;
        // Every stretch of twenty units holds a BUILD, a cascade and a batch
        // (when the tables allow it: a unit that cannot apply is drawn anew).
        if (out.size() != forcedAt) {
            // A kind is forced only once per position. If that unit cannot apply, the next draw at
            // the same position keeps its random r; forcing it again would loop forever.
            forcedAt = out.size();
            if (out.size() % 20 == 15) r = 96;
            if (out.size() % 20 == 17) r = 80;
            if (out.size() % 20 == 19) r = 90;
        }
        if (warm || r < 30) {
            u.kind = Unit::Add;
            // The first twelve units are ADDs that go round the tables in turn, three records
            // each, so later kinds have something to work on.
            u.table = warm ? int(out.size() % kTables) : int(rng() % kTables);
            // A child needs a parent to point to, and pick() needs a list that is not empty.
            if (u.table == Child && live[Parent].empty()) u.table = Parent;
            // The counter only rises, so a NUM is never used again, even after its record was
            // deleted.
            u.num = next[u.table]++;
            u.name = name();
            u.memoLength = memoLen();
            // In CHILD the AMOUNT field holds the parent's NUM; the cascade finds the children by
            // it through the AMOUNT key.
            u.amount = u.table == Child ? pick(live[Parent]) : int32_t(rng() % 1000);
            live[u.table].push_back(u.num);
            if (u.table == Child) children[u.amount].push_back(u.num);
        } else if (r < 50) {
            u.kind = Unit::Put;
            u.table = int(rng() % kTables);
            if (live[u.table].empty()) continue;
            u.num = pick(live[u.table]);
            u.name = name();
            u.memoLength = memoLen();
            // A child keeps its parent; the others take a new amount.
            u.amount = int32_t(rng() % 1000);
            if (u.table == Child) {
                for (const auto& [p, kids] : children)
                    if (std::find(kids.begin(), kids.end(), u.num) != kids.end()) u.amount = p;
            }
        } else if (r < 58) {
            u.kind = Unit::Delete;
            u.table = rng() % 2 ? Acc : Child;
            // At least two records stay behind. Parents are never chosen here, since only a
            // cascade may remove one together with its children.
            if (live[u.table].size() < 3) continue;
            u.num = pick(live[u.table]);
            erase(live[u.table], u.num);
            // The child must also leave its parent's list, or a later cascade would try to erase
            // it from live[Child] a second time.
            if (u.table == Child)
                for (auto& [p, kids] : children)
                    if (std::find(kids.begin(), kids.end(), u.num) != kids.end()) erase(kids, u.num);
        } else if (r < 78) {
            u.kind = Unit::Transfer;
            if (live[Acc].empty() || live[Ledger].empty()) continue;
            u.table = Acc;
            u.num = pick(live[Acc]);
            u.num2 = pick(live[Ledger]);
            u.amount = int32_t(rng() % 50) + 1;
        } else if (r < 86) {
            u.kind = Unit::Cascade;
            u.table = Parent;
            if (live[Parent].size() < 2) continue;
            u.num = pick(live[Parent]);
            erase(live[Parent], u.num);
            // For a parent without children this lookup adds an empty entry, which the erase below
            // takes away again.
            for (int32_t c : children[u.num]) erase(live[Child], c);
            children.erase(u.num);
        } else if (r < 95) {
            u.kind = Unit::Batch;
            u.table = rng() % 2 ? Acc : Ledger;
            // The batch of every second stretch is a long one: an import of
            // forty records or more in one transaction.
            const bool bulk = out.size() % 40 == 19;
            // Groups of 5 to 9 over 40 to 69 records give long runs of equal AMOUNTs. A nonzero
            // value also marks the long batch for runUnit().
            if (bulk) u.groups = 5 + int(rng() % 5);
            const int k = bulk ? 40 + int(rng() % 30) : 2 + int(rng() % 6);
            for (int i = 0; i < k; ++i) {
                u.batch.push_back(next[u.table]);
                live[u.table].push_back(next[u.table]++);
            }
            u.name = name();
            u.memoLength = bulk ? rng() % 120 : memoLen();
        } else {
            u.kind = Unit::Build;
            u.table = int(rng() % kTables);
            if (live[u.table].empty()) continue;
        }
        out.push_back(u);
    }
    return out;
}

// Stops at the first error and returns it, leaving the tables already made in place.
int createTables(const std::string& root) {
    for (int t = 0; t < kTables; ++t) {
        auto f = fileObject(root, t);
        driverCall(op::CREATE, *f);
        if (f->error()) return f->error();
        driverCall(op::CLOSE, *f);
        if (f->error()) return f->error();
    }
    return 0;
}

// acknowledged tells whether the unit's last changing call (ADD, PUT, DELETE, COMMIT or BUILD)
// reported success, and is set before the CLOSE. error is the first error of any recorded call, so
// a unit can be acknowledged and still carry an error from its CLOSE.
UnitResult runUnit(const std::string& root, const Unit& u) {
    UnitResult res;
    Caller call;
    auto open = [&](int t) {
        auto f = fileObject(root, t);
        call(op::OPEN, *f, valueArg(kShared));
        return f;
    };
    auto get = [&](FileObject& f, int32_t num) {
        // The key lookup takes its value from the record, so NUM is put there first; everything
        // else in the record is wiped.
        setRecord(f, num, "", 0);
        call(op::GETfilekey, f, keyArg(kNumKey));
        return f.error() == 0;
    };
    switch (u.kind) {
    case Unit::Add: {
        auto f = open(u.table);
        if (call.first) break;
        setRecord(*f, u.num, u.name, u.amount);
        f->memos()->setMemo(0, memoText(u.num, u.memoLength));
        call(op::ADD, *f);
        res.acknowledged = f->error() == 0;
        call(op::CLOSE, *f);
        break;
    }
    case Unit::Put: {
        auto f = open(u.table);
        if (call.first || !get(*f, u.num)) break;
        setName(*f, u.name);
        setAmount(*f, u.amount);
        // num + 1 makes the new text differ from the ADD's even at equal length, once it runs past
        // the leading dashes: for record 5, character 40 changes from 'z' to 'a'.
        f->memos()->setMemo(0, memoText(u.num + 1, u.memoLength));
        call(op::PUT, *f);
        res.acknowledged = f->error() == 0;
        call(op::CLOSE, *f);
        break;
    }
    case Unit::Delete: {
        auto f = open(u.table);
        if (call.first || !get(*f, u.num)) break;
        call(op::DELETE, *f);
        res.acknowledged = f->error() == 0;
        call(op::CLOSE, *f);
        break;
    }
    case Unit::Transfer: {
        auto a = open(Acc);
        auto b = open(Ledger);
        if (call.first) break;
        // Both tables join the transaction before the first change; an error in either LOGOUT
        // leads to the ROLLBACK below.
        call(op::LOGOUT, *a);
        call(op::LOGOUT, *b);
        bool ok = call.first == 0 && get(*a, u.num);
        if (ok) {
            setAmount(*a, amountOf(*a) - u.amount);
            call(op::PUT, *a);
            ok = a->error() == 0 && get(*b, u.num2);
        }
        if (ok) {
            setAmount(*b, amountOf(*b) + u.amount);
            call(op::PUT, *b);
            ok = b->error() == 0;
        }
        if (ok) {
            call(op::COMMIT, *a);
            res.acknowledged = a->error() == 0;
        } else {
            // Called past the Caller, so the unit reports the error that caused the rollback and
            // not one of the rollback itself.
            driverCall(op::ROLLBACK, *a);
        }
        call(op::CLOSE, *a);
        call(op::CLOSE, *b);
        break;
    }
    case Unit::Cascade: {
        auto p = open(Parent);
        auto c = open(Child);
        if (call.first) break;
        call(op::LOGOUT, *p);
        call(op::LOGOUT, *c);
        bool ok = call.first == 0;
        if (ok) {
            // Positions the AMOUNT key at the parent's NUM; the NEXT calls then deliver its
            // children one after another.
            setRecord(*c, 0, "", u.num);
            call(op::SETkeykey, *c, keyArg(kAmountKey));
            for (int guard = 0; ok && guard < 100000; ++guard) {
                // Not made through call, because running out of records is the normal end here and
                // would otherwise count as the unit's error.
                driverCall(op::NEXT, *c);
                if (c->error() == err::RecordNotAvailable) break;
                if (c->error() || amountOf(*c) != u.num) {
                    // A child of another parent also ends the loop normally. A real error has to
                    // be recorded by hand, since the NEXT bypassed the Caller.
                    ok = c->error() == 0;
                    if (!ok && call.first == 0) call.first = c->error();
                    break;
                }
                call(op::DELETE, *c);
                ok = c->error() == 0;
            }
        }
        ok = ok && get(*p, u.num);
        if (ok) {
            call(op::DELETE, *p);
            ok = p->error() == 0;
        }
        if (ok) {
            call(op::COMMIT, *p);
            res.acknowledged = p->error() == 0;
        } else {
            driverCall(op::ROLLBACK, *p);
        }
        call(op::CLOSE, *p);
        call(op::CLOSE, *c);
        break;
    }
    case Unit::Batch: {
        auto f = open(u.table);
        if (call.first) break;
        call(op::LOGOUT, *f);
        bool ok = call.first == 0;
        for (size_t i = 0; ok && i < u.batch.size(); ++i) {
            // A short batch gives all records one NAME and the index as AMOUNT. In a long one both
            // repeat: with 5 groups, record 7 gets suffix 'b' and AMOUNT 2.
            if (u.groups == 0)
                setRecord(*f, u.batch[i], u.name, int32_t(i));
            else
                setRecord(*f, u.batch[i], u.name + char('a' + i % 3), int32_t(i % size_t(u.groups)));
            f->memos()->setMemo(0, memoText(u.batch[i], u.memoLength));
            call(op::ADD, *f);
            ok = f->error() == 0;
        }
        // A long batch changes its records again before the COMMIT: new
        // AMOUNTs in other groups, every second record another NAME.
        for (size_t i = 0; ok && u.groups && i < u.batch.size(); ++i) {
            ok = get(*f, u.batch[i]);
            if (!ok) break;
            if (i % 2) setName(*f, u.name + char('d' + i % 3));
            // Adding 1000 keeps the new AMOUNTs apart from the first ones: with 5 groups, record 7
            // moves from 2 to 1002, as (21 + 1) % 5 is 2, and its suffix becomes 'e'.
            setAmount(*f, 1000 + int32_t((i * 3 + 1) % size_t(u.groups)));
            call(op::PUT, *f);
            ok = f->error() == 0;
        }
        if (ok) {
            call(op::COMMIT, *f);
            res.acknowledged = f->error() == 0;
        } else {
            driverCall(op::ROLLBACK, *f);
        }
        call(op::CLOSE, *f);
        break;
    }
    case Unit::Build: {
        auto f = open(u.table);
        if (call.first) break;
        call(op::BUILDfile, *f);
        res.acknowledged = f->error() == 0;
        call(op::CLOSE, *f);
        break;
    }
    }
    res.error = call.first;
    return res;
}

// The pass in file order fills the table's state, and each key is then measured against it. On
// failure it stops at the first problem and out holds only what was read so far.
bool readWorld(const std::string& root, World& out, std::string* problem) {
    out = World{};
    auto fail = [&](int t, const std::string& what) {
        if (problem) *problem = std::string(kPrefixes[t]) + ": " + what;
        return false;
    };
    for (int t = 0; t < kTables; ++t) {
        auto f = fileObject(root, t);
        driverCall(op::OPEN, *f, valueArg(kShared));
        if (f->error()) return fail(t, "OPEN error " + std::to_string(f->error()) + " " + f->fileErrorCode());
        TableState& st = out.tables[t];
        driverCall(op::SETfile, *f);
        for (int guard = 0;; ++guard) {
            // The bound turns a record chain that runs in a circle into a reported problem instead
            // of a hang.
            if (guard > 200000) return fail(t, "endless record sequence");
            driverCall(op::NEXT, *f);
            if (f->error() == err::RecordNotAvailable) break;
            if (f->error()) return fail(t, "NEXT error " + std::to_string(f->error()) + " " + f->fileErrorCode());
            Record r{std::string(reinterpret_cast<const char*>(f->record.data()), kRecordSize),
                     trimmed(f->memos()->memo(0))};
            if (!st.emplace(numOf(*f), r).second) return fail(t, "two records of NUM " + std::to_string(numOf(*f)));
        }
        const int32_t count = driverCall(op::RECORDSfile, *f);
        // A negative count becomes a huge size_t and so fails the comparison as well.
        if (f->error() || size_t(count) != st.size())
            return fail(t, "record count " + std::to_string(count) + " for " + std::to_string(st.size()) + " records");
        for (int k = 1; k <= 3; ++k) {
            driverCall(op::SETkey, *f, keyArg(k));
            size_t seen = 0;
            int64_t last = INT64_MIN;
            for (int guard = 0;; ++guard) {
                if (guard > 200000) return fail(t, "endless key sequence");
                driverCall(op::NEXT, *f);
                if (f->error() == err::RecordNotAvailable) break;
                if (f->error())
                    return fail(t, "key " + std::to_string(k) + " NEXT error " + std::to_string(f->error()) + " " +
                                       f->fileErrorCode());
                auto it = st.find(numOf(*f));
                if (it == st.end() || it->second.image != std::string(reinterpret_cast<const char*>(f->record.data()), kRecordSize))
                    return fail(t, "key " + std::to_string(k) + " reads a record that is not in the table");
                // NUM must rise strictly and AMOUNT may repeat. For the NAME key v is simply last,
                // so its order is not compared, only its records and their number.
                const int64_t v = k == kNumKey ? numOf(*f) : k == kAmountKey ? amountOf(*f) : last;
                if (v < last || (k == kNumKey && v == last)) return fail(t, "key " + std::to_string(k) + " out of order");
                last = v;
                ++seen;
            }
            if (seen != st.size())
                return fail(t, "key " + std::to_string(k) + " has " + std::to_string(seen) + " entries for " +
                                   std::to_string(st.size()) + " records");
        }
        driverCall(op::CLOSE, *f);
        if (f->error()) return fail(t, "CLOSE error " + std::to_string(f->error()));
    }
    return true;
}

std::vector<std::string> filesUnder(const FaultFileSystem& fs, const std::string& root) {
    std::vector<std::string> out;
    // The slash belongs to the prefix: with root "/r", a file under "/r2" must not match.
    for (const auto& n : fs.names())
        if (n.rfind(root + "/", 0) == 0) out.push_back(n);
    return out;
}

// Adds to problems without clearing it and goes on after a file that fails, so one call gathers
// the findings of all files.
void verifyFiles(FaultFileSystem& fs, const std::string& root, std::vector<std::string>& problems) {
    for (const auto& name : filesUnder(fs, root)) {
        PhysicalFile* f = nullptr;
        const int rc = PhysicalFile::open(name, open_mode::ReadWrite | open_mode::DenyNone, ownerOf(name), &f, &fs);
        if (rc) {
            problems.push_back(name + ": open error " + std::to_string(rc));
            continue;
        }
        if (f->beginSpan() != 0) {
            problems.push_back(name + ": no access span");
        } else {
            for (const auto& p : verify(*f)) problems.push_back(name + ": " + p);
            f->endSpan();
        }
        f->close();
    }
}

void recoverFiles(FaultFileSystem& fs, const std::string& root) {
    std::vector<std::string> names = filesUnder(fs, root);
    // The data files come before the control files, and the stable partition keeps the order
    // within each group.
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".tcf") == std::string::npos; });
    for (const auto& name : names) {
        PhysicalFile* f = nullptr;
        if (PhysicalFile::open(name, open_mode::ReadWrite | open_mode::DenyNone, ownerOf(name), &f, &fs) != 0) continue;
        // Writing is begun and ended with no change made in between; endWriting is called only
        // where beginWriting succeeded. A file that does not open is passed over in silence.
        if (f->beginWriting() == 0) f->endWriting();
        f->discard();
        f->close();
    }
}

// Looks at the raw bytes without opening the files through the engine, so asking the question does
// not alter them. Files too short for a header are skipped.
bool anyPendingCommit(const FaultFileSystem& fs, const std::string& root) {
    for (const auto& name : filesUnder(fs, root)) {
        FileHeader h;
        if (headerOf(name, fs.contents(name), &h) && h.commitPending()) return true;
    }
    return false;
}

WriteOrderChecker::WriteOrderChecker(FaultFileSystem& fs) : fs_(fs) {
    // The observer holds this, so the checker must stay at its address while it is registered; the
    // destructor takes it off again.
    fs_.setObserver([this](const FaultFileSystem::Operation& op) {
        if (op.kind != FaultFileSystem::Op::Write) return;
        ++writes_;
        if (op.offset < kHeaderSize) return;
        const Bytes now = fs_.contents(op.path);
        FileHeader h;
        if (!headerOf(op.path, now, &h)) return;
        // A write at or past the end of the live data overwrites nothing in use. Only one that
        // starts inside it must be covered by a commit area.
        if (!h.magicOk || op.offset >= h.endOfData()) return;
        ++inPlace_;
        const Bytes durable = fs_.durableContents(op.path);
        std::string why;
        // Before live data is overwritten, the header and the commit area it announces must both
        // be durable already. Lengths are tested before contents so that no range is read past its
        // end. The comparison uses raw bytes, so it works the same for enciphered files.
        if (durable.size() < kHeaderSize || durable.compare(0, kHeaderSize, now, 0, kHeaderSize) != 0)
            why = "the header at offset 0 is not durable";
        else if (!h.commitPending())
            why = "no commit area is pending";
        else if (h.commitEnd > durable.size() || h.commitEnd > now.size() ||
                 durable.compare(h.commitStart, h.commitEnd - h.commitStart, now, h.commitStart,
                                 h.commitEnd - h.commitStart) != 0)
            why = "the commit area is not durable";
        if (!why.empty())
            violations_.push_back(op.path + ": write of " + std::to_string(op.length) + " bytes at " +
                                  std::to_string(op.offset) + " inside the live data: " + why);
    });
}

WriteOrderChecker::~WriteOrderChecker() { fs_.setObserver(nullptr); }

// The whole value must be a number: "40" gives 40, while "40x", blanks alone, an empty value or an
// unset variable give the fallback.
long envLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == 0 ? n : fallback;
}

}  // namespace reliability
