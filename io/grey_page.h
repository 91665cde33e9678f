// grey_page.h - a decoded page of any input format, and its preparation for
// recognition exactly as the BMP import prepares an 8-bit bitmap: enlarged
// with white to multiples of 16 and given its between-class variance
// threshold.
#ifndef LUMIRO_IO_GREY_PAGE_H
#define LUMIRO_IO_GREY_PAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/huge_pages.h"
#include "image/threshold.h"

namespace lumiro {

// One page, 8-bit grey (luminance), 0 black .. 255 white, row 0 at the top.
struct GreyPage {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // row-major, width x height
  std::string name;           // the input's name, with "[N]" (1-based) for pages of a multi-page file
  // How many of the pixels in `grey` have each level, when the decoder
  // counted them as it wrote them (the PNG reader does); empty otherwise.
  // Whoever changes `grey` afterwards resets it.
  std::optional<std::array<uint64_t, 256>> levels;
  // Non-empty when the decoder could read the page only in part (a file cut
  // short, corrupt data): what is missing, e.g. "the JPEG data ends early:
  // rows 120 to 3507 are missing (left white)".  The page holds what could
  // be read.
  std::string damage;
  // Non-empty when this page of a multi-page input could not be decoded at
  // all (the input's other pages could): why, without the input's name.
  // The page then has no levels; width and height are 0.
  std::string failure;
  // The resolution a rendered PDF page was rendered at; 0 for the pages of
  // other formats (whose files state theirs, if any).
  int dpi = 0;
  // Whether the file held the page in colour samples (RGB, a palette of
  // colours): only such a page is worth reading again for its colours
  // (colour_samples.h).
  bool colour = false;
};

// A page ready to be written: grey levels enlarged to multiples of 16 (row 0
// at the top, row-major, height x width) and its threshold.
struct ImportedPage {
  int height = 0, width = 0, threshold = 0;
  std::vector<uint8_t> grey;
};

// The page as the BMP import makes it from the same grey levels: enlarged
// with 255 to multiples of 16 (on the right and at the bottom; the page's own
// pixels keep their places) and its threshold from ComputeThreshold over the
// enlarged page (from `page.levels` when the decoder counted them: the same
// histogram, without another pass over the page).  Not binarised: the caller calls BinarisePage.  `page` is
// consumed (its buffer is reused when its width is already a multiple of
// 16).  A page without pixels, or whose `grey` does not hold width x height
// levels, gives an ImportedPage of size 0.
ImportedPage PrepareGreyPage(GreyPage&& page);

// Turns a prepared page into what its text image file holds: every level
// below the threshold becomes 0 (ink), every other 255.
void BinarisePage(ImportedPage& page);

// The size of `n` once enlarged to a multiple of 16.
inline int64_t PaddedToPageMultiple(int64_t n) { return (n + 15) / 16 * 16; }

// The room to give a decoder's buffer of `width` x `height` levels.  When
// the width is a multiple of 16 (an A4 page at 300 dpi), room for the rows
// PrepareGreyPage adds as well, which then go after the page's own where it
// stands, instead of the page being copied into a larger buffer.
inline size_t GreyPageCapacity(size_t width, size_t height) {
  const size_t rows = static_cast<size_t>(PaddedToPageMultiple(static_cast<int64_t>(height)));
  return width % 16 == 0 ? width * rows : width * height;
}

// A zeroed buffer of `width` x `height` levels with that room.
inline std::vector<uint8_t> GreyPageBuffer(size_t width, size_t height) {
  return HugePageBuffer(width * height, GreyPageCapacity(width, height));
}

}  // namespace lumiro

#endif  // LUMIRO_IO_GREY_PAGE_H
