// array_pages.cc - arrays of pixels to grey pages.
#include "python/src/array_pages.h"

#include <cstring>
#include <new>

#include "image/grey_image.h"
#include "io/grey_page.h"
#include "io/input_pages.h"
#include "io/pix_grey.h"

namespace lumiro::python {
namespace {

// A level of luminance `lum` under alpha `a`, laid on white paper as the
// decoders lay colour with an alpha channel.
uint8_t OnWhite(unsigned lum, unsigned a) {
  // Adding 127 rounds to the nearest level: black under alpha 128 gives (0 + 32385 + 127) / 255 =
  // 127. Alpha 0 gives 255 whatever the luminance, and alpha 255 gives the luminance unchanged.
  return static_cast<uint8_t>((lum * a + 255 * (255 - a) + 127) / 255);
}

// CMYK inks (0 none .. 255 full) as the JPEG reader turns them to grey.
uint8_t FromInks(unsigned c, unsigned m, unsigned y, unsigned k) {
  const unsigned light = 255 - k;
  // With no colour ink and k = 55, light is 200 and each channel becomes 255 * 200 / 255 = 200;
  // full black ink makes all three 0.
  return Luminance((255 - c) * light / 255, (255 - m) * light / 255, (255 - y) * light / 255);
}

// Samples are reached through the stride `s` in bytes, not as p[1], p[2], because an array view
// may keep a pixel's samples apart or in reverse order.
uint8_t LevelOf(const uint8_t* p, std::ptrdiff_t s, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kGrey:
      return p[0];
    case PixelLayout::kGreyAlpha:
      return OnWhite(p[0], p[s]);
    case PixelLayout::kRgb:
      return Luminance(p[0], p[s], p[2 * s]);
    case PixelLayout::kRgba:
      // Colour is reduced to one luminance first, so alpha is blended and rounded once, not per
      // channel.
      return OnWhite(Luminance(p[0], p[s], p[2 * s]), p[3 * s]);
    case PixelLayout::kCmyk:
      return FromInks(p[0], p[s], p[2 * s], p[3 * s]);
  }
  // Reached only when `layout` holds a value outside the enumerators; the pixel then counts as
  // white paper.
  return 255;
}

}  // namespace

int SamplesOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kGrey:
      return 1;
    case PixelLayout::kGreyAlpha:
      return 2;
    case PixelLayout::kRgb:
      return 3;
    case PixelLayout::kRgba:
    case PixelLayout::kCmyk:
      return 4;
  }
  return 1;
}

std::vector<uint8_t> GreyLevels(const PixelArray& px) {
  std::vector<uint8_t> grey(static_cast<size_t>(px.rows * px.cols));
  for (int64_t i = 0; i < px.rows; ++i) {
    const uint8_t* row = px.data + i * px.rowStride;
    // The output is packed, `cols` bytes a row, whatever the strides of the input; those may be
    // negative, as in a flipped view.
    uint8_t* to = grey.data() + i * px.cols;
    if (px.wide) {
      for (int64_t j = 0; j < px.cols; ++j) {
        uint16_t v;
        // Copied bytewise because a strided address need not be aligned for a uint16_t.
        std::memcpy(&v, row + j * px.colStride, sizeof v);
        to[j] = static_cast<uint8_t>(v >> 8);  // 16-bit grey: its high byte
      }
    } else {
      for (int64_t j = 0; j < px.cols; ++j)
        to[j] = LevelOf(row + j * px.colStride, px.sampleStride, px.layout);
    }
  }
  return grey;
}

InputPage PageOfPixels(const PixelArray& pixels, const std::string& name, bool binarise) {
  const int64_t rows = pixels.rows, cols = pixels.cols;
  if (rows <= 0 || cols <= 0) throw DecodeFailure(name, "an empty page (no pixels)");
  // Each side alone first, so that the product cannot overflow.
  if (rows > kMaxPagePixels || cols > kMaxPagePixels ||
      PaddedToPageMultiple(rows) * PaddedToPageMultiple(cols) > kMaxPagePixels) {
    throw DecodeFailure(name, "too large: " + std::to_string(cols) + " x " +
                                  std::to_string(rows) + " pixels, more than the " +
                                  std::to_string(kMaxPagePixels) +
                                  " pixels of the largest page once enlarged");
  }
  // Running out of memory for the levels or while the page is made ready becomes a DecodeFailure
  // carrying the page's name, so callers handle it like any other undecodable page.
  try {
    GreyPage grey;
    grey.name = name;
    grey.width = static_cast<int>(cols);
    grey.height = static_cast<int>(rows);
    grey.grey = GreyLevels(pixels);
    return ReadyGreyPage(std::move(grey), 1, 1, false, binarise);
  } catch (const std::bad_alloc&) {
    throw DecodeFailure(name, "not enough memory to decode it");
  }
}

}  // namespace lumiro::python
