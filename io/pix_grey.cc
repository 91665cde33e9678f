// pix_grey.cc - conversion of a Leptonica image of any depth to 8-bit grey
// by luminance, row by row from its 32-bit words.
#include "io/pix_grey.h"

#include <allheaders.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/huge_pages.h"
#include "io/grey_page.h"

namespace lumiro {
namespace {

// The level of sample `c` of a row of `depth`-bit samples.
unsigned Sample(const l_uint32* line, int c, int depth) {
  // Only 16-bit rows reach the default, since PixToGrey reads 32-bit pixels itself.
  switch (depth) {
    case 1: return GET_DATA_BIT(line, c);
    case 2: return GET_DATA_DIBIT(line, c);
    case 4: return GET_DATA_QBIT(line, c);
    case 8: return GET_DATA_BYTE(line, c);
    default: return GET_DATA_TWO_BYTES(line, c);
  }
}

// A row of 8-bit samples: Leptonica keeps each 32-bit word's first sample
// in its high byte, so whole words are byte-swapped into place.
void EightBitRow(const l_uint32* line, size_t cols, uint8_t* dst) {
  size_t c = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; c + 4 <= cols; c += 4) {
    const uint32_t word = __builtin_bswap32(line[c / 4]);
    std::memcpy(dst + c, &word, 4);
  }
#endif
  for (; c < cols; ++c) dst[c] = static_cast<uint8_t>(GET_DATA_BYTE(line, c));
}

// A row of 1-bit samples without a colour map: eight levels a byte from a
// table (a set bit is ink, 0; a clear one paper, 255), the bytes of each
// word from its high one.
void OneBitRow(const l_uint32* line, size_t cols, uint8_t* dst) {
  size_t c = 0;
  for (; c + 8 <= cols; c += 8) {
    const auto byte = static_cast<uint8_t>(line[c / 32] >> (24 - (c % 32)));
    std::memcpy(dst + c, InkBits(byte).data(), 8);
  }
  for (; c < cols; ++c) dst[c] = GET_DATA_BIT(line, c) ? 0 : 255;
}

// The ink pixels (set bits) of a row of 1-bit samples, the first pixel in
// each word's high bit; the bits past the row's end are not counted.
uint64_t InkInRow(const l_uint32* line, size_t cols) {
  uint64_t ink = 0;
  const size_t whole = cols / 32;
  for (size_t k = 0; k < whole; ++k) ink += static_cast<uint64_t>(std::popcount(line[k]));
  if (const size_t rest = cols % 32; rest != 0) {
    ink += static_cast<uint64_t>(std::popcount(line[whole] >> (32 - rest)));
  }
  return ink;
}

}  // namespace

const std::array<uint8_t, 8>& InkBits(uint8_t byte) {
  static const auto kEights = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
      for (unsigned k = 0; k < 8; ++k) t[v][k] = (v >> (7 - k)) & 1u ? 0 : 255;
    return t;
  }();
  return kEights[byte];
}

// pixDestroy clears the pointer it is given, which here is only the parameter's own copy.
void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

void LayTiffAlphaOnWhite(Pix* pix) {
  if (pix == nullptr || pixGetDepth(pix) != 32 || pixGetSpp(pix) != 4) return;
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
  l_uint32* data = pixGetData(pix);
  for (int r = 0; r < h; ++r) {
    const l_uint32* line = data + static_cast<size_t>(r) * wpl;
    for (int c = 0; c < w; ++c) {
      const l_uint32 p = line[c], a = (p >> L_ALPHA_SHIFT) & 255;
      if (((p >> L_RED_SHIFT) & 255) > a || ((p >> L_GREEN_SHIFT) & 255) > a || ((p >> L_BLUE_SHIFT) & 255) > a)
        return;
    }
  }
  for (int r = 0; r < h; ++r) {
    l_uint32* line = data + static_cast<size_t>(r) * wpl;
    for (int c = 0; c < w; ++c) {
      const l_uint32 p = line[c];
      const unsigned paper = 255 - ((p >> L_ALPHA_SHIFT) & 255);
      const auto lay = [&](int shift) {
        return static_cast<l_uint32>(std::min(255u, ((p >> shift) & 255) + paper)) << shift;
      };
      line[c] = lay(L_RED_SHIFT) | lay(L_GREEN_SHIFT) | lay(L_BLUE_SHIFT) | (255u << L_ALPHA_SHIFT);
    }
  }
  pixSetSpp(pix, 3);
}

int PixToGrey(Pix* pix, int& width, int& height, std::vector<uint8_t>& grey,
              std::array<uint64_t, 256>& counted, std::string& problem) {
  l_int32 w = 0, h = 0, d = 0;
  pixGetDimensions(pix, &w, &h, &d);
  if (w <= 0 || h <= 0) {
    problem = "decoded to an empty page";
    return -1;
  }
  if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32) {
    problem = "decoded to an unsupported depth of " + std::to_string(d) + " bits";
    return -1;
  }
  PIXCMAP* cmap = pixGetColormap(pix);
  // Sample value -> grey level, for every depth below 32 bits.
  std::array<uint8_t, 256> level{};
  int entries = 0;  // table entries in use; 0: 16 or 32 bits
  if (cmap != nullptr) {
    if (d > 8) {
      problem = "colour map on a " + std::to_string(d) + "-bit page";
      return -1;
    }
    entries = std::min(pixcmapGetCount(cmap), 256);
    for (int i = 0; i < entries; ++i) {
      l_int32 r = 0, g = 0, b = 0;
      pixcmapGetColor(cmap, i, &r, &g, &b);
      level[static_cast<size_t>(i)] = Luminance(static_cast<unsigned>(r) & 255,
                                                static_cast<unsigned>(g) & 255,
                                                static_cast<unsigned>(b) & 255);
    }
  } else if (d == 1) {
    level[0] = 255;  // clear: white paper
    level[1] = 0;    // set: ink
    entries = 2;
  } else if (d <= 8) {
    entries = 1 << d;
    for (int i = 0; i < entries; ++i) level[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 255 / (entries - 1));
  }

  const size_t cols = static_cast<size_t>(w), rows = static_cast<size_t>(h);
  std::vector<uint8_t> out = GreyPageBuffer(cols, rows);
  const l_uint32* data = pixGetData(pix);
  const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
  const bool alpha = d == 32 && pixGetSpp(pix) == 4;
  unsigned highest = 0;
  CLevelCounter counter;
  uint64_t ink = 0, bilevelRows = 0;  // 1-bit rows are counted from their bits
  for (size_t r = 0; r < rows; ++r) {
    const l_uint32* line = data + r * wpl;
    uint8_t* dst = out.data() + r * cols;
    if (d == 32) {
      for (size_t c = 0; c < cols; ++c) {
        const l_uint32 p = line[c];
        const unsigned lum = Luminance((p >> L_RED_SHIFT) & 255, (p >> L_GREEN_SHIFT) & 255,
                                       (p >> L_BLUE_SHIFT) & 255);
        if (!alpha) {
          dst[c] = static_cast<uint8_t>(lum);
        } else {
          const unsigned a = (p >> L_ALPHA_SHIFT) & 255;
          dst[c] = static_cast<uint8_t>((lum * a + 255 * (255 - a) + 127) / 255);
        }
      }
    } else if (d == 16) {
      for (size_t c = 0; c < cols; ++c) dst[c] = static_cast<uint8_t>(Sample(line, static_cast<int>(c), 16) >> 8);
    } else if (d == 8 && cmap == nullptr) {
      EightBitRow(line, cols, dst);
    } else if (d == 1 && cmap == nullptr) {
      OneBitRow(line, cols, dst);
      ink += InkInRow(line, cols);
      ++bilevelRows;
      continue;
    } else {
      for (size_t c = 0; c < cols; ++c) {
        const unsigned v = Sample(line, static_cast<int>(c), d);
        highest = std::max(highest, v);
        dst[c] = level[v];
      }
    }
    counter.Add({dst, cols});
  }
  if (entries > 0 && highest >= static_cast<unsigned>(entries)) {
    problem = "pixel index " + std::to_string(highest) + " beyond its colour map of " +
              std::to_string(entries) + " entries";
    return -1;
  }
  width = w;
  height = h;
  grey = std::move(out);
  counted = counter.Histogram();
  counted[0] += ink;
  counted[255] += bilevelRows * cols - ink;
  return 0;
}

}  // namespace lumiro
