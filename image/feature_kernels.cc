// feature_kernels.cc - filtering, stretching and pooling, at three vector
// widths.
//
// Filtering: the bitmap is binary and every response fits in 16 bits (the
// absolute kernel sums are below 2^15), so the correlation is a sum of table
// rows.  For a bitmap row y and kernel row k, the contribution of eight
// bitmap columns 8c..8c+7 to the map row y + 8 - k depends only on those
// eight bits; it spans 24 map columns 8c-8..8c+15 and is looked up in a
// table made once from the kernels.  Kernel rows k and 16 - k are equal, so
// the table holds the nine rows |k - 8| = 0..8.  Integer sums do not depend
// on their order (nor on wrapping partial sums), so the maps equal the
// direct correlation exactly at every width.  The baseline and AVX2 add
// eight map columns to a vector; AVX-512 keeps a whole map row of 32
// columns in one register per byte position and kernel, adds each byte's
// table row in one instruction and moves the four byte positions' sums
// into place once per map row.
//
// Stretching multiplies by 255 / range instead of dividing; StretchCells
// shows why every cell still rounds as the division would.
#include "image/feature_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/kernel_level.h"

// The helpers below are always inlined into each level's function, so the
// baseline ABI for passing wide vectors never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"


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
using I16x32 = int16_t __attribute__((vector_size(64)));
using I64x8 = int64_t __attribute__((vector_size(64)));

constexpr int kDistinctRows = 9;  // |k - 8| = 0..8

// The contribution of one byte value (bit b = column 8c + b) through kernel
// row `row` to map columns 8c - 8 + u, u = 0..23: ink in column 8c + b
// reaches map column 8c - 8 + u through kernel column b - u + 16 when that
// lies in 0..15.
void ByteLanes(const int* row, int value, int16_t lanes[24]) {
  std::fill(lanes, lanes + 24, int16_t{0});
  for (int b = 0; b < 8; ++b) {
    if (!((value >> b) & 1)) continue;
    for (int u = b + 1; u <= b + 16; ++u) lanes[u] = static_cast<int16_t>(lanes[u] + row[b - u + 16]);
  }
}

const int* KernelRow(int t, int d) {
  return &KernelTables().k[static_cast<size_t>(t)][static_cast<size_t>((kCentre - d) * kKernelSize)];
}

// The tables hold every byte value's entry.  A value of two bits or more is
// the sum of its lowest bit's entry and the entry of the rest (a smaller
// value): integer sums, the very values of adding its bits one by one
// (ByteLanes), in a few vector additions each.

// A byte's contribution as three 8-lane vectors.
struct alignas(16) ByteResponse {
  I16x8 v[3];
};

struct ByteTables {
  // [|k - 8|][byte value][kernel]: the three kernels of one byte side by side.
  ByteResponse r[kDistinctRows][256][3];
  ByteTables() {
    for (int t = 0; t < 3; ++t) {
      for (int d = 0; d < kDistinctRows; ++d) {
        for (int value = 0; value < 256; ++value) {
          ByteResponse& e = r[d][value][t];
          if (value & (value - 1)) {  // two bits or more, as above
            for (int q = 0; q < 3; ++q)
              e.v[q] = r[d][value & (value - 1)][t].v[q] + r[d][value & -value][t].v[q];
            continue;
          }
          int16_t lanes[24];
          ByteLanes(KernelRow(t, d), value, lanes);
          for (int q = 0; q < 3; ++q)
            for (int lane = 0; lane < 8; ++lane) e.v[q][lane] = lanes[q * 8 + lane];
        }
      }
    }
  }
};

const ByteTables& FilterTables() {
  static const ByteTables tables;
  return tables;
}

// A byte's contribution as one 32-lane vector: lanes 0..23, then zeros.
struct WideResponse {
  I16x32 v;
};

struct WideTables {
  // [|k - 8|][byte value][kernel], as ByteTables.
  WideResponse r[kDistinctRows][256][3];
  WideTables() {
    std::memset(r, 0, sizeof r);
    for (int t = 0; t < 3; ++t)
      for (int d = 0; d < kDistinctRows; ++d)
        for (int value = 1; value < 256; ++value) {
          WideResponse& e = r[d][value][t];
          if (value & (value - 1)) {  // two bits or more, as above
            e.v = r[d][value & (value - 1)][t].v + r[d][value & -value][t].v;
            continue;
          }
          int16_t lanes[24];
          ByteLanes(KernelRow(t, d), value, lanes);
          for (int u = 0; u < 24; ++u) e.v[u] = lanes[u];
        }
  }
};

const WideTables& WideFilterTables() {
  static const WideTables* const tables = new WideTables;  // 442 KB, never freed
  return *tables;
}

// A bitmap prepared for the table lookups of one table kind: per bitmap
// row, the offsets of its four bytes' entries (columns 8c..8c+7, bit b =
// column 8c+b) in bytes, so that lookups need no multiply, and whether it
// has ink at all; per kernel row k, the start of the table of |k - 8|
// (kernel rows k and 16 - k share it).
struct Lookups {
  ptrdiff_t offset[kBitmapSize][4];
  bool ink[kBitmapSize];
  const char* rowBase[kKernelSize];
};

template <typename Tables>
[[gnu::always_inline]] inline void PrepareLookups(const int* bitmap, const Tables& tables,
                                                  Lookups& at) {
  constexpr size_t kEntry = sizeof(tables.r[0][0]);  // the three kernels of one byte value
  for (int y = 0; y < kBitmapSize; ++y) {
    const int* row = bitmap + y * kBitmapSize;
    unsigned any = 0;
    for (int c = 0; c < 4; ++c) {
      unsigned value = 0;
      for (int b = 0; b < 8; ++b) value |= static_cast<unsigned>(row[8 * c + b]) << b;
      at.offset[y][c] = static_cast<ptrdiff_t>(value * kEntry);
      any |= value;
    }
    at.ink[y] = any != 0;
  }
  for (int k = 0; k < kKernelSize; ++k)
    at.rowBase[k] = reinterpret_cast<const char*>(&tables.r[std::abs(k - kCentre)][0][0]);
}

// Calls add(c, entry) for every byte c with ink of every bitmap row y = i -
// 8 + k (in 0..31) that reaches map row i through kernel row k, `entry`
// being the byte's table entry for that kernel row.  Blank bytes add
// nothing; characters have many, in runs that the branch predictor follows.
template <typename Entry, typename Add>
[[gnu::always_inline]] inline void ForEachByte(const Lookups& at, int i, Add&& add) {
  const int first = std::max(0, kCentre - i);
  const int last = std::min(kKernelSize - 1, kBitmapSize - 1 + kCentre - i);
  for (int k = first; k <= last; ++k) {
    const int y = i - kCentre + k;
    if (!at.ink[y]) continue;
    const char* rowTables = at.rowBase[k];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      if (at.offset[y][c] == 0) continue;
      add(c, reinterpret_cast<const Entry*>(rowTables + at.offset[y][c]));
    }
  }
}

// The baseline's correlation, eight map columns to a vector.
[[gnu::always_inline]] inline void FilterNarrow(const int* bitmap, FilterResponses& out) {
  Lookups at;
  PrepareLookups(bitmap, FilterTables(), at);

  for (int i = 0; i < kBitmapSize; ++i) {
    // acc[t][q]: map t, columns 8q..8q+7 of map row i.
    I16x8 acc[3][4] = {};
    ForEachByte<ByteResponse>(at, i, [&](int c, const ByteResponse* r) __attribute__((always_inline)) {
#pragma GCC unroll 3
      for (int t = 0; t < 3; ++t) {
        // Vector 0 of byte 0 and vector 2 of byte 3 fall outside the map.
        if (c > 0) acc[t][c - 1] += r[t].v[0];
        acc[t][c] += r[t].v[1];
        if (c < 3) acc[t][c + 1] += r[t].v[2];
      }
    });
    for (int t = 0; t < 3; ++t)
      std::memcpy(out.maps[static_cast<size_t>(t)].data() + i * kBitmapSize, acc[t], sizeof acc[t]);
  }

  for (size_t t = 0; t < 3; ++t) {
    I16x8 lowest = I16x8{} + INT16_MAX;
    I16x8 highest = I16x8{} + INT16_MIN;
    for (int v = 0; v < kBitmapCells; v += 8) {
      I16x8 cells;
      std::memcpy(&cells, out.maps[t].data() + v, sizeof cells);
      lowest = cells < lowest ? cells : lowest;
      highest = cells > highest ? cells : highest;
    }
    out.lo[t] = INT16_MAX;
    out.hi[t] = INT16_MIN;
    for (int lane = 0; lane < 8; ++lane) {
      out.lo[t] = std::min<int>(out.lo[t], lowest[lane]);
      out.hi[t] = std::max<int>(out.hi[t], highest[lane]);
    }
  }
}

void FilterBaseline(const int* bitmap, FilterResponses& out) {
  FilterNarrow(bitmap, out);
}

__attribute__((target("avx2"))) void FilterAvx2(const int* bitmap, FilterResponses& out) {
  FilterNarrow(bitmap, out);
}

// A whole map row per register: acc[c][t] sums the table rows of byte
// position c for map t, lane u standing for map column 8c - 8 + u.
__attribute__((target("avx512f,avx512bw"))) void FilterAvx512(const int* bitmap,
                                                               FilterResponses& out) {
  Lookups at;
  PrepareLookups(bitmap, WideFilterTables(), at);
  I16x32 lowest[3], highest[3];
  for (int t = 0; t < 3; ++t) {
    lowest[t] = I16x32{} + INT16_MAX;
    highest[t] = I16x32{} + INT16_MIN;
  }
  for (int i = 0; i < kBitmapSize; ++i) {
    I16x32 acc[4][3] = {};
    ForEachByte<WideResponse>(at, i, [&](int c, const WideResponse* r) __attribute__((always_inline)) {
#pragma GCC unroll 3
      for (int t = 0; t < 3; ++t) acc[c][t] += r[t].v;
    });
    for (int t = 0; t < 3; ++t) {
      // Byte 0's lanes 8.. are map columns 0..; byte 1's are in place;
      // bytes 2 and 3 move up by 8 and 16 columns (2 and 4 quadwords).
      const I64x8 z{};
      const I64x8 b0 = __builtin_shufflevector(I64x8(acc[0][t]), z, 2, 3, 4, 5, 6, 7, 8, 9);
      const I64x8 b2 = __builtin_shufflevector(I64x8(acc[2][t]), z, 8, 9, 0, 1, 2, 3, 4, 5);
      const I64x8 b3 = __builtin_shufflevector(I64x8(acc[3][t]), z, 8, 9, 10, 11, 0, 1, 2, 3);
      const I16x32 m = I16x32(b0) + acc[1][t] + I16x32(b2) + I16x32(b3);
      std::memcpy(out.maps[static_cast<size_t>(t)].data() + i * kBitmapSize, &m, sizeof m);
      lowest[t] = m < lowest[t] ? m : lowest[t];
      highest[t] = m > highest[t] ? m : highest[t];
    }
  }
  for (size_t t = 0; t < 3; ++t) {
    out.lo[t] = INT16_MAX;
    out.hi[t] = INT16_MIN;
    for (int lane = 0; lane < 32; ++lane) {
      out.lo[t] = std::min<int>(out.lo[t], lowest[t][lane]);
      out.hi[t] = std::max<int>(out.hi[t], highest[t][lane]);
    }
  }
}

// Ranges up to which the stretch may multiply by 255 / range instead of
// dividing (the responses of the kernels stay below 2^15).
constexpr int64_t kFastStretchRange = int64_t{1} << 20;

// StretchMap with the bounds already known.
template <typename T>
[[gnu::always_inline]] inline void StretchCells(const T* raw, int lo, int hi, int* out) {
  if (hi == lo) {
    std::fill(out, out + kBitmapCells, 0);
    return;
  }
  const int64_t width = static_cast<int64_t>(hi) - lo;
  const double range = static_cast<double>(width);
  if (width > kFastStretchRange) {
    for (size_t c = 0; c < kBitmapCells; ++c)
      out[c] = RoundHalfUp(static_cast<double>(static_cast<int64_t>(raw[c]) - lo) / range * 255.0);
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

void StretchBaseline(const int16_t* raw, int lo, int hi, int* out) {
  StretchCells(raw, lo, hi, out);
}
__attribute__((target("avx2"))) void StretchAvx2(const int16_t* raw, int lo, int hi, int* out) {
  StretchCells(raw, lo, hi, out);
}
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void StretchAvx512(
    const int16_t* raw, int lo, int hi, int* out) {
  StretchCells(raw, lo, hi, out);
}

// Sums of the cells of each block x block square of a 32 x 32 map, blocks
// row-major.
template <int kBlock>
[[gnu::always_inline]] inline void BlockSums(const int* map, int* sums) {
  constexpr int kBlocks = kBitmapSize / kBlock;
  for (int p = 0; p < kBlocks; ++p) {
    // Down the block's rows, then neighbours added pairwise until each
    // block is one value.
    I32x4 column[kBitmapSize / 4] = {};
    for (int r = 0; r < kBlock; ++r) {
      const int* row = map + (p * kBlock + r) * kBitmapSize;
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
    std::memcpy(sums + p * kBlocks, column, sizeof(int) * kBlocks);
  }
}

// Each term v / 4.0, v / 16.0 or v / 64.0 and every partial sum of them is
// exact in double (multiples of 1/64 below 2^14), so the block mean is the
// integral block sum over the cell count, in any order.
[[gnu::always_inline]] inline void PoolAll(const int* map1, const int* map2, const int* map3,
                                           double* f1, double* f2, double* f3) {
  int sum1[256], sum2[64], sum3[16];
  BlockSums<2>(map1, sum1);
  BlockSums<4>(map2, sum2);
  BlockSums<8>(map3, sum3);
  for (size_t f = 0; f < 256; ++f) f1[f] = sum1[f] / 4.0 / 255.0;
  for (size_t f = 0; f < 64; ++f) f2[f] = sum2[f] / 16.0 / 255.0;
  for (size_t f = 0; f < 16; ++f) f3[f] = sum3[f] / 64.0 / 255.0;
}

void PoolBaseline(const int* m1, const int* m2, const int* m3, double* f1, double* f2,
                  double* f3) {
  PoolAll(m1, m2, m3, f1, f2, f3);
}
__attribute__((target("avx2"))) void PoolAvx2(const int* m1, const int* m2, const int* m3,
                                              double* f1, double* f2, double* f3) {
  PoolAll(m1, m2, m3, f1, f2, f3);
}
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void PoolAvx512(
    const int* m1, const int* m2, const int* m3, double* f1, double* f2, double* f3) {
  PoolAll(m1, m2, m3, f1, f2, f3);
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
  StretchCells(raw.data(), lo, hi, out.data());
}

void FilterBitmap(std::span<const int, kBitmapCells> bitmap, FilterResponses& out) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return FilterAvx512(bitmap.data(), out);
    case KernelLevel::kAvx2:
      return FilterAvx2(bitmap.data(), out);
    case KernelLevel::kBaseline:
      break;
  }
  FilterBaseline(bitmap.data(), out);
}

void StretchResponse(const FilterResponses& responses, int t, std::span<int, kBitmapCells> out) {
  const size_t m = static_cast<size_t>(t);
  const int16_t* raw = responses.maps[m].data();
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return StretchAvx512(raw, responses.lo[m], responses.hi[m], out.data());
    case KernelLevel::kAvx2:
      return StretchAvx2(raw, responses.lo[m], responses.hi[m], out.data());
    case KernelLevel::kBaseline:
      break;
  }
  StretchBaseline(raw, responses.lo[m], responses.hi[m], out.data());
}

void PoolMaps(std::span<const int, kBitmapCells> map1, std::span<const int, kBitmapCells> map2,
              std::span<const int, kBitmapCells> map3, std::span<double, 256> features1,
              std::span<double, 64> features2, std::span<double, 16> features3) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return PoolAvx512(map1.data(), map2.data(), map3.data(), features1.data(), features2.data(),
                        features3.data());
    case KernelLevel::kAvx2:
      return PoolAvx2(map1.data(), map2.data(), map3.data(), features1.data(), features2.data(),
                      features3.data());
    case KernelLevel::kBaseline:
      break;
  }
  PoolBaseline(map1.data(), map2.data(), map3.data(), features1.data(), features2.data(),
               features3.data());
}

}  // namespace lumiro
