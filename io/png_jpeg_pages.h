// png_jpeg_pages.h - PNG and JPEG pages decoded with libpng and libjpeg
// directly, whose complaints are reported rather than printed (Leptonica's
// readers leave libpng's and libjpeg's messages on standard error).
//
// PNG through libpng's simplified interface: grey images are read as 8-bit
// grey, everything else (colour, colour maps, alpha) as 8-bit RGBA, then
// turned to grey by luminance and laid on white paper.  JPEG: libjpeg's
// grey output (the luminance channel, or its conversion from RGB with the
// same weights); CMYK and YCCK images are read as CMYK and turned to RGB
// first (Adobe files store the inks inverted).
#ifndef LUMIRO_IO_PNG_JPEG_PAGES_H
#define LUMIRO_IO_PNG_JPEG_PAGES_H

#include <cstdint>
#include <span>
#include <string>

#include "io/decode_options.h"

namespace lumiro {

// The size a PNG's IHDR chunk gives.  0, or -1 with `problem`.
int ReadPngSize(std::span<const uint8_t> bytes, int64_t& width, int64_t& height,
                std::string& problem);

// The size a JPEG's frame header (SOF marker) gives, found by walking the
// marker segments.  0, or -1 with `problem`.
int ReadJpegSize(std::span<const uint8_t> bytes, int64_t& width, int64_t& height,
                 std::string& problem);

// Decodes a PNG or a JPEG whose size fits `bound` (checked again here from
// the decoder's own reading of the header, before the page is allocated).
// Returns kOk with `page` filled (no name), or the failure with `problem`
// and `page` untouched.  The kinds png_direct.h reads are read there.
DecodeStatus DecodePngPage(std::span<const uint8_t> bytes, int64_t bound, GreyPage& page,
                           std::string& problem);
DecodeStatus DecodeJpegPage(std::span<const uint8_t> bytes, int64_t bound, GreyPage& page,
                            std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_PNG_JPEG_PAGES_H
