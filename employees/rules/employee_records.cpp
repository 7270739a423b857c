/*
 * Reads one employee's records by positioning on the number key and stepping forward until another
 * number appears. FileInUse holds the file open for that pass, and endedCleanly separates running
 * out of records from a real read error.
 */
#include "employees/rules/employee_records.h"

#include <string>

#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "storage/errors.h"

namespace norvala::employees {

using dict::Level;

FileInUse::FileInUse(files::ThreadContext& context, dict::FileId id) : context_(context), id_(id) {
    dict::FileAccess& a = dict::access(id_);
    a.open(context_);
    ok_ = a.use(context_) == Level::Benign;
}

// Closes even when ok() is false, because the constructor calls open whatever its result.
FileInUse::~FileInUse() { dict::access(id_).close(context_); }

bool endedCleanly(files::ThreadContext& context, dict::FileId id) {
    const int e = dict::access(id).file(context).error();
    return e == 0 || e == storage::err::RecordNotAvailable || e == storage::err::RecordNotFound;
}

bool readEmployeeImages(files::ThreadContext& context, dict::FileId id, int64_t employee,
                        std::vector<StoredImage>& out) {
    const dict::FileLayout& layout = dict::layout(id);
    const dict::FieldDesc& numField = layout.fields.front();
    const std::string keyLabel = std::string(layout.prefix) + ":NUM_KEY";
    const int key = dict::keyNumber(id, keyLabel);
    // Checked before the employee number, so an unsuitable file throws even for a number out of
    // range.
    if (key == 0 || numField.type != dict::FieldType::Decimal)
        throw std::logic_error(std::string("no employee number key in ") + layout.label);
    if (employee < 1 || employee > Decimal<7, 0>::maxScaled()) return true;

    FileInUse use(context, id);
    if (!use.ok()) return false;
    dict::FileAccess& a = dict::access(id);
    files::DataFile& f = a.file(context);
    dict::clearRecord(layout, f.buffer());
    if (!dict::setFieldText(numField, f.buffer(), 0, std::to_string(employee))) return true;
    if (f.setKeyAtBuffer(key) != 0) {
        a.throwMessage(context, 1);
        return false;
    }
    for (;;) {
        if (a.next(context) != Level::Benign) return endedCleanly(context, id);
        double number = 0;
        dict::fieldNumber(numField, f.buffer(), 0, number);
        // Equal numbers are adjacent in key order: for employee 7, keys 7, 7, 8 give two images
        // and the 8 ends the pass.
        if (int64_t(number) != employee) return true;
        // The image is copied because the next read overwrites the buffer.
        out.push_back({f.pointer(), std::vector<uint8_t>(f.buffer(), f.buffer() + f.recordSize())});
    }
}

}  // namespace norvala::employees
