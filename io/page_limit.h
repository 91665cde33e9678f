// page_limit.h - the page-size bound every decoder checks before it
// allocates: a page enlarged to multiples of 16 must hold at most the
// allowed number of pixels.
#ifndef LUMIRO_IO_PAGE_LIMIT_H
#define LUMIRO_IO_PAGE_LIMIT_H

#include <cstdint>
#include <string>

#include "io/decode_options.h"

namespace lumiro {

// The bound the options set, held to kMaxPagePixels.
int64_t PagePixelBound(const DecodeOptions& options);

// kOk for a width x height page that fits `bound` once enlarged; kCorrupt
// for a width or height of 0 or less; kTooLarge otherwise.  `problem` says
// why (without the input's name) and is untouched on kOk.
DecodeStatus CheckPageSize(int64_t width, int64_t height, int64_t bound, std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_PAGE_LIMIT_H
