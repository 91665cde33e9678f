// ink_bits.cc - binarising a page into bits, and its runs of ink.
//
// Bytes are compared sixteen at a time where the machine has SSE2 (every
// x86-64 does): the comparison's mask has the first pixel in its least
// significant bit, so the word is reversed into Leptonica's order.
#include "image/ink_bits.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumiro {
namespace {

uint32_t ReverseBits(uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(x);
}

// Pixels c .. cols - 1 of one row into their words, one at a time.
template <typename Level>
void BinariseTail(const Level* levels, int c, int cols, int inkLevel, uint32_t* words) {
  for (; c < cols; ++c)
    if (static_cast<int64_t>(levels[c]) <= inkLevel) words[c >> 5] |= 0x80000000u >> (c & 31);
}

template <typename Level>
InkBits Binarise(std::span<const Level> levels, int rows, int cols, int inkLevel) {
  InkBits ink = InkBits::Blank(rows, cols);
  for (int r = 0; r < rows; ++r) {
    const Level* from = levels.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    uint32_t* to = ink.Row(r);
    int c = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Level) == 1) {
      if (inkLevel < 0) continue;  // no level is ink
      const __m128i t = _mm_set1_epi8(static_cast<char>(std::min(inkLevel, 255)));
      for (; c + 32 <= cols; c += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c + 16));
        // level <= t exactly where min(level, t) == level (unsigned bytes)
        const auto low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, t), a)));
        const auto high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, t), b)));
        to[c >> 5] = ReverseBits(low | (high << 16));
      }
    }
#endif
    BinariseTail(from, c, cols, inkLevel, to);
  }
  return ink;
}

// Set bits of a word (without a library call on machines without POPCNT).
int CountBits(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// The number of runs: the pixels of ink whose left neighbour is not.
size_t CountRuns(const InkBits& ink, uint32_t lastMask) {
  size_t count = 0;
  for (int r = 0; r < ink.rows; ++r) {
    const uint32_t* row = ink.Row(r);
    uint32_t before = 0;  // the previous word's last pixel, in the top bit
    for (int i = 0; i < ink.wpl; ++i) {
      const uint32_t x = i + 1 == ink.wpl ? row[i] & lastMask : row[i];
      count += static_cast<size_t>(CountBits(x & ~((x >> 1) | before)));
      before = x << 31;
    }
  }
  return count;
}

}  // namespace

InkBits InkBits::Blank(int rows, int cols) {
  InkBits ink;
  ink.rows = rows;
  ink.cols = cols;
  ink.wpl = (cols + 31) / 32;
  ink.words.assign(static_cast<size_t>(rows) * static_cast<size_t>(ink.wpl), 0u);
  return ink;
}

InkBits BinariseInk(std::span<const uint8_t> levels, int rows, int cols, int inkLevel) {
  return Binarise(levels, rows, cols, inkLevel);
}

InkBits BinariseInk(std::span<const int32_t> levels, int rows, int cols, int inkLevel) {
  return Binarise(levels, rows, cols, inkLevel);
}

std::vector<InkRun> InkRunsOf(const InkBits& ink) {
  std::vector<InkRun> runs;
  if (ink.cols <= 0) return runs;
  const uint32_t lastMask = ink.LastWordMask();
  runs.reserve(CountRuns(ink, lastMask));
  for (int r = 0; r < ink.rows; ++r) {
    const uint32_t* row = ink.Row(r);
    bool inRun = false;
    int start = 0;
    for (int i = 0; i < ink.wpl; ++i) {
      const uint32_t x = i + 1 == ink.wpl ? row[i] & lastMask : row[i];
      if (!inRun && x == 0) continue;
      if (inRun && x == ~0u) continue;
      // The bits where the state changes next: set bits while outside a
      // run, clear ones inside (the padding, clear, ends a run there).
      uint32_t look = inRun ? ~x : x;
      int from = 0;
      for (;;) {
        const uint32_t ahead = look & (~0u >> from);
        if (ahead == 0) break;
        const int at = __builtin_clz(ahead);
        const int col = i * 32 + at;
        if (inRun) runs.push_back({r, start, col - 1});
        else start = col;
        inRun = !inRun;
        look = ~look;
        from = at;
      }
    }
    if (inRun) runs.push_back({r, start, ink.cols - 1});
  }
  return runs;
}

InkComponents LabelInk(const InkBits& ink) { return LabelSortedRuns(InkRunsOf(ink)); }

}  // namespace lumiro
