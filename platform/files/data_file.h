#pragma once
// One data file as one procedure thread sees it: the driver's file object
// with its record buffer and open state, and the file statements of the
// program, each of which is exactly one call of the driver's entry point.
//
// Every statement returns the driver's error code of its call (0 for
// success); error(), errorText(), fileErrorCode() and fileError() describe
// the last call, as the numbered messages want them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/driver.h"
#include "storage/errors.h"
#include "storage/table_def.h"

namespace norvala::files {

class Filter;
class RecordBindings;

class DataFile {
public:
    // name: the file's name on disk ("KARTA.QBF"); layout: the declared
    // record layout with its keys; attributes: storage::file_attr bits.
    DataFile(std::string name, storage::TableDef layout, uint32_t attributes);
    ~DataFile();  // closes the table when it is still open
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    const std::string& name() const { return object_.name; }
    const storage::TableDef& layout() const { return layout_; }
    storage::FileObject& object() { return object_; }

    // The record buffer: recordSize() bytes, allocated at construction.
    uint8_t* buffer() { return object_.record.data(); }
    const uint8_t* buffer() const { return object_.record.data(); }
    std::size_t recordSize() const { return layout_.recordSize; }

    bool isOpen() const { return object_.has(storage::file_state::Open); }
    bool hasCurrentRecord() const { return object_.has(storage::file_state::CurrentRecord); }

    // --- the last call --------------------------------------------------
    int error() const { return object_.error(); }
    std::string errorText() const;  // the driver's text of error()
    const std::string& fileErrorCode() const { return object_.fileErrorCode(); }
    const std::string& fileError() const { return object_.fileErrorMessage(); }

    // --- one driver call each ------------------------------------------
    int32_t call(int code, const storage::CallArgs& args = {});

    int open(uint32_t mode);
    int create();
    int close();
    int buildKeys();                    // BUILDfile: every key of the table
    // BUILDdyn / BUILDdynfilter: builds the dynamic INDEX key from a
    // component string ("+KAR:FAM,-KAR:NOM"); with a filter expression
    // (filter.h, over this file's fields and the program variables) only
    // the records it is true for. A malformed filter holds for every
    // record, as a list's does.
    int buildIndex(int key, const std::string& components, const std::string& filter = {});
    int send(const std::string& command, std::string* answer = nullptr);

    int get(int key);                   // GETfilekey: the record whose key value equals the buffer's
    int getAt(int64_t recno);           // GETfileptr
    int setFile();                      // record order from the first or last record
    int setFileAt(int64_t recno);       // record order from record recno
    int setKey(int key);                // key order from the first or last entry
    int setKeyAtBuffer(int key);        // key order from the buffer's key value
    int setKeyAtRecord(int key, int64_t recno);       // key order from record recno
    int setKeyAtBufferRecord(int key, int64_t recno); // the buffer's value and recno
    int next();
    int previous();
    int skip(int64_t count);
    bool atBeginning();                 // BOF
    bool atEnd();                       // EOF

    int add();
    int put();
    int remove();                       // DELETE of the current record
    int watch();
    int hold(int seconds);              // the next read holds its record; -1 waits without limit
    int release();
    int clearBuffer(int value = 0);     // CLEAR: texts spaces, numbers zero (value 0)

    int lock(int seconds);              // LOCKfilesec
    int unlock();
    int logout();                       // joins the transaction
    int commit();
    int rollback();

    int64_t pointer();                  // the current record number
    int64_t records();                  // RECORDSfile
    int64_t keyRecords(int key);        // RECORDSkey
    bool duplicates(int key);           // DUPLICATEkey

private:
    // The driver's filter hook of BUILD: the expression over the buffer,
    // which holds the record being scanned. Compiled once per expression.
    bool filterHolds(std::string_view expression);

    storage::TableDef layout_;
    storage::FileObject object_;
    std::unique_ptr<RecordBindings> filterBindings_;
    std::unique_ptr<Filter> filter_;
    std::string filterText_;
};

}  // namespace norvala::files
