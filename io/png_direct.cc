// png_direct.cc - PNG chunks, the image data inflated in one pass, then
// the rows undone in order where they were inflated, two at a time, turned
// to grey and counted on the way.
#include "io/png_direct.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/huge_pages.h"
#include "io/page_limit.h"
#include "io/pix_grey.h"

namespace lumiro {
namespace {

uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  // Colour-mapped pages: the grey level of each entry of the palette, and
  // how many entries it has (an index at or past them is libpng's affair).
  std::array<uint8_t, 256> palette{};
  unsigned entries = 0;
};

// The image's header and its image data, chunk by chunk in order, every
// chunk's CRC checked.  False for anything this reader leaves to libpng.  A
// file that ends inside its image data (cut short) gives the data it holds,
// `cut` set.
bool WalkChunks(std::span<const uint8_t> bytes, Header& header,
                std::vector<std::span<const uint8_t>>& data, bool& cut) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  size_t at = 8;
  bool seenHeader = false, inData = false, dataDone = false;
  while (true) {
    const size_t left = bytes.size() - at;
    const uint32_t length = left >= 4 ? U32(bytes.data() + at) : 0;
    if (left < 12 || length > 0x7fffffffu || left - 12 < length) {
      // The file ends here: inside the image data (before its last chunk
      // or within it) it was cut short, anywhere else it is libpng's.
      if (!seenHeader || dataDone || data.empty() || header.colour == 3) return false;
      if (left >= 8 && length <= 0x7fffffffu && TypeIs(bytes.data() + at + 4, "IDAT"))
        data.emplace_back(bytes.data() + at + 8, std::min<size_t>(length, left - 8));
      cut = true;
      return true;
    }
    const uint8_t* type = bytes.data() + at + 4;
    const uint8_t* body = type + 4;
    at += size_t{length} + 12;
    if (crc32_gzip_refl(0, type, size_t{length} + 4) != U32(body + length)) return false;
    if (!seenHeader) {
      if (!TypeIs(type, "IHDR") || length != 13) return false;
      header.width = U32(body);
      header.height = U32(body + 4);
      header.depth = body[8];
      header.colour = body[9];
      const bool lowDepth = header.depth == 1 || header.depth == 2 || header.depth == 4 ||
                            header.depth == 8;
      const bool kind = ((header.colour == 0 || header.colour == 3) && lowDepth) ||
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
    if (TypeIs(type, "IDAT")) {
      if (dataDone) return false;  // image data split by another chunk
      inData = true;
      data.emplace_back(body, length);
      continue;
    }
    if (inData) {
      inData = false;
      dataDone = true;
    }
    if (TypeIs(type, "IEND")) break;
    if (header.colour == 3 && TypeIs(type, "PLTE")) {
      // One palette, before the image data, of no more entries than the
      // depth can index; each entry's luminance, as for RGB pages.
      const unsigned entries = length / 3;
      if (header.entries != 0 || dataDone || length % 3 != 0 || entries == 0 ||
          entries > (1u << header.depth)) {
        return false;
      }
      for (unsigned k = 0; k < entries; ++k) {
        header.palette[k] = Luminance(body[3 * k], body[3 * k + 1], body[3 * k + 2]);
      }
      header.entries = entries;
      continue;
    }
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
  return !data.empty() && (header.colour != 3 || header.entries != 0);
}

// Written with selects, not branches: on scanned paper the choice is noise,
// and a mispredicted branch a byte would cost more than the rest of it.
uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bOrC = pb <= pc ? b : c;
  const int nearest = pb <= pc ? pb : pc;
  return static_cast<uint8_t>(pa <= nearest ? a : bOrC);
}

// Byte x of a row undone with filter kFilter, from the bytes undone to its
// left, above it and above that.
template <int kFilter>
int Undone(int x, int left, int up, int upLeft) {
  if constexpr (kFilter == 1) x += left;
  if constexpr (kFilter == 2) x += up;
  if constexpr (kFilter == 3) x += (left + up) >> 1;
  if constexpr (kFilter == 4) x += Paeth(left, up, upLeft);
  return x & 0xff;
}

// A row of one byte a pixel undone, `prior` the row above, undone: the
// bytes to the left and above stay in registers, since a chain through
// memory would wait on every store.
template <int kFilter>
void UndoRow(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n,
             CLevelCounter& bytes) {
  int left = 0, upLeft = 0;
  for (size_t i = 0; i < n; ++i) {
    const int up = prior[i];
    left = Undone<kFilter>(row[i], left, up, upLeft);
    row[i] = static_cast<uint8_t>(left);
    bytes.Add(static_cast<uint8_t>(left), i & 3);
    upLeft = up;
  }
}

// Two rows of one byte a pixel, `a` and `b` below it, undone side by side:
// b's byte i - 1 waits on a's, undone one step before, so that the chains
// of the two rows (Sub, Average and Paeth make each byte wait on its left
// neighbour) overlap.
template <int kA, int kB>
void UndoPair(uint8_t* __restrict a, const uint8_t* __restrict prior, uint8_t* __restrict b,
              size_t n, CLevelCounter& bytes) {
  int leftA = Undone<kA>(a[0], 0, prior[0], 0), leftB = 0, upLeftB = 0;
  a[0] = static_cast<uint8_t>(leftA);
  bytes.Add(a[0], 0);
  for (size_t i = 1; i < n; ++i) {
    const int upB = leftA;
    leftA = Undone<kA>(a[i], leftA, prior[i], prior[i - 1]);
    a[i] = static_cast<uint8_t>(leftA);
    bytes.Add(a[i], 0);
    leftB = Undone<kB>(b[i - 1], leftB, upB, upLeftB);
    b[i - 1] = static_cast<uint8_t>(leftB);
    bytes.Add(b[i - 1], 1);
    upLeftB = upB;
  }
  b[n - 1] = static_cast<uint8_t>(Undone<kB>(b[n - 1], leftB, leftA, upLeftB));
  bytes.Add(b[n - 1], 2);
}

using RowUndoer = void (*)(uint8_t*, const uint8_t*, size_t, CLevelCounter&);
using PairUndoer = void (*)(uint8_t*, const uint8_t*, uint8_t*, size_t, CLevelCounter&);
constexpr RowUndoer kUndoRow[5] = {UndoRow<0>, UndoRow<1>, UndoRow<2>, UndoRow<3>, UndoRow<4>};
template <int kA>
constexpr std::array<PairUndoer, 5> kUndoPairAfter = {UndoPair<kA, 0>, UndoPair<kA, 1>,
                                                      UndoPair<kA, 2>, UndoPair<kA, 3>,
                                                      UndoPair<kA, 4>};
constexpr std::array<PairUndoer, 5> kUndoPair[5] = {kUndoPairAfter<0>, kUndoPairAfter<1>,
                                                    kUndoPairAfter<2>, kUndoPairAfter<3>,
                                                    kUndoPairAfter<4>};

// A row of RGB (three bytes a pixel) undone; its three channels are
// chains of their own.
template <int kFilter>
void UndoRgbRow(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int left = i >= 3 ? row[i - 3] : 0, upLeft = i >= 3 ? prior[i - 3] : 0;
    row[i] = static_cast<uint8_t>(Undone<kFilter>(row[i], left, prior[i], upLeft));
  }
}
using RgbRowUndoer = void (*)(uint8_t*, const uint8_t*, size_t);
constexpr RgbRowUndoer kUndoRgbRow[5] = {UndoRgbRow<0>, UndoRgbRow<1>, UndoRgbRow<2>,
                                         UndoRgbRow<3>, UndoRgbRow<4>};

// One unfiltered row of RGB, of palette indices or of fewer than 8 bits to
// grey levels at `out` (at or before `row`, as for a row in place).  False
// when an index is at or past the palette's entries.
bool ToGrey(const Header& h, const uint8_t* row, uint8_t* out) {
  const size_t w = h.width;
  if (h.colour == 2) {
    for (size_t c = 0; c < w; ++c) out[c] = Luminance(row[3 * c], row[3 * c + 1], row[3 * c + 2]);
    return true;
  }
  const int d = h.depth;
  const unsigned mask = (1u << d) - 1;
  if (h.colour == 3) {
    unsigned highest = 0;
    if (d == 8) {
      // The indices checked in a pass of their own, which vectorises, then
      // looked up (each is read before it is overwritten).
      if (h.entries < 256) highest = *std::max_element(row, row + w);
      for (size_t c = 0; c < w; ++c) out[c] = h.palette[row[c]];
    } else {
      for (size_t c = 0, b = 0; c < w; ++b) {
        unsigned bits = row[b];
        for (int k = 0; k < 8 && c < w; k += d, ++c) {
          const unsigned index = (bits >> (8 - d)) & mask;
          highest = std::max(highest, index);
          out[c] = h.palette[index];
          bits <<= d;
        }
      }
    }
    return highest < h.entries;
  }
  // 1, 2 or 4 bits a pixel, the leftmost in the high bits; levels scaled
  // to 0..255 by repeating the bits, as libpng does.
  const unsigned scale = 255 / mask;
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
  return true;
}

// The zlib stream's first two bytes (from the chunks, however short):
// deflate, a window of at most 32 KiB, no preset dictionary.
bool ZlibHeaderRight(std::span<const std::span<const uint8_t>> data) {
  std::array<unsigned, 2> first{};
  size_t got = 0;
  for (const std::span<const uint8_t> chunk : data) {
    for (size_t k = 0; k < chunk.size() && got < 2; ++k) first[got++] = chunk[k];
  }
  const unsigned cmf = first[0], flg = first[1];
  return got == 2 && (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0 &&
         (flg & 0x20) == 0;
}

// Inflates the zlib stream of the image data, fed chunk by chunk where the
// chunks lie, to exactly `size` bytes at `out`, its Adler-32 checked; false
// for a damaged stream, one cut short or of another length, and one
// followed by other bytes.  With `cut` (the file ends inside the data) a
// stream that ends early is taken: `*made` is then how many bytes it gave.
bool Inflate(std::span<const std::span<const uint8_t>> data, uint8_t* out, size_t size,
             bool cut = false, size_t* made = nullptr) {
  if (!ZlibHeaderRight(data) || size > UINT32_MAX) return false;
  inflate_state s;
  isal_inflate_init(&s);
  s.crc_flag = ISAL_ZLIB;
  s.next_out = out;
  s.avail_out = static_cast<uint32_t>(size);
  for (const std::span<const uint8_t> chunk : data) {
    s.next_in = const_cast<uint8_t*>(chunk.data());
    s.avail_in = static_cast<uint32_t>(chunk.size());  // a chunk holds less than 2^31 bytes
    // Input left over: the rows are full, or the stream ended before it.
    if (isal_inflate(&s) != ISAL_DECOMP_OK || s.avail_in != 0) return false;
  }
  if (cut) {
    *made = size - s.avail_out;
    return true;
  }
  return s.block_state == ISAL_BLOCK_FINISH && s.avail_out == 0 && s.read_in_length == 0 &&
         s.tmp_in_size == 0;
}

}  // namespace

bool ReadPngDirectly(std::span<const uint8_t> bytes, GreyPage& page, int64_t bound) {
  Header h;
  std::vector<std::span<const uint8_t>> data;
  bool cut = false;
  if (!WalkChunks(bytes, h, data, cut)) return false;
  if (std::string problem; CheckPageSize(h.width, h.height, bound, problem) != DecodeStatus::kOk)
    return false;
  const size_t w = h.width, height = h.height;
  const size_t bpp = h.colour == 2 ? 3 : 1;
  const size_t rowBytes = (w * bpp * static_cast<size_t>(h.depth) + 7) / 8;
  const size_t stride = rowBytes + 1;
  const size_t inflated = stride * height;

  // Rows of 8 bits a sample are inflated into the page's own buffer and
  // become grey there (each row's levels land at or before where it
  // stood), with room for the rows the page gains when it is enlarged to
  // multiples of 16; fewer bits are inflated apart and expand into the page.
  const bool inPlace = h.depth == 8;
  std::vector<uint8_t> grey =
      inPlace ? HugePageBuffer(inflated, std::max(inflated, GreyPageCapacity(w, height)))
              : GreyPageBuffer(w, height);
  std::vector<uint8_t> packed;
  if (!inPlace) packed = HugePageBuffer(inflated);
  uint8_t* const rowsAt = inPlace ? grey.data() : packed.data();
  size_t made = inflated;
  if (!Inflate(data, rowsAt, inflated, cut, &made)) return false;
  // A file cut short: the rows it holds whole are read, the others left
  // white (none whole: libpng's, which refuses it).
  const size_t rows = made / stride;
  if (rows == 0) return false;

  // Rows of one byte a pixel undone in pairs, RGB's one by one, each with
  // the row above it, whose levels then go to the page (its bytes are
  // needed until the row below is undone).  The bytes undone are counted on
  // the way: for 8-bit grey, the page's levels.
  const std::vector<uint8_t> zeros(rowBytes, 0);
  CLevelCounter levels, undone;
  const bool grey8 = inPlace && h.colour == 0;
  // Bilevel grey has two levels: its white ones are its set bits.
  const bool bilevel = h.colour == 0 && h.depth == 1;
  uint64_t whites = 0;
  bool indicesFit = true;
  const auto emit = [&](size_t r) {
    const uint8_t* row = rowsAt + r * stride + 1;
    uint8_t* out = grey.data() + r * w;
    if (grey8) {
      std::memmove(out, row, w);
      return;
    }
    indicesFit &= ToGrey(h, row, out);
    if (!bilevel) {
      levels.Add({out, w});
      return;
    }
    for (size_t b = 0; b < w / 8; ++b) whites += std::popcount(row[b]);
    if (w % 8 != 0) whites += std::popcount(static_cast<unsigned>(row[w / 8] >> (8 - w % 8)));
  };
  const uint8_t* prior = zeros.data();
  for (size_t r = 0; r < rows;) {
    uint8_t* row = rowsAt + r * stride;
    const bool pair = bpp == 1 && r + 1 < rows;
    if (row[0] > 4 || (pair && row[stride] > 4)) return false;  // unknown filter
    if (pair) {
      kUndoPair[row[0]][row[stride]](row + 1, prior, row + stride + 1, rowBytes, undone);
    } else if (bpp == 1) {
      kUndoRow[row[0]](row + 1, prior, rowBytes, undone);
    } else {
      kUndoRgbRow[row[0]](row + 1, prior, rowBytes);
    }
    if (r > 0) emit(r - 1);
    if (pair) emit(r);
    r += pair ? 2 : 1;
    prior = rowsAt + (r - 1) * stride + 1;
  }
  emit(rows - 1);
  if (!indicesFit) return false;
  grey.resize(w * height);
  std::fill(grey.begin() + static_cast<std::ptrdiff_t>(w * rows), grey.end(), uint8_t{255});
  if (grey.capacity() > 2 * GreyPageCapacity(w, height)) grey.shrink_to_fit();  // RGB's
  page.width = static_cast<int>(w);
  page.height = static_cast<int>(height);
  page.colour = h.colour == 2 || h.colour == 3;
  page.grey = std::move(grey);
  page.levels = (grey8 ? undone : levels).Histogram();
  const uint64_t missing = w * (height - rows);
  if (bilevel) {
    page.levels->fill(0);
    (*page.levels)[255] = whites;
    (*page.levels)[0] = w * rows - whites;
  }
  (*page.levels)[255] += missing;
  if (cut) {
    page.damage = "the PNG data ends early: rows " + std::to_string(rows + 1) + " to " +
                  std::to_string(height) + " of " + std::to_string(height) +
                  " are missing (left white)";
    if (rows == height) page.damage = "the PNG file ends early, after its image data";
  }
  return true;
}

}  // namespace lumiro
