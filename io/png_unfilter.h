// png_unfilter.h - PNG rows of one byte a pixel (8-bit grey, and the packed
// rows of 1, 2 and 4 bits) unfiltered many rows at a time, as a wavefront.
//
// Sub, Average and Paeth make every byte wait on the one to its left, so a
// row undone byte after byte runs at the latency of that chain, a few cycles
// a byte, whatever the processor's width.  Rows, though, only wait on the
// row above.  Here row k of a block is lane k of SSE2 registers (16 rows a
// register, 16, 32 or 64 rows a block), and lane k works on byte i - k while
// lane 0 works on byte i: the byte above it, finished one step before, is
// lane k - 1 of the previous step, one lane shift away.  Each step undoes one
// byte of every row with the filters selected per lane by masks; the bytes
// go in and out through 16 x 16 transposes.  The same bytes as undoing the
// rows one after another, and several times faster on scanned pages, where
// Average and Paeth rows are most.
#ifndef LUMIRO_IO_PNG_UNFILTER_H
#define LUMIRO_IO_PNG_UNFILTER_H

#include <cstddef>
#include <cstdint>

namespace lumiro {

// Undoes the filter (`filter`, PNG's 0 to 4) of one row of `n` bytes in
// place, `bpp` bytes a pixel (1 below 8 bits); `prior` is the row above,
// unfiltered (nullptr for the first row).  Sub, Average and Paeth rows of
// one byte a pixel keep the byte to the left in a register.  False, with
// the row unchanged, for an unknown filter.
bool UnfilterRow(int filter, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp);

// The rows UnfilterRowBlock takes at once: a multiple of 16, at most 64.
inline constexpr size_t kRowBlockUnit = 16, kRowBlockMost = 64;

// Undoes the filters of `count` consecutive rows (a multiple of
// kRowBlockUnit, at most kRowBlockMost) of `n` bytes each, one byte a
// pixel, in place.  Row k is its filter type byte at `rows` + k * `stride`
// (stride > n), then its n bytes.  `prior` is the n unfiltered bytes of the
// row above the first, or nullptr for none (the page's first row: zeros).
// Only the rows' n bytes are written; their type bytes and every byte
// between rows are left alone.  False, with nothing written, when a type is
// not one of PNG's five.
bool UnfilterRowBlock(uint8_t* rows, size_t stride, size_t n, size_t count, const uint8_t* prior);

}  // namespace lumiro

#endif  // LUMIRO_IO_PNG_UNFILTER_H
