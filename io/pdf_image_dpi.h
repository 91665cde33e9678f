// pdf_image_dpi.h - the resolution of the scanned image a PDF page holds,
// read from the page's content (qpdf), so that the page can be rendered at
// the resolution it was scanned at rather than at a fixed one.
//
// A page counts as a scanned image when its content draws an image (directly
// or through form XObjects) that covers at least half of its crop box; its
// resolution is the image's pixels over the size it is drawn at, the larger
// of the two directions, rounded.  Text, vector drawings and smaller images
// beside it do not matter.
#ifndef LUMIRO_IO_PDF_IMAGE_DPI_H
#define LUMIRO_IO_PDF_IMAGE_DPI_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumiro {

// Every page's scanned-image resolution in dots per inch, in page order (the
// PDF's `size` bytes at `bytes`): 0
// for a page that is not one scanned image.  Empty when qpdf cannot read the
// document (Poppler then says what is wrong with it).  Never throws.
// (A pointer and a size rather than a span: qpdf's headers do not build as
// C++20 with clang, so this file is built as C++17 there.)
std::vector<double> PdfPageImageDpi(const uint8_t* bytes, size_t size);
// The same for the PDF file at `path`, read as far as it needs.
std::vector<double> PdfPageImageDpiOfFile(const std::string& path);

}  // namespace lumiro

#endif  // LUMIRO_IO_PDF_IMAGE_DPI_H
