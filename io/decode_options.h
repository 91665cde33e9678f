// decode_options.h - how a scan is decoded and what decoding gives: the
// options, the status and the pages (decode.h decodes; the format readers
// take and give these too).
#ifndef LUMIRO_IO_DECODE_OPTIONS_H
#define LUMIRO_IO_DECODE_OPTIONS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/grey_image.h"
#include "io/grey_page.h"

namespace lumiro {

// Resolutions accepted for rendering PDF pages.
inline constexpr int kMinDpi = 10, kMaxDpi = 4800;
// A PDF page's resolution when none is chosen and the page is not one
// scanned image; kAutoDpi asks for that choice.
inline constexpr int kDefaultDpi = 300, kAutoDpi = 0;
// The bounds of a PDF page's rendering (io/pdf_renderer.h): processor
// seconds (the clock may take kPdfClockFactor times as long: a busy
// machine's share of a core), and MiB of memory.
inline constexpr double kDefaultPdfSeconds = 60, kPdfClockFactor = 3;
inline constexpr int kDefaultPdfMemoryMiB = 1024;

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
  // Each PDF page is rendered in a process of its own, stopped past
  // pdfSeconds of processor time (kPdfClockFactor x pdfSeconds by the clock) or
  // pdfMemoryMiB of memory; 0 leaves that bound out.
  double pdfSeconds = kDefaultPdfSeconds;
  int pdfMemoryMiB = kDefaultPdfMemoryMiB;
};

enum class DecodeStatus { kOk, kCannotRead, kUnknownFormat, kTooLarge, kCorrupt };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  // Empty on success; else the input's name and the problem, and for
  // kUnknownFormat the supported formats.
  std::string error;
  std::vector<GreyPage> pages;  // kOk: at least one page; otherwise empty
};

// Where DecodePages hands each page as soon as it is decoded; false stops.
using PageSink = std::function<bool(GreyPage&& page)>;

}  // namespace lumiro

#endif  // LUMIRO_IO_DECODE_OPTIONS_H
