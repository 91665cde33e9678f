// decode.h - every supported scan format decoded to 8-bit grey pages.
//
// The format is told from the input's first bytes.  TIFF (every page; 1-bit
// fax-compressed pages included), PNM, GIF, WebP and BMP of any depth are
// decoded with Leptonica, PNG and JPEG with libpng and libjpeg (see
// png_jpeg_pages.h; the common PNG pages are read directly, png_direct.h);
// PDF pages are rendered in grey with Poppler at the
// chosen resolution.  Every page is converted to grey by
// luminance (see pix_grey.h).
//
// Hostile inputs: every page's size is read from the file's headers (for a
// PDF, the page box in points x dpi / 72) and a page that would exceed the
// pixel bound once enlarged to multiples of 16 is refused before any decoder
// allocates it.  The first call silences, process-wide, the messages that
// Leptonica, libtiff and Poppler print on standard error (libpng's and
// libjpeg's are silenced per decoding): the problem is
// reported in the result instead.  Safe to call from several threads at
// once.
#ifndef LUMIRO_IO_DECODE_H
#define LUMIRO_IO_DECODE_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "io/decode_options.h"
#include "io/grey_page.h"

namespace lumiro {

// A file larger than this is refused before it is read.
inline constexpr int64_t kMaxInputBytes = int64_t{1} << 30;

// Decodes the file at `path` (named `path` in messages and pages; "-" is an
// ordinary file name here).  kCannotRead: the file cannot be opened or read,
// or is a directory; kTooLarge also for a file above 1 GiB.
DecodeResult DecodeFile(const std::string& path, const DecodeOptions& options = {});

// Decodes an input held in memory, `name` naming it.  A failure on any page
// fails the whole input: kUnknownFormat (no supported signature), kTooLarge
// (a page above options.maxPixels, all pages above maxTotalPixels, a TIFF of
// more than kMaxTiffPages pages), kCorrupt (unreadable headers or data),
// kCannotRead (a password-protected PDF, a dpi out of range).
DecodeResult DecodeBytes(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options = {});

// The same, one page at a time: `sink` receives each page as soon as it is
// decoded (the first one once it is known whether a second follows, for its
// name) and returns false to stop early.  On failure, pages before the
// failing one may have been handed over already.  The result's `pages` stay
// empty.
DecodeResult DecodePages(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options, const PageSink& sink);

}  // namespace lumiro

#endif  // LUMIRO_IO_DECODE_H
