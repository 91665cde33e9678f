// page_header.h - the size of every page of a raster image file, read from
// its headers before any pixel is decoded, so that a page-size bound is
// enforced before a decoder allocates.
//
// PNM and WebP headers are read by Leptonica's header readers, a PNG's IHDR
// chunk and a JPEG's frame header (the decoder checks it again) here.
// BMP and GIF, whose Leptonica header readers decode the whole image, are
// read here: the BMP information header, and the GIF block structure walked
// from the logical screen through every image descriptor (the GIF decoder
// allocates every frame, so all of them count).  A TIFF's directories are
// walked with libtiff, which reads the tags and never the image data; each
// page's directory offset is kept so that the decoder reads exactly the
// directory whose size was checked.
#ifndef LUMIRO_IO_PAGE_HEADER_H
#define LUMIRO_IO_PAGE_HEADER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/image_format.h"

namespace lumiro {

// A TIFF file with more pages than this is refused.
inline constexpr int kMaxTiffPages = 10000;

struct PageHeader {
  int64_t width = 0, height = 0;
  // GIF: the pixels of all its frames, which its decoder allocates at once
  // (the logical screen, which it does not allocate, does not count).
  // Otherwise width x height.
  int64_t decodedPixels = 0;
  uint64_t tiffOffset = 0;  // TIFF: the offset of the page's directory
};

// The pages of `bytes`, a raster file of `format` (not kPdf, not kUnknown),
// in file order.  Returns 0 with at least one page in `pages`, or -1 with
// `problem` saying what is wrong (without the input's name) and `pages`
// untouched: an unreadable header, a TIFF with more than kMaxTiffPages
// pages.  Sizes are as the headers claim them, unchecked but for being
// readable.
int ReadPageHeaders(std::span<const uint8_t> bytes, ImageFormat format,
                    std::vector<PageHeader>& pages, std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_PAGE_HEADER_H
