// source_pages.h - the pages of one source handed to the Python module (an
// image file's path, the bytes of an image file, or a grey array), each made
// ready to be read exactly as `lumiro recognize` makes the same page ready.
//
// An uncompressed 8-bit BMP takes the byte-exact in-memory import
// (io/bmp_import.h): enlarged with white to multiples of 16, its
// between-class variance threshold computed, then binarised with it.  Every
// other image format (and every page of a multi-page TIFF or a PDF, rendered
// at the chosen resolution, 300 dpi by default) goes through the decoders (io/decode.h) to grey pages that are
// enlarged and thresholded the same way (PrepareGreyPage); so is a grey
// array.  A failure throws DecodeFailure with the source's name and the
// reason; nothing else escapes.
#ifndef LUMIRO_PYTHON_SOURCE_PAGES_H
#define LUMIRO_PYTHON_SOURCE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/bmp_import.h"

namespace lumiro::python {

// One page ready to be read.
struct SourcePage {
  std::string name;     // the source's name; "NAME[N]" for page N of a multi-page file
  int number = 1;       // 1-based, within its source
  int width = 0;        // the input image's size in pixels, before the page
  int height = 0;       // was enlarged to multiples of 16
  ImportedPage image;   // enlarged and binarised; image.threshold is the import's
  int dpi = 0;          // the resolution its file states (a PDF page's: the rendering's); 0 unknown
};

// A source that cannot be read or decoded.  what() is "FILE: REASON".
class DecodeFailure : public std::runtime_error {
 public:
  DecodeFailure(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason), file(std::move(file)), reason(std::move(reason)) {}
  std::string file;
  std::string reason;
};

// The pages of the image file at `path` (named `path`); a PDF's pages are
// rendered at `dpi` (kMinDpi .. kMaxDpi, io/decode.h; another is refused
// with DecodeFailure).
std::vector<SourcePage> PagesOfFile(const std::string& path, int dpi = 300);

// The pages of an image file held in memory, named `name` in messages.
std::vector<SourcePage> PagesOfBytes(std::span<const uint8_t> bytes, const std::string& name,
                                     int dpi = 300);

// A grey page of rows x cols levels (0 black .. 255 white); level (i, j) is
// at data[i * rowStride + j * colStride].  Refused: an empty page, or one
// above the largest page the engine takes once enlarged.
SourcePage PageOfGrey(const uint8_t* data, int64_t rows, int64_t cols, std::ptrdiff_t rowStride,
                      std::ptrdiff_t colStride, const std::string& name);

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_SOURCE_PAGES_H
