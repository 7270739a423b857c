#pragma once
// The file access objects and relation objects of the dictionary.
//
// There is one access object and one relation object per file, shared by
// every procedure. What is per procedure thread (the record buffer, the open
// state, the count of users, the saved buffers of an insert) lives in the
// procedure's thread context, in a slot of the file; so every call names
// the context it works for.
//
// Every failure is shown as a numbered message (messages.h) and returned as
// a level: benign (all well), notify (failed, the user was told), cancel
// (the user said No), fatal (the program ends).
//
// Operations that may ask a question (priming asks message 32, deleting
// messages 9 and 33) come in two forms. The windows use the one with a
// completion callback: the message boxes answer later, and the operation
// goes on with the clerk's answer (a question always waits until the notice
// before it has been read). The form that returns a level is for code with
// no clerk to wait for (computations, tools, tests whose sink answers at
// once); called while a question stays open it is a programming error.
//
//   auto& karta = dict::access(FileId::Karta);
//   dict::relation(FileId::Karta).open(ctx);   // KARTA and its eight dependents
//   karta.primeForInsert(ctx);                  // KAR:NUM taken at once
//   ... fill karta.buffer(ctx) ...
//   karta.update(ctx);                          // written over the primed record
//   dict::relation(FileId::Karta).close(ctx);
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/keys.h"
#include "dictionary/layout.h"
#include "dictionary/messages.h"
#include "dictionary/relations.h"
#include "dictionary/setup.h"
#include "platform/files/data_file.h"
#include "platform/files/thread_context.h"
#include "platform/files/view.h"

namespace norvala::dict {

using files::ThreadContext;

// The engine's answer for a damaged key file at open; the file's keys are
// then rebuilt.
inline constexpr int kInvalidKeyError = storage::err::InvalidKeyFile;
// The seconds a delete waits to frame its transaction.
inline constexpr int kDeleteTransactionSeconds = 2;

// One file's state in one thread context.
struct FileState {
    explicit FileState(FileId id);
    ~FileState();
    FileState(const FileState&) = delete;
    FileState& operator=(const FileState&) = delete;

    files::DataFile file;
    int users = 0;
    bool readOnly = false;
    // The saved-buffer stack: prime for insert pushes, cancel and a failed
    // prime pop. The memos are saved with the record: priming empties them.
    struct SavedBuffer {
        std::vector<uint8_t> record;
        std::vector<std::string> memos;
    };
    std::vector<SavedBuffer> saved;
    int64_t primed = 0;  // record added by prime for insert, 0 for none
    std::shared_ptr<std::set<FileState*>> registry;
};

class RelationObject;

// Receives an operation's level once it has finished.
using LevelCallback = std::function<void(Level)>;

class FileAccess {
public:
    explicit FileAccess(FileId id);
    ~FileAccess();  // closes the file in every context still using it
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    FileId id() const { return id_; }
    const FileLayout& layout() const { return layout_; }
    const char* messageName() const { return layout_.messageName; }
    static constexpr int kRecoverValue = 10;
    // Read and write, no deny.
    static constexpr uint32_t kOpenMode = storage::access_mode::ReadWrite | storage::access_mode::DenyNone;
    static constexpr uint32_t kAttributes = storage::file_attr::Create | storage::file_attr::Reclaim |
                                            storage::file_attr::Thread | storage::file_attr::Oem;

    // The keys (keys.h) and the number of the primary, auto-numbered key
    // among them (0 for a file without one).
    std::span<const KeyDesc* const> keys() const { return keysOf(id_); }
    int primaryKey() const { return autoNumberKey(id_); }

    // The file's state in ctx (created on first use; not opened).
    FileState& state(ThreadContext& ctx) const;
    // The file's statements in ctx. The operations below open a late-opened
    // file themselves; a caller that goes to the file directly calls use()
    // first.
    files::DataFile& file(ThreadContext& ctx) const { return state(ctx).file; }
    uint8_t* buffer(ThreadContext& ctx) const { return state(ctx).file.buffer(); }
    // Really open in ctx.
    bool isOpen(ThreadContext& ctx) const;
    int users(ThreadContext& ctx) const;
    bool readOnly(ThreadContext& ctx) const { return state(ctx).readOnly; }

    // Counts one more user; the file is opened at its first use.
    Level open(ThreadContext& ctx);
    // Counts one user less; the last user closes the file.
    Level close(ThreadContext& ctx);
    // Opens the file now when it was opened late. Using a file nobody
    // opened is message 39.
    Level use(ThreadContext& ctx);

    // Empties the buffer (texts spaces, numbers zero, no dates) and the
    // memos of the record in memory.
    void clearBuffer(ThreadContext& ctx) const;
    // Clears the buffer, numbers the record by the file's auto-numbered key
    // and adds it at once (files without one: the buffer is only cleared).
    // The memos are emptied with the buffer.
    // After three failed adds in a row message 32 asks: "Yes" tries three
    // more times, "No" abandons the insert (notify, the buffer as before).
    void primeForInsert(ThreadContext& ctx, LevelCallback done);
    Level primeForInsert(ThreadContext& ctx);
    // Deletes the primed record again (with its children) and puts the
    // buffer back as it was before priming.
    void cancelInsert(ThreadContext& ctx, LevelCallback done);
    Level cancelInsert(ThreadContext& ctx);
    // Adds the buffer as a new record: message 13 on a duplicate of a unique
    // key, message 4 on any other error.
    Level insert(ThreadContext& ctx);
    // Writes the buffer over the record read last. A record changed by
    // another station since it was watched: message 6 (7 with longText), the
    // buffer then holds the other station's record, watched again. Any other
    // error: message 25.
    Level update(ThreadContext& ctx, bool longText = false);
    // Reads the record whose key value equals the buffer's. Not found:
    // notify without a message.
    Level fetch(ThreadContext& ctx, int key);
    // Reads the record at recno; watch: for a later update's check.
    Level fetchAt(ThreadContext& ctx, int64_t recno, bool watch = false);
    // The next / previous record of the sequence set on file(ctx). At its
    // end: notify without a message.
    Level next(ThreadContext& ctx);
    Level previous(ThreadContext& ctx);
    // Shows message number with %File set (and %Message and %Field when
    // given), with the file's last error for %ErrorCode and the rest.
    Level throwMessage(ThreadContext& ctx, int number, std::string message = {}, std::string field = {});

    // The substitutions of a message about this file, with the last error.
    MessageArgs messageArgs(ThreadContext& ctx) const;

    // A view over the file in ctx (the file is used first). A malformed
    // filter is message 40 and the view runs unfiltered. bind adds names
    // to the filter's bindings before it is compiled.
    std::unique_ptr<files::View> view(ThreadContext& ctx, int key, std::string_view filter = {},
                                      const std::function<void(files::RecordBindings&)>& bind = {});

    // Closes the file in every context and forgets the counts (tear-down).
    void closeEverywhere();

private:
    void primeAttempts(ThreadContext& ctx, std::weak_ptr<const void> alive, LevelCallback done);
    Level reallyOpen(ThreadContext& ctx, FileState& st);
    Level readError(ThreadContext& ctx, int e);
    std::string slotKey() const;

    FileId id_;
    const FileLayout& layout_;
    std::shared_ptr<std::set<FileState*>> live_;
};

class RelationObject {
public:
    explicit RelationObject(FileAccess& access);

    FileAccess& access() { return access_; }
    FileId id() const { return access_.id(); }
    // The relations the file takes part in (as parent and as child).
    const std::vector<const RelationDesc*>& relations() const { return relations_; }
    // Deletes run in a transaction.
    bool deleteInTransaction() const { return true; }

    // Opens the file and every related file, each once.
    Level open(ThreadContext& ctx);
    Level close(ThreadContext& ctx);

    // Deletes the current record of the file in ctx / the record at recno,
    // with its children, in one transaction over every file the cascade
    // reaches. ask: message 9 first ("No": cancel). A failure rolls
    // everything back, shows its notice and then asks message 33 whether
    // to try again ("Yes": again, "No": notify).
    void remove(ThreadContext& ctx, bool ask, LevelCallback done);
    void removeAt(ThreadContext& ctx, int64_t recno, bool ask, LevelCallback done);
    Level remove(ThreadContext& ctx, bool ask = false);
    Level removeAt(ThreadContext& ctx, int64_t recno, bool ask = false);

    // The cascading step of one relation: deletes the children of the
    // parent record in parentImage (their own children first). Runs inside
    // the caller's transaction; false after a failure it has shown.
    bool cascade(ThreadContext& ctx, const RelationDesc& rel, const uint8_t* parentImage);

private:
    enum class DeleteOutcome { Done, Failed, Stopped };
    // The notice a failed step leaves to be shown (number 0: none, it has
    // been shown already).
    struct Failure {
        int number = 0;
        MessageArgs args;
    };
    void deleteAttempt(ThreadContext& ctx, int64_t recno, std::weak_ptr<const void> alive, LevelCallback done);
    DeleteOutcome deleteOnce(ThreadContext& ctx, int64_t recno, Failure& failure);
    bool cascadeChildren(ThreadContext& ctx, const uint8_t* image, Failure& failure);
    bool cascadeStep(ThreadContext& ctx, const RelationDesc& rel, const uint8_t* parentImage, Failure& failure);

    FileAccess& access_;
    std::vector<const RelationDesc*> relations_;
};

// The objects of a file (set up on first use when start-up has not).
FileAccess& access(FileId id);
RelationObject& relation(FileId id);

}  // namespace norvala::dict
