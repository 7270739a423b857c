#pragma once
// The list and form framework's one door to a data file.
//
// A RecordSource is one file as one procedure sees it: the file's record
// buffer and open state in that procedure's thread context, reads in key or
// physical order, positioned reads, and the writes (insert, update, delete).
// Every failure is reported through the numbered messages of the file access
// layer; the windows add no messages of their own.
//
// Windows never talk to the driver or to the access objects directly: they
// ask recordSource(context, file) for the file's source in their context.
// A window called by another (a form, a selection list) shares its caller's
// context and therefore its caller's record buffer, which is how a picked
// record reaches the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/layout.h"
#include "dictionary/messages.h"
#include "platform/files/record_bindings.h"
#include "platform/files/thread_context.h"
#include "platform/files/view.h"
#include "platform/lists/row_window.h"

namespace norvala::ui {

class RecordSource {
public:
    virtual ~RecordSource() = default;

    virtual const dict::FileLayout& layout() const = 0;

    // Counts one more user; the file is really opened at the first use
    // (created empty when missing). Failures are shown as messages.
    virtual dict::Level open() = 0;
    // Counts one user less; the last user closes the file.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The record buffer (layout().recordSize bytes).
    virtual uint8_t* buffer() = 0;
    std::vector<uint8_t> copyBuffer() { return {buffer(), buffer() + layout().recordSize}; }
    void setBuffer(const std::vector<uint8_t>& image);
    // Empties the buffer: texts spaces, numbers zero, no dates (and the
    // memos, for a source that has them).
    virtual void clearBuffer();
    // Clears the buffer for a new record and fills what the file numbers
    // itself (the lookup files number nothing). Numbering may ask a question
    // (message 32): the windows use the form with a callback, which
    // receives the level once the clerk has answered; the form returning a
    // level serves code with no clerk to wait for.
    virtual void prime(std::function<void(dict::Level)> done) = 0;
    virtual dict::Level prime() = 0;
    // The record prime() added to take its number (0: none); an insert
    // writes over it, cancelInsert() takes it back.
    virtual RecordPos primedRecord() const = 0;
    // Deletes the primed record again, with any children entered for it
    // meanwhile, and puts the buffer back as it was before priming. A
    // failed delete asks message 33.
    virtual void cancelInsert(std::function<void(dict::Level)> done) = 0;
    virtual dict::Level cancelInsert() = 0;
    // Writes the buffer over the primed record at once (the parent it
    // belongs to); the priming stays in force, so that cancelInsert() still
    // takes it back.
    virtual dict::Level writePrimed() = 0;

    // --- reading -------------------------------------------------------
    // The key of that label ("GRA:GRAGD_KEY", any letter case), 1-based;
    // 0 when the file has no such key.
    virtual int keyNumber(std::string_view label) const = 0;
    // The field labels of key number key, in order.
    virtual std::vector<std::string> keyFields(int key) const = 0;
    // Starts a sequence: key order (key >= 1) or physical order (key 0);
    // forward from the first record, or backwards from the last.
    virtual bool start(int key, bool backwards = false) = 0;
    // Starts a key-order sequence at the first record whose key is not less
    // than the key value in the buffer.
    virtual bool startAtBuffer(int key) = 0;
    // Starts a key-order sequence at the record at pos (which must be in
    // the key), reading it first.
    virtual bool startAtRecord(int key, RecordPos pos) = 0;
    // The next (previous) record of the sequence into the buffer; false at
    // the end, or after an error that has been shown.
    virtual bool next() = 0;
    virtual bool previous() = 0;
    // Reads the record at pos into the buffer. False when it is gone.
    virtual bool fetch(RecordPos pos) = 0;
    // Reads the record at pos that a list shows, to act on it. When it is
    // gone (another station deleted it meanwhile) the file layer says so
    // (message 1) and the level is notify.
    virtual dict::Level fetchListed(RecordPos pos) = 0;
    // The position of the record read or written last.
    virtual RecordPos position() const = 0;
    // A view over the file for a list: key order (key >= 1) or physical
    // order (0), under filter (over field labels and numg, numo; a
    // malformed one is reported and ignored; bind adds further names to it).
    // Reading it moves the buffer.
    virtual std::unique_ptr<files::View> view(int key, std::string_view filter,
                                              const std::function<void(files::RecordBindings&)>& bind = {}) = 0;

    // --- writing -------------------------------------------------------
    // Adds the buffer as a new record.
    virtual dict::Level insert() = 0;
    // Writes the buffer over the record read last. A change that another
    // station made meanwhile is reported (message 6) and the buffer holds
    // the other station's record afterwards.
    virtual dict::Level update() = 0;
    // Deletes the record at pos under the file's relation rules, without a
    // question before it; a failure shows its notice and then asks message
    // 33 whether to try again. done receives the level at the end.
    virtual void remove(RecordPos pos, std::function<void(dict::Level)> done) = 0;
    virtual dict::Level remove(RecordPos pos) = 0;
};

// The source of file in context: created at first use and kept in the
// context, so every window of one procedure shares it.
RecordSource& recordSource(files::ThreadContext& context, dict::FileId file);

// A field's text in the buffer of source, without trailing spaces (code
// page 1251). An unknown label gives "".
std::string fieldText(RecordSource& source, std::string_view label);
bool setFieldText(RecordSource& source, std::string_view label, std::string_view text);

}  // namespace norvala::ui
