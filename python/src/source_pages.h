// source_pages.h - the pages of one source handed to the Python module (an
// image file's path, or the bytes of an image file), each made ready to be
// read by the road `lumiro recognize` takes (io/input_pages.h): an 8-bit BMP
// through the byte-exact import, every other image format (and every page
// of a multi-page TIFF or a PDF, rendered at the chosen resolution or as the
// command renders it) through the decoders, enlarged and thresholded the
// same way; so is an array's page once turned to grey (array_pages.h).  A
// source in no image format is refused (text image files are the command's
// alone).  A page of a multi-page source that cannot be decoded keeps its
// place with its InputPage::failure; a source none of whose pages can be
// decoded throws DecodeFailure with the source's name and the reason;
// nothing else escapes.
#ifndef LUMIRO_PYTHON_SOURCE_PAGES_H
#define LUMIRO_PYTHON_SOURCE_PAGES_H

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/decode.h"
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

// The image file at `path` (named `path`) opened for its pages, decoded
// one at a time as they are taken; a PDF's pages are rendered at `dpi`
// (kMinDpi .. kMaxDpi, or kAutoDpi: a page that is one scanned image at the
// image's resolution, another at kDefaultDpi; io/decode.h; another is
// refused with DecodeFailure), each under `bounds` (io/pdf_renderer.h).  Every page says the resolution its file
// states (InputPage::dpi); without `binarise` the pages keep their grey
// levels, for a reading that binarises them itself (BinarisesItsPages).
// Throws DecodeFailure for a source that cannot be read or decoded at all.
struct PdfBounds {
  double seconds = kDefaultPdfSeconds;  // DecodeOptions::pdfSeconds
  int memoryMiB = kDefaultPdfMemoryMiB;
};
CInputStream SourceOfFile(const std::string& path, int dpi = kAutoDpi, PdfBounds bounds = {},
                          bool binarise = true);

// The same for an image file held in memory (which must outlive the
// stream), named `name` in messages.
CInputStream SourceOfBytes(std::span<const uint8_t> bytes, const std::string& name,
                           int dpi = kAutoDpi, PdfBounds bounds = {}, bool binarise = true);

// Hands every page of `source` (named `name`) to `each` in order, failed
// ones in their places; then throws DecodeFailure when none of them could
// be decoded.  With `first`, stops after the first page that could be
// decoded.
void ForEachPage(CInputStream& source, const std::string& name,
                 const std::function<void(InputPage&&)>& each, bool first = false);

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_SOURCE_PAGES_H
