// decode.cc - reading an input, telling its format, checking every page's
// size from the headers, then decoding page by page (libpng and libjpeg for
// PNG and JPEG, Leptonica for the other raster formats, Poppler for PDF) to
// grey.
#include "io/decode.h"

#include <allheaders.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "io/bmp_file.h"
#include "image/huge_pages.h"
#include "io/image_format.h"
#include "io/page_header.h"
#include "io/page_limit.h"
#include "io/pdf_renderer.h"
#include "io/pix_grey.h"
#include "io/png_jpeg_pages.h"
#include "io/pnm_direct.h"
#include "io/tiff_strips.h"

namespace lumiro {
namespace {


// Turns an input file or byte span into grey pages, refusing bad sizes before any pixels are
// decoded. Opening detects the format and fills a decoder state: raster files get their page
// headers read and checked against the pixel bound, PDFs go to the renderer. Next then walks that
// state one page at a time through the PDF renderer, the PNG and JPEG decoders, the direct PNM and
// TIFF readers or Leptonica. DecodePages drives this loop into a sink, DecodeBytes collects the
// pages under a total bound, and DecodeFile reads the file first. An open must succeed before Next
// can give a page.
void IgnoreLeptonicaMessage(const char*) {}

// Leptonica and libtiff print their complaints on standard error;
// the decoders' results carry them instead.
void SilenceLibraries() {
  // The handlers are process-wide, so they are set just once even when several threads open inputs
  // together; later callers wait until the first has finished.
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(IgnoreLeptonicaMessage);  // what it prints whatever the severity
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Joins name and problem, so "scan.tif" and "is a directory" give "scan.tif: is a directory". The
// result's pages stay empty.
DecodeResult Failure(DecodeStatus status, const std::string& name, const std::string& problem) {
  DecodeResult result;
  result.status = status;
  result.error = name + ": " + problem;
  return result;
}

// Leptonica's reader of `format` (not PNG or JPEG) on the page at `header`.
Pix* ReadPix(std::span<const uint8_t> bytes, ImageFormat format, const PageHeader& header) {
  // The caller owns the returned Pix and must free it; null means that the reader failed or the
  // format has none here.
  const l_uint8* data = bytes.data();
  const size_t size = bytes.size();
  switch (format) {
    case ImageFormat::kPnm: return pixReadMemPnm(data, size);
    case ImageFormat::kGif: return pixReadMemGif(data, size);
    case ImageFormat::kWebP: return pixReadMemWebP(data, size);
    case ImageFormat::kBmp: return pixReadMemBmp(data, size);
    case ImageFormat::kTiff: {
      // A copy, because Leptonica moves the offset on to the following page. Starting from the
      // header's offset reaches this page without walking through the earlier ones.
      size_t offset = header.tiffOffset;
      Pix* pix = pixReadMemFromMultipageTiff(data, size, &offset);
      LayTiffAlphaOnWhite(pix);
      return pix;
    }
    default: return nullptr;
  }
}

// A raster page's size checked against the bound before it is decoded;
// `problem` names the page when there are several.
DecodeStatus CheckHeader(const PageHeader& h, size_t i, bool several, int64_t bound,
                         std::string& problem) {
  DecodeStatus status = CheckPageSize(h.width, h.height, bound, problem);
  // A page may need more pixels decoded than its own width x height, so that total is held to the
  // same bound. It is tested only once the page size has passed, which keeps the first problem's
  // text.
  if (status == DecodeStatus::kOk && h.decodedPixels > bound) {
    problem = "frames too large: " + std::to_string(h.decodedPixels) + " pixels in all (at most " +
              std::to_string(bound) + ")";
    status = DecodeStatus::kTooLarge;
  }
  // Pages are counted from 1 in messages: i = 0 gives "page 1: ".
  if (status != DecodeStatus::kOk && several) problem = "page " + std::to_string(i + 1) + ": " + problem;
  return status;
}

// Page `i` of a raster file whose header is `header`.
DecodeStatus DecodeRasterPage(std::span<const uint8_t> bytes, ImageFormat format,
                              const PageHeader& header, int64_t bound, int threads,
                              GreyPage& page, std::string& problem) {
  // PNG and JPEG have decoders that fill the page themselves. PNM and TIFF first try a direct
  // reader, and when it returns false the page falls through to Leptonica, as GIF, WebP and BMP do
  // at once.
  if (format == ImageFormat::kPng || format == ImageFormat::kJpeg) {
    const DecodeStatus status = format == ImageFormat::kPng
                                    ? DecodePngPage(bytes, bound, page, problem)
                                    : DecodeJpegPage(bytes, bound, page, problem);
    if (status != DecodeStatus::kOk) return status;
  } else if ((format != ImageFormat::kPnm || !ReadPnmDirectly(bytes, page)) &&
             (format != ImageFormat::kTiff ||
              !ReadTiffStripsDirectly(bytes, header.tiffOffset, page, threads))) {
    const PixPtr pix(ReadPix(bytes, format, header));
    if (!pix) {
      problem = std::string("cannot be decoded as ") + ImageFormatName(format);
      return DecodeStatus::kCorrupt;
    }
    std::array<uint64_t, 256> levels{};
    if (PixToGrey(pix.get(), page.width, page.height, page.grey, levels, problem) != 0)
      return DecodeStatus::kCorrupt;
    page.levels = levels;
    const PIXCMAP* cmap = pixGetColormap(pix.get());
    l_int32 coloured = 0;
    // Colour means 32 bits per pixel or a palette holding a colour. pixcmapHasColor returns 0 on
    // success, so a palette it cannot examine does not count as coloured.
    page.colour = pixGetDepth(pix.get()) == 32 ||
                  (cmap != nullptr && pixcmapHasColor(const_cast<PIXCMAP*>(cmap), &coloured) == 0 &&
                   coloured != 0);
  }
  // The decoder must have made the page its header announced.
  if (CheckPageSize(page.width, page.height, bound, problem) != DecodeStatus::kOk) {
    // Replaces the text CheckPageSize has just written, which would describe a size limit rather
    // than a decoding problem.
    problem = "decoded to another size than its header gives";
    return DecodeStatus::kCorrupt;
  }
  return DecodeStatus::kOk;
}

// The bytes of the file at `path` (at most kMaxInputBytes), or the failure.
DecodeStatus ReadInputFile(const std::string& path, std::vector<uint8_t>& bytes,
                           std::string& problem) {
  // Once the open succeeds, all paths run down to the single close at the end, so errors inside
  // set the status and break instead of returning.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("cannot open: ") + std::strerror(errno);
    return DecodeStatus::kCannotRead;
  }
  DecodeStatus status = DecodeStatus::kOk;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = std::string("cannot read: ") + std::strerror(errno);
    status = DecodeStatus::kCannotRead;
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory";
    status = DecodeStatus::kCannotRead;
  } else if (S_ISREG(st.st_mode) && st.st_size > kMaxInputBytes) {
    problem = "file too large (" + std::to_string(st.st_size) + " bytes)";
    status = DecodeStatus::kTooLarge;
  } else {
    // A regular file's size is known: read straight into a buffer of that
    // size (read, not mapped: a file cut short meanwhile is only read
    // shorter).  A pipe (or a file that grew meanwhile) is read on to its
    // end, up to the same bound.
    size_t filled = 0;
    // Cleared only by a failed read, to keep the second loop from reading on after an error. An
    // empty file passes both loops and gives kOk with no bytes.
    bool more = true;
    if (S_ISREG(st.st_mode)) {
      bytes = HugePageBuffer(static_cast<size_t>(st.st_size));
      while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read interrupted by a signal has transferred nothing and is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          problem = std::string("cannot read: ") + std::strerror(errno);
          status = DecodeStatus::kCannotRead;
          more = false;
          break;
        }
        if (n == 0) break;  // shorter than it was
        filled += static_cast<size_t>(n);
      }
      // Cuts off the unfilled tail, so that the chunks appended below follow directly on the bytes
      // really read.
      bytes.resize(filled);
    }
    uint8_t chunk[1 << 16];
    while (more) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        status = DecodeStatus::kCannotRead;
        break;
      }
      if (n == 0) break;
      // Tested before the append, so the buffer never grows past the bound: exactly kMaxInputBytes
      // is accepted, one byte more is refused.
      if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxInputBytes)) {
        problem = "file too large (more than " + std::to_string(kMaxInputBytes) + " bytes)";
        status = DecodeStatus::kTooLarge;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }
  ::close(fd);
  return status;
}

}  // namespace

// All that an open input needs between calls to Next. A decoder without a state counts as having
// no pages.
struct CPageDecoder::State {
  std::vector<uint8_t> owned;  // OpenFile's bytes
  // A view, not a copy: into `owned` after OpenFile, into the caller's memory after Open, which
  // must then outlive the decoding of the last page.
  std::span<const uint8_t> bytes;
  std::string name;
  ImageFormat format = ImageFormat::kUnknown;
  int64_t bound = 0;
  int threads = 1;
  std::vector<PageHeader> headers;  // a raster file's
  CPdfRenderer pdf;                 // a PDF's
  // Pages in the input and pages already asked for; `taken` is also the 0-based index of the next
  // page.
  int count = 0, taken = 0;
};

// Defaulted here rather than in the header because unique_ptr can destroy a State only where the
// type is complete.
CPageDecoder::CPageDecoder() = default;
CPageDecoder::~CPageDecoder() = default;
CPageDecoder::CPageDecoder(CPageDecoder&&) noexcept = default;
CPageDecoder& CPageDecoder::operator=(CPageDecoder&&) noexcept = default;

int CPageDecoder::Count() const { return m_state ? m_state->count : 0; }
int CPageDecoder::Taken() const { return m_state ? m_state->taken : 0; }
ImageFormat CPageDecoder::Format() const { return m_state ? m_state->format : ImageFormat::kUnknown; }
std::span<const uint8_t> CPageDecoder::Bytes() const {
  return m_state && m_state->format != ImageFormat::kPdf ? m_state->bytes : std::span<const uint8_t>();
}

DecodeResult CPageDecoder::OpenFile(const std::string& path, const DecodeOptions& options) {
  // A PDF is handed to its renderer as the file itself, never read here.
  if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    struct stat st {};
    uint8_t head[1024];
    ssize_t n = -1;
    // Only a regular file of acceptable size is peeked at; anything else keeps n at -1 and goes to
    // ReadInputFile, which reads it or reports why not.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxInputBytes) {
      // pread leaves the file position at the start, so the renderer receives the descriptor as if
      // freshly opened.
      do n = ::pread(fd, head, sizeof head, 0);
      while (n < 0 && errno == EINTR);
    }
    if (n > 0 && DetectImageFormat({head, static_cast<size_t>(n)}) == ImageFormat::kPdf)
      return OpenPdf(fd, {}, path, options);
    ::close(fd);
  }
  std::vector<uint8_t> bytes;
  std::string problem;
  const DecodeStatus status = ReadInputFile(path, bytes, problem);
  if (status != DecodeStatus::kOk) return Failure(status, path, problem);
  DecodeResult result = Open(bytes, path, options);
  // A PDF's bytes are its renderer's; a raster file's are decoded from here.
  if (result.status == DecodeStatus::kOk && m_state->format != ImageFormat::kPdf) {
    // Open left the state viewing this function's local vector, which dies on return. The state
    // takes the vector over and the view is set again from its new owner.
    m_state->owned = std::move(bytes);
    m_state->bytes = m_state->owned;
  }
  return result;
}

DecodeResult CPageDecoder::Open(std::span<const uint8_t> bytes, const std::string& name,
                                const DecodeOptions& options) {
  SilenceLibraries();
  // Replaces any earlier input, so a decoder can be reopened and starts again at page 0.
  m_state = std::make_unique<State>();
  State& s = *m_state;
  s.bytes = bytes;
  s.name = name;
  s.format = DetectImageFormat(bytes);
  s.bound = PagePixelBound(options);
  s.threads = options.threads;
  std::string problem;
  DecodeStatus status = DecodeStatus::kOk;
  if (s.format == ImageFormat::kUnknown) {
    status = DecodeStatus::kUnknownFormat;
    problem = std::string("unknown image format (supported: ") + SupportedImageFormats() + ")";
  } else if (s.format == ImageFormat::kPdf) {
    // OpenPdf builds a new state, which destroys the one `s` refers to; `s` must not be used after
    // this call.
    return OpenPdf(-1, bytes, name, options);
  } else if (ReadPageHeaders(bytes, s.format, s.headers, problem) != 0) {
    status = DecodeStatus::kCorrupt;
  } else {
    // Every page's size is checked before the first is decoded.
    for (size_t i = 0; i < s.headers.size() && status == DecodeStatus::kOk; ++i)
      status = CheckHeader(s.headers[i], i, s.headers.size() > 1, s.bound, problem);
    s.count = static_cast<int>(s.headers.size());
  }
  if (status != DecodeStatus::kOk) {
    // Ends the life of `s`, so the message is built from the parameter and locals. The decoder
    // then reports no pages.
    m_state.reset();
    return Failure(status, name, problem);
  }
  return {};
}

DecodeResult CPageDecoder::OpenPdf(int fd, std::span<const uint8_t> bytes, const std::string& name,
                                   const DecodeOptions& options) {
  SilenceLibraries();
  m_state = std::make_unique<State>();
  State& s = *m_state;
  s.name = name;
  s.format = ImageFormat::kPdf;
  s.bound = PagePixelBound(options);
  std::string problem;
  DecodeStatus status = DecodeStatus::kOk;
  // kAutoDpi is 0, below kMinDpi, so it has to be let through before the range test.
  if (options.dpi != kAutoDpi && (options.dpi < kMinDpi || options.dpi > kMaxDpi)) {
    status = DecodeStatus::kCannotRead;
    problem = "resolution of " + std::to_string(options.dpi) + " dpi out of range " +
              std::to_string(kMinDpi) + ".." + std::to_string(kMaxDpi);
    // The descriptor was handed over to this function, and on this path the renderer never
    // receives it.
    if (fd >= 0) ::close(fd);
  } else {
    status = fd >= 0 ? s.pdf.Open(fd, options, s.bound, problem)
                     : s.pdf.Open(bytes, options, s.bound, problem);
    s.count = s.pdf.Pages();
  }
  if (status != DecodeStatus::kOk) {
    m_state.reset();
    return Failure(status, name, problem);
  }
  return {};
}

DecodeStatus CPageDecoder::Next(GreyPage& page, std::string& problem) {
  page = GreyPage{};
  if (!m_state || m_state->taken >= m_state->count) {
    problem = "no more pages";
    return DecodeStatus::kCannotRead;
  }
  State& s = *m_state;
  // Advanced before decoding, so a page that fails is still counted as taken and the next call
  // moves on to the one after it.
  const int i = s.taken++;
  const DecodeStatus status =
      s.format == ImageFormat::kPdf
          ? s.pdf.Render(i, page, problem)
          : DecodeRasterPage(s.bytes, s.format, s.headers[static_cast<size_t>(i)], s.bound,
                             s.threads, page, problem);
  if (status != DecodeStatus::kOk) {
    // Drops whatever a failed decoder had already stored, so the caller gets an empty page.
    page = GreyPage{};
    return status;
  }
  // With several pages the second of "scan.tif" becomes "scan.tif[2]"; a lone page keeps the plain
  // name.
  page.name = s.count > 1 ? s.name + "[" + std::to_string(i + 1) + "]" : s.name;
  return DecodeStatus::kOk;
}

std::string PageProblem(ImageFormat format, int index, int count, const std::string& problem) {
  const std::string number = std::to_string(index + 1);
  // The number is given even for a PDF of one page, and without a colon, since the problem text
  // continues the sentence.
  if (format == ImageFormat::kPdf) return "PDF page " + number + " " + problem;
  return count > 1 ? "page " + number + ": " + problem : problem;
}

DecodeResult DecodePages(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options, const PageSink& sink) {
  CPageDecoder decoder;
  DecodeResult opened = decoder.Open(bytes, name, options);
  if (opened.status != DecodeStatus::kOk) return opened;
  while (decoder.Taken() < decoder.Count()) {
    GreyPage page;
    std::string problem;
    // Taken before Next, which advances the count; afterwards the message would name the following
    // page.
    const int index = decoder.Taken();
    const DecodeStatus status = decoder.Next(page, problem);
    if (status != DecodeStatus::kOk)
      return Failure(status, name, PageProblem(decoder.Format(), index, decoder.Count(), problem));
    // A sink that stops early is no failure: the result is still kOk.
    if (!sink(std::move(page))) break;
  }
  return {};
}

DecodeResult DecodeBytes(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options) {
  std::vector<GreyPage> pages;
  int64_t total = 0;
  bool overflow = false;
  DecodeResult result = DecodePages(bytes, name, options, [&](GreyPage&& page) {
    // Widened before multiplying, so the product of two ints cannot overflow.
    total += int64_t{page.width} * page.height;
    // Sets the flag and returns false in one step. With a limit of 100, pages of 60 and 40 pixels
    // are kept, and one more pixel stops the decoding before that page is stored.
    if (total > options.maxTotalPixels) return !(overflow = true);
    pages.push_back(std::move(page));
    return true;
  });
  if (result.status != DecodeStatus::kOk) return result;
  // DecodePages reports kOk when its sink stops it, so only this flag tells an exceeded total from
  // a complete input. The pages collected so far are discarded.
  if (overflow) {
    return Failure(DecodeStatus::kTooLarge, name,
                   "pages too large: more than " + std::to_string(options.maxTotalPixels) +
                       " pixels in all");
  }
  result.pages = std::move(pages);
  return result;
}

// Unlike OpenFile, reads a PDF into memory as well. The buffer lives until DecodeBytes has
// returned, as the decoder only views it.
DecodeResult DecodeFile(const std::string& path, const DecodeOptions& options) {
  std::vector<uint8_t> bytes;
  std::string problem;
  const DecodeStatus status = ReadInputFile(path, bytes, problem);
  if (status != DecodeStatus::kOk) return Failure(status, path, problem);
  return DecodeBytes(bytes, path, options);
}

}  // namespace lumiro
