// pix_grey.h - Leptonica images (PIX) owned by RAII handles, and their
// conversion to 8-bit grey levels by luminance.
//
// Luminance is 0.299 R + 0.587 G + 0.114 B rounded, the weights of the BMP
// reader, so a colour page gives the same grey levels whichever road it
// takes.  Colour-mapped pixels take their colour's luminance; grey pixels of
// 1, 2, 4 and 8 bits are scaled to 0..255 (Leptonica's 1-bit images hold 1
// for black: a set bit becomes 0, a clear one 255); 16-bit grey keeps its
// high byte; colour with an alpha channel is laid on white paper.
#ifndef LUMIRO_IO_PIX_GREY_H
#define LUMIRO_IO_PIX_GREY_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace lumiro {

// The BMP reader's luminance: integer weights, so that grey (v, v, v) is v.
inline uint8_t Luminance(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// The eight grey levels of a byte of 1-bit pixels, the first pixel in its
// high bit: a set bit is ink (0), a clear one paper (255).
const std::array<uint8_t, 8>& InkBits(uint8_t byte);

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A TIFF page with an alpha channel as Leptonica reads it, laid on white
// paper.  libtiff's RGBA interface hands over colours multiplied by their
// alpha (it multiplies unassociated alpha itself), so each colour becomes
// c + 255 - alpha and the page's alpha channel is dropped.  Colours that
// cannot have been multiplied (one above its alpha: Leptonica writes its
// own colours so, as associated alpha) are left with their alpha, for
// PixToGrey to lay on white as it does PNG and WebP pages.  A page of
// another kind is left as it is.
void LayTiffAlphaOnWhite(Pix* pix);

// The grey levels of `pix` (row 0 at the top, row-major, width x height) in
// `grey`, sized `width` x `height`, and how many pixels have each level in
// `levels` (counted row by row as they are made, or for 1-bit pages from
// the bits).  Returns 0, or -1 with `problem` saying what is wrong and the
// outputs untouched: a depth that is not 1, 2, 4, 8, 16 or 32 bits, a
// colour-mapped pixel beyond its colour map.
int PixToGrey(Pix* pix, int& width, int& height, std::vector<uint8_t>& grey,
              std::array<uint64_t, 256>& levels, std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_PIX_GREY_H
