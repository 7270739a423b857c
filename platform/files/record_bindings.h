#pragma once
// The names a filter over one file may use: the fields of the file's record
// buffer by label (in any letter case, "TRU:num" or "tru:NUM"), the
// program-wide variables numg and numo, and further named variables the
// caller binds (such as d, the cut-off date of the overdue list).
//
// A field of several elements stands for its first element. Values are read
// at the moment the filter is evaluated, so one compiled filter follows the
// buffer from record to record.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/filter.h"
#include "platform/files/globals.h"
#include "storage/table_def.h"

namespace norvala::files {

class DataFile;

// The value of one element of a field of a record image as the filter
// language sees it: texts without trailing spaces, numbers with their
// places, dates as day numbers.
FilterValue fieldValue(const storage::FieldDef& field, const uint8_t* record, int element = 0);

// Compares one field of two record images as key values compare: texts
// without regard to case and trailing spaces, numbers and dates by value.
int compareFieldValues(const storage::FieldDef& field, const uint8_t* a, const uint8_t* b);

class RecordBindings : public FilterBindings {
public:
    // The buffer is read through `buffer` each time, so it may be moved.
    RecordBindings(const storage::TableDef& layout, std::function<const uint8_t*()> buffer);
    explicit RecordBindings(DataFile& file);

    // Binds a further name (any letter case). A later binding of the same
    // name replaces the earlier one. Bind before compiling a filter.
    void bind(std::string name, std::function<FilterValue()> value);

    int resolve(std::string_view name) const override;
    FilterValue value(int slot) const override;

private:
    static constexpr int kProgramBase = 1 << 20;
    static constexpr int kExtraBase = 2 << 20;
    const storage::TableDef& layout_;
    std::function<const uint8_t*()> buffer_;
    globals::ProgramVariableBindings program_;
    std::vector<std::pair<std::string, std::function<FilterValue()>>> extra_;
};

}  // namespace norvala::files
