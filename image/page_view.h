// page_view.h - a read-only view of a page's grey levels, 32-bit or bytes.
//
// The text image file holds 32-bit levels that are not range-checked; the
// in-memory import makes a page of bytes, four times smaller.  Separation and
// the character stage read either through this view.
#ifndef LUMIRO_IMAGE_PAGE_VIEW_H
#define LUMIRO_IMAGE_PAGE_VIEW_H

#include <cstdint>
#include <span>

#include "image/component_box.h"
#include "image/ink_bits.h"
#include "image/separation.h"

namespace lumiro {

struct PageView {
  std::span<const int32_t> wide;    // rows x cols levels, or empty
  std::span<const uint8_t> narrow;  // rows x cols levels, or empty
  int rows = 0;
  int cols = 0;

  static PageView Of(std::span<const int32_t> pixels, int rows, int cols) {
    return {pixels, {}, rows, cols};
  }
  static PageView Of(std::span<const uint8_t> pixels, int rows, int cols) {
    return {{}, pixels, rows, cols};
  }

  // Separates the page (SeparatePage) with the given ink threshold.
  Separation Separate(int threshold) const {
    return narrow.empty() ? SeparatePage(wide, rows, cols, threshold)
                          : SeparatePage(narrow, rows, cols, threshold);
  }

  // The page's ink plane: every level <= inkLevel.
  InkBits Ink(int inkLevel) const {
    return narrow.empty() ? BinariseInk(wide, rows, cols, inkLevel) : BinariseInk(narrow, rows, cols, inkLevel);
  }

  // Copies the box's levels into dest[i * destStride + j].  Requires the box
  // inside the page and dest large enough.
  void CopyBox(const ComponentBox& box, std::span<int32_t> dest, int destStride) const {
    const int height = box.Height(), width = box.Width();
    for (int i = 0; i < height; ++i) {
      const size_t from = static_cast<size_t>(box.top + i) * static_cast<size_t>(cols) +
                          static_cast<size_t>(box.left);
      int32_t* to = dest.data() + static_cast<ptrdiff_t>(i) * destStride;
      if (narrow.empty()) {
        for (int j = 0; j < width; ++j) to[j] = wide[from + static_cast<size_t>(j)];
      } else {
        for (int j = 0; j < width; ++j) to[j] = narrow[from + static_cast<size_t>(j)];
      }
    }
  }
};

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_PAGE_VIEW_H
