// padded_matrix.h - a row-major matrix of doubles whose rows start on 64-byte
// boundaries, so that the vector loops of dense_kernels.h load whole aligned
// vectors, never ones split across cache lines.
//
// Each row holds `cols` values followed by zero padding up to a multiple of
// eight doubles (the row stride); the block itself is 64-byte aligned.  The
// padding stays 0.0: only the first `cols` values of a row are ever handed
// out.  CFlatMatrixView presents the logical values as one row-major sequence
// of rows * cols elements, element k being (k / cols, k % cols), the way a
// plain rows x cols array would.
#ifndef LUMIRO_NN_PADDED_MATRIX_H
#define LUMIRO_NN_PADDED_MATRIX_H

#include <cstddef>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace lumiro {

// Allocates on 64-byte boundaries (a cache line).
template <typename T>
struct AlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U>&) {}  // NOLINT: allocator rebinding

  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  template <typename U>
  bool operator==(const AlignedAllocator<U>&) const {
    return true;
  }
};

using AlignedVector = std::vector<double, AlignedAllocator<double>>;

// The row stride for `cols` values: cols rounded up to a multiple of 8 (an
// AVX-512 vector, a cache line).
constexpr size_t PaddedWidth(size_t cols) {
  return (cols + 7) / 8 * 8;
}

// The logical values of a padded matrix as one row-major sequence.  T is
// double or const double.
template <typename T>
class CFlatMatrixView {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    Iterator() = default;
    Iterator(T* row, size_t col, size_t cols, size_t stride)
        : m_row(row), m_col(col), m_cols(cols), m_stride(stride) {}
    T& operator*() const { return m_row[m_col]; }
    T* operator->() const { return m_row + m_col; }
    Iterator& operator++() {
      if (++m_col == m_cols) {
        m_col = 0;
        m_row += m_stride;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const {
      return m_row == other.m_row && m_col == other.m_col;
    }

   private:
    T* m_row = nullptr;
    size_t m_col = 0;
    size_t m_cols = 0;
    size_t m_stride = 0;
  };

  CFlatMatrixView(T* data, size_t rows, size_t cols, size_t stride)
      : m_data(data), m_rows(rows), m_cols(cols), m_stride(stride) {}

  size_t size() const { return m_rows * m_cols; }
  bool empty() const { return size() == 0; }
  // Element k of the row-major sequence; requires k < size().
  T& operator[](size_t k) const { return m_data[k / m_cols * m_stride + k % m_cols]; }
  Iterator begin() const { return Iterator(m_data, 0, m_cols, m_stride); }
  Iterator end() const {
    return m_cols == 0 ? begin() : Iterator(m_data + m_rows * m_stride, 0, m_cols, m_stride);
  }

 private:
  T* m_data;
  size_t m_rows;
  size_t m_cols;
  size_t m_stride;
};

class CPaddedMatrix {
 public:
  // rows x cols zeros.
  CPaddedMatrix(size_t rows, size_t cols)
      : m_rows(rows), m_cols(cols), m_stride(PaddedWidth(cols)), m_values(rows * m_stride, 0.0) {}

  size_t Rows() const { return m_rows; }
  size_t Cols() const { return m_cols; }
  size_t Stride() const { return m_stride; }

  // Row r's values (without padding); requires r < Rows().
  std::span<double> Row(size_t r) { return {m_values.data() + r * m_stride, m_cols}; }
  std::span<const double> Row(size_t r) const { return {m_values.data() + r * m_stride, m_cols}; }
  // Value (r, c); requires r < Rows(), c < Cols().
  double& At(size_t r, size_t c) { return m_values[r * m_stride + c]; }
  double At(size_t r, size_t c) const { return m_values[r * m_stride + c]; }
  // The whole block, Rows() x Stride(), padding included.
  std::span<const double> Padded() const { return m_values; }

  CFlatMatrixView<double> Flat() { return {m_values.data(), m_rows, m_cols, m_stride}; }
  CFlatMatrixView<const double> Flat() const { return {m_values.data(), m_rows, m_cols, m_stride}; }

 private:
  size_t m_rows;
  size_t m_cols;
  size_t m_stride;
  AlignedVector m_values;
};

}  // namespace lumiro

#endif  // LUMIRO_NN_PADDED_MATRIX_H
