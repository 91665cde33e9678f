// grey_image.h - the integer grey image, the component box and the page image.
//
// An image is a matrix of signed 32-bit grey levels, 0 black to 255 white,
// indexed [row][column] from the top-left corner and stored row-major in one
// block the image owns.  A page image adds the boxes of its connected ink
// components, which separation (separation.cc) fills; components are
// numbered from 1.
#ifndef LUMIRO_IMAGE_GREY_IMAGE_H
#define LUMIRO_IMAGE_GREY_IMAGE_H

#include <cstdint>
#include <span>
#include <vector>

#include "image/component_box.h"
#include "image/separation.h"

namespace lumiro {

// The largest page Lumiro takes in, in pixels: 2^26, a square of 8192 x 8192
// (an A4 page scanned at 800 dpi).  The bitmap import and the text image
// reader both refuse larger pages, so every imported page can be read back.
// A run of the largest page takes about 140 MB from the bitmap in memory and
// about 460 MB through the text image file.
inline constexpr int64_t kMaxPagePixels = int64_t{1} << 26;

// The ink threshold of the page separation: grey level 0 is ink, anything
// lighter is background.  Imported pages hold only 0 and 255.
inline constexpr int kSeparationThreshold = 0;

class CGreyImage {
 public:
  // An empty image: no rows, no columns, no matrix.
  CGreyImage() = default;
  // Copies rows x cols values from a row-major source whose rows lie `stride`
  // values apart (stride 0 means cols).  Values are not range-checked.
  // Requires source to hold at least (rows - 1) * stride + cols values.
  CGreyImage(std::span<const int32_t> source, int rows, int cols, int stride = 0);
  // Takes a row-major rows x cols matrix without copying it.
  CGreyImage(std::vector<int32_t>&& pixels, int rows, int cols);

  // Stores a new matrix.  Checks every value first, row by row and left to
  // right: at the first value outside 0..255 returns -1 and changes nothing.
  // Otherwise replaces the matrix, sets m_hasImage, clears m_separated and
  // returns 0.  Same source layout as the constructor.
  int SetImage(std::span<const int32_t> source, int rows, int cols, int stride = 0);

  int Rows() const { return m_rows; }
  int Cols() const { return m_cols; }
  bool HasImage() const { return m_hasImage; }
  bool IsSeparated() const { return m_separated; }
  // Pixel (r, c); requires 0 <= r < Rows(), 0 <= c < Cols().
  int32_t Pixel(int r, int c) const {
    return m_pixels[static_cast<size_t>(r) * static_cast<size_t>(m_cols) + static_cast<size_t>(c)];
  }
  // The whole matrix, row-major.
  std::span<const int32_t> Pixels() const { return m_pixels; }

 protected:
  int32_t m_rows = 0;
  int32_t m_cols = 0;
  std::vector<int32_t> m_pixels;  // row-major, m_rows x m_cols
  bool m_hasImage = false;
  bool m_separated = false;  // derived data belongs to the current pixels
  std::vector<ComponentBox> m_boxes;  // component k in entry k - 1
};

class CPageImage : public CGreyImage {
 public:
  CPageImage() = default;
  CPageImage(std::span<const int32_t> source, int rows, int cols, int stride = 0)
      : CGreyImage(source, rows, cols, stride) {}
  CPageImage(std::vector<int32_t>&& pixels, int rows, int cols)
      : CGreyImage(std::move(pixels), rows, cols) {}

  // Separates the page into components with kSeparationThreshold (or the
  // given threshold), stores the boxes and the separation and returns the
  // number of components, or -1 when the page holds no image or separation
  // failed (LastSeparationStatus() says why; the page keeps its earlier
  // boxes and separation).
  int SeparateCharacters();
  int SeparateCharacters(int threshold);
  // The last complete separation: boxes and space and line-break marks.
  const Separation& GetSeparation() const { return m_separation; }
  SeparationStatus LastSeparationStatus() const { return m_lastStatus; }

  // Height (rows) and width (columns) of box k.  -1, outputs untouched, when
  // the page is not separated or k is outside 1..ComponentCount().
  int GetComponentSize(int k, int& height, int& width) const;
  // Copies box k's grey levels into dest[i * destStride + j] for i < height,
  // j < width.  Same failures as GetComponentSize, dest untouched.  Requires
  // dest to hold (height - 1) * destStride + width values.
  int CopyComponent(int k, std::span<int32_t> dest, int destStride) const;

  int ComponentCount() const { return m_componentCount; }
  // Box of component k; requires a separated page and 1 <= k <= ComponentCount().
  const ComponentBox& Box(int k) const { return m_boxes[static_cast<size_t>(k - 1)]; }

 protected:
  int32_t m_componentCount = 0;

 private:
  Separation m_separation;
  SeparationStatus m_lastStatus = SeparationStatus::kOk;
};

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_GREY_IMAGE_H
