#pragma once
// Helpers of the page tree tests: opening a PhysicalFile, ordered keys,
// reading a whole tree back.
#include <cstdint>
#include <map>
#include <string>

#include "storage/entry.h"
#include "storage/file.h"
#include "storage/physical_file.h"

namespace treetest {

using norvala::storage::Bytes;
using norvala::storage::FileSystem;
using norvala::storage::PhysicalFile;

inline constexpr uint32_t kSharedCreate = norvala::storage::open_mode::ReadWrite |
                                          norvala::storage::open_mode::DenyNone |
                                          norvala::storage::open_mode::Create;

// Opens (creating) name on fs; nullptr and *rc on failure.
PhysicalFile* openFile(FileSystem& fs, const std::string& name, uint32_t mode = kSharedCreate,
                       const std::string& owner = "", int* rc = nullptr);

// "k" and i as 8 decimal digits, so byte order is numeric order.
Bytes keyOf(uint32_t i);

// Every entry of the tree but the EmptyKeyEntry, key to payload.
std::map<Bytes, Bytes> contents(PhysicalFile& f);

}  // namespace treetest
