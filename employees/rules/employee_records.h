#pragma once
// The records of one employee in one of the card's dependent files (or any
// file whose first field is a DECIMAL(7,0) employee number with a key
// PREFIX:NUM_KEY on it), read through the file's access object in a given
// thread context.
//
// Only the employee's own records are read, through the key on the employee
// number, so a pass over one employee never sees (and never writes) another
// employee's records, and costs as much as that employee has records. Among
// themselves they come in record-number order (the order of equal key
// values), which is also their physical order.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "dictionary/layout.h"
#include "dictionary/messages.h"
#include "platform/files/thread_context.h"

namespace norvala::employees {

// Counts one more user of a file in a context and opens it (late-opened
// files are opened now, missing ones created empty); the user is counted off
// again at the end of the scope. ok() is false when the file could not be
// used (the access layer has said why).
class FileInUse {
public:
    FileInUse(files::ThreadContext& context, dict::FileId id);
    ~FileInUse();
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;
    bool ok() const { return ok_; }

private:
    files::ThreadContext& context_;
    dict::FileId id_;
    bool ok_ = false;
};

struct StoredImage {
    int64_t recno = 0;
    std::vector<uint8_t> image;
};

// Every record of the employee in file id, appended to out. False after a
// read error (shown by the access layer); out then holds the records read
// before it. An employee number outside 1..9999999 has no records.
bool readEmployeeImages(files::ThreadContext& context, dict::FileId id, int64_t employee,
                        std::vector<StoredImage>& out);

template <class R>
struct Stored {
    int64_t recno = 0;
    R record;
};

template <class R>
bool readEmployeeRecords(files::ThreadContext& context, int64_t employee, std::vector<Stored<R>>& out) {
    std::vector<StoredImage> images;
    const bool ok = readEmployeeImages(context, R::fileId, employee, images);
    for (const StoredImage& i : images) {
        Stored<R> s;
        s.recno = i.recno;
        std::memcpy(&s.record, i.image.data(), sizeof(R));
        out.push_back(s);
    }
    return ok;
}

// True when the last call on the file in context failed only because the
// sequence ended or nothing was found.
bool endedCleanly(files::ThreadContext& context, dict::FileId id);

}  // namespace norvala::employees
