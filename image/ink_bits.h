// ink_bits.h - a page's ink as one bit a pixel, and its runs of ink.
//
// The page is binarised once into this plane, an eighth of a plane of bytes;
// the separation, the layout's skew and labelling, and the orientation all
// read it.  The layout is Leptonica's 1-bit one (rows of 32-bit words, the
// leftmost pixel in the most significant bit), so that a Pix is a copy of
// the words, and the bits past a row's last column are clear.
#ifndef LUMIRO_IMAGE_INK_BITS_H
#define LUMIRO_IMAGE_INK_BITS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/ink_components.h"

namespace lumiro {

struct InkBits {
  int rows = 0;
  int cols = 0;
  int wpl = 0;                  // 32-bit words a row: (cols + 31) / 32
  std::vector<uint32_t> words;  // rows * wpl

  const uint32_t* Row(int r) const { return words.data() + static_cast<size_t>(r) * static_cast<size_t>(wpl); }
  uint32_t* Row(int r) { return words.data() + static_cast<size_t>(r) * static_cast<size_t>(wpl); }
  // The bits of a row's last word that are columns of the page.
  uint32_t LastWordMask() const { return cols % 32 == 0 ? ~0u : ~(~0u >> (cols % 32)); }
  bool At(int r, int c) const { return ((Row(r)[c >> 5] >> (31 - (c & 31))) & 1u) != 0; }
  // A blank plane of rows x cols.
  static InkBits Blank(int rows, int cols);
};

// Ink is every level <= inkLevel.
InkBits BinariseInk(std::span<const uint8_t> levels, int rows, int cols, int inkLevel);
InkBits BinariseInk(std::span<const int32_t> levels, int rows, int cols, int inkLevel);

// The runs of ink, row by row from the top, each row left to right.  Bits
// past the last column are ignored, so a plane from elsewhere (a Pix turned
// by Leptonica) may leave them set.
std::vector<InkRun> InkRunsOf(const InkBits& ink);

// The 8-connected components of the plane (as LabelInk labels a plane of
// bytes).
InkComponents LabelInk(const InkBits& ink);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_INK_BITS_H
