// pnm_direct.h - the binary Netpbm pages scanners write (scanimage's
// default output): bilevel PBM (P4), 8-bit PGM (P5) and 8-bit PPM (P6),
// read straight from their bytes.  Leptonica reads these one byte at a
// time, a tenth of a second for an A4 page.
//
// The levels are those Leptonica's reading gives, through PixToGrey: grey
// as it is, a set PBM bit (black) 0 and a clear one 255, RGB to luminance.
// Every other PNM (plain text P1 to P3, 16 bits, a maximum value other than
// 255, PAM) and every file whose pixels are cut short is left to Leptonica,
// which also names what is wrong.
#ifndef LUMIRO_IO_PNM_DIRECT_H
#define LUMIRO_IO_PNM_DIRECT_H

#include <cstdint>
#include <span>

#include "io/grey_page.h"

namespace lumiro {

// Reads the first image of the PNM in `bytes` into `page` (width, height and
// grey; the name and levels are left alone) when it is of a kind read here
// and holds all its pixels (bytes after them are not read).  Returns false
// otherwise, with `page` unchanged.  The caller has checked the page size
// from the header against its bound.
bool ReadPnmDirectly(std::span<const uint8_t> bytes, GreyPage& page);

}  // namespace lumiro

#endif  // LUMIRO_IO_PNM_DIRECT_H
