// char_image.cc - the character image: area resampling to a 32 x 32 bitmap,
// Mexican-hat filtering, stretching and block pooling.
//
// Resampling visits, for each output cell, the source pixels its interval
// [a, b) covers, weighting each by the covered length, in double precision;
// the positions and weights depend only on the source size, so they are
// tabled once per size and replayed in the same order with the same values,
// two source rows (then two output columns) to a vector.
//
// Filtering: the bitmap is binary and every response fits in 16 bits (the
// absolute kernel sums are below 2^15), so the correlation is a sum of table
// rows.  For a bitmap row y and kernel row k, the contribution of eight
// bitmap columns 8c..8c+7 to the map row y + 8 - k depends only on those
// eight bits; it spans 24 map columns 8c-8..8c+15 and is looked up in a
// table made once from the kernels.  Kernel rows k and 16 - k are equal, so
// the table holds the nine rows |k - 8| = 0..8.  Integer sums do not depend
// on their order, so the maps equal the direct correlation exactly.
//
// Stretching multiplies by 255 / range instead of dividing; StretchCells
// shows why every cell still rounds as the division would.
#include "image/char_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>


namespace lumiro {
namespace {

constexpr int kSigma[3] = {2, 4, 8};
constexpr int kKernelCells = kKernelSize * kKernelSize;
constexpr int kCentre = 8;

struct Kernels {
  std::array<std::array<int, kKernelCells>, 3> k{};
  Kernels() {
    for (int t = 0; t < 3; ++t) {
      const double sigma2 = static_cast<double>(kSigma[t]) * kSigma[t];
      for (int r = 0; r < kKernelSize; ++r) {
        for (int c = 0; c < kKernelSize; ++c) {
          const double d2 =
              static_cast<double>((r - kCentre) * (r - kCentre) + (c - kCentre) * (c - kCentre));
          const double v = 50.0 * (1.0 - d2 / sigma2) * std::exp(-d2 / (2.0 * sigma2));
          k[static_cast<size_t>(t)][static_cast<size_t>(r * kKernelSize + c)] =
              static_cast<int>(v);  // truncation toward zero
        }
      }
    }
  }
};

const Kernels& KernelTables() {
  static const Kernels kernels;
  return kernels;
}

// Vectors of 16 bytes: the compiler keeps each in one SIMD register where
// the machine has them (SSE2 on x86-64) and splits them elsewhere.
using I16x8 = int16_t __attribute__((vector_size(16)));
using I32x4 = int32_t __attribute__((vector_size(16)));
using I32x2 = int32_t __attribute__((vector_size(8)));
using I64x2 = int64_t __attribute__((vector_size(16)));
using F64x2 = double __attribute__((vector_size(16)));  // as CCharImage::F64x2

// Contribution of one byte of a bitmap row (columns 8c..8c+7) through one
// kernel row to map columns 8c-8+u, u = 0..23, as three 8-lane vectors.
struct alignas(16) ByteResponse {
  I16x8 v[3];
};

constexpr int kDistinctRows = 9;  // |k - 8| = 0..8

// Ranges up to which StretchMap may multiply by 255 / range instead of
// dividing (the responses of the kernels stay below 2^15).
constexpr int64_t kFastStretchRange = int64_t{1} << 20;

struct ByteTables {
  // [|k - 8|][byte value][kernel]: the three kernels of one byte side by side.
  ByteResponse r[kDistinctRows][256][3];
  ByteTables() {
    const Kernels& kernels = KernelTables();
    for (int t = 0; t < 3; ++t) {
      for (int d = 0; d < kDistinctRows; ++d) {
        const int* row =
            &kernels.k[static_cast<size_t>(t)][static_cast<size_t>((kCentre - d) * kKernelSize)];
        for (int value = 0; value < 256; ++value) {
          int16_t lanes[24] = {};
          // Ink in column 8c + b reaches map column 8c - 8 + u through
          // kernel column b - u + 16 when that lies in 0..15.
          for (int b = 0; b < 8; ++b) {
            if (!((value >> b) & 1)) continue;
            for (int u = b + 1; u <= b + 16; ++u)
              lanes[u] = static_cast<int16_t>(lanes[u] + row[b - u + 16]);
          }
          for (int q = 0; q < 3; ++q)
            for (int lane = 0; lane < 8; ++lane) r[d][value][t].v[q][lane] = lanes[q * 8 + lane];
        }
      }
    }
  }
};

const ByteTables& FilterTables() {
  static const ByteTables tables;
  return tables;
}

F64x2 LoadF64x2(const double* p) {
  F64x2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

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

// StretchMap with the bounds already known.
template <typename T>
void StretchCells(const T* raw, int lo, int hi, std::span<int, kBitmapCells> out) {
  if (hi == lo) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const int64_t width = static_cast<int64_t>(hi) - lo;
  const double range = static_cast<double>(width);
  if (width > kFastStretchRange) {
    for (size_t c = 0; c < kBitmapCells; ++c)
      out[c] = CCharImage::RoundHalfUp(static_cast<double>(static_cast<int64_t>(raw[c]) - lo) /
                                       range * 255.0);
    return;
  }
  // Without the division.  x = 255 n / range has denominator range, so
  // x + 1/2 is an integer (an exact half) or at least 1 / (2 range) >= 2^-21
  // away from one; the division's result lies within 1e-13 of x, so
  // RoundHalfUp gives floor(x + 1/2) off the halves, and on them too, as
  // (n / range) * 255 then reproduces m - 1/2 exactly for each of the 255
  // possible halves (n / range is then (2m - 1) / 510).  Scaling by
  // 255 / range * (1 + 2^-36) keeps the error below 4e-9 off the halves and
  // lifts every half (x >= 1/2) by more than 7e-12 above its integer, so
  // truncating n * scale + 1/2 gives floor(x + 1/2) for every cell.
  const double scale = 255.0 / range * (1.0 + 0x1p-36);
  for (size_t c = 0; c < kBitmapCells; ++c)
    out[c] = static_cast<int>(static_cast<double>(static_cast<int>(raw[c]) - lo) * scale + 0.5);
}

// Sums of the cells of each block x block square of a 32 x 32 map, blocks
// row-major.
template <int kBlock>
void BlockSums(std::span<const int, kBitmapCells> map,
               std::span<int, (kBitmapSize / kBlock) * (kBitmapSize / kBlock)> sums) {
  constexpr int kBlocks = kBitmapSize / kBlock;
  for (int p = 0; p < kBlocks; ++p) {
    // Down the block's rows, then neighbours added pairwise until each
    // block is one value.
    I32x4 column[kBitmapSize / 4] = {};
    for (int r = 0; r < kBlock; ++r) {
      const int* row = map.data() + (p * kBlock + r) * kBitmapSize;
      for (int v = 0; v < kBitmapSize / 4; ++v) {
        I32x4 cells;
        std::memcpy(&cells, row + 4 * v, sizeof cells);
        column[v] += cells;
      }
    }
    int width = kBitmapSize / 4;  // vectors of partial sums
    for (int span = 1; span < kBlock; span *= 2) {
      for (int v = 0; v < width / 2; ++v)
        column[v] = __builtin_shufflevector(column[2 * v], column[2 * v + 1], 0, 2, 4, 6) +
                    __builtin_shufflevector(column[2 * v], column[2 * v + 1], 1, 3, 5, 7);
      width /= 2;
    }
    std::memcpy(sums.data() + p * kBlocks, column, sizeof(int) * kBlocks);
  }
}

}  // namespace

std::span<const int, kKernelSize * kKernelSize> MexicanHatKernel(int t) {
  return KernelTables().k[static_cast<size_t>(t - 1)];
}

void StretchMap(std::span<const int, kBitmapCells> raw, std::span<int, kBitmapCells> out) {
  // Both bounds start at [0][0].
  int lo = raw[0];
  int hi = raw[0];
  for (const int v : raw) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  StretchCells(raw.data(), lo, hi, out);
}

CCharImage::CCharImage() = default;

CCharImage::CCharImage(std::span<const int32_t> source, int rows, int cols, int stride)
    : CGreyImage(source, rows, cols, stride) {}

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

int CCharImage::BuildBitmap(int threshold) {
  if (!m_hasImage || m_rows <= 0 || m_cols <= 0) return -1;
  const int height = m_rows;
  const int width = m_cols;
  const ResampleTable& rowTable = Table(width, m_rowTable);
  const ResampleTable& colTable = Table(height, m_colTable);
  // Room for `per` rows and columns of padding terms after the last.
  const size_t rowPassSize = static_cast<size_t>(height + colTable.per) * kBitmapSize;
  if (m_rowPass.size() < rowPassSize) m_rowPass.resize(rowPassSize);
  m_lines.assign(static_cast<size_t>(width + rowTable.per), F64x2{});

  // Row pass: each source row to 32 integral means, kept as doubles.  The
  // usual term counts get their own unrolled loops.
  {
    const ResampleTable& t = rowTable;
    constexpr decltype(&RowPass<0>) kPasses[] = {RowPass<0>, RowPass<1>, RowPass<2>,
                                                 RowPass<3>, RowPass<4>, RowPass<5>};
    const auto pass = t.per < 6 ? kPasses[t.per] : RowPass<0>;
    pass(m_pixels.data(), height, width, t.first.data(), t.weight.data(), t.per, t.s,
         m_lines.data(), m_rowPass.data());
  }

  std::fill(m_rowPass.begin() + static_cast<ptrdiff_t>(height) * kBitmapSize,
            m_rowPass.begin() + static_cast<ptrdiff_t>(rowPassSize), 0.0);

  // Column pass: the same weights applied down the rows of the row pass,
  // two columns to a vector.  RoundHalfUp(x) <= threshold is x < threshold
  // + 1/2 for a threshold >= 0 and x <= threshold + 1/2 below 0 (halves go
  // up above 0 and down below), so the rounded value is never formed.
  {
    const ResampleTable& t = colTable;
    const F64x2 s = {t.s, t.s};
    const double limit = threshold + 0.5;
    const F64x2 lim = {limit, limit};
    const bool inclusive = threshold < 0;
    for (int i = 0; i < kBitmapSize; ++i) {
      // Every cell has at least one term; the first stands for 0.0 + term,
      // as in the row pass.
      auto term = [&](int e, int q) {
        const size_t entry = static_cast<size_t>(i * t.per + e);
        const double* in = m_rowPass.data() +
                           static_cast<size_t>(t.first[static_cast<size_t>(i)] + e) * kBitmapSize;
        return LoadF64x2(in + 2 * q) * t.weight[entry];
      };
      F64x2 acc[kBitmapSize / 2];
      for (int q = 0; q < kBitmapSize / 2; ++q) acc[q] = term(0, q);
      for (int e = 1; e < t.per; ++e)
        for (int q = 0; q < kBitmapSize / 2; ++q) acc[q] += term(e, q);
      int* out = m_bitmap.data() + i * kBitmapSize;
      for (int q = 0; q < kBitmapSize / 2; q += 2) {
        const F64x2 x0 = acc[q] / s;
        const F64x2 x1 = acc[q + 1] / s;
        const I64x2 ink0 = inclusive ? x0 <= lim : x0 < lim;
        const I64x2 ink1 = inclusive ? x1 <= lim : x1 < lim;
        // Masks are 0 or -1 in every half; the low halves make four ints.
        const I32x4 ink = -__builtin_shufflevector(reinterpret_cast<I32x4>(ink0),
                                                   reinterpret_cast<I32x4>(ink1), 0, 2, 4, 6);
        std::memcpy(out + 2 * q, &ink, sizeof ink);
      }
    }
  }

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

void CCharImage::Filter(RawMaps& raw, std::array<int, 3>& lo, std::array<int, 3>& hi) const {
  const ByteTables& tables = FilterTables();
  // Per bitmap row, the table offsets of its four bytes (columns 8c..8c+7,
  // bit b = column 8c+b), and whether it has ink at all.
  ptrdiff_t offset[kBitmapSize][4];  // in bytes, so that lookups need no multiply
  bool ink[kBitmapSize];
  for (int y = 0; y < kBitmapSize; ++y) {
    const int* row = m_bitmap.data() + y * kBitmapSize;
    unsigned any = 0;
    for (int c = 0; c < 4; ++c) {
      unsigned value = 0;
      for (int b = 0; b < 8; ++b) value |= static_cast<unsigned>(row[8 * c + b]) << b;
      offset[y][c] = static_cast<ptrdiff_t>(value * 3 * sizeof(ByteResponse));
      any |= value;
    }
    ink[y] = any != 0;
  }

  // Kernel rows k and 16 - k share the table of |k - 8|.
  const char* rowBase[kKernelSize];
  for (int k = 0; k < kKernelSize; ++k)
    rowBase[k] = reinterpret_cast<const char*>(&tables.r[std::abs(k - kCentre)][0][0]);

  for (int i = 0; i < kBitmapSize; ++i) {
    // acc[t][q]: map t, columns 8q..8q+7 of map row i.
    I16x8 acc[3][4] = {};
    // Bitmap row y = i - 8 + k must lie in 0..31.
    const int kFirst = std::max(0, kCentre - i);
    const int kLast = std::min(kKernelSize - 1, kBitmapSize - 1 + kCentre - i);
    for (int k = kFirst; k <= kLast; ++k) {
      const int y = i - kCentre + k;
      if (!ink[y]) continue;
      const char* rowTables = rowBase[k];
#pragma GCC unroll 4
      for (int c = 0; c < 4; ++c) {
        // Blank bytes add nothing; characters have many, in runs that the
        // branch predictor follows.
        if (offset[y][c] == 0) continue;
        const ByteResponse* r = reinterpret_cast<const ByteResponse*>(rowTables + offset[y][c]);
#pragma GCC unroll 3
        for (int t = 0; t < 3; ++t) {
          // Vector 0 of byte 0 and vector 2 of byte 3 fall outside the map.
          if (c > 0) acc[t][c - 1] += r[t].v[0];
          acc[t][c] += r[t].v[1];
          if (c < 3) acc[t][c + 1] += r[t].v[2];
        }
      }
    }
    for (int t = 0; t < 3; ++t)
      std::memcpy(raw[static_cast<size_t>(t)].data() + i * kBitmapSize, acc[t], sizeof acc[t]);
  }

  for (size_t t = 0; t < 3; ++t) {
    I16x8 lowest = I16x8{} + INT16_MAX;
    I16x8 highest = I16x8{} + INT16_MIN;
    for (int v = 0; v < kBitmapCells; v += 8) {
      I16x8 cells;
      std::memcpy(&cells, raw[t].data() + v, sizeof cells);
      lowest = cells < lowest ? cells : lowest;
      highest = cells > highest ? cells : highest;
    }
    lo[t] = INT16_MAX;
    hi[t] = INT16_MIN;
    for (int lane = 0; lane < 8; ++lane) {
      lo[t] = std::min<int>(lo[t], lowest[lane]);
      hi[t] = std::max<int>(hi[t], highest[lane]);
    }
  }
}

void CCharImage::Pool() {
  // Each term v / 4.0, v / 16.0 or v / 64.0 and every partial sum of them is
  // exact in double (multiples of 1/64 below 2^14), so the block mean is the
  // integral block sum over the cell count, in any order.
  std::array<int, kFeatureCount1> sum1;
  std::array<int, kFeatureCount2> sum2;
  std::array<int, kFeatureCount3> sum3;
  BlockSums<2>(m_filterMap1, sum1);
  BlockSums<4>(m_filterMap2, sum2);
  BlockSums<8>(m_filterMap3, sum3);
  for (size_t f = 0; f < kFeatureCount1; ++f) m_features1[f] = sum1[f] / 4.0 / 255.0;
  for (size_t f = 0; f < kFeatureCount2; ++f) m_features2[f] = sum2[f] / 16.0 / 255.0;
  for (size_t f = 0; f < kFeatureCount3; ++f) m_features3[f] = sum3[f] / 64.0 / 255.0;
}

int CCharImage::ExtractFeatures() {
  if (!IsBitmapValid()) {
    if (!m_hasImage) return -1;
    if (BuildBitmap() != 0) return -1;
  }
  RawMaps raw;
  std::array<int, 3> lo, hi;
  Filter(raw, lo, hi);
  StretchCells(raw[0].data(), lo[0], hi[0], m_filterMap1);
  StretchCells(raw[1].data(), lo[1], hi[1], m_filterMap2);
  StretchCells(raw[2].data(), lo[2], hi[2], m_filterMap3);
  Pool();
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
