#pragma once
// Reads the members of a zip archive (stored or deflated) through its
// central directory: enough to look into the workbooks the export writes.
#include <map>
#include <string>

namespace norvala::testing {

// Member name -> contents; empty when the file is not a readable archive.
std::map<std::string, std::string> readZip(const std::string& path);

}  // namespace norvala::testing
