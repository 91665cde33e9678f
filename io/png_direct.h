// png_direct.h - the PNG pages scanners and screenshots write most, read
// without libpng: the chunks walked with their CRCs checked, the image data
// inflated with ISA-L (the fastest inflater packaged; the inflating is most
// of a grey page's decoding) on other threads while this one unfilters the
// rows (None, Sub, Up, Average, Paeth) and turns them to 8-bit grey.
//
// Read here: non-interlaced grey of 1, 2, 4 or 8 bits, 8-bit RGB and
// colour-mapped pages of 1, 2, 4 or 8 bits (every index within the
// palette), without the chunks that would change the levels (gAMA, cHRM,
// sRGB, iCCP, sBIT, tRNS).  The levels are those libpng's simplified reader
// gives for such a file (1, 2 and 4 bits scaled to 0..255; RGB and palette
// entries to luminance).  Every other PNG, and every file that fails a
// check, is left to libpng, which also names
// what is wrong with a damaged one.
#ifndef LUMIRO_IO_PNG_DIRECT_H
#define LUMIRO_IO_PNG_DIRECT_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/grey_page.h"

namespace lumiro {

// Reads the PNG in `bytes` into `page` (width, height, grey and the count of
// its levels; the name is left alone) when it is of a kind read here and passes every check: the
// signature, IHDR, the CRC of every chunk up to IEND, a zlib stream that
// inflates to exactly the rows' size and ends where the image data ends,
// and known filter types.  Returns false otherwise, with `page` unchanged.
// The caller has checked the page size from the header against its bound;
// no more than the image's own rows are allocated.
// `threads`: how many threads the page may keep busy, this one included.
// 1, or below kInflateOnThreadFrom bytes of rows: everything on this
// thread.  2: the inflating on a second thread, beside the rows (of a long
// 8-bit grey stream, the last 30% inflated on this thread first).  3 or
// more: a long stream shared by up to `threads` - 1 inflating threads (see
// parallel_inflate.h).  The same page whatever the number, in less time and
// more work.
bool ReadPngDirectly(std::span<const uint8_t> bytes, GreyPage& page, int threads = 2);

// From this many bytes of inflated rows, the inflating runs on a thread of
// its own (below, a thread costs more than it saves).
inline constexpr size_t kInflateOnThreadFrom = size_t{1} << 20;

}  // namespace lumiro

#endif  // LUMIRO_IO_PNG_DIRECT_H
