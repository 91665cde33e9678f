// png_direct.h - the PNG pages scanners and screenshots write most, read
// without libpng: the chunks walked with their CRCs checked, the image data
// inflated in one pass (ISA-L, with the Adler-32 checked), then the
// rows unfiltered (None, Sub, Up, Average, Paeth) and turned to 8-bit grey
// where they were inflated.
//
// Read here: non-interlaced grey of 1, 2, 4 or 8 bits, 8-bit RGB and
// colour-mapped pages of 1, 2, 4 or 8 bits (every index within the
// palette), without the chunks that would change the levels (gAMA, cHRM,
// sRGB, iCCP, sBIT, tRNS).  The levels are those libpng's simplified reader
// gives for such a file (1, 2 and 4 bits scaled to 0..255; RGB and palette
// entries to luminance).  Every other PNG, and every file that fails a
// check, is left to libpng, which also names what is wrong with a damaged
// one.
#ifndef LUMIRO_IO_PNG_DIRECT_H
#define LUMIRO_IO_PNG_DIRECT_H

#include <cstdint>
#include <span>

#include "image/grey_image.h"
#include "io/grey_page.h"

namespace lumiro {

// Reads the PNG in `bytes` into `page` (width, height, grey and the count of
// its levels; the name is left alone) when it is of a kind read here and
// passes every check: the signature, IHDR, the CRC of every chunk up to
// IEND, a zlib stream that inflates to exactly the rows' size, with its
// Adler-32, and ends where the image data ends, known filter types.
// Returns false otherwise, with `page` unchanged.  The header is read once,
// into a copy of its own, and that copy's size is checked against `bound`
// (pixels once enlarged, io/page_limit.h) before anything is allocated: a
// file that another program rewrites meanwhile cannot make the reader
// allocate for a size nobody checked.  No more than the image's own rows
// (and the room to enlarge them) are allocated.
bool ReadPngDirectly(std::span<const uint8_t> bytes, GreyPage& page,
                     int64_t bound = kMaxPagePixels);

}  // namespace lumiro

#endif  // LUMIRO_IO_PNG_DIRECT_H
