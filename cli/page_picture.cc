// page_picture.cc - an input file read whole.
#include "cli/page_picture.h"

#include <fstream>

namespace lumiro::cli {
// Seeks to the end for the size, so that a file over the limit is refused before bytes grows; a
// read that falls short also gives false.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

}  // namespace lumiro::cli
