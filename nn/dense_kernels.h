// dense_kernels.h - the vectorised loops of the perceptron's forward pass and
// backpropagation.
//
// Every unit's sum is accumulated in double precision in a fixed order (the
// sending units in index order, starting from 0.0, any bias added last), so
// the results are bit for bit those of the plain nested loops.  Speed comes
// only from computing several independent units at once: the loops run
// across receiving units, four or eight doubles to a vector, in tiles of up
// to 192 units kept in registers.  Each kernel is built for the x86-64
// baseline, for AVX2 and for AVX-512 (chosen at run time,
// platform/kernel_level.h); none uses fused multiply-add, so all give the
// same bits.
#ifndef LUMIRO_NN_DENSE_KERNELS_H
#define LUMIRO_NN_DENSE_KERNELS_H

#include <cstddef>
#include <span>

#include "platform/kernel_level.h"

namespace lumiro {

// Weighted sums of a layer whose weights are stored [sender][receiver]:
//   sums[u] = ((0.0 + x[0] * w[0][u]) + x[1] * w[1][u] + ...) + bias[u]
// with w row-major, x.size() rows whose starts lie `stride` values apart.
// Requires sums.size() <= stride, w.size() >= (x.size() - 1) * stride +
// sums.size() and bias.size() == sums.size().  Fastest when w is 64-byte
// aligned and stride a multiple of 8 (padded_matrix.h).
void DenseSums(std::span<const double> x, std::span<const double> w, size_t stride,
               std::span<const double> bias, std::span<double> sums);

// DenseSums for `count` input vectors of m values each, x + b * xs, into
// sums + b * ss (bias.size() receivers each): every sum bit-identical to
// DenseSums', with each weight loaded once for several inputs.
void DenseSumsBatch(const double* x, size_t xs, size_t count, size_t m, std::span<const double> w,
                    size_t stride, std::span<const double> bias, double* sums, size_t ss);

// Dot products of the rows of a row-major matrix with one vector:
//   out[r] = (0.0 + d[0] * w[r][0]) + d[1] * w[r][1] + ...
// with w holding out.size() rows whose starts lie `stride` values apart.
// Requires d.size() <= stride and w.size() >= (out.size() - 1) * stride +
// d.size().
void RowDots(std::span<const double> w, size_t stride, std::span<const double> d,
             std::span<double> out);

// row[u] = row[u] + scale * d[u] for every u.  Requires row.size() == d.size().
void AddScaled(std::span<double> row, double scale, std::span<const double> d);

}  // namespace lumiro

#endif  // LUMIRO_NN_DENSE_KERNELS_H
