// png_unfilter.cc - one row undone byte after byte, and the wavefront of
// png_unfilter.h in SSE2 (the x86-64 baseline; elsewhere the rows of a
// block are undone one after another).
#include "io/png_unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumiro {
namespace {

// Written with selects, not branches: on scanned paper the choice is noise,
// and a mispredicted branch a byte would cost more than the rest of it.
uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bOrC = pb <= pc ? b : c;
  const int nearest = pb <= pc ? pb : pc;
  return static_cast<uint8_t>(pa <= nearest ? a : bOrC);
}

template <int kFilter>
int Predict(int left, int up, int upLeft) {
  if constexpr (kFilter == 1) return left;
  if constexpr (kFilter == 3) return (left + up) >> 1;
  if constexpr (kFilter == 4) return Paeth(left, up, upLeft);
}

// A row of one byte a pixel undone with a chained filter (Sub, Average or
// Paeth; `prior` is read only by the last two): the byte to the left stays
// in a register, since a chain through memory would wait on every store.
template <int kFilter>
void UnfilterChain(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  int left = 0, upLeft = 0;
  for (size_t i = 0; i < n; ++i) {
    int up = 0;
    if constexpr (kFilter != 1) up = prior[i];
    left = (row[i] + Predict<kFilter>(left, up, upLeft)) & 0xff;
    row[i] = static_cast<uint8_t>(left);
    upLeft = up;
  }
}

}  // namespace

bool UnfilterRow(int filter, uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n,
                 size_t bpp) {
  const bool top = prior == nullptr;
  switch (filter) {
    case 0:
      return true;
    case 1:
      if (bpp == 1) {
        UnfilterChain<1>(row, prior, n);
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
        UnfilterChain<3>(row, prior, n);
        return true;
      }
      for (size_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0, up = top ? 0 : prior[i];
        row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      }
      return true;
    case 4:
      if (bpp == 1 && !top) {
        UnfilterChain<4>(row, prior, n);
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

namespace {


#if defined(__SSE2__)

// Row k of r[] becomes column k: four rounds of interleaving halves.
inline void Transpose16(__m128i* r) {
  for (int round = 0; round < 4; ++round) {
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
    }
    for (int i = 0; i < 16; ++i) r[i] = t[i];
  }
}

inline __m128i AbsDiff(__m128i x, __m128i y) {
  return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}
inline __m128i Select(__m128i mask, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// Lanes selected for each filter (None: no lane, so its prediction is 0).
struct LaneFilters {
  __m128i sub, up, average, paeth;
  bool anyPaeth;
};

// The prediction of every lane from its left (a), up (b) and up-left (c).
inline __m128i Predict(__m128i a, __m128i b, __m128i c, const LaneFilters& f) {
  // floor((a + b) / 2): pavgb rounds up, by 1 where a + b is odd.
  const __m128i average =
      _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
  __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(a, f.sub), _mm_and_si128(b, f.up)),
                           _mm_and_si128(average, f.average));
  if (f.anyPaeth) {
    // pa = |b - c|, pb = |a - c|, pc = |(a - c) + (b - c)|: pa + pb when
    // a - c and b - c have the same sign (or one is 0), else |pa - pb|.
    // Saturating pa + pb at 255 keeps every comparison below true.
    const __m128i pa = AbsDiff(b, c), pb = AbsDiff(a, c);
    const __m128i bAbove = _mm_cmpeq_epi8(_mm_max_epu8(b, c), b);
    const __m128i aAbove = _mm_cmpeq_epi8(_mm_max_epu8(a, c), a);
    const __m128i pc = Select(_mm_cmpeq_epi8(aAbove, bAbove), _mm_adds_epu8(pa, pb), AbsDiff(pa, pb));
    // a when pa is the least, else b when pb is not above pc, else c.
    const __m128i least = _mm_min_epu8(_mm_min_epu8(pa, pb), pc);
    const __m128i useA = _mm_cmpeq_epi8(pa, least);
    const __m128i useB = _mm_cmpeq_epi8(_mm_min_epu8(pb, pc), pb);
    p = _mm_or_si128(p, _mm_and_si128(Select(useA, a, Select(useB, b, c)), f.paeth));
  }
  return p;
}

// kSets registers of 16 rows.  Lane k of set s is row 16s + k = K, which at
// step t undoes byte t - K; a tile of 16 steps loads 16 bytes of each row,
// transposed so that step t + j finds them in r[s][j].
template <int kSets>
void Wavefront(uint8_t* rows, size_t stride, size_t n, const uint8_t* prior) {
  constexpr long kLanes = 16 * kSets;
  LaneFilters filters[kSets];
  for (int s = 0; s < kSets; ++s) {
    alignas(16) uint8_t lanes[5][16] = {};
    bool paeth = false;
    for (int k = 0; k < 16; ++k) {
      const uint8_t type = rows[(16 * s + k) * stride];
      lanes[type][k] = 0xff;
      paeth |= type == 4;
    }
    const auto load = [&](int type) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[type])); };
    filters[s] = {load(1), load(2), load(3), load(4), paeth};
  }
  // Each lane's last byte, and the byte above it.  A row's bytes before its
  // first are loaded as zeros, so a lane not yet begun stays 0, which is
  // what its first byte takes for its left and up-left.
  __m128i x[kSets], up[kSets];
  for (int s = 0; s < kSets; ++s) x[s] = up[s] = _mm_setzero_si128();
  const long bytes = static_cast<long>(n);
  const long steps = bytes + kLanes - 1;
  for (long t = 0; t < steps; t += 16) {
    __m128i r[kSets][16];
    bool edge[kSets];
    for (int s = 0; s < kSets; ++s) {
      // Row K's bytes t - K to t - K + 15, some outside the row at its ends.
      edge[s] = t - (16 * s + 15) < 0 || t - 16 * s + 15 >= bytes;
      for (int k = 0; k < 16; ++k) {
        const long lane = 16 * s + k, at = t - lane;
        const uint8_t* row = rows + lane * stride + 1;
        if (!edge[s]) {
          r[s][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
          continue;
        }
        alignas(16) uint8_t staged[16] = {};
        const long from = std::max(0L, at), to = std::min(bytes, at + 16);
        if (to > from) std::memcpy(staged + (from - at), row + from, static_cast<size_t>(to - from));
        r[s][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(staged));
      }
      Transpose16(r[s]);
    }
    for (int j = 0; j < 16; ++j) {
      const long step = t + j;
      const int above = prior != nullptr && step < bytes ? prior[step] : 0;
      __m128i next[kSets];
      for (int s = 0; s < kSets; ++s) {
        // Lane k's byte above is lane k - 1's last; lane 0's, the row
        // above the block's (set 0) or the last lane of the set before.
        const __m128i carried = s == 0 ? _mm_cvtsi32_si128(above) : _mm_srli_si128(x[s - 1], 15);
        const __m128i b = _mm_or_si128(_mm_slli_si128(x[s], 1), carried);
        next[s] = _mm_add_epi8(r[s][j], Predict(x[s], b, up[s], filters[s]));
        up[s] = b;
      }
      for (int s = 0; s < kSets; ++s) r[s][j] = x[s] = next[s];
    }
    for (int s = 0; s < kSets; ++s) {
      Transpose16(r[s]);
      for (int k = 0; k < 16; ++k) {
        const long lane = 16 * s + k, at = t - lane;
        uint8_t* row = rows + lane * stride + 1;
        if (!edge[s]) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), r[s][k]);
          continue;
        }
        alignas(16) uint8_t staged[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(staged), r[s][k]);
        const long from = std::max(0L, at), to = std::min(bytes, at + 16);
        if (to > from) std::memcpy(row + from, staged + (from - at), static_cast<size_t>(to - from));
      }
    }
  }
}

#endif

}  // namespace

bool UnfilterRowBlock(uint8_t* rows, size_t stride, size_t n, size_t count, const uint8_t* prior) {
  for (size_t k = 0; k < count; ++k) {
    if (rows[k * stride] > 4) return false;
  }
  if (n == 0) return true;
#if defined(__SSE2__)
  switch (count) {
    case 16: Wavefront<1>(rows, stride, n, prior); return true;
    case 32: Wavefront<2>(rows, stride, n, prior); return true;
    case 48: Wavefront<3>(rows, stride, n, prior); return true;
    case 64: Wavefront<4>(rows, stride, n, prior); return true;
    default: std::abort();  // not a block (a caller's fault)
  }
#else
  for (size_t k = 0; k < count; ++k) {
    uint8_t* row = rows + k * stride + 1;
    UnfilterRow(row[-1], row, prior, n, 1);
    prior = row;
  }
  return true;
#endif
}

}  // namespace lumiro
