#pragma once
// Every record layout of the dictionary, and the registry of the files.
#include "dictionary/layout.h"
#include "dictionary/records/lookups.h"
#include "dictionary/records/personnel.h"
#include "dictionary/records/staffing.h"

namespace norvala::dict {

// The layout of a record struct: layoutOf<KartaRecord>() is layout(FileId::Karta).
template <class R>
const FileLayout& layoutOf() {
    static_assert(isRecordImage<R>);
    return layout(R::fileId);
}

}  // namespace norvala::dict
