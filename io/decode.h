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

#include "engine/bitmap_import.h"
#include "image/gray_image.h"
#include "io/grey_page.h"

namespace lumiro {

// Resolutions accepted for rendering PDF pages.
inline constexpr int kMinDpi = 10, kMaxDpi = 4800;
// A PDF page's resolution when none is chosen and the page is not one
// scanned image; kAutoDpi asks for that choice.
inline constexpr int kDefaultDpi = 300, kAutoDpi = 0;

struct DecodeOptions {
  // PDF rendering: kMinDpi..kMaxDpi, or kAutoDpi for the resolution of the
  // image a page holds when it is one scanned image, else kDefaultDpi.
  int dpi = kAutoDpi;
  // The bound of every page, enlarged to multiples of 16, in pixels; never
  // above kMaxPagePixels, the largest page the engine takes.
  int64_t maxPixels = kMaxPagePixels;
  // The bound of all the pages DecodeFile and DecodeBytes hold at once
  // (DecodePages hands over one page at a time and has no such bound).
  int64_t maxTotalPixels = int64_t{1} << 31;
  // How many threads decoding a page may keep busy, the caller's included
  // (a grey TIFF page's strips are shared among them; every other page is
  // decoded on the caller's thread alone): quicker when cores would
  // otherwise be idle, only more work in all when every core is already
  // reading a page.
  int threads = 2;
};

enum class DecodeStatus { kOk, kCannotRead, kUnknownFormat, kTooLarge, kCorrupt };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  // Empty on success; else the input's name and the problem, and for
  // kUnknownFormat the supported formats.
  std::string error;
  std::vector<GreyPage> pages;  // kOk: at least one page; otherwise empty
};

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
using PageSink = std::function<bool(GreyPage&& page)>;
DecodeResult DecodePages(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options, const PageSink& sink);

// Whether `bytes` is an uncompressed 8-bit BMP that DecodeGreyBitmap
// (engine/bitmap_file.h) accepts: the caller then keeps the byte-exact BMP
// road.  Checked without decoding the pixels.
bool IsEightBitBmp(std::span<const uint8_t> bytes);

}  // namespace lumiro

#endif  // LUMIRO_IO_DECODE_H
