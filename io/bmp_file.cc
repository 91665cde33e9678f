// bmp_file.cc - 8-bit BMP decoding (header validation, colour table to
// luminance, bottom-up or top-down rows filled to 4 bytes) and encoding.
#include "io/bmp_file.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "image/huge_pages.h"

namespace lumiro {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kMinInfoHeaderSize = 40;

uint16_t ReadU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
int32_t ReadI32(std::span<const uint8_t> b, size_t at) {
  return static_cast<int32_t>(ReadU32(b, at));
}
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A C variadic function rather than a template, so that the compiler checks
// every format against its arguments.
__attribute__((format(printf, 2, 3))) int Fail(std::string& error, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error = text;
  return -1;
}

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 3:
      return "bit fields";
    case 4:
      return "JPEG";
    case 5:
      return "PNG";
    default:
      return "an unknown method";
  }
}

// Everything the pixel pass needs, established by ParseLayout.
struct Layout {
  int width = 0;
  int height = 0;                   // number of rows, > 0
  bool topDown = false;             // rows stored from the top (negative height in the file)
  size_t offset = 0;                // first byte of the pixel data
  size_t stride = 0;                // bytes per stored row, fill included
  int paletteEntries = 0;           // 1..256
  std::array<uint8_t, 256> grey{};  // palette index -> luminance
  bool identity = false;            // grey[i] == i for all 256 indices
};

// `multiple`: the page is to be enlarged to multiples of it, and the
// enlarged page is held to kMaxBmpPixels as well.
int ParseLayout(std::span<const uint8_t> file, int multiple, Layout& layout, std::string& error) {
  const size_t size = file.size();
  if (size < kFileHeaderSize + kMinInfoHeaderSize) {
    return Fail(error, "too short to be a bitmap (%zu bytes)", size);
  }
  if (file[0] != 'B' || file[1] != 'M') return Fail(error, "not a BMP file (no \"BM\" signature)");
  const uint32_t offset = ReadU32(file, 10);
  const uint32_t infoSize = ReadU32(file, 14);
  if (infoSize < kMinInfoHeaderSize) {
    return Fail(error, "unsupported information header of %u bytes (40 or more expected)",
                infoSize);
  }
  if (kFileHeaderSize + infoSize > size) {
    return Fail(error, "truncated: its %u-byte information header does not fit in %zu bytes",
                infoSize, size);
  }
  const int32_t width = ReadI32(file, 18);
  const int32_t height = ReadI32(file, 22);
  const uint16_t bits = ReadU16(file, 28);
  const uint32_t compression = ReadU32(file, 30);
  const uint32_t coloursUsed = ReadU32(file, 46);
  if (bits != 8) {
    return Fail(error, "bit count %u; only 8-bit bitmaps can be imported",
                static_cast<unsigned>(bits));
  }
  if (compression != 0) {
    return Fail(error, "compressed (%s); only uncompressed bitmaps can be imported",
                CompressionName(compression));
  }
  if (width <= 0) return Fail(error, "invalid width %d", width);
  if (height == 0 || height == INT32_MIN) return Fail(error, "invalid height %d", height);
  const int32_t rows = height < 0 ? -height : height;
  if (int64_t{width} * rows > kMaxBmpPixels) {
    return Fail(error, "too large: %d x %d pixels (at most %lld)", width, rows,
                static_cast<long long>(kMaxBmpPixels));
  }
  const int64_t paddedWidth = (int64_t{width} + multiple - 1) / multiple * multiple;
  const int64_t paddedRows = (int64_t{rows} + multiple - 1) / multiple * multiple;
  if (paddedWidth * paddedRows > kMaxBmpPixels) {
    return Fail(error, "too large: %d x %d pixels once enlarged to %lld x %lld (at most %lld)",
                width, rows, static_cast<long long>(paddedWidth),
                static_cast<long long>(paddedRows), static_cast<long long>(kMaxBmpPixels));
  }
  if (coloursUsed > 256) {
    return Fail(error, "declares %u colours; an 8-bit bitmap has at most 256", coloursUsed);
  }
  const size_t paletteStart = kFileHeaderSize + infoSize;
  if (offset < paletteStart) {
    return Fail(error, "pixel data offset %u lies inside the headers", offset);
  }
  if (offset > size) {
    return Fail(error, "pixel data offset %u lies beyond the end of the file (%zu bytes)", offset,
                size);
  }
  // A table shorter than declared (some writers store only the entries they
  // use) ends where the pixel data begins.
  const size_t available = (offset - paletteStart) / 4;
  const size_t entries = std::min<size_t>(coloursUsed == 0 ? 256 : coloursUsed, available);
  if (entries == 0) return Fail(error, "no colour table");
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  // The last row's fill may be missing; its pixels may not.
  const size_t needed =
      offset + stride * static_cast<size_t>(rows - 1) + static_cast<size_t>(width);
  if (needed > size) {
    return Fail(error, "truncated: %d x %d pixels need %zu bytes, the file has %zu", width, rows,
                needed, size);
  }

  layout.width = width;
  layout.height = rows;
  layout.topDown = height < 0;
  layout.offset = offset;
  layout.stride = stride;
  layout.paletteEntries = static_cast<int>(entries);
  layout.grey.fill(0);
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = paletteStart + 4 * i;  // blue, green, red, reserved
    const unsigned b = file[at], g = file[at + 1], r = file[at + 2];
    // Integer weights: a grey entry (r == g == b == v) maps to exactly v.
    layout.grey[i] = static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
  }
  layout.identity = entries == 256;
  for (size_t i = 0; i < 256 && layout.identity; ++i) layout.identity = layout.grey[i] == i;
  return 0;
}

// -1 when `highestIndex`, the highest palette index of the pixels, lies
// beyond the colour table.
int CheckHighestIndex(const Layout& layout, unsigned highestIndex, std::string& error) {
  if (!layout.identity && highestIndex >= static_cast<unsigned>(layout.paletteEntries)) {
    return Fail(error, "pixel index %u beyond its colour table of %d entries", highestIndex,
                layout.paletteEntries);
  }
  return 0;
}

// Copies the pixel rows into `dest` (`destWidth` bytes per row, row 0 at the
// top), mapped to grey levels.  -1 when an index lies beyond the colour table.
int DecodeRows(std::span<const uint8_t> file, const Layout& layout, uint8_t* dest, size_t destWidth,
               std::string& error) {
  const size_t w = static_cast<size_t>(layout.width);
  unsigned highestIndex = 0;
  for (int i = 0; i < layout.height; ++i) {
    const uint8_t* src = file.data() + layout.offset + static_cast<size_t>(i) * layout.stride;
    const int r = layout.topDown ? i : layout.height - 1 - i;
    uint8_t* dst = dest + static_cast<size_t>(r) * destWidth;
    if (layout.identity) {
      std::memcpy(dst, src, w);
    } else {
      uint8_t rowMax = 0;
      for (size_t c = 0; c < w; ++c) {
        dst[c] = layout.grey[src[c]];
        rowMax = std::max(rowMax, src[c]);
      }
      highestIndex = std::max<unsigned>(highestIndex, rowMax);
    }
  }
  return CheckHighestIndex(layout, highestIndex, error);
}

}  // namespace

int DecodeBmpPadded(std::span<const uint8_t> file, int multiple, GreyPage& out,
                           std::string& error) {
  const int m = std::max(multiple, 1);
  Layout layout;
  if (ParseLayout(file, m, layout, error) != 0) return -1;
  GreyPage image;
  image.width = (layout.width + m - 1) / m * m;  // within kMaxBmpPixels
  image.height = (layout.height + m - 1) / m * m;
  const size_t w = static_cast<size_t>(image.width);
  image.grey.reserve(w * static_cast<size_t>(image.height));
  AdviseHugePages(image.grey.data(), image.grey.capacity());
  image.grey.resize(w * static_cast<size_t>(image.height));
  if (DecodeRows(file, layout, image.grey.data(), w, error) != 0) return -1;
  // White background on the right of every row and below the last one.
  const size_t own = static_cast<size_t>(layout.width);
  if (own < w) {
    for (int r = 0; r < layout.height; ++r) {
      std::memset(image.grey.data() + static_cast<size_t>(r) * w + own, 255, w - own);
    }
  }
  std::fill(
      image.grey.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(layout.height) * w),
      image.grey.end(), uint8_t{255});
  out = std::move(image);
  return 0;
}

int DecodeBmpPaddedInPlace(std::vector<uint8_t>& file, int multiple, GreyPage& out,
                           std::string& error) {
  const int m = std::max(multiple, 1);
  Layout layout;
  if (ParseLayout(file, m, layout, error) != 0) return -1;
  const size_t w = static_cast<size_t>(layout.width), h = static_cast<size_t>(layout.height);
  const size_t width = (w + static_cast<size_t>(m) - 1) / static_cast<size_t>(m) * static_cast<size_t>(m);
  const size_t height = (h + static_cast<size_t>(m) - 1) / static_cast<size_t>(m) * static_cast<size_t>(m);
  const size_t bytes = width * height;  // within kMaxBmpPixels
  if (bytes > file.capacity()) {
    const int result = DecodeBmpPadded(file, multiple, out, error);
    file = {};
    return result;
  }
  file.resize(std::max(file.size(), bytes));  // within the capacity: no copy
  uint8_t* const p = file.data();
  // Stored row i goes to i * width.  Rows that move towards the start go
  // first, in order, each landing below the rows still to move; rows that
  // move towards the end (a width enlarged past the stored row) go last,
  // from the last one, each landing past the rows still to move.
  const auto to = [&](size_t i) { return i * width; };
  const auto from = [&](size_t i) { return layout.offset + i * layout.stride; };
  size_t forward = 0;
  while (forward < h && to(forward) <= from(forward)) ++forward;
  for (size_t i = 0; i < forward; ++i) std::memmove(p + to(i), p + from(i), w);
  for (size_t i = h; i-- > forward;) std::memmove(p + to(i), p + from(i), w);
  unsigned highestIndex = 0;
  if (!layout.identity) {
    for (size_t i = 0; i < h; ++i) {
      uint8_t* row = p + to(i);
      uint8_t rowMax = 0;
      for (size_t c = 0; c < w; ++c) {
        rowMax = std::max(rowMax, row[c]);
        row[c] = layout.grey[row[c]];
      }
      highestIndex = std::max<unsigned>(highestIndex, rowMax);
    }
  }
  if (CheckHighestIndex(layout, highestIndex, error) != 0) {
    file = {};
    return -1;
  }
  // White background on the right of every row and below the last one.
  if (w < width)
    for (size_t i = 0; i < h; ++i) std::memset(p + to(i) + w, 255, width - w);
  if (!layout.topDown)
    for (size_t i = 0; i < h / 2; ++i) std::swap_ranges(p + to(i), p + to(i) + width, p + to(h - 1 - i));
  std::memset(p + h * width, 255, (height - h) * width);
  file.resize(bytes);
  GreyPage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.grey = std::move(file);
  file = {};
  out = std::move(image);
  return 0;
}

int CheckBmp(std::span<const uint8_t> file, std::string& error) {
  Layout layout;
  if (ParseLayout(file, 1, layout, error) != 0) return -1;
  if (layout.identity) return 0;
  unsigned highestIndex = 0;
  const size_t w = static_cast<size_t>(layout.width);
  for (int i = 0; i < layout.height; ++i) {
    const uint8_t* row = file.data() + layout.offset + static_cast<size_t>(i) * layout.stride;
    highestIndex = std::max<unsigned>(highestIndex, *std::max_element(row, row + w));
  }
  return CheckHighestIndex(layout, highestIndex, error);
}

int DecodeBmp(std::span<const uint8_t> file, GreyPage& out, std::string& error) {
  return DecodeBmpPadded(file, 1, out, error);
}

std::vector<uint8_t> EncodeBmp(const GreyPage& image) {
  constexpr size_t kOffset = kFileHeaderSize + kMinInfoHeaderSize + 256 * 4;  // 1078
  const size_t w = static_cast<size_t>(image.width);
  const size_t stride = (w + 3) & ~size_t{3};
  const size_t dataSize = stride * static_cast<size_t>(image.height);
  std::vector<uint8_t> file(kOffset + dataSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<uint32_t>(file.size()));
  PutU32(file, 10, kOffset);
  PutU32(file, 14, kMinInfoHeaderSize);
  PutU32(file, 18, static_cast<uint32_t>(image.width));
  PutU32(file, 22, static_cast<uint32_t>(image.height));
  PutU16(file, 26, 1);  // planes
  PutU16(file, 28, 8);  // bits per pixel
  PutU32(file, 34, static_cast<uint32_t>(dataSize));
  PutU32(file, 38, 11811);  // 300 dpi, in pixels per metre
  PutU32(file, 42, 11811);
  PutU32(file, 46, 256);
  for (size_t i = 0; i < 256; ++i) {
    const size_t at = kFileHeaderSize + kMinInfoHeaderSize + 4 * i;
    file[at] = file[at + 1] = file[at + 2] = static_cast<uint8_t>(i);
  }
  for (int r = 0; r < image.height; ++r) {  // bottom row first
    const uint8_t* src = image.grey.data() + static_cast<size_t>(image.height - 1 - r) * w;
    std::memcpy(file.data() + kOffset + static_cast<size_t>(r) * stride, src, w);
  }
  return file;
}

int ReadBmpBitCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t header[30];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
  return ReadU16(std::span<const uint8_t>(header), 28);
}

}  // namespace lumiro
