// feature_kernels.h - the arithmetic of the character's features: the
// three Mexican-hat correlations of the 32 x 32 bitmap, their stretch to
// 0..255 and the block pooling (char_image.h describes the features).
//
// Each kernel is built for the x86-64 baseline (SSE2), for AVX2 and for
// AVX-512, and platform/kernel_level.h picks one at run time.  The
// correlations are integer sums, exact in any order; the stretch and the
// pooling apply the same double-precision operations to every cell at
// every width (no fused multiply-add): every level gives the same bits.
#ifndef LUMIRO_IMAGE_FEATURE_KERNELS_H
#define LUMIRO_IMAGE_FEATURE_KERNELS_H

#include <array>
#include <cstdint>
#include <span>

namespace lumiro {

// Side of the bitmap and of the filter maps, and their number of cells.
inline constexpr int kBitmapSize = 32;
inline constexpr int kBitmapCells = kBitmapSize * kBitmapSize;
// Side of the filter kernels; their centre is [8][8].
inline constexpr int kKernelSize = 16;

// Kernel t (1, 2 or 3; sigma 2, 4 or 8), row-major 16 x 16:
// K[k][l] = trunc(50 (1 - d2 / sigma^2) exp(-d2 / (2 sigma^2))),
// d2 = (k - 8)^2 + (l - 8)^2.  Computed once on first use.
// Requires 1 <= t <= 3.
std::span<const int, kKernelSize * kKernelSize> MexicanHatKernel(int t);

// t + trunc(2 (x - t)) with t = trunc(x): nearest integer, halves away
// from zero.  Requires |x| < 2^31.
inline int RoundHalfUp(double x) {
  const int t = static_cast<int>(x);
  return t + static_cast<int>(2.0 * (x - static_cast<double>(t)));
}

// Stretches a filter response to 0..255: with min and max over `raw`, out
// cell c becomes RoundHalfUp((raw[c] - min) / (max - min) * 255) in double
// precision; a flat map becomes all 0.  Requires raw and out not to overlap.
void StretchMap(std::span<const int, kBitmapCells> raw, std::span<int, kBitmapCells> out);

// The three correlations of a bitmap with the kernels, unstretched (they
// fit in 16 bits), with the least and greatest value of each.
struct FilterResponses {
  std::array<std::array<int16_t, kBitmapCells>, 3> maps;
  std::array<int, 3> lo;
  std::array<int, 3> hi;
};

// Correlates a row-major bitmap of 0 and 1 with the three kernels centred on
// [8][8], cells outside the bitmap counting as 0.
void FilterBitmap(std::span<const int, kBitmapCells> bitmap, FilterResponses& out);

// Stretches filter response t (0..2) of `responses` to 0..255 as StretchMap
// does, with the bounds FilterBitmap found.
void StretchResponse(const FilterResponses& responses, int t, std::span<int, kBitmapCells> out);

// The block means of three stretched maps divided by 255: 2 x 2 blocks of
// map1 (256 values), 4 x 4 of map2 (64) and 8 x 8 of map3 (16), each
// row-major.
void PoolMaps(std::span<const int, kBitmapCells> map1, std::span<const int, kBitmapCells> map2,
              std::span<const int, kBitmapCells> map3, std::span<double, 256> features1,
              std::span<double, 64> features2, std::span<double, 16> features3);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_FEATURE_KERNELS_H
