// source_pages.h - the pages of one source handed to the Python module (an
// image file's path, the bytes of an image file, or a grey array), each made
// ready to be read by the road `lumiro recognize` takes (io/input_pages.h):
// an 8-bit BMP through the byte-exact import, every other image format (and
// every page of a multi-page TIFF or a PDF, rendered at the chosen
// resolution, 300 dpi by default) through the decoders, enlarged and
// thresholded the same way; so is a grey array.  A source in no image
// format is refused (text image files are the command's alone).  A failure
// throws DecodeFailure with the source's name and the reason; nothing else
// escapes.
#ifndef LUMIRO_PYTHON_SOURCE_PAGES_H
#define LUMIRO_PYTHON_SOURCE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/input_pages.h"

namespace lumiro::python {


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
std::vector<InputPage> PagesOfFile(const std::string& path, int dpi = 300);

// The pages of an image file held in memory, named `name` in messages.
std::vector<InputPage> PagesOfBytes(std::span<const uint8_t> bytes, const std::string& name,
                                     int dpi = 300);

// A grey page of rows x cols levels (0 black .. 255 white); level (i, j) is
// at data[i * rowStride + j * colStride].  Refused: an empty page, or one
// above the largest page the engine takes once enlarged.
InputPage PageOfGrey(const uint8_t* data, int64_t rows, int64_t cols, std::ptrdiff_t rowStride,
                      std::ptrdiff_t colStride, const std::string& name);

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_SOURCE_PAGES_H
