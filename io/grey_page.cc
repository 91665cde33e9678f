// grey_page.cc - enlarging a decoded page to multiples of 16 with white and
// computing its threshold, as the BMP import does.
#include "io/grey_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/huge_pages.h"

namespace lumiro {
namespace {

uint64_t Total(const std::array<uint64_t, 256>& levels) {
  uint64_t n = 0;
  for (const uint64_t count : levels) n += count;
  return n;
}

}  // namespace

ImportedPage PrepareGreyPage(GreyPage&& page) {
  ImportedPage out;
  const size_t w = static_cast<size_t>(std::max(page.width, 0));
  const size_t h = static_cast<size_t>(std::max(page.height, 0));
  if (w == 0 || h == 0 || page.grey.size() != w * h) return out;
  const size_t paddedW = static_cast<size_t>(PaddedToPageMultiple(page.width));
  const size_t paddedH = static_cast<size_t>(PaddedToPageMultiple(page.height));
  std::vector<uint8_t> grey;
  if (paddedW == w) {
    grey = std::move(page.grey);  // the rows keep their places: only rows are added
    grey.resize(paddedW * paddedH, 255);
  } else {
    grey.reserve(paddedW * paddedH);
    AdviseHugePages(grey.data(), grey.capacity());
    grey.resize(paddedW * paddedH);
    const uint8_t* src = page.grey.data();
    for (size_t r = 0; r < h; ++r) {
      uint8_t* dst = grey.data() + r * paddedW;
      std::memcpy(dst, src + r * w, w);
      std::memset(dst + w, 255, paddedW - w);
    }
    std::memset(grey.data() + h * paddedW, 255, (paddedH - h) * paddedW);
    page.grey = {};
  }
  out.width = static_cast<int>(paddedW);
  out.height = static_cast<int>(paddedH);
  if (page.levels && Total(*page.levels) == w * h) {
    std::array<uint64_t, 256> levels = *page.levels;
    levels[255] += paddedW * paddedH - w * h;  // the white the enlarging added
    out.threshold = ComputeThresholdFromHistogram(levels);
  } else {
    out.threshold = ComputeThreshold(grey, out.height, out.width);
  }
  out.grey = std::move(grey);
  return out;
}

void BinarisePage(ImportedPage& page) {
  // Compared as bytes (16 or 32 at a time), the threshold within 1..255.
  const int threshold = page.threshold;
  if (threshold <= 0 || threshold > 255) {
    std::fill(page.grey.begin(), page.grey.end(), threshold <= 0 ? 255 : 0);
    return;
  }
  const uint8_t t = static_cast<uint8_t>(threshold);
  for (uint8_t& v : page.grey) v = v < t ? 0 : 255;
}

}  // namespace lumiro
