#pragma once
// Field values of a record image as text, for the trace details and the
// command-line tool. The image is the program's (texts in code page 1251).
#include <cstdint>
#include <string>
#include <vector>

#include "storage/table_def.h"

namespace norvala::storage {

// One element (0-based) of a field as text: integers and reals in decimal,
// DECIMAL with its places, DATE as dd.mm.yyyy (empty for no date), TIME as
// hh:mm:ss.cc, texts without their trailing blanks (CSTRING up to its
// terminator, PSTRING its counted bytes). A GROUP gives an empty text.
// Reads nothing beyond recordSize: a field outside the image gives "".
std::string fieldElementText(const FieldDef& f, const uint8_t* record, size_t recordSize,
                             unsigned element);

// The column names of a record: one per plain field, NAME[1] ... NAME[n]
// for an array, groups left out. label is used when set, else name.
std::vector<std::string> fieldColumnNames(const TableDef& def);

// The values in the order of fieldColumnNames.
std::vector<std::string> fieldColumnValues(const TableDef& def, const uint8_t* record,
                                           size_t recordSize);

}  // namespace norvala::storage
