// page_limit.cc - the page-size bound, in pixels of the enlarged page.
#include "io/page_limit.h"

#include <algorithm>

namespace lumiro {

int64_t PagePixelBound(const DecodeOptions& options) {
  return std::clamp<int64_t>(options.maxPixels, 0, kMaxPagePixels);
}

DecodeStatus CheckPageSize(int64_t width, int64_t height, int64_t bound, std::string& problem) {
  if (width <= 0 || height <= 0) {
    problem = "invalid page size " + std::to_string(width) + " x " + std::to_string(height);
    return DecodeStatus::kCorrupt;
  }
  // Beyond 2^31 either way the product could overflow; such a page is too
  // large for any bound.
  constexpr int64_t kHuge = int64_t{1} << 31;
  const bool huge = width > kHuge || height > kHuge;
  if (huge || PaddedToPageMultiple(width) * PaddedToPageMultiple(height) > bound) {
    problem = "page too large: " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels (at most " + std::to_string(bound) +
              " pixels, counted once enlarged to multiples of 16)";
    return DecodeStatus::kTooLarge;
  }
  return DecodeStatus::kOk;
}

}  // namespace lumiro
