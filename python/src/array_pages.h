// array_pages.h - a page handed to the Python module as an array of pixels
// (grey, grey and alpha, RGB, RGBA or CMYK, 8 bits a sample; grey of 16
// bits), turned to grey levels as the decoders turn the same pixels of an
// image file to grey (io/pix_grey.h): colour by luminance (Luminance, the
// BMP reader's weights), alpha laid on white paper, CMYK inks as the JPEG
// reader takes them (each channel's light times the black's light), 16-bit
// grey by its high byte.  The page is then made ready as a decoded page is
// (ReadyGreyPage, io/input_pages.h).
#ifndef LUMIRO_PYTHON_ARRAY_PAGES_H
#define LUMIRO_PYTHON_ARRAY_PAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/input_pages.h"
#include "python/src/source_pages.h"

namespace lumiro::python {

// What the samples of one pixel are.
enum class PixelLayout { kGrey, kGreyAlpha, kRgb, kRgba, kCmyk };

// The number of samples a pixel of `layout` has.
int SamplesOf(PixelLayout layout);

// rows x cols pixels of `layout`: sample s of pixel (i, j) is at
// data + i * rowStride + j * colStride + s * sampleStride (bytes), each of
// 1 byte, or of 2 (native order) when `wide` (kGrey only).
struct PixelArray {
  const uint8_t* data = nullptr;
  int64_t rows = 0, cols = 0;
  std::ptrdiff_t rowStride = 0, colStride = 0, sampleStride = 0;
  PixelLayout layout = PixelLayout::kGrey;
  bool wide = false;
};

// The grey levels of the pixels, row-major (rows x cols).
std::vector<uint8_t> GreyLevels(const PixelArray& pixels);

// The page of those pixels, named `name`, made ready as a decoded page.
// Throws DecodeFailure for an empty page or one above the largest page the
// engine takes once enlarged.
InputPage PageOfPixels(const PixelArray& pixels, const std::string& name,
                       bool binarise = true);

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_ARRAY_PAGES_H
