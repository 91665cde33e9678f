// bmp_file.h - 8-bit Windows bitmap (BMP) files: decoding to grey levels
// and encoding from them.
//
// Decoding reads the file held in memory: the 14-byte file header (signature
// "BM", pixel-data offset), an information header of 40 bytes or more (the
// 108- and 124-byte versions included), the colour table and the rows of
// palette indices, each row filled to a multiple of 4 bytes.  Rows are stored
// bottom-up for a positive height and top-down for a negative one.  Every
// index is mapped through the colour table to its luminance
// (0.299 R + 0.587 G + 0.114 B, rounded), so a grey palette gives back its
// own levels and a colour or reordered palette still gives the right page.
//
// Every field is checked against the buffer length before anything is read
// or allocated: a hostile header can make the decoder allocate at most
// kMaxBmpPixels bytes, and only when the file really holds that many
// pixels.
#ifndef LUMIRO_IO_BMP_FILE_H
#define LUMIRO_IO_BMP_FILE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/grey_image.h"
#include "io/grey_page.h"

namespace lumiro {

// The largest page accepted, in pixels: the largest page Lumiro takes in
// (2^26, an A4 page scanned at 800 dpi).
inline constexpr int64_t kMaxBmpPixels = kMaxPagePixels;

// Decodes an 8-bit uncompressed BMP held in memory.  Returns 0 with `out`
// filled, or -1 with `error` describing what is wrong (without the file's
// name, which the caller knows) and `out` untouched.  Refused: a short or
// truncated file, a missing "BM" signature, an information header shorter
// than 40 bytes, a width of 0 or less, a height of 0, a page above
// kMaxBmpPixels, a bit count other than 8, any compression, a colour table
// or pixel data that the file cannot hold, and a pixel index beyond the
// colour table.
int DecodeBmp(std::span<const uint8_t> file, GreyPage& out, std::string& error);

// The same, but the page is enlarged with white (255) at the bottom and on
// the right so that its width and height are multiples of `multiple` (>= 1).
// The bitmap's own rows and columns keep their places.  The enlarged page is
// held to kMaxBmpPixels too ("too large ... once enlarged").
int DecodeBmpPadded(std::span<const uint8_t> file, int multiple, GreyPage& out,
                           std::string& error);

// DecodeBmpPadded in the file's own buffer, when its capacity holds the
// enlarged page: the rows are moved up to their places, mapped, turned top
// side up and filled out with white there, and the buffer becomes the
// page's, so that the file and the page are never held at once.  A buffer
// too small is decoded by DecodeBmpPadded into a new one.  The same page
// and the same errors; `file` is used up either way (on a failure too).
int DecodeBmpPaddedInPlace(std::vector<uint8_t>& file, int multiple, GreyPage& out,
                           std::string& error);

// Whether DecodeBmp accepts `file`, found without decoding it: 0, or
// -1 with `error` saying what DecodeBmp would say.
int CheckBmp(std::span<const uint8_t> file, std::string& error);

// Encodes an 8-bit bottom-up BMP: 40-byte information header, a colour table
// of 256 grey entries (entry i = level i), pixel data at byte 1078, rows
// filled to 4 bytes.  `image` must hold width x height pixels, both >= 1.
std::vector<uint8_t> EncodeBmp(const GreyPage& image);

// The bit count stored at byte 28 of the file at `path` (the information
// header's bits per pixel), or -1 when the file cannot be opened or is
// shorter than 30 bytes.
int ReadBmpBitCount(const std::string& path);

}  // namespace lumiro

#endif  // LUMIRO_IO_BMP_FILE_H
