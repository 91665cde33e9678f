// pnm_direct.cc - binary PBM, PGM and PPM of 8 bits: the header's numbers
// (with comments between them), then the raster copied or converted a row
// at a time.
#include "io/pnm_direct.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "image/huge_pages.h"
#include "io/pix_grey.h"

namespace lumiro {
namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips white space and '#' comments (to the end of their line).
void SkipSpace(std::span<const uint8_t> bytes, size_t& at) {
  while (at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    } else if (IsSpace(bytes[at])) {
      ++at;
    } else {
      return;
    }
  }
}

// A header number after white space; false for none or one beyond 2^31.
bool ReadNumber(std::span<const uint8_t> bytes, size_t& at, uint64_t& value) {
  const size_t before = at;
  SkipSpace(bytes, at);
  if (at == before || at == bytes.size() || bytes[at] < '0' || bytes[at] > '9') return false;
  value = 0;
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
    value = value * 10 + (bytes[at] - '0');
    if (value > (uint64_t{1} << 31)) return false;
  }
  return true;
}

}  // namespace

bool ReadPnmDirectly(std::span<const uint8_t> bytes, GreyPage& page) {
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '4' || bytes[1] > '6') return false;
  const char kind = static_cast<char>(bytes[1]);
  size_t at = 2;
  uint64_t width = 0, height = 0, maxval = 1;
  if (!ReadNumber(bytes, at, width) || !ReadNumber(bytes, at, height)) return false;
  if (kind != '4' && (!ReadNumber(bytes, at, maxval) || maxval != 255)) return false;
  // One white space character, then the pixels.
  if (at == bytes.size() || !IsSpace(bytes[at])) return false;
  ++at;
  if (width == 0 || height == 0) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t rowBytes = kind == '4' ? (w + 7) / 8 : kind == '5' ? w : 3 * w;
  if ((bytes.size() - at) / rowBytes < h) return false;  // cut short
  const uint8_t* raster = bytes.data() + at;
  std::vector<uint8_t> grey;
  // The levels counted row by row as they are made, PBM's from its bits.
  CLevelCounter counter;
  uint64_t ink = 0;
  if (kind == '5') {
    grey.reserve(GreyPageCapacity(w, h));
    AdviseHugePages(grey.data(), grey.capacity());
    for (size_t r = 0; r < h; ++r) {
      grey.insert(grey.end(), raster + r * w, raster + (r + 1) * w);
      counter.Add({grey.data() + r * w, w});
    }
  } else {
    grey = GreyPageBuffer(w, h);
    for (size_t r = 0; r < h; ++r) {
      const uint8_t* row = raster + r * rowBytes;
      uint8_t* out = grey.data() + r * w;
      if (kind == '4') {
        size_t c = 0;
        for (; c + 8 <= w; c += 8) {
          std::memcpy(out + c, InkBits(row[c / 8]).data(), 8);
          ink += static_cast<uint64_t>(std::popcount(row[c / 8]));
        }
        for (; c < w; ++c) {
          out[c] = InkBits(row[c / 8])[c % 8];
          ink += out[c] == 0;
        }
      } else {
        for (size_t c = 0; c < w; ++c) out[c] = Luminance(row[3 * c], row[3 * c + 1], row[3 * c + 2]);
        counter.Add({out, w});
      }
    }
  }
  std::array<uint64_t, 256> levels = counter.Histogram();
  if (kind == '4') {
    levels[0] = ink;
    levels[255] = w * h - ink;
  }
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(h);
  page.grey = std::move(grey);
  page.levels = levels;
  page.colour = kind == '6';
  return true;
}

}  // namespace lumiro
