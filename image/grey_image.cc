// grey_image.cc - the grey image and the page image's component accessors.
#include "image/grey_image.h"

#include <algorithm>
#include <utility>

namespace lumiro {
namespace {

// Packs the rows together, dropping any gap between them. For 3 rows of 4 columns at stride 10,
// the rows are read from offsets 0, 10 and 20, so the source needs 24 values, and they land at 0,
// 4 and 8.
std::vector<int32_t> CopyMatrix(std::span<const int32_t> source, int rows, int cols, int stride) {
  if (stride == 0) stride = cols;
  std::vector<int32_t> pixels(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    const auto from = source.subspan(static_cast<size_t>(r) * static_cast<size_t>(stride),
                                     static_cast<size_t>(cols));
    std::copy(from.begin(), from.end(), pixels.begin() + static_cast<ptrdiff_t>(r) * cols);
  }
  return pixels;
}

}  // namespace

CGreyImage::CGreyImage(std::span<const int32_t> source, int rows, int cols, int stride)
    : m_rows(rows),
      m_cols(cols),
      m_pixels(CopyMatrix(source, rows, cols, stride)),
      m_hasImage(true),
      m_separated(false) {}

// The vector's size is not checked against rows x cols, so the caller must pass a matching one:
// Pixel() computes its index from m_cols alone.
CGreyImage::CGreyImage(std::vector<int32_t>&& pixels, int rows, int cols)
    : m_rows(rows), m_cols(cols), m_pixels(std::move(pixels)), m_hasImage(true) {}

int CGreyImage::SetImage(std::span<const int32_t> source, int rows, int cols, int stride) {
  if (stride == 0) stride = cols;
  // A full pass of checks before the first write, so a bad value in the last row still leaves the
  // old matrix whole.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int32_t v = source[static_cast<size_t>(r) * static_cast<size_t>(stride) + static_cast<size_t>(c)];
      if (v < 0 || v > 255) return -1;
    }
  }
  // Reuses the existing storage when it is large enough: the character
  // stage stores one character after another into the same image.
  const size_t size = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  m_pixels.resize(size);
  for (int r = 0; r < rows; ++r) {
    const int32_t* from = source.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
    std::copy(from, from + cols, m_pixels.begin() + static_cast<ptrdiff_t>(r) * cols);
  }
  m_rows = rows;
  m_cols = cols;
  m_hasImage = true;
  // The boxes and count of the previous matrix stay stored; this flag is what makes
  // GetComponentSize and CopyComponent refuse them until the next separation.
  m_separated = false;
  return 0;
}

int CPageImage::GetComponentSize(int k, int& height, int& width) const {
  // Must come before Box(k), which indexes entry k - 1 without a bounds check.
  if (!m_separated || k < 1 || k > m_componentCount) return -1;
  const ComponentBox& box = Box(k);
  // Box edges are inclusive, hence the + 1: top 5 and bottom 9 make 5 rows.
  height = box.bottom - box.top + 1;
  width = box.right - box.left + 1;
  return 0;
}

int CPageImage::CopyComponent(int k, std::span<int32_t> dest, int destStride) const {
  if (!m_separated || k < 1 || k > m_componentCount) return -1;
  const ComponentBox& box = Box(k);
  const int height = box.bottom - box.top + 1;
  const int width = box.right - box.left + 1;
  for (int i = 0; i < height; ++i) {
    // With 10 columns, top 2 and left 3, row i = 1 of the box starts at 3 * 10 + 3 = 33.
    const int32_t* from = m_pixels.data() + static_cast<size_t>(box.top + i) * static_cast<size_t>(m_cols) +
                          static_cast<size_t>(box.left);
    // Copies the whole rectangle, including ink of other components that reach into it.
    std::copy(from, from + width, dest.begin() + static_cast<ptrdiff_t>(i) * destStride);
  }
  return 0;
}

int CPageImage::SeparateCharacters() {
  return SeparateCharacters(kSeparationThreshold);
}

// Stores the boxes and the marks only when the whole page has been labelled,
// so a separation that fails leaves the page as it was.
int CPageImage::SeparateCharacters(int threshold) {
  if (!m_hasImage) return -1;
  Separation separation = SeparatePage(m_pixels, m_rows, m_cols, threshold);
  // Recorded before the check, so LastSeparationStatus() can also report a failure.
  m_lastStatus = separation.status;
  if (separation.status != SeparationStatus::kOk) return -1;
  m_componentCount = separation.Count();
  // Copied while separation is still intact; the move below would leave nothing reliable to read.
  m_boxes = separation.boxes;
  m_separation = std::move(separation);
  m_separated = true;
  return m_componentCount;
}

}  // namespace lumiro
