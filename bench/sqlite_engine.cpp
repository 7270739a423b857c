// The SQLite side: one table with the record image as a BLOB next to the key
// columns, the six keys as the primary key and five indexes, every statement
// prepared once.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "bench/bench_engine.h"

namespace norvala::bench {

namespace {

// The surname index must stay first: rebuildFamKey() creates kIndexes[0] after prepareRebuild()
// has dropped karta_fam by name.
const char* const kIndexes[] = {
    "CREATE INDEX karta_fam ON karta(fam, nom)",
    "CREATE INDEX karta_str ON karta(strukt)",
    "CREATE INDEX karta_otd ON karta(otd)",
    "CREATE INDEX karta_pos ON karta(post)",
    "CREATE INDEX karta_prof ON karta(proff)",
};
// Must name the same indexes as kIndexes. One missing here would not be dropped before a bulk
// load, and creating it again in endBulk() would fail.
const char* const kIndexNames[] = {"karta_fam", "karta_str", "karta_otd", "karta_pos", "karta_prof"};

// Owns one prepared statement. reset() here finalizes it, unlike sqlite3_reset(), which only
// rewinds. Copying is ruled out because two owners would finalize the same handle twice.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }
    void prepare(sqlite3* db, const char* sql) {
        // Releases the previous statement, so prepareAll() can be called again on an open
        // database.
        reset();
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw BenchError(std::string("sqlite prepare: ") + sqlite3_errmsg(db) + ": " + sql);
    }
    void reset() {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Keeps one connection and four statements; db_ is null while closed. Outside beginBulk() and
// endBulk() no transaction is open, so each insert() is committed by itself, which is what
// addCommitted() relies on.
class SqliteEngine final : public BenchEngine {
public:
    SqliteEngine(std::string dir, std::string journal)
        : dir_(std::move(dir)), journal_(std::move(journal)), path_(dir_ + "/karta.db") {}
    ~SqliteEngine() override { closeQuietly(); }

    std::string side() const override { return "sqlite"; }
    std::string variant() const override { return journal_; }

    void create() override {
        closeQuietly();
        // The side files go as well, since SQLite could apply a journal or log left by an earlier
        // database to the new one.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
        openDb(false);
        exec("CREATE TABLE karta(num INTEGER PRIMARY KEY, fam BLOB, nom BLOB, strukt BLOB, "
             "otd BLOB, post BLOB, proff BLOB, rec BLOB NOT NULL)");
        for (const char* sql : kIndexes) exec(sql);
        // Comes after the table is created, because SQLite resolves table and column names when it
        // prepares a statement.
        prepareAll();
    }

    void open(bool readOnly) override {
        closeQuietly();
        openDb(readOnly);
        prepareAll();
    }

    void close() override { closeQuietly(); }

    void addCommitted(const KartaImage& rec) override { insert(rec); }

    void beginBulk(BulkMode mode) override {
        mode_ = mode;
        // With KeysAfter the indexes are dropped before the transaction begins, so the inserts
        // touch only the table.
        if (mode == BulkMode::KeysAfter)
            for (const char* name : kIndexNames) exec(std::string("DROP INDEX IF EXISTS ") + name);
        exec("BEGIN");
    }
    void addBulk(const KartaImage& rec) override { insert(rec); }
    void endBulk() override {
        // The indexes are created before COMMIT, so cards and indexes become durable in one
        // commit.
        if (mode_ == BulkMode::KeysAfter)
            for (const char* sql : kIndexes) exec(sql);
        exec("COMMIT");
    }

    bool get(uint32_t num, KartaImage& out) override {
        sqlite3_stmt* s = get_.get();
        sqlite3_bind_int64(s, 1, num);
        int rc = sqlite3_step(s);
        bool found = false;
        if (rc == SQLITE_ROW) {
            copyRecord(s, out.data());
            found = true;
        } else if (rc != SQLITE_DONE) {
            fail("select by number");
        }
        // Without the rewind the next sqlite3_bind call on this statement would be refused, and
        // its read lock could stay held.
        sqlite3_reset(s);
        return found;
    }

    uint64_t scanAll(uint64_t& checksum) override {
        sqlite3_stmt* s = scanAll_.get();
        uint64_t n = 0;
        int rc;
        KartaImage rec;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            copyRecord(s, rec.data());
            checksum = mixRecord(checksum, rec.data());
            ++n;
        }
        if (rc != SQLITE_DONE) fail("ordered scan");
        sqlite3_reset(s);
        return n;
    }

    uint64_t scanFrom(std::string_view fam, int count, uint64_t& checksum) override {
        sqlite3_stmt* s = scanFrom_.get();
        // The fam column holds collation bytes compared byte by byte, so the surname sought must
        // pass through the same text trimming and folding as the stored ones.
        std::string key = collationBytes(fieldText(reinterpret_cast<const uint8_t*>(fam.data()), 0,
                                                     static_cast<uint16_t>(fam.size())));
        // SQLITE_TRANSIENT has SQLite take its own copy, so the binding doesn't depend on the
        // local key.
        sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, count);
        uint64_t n = 0;
        int rc;
        KartaImage rec;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            copyRecord(s, rec.data());
            checksum = mixRecord(checksum, rec.data());
            ++n;
        }
        if (rc != SQLITE_DONE) fail("scan from a surname");
        sqlite3_reset(s);
        return n;
    }

    void prepareRebuild() override {
        // The scans' statements use the index; drop them before the index.
        scanAll_.reset();
        scanFrom_.reset();
        exec("DROP INDEX IF EXISTS karta_fam");
    }
    void rebuildFamKey() override {
        exec(kIndexes[0]);
        // Brings back the two scan statements that prepareRebuild() released; a scan between the
        // two calls would have no statement to step.
        prepareAll();
    }

    uint64_t bytesOnDisk() const override {
        uint64_t total = 0;
        for (const char* suffix : {"", "-journal", "-wal"}) {
            struct stat st {};
            // A side file that doesn't exist fails stat() and adds nothing, so the sum fits either
            // journal mode.
            if (::stat((path_ + suffix).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
        }
        return total;
    }

private:
    void openDb(bool readOnly) {
        int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // SQLite usually returns a handle even when opening fails, and the message lives in
            // it, so it is copied before the handle is closed. A null handle means there was no
            // memory for one.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            closeQuietly();
            throw BenchError("sqlite open " + path_ + ": " + msg);
        }
        // Waits up to 10 seconds for a lock before giving up with a busy error.
        sqlite3_busy_timeout(db_, 10000);
        // Changing the journal mode can write to the database, so a read-only connection keeps the
        // mode it finds.
        if (!readOnly) exec("PRAGMA journal_mode=" + journal_);
        exec("PRAGMA synchronous=FULL");
    }

    void prepareAll() {
        get_.prepare(db_, "SELECT rec FROM karta WHERE num = ?1");
        // Cards without surname and first name have a null fam and are left out, as an optional
        // key leaves them out. The number settles the order of equal names; being the rowid, it
        // also ends each index entry, so karta_fam can supply this order without a sort.
        scanAll_.prepare(db_, "SELECT rec FROM karta WHERE fam IS NOT NULL ORDER BY fam, nom, num");
        scanFrom_.prepare(db_, "SELECT rec FROM karta WHERE fam >= ?1 ORDER BY fam, nom, num LIMIT ?2");
        insert_.prepare(db_, "INSERT INTO karta(num, fam, nom, strukt, otd, post, proff, rec) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    }

    // The statements go first: sqlite3_close() refuses to close a connection that still has
    // unfinalized ones.
    void closeQuietly() {
        get_.reset();
        scanAll_.reset();
        scanFrom_.reset();
        insert_.reset();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            // The message was allocated by SQLite and must be freed by it, after the copy into
            // msg.
            sqlite3_free(err);
            throw BenchError("sqlite: " + msg + ": " + sql);
        }
    }

    [[noreturn]] void fail(const char* what) {
        throw BenchError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
    }

    static void copyRecord(sqlite3_stmt* s, uint8_t* out) {
        // The pointer is valid only until the statement is stepped or rewound, so the bytes are
        // copied out at once. The size test keeps the copy within the stored blob.
        const void* p = sqlite3_column_blob(s, 0);
        int n = sqlite3_column_bytes(s, 0);
        if (!p || n != static_cast<int>(kKartaSize)) throw BenchError("sqlite: record of wrong size");
        std::memcpy(out, p, kKartaSize);
    }

    // Turns an empty key value into null, the mark of a card with no entry in that key.
    static void bindKey(sqlite3_stmt* s, int col, const std::string& v) {
        if (v.empty())
            sqlite3_bind_null(s, col);
        else
            sqlite3_bind_blob(s, col, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }

    void insert(const KartaImage& rec) {
        const auto& keys = kartaKeys();
        sqlite3_stmt* s = insert_.get();
        sqlite3_bind_int64(s, 1, getDecimal(rec.data(), kar::NUM, 7));
        std::string fam = keyColumn(rec.data(), keys[kFamKey], 0);
        std::string nom = keyColumn(rec.data(), keys[kFamKey], 1);
        // An optional key keeps no entry when all its parts are empty.
        if (fam.empty() && nom.empty()) {
            sqlite3_bind_null(s, 2);
            sqlite3_bind_null(s, 3);
        } else {
            // With just one part empty, both are bound as blobs. A card with a first name but no
            // surname gets a zero-length fam, which is not null: it stays in the scans and sorts
            // first.
            sqlite3_bind_blob(s, 2, fam.data(), static_cast<int>(fam.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 3, nom.data(), static_cast<int>(nom.size()), SQLITE_TRANSIENT);
        }
        // Keys 2 to 5 have one part each and fill parameters 4 to 7, from strukt to proff.
        // Parameters count from 1, after num, fam and nom.
        for (int k = 2; k < 6; ++k) bindKey(s, k + 2, keyColumn(rec.data(), keys[k], 0));
        // SQLITE_STATIC avoids copying the record; rec outlives the step below, and the next
        // insert binds all eight parameters anew.
        sqlite3_bind_blob(s, 8, rec.data(), static_cast<int>(kKartaSize), SQLITE_STATIC);
        int rc = sqlite3_step(s);
        // Rewound before the result is examined, so the statement is ready for another card even
        // when this insert throws.
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) fail("insert");
    }

    std::string dir_;
    std::string journal_;
    // Built from dir_ in the constructor, so it must stay declared after it.
    std::string path_;
    sqlite3* db_ = nullptr;
    Statement get_, scanAll_, scanFrom_, insert_;
    BulkMode mode_ = BulkMode::KeysMaintained;
};

}  // namespace

std::unique_ptr<BenchEngine> makeSqliteEngine(const std::string& dir, const std::string& journalMode) {
    return std::make_unique<SqliteEngine>(dir, journalMode);
}

}  // namespace norvala::bench
