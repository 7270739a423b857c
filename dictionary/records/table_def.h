#pragma once
// A file's layout as the engine's declared table layout: its fields and
// memos. The keys are appended from the keys table of the dictionary.
#include "dictionary/layout.h"
#include "storage/table_def.h"

namespace norvala::dict {

// Fields in declaration order (numbered, depth 1 inside the record group,
// external name = label, strings with their element length and picture),
// memos with their declared sizes, the record size; no keys.
storage::TableDef declaredTable(const FileLayout& file);

}  // namespace norvala::dict
