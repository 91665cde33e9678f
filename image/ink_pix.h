// ink_pix.h - a page's ink plane as a Leptonica 1-bit Pix and back.
//
// The ink plane (ink_bits.h) has Leptonica's layout, so either way is a copy
// of the words.
#ifndef LUMIRO_IMAGE_INK_PIX_H
#define LUMIRO_IMAGE_INK_PIX_H

#include <leptonica/allheaders.h>

#include <memory>

#include "image/ink_bits.h"

namespace lumiro {

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// The plane as a 1-bit Pix (ink set); null when Leptonica cannot allocate it.
PixPtr PixOfInk(const InkBits& ink);

// A 1-bit Pix as a plane; the bits past its last column are cleared.
InkBits InkOfPix(Pix* pix);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_INK_PIX_H
