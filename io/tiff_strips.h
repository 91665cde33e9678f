// tiff_strips.h - the grey TIFF pages scanners and archives write most (8-bit
// grey, in strips, compressed with LZW, Deflate or PackBits, or not at all)
// read with libtiff strip by strip straight into the page, the strips shared
// among threads: each strip is compressed on its own, so several threads
// can decode a page's strips at once, each through a libtiff handle of its
// own on the same bytes.
//
// Read here: 8-bit grey with black at 0, one sample a pixel, in strips, rows
// top to bottom, with one of those four compressions (a predictor included).
// The levels are the samples themselves, as Leptonica's reading gives them.
// Every other page (1-bit fax pages, colour, tiles, JPEG inside TIFF), and
// every page whose strips fail to decode, is left to Leptonica, which also
// names what is wrong with a damaged one.
#ifndef LUMIRO_IO_TIFF_STRIPS_H
#define LUMIRO_IO_TIFF_STRIPS_H

#include <cstdint>
#include <span>

#include "io/grey_page.h"

namespace lumiro {

// Reads the TIFF page whose directory is at `directory` (a byte offset in
// `bytes`) into `page` (width, height, grey and the count of its levels; the
// name is left alone) when it is of the kind read here and every strip
// decodes to its full size.  Returns false otherwise, with `page`
// unchanged.  The caller has checked the page size from the header against
// its bound.  `threads`: how many threads may decode strips, this one
// included (a page of few strips uses fewer).  The same page whatever the
// number.
bool ReadTiffStripsDirectly(std::span<const uint8_t> bytes, uint64_t directory, GreyPage& page,
                            int threads = 1);

}  // namespace lumiro

#endif  // LUMIRO_IO_TIFF_STRIPS_H
