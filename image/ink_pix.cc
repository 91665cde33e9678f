// ink_pix.cc - copies between the ink plane and a 1-bit Pix.
#include "image/ink_pix.h"

#include <algorithm>
#include <cstring>

namespace lumiro {

// Copies ink words as one block into a new Pix, and row by row out of one, whose row stride may
// differ from the plane's.
PixPtr PixOfInk(const InkBits& ink) {
  PixPtr pix(pixCreateNoInit(ink.cols, ink.rows, 1));
  // The single block copy keeps rows aligned only when both strides match.
  if (!pix || pixGetWpl(pix.get()) != ink.wpl) return nullptr;
  std::memcpy(pixGetData(pix.get()), ink.words.data(), ink.words.size() * sizeof(uint32_t));
  return pix;
}

InkBits InkOfPix(Pix* pix) {
  InkBits ink = InkBits::Blank(pixGetHeight(pix), pixGetWidth(pix));
  const l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  const int words = std::min(wpl, ink.wpl);
  const uint32_t lastMask = ink.LastWordMask();
  for (int r = 0; r < ink.rows; ++r) {
    uint32_t* to = ink.Row(r);
    std::memcpy(to, data + static_cast<ptrdiff_t>(r) * wpl, static_cast<size_t>(words) * sizeof(uint32_t));
    // Whole words were copied, padding included; a plane without columns has no last word to mask.
    if (ink.wpl > 0) to[ink.wpl - 1] &= lastMask;
  }
  return ink;
}

}  // namespace lumiro
