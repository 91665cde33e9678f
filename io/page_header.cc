// page_header.cc - page sizes from image headers: Leptonica's header readers,
// a PNG's IHDR chunk, a JPEG's frame header, a BMP information header, a walk over a GIF's blocks and over a TIFF's
// directories (libtiff reading from memory).
#include "io/page_header.h"

#include <allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "io/png_jpeg_pages.h"
#include "io/tiff_memory.h"

namespace lumiro {
namespace {

uint16_t ReadU16Le(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t ReadU32Le(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Sizes come from 32-bit header fields (below 2^32); their product is held
// to 2^62.
int64_t Pixels(int64_t width, int64_t height) {
  constexpr int64_t kCap = int64_t{1} << 31;
  return std::min(width, kCap) * std::min(height, kCap);
}

PageHeader Page(int64_t width, int64_t height) {
  PageHeader page;
  page.width = width;
  page.height = height;
  page.decodedPixels = Pixels(width, height);
  return page;
}

// The 14-byte file header, then the information header: 12 bytes with 16-bit
// sizes (OS/2), or 40 bytes and more with 32-bit ones, the height negative
// for rows stored from the top.
int ReadBmpHeader(std::span<const uint8_t> b, PageHeader& page, std::string& problem) {
  if (b.size() < 26) {
    problem = "truncated BMP header";
    return -1;
  }
  const uint32_t infoSize = ReadU32Le(b, 14);
  if (infoSize == 12) {
    page = Page(ReadU16Le(b, 18), ReadU16Le(b, 20));
    return 0;
  }
  if (infoSize < 40) {
    problem = "unsupported BMP information header of " + std::to_string(infoSize) + " bytes";
    return -1;
  }
  const int64_t width = static_cast<int32_t>(ReadU32Le(b, 18));
  const int64_t height = static_cast<int32_t>(ReadU32Le(b, 22));
  page = Page(width < 0 ? -width : width, height < 0 ? -height : height);
  return 0;
}

// Skips a sequence of data sub-blocks (a length byte, that many bytes; a
// length of 0 ends it).  False when the input ends first.
bool SkipSubBlocks(std::span<const uint8_t> b, size_t& at) {
  while (at < b.size()) {
    const size_t n = b[at++];
    if (n == 0) return true;
    at += n;
  }
  return false;
}

// Header, logical screen descriptor, global colour table, then extension
// blocks (0x21) and images (0x2c: a descriptor with the frame's size, a local
// colour table, the LZW code size, data sub-blocks) up to the trailer (0x3b).
// The page is the first frame; every frame's pixels count.  A walk cut short
// by the end of the input keeps what it found: the decoder refuses the rest.
int ReadGifHeader(std::span<const uint8_t> b, PageHeader& page, std::string& problem) {
  if (b.size() < 13) {
    problem = "truncated GIF header";
    return -1;
  }
  size_t at = 13;
  if (b[10] & 0x80) at += size_t{3} << ((b[10] & 7) + 1);
  bool found = false;
  // The decoder allocates every frame's pixels, and no screen of its own.
  int64_t pixels = 0;
  while (at < b.size()) {
    const uint8_t kind = b[at];
    if (kind == 0x21) {
      at += 2;
      if (!SkipSubBlocks(b, at)) break;
    } else if (kind == 0x2c) {
      if (at + 10 > b.size()) break;
      const int64_t w = ReadU16Le(b, at + 5), h = ReadU16Le(b, at + 7);
      const uint8_t flags = b[at + 9];
      if (!found) page = Page(w, h);
      found = true;
      pixels += Pixels(w, h);
      at += 10;
      if (flags & 0x80) at += size_t{3} << ((flags & 7) + 1);
      at += 1;  // LZW minimum code size
      if (!SkipSubBlocks(b, at)) break;
    } else {
      break;  // the trailer, or a block the decoder refuses
    }
  }
  if (!found) {
    problem = "GIF without an image";
    return -1;
  }
  page.decodedPixels = std::max(pixels, page.decodedPixels);
  return 0;
}

int ReadTiffHeaders(std::span<const uint8_t> b, std::vector<PageHeader>& pages,
                    std::string& problem) {
  const CTiffInMemory file(b, false);
  TIFF* const tif = file.Get();
  if (tif == nullptr) {
    problem = "unreadable TIFF header";
    return -1;
  }
  std::vector<PageHeader> found;
  do {
    if (found.size() >= static_cast<size_t>(kMaxTiffPages)) {
      problem = "more than " + std::to_string(kMaxTiffPages) + " pages";
      return -1;
    }
    uint32_t w = 0, h = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1) {
      problem = "TIFF page " + std::to_string(found.size() + 1) + " has no size";
      return -1;
    }
    PageHeader page = Page(w, h);
    page.tiffOffset = TIFFCurrentDirOffset(tif);
    found.push_back(page);
  } while (TIFFReadDirectory(tif) == 1);
  pages = std::move(found);
  return 0;
}

}  // namespace

int ReadPageHeaders(std::span<const uint8_t> bytes, ImageFormat format,
                    std::vector<PageHeader>& pages, std::string& problem) {
  if (format == ImageFormat::kTiff) return ReadTiffHeaders(bytes, pages, problem);
  PageHeader page;
  l_int32 w = 0, h = 0, unused = 0, d = 0, type = 0;
  l_int32 failed = 0;
  switch (format) {
    case ImageFormat::kBmp:
      if (ReadBmpHeader(bytes, page, problem) != 0) return -1;
      break;
    case ImageFormat::kGif:
      if (ReadGifHeader(bytes, page, problem) != 0) return -1;
      break;
    case ImageFormat::kPng: {
      int64_t pw = 0, ph = 0;
      if (ReadPngSize(bytes, pw, ph, problem) != 0) return -1;
      pages.assign(1, Page(pw, ph));
      return 0;
    }
    case ImageFormat::kJpeg: {
      int64_t pw = 0, ph = 0;
      if (ReadJpegSize(bytes, pw, ph, problem) != 0) return -1;
      pages.assign(1, Page(pw, ph));
      return 0;
    }
    case ImageFormat::kPnm:
      failed = readHeaderMemPnm(bytes.data(), bytes.size(), &w, &h, &d, &type, &unused, &unused);
      break;
    case ImageFormat::kWebP:
      failed = readHeaderMemWebP(bytes.data(), bytes.size(), &w, &h, &unused);
      break;
    default:
      problem = std::string("no page header reader for ") + ImageFormatName(format);
      return -1;
  }
  if (format != ImageFormat::kBmp && format != ImageFormat::kGif) {
    if (failed != 0) {
      problem = std::string("unreadable ") + ImageFormatName(format) + " header";
      return -1;
    }
    page = Page(w, h);
  }
  pages.assign(1, page);
  return 0;
}

}  // namespace lumiro
