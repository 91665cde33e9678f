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
#include "io/pdf_pages.h"
#include "io/pix_grey.h"
#include "io/png_jpeg_pages.h"
#include "io/pnm_direct.h"
#include "io/tiff_strips.h"

namespace lumiro {
namespace {


void IgnoreLeptonicaMessage(const char*) {}

// Leptonica, libtiff and Poppler print their complaints on standard error;
// the decoders' results carry them instead.
void SilenceLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(IgnoreLeptonicaMessage);  // what it prints whatever the severity
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    SilencePoppler();
  });
}

DecodeResult Failure(DecodeStatus status, const std::string& name, const std::string& problem) {
  DecodeResult result;
  result.status = status;
  result.error = name + ": " + problem;
  return result;
}

// Leptonica's reader of `format` (not PNG or JPEG) on the page at `header`.
Pix* ReadPix(std::span<const uint8_t> bytes, ImageFormat format, const PageHeader& header) {
  const l_uint8* data = bytes.data();
  const size_t size = bytes.size();
  switch (format) {
    case ImageFormat::kPnm: return pixReadMemPnm(data, size);
    case ImageFormat::kGif: return pixReadMemGif(data, size);
    case ImageFormat::kWebP: return pixReadMemWebP(data, size);
    case ImageFormat::kBmp: return pixReadMemBmp(data, size);
    case ImageFormat::kTiff: {
      size_t offset = header.tiffOffset;
      Pix* pix = pixReadMemFromMultipageTiff(data, size, &offset);
      LayTiffAlphaOnWhite(pix);
      return pix;
    }
    default: return nullptr;
  }
}

// Every page of a raster file: all headers checked first, then each page
// decoded and handed over.
DecodeStatus DecodeRasterPages(std::span<const uint8_t> bytes, ImageFormat format, int64_t bound,
                               int threads, const PageSink& sink, std::string& problem) {
  std::vector<PageHeader> headers;
  if (ReadPageHeaders(bytes, format, headers, problem) != 0) return DecodeStatus::kCorrupt;
  const bool several = headers.size() > 1;
  for (size_t i = 0; i < headers.size(); ++i) {
    const PageHeader& h = headers[i];
    DecodeStatus status = CheckPageSize(h.width, h.height, bound, problem);
    if (status == DecodeStatus::kOk && h.decodedPixels > bound) {
      problem = "frames too large: " + std::to_string(h.decodedPixels) + " pixels in all (at most " +
                std::to_string(bound) + ")";
      status = DecodeStatus::kTooLarge;
    }
    if (status != DecodeStatus::kOk) {
      if (several) problem = "page " + std::to_string(i + 1) + ": " + problem;
      return status;
    }
  }
  for (size_t i = 0; i < headers.size(); ++i) {
    const std::string which = several ? "page " + std::to_string(i + 1) + ": " : "";
    GreyPage page;
    if (format == ImageFormat::kPng || format == ImageFormat::kJpeg) {
      const DecodeStatus status = format == ImageFormat::kPng
                                      ? DecodePngPage(bytes, bound, page, problem)
                                      : DecodeJpegPage(bytes, bound, page, problem);
      if (status != DecodeStatus::kOk) return status;
    } else if ((format != ImageFormat::kPnm || !ReadPnmDirectly(bytes, page)) &&
               (format != ImageFormat::kTiff ||
                !ReadTiffStripsDirectly(bytes, headers[i].tiffOffset, page, threads))) {
      const PixPtr pix(ReadPix(bytes, format, headers[i]));
      if (!pix) {
        problem = which + "cannot be decoded as " + ImageFormatName(format);
        return DecodeStatus::kCorrupt;
      }
      std::array<uint64_t, 256> levels{};
      if (PixToGrey(pix.get(), page.width, page.height, page.grey, levels, problem) != 0) {
        problem = which + problem;
        return DecodeStatus::kCorrupt;
      }
      page.levels = levels;
      const PIXCMAP* cmap = pixGetColormap(pix.get());
      l_int32 coloured = 0;
      page.colour = pixGetDepth(pix.get()) == 32 ||
                    (cmap != nullptr && pixcmapHasColor(const_cast<PIXCMAP*>(cmap), &coloured) == 0 &&
                     coloured != 0);
    }
    // The decoder must have made the page its header announced.
    if (CheckPageSize(page.width, page.height, bound, problem) != DecodeStatus::kOk) {
      problem = which + "decoded to another size than its header gives";
      return DecodeStatus::kCorrupt;
    }
    if (!sink(std::move(page))) break;
  }
  return DecodeStatus::kOk;
}

}  // namespace

DecodeResult DecodePages(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options, const PageSink& sink) {
  SilenceLibraries();
  const ImageFormat format = DetectImageFormat(bytes);
  if (format == ImageFormat::kUnknown) {
    return Failure(DecodeStatus::kUnknownFormat, name,
                   std::string("unknown image format (supported: ") + SupportedImageFormats() +
                       ")");
  }
  const int64_t bound = PagePixelBound(options);
  // Pages are numbered in their names once a second one shows up.
  int number = 0;
  GreyPage first;
  bool stopped = false;
  const auto name_and_pass = [&](GreyPage&& page) {
    ++number;
    if (number == 1) {
      first = std::move(page);  // named once it is known whether others follow
      return true;
    }
    if (number == 2) {
      first.name = name + "[1]";
      if (!sink(std::move(first))) return !(stopped = true);
    }
    page.name = name + "[" + std::to_string(number) + "]";
    if (!sink(std::move(page))) return !(stopped = true);
    return true;
  };
  std::string problem;
  DecodeStatus status;
  if (format == ImageFormat::kPdf) {
    if (options.dpi != kAutoDpi && (options.dpi < kMinDpi || options.dpi > kMaxDpi)) {
      return Failure(DecodeStatus::kCannotRead, name,
                     "resolution of " + std::to_string(options.dpi) + " dpi out of range " +
                         std::to_string(kMinDpi) + ".." + std::to_string(kMaxDpi));
    }
    status = RenderPdfPages(bytes, options.dpi, bound, name_and_pass, problem);
  } else {
    status = DecodeRasterPages(bytes, format, bound, options.threads, name_and_pass, problem);
  }
  if (status != DecodeStatus::kOk) return Failure(status, name, problem);
  if (number == 1 && !stopped) {
    first.name = name;
    sink(std::move(first));
  }
  return {};
}

DecodeResult DecodeBytes(std::span<const uint8_t> bytes, const std::string& name,
                         const DecodeOptions& options) {
  std::vector<GreyPage> pages;
  int64_t total = 0;
  bool overflow = false;
  DecodeResult result = DecodePages(bytes, name, options, [&](GreyPage&& page) {
    total += int64_t{page.width} * page.height;
    if (total > options.maxTotalPixels) return !(overflow = true);
    pages.push_back(std::move(page));
    return true;
  });
  if (result.status != DecodeStatus::kOk) return result;
  if (overflow) {
    return Failure(DecodeStatus::kTooLarge, name,
                   "pages too large: more than " + std::to_string(options.maxTotalPixels) +
                       " pixels in all");
  }
  result.pages = std::move(pages);
  return result;
}

DecodeResult DecodeFile(const std::string& path, const DecodeOptions& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Failure(DecodeStatus::kCannotRead, path,
                   std::string("cannot open: ") + std::strerror(errno));
  }
  std::vector<uint8_t> bytes;
  std::string problem;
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
    bool more = true;
    if (S_ISREG(st.st_mode)) {
      bytes = HugePageBuffer(static_cast<size_t>(st.st_size));
      while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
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
      if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxInputBytes)) {
        problem = "file too large (more than " + std::to_string(kMaxInputBytes) + " bytes)";
        status = DecodeStatus::kTooLarge;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }
  ::close(fd);
  if (status != DecodeStatus::kOk) return Failure(status, path, problem);
  return DecodeBytes(bytes, path, options);
}

}  // namespace lumiro
