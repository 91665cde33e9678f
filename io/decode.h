// decode.h - every supported scan format decoded to 8-bit grey pages.
//
// The format is told from the input's first bytes.  TIFF (every page; 1-bit
// fax-compressed pages included), PNM, GIF, WebP and BMP of any depth are
// decoded with Leptonica, PNG and JPEG with libpng and libjpeg (see
// png_jpeg_pages.h; the common PNG pages are read directly, png_direct.h);
// PDF pages are rendered in grey with Poppler at the
// chosen resolution, in a process of their own under bounds of time and
// memory (pdf_renderer.h).  Every page is converted to grey by
// luminance (see pix_grey.h).
//
// Hostile inputs: every page's size is read from the file's headers (for a
// PDF, the page box in points x dpi / 72) and a page that would exceed the
// pixel bound once enlarged to multiples of 16 is refused before any decoder
// allocates it.  The first call silences, process-wide, the messages that
// Leptonica and libtiff print on standard error (libpng's and
// libjpeg's are silenced per decoding): the problem is
// reported in the result instead.  Safe to call from several threads at
// once.
#ifndef LUMIRO_IO_DECODE_H
#define LUMIRO_IO_DECODE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/decode_options.h"
#include "io/grey_page.h"
#include "io/image_format.h"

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

// An input decoded one page at a time, as its pages are asked for: opened,
// it holds the input's bytes and every page's header (a PDF: its renderer),
// never more than the page being decoded.  What DecodePages, DecodeBytes
// and DecodeFile (and io/input_pages.h) decode with.
class CPageDecoder {
 public:
  CPageDecoder();
  ~CPageDecoder();
  CPageDecoder(CPageDecoder&&) noexcept;
  CPageDecoder& operator=(CPageDecoder&&) noexcept;

  // Takes the input in `bytes` (copied), named `name`: kOk with Count()
  // pages, every one's size checked against the bound, or the failure
  // (DecodeResult::error naming the input).
  DecodeResult Open(std::span<const uint8_t> bytes, const std::string& name,
                    const DecodeOptions& options = {});
  // The same for the file at `path`, read whole (as DecodeFile reads it);
  // a PDF is handed to its renderer as the file, never read.
  DecodeResult OpenFile(const std::string& path, const DecodeOptions& options = {});
  int Count() const;
  ImageFormat Format() const;
  // The input's bytes (a PDF's are its renderer's alone: empty here).
  std::span<const uint8_t> Bytes() const;

  // Decodes the next page (Taken() of them were): kOk with `page`, named
  // as DecodePages names it (a PDF page past its bounds or too large
  // without levels, its `failure` saying why), or the page's failure with
  // `problem` saying it without the input's name or the page's number
  // ("cannot be decoded as TIFF", "cannot be rendered").  kCannotRead
  // once every page has been taken.
  DecodeStatus Next(GreyPage& page, std::string& problem);
  int Taken() const;

 private:
  // A PDF, the file open as `fd` (taken over) or else `bytes`.
  DecodeResult OpenPdf(int fd, std::span<const uint8_t> bytes, const std::string& name,
                       const DecodeOptions& options);
  struct State;
  std::unique_ptr<State> m_state;
};

// The message of page `index` (0-based) of an input of `count` pages in
// `format` that Next could not decode, as DecodeBytes gives it after the
// input's name: "page 3: cannot be decoded as TIFF", "PDF page 3 cannot be
// rendered".
std::string PageProblem(ImageFormat format, int index, int count, const std::string& problem);

}  // namespace lumiro

#endif  // LUMIRO_IO_DECODE_H
