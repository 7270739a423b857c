/*
 * Turns a command line into one operation on a data file and an exit code: 0 for success, 1 for a
 * failed command or problems found, 2 for a wrong command line. run sorts the arguments and passes
 * the file name to a command function, which writes results to out and its own failures to err.
 * Schema, dump and build first settle which table is meant, while tables, check and stats work
 * from the file's list of names. The reading commands open the file read-only and let others use
 * it; build opens it through the driver for writing.
 */
#include "tools/qbf/qbf_commands.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "base/codepage.h"
#include "storage/driver.h"
#include "storage/driver_fields.h"
#include "storage/entry_keys.h"
#include "storage/error_text.h"
#include "storage/errors.h"
#include "storage/key_encoding.h"
#include "storage/keys.h"
#include "storage/memo.h"
#include "storage/options.h"
#include "storage/physical_file.h"
#include "storage/table.h"
#include "storage/table_name.h"
#include "storage/trace.h"
#include "storage/txn_physical.h"
#include "storage/verify.h"

namespace norvala::qbf {

using namespace norvala::storage;

namespace {

const char* kUsage =
    "usage: qbf COMMAND FILE [options]\n"
    "\n"
    "FILE is a data file (the extension .QBF may be left out), optionally\n"
    "followed by \\! and a table name; without one, the file's only table.\n"
    "\n"
    "commands:\n"
    "  tables FILE             list the tables of the file\n"
    "  schema FILE             show a table's fields, keys and memos\n"
    "  dump FILE [--key NAME]  write the records as CSV (UTF-8, header row),\n"
    "                          in record-number order or in the order of a key\n"
    "  check FILE              verify the tree, the record and key counts, every\n"
    "                          record's key entries and the memo chunks; exit 0\n"
    "                          when sound, 1 with one line per problem\n"
    "  build FILE              rebuild every key of the table from its records\n"
    "  stats FILE              sizes, pages, entries and counts\n"
    "  --help                  this text\n"
    "\n"
    "The owner string of an encrypted file is read from the environment\n"
    "variable QBF_OWNER.\n";

constexpr uint32_t kReadShared = open_mode::ReadOnly | open_mode::DenyNone;

// Read afresh at each open and not kept. A variable that is not set counts as an empty owner
// string.
std::string owner() {
    const char* o = std::getenv("QBF_OWNER");
    return o ? std::string(o) : std::string();
}

std::string utf8(std::string_view cp1251) { return base::cp1251ToUtf8(cp1251); }

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

// Internal codes and ordinary error codes have separate text tables, so the kind of code is tested
// first. The number is shown in both cases.
std::string describe(int code) {
    if (isInternalError(code))
        return "internal error " + std::to_string(code) + " (" + internalErrorMeaning(code) + ")";
    return errorText(code) + " (" + std::to_string(code) + ")";
}

// An open file for the walk over its entries; closed on scope exit.
struct OpenFile {
    // Null means there is nothing to close. The functions below set it back to null when an open
    // fails, so the destructor acts on opened files alone; it ends the span before it closes the
    // file.
    PhysicalFile* file = nullptr;
    ~OpenFile() {
        if (file) {
            file->endSpan();
            file->close();
        }
    }
};

// Reads the names straight from the file's entries, without opening a table. The key of a name
// entry is the kTableName byte followed by the name. The return value is 0 or an error code, and
// nothing is printed here.
int tableNames(const std::string& fileName, std::vector<std::string>* names) {
    OpenFile f;
    int rc = PhysicalFile::open(completeFileName(fileName), kReadShared, owner(), &f.file);
    if (rc) {
        f.file = nullptr;
        return rc;
    }
    Bytes start(1, char(entry_keys::kTableName));
    rc = f.file->forEachFrom(start, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        // The walk goes forward in key order from the kTableName byte, so the first key with
        // another first byte lies past the last name and ends it.
        if (e.key.empty() || uint8_t(e.key[0]) != entry_keys::kTableName) return false;
        names->push_back(e.key.substr(1));
        return true;
    });
    return rc;
}

// The table a FILE argument means, as a name for Table::open.
bool resolveTable(const std::string& arg, std::string* full, std::ostream& err) {
    // An argument that names its table is passed on unchecked; a table that does not exist shows
    // up when the caller opens it.
    if (arg.find(kTableSeparator) != std::string::npos) {
        *full = arg;
        return true;
    }
    std::vector<std::string> names;
    int rc = tableNames(arg, &names);
    if (rc) {
        err << "qbf: " << arg << ": " << describe(rc) << "\n";
        return false;
    }
    if (names.empty()) {
        err << "qbf: " << arg << ": the file holds no table\n";
        return false;
    }
    // One table is needed to go on, so with several the message lists their names for the user to
    // choose from. With exactly one, its name is added behind the separator, unless it is
    // kUnnamedTable, in which case the file name alone is enough.
    if (names.size() > 1) {
        err << "qbf: " << arg << ": the file holds several tables; name one after \\!:";
        for (const auto& n : names) err << " " << utf8(n);
        err << "\n";
        return false;
    }
    *full = names[0] == kUnnamedTable ? arg : arg + std::string(kTableSeparator) + names[0];
    return true;
}

// Prints the message itself, so callers just test for a non-zero result and return 1.
int openTable(const std::string& full, std::unique_ptr<Table>* t, std::ostream& err) {
    int rc = Table::open(full, owner(), kReadShared, nullptr, false, t);
    if (rc) err << "qbf: " << full << ": " << describe(rc) << "\n";
    return rc;
}

// The label is preferred and the name stands in when it is empty. The result is in the order of
// def.memos, which the dump relies on to match columns with values.
std::vector<std::string> memoColumns(const TableDef& def) {
    std::vector<std::string> out;
    for (const auto& m : def.memos) out.push_back(m.label.empty() ? m.name : m.label);
    return out;
}

// --- commands ----------------------------------------------------------------

int cmdTables(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<std::string> names;
    int rc = tableNames(file, &names);
    if (rc) {
        err << "qbf: " << file << ": " << describe(rc) << "\n";
        return 1;
    }
    for (const auto& n : names) out << utf8(n) << "\n";
    return 0;
}

int cmdSchema(const std::string& file, std::ostream& out, std::ostream& err) {
    std::string full;
    if (!resolveTable(file, &full, err)) return 1;
    std::unique_ptr<Table> t;
    if (openTable(full, &t, err)) return 1;
    TraceDeclaration d;
    d.fullName = t->name().fullName();
    // Records just whether an owner string is given in the environment; the string itself is not
    // put into the declaration.
    d.ownerSet = !owner().empty();
    for (const auto& line : traceDeclarationLines(d, t->def())) out << utf8(line) << "\n";
    out << "record size " << t->def().recordSize << ", " << (t->oem() ? "texts in the OEM code page" : "texts as stored")
        << "\n";
    t->close();
    return 0;
}

// Writes the header first and then a line per record through emit, which both walks share. The
// column order is fields and then memos, in the header as in the values, and the hex marks depend
// on it.
int cmdDump(const std::string& file, const std::string& keyName, std::ostream& out, std::ostream& err) {
    std::string full;
    if (!resolveTable(file, &full, err)) return 1;
    std::unique_ptr<Table> t;
    if (openTable(full, &t, err)) return 1;
    const TableDef& def = t->def();
    // -1 stands for record-number order and is also how the search below tells that no key was
    // found.
    int key = -1;
    if (!keyName.empty()) {
        for (size_t k = 0; k < def.keys.size(); ++k) {
            const KeyDef& kd = def.keys[k];
            // Dynamic indexes cannot be chosen, so naming one gives the "no key named" message.
            if (kd.has(key_attr::DynamicIndex)) continue;
            if (equalsIgnoringAsciiCase(kd.name, keyName) || equalsIgnoringAsciiCase(kd.label, keyName)) key = int(k);
        }
        if (key < 0) {
            err << "qbf: " << full << ": no key named " << keyName << "\n";
            t->close();
            return 1;
        }
    }
    std::vector<std::string> header = fieldColumnNames(def);
    for (const auto& m : memoColumns(def)) header.push_back(m);
    for (size_t i = 0; i < header.size(); ++i) out << (i ? "," : "") << csvField(utf8(header[i]));
    out << "\n";

    // BLOB and BINARY memo columns are written in hex as they are; every
    // other column is text in code page 1251 and goes out as UTF-8.
    std::vector<bool> hexColumn(header.size(), false);
    // Memo columns are the last ones of the header. With 5 columns of which 2 are memos, i 0 and 1
    // mark columns 3 and 4.
    for (size_t i = 0; i < def.memos.size(); ++i)
        hexColumn[header.size() - def.memos.size() + i] =
            def.memos[i].isBlob() || (def.memos[i].attributes & memo_attr::Binary) != 0;
    std::vector<uint8_t> image(def.recordSize);
    // Returns 0 to go on with the next record; another value ends the walk and is looked at after
    // the loops.
    auto emit = [&](uint32_t rec) -> int {
        int rc = t->get(rec, image.data(), true, false);
        if (rc) return rc;
        std::vector<std::string> values = fieldColumnValues(def, image.data(), image.size());
        MemoSet& memos = t->memos();
        for (size_t i = 0; i < memos.count(); ++i) {
            const MemoDef& md = memos.def(i);
            if (md.isBlob()) {
                const Bytes* data = nullptr;
                // blobContents is asked by a number counted from 1, so the memo at index 0 is
                // number 1. A failed read or missing data leaves the cell empty, which keeps the
                // later columns in their places.
                int b = int(i + 1);
                values.push_back(memos.blobContents(b, &data) == 0 && data ? hex(*data) : std::string());
            } else {
                // Spaces at the end are cut off, so a memo of nothing but spaces gives an empty
                // cell.
                std::string text = memos.memo(i);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                values.push_back((md.attributes & memo_attr::Binary) ? hex(text) : text);
            }
        }
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? "," : "") << csvField(i < hexColumn.size() && hexColumn[i] ? values[i] : utf8(values[i]));
        out << "\n";
        return 0;
    };
    int rc = 0;
    if (key < 0) {
        uint32_t rec = 0;
        // Each step passes in the last record number and gets the next; the walk starts from 0. A
        // result of 0 in rec means the end, which is why the loop tests it apart from the error
        // code.
        while ((rc = t->nextRecord(rec, &rec)) == 0 && rec != 0)
            if ((rc = emit(rec)) != 0) break;
    } else {
        KeyHit hit;
        Bytes pos;
        // pos is empty at first, which starts the walk at the beginning of the key, and then
        // carries the position of the last hit into the next call.
        while ((rc = t->nextInKey(size_t(key), pos, &hit)) == 0) {
            pos = hit.position;
            if ((rc = emit(hit.record)) != 0) break;
        }
    }
    t->endOperation();
    t->close();
    // The key walk has no end mark of its own but stops with RecordNotAvailable, so that code
    // counts as success here. Lines already written stay in the output when another error ends the
    // dump.
    if (rc != 0 && rc != err::RecordNotAvailable) {
        err << "qbf: " << full << ": " << describe(rc) << "\n";
        return 1;
    }
    return 0;
}

// The checks of one table beyond the tree: counts, key entries, memo chunks.
void checkTable(Table& t, std::vector<std::string>& problems, uint64_t* recordsOut) {
    // Works in two stages: one walk over the table's entries sorts them by kind, then counts, keys
    // and memos are compared with what was collected. Problems are added to the list and the
    // checking goes on where it can, so a single run shows many of them.
    const TableDef& def = t.def();
    const std::string name = t.name().table;
    auto problem = [&](const std::string& text) { problems.push_back(utf8(name) + ": " + text); };
    PhysicalFile& file = t.file();

    // Every entry of the table, by kind.
    std::set<uint32_t> records;
    // Indexed by key number, with an empty list for a key without entries. Memo chunks are grouped
    // by record and memo number instead.
    std::vector<std::vector<Entry>> keyEntries(def.keys.size());
    std::map<std::pair<uint32_t, uint8_t>, std::vector<Entry>> memoChunks;
    Bytes prefix;
    // Keys of table entries start with the table number as 4 bytes, high byte first, so the
    // table's entries lie together: number 258 gives 00 00 01 02. The first key with another
    // prefix ends the walk.
    putBigEndian32(prefix, t.number());
    int rc = file.forEachFrom(prefix, PhysicalFile::Direction::Forward, true, [&](const Entry& e) {
        if (e.key.compare(0, prefix.size(), prefix) != 0) return false;
        entry_keys::ParsedKey p;
        bool ok = entry_keys::parseKey(e.key, p);
        switch (p.kind) {
            case entry_keys::Kind::Record:
                records.insert(p.record);
                // A record of the wrong size is reported but still counts as present, so it does
                // not also upset the record count.
                if (e.payload.size() != def.recordSize)
                    problem("record " + std::to_string(p.record) + " holds " + std::to_string(e.payload.size()) +
                            " bytes, not " + std::to_string(def.recordSize));
                break;
            case entry_keys::Kind::KeyEntry:
                // The range test has to come first, because the second half uses keyNumber as an
                // index into def.keys.
                if (p.keyNumber >= def.keys.size() || def.keys[p.keyNumber].has(key_attr::DynamicIndex))
                    problem("an entry of key number " + std::to_string(p.keyNumber) + ", which the table does not have");
                else
                    keyEntries[p.keyNumber].push_back(e);
                break;
            case entry_keys::Kind::Memo:
                memoChunks[{p.record, p.memo}].push_back(e);
                break;
            // These kinds belong to the table as well but are not examined here; they are listed
            // so that they do not fall to the default branch.
            case entry_keys::Kind::Counter:
            case entry_keys::Kind::Definition:
            case entry_keys::Kind::Collation:
                break;
            default:
                if (!ok || p.kind == entry_keys::Kind::Unknown) problem("an entry of unknown kind: " + hex(e.key));
                break;
        }
        return true;
    });
    // An incomplete walk would make good records look missing, so the comparisons are skipped.
    // recordsOut is not set then, and the caller's 0 stands.
    if (rc) {
        problem("walk of its entries failed: " + describe(rc));
        return;
    }
    *recordsOut = records.size();

    uint32_t counted = 0;
    if ((rc = t.recordCount(&counted)) != 0)
        problem("record count unreadable: " + describe(rc));
    else if (counted != records.size())
        problem("the record count says " + std::to_string(counted) + ", the table holds " +
                std::to_string(records.size()));

    // Keys: each record's entry present (below the rebuild point), no stray
    // entries, counts as the counters say.
    std::map<uint32_t, std::vector<uint8_t>> images;
    // Images are read once and used for every key. A record that cannot be read gets no image, so
    // the search for missing entries further down passes over it.
    for (uint32_t rec : records) {
        std::vector<uint8_t> image(def.recordSize);
        if ((rc = t.readImage(rec, image.data())) != 0) {
            problem("record " + std::to_string(rec) + " unreadable: " + describe(rc));
            continue;
        }
        images.emplace(rec, std::move(image));
    }
    for (size_t k = 0; k < def.keys.size(); ++k) {
        const KeyDef& kd = def.keys[k];
        if (kd.has(key_attr::DynamicIndex)) continue;
        const std::string label = utf8(kd.label.empty() ? kd.name : kd.label);
        Counter counter;
        if ((rc = readCounter(file, t.number(), uint8_t(k), &counter)) != 0) {
            problem(label + ": counter unreadable: " + describe(rc));
            continue;
        }
        // 0 means there is no rebuild point and every record is held to account. With a point of
        // 40, records 1 to 39 must have their entries, and those from 40 on may be without.
        const uint32_t point = counter.second;  // records from here on may lack entries
        // An INDEX is not kept up to date: its entries of records at or past
        // the rebuild point may be left over from changes and deletes, and
        // the next BUILD replaces them.
        const bool staleAllowed = kd.has(key_attr::Index);
        // Collects the keys found, so that the second loop can ask from the record's side whether
        // its entry is there.
        std::set<Bytes> present;
        for (const Entry& e : keyEntries[k]) {
            present.insert(e.key);
            uint32_t rec = keyEntryRecord(e);
            // Skipped entries have already gone into present and still count in the comparison
            // with the counter below. For keys without the Index attribute, entries past the point
            // are checked like the others.
            if (staleAllowed && point != 0 && rec >= point) continue;
            auto it = images.find(rec);
            if (it == images.end()) {
                problem(label + ": an entry for record " + std::to_string(rec) + ", which does not exist");
            } else if (t.keyPosition(k, it->second.data(), rec) != e.key) {
                // keyPosition builds the key that the record's present contents call for. A
                // difference means that the entry was made from other contents.
                problem(label + ": the entry for record " + std::to_string(rec) + " does not match the record");
            }
        }
        if (counter.count != keyEntries[k].size())
            problem(label + ": the counter says " + std::to_string(counter.count) + " entries, the key holds " +
                    std::to_string(keyEntries[k].size()));
        for (const auto& [rec, image] : images) {
            // The reverse check: the first loop finds entries without a matching record, this one
            // finds records without an entry.
            if (point != 0 && rec >= point) continue;
            // A key with the Opt attribute has no entry for a record whose key is null, so a
            // missing entry is right there.
            if (kd.has(key_attr::Opt) && isNullKey(def, kd, image.data())) continue;
            if (!present.count(t.keyPosition(k, image.data(), rec)))
                problem(label + ": no entry for record " + std::to_string(rec));
        }
    }

    // Memo chunks: of existing records and memos, numbered from 0 without
    // gaps, full but for the last; a BLOB's size as its chunks hold.
    for (const auto& [id, chunks] : memoChunks) {
        const auto [rec, memo] = id;
        std::string where = "memo " + std::to_string(memo) + " of record " + std::to_string(rec);
        // Checking goes on after this report, since the chunks can be measured without the record.
        // An unknown memo number ends it for this group, because the definition is needed to tell
        // a BLOB from a text.
        if (!records.count(rec)) problem(where + ": chunks of a record that does not exist");
        if (memo >= def.memos.size()) {
            problem(where + ": chunks of a memo the table does not have");
            continue;
        }
        bool blob = def.memos[memo].isBlob();
        uint64_t content = 0;
        uint32_t declared = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            // The walk delivered the chunks in key order, so chunk number and list index should
            // agree. Chunks 0, 1 and 3 give "chunk 3 where chunk 2 belongs" at i 2. The loop then
            // ends, and the sizes below cover just the chunks before the gap.
            entry_keys::ParsedKey p;
            entry_keys::parseKey(chunks[i].key, p);
            if (p.chunk != i) {
                problem(where + ": chunk " + std::to_string(p.chunk) + " where chunk " + std::to_string(i) +
                        " belongs");
                break;
            }
            // The first chunk of a BLOB begins with 4 bytes that hold its size. They are not
            // content and are taken off before the length is checked and added up.
            size_t head = (blob && i == 0) ? 4 : 0;
            if (chunks[i].payload.size() < head) {
                problem(where + ": chunk 0 too short for the size");
                break;
            }
            // memcpy is used because the payload need not be aligned for a 32-bit read.
            if (head) std::memcpy(&declared, chunks[i].payload.data(), 4);
            size_t bytes = chunks[i].payload.size() - head;
            // No chunk may exceed kMemoChunkSize, and each one before the last must have exactly
            // that size. The last may be shorter.
            if (bytes > kMemoChunkSize || (i + 1 < chunks.size() && bytes != kMemoChunkSize))
                problem(where + ": chunk " + std::to_string(i) + " holds " + std::to_string(bytes) + " bytes");
            content += bytes;
        }
        if (blob && declared != content)
            problem(where + ": the size says " + std::to_string(declared) + " bytes, the chunks hold " +
                    std::to_string(content));
        // A text memo may hold less than its declared size, so just an excess is a problem. A BLOB
        // has no such limit and is compared with its stored size instead.
        if (!blob && content > def.memos[memo].size)
            problem(where + ": " + std::to_string(content) + " bytes in a memo of " +
                    std::to_string(def.memos[memo].size));
    }
}

// Checks the tree of the whole file first, then the tables one by one, or the named one alone.
// Problems found are results and go to out, while a file that cannot be opened or listed is
// reported on err; both give exit code 1.
int cmdCheck(const std::string& arg, std::ostream& out, std::ostream& err) {
    std::string fileName = arg, only;
    if (size_t p = arg.find(kTableSeparator); p != std::string::npos) {
        fileName = arg.substr(0, p);
        // The name is brought to upper case because it is compared exactly with the stored names
        // below.
        only = upperTableName(arg.substr(p + kTableSeparator.size()));
    }
    std::vector<std::string> problems;
    {
        OpenFile f;
        int rc = PhysicalFile::open(completeFileName(fileName), kReadShared, owner(), &f.file);
        if (rc) {
            f.file = nullptr;
            err << "qbf: " << fileName << ": " << describe(rc) << "\n";
            return 1;
        }
        // Damage in the tree does not stop the command; the tables are still tried. The block
        // closes this handle before the file is opened again for the names.
        for (const auto& p : verify(*f.file)) problems.push_back("tree: " + p);
    }
    std::vector<std::string> names;
    if (int rc = tableNames(fileName, &names)) {
        err << "qbf: " << fileName << ": " << describe(rc) << "\n";
        return 1;
    }
    uint64_t records = 0;
    size_t tables = 0;
    for (const auto& n : names) {
        if (!only.empty() && n != only) continue;
        ++tables;
        std::unique_ptr<Table> t;
        std::string full = fileName + std::string(kTableSeparator) + n;
        int rc = Table::open(full, owner(), kReadShared, nullptr, false, &t);
        if (rc) {
            // A table that cannot be opened is one more problem in the list, and the remaining
            // tables are still checked.
            problems.push_back(utf8(n) + ": cannot be opened: " + describe(rc));
            continue;
        }
        uint64_t r = 0;
        checkTable(*t, problems, &r);
        records += r;
        t->endOperation();
        t->close();
    }
    // Without this line a mistyped table name would match nothing and end in "ok: 0 tables".
    if (!only.empty() && tables == 0) problems.push_back(utf8(only) + ": no such table in the file");
    if (!problems.empty()) {
        for (const auto& p : problems) out << p << "\n";
        return 1;
    }
    out << "ok: " << tables << (tables == 1 ? " table, " : " tables, ") << records
        << (records == 1 ? " record" : " records") << "\n";
    return 0;
}

// Opens the table twice: first read-only to learn which keys are indexes, then through the driver
// to build. An error ends the building but not the function, so the file is still closed before
// the message is written.
int cmdBuild(const std::string& file, std::ostream& out, std::ostream& err) {
    std::string full;
    if (!resolveTable(file, &full, err)) return 1;
    // BUILD of the table leaves out INDEX keys; they are built one by one.
    std::vector<int> indexes;
    {
        // The block closes this first handle before the driver opens the file with DenyWrite
        // below.
        std::unique_ptr<Table> t;
        if (openTable(full, &t, err)) return 1;
        const TableDef& def = t->def();
        // The driver counts keys from 1, so k 0 is stored as 1. Dynamic indexes are left out even
        // when they carry the Index attribute.
        for (size_t k = 0; k < def.keys.size(); ++k)
            if (def.keys[k].has(key_attr::Index) && !def.keys[k].has(key_attr::DynamicIndex))
                indexes.push_back(int(k + 1));
        t->close();
    }
    // Through the driver, as the program builds: open denying others
    // writing, full build, close.
    FileObject f;
    f.name = full;
    f.owner = owner();
    CallArgs mode;
    mode.value = access_mode::ReadWrite | access_mode::DenyWrite;
    driverCall(op::OPEN, f, mode);
    if (f.error()) {
        err << "qbf: " << full << ": " << describe(f.error()) << "\n";
        return 1;
    }
    // The option text is pushed for SEND and popped right after it. Push and pop must stay paired
    // so that nothing is left on the stack for the calls that follow.
    f.pushString("FULLBUILD=ON");
    driverCall(op::SEND, f);
    f.popString();
    driverCall(op::BUILDfile, f);
    // Error and code are copied at once, because f is used again for RECORDSfile and CLOSE before
    // they are reported.
    int e = f.error();
    std::string code = f.fileErrorCode();
    // Stops at the first failure, so e and code still describe the build that failed.
    for (size_t i = 0; i < indexes.size() && e == 0; ++i) {
        f.pushString("FULLBUILD=ON");
        driverCall(op::SEND, f);
        f.popString();
        CallArgs key;
        key.key = indexes[i];
        driverCall(op::BUILDkey, f, key);
        e = f.error();
        code = f.fileErrorCode();
    }
    // The count has to be taken while the file is open.
    int32_t records = driverCall(op::RECORDSfile, f);
    driverCall(op::CLOSE, f);
    if (e) {
        // FileSystemError is a general code, and the more exact number comes as text in
        // fileErrorCode. That one is described when present; otherwise e itself is.
        err << "qbf: " << full << ": BUILD failed: " << describe(e == err::FileSystemError && !code.empty()
                                                                     ? std::atoi(code.c_str())
                                                                     : e)
            << "\n";
        return 1;
    }
    out << "built: " << records << (records == 1 ? " record" : " records") << "\n";
    return 0;
}

// A table name in the argument is cut off, so the figures cover the whole file. The tree is walked
// first on a raw handle, which the block closes before the tables are opened.
int cmdStats(const std::string& arg, std::ostream& out, std::ostream& err) {
    std::string fileName = arg;
    if (size_t p = arg.find(kTableSeparator); p != std::string::npos) fileName = arg.substr(0, p);
    const std::string path = completeFileName(fileName);
    {
        OpenFile f;
        int rc = PhysicalFile::open(path, kReadShared, owner(), &f.file);
        if (rc) {
            f.file = nullptr;
            err << "qbf: " << fileName << ": " << describe(rc) << "\n";
            return 1;
        }
        uint64_t size = 0;
        f.file->file().size(&size);
        VerifyReport report = verifyTree(*f.file);
        // Counts pages by size class; the map prints the classes in rising order.
        std::map<int, size_t> perClass;
        for (const auto& p : report.pages) perClass[p.cls]++;
        out << "file: " << path << "\n";
        out << "size: " << size << " bytes\n";
        out << "tree height: " << report.height << "\n";
        out << "pages: " << report.pages.size() << "\n";
        for (const auto& [cls, n] : perClass) out << "pages of size class " << cls << ": " << n << "\n";
        out << "entries: " << report.entries << "\n";
        out << "last identifier: " << f.file->lastIdentifier() << "\n";
        if (!report.ok()) out << "problems: " << report.problems.size() << " (see qbf check)\n";
    }
    std::vector<std::string> names;
    if (int rc = tableNames(fileName, &names)) {
        err << "qbf: " << fileName << ": " << describe(rc) << "\n";
        return 1;
    }
    for (const auto& n : names) {
        std::unique_ptr<Table> t;
        int rc = Table::open(fileName + std::string(kTableSeparator) + n, owner(), kReadShared, nullptr, false, &t);
        out << "table " << utf8(n);
        // The error is written on the line already begun for this table, and the listing goes on.
        // The exit code stays 0, unlike that of check.
        if (rc) {
            out << ": " << describe(rc) << "\n";
            continue;
        }
        uint32_t records = 0;
        t->recordCount(&records);
        out << ": " << records << " records of " << t->def().recordSize << " bytes\n";
        for (size_t k = 0; k < t->def().keys.size(); ++k) {
            const KeyDef& kd = t->def().keys[k];
            if (kd.has(key_attr::DynamicIndex)) continue;
            Counter c;
            readCounter(t->file(), t->number(), uint8_t(k), &c);
            out << "  " << (kd.has(key_attr::Index) ? "index " : "key ") << utf8(kd.label.empty() ? kd.name : kd.label)
                << ": " << c.count << " entries";
            // 0 means that no records wait for a rebuild, so nothing is added to the line.
            if (c.second) out << ", to be built from record " << c.second;
            out << "\n";
        }
        t->endOperation();
        t->close();
    }
    return 0;
}

}  // namespace

// Quotes a text when it holds a comma, a quote or a line break, or when it begins or ends with a
// space, which a reader might otherwise trim. Inner quotes are doubled: say "hi" becomes "say
// ""hi""". An empty text is returned as it is.
std::string csvField(const std::string& text) {
    bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    s += '"';
    return s;
}

// args holds the words after the program name, with the command first. The help words are answered
// before a file name is asked for.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A file left with an interrupted multi-file commit rolls as its
    // control files say, also when the tool is the first to open it.
    txnInstallRecoveryCheck();
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        out << kUsage;
        return 0;
    }
    std::string file, key;
    for (size_t i = 1; i < args.size(); ++i) {
        // The option is known for dump alone; with another command it falls through to "unexpected
        // argument".
        if (args[i] == "--key" && cmd == "dump") {
            if (i + 1 >= args.size()) {
                err << "qbf: --key needs a key name\n";
                return 2;
            }
            key = args[++i];
        } else if (file.empty() && !(args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-')) {
            file = args[i];
        } else {
            err << "qbf: unexpected argument " << args[i] << "\n" << kUsage;
            return 2;
        }
    }
    if (file.empty()) {
        err << "qbf: " << cmd << ": no FILE given\n" << kUsage;
        return 2;
    }
    // The command word is compared only now, so an unknown command without a file name gets the
    // "no FILE given" message first.
    if (cmd == "tables") return cmdTables(file, out, err);
    if (cmd == "schema") return cmdSchema(file, out, err);
    if (cmd == "dump") return cmdDump(file, key, out, err);
    if (cmd == "check") return cmdCheck(file, out, err);
    if (cmd == "build") return cmdBuild(file, out, err);
    if (cmd == "stats") return cmdStats(file, out, err);
    err << "qbf: unknown command " << cmd << "\n" << kUsage;
    return 2;
}

}  // namespace norvala::qbf
