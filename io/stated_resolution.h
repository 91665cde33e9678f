// stated_resolution.h - the resolution a scan file states, which the output
// formats give (hOCR's scan_res, a PDF page's size).
#ifndef LUMIRO_IO_STATED_RESOLUTION_H
#define LUMIRO_IO_STATED_RESOLUTION_H

#include <cstdint>
#include <span>
#include <string>

namespace lumiro {

// The resolution the file states, in dots per inch, the horizontal one: PNG
// pHYs, JPEG JFIF density, TIFF resolution (its first page) through
// Leptonica's readers (libpng, libjpeg, libtiff underneath), a BMP's pixels
// per metre; 0 when it states none, states one outside 10 .. 4800 dpi, or is
// in another format (a PDF's pages have the resolution they are rendered
// at).  The bytes may be the file's start only when that holds the
// statement (a BMP's header; a PNG's or JPEG's chunks before the image data).
int StatedResolution(std::span<const uint8_t> file);

// The same for the file at `path`: its start for a BMP, PNG or JPEG, the
// whole file (at most 1 GiB) for a TIFF; 0 when it cannot be read.
int StatedResolutionOfFile(const std::string& path);

}  // namespace lumiro

#endif  // LUMIRO_IO_STATED_RESOLUTION_H
