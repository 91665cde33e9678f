// png_direct.cc - PNG chunks, libdeflate's one-call inflating, row
// unfiltering and the conversion to grey, in one pass over the rows.
#include "io/png_direct.h"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/huge_pages.h"

namespace lumiro {
namespace {

uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct Decompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
};

// The image's header and its compressed data (one IDAT's data in place, or
// several joined in `joined`).  False for anything this reader leaves to
// libpng.
bool WalkChunks(std::span<const uint8_t> bytes, Header& header, std::span<const uint8_t>& data,
                std::vector<uint8_t>& joined) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  size_t at = 8;
  bool seenHeader = false, inData = false, dataDone = false;
  std::vector<std::span<const uint8_t>> parts;
  while (true) {
    if (bytes.size() - at < 12) return false;  // no IEND
    const uint32_t length = U32(bytes.data() + at);
    if (length > 0x7fffffffu || bytes.size() - at - 12 < length) return false;
    const uint8_t* type = bytes.data() + at + 4;
    const uint8_t* body = type + 4;
    if (libdeflate_crc32(0, type, size_t{length} + 4) != U32(body + length)) return false;
    at += size_t{length} + 12;
    const bool isData = TypeIs(type, "IDAT");
    if (!seenHeader) {
      if (!TypeIs(type, "IHDR") || length != 13) return false;
      header.width = U32(body);
      header.height = U32(body + 4);
      header.depth = body[8];
      header.colour = body[9];
      const bool kind = (header.colour == 0 && (header.depth == 1 || header.depth == 2 ||
                                                 header.depth == 4 || header.depth == 8)) ||
                        (header.colour == 2 && header.depth == 8);
      // Compression 0, filter method 0, not interlaced.
      if (!kind || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu ||
          header.height > 0x7fffffffu) {
        return false;
      }
      seenHeader = true;
      continue;
    }
    if (isData) {
      if (dataDone) return false;  // image data split by another chunk
      inData = true;
      parts.emplace_back(body, length);
      continue;
    }
    if (inData) {
      inData = false;
      dataDone = true;
    }
    if (TypeIs(type, "IEND")) break;
    // Chunks that change the levels or the colours: libpng's business.
    if (TypeIs(type, "gAMA") || TypeIs(type, "cHRM") || TypeIs(type, "sRGB") ||
        TypeIs(type, "iCCP") || TypeIs(type, "sBIT") || TypeIs(type, "tRNS") ||
        TypeIs(type, "IHDR")) {
      return false;
    }
    // An unknown critical chunk (or PLTE, which these kinds do not use
    // for their levels) is left to libpng as well; ancillary ones are skipped.
    if ((type[0] & 0x20) == 0 && !TypeIs(type, "PLTE")) return false;
  }
  if (parts.empty()) return false;
  if (parts.size() == 1) {
    data = parts[0];
    return true;
  }
  size_t total = 0;
  for (const auto& p : parts) total += p.size();
  joined.resize(total);
  size_t put = 0;
  for (const auto& p : parts) {
    std::memcpy(joined.data() + put, p.data(), p.size());
    put += p.size();
  }
  data = joined;
  return true;
}

uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place; `prior` is the row above,
// unfiltered (nullptr for the first row).  False for an unknown filter.
// With one byte a pixel (grey pages) the byte to the left stays in a
// register: Average and Paeth are a chain through the row, and a chain
// through memory would wait on every store.
bool Unfilter(int filter, uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n,
              size_t bpp) {
  const bool top = prior == nullptr;
  switch (filter) {
    case 0:
      return true;
    case 1:
      if (bpp == 1) {
        unsigned left = 0;
        for (size_t i = 0; i < n; ++i) {
          left = (row[i] + left) & 0xffu;
          row[i] = static_cast<uint8_t>(left);
        }
        return true;
      }
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      if (!top) {
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      }
      return true;
    case 3:
      if (bpp == 1 && !top) {
        unsigned left = 0;
        for (size_t i = 0; i < n; ++i) {
          left = (row[i] + ((left + prior[i]) >> 1)) & 0xffu;
          row[i] = static_cast<uint8_t>(left);
        }
        return true;
      }
      for (size_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0, up = top ? 0 : prior[i];
        row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      }
      return true;
    case 4:
      if (bpp == 1 && !top) {
        int left = 0, upLeft = 0;
        for (size_t i = 0; i < n; ++i) {
          const int up = prior[i];
          left = (row[i] + Paeth(left, up, upLeft)) & 0xff;
          row[i] = static_cast<uint8_t>(left);
          upLeft = up;
        }
        return true;
      }
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0, up = top ? 0 : prior[i];
        const int upLeft = i >= bpp && !top ? prior[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, upLeft));
      }
      return true;
    default:
      return false;
  }
}

// One unfiltered row to grey levels at `out` (which may lie at or before
// `row` in the same buffer: every byte is read before it can be written).
void ToGrey(const Header& h, const uint8_t* row, uint8_t* out) {
  const size_t w = h.width;
  if (h.colour == 2) {
    for (size_t c = 0; c < w; ++c) {
      const unsigned r = row[3 * c], g = row[3 * c + 1], b = row[3 * c + 2];
      out[c] = static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
    }
    return;
  }
  if (h.depth == 8) {
    if (out != row) std::memmove(out, row, w);
    return;
  }
  // 1, 2 or 4 bits a pixel, the leftmost in the high bits; levels scaled
  // to 0..255 by repeating the bits, as libpng does.
  const int d = h.depth;
  const unsigned mask = (1u << d) - 1, scale = 255 / mask;
  size_t c = 0;
  if (d == 1) {  // bilevel pages: eight levels a byte from a table
    static const auto kEights = [] {
      std::array<std::array<uint8_t, 8>, 256> t{};
      for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8; ++k) t[v][k] = (v >> (7 - k)) & 1u ? 255 : 0;
      return t;
    }();
    for (; c + 8 <= w; c += 8) std::memcpy(out + c, kEights[row[c / 8]].data(), 8);
  }
  for (size_t b = c / 8 * static_cast<size_t>(d); c < w; ++b) {
    unsigned bits = row[b];
    for (int k = 0; k < 8 && c < w; k += d, ++c) {
      out[c] = static_cast<uint8_t>(((bits >> (8 - d)) & mask) * scale);
      bits <<= d;
    }
  }
}

}  // namespace

bool ReadPngDirectly(std::span<const uint8_t> bytes, GreyPage& page) {
  Header h;
  std::span<const uint8_t> data;
  std::vector<uint8_t> joined;
  if (!WalkChunks(bytes, h, data, joined)) return false;
  const size_t w = h.width, rows = h.height;
  const size_t channels = h.colour == 2 ? 3 : 1;
  const size_t bits = channels * static_cast<size_t>(h.depth);
  const size_t rowBytes = (w * bits + 7) / 8, bpp = bits >= 8 ? bits / 8 : 1;
  const size_t stride = rowBytes + 1;
  const size_t inflated = stride * rows;
  // Grey of 8 bits and RGB become grey in the inflated buffer itself (each
  // row's levels land at or before where it stood); fewer bits expand into a
  // page of their own.
  const bool inPlace = h.depth == 8;
  // Room as well for the rows the page gains when it is enlarged to
  // multiples of 16, so that the enlarging does not copy it.
  const size_t enlarged = static_cast<size_t>(PaddedToPageMultiple(static_cast<int64_t>(w)) *
                                              PaddedToPageMultiple(static_cast<int64_t>(rows)));
  std::vector<uint8_t> buffer = HugePageBuffer(inflated, inPlace ? enlarged : 0);
  std::unique_ptr<libdeflate_decompressor, Decompressor> d(libdeflate_alloc_decompressor());
  if (d == nullptr) return false;
  size_t used = 0;
  if (libdeflate_zlib_decompress_ex(d.get(), data.data(), data.size(), buffer.data(), inflated,
                                    &used, nullptr) != LIBDEFLATE_SUCCESS ||
      used != data.size()) {
    return false;
  }
  d.reset();
  joined = {};
  std::vector<uint8_t> expanded;
  if (!inPlace) expanded = HugePageBuffer(w * rows, enlarged);
  uint8_t* out = inPlace ? buffer.data() : expanded.data();
  const uint8_t* prior = nullptr;
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = buffer.data() + r * stride + 1;
    if (!Unfilter(row[-1], row, prior, rowBytes, bpp)) return false;
    // The row above is no longer needed as a prior: its levels go to the
    // page now (below this row's bytes, so this row stays intact).
    if (prior != nullptr) ToGrey(h, prior, out + (r - 1) * w);
    prior = row;
  }
  ToGrey(h, prior, out + (rows - 1) * w);
  if (inPlace) {
    buffer.resize(w * rows);
    if (buffer.capacity() > 2 * enlarged) buffer.shrink_to_fit();  // RGB's
  } else {
    buffer = std::move(expanded);
  }
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(rows);
  page.grey = std::move(buffer);
  return true;
}

}  // namespace lumiro
