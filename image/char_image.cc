// char_image.cc - the character image: area resampling to a 32 x 32 bitmap,
// Mexican-hat filtering, stretching and block pooling.
//
// Resampling visits, for each output cell, the source pixels its interval
// [a, b) covers, weighting each by the covered length, in double precision;
// the positions and weights depend only on the source size, so they are
// tabled once per size and replayed in the same order with the same values,
// two source rows to a vector (eight at AVX-512), then two, four or eight
// output columns by the kernel level (platform/kernel_level.h): every level
// gives the same bits.
//
// Filtering, stretching and pooling are feature_kernels.h's.
#include "image/char_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/kernel_level.h"

// The vector helpers are always inlined into each level's function, so the
// baseline ABI for passing wide vectors never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"


namespace lumiro {
namespace {

using I32x4 = int32_t __attribute__((vector_size(16)));
using I32x2 = int32_t __attribute__((vector_size(8)));
using I64x2 = int64_t __attribute__((vector_size(16)));
using F64x2 = double __attribute__((vector_size(16)));  // as CCharImage::F64x2
using F64x4 = double __attribute__((vector_size(32)));
using F64x8 = double __attribute__((vector_size(64)));
using I32x8 = int32_t __attribute__((vector_size(32)));

// RoundHalfUp in each lane, for |x| < 2^31.
F64x2 RoundHalfUp2(F64x2 x) {
  const I32x2 t = __builtin_convertvector(x, I32x2);
  const I32x2 u = __builtin_convertvector((x - __builtin_convertvector(t, F64x2)) * 2.0, I32x2);
  return __builtin_convertvector(t + u, F64x2);
}

// The row pass with `kPer` terms per cell (0: `per`, known only at run
// time), two source rows at a time, one per lane: out[r][j] =
// RoundHalfUp(sum / s), as doubles.  `lines` holds the two rows as doubles,
// followed by `per` zeros; `weight2` holds each weight in both lanes.
template <int kPer>
void RowPass(const int32_t* pixels, int height, int width, const int* first, const F64x2* weight2,
             int per, double s, F64x2* lines, double* out) {
  if constexpr (kPer > 0) per = kPer;
  const F64x2 s2 = {s, s};
  for (int r = 0; r < height; r += 2) {
    const int32_t* a = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
    const int32_t* b = r + 1 < height ? a + width : a;
    for (int k = 0; k < width; ++k)
      lines[k] = F64x2{static_cast<double>(a[k]), static_cast<double>(b[k])};
    F64x2 cells[kBitmapSize];
    for (int j = 0; j < kBitmapSize; ++j) {
      const F64x2* p = lines + first[j];
      const F64x2* w = weight2 + j * per;
      // The first term stands for 0.0 + term: equal but for the sign of a
      // zero, which rounds to 0 either way.
      F64x2 sum = p[0] * w[0];
      for (int e = 1; e < per; ++e) sum += p[e] * w[e];
      cells[j] = RoundHalfUp2(sum / s2);
    }
    // Lane 0 to row r, lane 1 to row r + 1.  Without a second row, lane 1
    // repeats the first and lands in the padding row after the last, which
    // is cleared afterwards.
    double* outA = out + static_cast<size_t>(r) * kBitmapSize;
    double* outB = outA + kBitmapSize;
    for (int j = 0; j < kBitmapSize; j += 2) {
      const F64x2 toA = __builtin_shufflevector(cells[j], cells[j + 1], 0, 2);
      const F64x2 toB = __builtin_shufflevector(cells[j], cells[j + 1], 1, 3);
      std::memcpy(outA + j, &toA, sizeof toA);
      std::memcpy(outB + j, &toB, sizeof toB);
    }
  }
}

// Pixels k..k+7 of eight rows as eight vectors of doubles, pixel by pixel:
// an 8 x 8 transpose of 32-bit levels in registers.
[[gnu::always_inline]] inline void Transpose8(const int32_t* const row[8], int k, double* lines) {
  I32x8 a[8];
  for (int l = 0; l < 8; ++l) std::memcpy(&a[l], row[l] + k, sizeof a[l]);
  I32x8 t[8], u[8];
  for (int l = 0; l < 8; l += 2) {  // pairs of rows, 32-bit lanes interleaved
    t[l] = __builtin_shufflevector(a[l], a[l + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[l + 1] = __builtin_shufflevector(a[l], a[l + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int h = 0; h < 8; h += 4) {  // fours of rows, 64-bit lanes interleaved
    u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  // u[c] holds pixels c and c + 4 of rows 0..3, u[4 + c] those of rows 4..7.
  for (int c = 0; c < 4; ++c) {
    const I32x8 lo = __builtin_shufflevector(u[c], u[4 + c], 0, 1, 2, 3, 8, 9, 10, 11);
    const I32x8 hi = __builtin_shufflevector(u[c], u[4 + c], 4, 5, 6, 7, 12, 13, 14, 15);
    const F64x8 dlo = __builtin_convertvector(lo, F64x8), dhi = __builtin_convertvector(hi, F64x8);
    std::memcpy(lines + 8 * c, &dlo, sizeof dlo);
    std::memcpy(lines + 8 * (c + 4), &dhi, sizeof dhi);
  }
}

// RowPass at AVX-512: eight source rows at a time, one per lane, each cell's
// terms in the same order as there.  `lines` holds the eight rows as
// doubles, pixel k's eight levels at 8 k, followed by `per` times eight
// zeros.  Rows past the last are never written.
// GCC splits some conversions of eight lanes unless told to prefer whole
// 512-bit vectors; clang knows no such target option.
#if defined(__clang__)
#define LUMIRO_ROWS8_TARGET __attribute__((target("avx512f,avx512dq,avx512vl")))
#else
#define LUMIRO_ROWS8_TARGET \
  __attribute__((target("avx512f,avx512dq,avx512vl,prefer-vector-width=512")))
#endif

template <int kPer>
LUMIRO_ROWS8_TARGET void RowPass8(
    const int32_t* pixels, int height, int width, const int* first, const F64x2* weight2, int per,
    double s, double* lines, double* out) {
  if constexpr (kPer > 0) per = kPer;
  const F64x8 s8 = F64x8{} + s;
  for (int r = 0; r < height; r += 8) {
    const int rows = std::min(8, height - r);
    const int32_t* row[8];
    for (int l = 0; l < 8; ++l)
      row[l] = pixels + static_cast<size_t>(r + std::min(l, rows - 1)) * static_cast<size_t>(width);
    int k = 0;
    for (; k + 8 <= width; k += 8) Transpose8(row, k, lines + 8 * k);
    for (; k < width; ++k) {
      const I32x8 v = {row[0][k], row[1][k], row[2][k], row[3][k],
                       row[4][k], row[5][k], row[6][k], row[7][k]};
      const F64x8 d = __builtin_convertvector(v, F64x8);
      std::memcpy(lines + 8 * k, &d, sizeof d);
    }
    alignas(64) double cells[kBitmapSize][8];
    for (int j = 0; j < kBitmapSize; ++j) {
      const double* p = lines + 8 * first[j];
      const F64x2* w = weight2 + j * per;
      F64x8 term;
      std::memcpy(&term, p, sizeof term);
      // The first term stands for 0.0 + term, as in RowPass.
      F64x8 sum = term * w[0][0];
      for (int e = 1; e < per; ++e) {
        std::memcpy(&term, p + 8 * e, sizeof term);
        sum += term * w[e][0];
      }
      const F64x8 x = sum / s8;
      const I32x8 t = __builtin_convertvector(x, I32x8);
      const I32x8 u = __builtin_convertvector((x - __builtin_convertvector(t, F64x8)) * 2.0, I32x8);
      const F64x8 rounded = __builtin_convertvector(t + u, F64x8);
      std::memcpy(cells[j], &rounded, sizeof rounded);
    }
    for (int l = 0; l < rows; ++l) {
      double* to = out + static_cast<size_t>(r + l) * kBitmapSize;
      for (int j = 0; j < kBitmapSize; ++j) to[j] = cells[j][l];
    }
  }
}

// The 32-bit integers of as many lanes as V.
template <typename V>
struct InkOf;
template <>
struct InkOf<F64x2> {
  using Type = I32x2;
};
template <>
struct InkOf<F64x4> {
  using Type = I32x4;
};
template <>
struct InkOf<F64x8> {
  using Type = I32x8;
};

// The column pass: the weights of a table applied down the rows of the row
// pass (its rows of 32 means, followed by `per` rows of zeros), across the
// 32 columns in vectors of V, each cell's terms in the order of the row
// pass.  RoundHalfUp(x) <= threshold is x < threshold + 1/2 for a threshold
// >= 0 and x <= threshold + 1/2 below 0 (halves go up above 0 and down
// below), so the rounded value is never formed.
template <typename V>
[[gnu::always_inline]] inline void ColumnPassOf(const double* rowPass, const int* first,
                                                const F64x2* weight, int per, double s,
                                                int threshold, int* bitmap) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kVecs = kBitmapSize / kLanes;
  using Ink = typename InkOf<V>::Type;
  const V scale = V{} + s;
  const V limit = V{} + (threshold + 0.5);
  const bool inclusive = threshold < 0;
  for (int i = 0; i < kBitmapSize; ++i) {
    const double* in = rowPass + static_cast<size_t>(first[i]) * kBitmapSize;
    const F64x2* w = weight + static_cast<size_t>(i) * static_cast<size_t>(per);
    // Every cell has at least one term; the first stands for 0.0 + term,
    // as in the row pass.
    V acc[kVecs];
    for (int q = 0; q < kVecs; ++q) {
      V cells;
      std::memcpy(&cells, in + q * kLanes, sizeof cells);
      acc[q] = cells * w[0][0];
    }
    for (int e = 1; e < per; ++e) {
      for (int q = 0; q < kVecs; ++q) {
        V cells;
        std::memcpy(&cells, in + static_cast<size_t>(e) * kBitmapSize + q * kLanes, sizeof cells);
        acc[q] += cells * w[e][0];
      }
    }
    for (int q = 0; q < kVecs; ++q) {
      const V x = acc[q] / scale;
      const Ink ink = -__builtin_convertvector(inclusive ? x <= limit : x < limit, Ink);
      std::memcpy(bitmap + i * kBitmapSize + q * kLanes, &ink, sizeof ink);
    }
  }
}

void ColumnPassBaseline(const double* rowPass, const int* first, const F64x2* weight, int per,
                        double s, int threshold, int* bitmap) {
  ColumnPassOf<F64x2>(rowPass, first, weight, per, s, threshold, bitmap);
}
__attribute__((target("avx2"))) void ColumnPassAvx2(const double* rowPass, const int* first,
                                                    const F64x2* weight, int per, double s,
                                                    int threshold, int* bitmap) {
  ColumnPassOf<F64x4>(rowPass, first, weight, per, s, threshold, bitmap);
}
__attribute__((target("avx512f,avx512vl,avx512dq"))) void ColumnPassAvx512(
    const double* rowPass, const int* first, const F64x2* weight, int per, double s,
    int threshold, int* bitmap) {
  ColumnPassOf<F64x8>(rowPass, first, weight, per, s, threshold, bitmap);
}

}  // namespace

CCharImage::CCharImage() = default;

CCharImage::CCharImage(std::span<const int32_t> source, int rows, int cols, int stride)
    : CGreyImage(source, rows, cols, stride) {}

void CCharImage::SetBytes(const uint8_t* source, int rows, int cols, int stride) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  m_pixels.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (int r = 0; r < rows; ++r)
    std::copy(source + static_cast<ptrdiff_t>(r) * stride,
              source + static_cast<ptrdiff_t>(r) * stride + cols,
              m_pixels.begin() + static_cast<ptrdiff_t>(r) * cols);
  m_rows = rows;
  m_cols = cols;
  m_hasImage = true;
  m_separated = false;
}

const CCharImage::ResampleTable& CCharImage::Table(int n, ResampleTable& scratch) {
  if (n > kCachedTableSize) {
    if (scratch.n != n) scratch.Build(n);
    return scratch;
  }
  if (m_tableCache.empty()) m_tableCache.resize(kCachedTableSize + 1);
  ResampleTable& t = m_tableCache[static_cast<size_t>(n)];
  if (t.n != n) t.Build(n);
  return t;
}

void CCharImage::ResampleTable::Build(int count) {
  n = count;
  s = count / 32.0;
  std::array<int, kBitmapSize + 1> start{};
  std::vector<int> cellIndex;
  std::vector<double> cellWeight;
  for (int j = 0; j < kBitmapSize; ++j) {
    start[static_cast<size_t>(j)] = static_cast<int>(cellIndex.size());
    const double a = j * s;
    const double b = j == kBitmapSize - 1 ? static_cast<double>(count) : a + s;
    double x = a;
    while (x < b) {
      const int k = static_cast<int>(std::floor(x));
      const double w = k + 1 < b ? (k + 1) - x : b - x;
      cellIndex.push_back(k);
      cellWeight.push_back(w);
      x = std::floor(x) + 1;
    }
  }
  start[kBitmapSize] = static_cast<int>(cellIndex.size());
  per = 0;
  for (int j = 0; j < kBitmapSize; ++j)
    per = std::max(per, start[static_cast<size_t>(j) + 1] - start[static_cast<size_t>(j)]);
  // The loop visits consecutive source positions, so a cell is its first
  // position and its weights.  Padding with weight 0 (on source values that
  // are 0 past the end) leaves every sum unchanged, so every cell can run
  // `per` terms.
  weight.assign(static_cast<size_t>(kBitmapSize * per), F64x2{});
  for (int j = 0; j < kBitmapSize; ++j) {
    const int from = start[static_cast<size_t>(j)];
    first[static_cast<size_t>(j)] = cellIndex[static_cast<size_t>(from)];
    for (int e = 0; e < start[static_cast<size_t>(j) + 1] - from; ++e)
      weight[static_cast<size_t>(j * per + e)] =
          F64x2{} + cellWeight[static_cast<size_t>(from + e)];
  }
}

void CCharImage::ColumnPass(const double* rowPass, const ResampleTable& t, int threshold,
                            int* bitmap) {
  const int* first = t.first.data();
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return ColumnPassAvx512(rowPass, first, t.weight.data(), t.per, t.s, threshold, bitmap);
    case KernelLevel::kAvx2:
      return ColumnPassAvx2(rowPass, first, t.weight.data(), t.per, t.s, threshold, bitmap);
    case KernelLevel::kBaseline:
      break;
  }
  ColumnPassBaseline(rowPass, first, t.weight.data(), t.per, t.s, threshold, bitmap);
}

int CCharImage::BuildBitmap(int threshold) {
  if (!m_hasImage || m_rows <= 0 || m_cols <= 0) return -1;
  const int height = m_rows;
  const int width = m_cols;
  const ResampleTable& rowTable = Table(width, m_rowTable);
  const ResampleTable& colTable = Table(height, m_colTable);
  // Room for `per` rows and columns of padding terms after the last.
  const size_t rowPassSize = static_cast<size_t>(height + colTable.per) * kBitmapSize;
  if (m_rowPass.size() < rowPassSize) m_rowPass.resize(rowPassSize);
  // Two rows (eight at AVX-512) of doubles and the padding terms after.
  const bool eightRows = CurrentKernelLevel() == KernelLevel::kAvx512;
  m_lines.assign(static_cast<size_t>(width + rowTable.per) * (eightRows ? 4 : 1), F64x2{});

  // Row pass: each source row to 32 integral means, kept as doubles.  The
  // usual term counts get their own unrolled loops.
  {
    const ResampleTable& t = rowTable;
    if (eightRows) {
      constexpr decltype(&RowPass8<0>) kPasses[] = {RowPass8<0>, RowPass8<1>, RowPass8<2>,
                                                    RowPass8<3>, RowPass8<4>, RowPass8<5>};
      const auto pass = t.per < 6 ? kPasses[t.per] : RowPass8<0>;
      pass(m_pixels.data(), height, width, t.first.data(), t.weight.data(), t.per, t.s,
           reinterpret_cast<double*>(m_lines.data()), m_rowPass.data());
    } else {
      constexpr decltype(&RowPass<0>) kPasses[] = {RowPass<0>, RowPass<1>, RowPass<2>,
                                                   RowPass<3>, RowPass<4>, RowPass<5>};
      const auto pass = t.per < 6 ? kPasses[t.per] : RowPass<0>;
      pass(m_pixels.data(), height, width, t.first.data(), t.weight.data(), t.per, t.s,
           m_lines.data(), m_rowPass.data());
    }
  }

  std::fill(m_rowPass.begin() + static_cast<ptrdiff_t>(height) * kBitmapSize,
            m_rowPass.begin() + static_cast<ptrdiff_t>(rowPassSize), 0.0);

  ColumnPass(m_rowPass.data(), colTable, threshold, m_bitmap.data());

  m_bitmapReady = true;
  m_separated = true;
  m_featuresReady = false;
  return 0;
}

int CCharImage::BuildBitmap() {
  return BuildBitmap(kSeparationThreshold);
}

int CCharImage::SetBitmap(std::span<const int, kBitmapCells> bitmap) {
  for (const int v : bitmap)
    if (v != 0 && v != 1) return -1;
  std::copy(bitmap.begin(), bitmap.end(), m_bitmap.begin());
  m_bitmapReady = true;
  m_separated = true;
  m_featuresReady = false;
  return 0;
}

int CCharImage::GetBitmap(std::span<int, kBitmapCells> bitmap) const {
  if (!IsBitmapValid()) return -1;
  std::copy(m_bitmap.begin(), m_bitmap.end(), bitmap.begin());
  return 0;
}

std::span<const int, kBitmapCells> CCharImage::FilterMap(int t) const {
  return t == 1 ? m_filterMap1 : t == 2 ? m_filterMap2 : m_filterMap3;
}

int CCharImage::ExtractFeatures() {
  if (!IsBitmapValid()) {
    if (!m_hasImage) return -1;
    if (BuildBitmap() != 0) return -1;
  }
  FilterResponses raw;
  FilterBitmap(m_bitmap, raw);
  StretchResponse(raw, 0, m_filterMap1);
  StretchResponse(raw, 1, m_filterMap2);
  StretchResponse(raw, 2, m_filterMap3);
  PoolMaps(m_filterMap1, m_filterMap2, m_filterMap3, m_features1, m_features2, m_features3);
  m_featuresReady = true;
  return 0;
}

int CCharImage::GetFeatures(std::span<double> features) const {
  if (!AreFeaturesValid() || features.size() < static_cast<size_t>(m_featureCount)) return -1;
  auto out =
      std::copy(m_features1.begin(), m_features1.begin() + m_featureCount1, features.begin());
  out = std::copy(m_features2.begin(), m_features2.begin() + m_featureCount2, out);
  std::copy(m_features3.begin(), m_features3.begin() + m_featureCount3, out);
  return 0;
}

}  // namespace lumiro
