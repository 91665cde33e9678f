// page_picture.h - what a searchable PDF needs of an input besides its
// words: the file itself when it is a JPEG to embed as it is.
#ifndef LUMIRO_CLI_PAGE_PICTURE_H
#define LUMIRO_CLI_PAGE_PICTURE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumiro::cli {

// The file at `path` whole, at most `limit` bytes; false when it cannot be
// read or is longer.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_PAGE_PICTURE_H
