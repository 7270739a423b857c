// In-memory file system with numbered operations, injected faults and
// simulated power loss. See fault_file.h for the model.
#include "storage/fault_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

namespace norvala::storage {

namespace {

// Files larger than this are refused (EFBIG): a test that writes at a wild
// offset gets an error instead of exhausting memory.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 30;
// Unit in which crash() tears the last write.
constexpr uint64_t kSector = 512;

// One change that has not been synced, kept so that crash() can replay it or leave it out. A
// truncation leaves data empty. The number is compared with lastWriteNumber to recognise the write
// that may be torn.
struct Pending {
    uint64_t number = 0;
    bool truncate = false;
    uint64_t offset = 0;  // write offset, or the truncated length
    Bytes data;
};

// Covers [start, end); an end of UINT64_MAX stands for a lock without an upper limit.
struct RangeLock {
    uint64_t owner = 0;
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive
    bool exclusive = false;
};

// A file apart from its name, much like an inode: open handles and the name maps share it, so it
// outlives a removal while something still refers to it. Replaying all of pending over durable
// yields current.
struct Node {
    std::string name;
    Bytes current;
    Bytes durable;
    std::vector<Pending> pending;  // changes since the last sync, in order
    std::vector<RangeLock> locks;
    bool readOnly = false;  // the file may not be written (permissions)
};
using NodePtr = std::shared_ptr<Node>;

struct NameChange {
    FaultFileSystem::Op kind;
    std::string path;
    std::string to;
    NodePtr node;
};

// A write past the end fills the gap with zeros: 10 bytes at offset 100 of a 40-byte file make it
// 110 bytes long, with 40 to 99 zero.
void applyWrite(Bytes& data, uint64_t off, const char* src, size_t len) {
    if (data.size() < off + len) data.resize(off + len, '\0');
    std::memcpy(data.data() + off, src, len);
}

// Replays one journalled change on a name map. crash() applies these in order from the durable
// names, since a later change may depend on an earlier one.
void applyNameChange(std::map<std::string, NodePtr>& names, const NameChange& c) {
    switch (c.kind) {
    case FaultFileSystem::Op::Create:
        names[c.path] = c.node;
        break;
    case FaultFileSystem::Op::Remove:
        names.erase(c.path);
        break;
    case FaultFileSystem::Op::Rename: {
        auto it = names.find(c.path);
        if (it == names.end()) break;
        NodePtr n = it->second;
        names.erase(it);
        names[c.to] = n;
        break;
    }
    default:
        break;
    }
}

// A length of 0 means up to the end of any file, as with fcntl locks, and a range that would wrap
// around is treated the same way.
uint64_t rangeEnd(uint64_t off, uint64_t len) {
    if (len == 0 || off + len < off) return UINT64_MAX;
    return off + len;
}

}  // namespace

// Shared between the file system and its handles through shared_ptr, so a handle may outlive the
// FaultFileSystem that opened it.
struct FaultFileSystem::State {
    // Recursive because reboot() calls crash() with the lock held, and because observers run under
    // it and may call back into the file system.
    std::recursive_mutex mutex;
    std::map<std::string, NodePtr> names;
    // The names a crash falls back to; pendingNames holds the changes made since, in order.
    std::map<std::string, NodePtr> durableNames;
    std::vector<NameChange> pendingNames;

    uint64_t ops = 0;
    // Number of the last operation that still runs. With 5, operation 5 completes and the power
    // counts as off from then on, for reads too.
    uint64_t powerAt = UINT64_MAX;
    bool lost = false;
    bool crashed = false;
    // Raised by crash and reboot. A handle keeps the value it was opened under and is dead once
    // the two differ.
    uint64_t generation = 1;
    uint64_t nextHandle = 1;

    std::vector<Fault> faults;
    std::vector<ReadFault> readFaults;
    struct LockFault {
        std::string path;  // "" any file
        int error;
        uint64_t from, to;  // the locks over any byte of [from, to) fail
    };
    std::vector<LockFault> lockFaults;
    std::function<void(const Operation&)> observer;
    std::function<void(const std::string&, uint64_t, size_t)> writeObserver;

    NodePtr lastWriteNode;
    uint64_t lastWriteNumber = 0;

    bool powerOff() const { return lost || ops >= powerAt; }

    // Numbers an operation, shows it to the observers and decides whether
    // it fails. Returns 0 when it may run.
    int begin(Operation op) {
        // The number is taken before any fault is considered, so failed operations use one up and
        // are seen by the observers too. Callers then read their own number back from ops under
        // the same lock.
        op.number = ++ops;
        if (observer) observer(op);
        if (op.kind == Op::Write && writeObserver) writeObserver(op.path, op.offset, op.length);
        if (lost || op.number > powerAt) {
            lost = true;
            return EIO;
        }
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            // The number is a lower bound, not an exact match. A fault set at 10 for one kind
            // strikes the first operation of that kind numbered 10 or later.
            if (op.number < it->at) continue;
            if (!it->anyKind && it->kind != op.kind) continue;
            // A rename matches by its old or its new path.
            if (!it->path.empty() && it->path != op.path && it->path != op.to) continue;
            if (it->onlyGrowing && !op.grows) continue;
            // The error is copied out because erasing the fault invalidates the iterator.
            const int e = it->error;
            if (!it->persistent) faults.erase(it);
            return e;
        }
        return 0;
    }

    // Reads are not numbered, so their faults count matching reads instead: with a skip of 2, two
    // reads pass and the third fails. A fault still skipping does not keep a later one in the list
    // from striking.
    int readFault(const std::string& path) {
        for (auto it = readFaults.begin(); it != readFaults.end(); ++it) {
            if (!it->path.empty() && it->path != path) continue;
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            const int e = it->error;
            if (!it->persistent) readFaults.erase(it);
            return e;
        }
        return 0;
    }

    // Lists each node once, however many names and journal entries lead to it, so that crash()
    // does not replay its changes twice. Removed files are still found through the durable names
    // or the journal.
    std::vector<NodePtr> allNodes() const {
        std::vector<NodePtr> out;
        auto add = [&](const NodePtr& n) {
            if (n && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
        };
        for (auto& [k, n] : names) add(n);
        for (auto& [k, n] : durableNames) add(n);
        for (auto& c : pendingNames) add(c.node);
        if (lastWriteNode) add(lastWriteNode);
        return out;
    }

    NodePtr find(const std::string& path) const {
        auto it = names.find(path);
        return it == names.end() ? nullptr : it->second;
    }
};

namespace {

// An open handle, bound to the node and not the path, so it keeps working after a rename or
// removal. Operations that change or sync the file leave the power check to begin(), so that
// attempts after the loss are still numbered and observed; the others test alive().
class FaultFile final : public File {
public:
    FaultFile(std::shared_ptr<FaultFileSystem::State> st, NodePtr node, bool writable, bool append)
        : st_(std::move(st)), node_(std::move(node)), writable_(writable), append_(append) {
        // Settled at open: a handle opened for reading may still take exclusive locks if the file
        // was writable then. A later setWritable does not alter it.
        readWrite_ = writable || !node_->readOnly;
        id_ = st_->nextHandle++;
        generation_ = st_->generation;
    }

    ~FaultFile() override {
        std::lock_guard g(st_->mutex);
        // A dead handle leaves its locks to crash() or reboot(), which clear them from the node.
        if (alive()) dropLocks(0, UINT64_MAX);
    }

    int read(uint64_t off, void* buf, size_t len, size_t* got) override {
        std::lock_guard g(st_->mutex);
        if (got) *got = 0;
        if (!alive()) return EIO;
        if (int e = st_->readFault(node_->name)) return e;
        const Bytes& d = node_->current;
        size_t n = 0;
        // Reading at or past the end succeeds with 0 bytes, and a read across it is cut short: 64
        // bytes at offset 80 of a 100-byte file give 20.
        if (off < d.size()) n = std::min<uint64_t>(len, d.size() - off);
        if (n) std::memcpy(buf, d.data() + off, n);
        if (got) *got = n;
        return 0;
    }

    int write(uint64_t off, const void* buf, size_t len) override {
        std::lock_guard g(st_->mutex);
        if (generation_ != st_->generation) return EIO;
        if (!writable_) return EBADF;
        // The end is looked up under the lock at each write, so appends through several handles do
        // not overwrite one another.
        if (append_) off = node_->current.size();
        FaultFileSystem::Operation op;
        op.kind = FaultFileSystem::Op::Write;
        op.path = node_->name;
        op.offset = off;
        op.length = len;
        // Lets a fault with onlyGrowing strike just the writes that need more space, as a full
        // disk would.
        op.grows = off + len > node_->current.size();
        if (int e = st_->begin(op)) return e;
        // Subtracting from the limit avoids an overflow in off + len. The refusal comes after
        // begin(), so the attempt has already used up a number.
        if (off > kMaxFileSize || len > kMaxFileSize - off) return EFBIG;
        const char* src = static_cast<const char*>(buf);
        applyWrite(node_->current, off, src, len);
        Pending p;
        p.number = st_->ops;
        p.offset = off;
        p.data.assign(src, len);
        node_->pending.push_back(std::move(p));
        st_->lastWriteNode = node_;
        st_->lastWriteNumber = st_->ops;
        return 0;
    }

    int size(uint64_t* out) override {
        std::lock_guard g(st_->mutex);
        if (!alive()) return EIO;
        *out = node_->current.size();
        return 0;
    }

    int truncate(uint64_t len) override {
        std::lock_guard g(st_->mutex);
        if (generation_ != st_->generation) return EIO;
        if (!writable_) return EBADF;
        FaultFileSystem::Operation op;
        op.kind = FaultFileSystem::Op::Truncate;
        op.path = node_->name;
        op.offset = len;
        op.grows = len > node_->current.size();
        if (int e = st_->begin(op)) return e;
        if (len > kMaxFileSize) return EFBIG;
        // May also lengthen the file, with zeros.
        node_->current.resize(len, '\0');
        Pending p;
        p.number = st_->ops;
        p.truncate = true;
        p.offset = len;
        node_->pending.push_back(std::move(p));
        return 0;
    }

    int sync() override {
        std::lock_guard g(st_->mutex);
        if (generation_ != st_->generation) return EIO;
        FaultFileSystem::Operation op;
        op.kind = FaultFileSystem::Op::Sync;
        op.path = node_->name;
        if (int e = st_->begin(op)) return e;
        // Makes the contents durable but not the name, which needs syncDirectory. A file synced
        // without it can still vanish in a crash.
        node_->durable = node_->current;
        node_->pending.clear();
        return 0;
    }

    // Does not wait: a conflict, a dead handle and an injected error all come back as false.
    bool lock(uint64_t off, uint64_t len, bool exclusive) override { return tryLock(off, len, exclusive) == 0; }

    int tryLock(uint64_t off, uint64_t len, bool exclusive) override {
        std::lock_guard g(st_->mutex);
        if (!alive()) return EIO;
        for (const auto& fault : st_->lockFaults)
            if ((fault.path.empty() || fault.path == node_->name) && off < fault.to && fault.from < rangeEnd(off, len))
                return fault.error;
        // A descriptor open for reading only takes no write lock.
        if (exclusive && !readWrite_) return EBADF;
        const uint64_t end = rangeEnd(off, len);
        for (const RangeLock& l : node_->locks) {
            if (l.owner == id_) continue;
            // Two locks conflict when their ranges overlap and at least one is exclusive; ranges
            // that only touch, such as [0, 10) and [10, 20), do not.
            if (l.start < end && off < l.end && (exclusive || l.exclusive)) return EAGAIN;
        }
        // A handle's new lock replaces its own locks over the range.
        dropLocks(off, end);
        // Reached only after the conflict check over all other handles, so a failed attempt to
        // turn a shared lock into an exclusive one leaves the old lock in place.
        node_->locks.push_back({id_, off, end, exclusive});
        return 0;
    }

    bool exclusiveLocks() const override { return readWrite_; }

    void unlock(uint64_t off, uint64_t len) override {
        std::lock_guard g(st_->mutex);
        if (!alive()) return;
        dropLocks(off, rangeEnd(off, len));
    }

private:
    bool alive() const { return generation_ == st_->generation && !st_->powerOff(); }

    // Removes this handle's locks over [start, end), keeping the parts
    // outside the range.
    void dropLocks(uint64_t start, uint64_t end) {
        // Dropping [40, 60) from a lock on [0, 100) leaves [0, 40) and [60, 100). A handle's own
        // locks do not overlap, so at most one is split this way, hence the one extra slot.
        std::vector<RangeLock> kept;
        kept.reserve(node_->locks.size() + 1);
        for (const RangeLock& l : node_->locks) {
            if (l.owner != id_ || l.end <= start || end <= l.start) {
                kept.push_back(l);
                continue;
            }
            if (l.start < start) kept.push_back({l.owner, l.start, start, l.exclusive});
            if (end < l.end) kept.push_back({l.owner, end, l.end, l.exclusive});
        }
        node_->locks.swap(kept);
    }

    std::shared_ptr<FaultFileSystem::State> st_;
    NodePtr node_;
    bool writable_;
    bool append_;
    bool readWrite_ = true;
    uint64_t id_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace

FaultFileSystem::FaultFileSystem() : state_(std::make_shared<State>()) {}
FaultFileSystem::~FaultFileSystem() = default;

// Only creating or truncating a file counts as an operation; a plain open, and one refused by the
// checks before begin(), takes no number.
std::unique_ptr<File> FaultFileSystem::open(const std::string& path, OpenMode mode, int* error) {
    std::lock_guard g(state_->mutex);
    auto fail = [&](int e) -> std::unique_ptr<File> {
        if (error) *error = e;
        return nullptr;
    };
    if (state_->powerOff()) return fail(EIO);
    if (path.empty()) return fail(ENOENT);
    NodePtr node = state_->find(path);
    if (node && mode.create && mode.createNew) return fail(EEXIST);
    if (node && node->readOnly && mode.write) return fail(EACCES);
    if (!node) {
        if (!mode.create) return fail(ENOENT);
        Operation op;
        op.kind = Op::Create;
        op.path = path;
        if (int e = state_->begin(op)) return fail(e);
        node = std::make_shared<Node>();
        node->name = path;
        state_->names[path] = node;
        // The new name stays in the journal until a directory sync, so a crash may undo the
        // creation.
        state_->pendingNames.push_back({Op::Create, path, {}, node});
    } else if (mode.truncate && mode.write) {
        Operation op;
        op.kind = Op::Truncate;
        op.path = path;
        op.offset = 0;
        if (int e = state_->begin(op)) return fail(e);
        node->current.clear();
        Pending p;
        p.number = state_->ops;
        p.truncate = true;
        node->pending.push_back(std::move(p));
    }
    if (error) *error = 0;
    return std::make_unique<FaultFile>(state_, node, mode.write, mode.write && mode.append);
}

int FaultFileSystem::remove(const std::string& path) {
    std::lock_guard g(state_->mutex);
    if (state_->powerOff()) return EIO;
    NodePtr node = state_->find(path);
    if (!node) return ENOENT;
    Operation op;
    op.kind = Op::Remove;
    op.path = path;
    if (int e = state_->begin(op)) return e;
    state_->names.erase(path);
    // The journal keeps the node alive, and the durable names may still lead to it, so a crash can
    // bring the file back.
    state_->pendingNames.push_back({Op::Remove, path, {}, node});
    return 0;
}

int FaultFileSystem::rename(const std::string& from, const std::string& to) {
    std::lock_guard g(state_->mutex);
    if (state_->powerOff()) return EIO;
    NodePtr node = state_->find(from);
    if (!node) return ENOENT;
    if (to.empty()) return ENOENT;
    Operation op;
    op.kind = Op::Rename;
    op.path = from;
    op.to = to;
    if (int e = state_->begin(op)) return e;
    // Renaming a file to itself is numbered and can fail, but leaves nothing in the journal.
    if (from == to) return 0;
    state_->names.erase(from);
    // Replaces any file already under that name. The replaced node survives in the durable names
    // if it was there, and returns if the rename does not survive a crash.
    state_->names[to] = node;
    // Handles report and match faults by the node's name, so those already open follow the rename.
    node->name = to;
    state_->pendingNames.push_back({Op::Rename, from, to, node});
    return 0;
}

bool FaultFileSystem::exists(const std::string& path) {
    std::lock_guard g(state_->mutex);
    return state_->find(path) != nullptr;
}

// The path serves only the observers and fault matching; names in every directory are committed.
// File contents are not, so a new file that was never synced can come back empty.
int FaultFileSystem::syncDirectory(const std::string& path) {
    std::lock_guard g(state_->mutex);
    Operation op;
    op.kind = Op::SyncDirectory;
    op.path = path;
    if (int e = state_->begin(op)) return e;
    // Name changes are journalled in order; a directory sync commits them all.
    state_->durableNames = state_->names;
    state_->pendingNames.clear();
    return 0;
}

void FaultFileSystem::addFault(const Fault& fault) {
    std::lock_guard g(state_->mutex);
    state_->faults.push_back(fault);
}

void FaultFileSystem::failOperation(uint64_t n, int error) {
    Fault f;
    f.at = n;
    f.error = error;
    addFault(f);
}

// Being persistent, this fault stays after it strikes, until clearFaults or reboot.
void FaultFileSystem::failFrom(uint64_t n, int error) {
    Fault f;
    f.at = n;
    f.error = error;
    f.persistent = true;
    addFault(f);
}

void FaultFileSystem::addReadFault(const ReadFault& fault) {
    std::lock_guard g(state_->mutex);
    state_->readFaults.push_back(fault);
}

void FaultFileSystem::clearFaults() {
    std::lock_guard g(state_->mutex);
    state_->faults.clear();
    state_->readFaults.clear();
    state_->lockFaults.clear();
}

// Checked at open, so handles already open keep their access. The setting belongs to the node and
// follows it through a rename; an unknown path is ignored.
void FaultFileSystem::setWritable(const std::string& path, bool writable) {
    std::lock_guard g(state_->mutex);
    if (NodePtr n = state_->find(path)) n->readOnly = !writable;
}

// A new call replaces the earlier setting for the same path, and an error of 0 just removes it.
void FaultFileSystem::failLocks(const std::string& path, int error, uint64_t from, uint64_t to) {
    std::lock_guard g(state_->mutex);
    std::erase_if(state_->lockFaults, [&](const State::LockFault& f) { return f.path == path; });
    if (error) state_->lockFaults.push_back({path, error, from, to});
}

// Counts from the first operation ever, not from now: a number already reached turns the power off
// at once.
void FaultFileSystem::powerLossAfter(uint64_t n) {
    std::lock_guard g(state_->mutex);
    state_->powerAt = n;
}

bool FaultFileSystem::powerLost() const {
    std::lock_guard g(state_->mutex);
    return state_->powerOff();
}

void FaultFileSystem::crash(const CrashOptions& options) {
    std::lock_guard g(state_->mutex);
    State& s = *state_;
    // The same seed after the same history gives the same outcome, so a failing case can be
    // repeated.
    std::mt19937_64 rng(options.seed);
    const bool random = options.survivors == Survivors::Random;
    const bool all = options.survivors == Survivors::All;

    for (const NodePtr& n : s.allNodes()) {
        Bytes data = n->durable;
        for (const Pending& p : n->pending) {
            // Torn only if it is still pending; a sync since that write has emptied the list, and
            // the data is kept whole.
            const bool isLast = n == s.lastWriteNode && p.number == s.lastWriteNumber;
            if (isLast && options.tornLastWrite) {
                // The sectors of a write reach the disk in order; power fails
                // after the first one.
                const uint64_t cut = (p.offset / kSector + 1) * kSector - p.offset;
                // A write of 1000 bytes at offset 700 keeps 324, up to the sector boundary at
                // 1024. One that ends before its first boundary is kept whole.
                applyWrite(data, p.offset, p.data.data(), std::min<uint64_t>(cut, p.data.size()));
                continue;
            }
            // Each change is decided by itself, so a later write can survive while an earlier one
            // is lost, as happens when a disk reorders writes between syncs.
            const bool survives = all || (random && (rng() & 1));
            if (!survives) continue;
            if (p.truncate)
                data.resize(p.offset, '\0');
            else
                applyWrite(data, p.offset, p.data.data(), p.data.size());
        }
        n->current = data;
        n->durable = std::move(data);
        n->pending.clear();
        n->locks.clear();
    }

    size_t keep = 0;
    if (all) keep = s.pendingNames.size();
    // Unlike data, names survive as a prefix of the journal: with three changes pending, the first
    // 0, 1, 2 or 3 are kept.
    if (random) keep = std::uniform_int_distribution<size_t>(0, s.pendingNames.size())(rng);
    std::map<std::string, NodePtr> names = s.durableNames;
    for (size_t i = 0; i < keep; ++i) applyNameChange(names, s.pendingNames[i]);
    // Nodes still carry the names of renames that may just have been undone.
    for (auto& [name, node] : names) node->name = name;
    s.names = names;
    s.durableNames = std::move(names);
    s.pendingNames.clear();

    s.lastWriteNode.reset();
    s.lastWriteNumber = 0;
    // The power stays off after a crash until reboot() is called.
    s.lost = true;
    s.crashed = true;
    ++s.generation;  // every handle of this boot is dead
}

void FaultFileSystem::crash() { crash(CrashOptions{}); }

void FaultFileSystem::reboot() {
    std::lock_guard g(state_->mutex);
    State& s = *state_;
    // A power loss not yet followed by crash() is settled here with the default options, before
    // the system comes up again.
    if (s.powerOff() && !s.crashed) crash();
    if (!s.crashed) {
        // A clean restart: the system writes everything back first.
        for (const NodePtr& n : s.allNodes()) {
            n->durable = n->current;
            n->pending.clear();
            n->locks.clear();
        }
        s.durableNames = s.names;
        s.pendingNames.clear();
        ++s.generation;
    }
    // The operation counter is not reset, so numbers given to powerLossAfter or to faults keep
    // counting across reboots.
    s.lost = false;
    s.crashed = false;
    s.powerAt = UINT64_MAX;
    s.faults.clear();
    s.readFaults.clear();
}

std::unique_ptr<FaultFileSystem> FaultFileSystem::clone() const {
    std::lock_guard g(state_->mutex);
    auto copy = std::make_unique<FaultFileSystem>();
    State& d = *copy->state_;
    // Maps each original node to its one copy, so a file reachable by several maps or journal
    // entries stays a single file in the clone.
    std::map<const Node*, NodePtr> copies;
    auto copyOf = [&](const NodePtr& n) -> NodePtr {
        if (!n) return nullptr;
        NodePtr& c = copies[n.get()];
        if (!c) {
            c = std::make_shared<Node>();
            c->name = n->name;
            c->current = n->current;
            c->durable = n->durable;
            c->pending = n->pending;
            c->readOnly = n->readOnly;
        }
        return c;
    };
    for (auto& [k, n] : state_->names) d.names[k] = copyOf(n);
    for (auto& [k, n] : state_->durableNames) d.durableNames[k] = copyOf(n);
    for (const NameChange& c : state_->pendingNames) d.pendingNames.push_back({c.kind, c.path, c.to, copyOf(c.node)});
    // The clone counts its operations from 0 and has no power limit of its own, so a loss already
    // reached is carried over as lost. Locks, faults and observers are not copied.
    d.lost = state_->powerOff();
    d.crashed = state_->crashed;
    return copy;
}

uint64_t FaultFileSystem::operationCount() const {
    std::lock_guard g(state_->mutex);
    return state_->ops;
}

void FaultFileSystem::setObserver(std::function<void(const Operation&)> observer) {
    std::lock_guard g(state_->mutex);
    state_->observer = std::move(observer);
}

void FaultFileSystem::setWriteObserver(
    std::function<void(const std::string& path, uint64_t offset, size_t length)> observer) {
    std::lock_guard g(state_->mutex);
    state_->writeObserver = std::move(observer);
}

// A missing file and an empty one both give an empty result; exists() tells them apart.
Bytes FaultFileSystem::contents(const std::string& path) const {
    std::lock_guard g(state_->mutex);
    NodePtr n = state_->find(path);
    return n ? n->current : Bytes();
}

// Looked up by the current name, so a file removed but still present in the durable names gives an
// empty result.
Bytes FaultFileSystem::durableContents(const std::string& path) const {
    std::lock_guard g(state_->mutex);
    NodePtr n = state_->find(path);
    return n ? n->durable : Bytes();
}

// Puts data in place without an operation number or fault check, and makes contents and name
// durable at once. Handles already open on the file see the new data.
void FaultFileSystem::setContents(const std::string& path, const Bytes& data) {
    std::lock_guard g(state_->mutex);
    NodePtr n = state_->find(path);
    if (!n) {
        n = std::make_shared<Node>();
        n->name = path;
        state_->names[path] = n;
    }
    state_->durableNames[path] = n;
    n->current = data;
    n->durable = data;
    n->pending.clear();
}

std::vector<std::string> FaultFileSystem::names() const {
    std::lock_guard g(state_->mutex);
    std::vector<std::string> out;
    for (auto& [k, n] : state_->names) out.push_back(k);
    return out;
}

// Looks at contents only: a created or renamed file whose name is still in the journal does not
// count by that alone.
bool FaultFileSystem::hasUnsyncedChanges(const std::string& path) const {
    std::lock_guard g(state_->mutex);
    NodePtr n = state_->find(path);
    return n && !n->pending.empty();
}

}  // namespace norvala::storage
