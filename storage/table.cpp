#include "storage/table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/codepage.h"
#include "storage/definition.h"
#include "storage/entry_keys.h"
#include "storage/errors.h"
#include "storage/identifier.h"
#include "storage/keys.h"

namespace norvala::storage {

namespace {

constexpr uint32_t kCreateMode = open_mode::ReadWrite | open_mode::DenyNone | open_mode::Create;
constexpr uint32_t kSharedWrite = open_mode::ReadWrite | open_mode::DenyNone;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

FileSystem& fsOf(FileSystem* fs) { return fs ? *fs : posixFileSystem(); }

// The memo layer's view of a physical file's tree. Errors of the finds are
// kept and checked by the caller after the memo operation.
class FileStore : public EntryStore {
public:
    explicit FileStore(PhysicalFile& f) : f_(f) {}
    std::optional<Entry> findExact(const Bytes& key) override {
        std::optional<Entry> out;
        if (int rc = f_.findExact(key, out)) {
            error = rc;
            return std::nullopt;
        }
        return out;
    }
    std::optional<Entry> findNext(const Bytes& key) override {
        std::optional<Entry> out;
        if (int rc = f_.findNext(key, out)) {
            error = rc;
            return std::nullopt;
        }
        return out;
    }
    int insert(const Entry& e) override { return f_.insert(e); }
    int remove(const Bytes& key) override { return f_.remove(key); }
    int error = 0;

private:
    PhysicalFile& f_;
};

// The store that GET reads memos through: its searches for the next chunk
// look in the leaf the last one ended in before they descend.
class MemoReadStore : public FileStore {
public:
    MemoReadStore(PhysicalFile& f, LeafHint& hint) : FileStore(f), f_(f), hint_(hint) {}
    std::optional<Entry> findNext(const Bytes& key) override {
        std::optional<Entry> out;
        if (int rc = f_.findNextHinted(key, out, hint_)) {
            error = rc;
            return std::nullopt;
        }
        return out;
    }

private:
    PhysicalFile& f_;
    LeafHint& hint_;
};

// The store for the memos of a record that ADD or APPEND has just numbered:
// record numbers come from the file's identifier counter and are never
// issued twice, so no chunk of this record can exist yet, and the memo
// writer's searches for chunks to keep or delete need not descend the tree.
// Searches among the record's chunk keys find nothing (findNext then gives
// none instead of the next entry of another kind, which the memo writer
// reads alike: the end of the record's chunks); other searches go to the
// file.
class FreshRecordStore : public FileStore {
public:
    FreshRecordStore(PhysicalFile& f, uint32_t table, uint32_t record)
        : FileStore(f), prefix_(recordMemoPrefix(table, record)) {}
    std::optional<Entry> findExact(const Bytes& key) override {
        return ours(key) ? std::nullopt : FileStore::findExact(key);
    }
    std::optional<Entry> findNext(const Bytes& key) override {
        return ours(key) ? std::nullopt : FileStore::findNext(key);
    }

private:
    bool ours(const Bytes& key) const { return key.compare(0, prefix_.size(), prefix_) == 0; }
    Bytes prefix_;
};

// Deletes the table name entry and every entry that begins with the table
// number (walking backwards from the last entry before table number + 1).
int deleteTableEntries(PhysicalFile& f, uint32_t table) {
    const Bytes prefix = tablePrefix(table);
    Bytes from;
    appendIdentifier(from, table + 1);
    int rc = 0;
    int walk = f.forEachFrom(from, PhysicalFile::Direction::Backward, false, [&](const Entry& e) {
        if (!startsWith(e.key, prefix)) return false;
        rc = f.remove(e.key);
        return rc == 0;
    });
    return rc ? rc : walk;
}

// Looks a table name up: 0 with *table and *found.
int findTableNumber(PhysicalFile& f, const std::string& upperName, bool* found, uint32_t* table) {
    std::optional<Entry> e;
    if (int rc = f.findExact(tableNameKey(upperName), e)) return rc;
    *found = e.has_value();
    if (!e) return 0;
    if (!readIdentifier(e->payload, 0, table) || e->payload.size() != 4) return err::InvalidDataFile;
    return 0;
}

// Drops what a failed change did to a file and closes it.
void abandon(PhysicalFile* f) {
    f->discard();
    f->close();
}

// Opens the file of a table for a change of its tables (CREATE, REMOVE):
// begins writing and looks the table up. On error nothing stays open.
int openForChange(const TableName& tn, uint32_t mode, const std::string& owner, FileSystem* fs,
                  PhysicalFile** out, bool* found, uint32_t* table) {
    PhysicalFile* f = nullptr;
    if (int rc = PhysicalFile::open(tn.file, mode, owner, &f, fs)) return rc;
    int rc = f->beginWriting();
    if (rc == 0) rc = findTableNumber(*f, tn.table, found, table);
    if (rc) {
        abandon(f);
        return rc;
    }
    *out = f;
    return 0;
}

bool otherTableNameExists(PhysicalFile& f, int* rc) {
    std::optional<Entry> e;
    *rc = f.findNext(Bytes(1, static_cast<char>(kTableNameKind)), e);
    return *rc == 0 && e && !e->key.empty() && static_cast<uint8_t>(e->key[0]) == kTableNameKind;
}

int readDefinition(PhysicalFile& f, uint32_t table, TableDef* out) {
    // Chunk numbers are little-endian in their keys, so the last entry of
    // the run is not the last chunk once there are more than 256: the
    // highest number present is found over the whole run.
    Bytes chunkPrefix = tablePrefix(table);
    chunkPrefix.push_back(static_cast<char>(kDefinitionKind));
    bool any = false;
    unsigned lastChunk = 0;
    int walk = f.forEachFrom(chunkPrefix, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        if (!startsWith(e.key, chunkPrefix)) return false;
        if (e.key.size() == 7) {
            any = true;
            lastChunk = std::max(lastChunk, unsigned(static_cast<uint8_t>(e.key[5])) |
                                                (unsigned(static_cast<uint8_t>(e.key[6])) << 8));
        }
        return true;
    });
    if (walk) return walk;
    if (!any) return err::InvalidDataFile;
    Bytes stream;
    for (unsigned n = 0; n <= lastChunk; ++n) {
        std::optional<Entry> c;
        if (int rc = f.findExact(definitionChunkKey(table, static_cast<uint16_t>(n)), c)) return rc;
        if (c)
            stream += c->payload;
        else
            stream.append(kDefinitionChunkSize, '\0');  // a missing chunk reads as zeros
    }
    return decodeDefinition(stream, *out);
}

int checkLayout(const TableDef& def) {
    if (int rc = validateLayout(def)) return rc;
    return checkKeys(def);
}

// Adds d to the big-endian record number at pos of s.
void raiseIdentifier(Bytes& s, size_t pos, uint32_t d) {
    uint32_t v = 0;
    if (!readIdentifier(s, pos, &v)) return;
    Bytes b;
    appendIdentifier(b, v + d);
    s.replace(pos, 4, b);
}

// Copies the bytes of the open file `in` to a file `to`.
int copyBytes(File& in, const std::string& to, FileSystem& sys) {
    int rc = 0;
    // The target is overwritten in place and cut to length only at the end,
    // so that a second name of the source file (a path that spells it
    // differently) copies the file onto itself instead of emptying it.
    std::unique_ptr<File> out = sys.open(to, OpenMode{true, true, false}, &rc);
    if (!out) return rc ? rc : err::AccessDenied;
    std::vector<char> buf(1 << 16);
    uint64_t off = 0;
    while (true) {
        size_t got = 0;
        if ((rc = in.read(off, buf.data(), buf.size(), &got))) return rc;
        if (got == 0) break;
        if ((rc = out->write(off, buf.data(), got))) return rc;
        off += got;
    }
    if ((rc = out->truncate(off))) return rc;
    if ((rc = out->sync())) return rc;
    return sys.syncDirectory(to);
}

// COPY and RENAME of a whole file, for names without a table part.
int copyWholeFile(const std::string& from, const std::string& to, const std::string& owner, FileSystem* fs) {
    FileSystem& sys = fsOf(fs);
    if (from == to) return err::Ok;
    // Another station may be working in the file: it is opened and read as
    // that station's readers read it, inside a reading access span, which
    // keeps every writer's commit out until the last byte is copied. The
    // copy is one committed state, never pages of two.
    PhysicalFile* src = nullptr;
    if (int rc = PhysicalFile::open(from, open_mode::ReadOnly | open_mode::DenyNone, owner, &src, fs)) return rc;
    int rc = src->beginSpan();
    if (rc == 0) rc = copyBytes(src->file(), to, sys);
    const bool spanOfOthers = src->writing();  // a writing span of this process stays
    if (!spanOfOthers) src->endSpan();
    int ce = src->close();
    return rc ? rc : ce;
}

int renameWholeFile(const std::string& from, const std::string& to, FileSystem* fs) {
    FileSystem& sys = fsOf(fs);
    if (from == to) return err::Ok;
    if (!sys.exists(from)) return err::FileNotFound;
    // Another file of that name is not replaced.
    if (sys.exists(to)) return err::AccessDenied;
    if (int rc = sys.rename(from, to)) return rc;
    return sys.syncDirectory(to);
}

// COPY and RENAME through the entries of the tree.
int copyOrRename(std::string_view fromName, std::string_view toName, const std::string& owner, bool renaming,
                 FileSystem* fs) {
    TableName src, dst;
    if (int rc = splitTableName(fromName, src)) return rc;
    if (int rc = splitTableName(toName, dst)) return rc;
    if (fromName.find(kTableSeparator) == std::string_view::npos &&
        toName.find(kTableSeparator) == std::string_view::npos)
        return renaming ? renameWholeFile(src.file, dst.file, fs) : copyWholeFile(src.file, dst.file, owner, fs);
    if (src.file == dst.file && src.table == dst.table) return err::Ok;

    PhysicalFile* target = nullptr;
    if (int rc = PhysicalFile::open(dst.file, kCreateMode, owner, &target, fs)) return rc;
    PhysicalFile* source = nullptr;
    int rc = PhysicalFile::open(src.file, kSharedWrite, owner, &source, fs);
    if (rc) {
        target->close();
        return rc;
    }
    auto fail = [&](int code) {
        source->discard();
        if (target != source) target->discard();
        source->close();
        target->close();
        return code;
    };
    if ((rc = target->beginWriting())) return fail(rc);
    if (source != target && (rc = source->beginWriting())) return fail(rc);

    bool srcFound = false;
    uint32_t srcTable = 0;
    if ((rc = findTableNumber(*source, src.table, &srcFound, &srcTable))) return fail(rc);
    if (!srcFound) return fail(err::FileNotFound);

    bool dstFound = false;
    uint32_t dstTable = 0;
    if ((rc = findTableNumber(*target, dst.table, &dstFound, &dstTable))) return fail(rc);
    if (dstFound) {
        if (renaming) return fail(err::AccessDenied);
        if ((rc = target->remove(tableNameKey(dst.table)))) return fail(rc);
        if ((rc = deleteTableEntries(*target, dstTable))) return fail(rc);
    }

    uint32_t newTable = srcTable;
    const bool sameFile = source == target;
    if (sameFile && src.table == dst.table) return fail(err::Ok);
    if (renaming) {
        // A renamed table leaves its collation entry behind: opened under
        // its new name it weighs its keys by the current settings and takes
        // its OEM attribute from its declaration.
        std::optional<Entry> coll;
        if ((rc = source->findExact(collationEntryKey(srcTable), coll))) return fail(rc);
        if (coll && (rc = source->remove(coll->key))) return fail(rc);
    }
    if (!(renaming && sameFile)) {
        // Gather the source table's entries first: source and target may be
        // the same tree.
        std::vector<Entry> entries;
        const Bytes prefix = tablePrefix(srcTable);
        uint32_t maxRecord = 0;
        try {
            rc = source->forEachFrom(prefix, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
                if (!startsWith(e.key, prefix)) return false;
                entries.push_back(e);
                return true;
            });
        } catch (const std::bad_alloc&) {
            return fail(err::InsufficientMemory);
        }
        if (rc) return fail(rc);
        for (const Entry& e : entries) {
            if (e.key.size() == 9 && static_cast<uint8_t>(e.key[4]) == kRecordKind) {
                uint32_t r = 0;
                readIdentifier(e.key, 5, &r);
                maxRecord = std::max(maxRecord, r);
            }
        }
        uint8_t id[4];
        if ((rc = target->nextIdentifier(id))) return fail(rc);
        newTable = identifierToHost(id);
        if ((rc = target->nextIdentifier(id))) return fail(rc);
        const uint32_t base = identifierToHost(id);
        if (uint64_t(base) + maxRecord > kLastUsableIdentifier) return fail(ierr::IdentifiersExhausted);

        // Key layouts, to find the record number inside each key entry.
        TableDef def;
        if ((rc = readDefinition(*source, srcTable, &def))) return fail(rc);

        Bytes newPrefix = tablePrefix(newTable);
        for (Entry e : entries) {
            const auto kind = static_cast<uint8_t>(e.key[4]);
            e.key.replace(0, 4, newPrefix);
            if (kind == kRecordKind && e.key.size() == 9) {
                raiseIdentifier(e.key, 5, base);
            } else if (kind == kMemoKind && e.key.size() == kMemoKeySize) {
                raiseIdentifier(e.key, 5, base);
            } else if (kind < def.keys.size()) {
                if (def.keys[kind].has(key_attr::Dup)) {
                    if (e.key.size() >= 9) raiseIdentifier(e.key, e.key.size() - 4, base);
                } else if (e.payload.size() == 4) {
                    raiseIdentifier(e.payload, 0, base);
                }
            } else if (kind == 0xF6 && e.key.size() == 6 && static_cast<uint8_t>(e.key[5]) != kTableCounter &&
                       e.payload.size() >= 8) {
                // A key's rebuild point (little-endian, second word) moves with the records.
                uint32_t point = 0;
                for (int i = 0; i < 4; ++i) point |= uint32_t(static_cast<uint8_t>(e.payload[4 + i])) << (8 * i);
                if (point != 0) {
                    point += base;
                    for (int i = 0; i < 4; ++i) e.payload[4 + i] = static_cast<char>((point >> (8 * i)) & 0xFF);
                }
            }
            if ((rc = target->insert(e))) return fail(rc);
        }
        if (maxRecord > 0) {
            uint8_t top[4];
            hostToIdentifier(base + maxRecord, top);
            if (base + maxRecord > target->lastIdentifier() && (rc = target->setIdentifier(top)))
                return fail(rc);
        }
        if (renaming && (rc = deleteTableEntries(*source, srcTable))) return fail(rc);
    }
    if (renaming && (rc = source->remove(tableNameKey(src.table)))) return fail(rc);
    Bytes number;
    appendIdentifier(number, newTable);
    if ((rc = target->insert({tableNameKey(dst.table), number}))) return fail(rc);

    if ((rc = target->endWriting())) return fail(rc);
    if (source != target && (rc = source->endWriting())) return fail(rc);
    int rc1 = source->close();
    int rc2 = target->close();
    return rc1 ? rc1 : rc2;
}

}  // namespace

// ---------------------------------------------------------------------------

Bytes tablePrefix(uint32_t table) {
    Bytes k;
    appendIdentifier(k, table);
    return k;
}

Bytes recordKey(uint32_t table, uint32_t record) { return entry_keys::recordKey(table, record); }

// ---------------------------------------------------------------------------

int Table::create(std::string_view name, const std::string& owner, TableDef layout, bool oem, FileSystem* fs) {
    try {
        return createImpl(name, owner, std::move(layout), oem, fs);
    } catch (const std::bad_alloc&) {
        return err::InsufficientMemory;
    }
}

int Table::createImpl(std::string_view name, const std::string& owner, TableDef layout, bool oem,
                      FileSystem* fs) {
    TableName tn;
    if (int rc = splitTableName(name, tn)) return rc;
    completeDeclaredLayout(layout);
    if (int rc = checkLayout(layout)) return rc;
    if (layout.recordSize == 0) return err::InvalidRecordDeclaration;

    PhysicalFile* f = nullptr;
    bool found = false;
    uint32_t old = 0;
    if (int rc = openForChange(tn, kCreateMode, owner, fs, &f, &found, &old)) return rc;
    auto fail = [&](int code) {
        abandon(f);
        return code;
    };
    int rc = 0;
    if (found) {
        if ((rc = f->remove(tableNameKey(tn.table)))) return fail(rc);
        if ((rc = deleteTableEntries(*f, old))) return fail(rc);
    }
    uint8_t id[4];
    if ((rc = f->nextIdentifier(id))) return fail(rc);
    const uint32_t table = identifierToHost(id);
    if ((rc = f->insert({tableNameKey(tn.table), Bytes(reinterpret_cast<const char*>(id), 4)}))) return fail(rc);
    for (const Entry& e : definitionChunks(table, encodeDefinition(layout)))
        if ((rc = f->insert(e))) return fail(rc);
    const CollationBlock& coll = currentCollation();
    KeyScope scope{table, &layout, &coll, oem};
    if ((rc = createCounters(*f, scope))) return fail(rc);
    if ((rc = f->insert({collationEntryKey(table), collationPayload(coll, oem)}))) return fail(rc);
    if ((rc = f->endWriting())) return fail(rc);
    return f->close();
}

int Table::open(std::string_view name, const std::string& owner, uint32_t mode, const TableDef* declared,
                bool oemDeclared, std::unique_ptr<Table>* out, FileSystem* fs) {
    try {
        return openImpl(name, owner, mode, declared, oemDeclared, out, fs);
    } catch (const std::bad_alloc&) {
        return err::InsufficientMemory;
    }
}

int Table::openImpl(std::string_view name, const std::string& owner, uint32_t mode, const TableDef* declared,
                    bool oemDeclared, std::unique_ptr<Table>* out, FileSystem* fs) {
    TableName tn;
    if (int rc = splitTableName(name, tn)) return rc;
    TableDef def;
    const bool haveDeclared = declared != nullptr && declared->recordSize > 0;
    if (haveDeclared) {
        def = *declared;
        completeDeclaredLayout(def);
        if (int rc = checkLayout(def)) return rc;
    }
    PhysicalFile* f = nullptr;
    if (int rc = PhysicalFile::open(tn.file, mode & ~open_mode::Create & ~open_mode::Recreate, owner, &f, fs))
        return rc;
    auto fail = [&](int code) {
        f->endSpan();
        f->close();
        return code;
    };
    bool found = false;
    uint32_t table = 0;
    int rc = findTableNumber(*f, tn.table, &found, &table);
    if (rc) return fail(rc);
    if (!found) return fail(err::FileNotFound);
    TableDef stored;
    if ((rc = readDefinition(*f, table, &stored))) return fail(rc);
    if (haveDeclared) {
        if ((rc = compareLayouts(def, stored))) return fail(rc);
    } else {
        if ((rc = checkLayout(stored))) return fail(rc);
        def = std::move(stored);
    }
    std::optional<Entry> coll;
    if ((rc = f->findExact(collationEntryKey(table), coll))) return fail(rc);
    std::unique_ptr<Table> t(new Table());
    t->collation_ = currentCollation();
    t->oem_ = oemDeclared;
    t->oemDeclared_ = oemDeclared;
    if (coll) {
        CollationBlock block;
        bool oemFlag = false;
        if (parseCollationPayload(coll->payload, &block, &oemFlag)) {
            t->collation_ = block;
            t->oem_ = oemFlag;
        }
    }
    if ((rc = f->endSpan())) return fail(rc);
    t->name_ = tn;
    t->def_ = std::move(def);
    t->number_ = table;
    t->file_ = f;
    t->fs_ = fs;
    t->oemFields_ = oemFields(t->def_);
    t->memos_ = MemoSet(t->def_.memos);
    *out = std::move(t);
    return err::Ok;
}

Table::~Table() {
    if (file_) close();
}

int Table::close() {
    if (!file_) return err::Ok;
    int rc = endOperation();
    int rc2 = file_->close();
    file_ = nullptr;
    return rc ? rc : rc2;
}

int Table::endOperation() {
    if (!file_) return err::Ok;
    if (file_->writing()) return file_->endWriting();
    return file_->inSpan() ? file_->endSpan() : err::Ok;
}

void Table::discard() {
    if (file_) file_->discard();
}

// ---------------------------------------------------------------------------

int Table::addImpl(const uint8_t* image, uint32_t* record, bool appendMode, bool withMemos) {
    // A memo the file cannot hold is refused before the record is numbered.
    if (withMemos)
        if (int rc = memos_.checkStorable()) return rc;
    int rc = file_->beginWriting();
    if (rc) return rc;
    bool haveCounter = false;
    Counter c;
    if ((rc = readCounter(*file_, number_, kTableCounter, &c, &haveCounter, hints_.tableCounter))) return rc;
    if (!haveCounter) return err::AccessDenied;
    uint8_t id[4];
    if ((rc = file_->nextIdentifier(id))) return rc;
    const uint32_t rec = identifierToHost(id);
    if (record) *record = rec;
    if ((rc = maintainKeys(*file_, scope(), image, nullptr, rec, appendMode, def_.keys.size(), &hints_))) return rc;
    Bytes stored(reinterpret_cast<const char*>(image), def_.recordSize);
    if (oem_) recordToOem(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), oemFields_);
    // Record numbers grow, so the record goes where the last one went.
    if ((rc = file_->insertHinted({recordKey(number_, rec), std::move(stored)}, hints_.record))) return rc;
    // The table's counter as read above: the key upkeep and the record
    // leave it alone.
    ++c.count;
    if ((rc = writeCounter(*file_, number_, kTableCounter, c, hints_.tableCounter))) return rc;
    if (withMemos && memos_.count() > 0) {
        FreshRecordStore store(*file_, number_, rec);
        rc = memos_.write(store, number_, rec, oem_ ? base::ansiToOemInPlace : nullptr);
        if (rc == 0) rc = store.error;
        if (rc) return rc;
        // The memos in memory are now those of the stored record.
        memos_.markRead();
    }
    return err::Ok;
}

int Table::add(const uint8_t* image, uint32_t* record, bool withMemos) {
    return addImpl(image, record, false, withMemos);
}

int Table::append(const uint8_t* image, uint32_t* record, bool withMemos) {
    return addImpl(image, record, true, withMemos);
}

int Table::readImage(uint32_t record, uint8_t* image) {
    const Bytes* stored = nullptr;
    if (record != 0 && probeFile_ == file_ && probeRecord_ == record) {
        // Begun first: a span that finds another station's commit drops
        // the cache and so moves the tree version.
        if (int rc = file_->beginSpan()) return rc;
        if (probeStamp_ == file_->treeVersion()) stored = &probeImage_;
    }
    if (stored) {
        if (stored->size() != def_.recordSize) return err::InvalidDataFile;
        std::memcpy(image, stored->data(), def_.recordSize);
    } else {
        // Straight from the cached page into the caller's record.
        size_t size = 0;
        if (int rc = file_->readExact(recordKey(number_, record), reinterpret_cast<char*>(image), def_.recordSize,
                                      &size))
            return rc;
        if (size == PhysicalFile::kAbsent) return err::RecordNotFound;
        if (size != def_.recordSize) return err::InvalidDataFile;
    }
    if (oem_) recordFromOem(image, def_.recordSize, oemFields_);
    return err::Ok;
}

bool Table::exists(uint32_t record) {
    bool found = false;
    if (file_->readExact(recordKey(number_, record), probeImage_, &found) != 0 || !found) return false;
    probeRecord_ = record;
    probeStamp_ = file_->treeVersion();
    probeFile_ = file_;
    return true;
}

TreeCursor& Table::keyCursor() {
    if (!keyCursor_ || keyCursorFile_ != file_) {
        keyCursor_.emplace(*file_);
        keyCursorFile_ = file_;
    }
    return *keyCursor_;
}

int Table::put(uint32_t record, const uint8_t* image, bool withMemos) {
    if (withMemos && memos_.memosRead())
        if (int rc = memos_.checkStorable()) return rc;
    int rc = file_->beginWriting();
    if (rc) return rc;
    std::vector<uint8_t> old(def_.recordSize);
    rc = readImage(record, old.data());
    if (rc == err::RecordNotFound) return err::RecordNotAvailable;
    if (rc) return rc;
    if (std::memcmp(old.data(), image, def_.recordSize) != 0) {
        if ((rc = maintainKeys(*file_, scope(), image, old.data(), record, false, def_.keys.size(), &hints_)))
            return rc;
        Bytes stored(reinterpret_cast<const char*>(image), def_.recordSize);
        if (oem_) recordToOem(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), oemFields_);
        const Bytes key = recordKey(number_, record);
        if ((rc = file_->remove(key))) return rc;
        if ((rc = file_->insert({key, std::move(stored)}))) return rc;
    }
    if (withMemos && memos_.memosRead() && memos_.count() > 0) {
        FileStore store(*file_);
        rc = memos_.write(store, number_, record, oem_ ? base::ansiToOemInPlace : nullptr);
        if (rc == 0) rc = store.error;
        if (rc) return rc;
    }
    return err::Ok;
}

int Table::erase(uint32_t record) {
    int rc = file_->beginWriting();
    if (rc) return rc;
    std::vector<uint8_t> old(def_.recordSize);
    rc = readImage(record, old.data());
    if (rc == err::RecordNotFound) return err::RecordNotAvailable;
    if (rc) return rc;
    if ((rc = file_->remove(recordKey(number_, record)))) return rc;
    if ((rc = maintainKeys(*file_, scope(), nullptr, old.data(), record, false, def_.keys.size(), &hints_)))
        return rc;
    if ((rc = adjustRecordCount(*file_, number_, -1))) return rc;
    if (memos_.count() > 0) {
        FileStore store(*file_);
        rc = MemoSet::erase(store, number_, record);
        if (rc == 0) rc = store.error;
        if (rc) return rc;
    }
    return err::Ok;
}

int Table::get(uint32_t record, uint8_t* image, bool readMemos, bool watch) {
    if (int rc = readImage(record, image)) return rc;
    if (!readMemos) {
        memos_.markNotRead();
        return err::Ok;
    }
    if (memos_.count() == 0) {
        memos_.markRead();
        return err::Ok;
    }
    MemoReadStore store(*file_, memoHint_);
    int rc = memos_.read(store, number_, record, oem_ ? base::oemToAnsiInPlace : nullptr, watch);
    return rc ? rc : store.error;
}

bool Table::memosChanged(uint32_t record) {
    FileStore store(*file_);
    bool changed = memos_.memosChanged(store, number_, record);
    // A failed read cannot prove the memos unchanged.
    return changed || store.error != 0;
}

int Table::findByKey(size_t key, const uint8_t* probe, uint32_t* record) {
    if (key >= def_.keys.size()) return err::RecordNotFound;
    return findRecordByKey(*file_, scope(), key, probe, record);
}

// ---------------------------------------------------------------------------

int Table::nextRecord(uint32_t after, uint32_t* record) {
    std::optional<Entry> e;
    if (int rc = file_->findNext(recordKey(number_, after), e)) return rc;
    Bytes prefix = tablePrefix(number_);
    prefix.push_back(static_cast<char>(kRecordKind));
    if (!e || e->key.size() != 9 || !startsWith(e->key, prefix)) return err::RecordNotAvailable;
    readIdentifier(e->key, 5, record);
    return err::Ok;
}

int Table::previousRecord(uint32_t before, uint32_t* record) {
    Bytes at;
    if (before == 0) {
        at = tablePrefix(number_);
        at.push_back(static_cast<char>(kRecordKind + 1));
    } else {
        at = recordKey(number_, before);
    }
    std::optional<Entry> e;
    if (int rc = file_->findPrevious(at, e)) return rc;
    Bytes prefix = tablePrefix(number_);
    prefix.push_back(static_cast<char>(kRecordKind));
    if (!e || e->key.size() != 9 || !startsWith(e->key, prefix)) return err::RecordNotAvailable;
    readIdentifier(e->key, 5, record);
    return err::Ok;
}

int Table::stepKey(size_t key, std::string_view position, bool forward, bool inclusive, KeyHit* hit) {
    if (key >= def_.keys.size()) return err::RecordNotAvailable;
    const Bytes prefix = keyPrefix(number_, static_cast<uint8_t>(key));
    const bool dup = def_.keys[key].has(key_attr::Dup);
    if (inclusive && !position.empty() && startsWith(position, prefix)) {
        std::optional<Entry> e;
        if (int rc = file_->findExact(position, e)) return rc;
        if (e && ((dup && e->key.size() >= prefix.size() + 4) || (!dup && e->payload.size() == 4))) {
            uint32_t rec = keyEntryRecord(*e);
            if (exists(rec)) {
                hit->position = e->key;
                hit->record = rec;
                return err::Ok;
            }
        }
    }
    // The cursor steps on from where the previous step left it when that
    // is the position asked for; otherwise it seeks the position.
    TreeCursor& c = keyCursor();
    int rc;
    if (!position.empty() && c.valid() && c.entry().key == position)
        rc = forward ? c.next() : c.previous();
    else if (!position.empty())
        rc = forward ? c.seekForward(position, false) : c.seekBackward(position, false);
    else if (forward)
        rc = c.seekForward(prefix, false);
    else
        rc = c.seekBackward(keyPrefix(number_, static_cast<uint8_t>(key + 1)), false);
    while (true) {
        if (rc) {
            c.reset();
            return rc;
        }
        if (!c.valid() || !startsWith(c.entry().key, prefix)) return err::RecordNotAvailable;
        const Entry& e = c.entry();
        if ((dup && e.key.size() < prefix.size() + 4) || (!dup && e.payload.size() != 4) || !exists(keyEntryRecord(e))) {
            // A malformed entry, or one left over from a record that is gone.
            rc = forward ? c.next() : c.previous();
            continue;
        }
        hit->position = e.key;
        hit->record = keyEntryRecord(e);
        return err::Ok;
    }
}

int Table::nextInKey(size_t key, std::string_view position, KeyHit* hit, bool inclusive) {
    return stepKey(key, position, true, inclusive, hit);
}

int Table::previousInKey(size_t key, std::string_view position, KeyHit* hit, bool inclusive) {
    return stepKey(key, position, false, inclusive, hit);
}

Bytes Table::keyPosition(size_t key, const uint8_t* image, uint32_t record) const {
    const KeyDef& k = def_.keys.at(key);
    KeyScope s = scope();
    return keyEntryKey(number_, static_cast<uint8_t>(key), buildKeyValue(s, k, image), record,
                       k.has(key_attr::Dup));
}

int Table::recordCount(uint32_t* out) { return storage::recordCount(*file_, number_, out); }

int Table::keyCount(size_t key, uint32_t* out) {
    if (key >= def_.keys.size()) return err::RecordNotAvailable;
    return storage::keyCount(*file_, number_, static_cast<uint8_t>(key), out);
}

// ---------------------------------------------------------------------------

int Table::writeDefinitionAndCounters() {
    for (const Entry& e : definitionChunks(number_, encodeDefinition(def_)))
        if (int rc = file_->insert(e)) return rc;
    return createCounters(*file_, scope());
}

int Table::empty() {
    int rc = file_->beginWriting();
    if (rc) return rc;
    if ((rc = deleteTableEntries(*file_, number_))) return rc;
    if ((rc = writeDefinitionAndCounters())) return rc;
    // The collation entry went with the rest and is not written again: the
    // emptied table is from now on what a reopen makes of it, weighed by
    // the current settings with the declared OEM attribute, so the records
    // added through this handle read back alike after a reopen.
    collation_ = currentCollation();
    oem_ = oemDeclared_;
    memos_.clear();
    return err::Ok;
}

int Table::remove(std::string_view name, const std::string& owner, FileSystem* fs) {
    TableName tn;
    if (int rc = splitTableName(name, tn)) return rc;
    PhysicalFile* f = nullptr;
    bool found = false;
    uint32_t table = 0;
    if (int rc = openForChange(tn, kSharedWrite, owner, fs, &f, &found, &table)) return rc;
    auto fail = [&](int code) {
        abandon(f);
        return code;
    };
    int rc = 0;
    if (!found) return fail(err::FileNotFound);
    // Nobody else may have the file open (another station, or another
    // table handle of this process): its later writes would go into a
    // table or a file that is gone. Until the file is closed here, new
    // openers are refused the same way.
    if ((rc = f->claimSoleOpen())) return fail(rc);
    if ((rc = f->remove(tableNameKey(tn.table)))) return fail(rc);
    const bool others = otherTableNameExists(*f, &rc);
    if (rc) return fail(rc);
    // The file itself goes with its last table. Its name goes while it is
    // still held alone, so that no opener comes in between.
    if (!others) {
        f->discard();
        const std::string path = f->name();
        FileSystem& sys = fsOf(fs);
        rc = sys.remove(path);
        int ce = f->close();
        if (rc) return rc;
        if (ce) return ce;
        sys.syncDirectory(path);
        return err::Ok;
    }
    if ((rc = deleteTableEntries(*f, table))) return fail(rc);
    if ((rc = f->endWriting())) return fail(rc);
    return f->close();
}

int Table::copy(std::string_view from, std::string_view to, const std::string& owner, FileSystem* fs) {
    return copyOrRename(from, to, owner, false, fs);
}

int Table::rename(std::string_view from, std::string_view to, const std::string& owner, FileSystem* fs) {
    return copyOrRename(from, to, owner, true, fs);
}

}  // namespace norvala::storage
