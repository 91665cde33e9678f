// dense_kernels.cc - register-tiled, order-preserving layer loops.
//
// A tile holds the running sums of up to 12 vectors of 4 receiving units
// (24 vectors of 8 with AVX-512) in registers.  The loop over the sending units is the outer one, so every sum
// still grows in sender order and only independent units share a vector.
// The layer is cut into tiles of nearly equal width; the last tile lies flush
// with the end of the layer, and where it overlaps units already done it
// recomputes exactly the same values.  With rows padded to a multiple of eight
// doubles (padded_matrix.h) every tile starts on an aligned vector and no
// load splits a cache line.  Multiplication and addition stay
// separate instructions (no FMA), which is what makes the vector code
// bit-identical to the scalar loops.  The weight rows a tile will need a few
// senders ahead are prefetched, since they lie a whole matrix row apart.
//
// Each kernel is compiled three times, for the x86-64 baseline, for AVX2 and
// for AVX-512, and platform/kernel_level.h picks one at run time; all compute
// the same bits.
#include "nn/dense_kernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The vector helpers below are always inlined into each target's function,
// so the baseline ABI for passing 32- and 64-byte vectors never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumiro {
namespace {

// Four doubles (SSE2 as two registers, AVX2 as one) and eight (AVX-512).
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

template <typename V>
constexpr size_t kLanesOf = sizeof(V) / sizeof(double);
constexpr size_t kPrefetchRows = 6;

template <typename V>
[[gnu::always_inline]] inline V Load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
[[gnu::always_inline]] inline void Store(double* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline V Broadcast(double x) {
  return V{} + x;
}

// Receivers laid out contiguously: weight (k, u) at w[k * n + u].
template <typename V>
struct ContiguousReceivers {
  using Vec = V;
  const double* w;
  size_t n;
  [[gnu::always_inline]] V Get(size_t k, size_t u) const { return Load<V>(w + k * n + u); }
  [[gnu::always_inline]] double GetOne(size_t k, size_t u) const { return w[k * n + u]; }
  template <int kVecs>
  [[gnu::always_inline]] void Prefetch(size_t k, size_t u) const {
    const char* p = reinterpret_cast<const char*>(w + k * n + u);
    for (size_t b = 0; b < kVecs * sizeof(V); b += 64) __builtin_prefetch(p + b);
    __builtin_prefetch(p + kVecs * sizeof(V) - 1);  // a tile may end in one more line
  }
};

// Receivers strided: weight (k, u) at w[u * stride + k].
template <typename V>
struct StridedReceivers {
  using Vec = V;
  const double* w;
  size_t stride;
  [[gnu::always_inline]] V Get(size_t k, size_t u) const {
    const double* p = w + u * stride + k;
    V v;
    for (size_t lane = 0; lane < kLanesOf<V>; ++lane) v[lane] = p[lane * stride];
    return v;
  }
  [[gnu::always_inline]] double GetOne(size_t k, size_t u) const { return w[u * stride + k]; }
  template <int kVecs>
  [[gnu::always_inline]] void Prefetch(size_t, size_t) const {}
};

// Sums of the receivers u0 .. u0 + 4 * kVecs - 1 over senders 0 .. m - 1.
template <int kVecs, typename Weights>
[[gnu::always_inline]] inline void SumTile(const double* x, size_t m, const Weights& weights,
                                           const double* bias, double* sums, size_t u0) {
  using V = typename Weights::Vec;
  constexpr size_t kLanes = kLanesOf<V>;
  V acc[kVecs];
  for (int j = 0; j < kVecs; ++j) acc[j] = Broadcast<V>(0.0);
  for (size_t k = 0; k < m; ++k) {
    if (k + kPrefetchRows < m) weights.template Prefetch<kVecs>(k + kPrefetchRows, u0);
    const V xk = Broadcast<V>(x[k]);
    for (int j = 0; j < kVecs; ++j) acc[j] += xk * weights.Get(k, u0 + kLanes * j);
  }
  for (int j = 0; j < kVecs; ++j) {
    if (bias != nullptr) acc[j] += Load<V>(bias + u0 + kLanes * j);
    Store(sums + u0 + kLanes * j, acc[j]);
  }
}

// A tile of `vecs` vectors, 1 <= vecs <= kMaxVecs.
template <int kMaxVecs, typename Weights>
[[gnu::always_inline]] inline void SumTileOf(size_t vecs, const double* x, size_t m,
                                             const Weights& weights, const double* bias,
                                             double* sums, size_t u0) {
  if constexpr (kMaxVecs > 1) {
    if (vecs < kMaxVecs) {
      SumTileOf<kMaxVecs - 1>(vecs, x, m, weights, bias, sums, u0);
      return;
    }
  }
  SumTile<kMaxVecs>(x, m, weights, bias, sums, u0);
}

// All n receivers.  Layers narrower than one vector are summed one unit at a
// time.
template <int kMaxVecs, typename Weights>
[[gnu::always_inline]] inline void SumAll(const double* x, size_t m, const Weights& weights,
                                          const double* bias, double* sums, size_t n) {
  constexpr size_t kLanes = kLanesOf<typename Weights::Vec>;
  if (n < kLanes) {
    for (size_t r = 0; r < n; ++r) {
      double sum = 0.0;
      for (size_t k = 0; k < m; ++k) sum += x[k] * weights.GetOne(k, r);
      if (bias != nullptr) sum += bias[r];
      sums[r] = sum;
    }
    return;
  }
  const size_t vecs = (n + kLanes - 1) / kLanes;
  const size_t tiles = (vecs + kMaxVecs - 1) / kMaxVecs;
  size_t done = 0;  // vectors placed so far
  for (size_t t = 0; t < tiles; ++t) {
    const size_t width = (vecs - done) / (tiles - t);  // balanced; the wider ones last
    if (width * kLanes > n) {
      // A single tile wider than the layer: whole vectors, then one vector
      // flush with the end.
      SumTileOf<kMaxVecs>(width - 1, x, m, weights, bias, sums, 0);
      SumTile<1>(x, m, weights, bias, sums, n - kLanes);
      return;
    }
    const size_t u0 = std::min(done * kLanes, n - width * kLanes);
    SumTileOf<kMaxVecs>(width, x, m, weights, bias, sums, u0);
    done += width;
  }
}

// Sums of the receivers u0 .. u0 + 4 * kVecs - 1 for kBatch input vectors
// at once (x + b * xs, into sums + b * ss): every weight vector is loaded
// once for all of them, and each sum grows exactly as in SumTile.
template <int kVecs, int kBatch, typename V>
[[gnu::always_inline]] inline void SumTileBatch(const double* x, size_t xs, size_t m,
                                                const ContiguousReceivers<V>& weights,
                                                const double* bias, double* sums, size_t ss,
                                                size_t u0) {
  constexpr size_t kLanes = kLanesOf<V>;
  V acc[kBatch][kVecs];
  for (int b = 0; b < kBatch; ++b)
    for (int j = 0; j < kVecs; ++j) acc[b][j] = Broadcast<V>(0.0);
  for (size_t k = 0; k < m; ++k) {
    if (k + kPrefetchRows < m) weights.template Prefetch<kVecs>(k + kPrefetchRows, u0);
    V w[kVecs];
    for (int j = 0; j < kVecs; ++j) w[j] = weights.Get(k, u0 + kLanes * j);
    for (int b = 0; b < kBatch; ++b) {
      const V xk = Broadcast<V>(x[b * xs + k]);
      for (int j = 0; j < kVecs; ++j) acc[b][j] += xk * w[j];
    }
  }
  for (int b = 0; b < kBatch; ++b) {
    for (int j = 0; j < kVecs; ++j) {
      if (bias != nullptr) acc[b][j] += Load<V>(bias + u0 + kLanes * j);
      Store(sums + b * ss + u0 + kLanes * j, acc[b][j]);
    }
  }
}

template <int kMaxVecs, int kBatch, typename V>
[[gnu::always_inline]] inline void SumTileBatchOf(size_t vecs, const double* x, size_t xs,
                                                  size_t m, const ContiguousReceivers<V>& weights,
                                                  const double* bias, double* sums, size_t ss,
                                                  size_t u0) {
  if constexpr (kMaxVecs > 1) {
    if (vecs < kMaxVecs) {
      SumTileBatchOf<kMaxVecs - 1, kBatch>(vecs, x, xs, m, weights, bias, sums, ss, u0);
      return;
    }
  }
  SumTileBatch<kMaxVecs, kBatch>(x, xs, m, weights, bias, sums, ss, u0);
}

// SumAll for kBatch input vectors at once, cut into the same kind of tiles.
template <int kMaxVecs, int kBatch, typename V>
[[gnu::always_inline]] inline void SumAllBatch(const double* x, size_t xs, size_t m,
                                               const ContiguousReceivers<V>& weights,
                                               const double* bias, double* sums, size_t ss,
                                               size_t n) {
  constexpr size_t kLanes = kLanesOf<V>;
  if (n < kLanes) {
    for (int b = 0; b < kBatch; ++b)
      SumAll<kMaxVecs>(x + b * xs, m, weights, bias, sums + b * ss, n);
    return;
  }
  const size_t vecs = (n + kLanes - 1) / kLanes;
  const size_t tiles = (vecs + kMaxVecs - 1) / kMaxVecs;
  size_t done = 0;
  for (size_t t = 0; t < tiles; ++t) {
    const size_t width = (vecs - done) / (tiles - t);
    if (width * kLanes > n) {
      SumTileBatchOf<kMaxVecs, kBatch>(width - 1, x, xs, m, weights, bias, sums, ss, 0);
      SumTileBatch<1, kBatch>(x, xs, m, weights, bias, sums, ss, n - kLanes);
      return;
    }
    const size_t u0 = std::min(done * kLanes, n - width * kLanes);
    SumTileBatchOf<kMaxVecs, kBatch>(width, x, xs, m, weights, bias, sums, ss, u0);
    done += width;
  }
}

template <typename V>
[[gnu::always_inline]] inline void AddScaledAll(double* out, double scale, const double* in,
                                                size_t n) {
  constexpr size_t kLanes = kLanesOf<V>;
  const V s = Broadcast<V>(scale);
  size_t u = 0;
  for (; u + kLanes <= n; u += kLanes) Store(out + u, Load<V>(out + u) + s * Load<V>(in + u));
  for (; u < n; ++u) out[u] = out[u] + scale * in[u];
}

// Tiles of at most 6 vectors of four for the baseline (16 SSE registers, two
// per vector) and 12 for AVX2 (16 AVX registers), 24 vectors of eight for
// AVX-512 (32 registers), leave registers for the broadcast input and a
// product; batches of four inputs take tiles of 1, 2 and 4 vectors (4, 8 and
// 16 running sums).
#define LUMIRO_NN_KERNELS(Suffix, Attributes, V, kMaxVecs, kBatch, kBatchVecs)                    \
  Attributes void DenseSumsBatch##Suffix(const double* x, size_t xs, size_t count, size_t m,      \
                                         std::span<const double> w, size_t stride,                \
                                         std::span<const double> bias, double* sums, size_t ss) { \
    const ContiguousReceivers<V> weights{w.data(), stride};                                       \
    size_t b = 0;                                                                                 \
    for (; b + kBatch <= count; b += kBatch)                                                      \
      SumAllBatch<kBatchVecs, kBatch>(x + b * xs, xs, m, weights, bias.data(), sums + b * ss, ss, \
                                 bias.size());                                                    \
    for (; b < count; ++b)                                                                        \
      SumAll<kMaxVecs>(x + b * xs, m, weights, bias.data(), sums + b * ss, bias.size());          \
  }                                                                                               \
  Attributes void DenseSums##Suffix(std::span<const double> x, std::span<const double> w,         \
                                    size_t stride, std::span<const double> bias,                  \
                                    std::span<double> sums) {                                     \
    SumAll<kMaxVecs>(x.data(), x.size(), ContiguousReceivers<V>{w.data(), stride}, bias.data(),   \
                     sums.data(), sums.size());                                                   \
  }                                                                                               \
  Attributes void RowDots##Suffix(std::span<const double> w, size_t stride,                       \
                                  std::span<const double> d, std::span<double> out) {             \
    SumAll<kMaxVecs>(d.data(), d.size(), StridedReceivers<V>{w.data(), stride}, nullptr,          \
                     out.data(), out.size());                                                     \
  }                                                                                               \
  Attributes void AddScaled##Suffix(std::span<double> row, double scale,                          \
                                    std::span<const double> d) {                                  \
    AddScaledAll<V>(row.data(), scale, d.data(), row.size());                                     \
  }

LUMIRO_NN_KERNELS(Baseline, , V4, 6, 4, 1)
LUMIRO_NN_KERNELS(Avx2, __attribute__((target("avx2"))), V4, 12, 4, 2)
LUMIRO_NN_KERNELS(Avx512, __attribute__((target("avx512f"))), V8, 24, 4, 4)

#undef LUMIRO_NN_KERNELS



}  // namespace

void DenseSums(std::span<const double> x, std::span<const double> w, size_t stride,
               std::span<const double> bias, std::span<double> sums) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return DenseSumsAvx512(x, w, stride, bias, sums);
    case KernelLevel::kAvx2:
      return DenseSumsAvx2(x, w, stride, bias, sums);
    case KernelLevel::kBaseline:
      break;
  }
  DenseSumsBaseline(x, w, stride, bias, sums);
}

void DenseSumsBatch(const double* x, size_t xs, size_t count, size_t m, std::span<const double> w,
                    size_t stride, std::span<const double> bias, double* sums, size_t ss) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return DenseSumsBatchAvx512(x, xs, count, m, w, stride, bias, sums, ss);
    case KernelLevel::kAvx2:
      return DenseSumsBatchAvx2(x, xs, count, m, w, stride, bias, sums, ss);
    case KernelLevel::kBaseline:
      break;
  }
  DenseSumsBatchBaseline(x, xs, count, m, w, stride, bias, sums, ss);
}

void RowDots(std::span<const double> w, size_t stride, std::span<const double> d,
             std::span<double> out) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return RowDotsAvx512(w, stride, d, out);
    case KernelLevel::kAvx2:
      return RowDotsAvx2(w, stride, d, out);
    case KernelLevel::kBaseline:
      break;
  }
  RowDotsBaseline(w, stride, d, out);
}

void AddScaled(std::span<double> row, double scale, std::span<const double> d) {
  switch (CurrentKernelLevel()) {
    case KernelLevel::kAvx512:
      return AddScaledAvx512(row, scale, d);
    case KernelLevel::kAvx2:
      return AddScaledAvx2(row, scale, d);
    case KernelLevel::kBaseline:
      break;
  }
  AddScaledBaseline(row, scale, d);
}

}  // namespace lumiro
