// char_image.h - the character image: one character's grey levels, its
// 32 x 32 ink bitmap made by two-pass area resampling, three Mexican-hat
// filter maps and the 336 block-pooled features the network reads.
//
// Bitmap: the whole pixel matrix is resampled to 32 x 32 by area averaging,
// first along rows (H x 32), then along columns, each pass rounded half up
// to integers; a cell whose mean is at most the threshold is ink (1).
// Features: the bitmap is correlated with three 16 x 16 integer kernels
// (sigma 2, 4, 8) centred on [8][8], cells outside the bitmap counting as 0;
// each response is stretched to 0..255 and averaged over 2 x 2, 4 x 4 and
// 8 x 8 blocks, then divided by 255: 256 + 64 + 16 = 336 values in [0, 1].
#ifndef LUMIRO_IMAGE_CHAR_IMAGE_H
#define LUMIRO_IMAGE_CHAR_IMAGE_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/feature_kernels.h"
#include "image/grey_image.h"

namespace lumiro {

// Number of features of a character: 256 + 64 + 16.
inline constexpr int kFeatureCount = 336;

class CCharImage : public CGreyImage {
 public:
  static constexpr int kFeatureCount1 = 256;  // 16 x 16 blocks of 2 x 2 cells, map 1
  static constexpr int kFeatureCount2 = 64;   // 8 x 8 blocks of 4 x 4 cells, map 2
  static constexpr int kFeatureCount3 = 16;   // 4 x 4 blocks of 8 x 8 cells, map 3

  // An empty image with no bitmap and no features.
  CCharImage();
  // Pixels copied as CGreyImage's constructor does (no range check); no
  // bitmap and no features yet.
  CCharImage(std::span<const int32_t> source, int rows, int cols, int stride = 0);

  // Stores rows x cols grey levels of bytes whose rows start `stride` bytes
  // apart, as SetImage stores levels it accepts (bytes are always levels
  // 0..255): the bitmap and features become stale.
  void SetBytes(const uint8_t* source, int rows, int cols, int stride);

  // Resamples the pixels to the 32 x 32 bitmap; a cell is 1 when its mean
  // grey level, rounded half up after each pass, is <= threshold.  Makes
  // the bitmap valid and the features stale.  Returns 0, or -1 with nothing
  // changed when there is no image or it has no rows or no columns.
  // Grey levels outside 0..255 (the constructor does not check them) are
  // averaged alike; requires their magnitude below 2^30.
  int BuildBitmap(int threshold);
  // The same with kSeparationThreshold.
  int BuildBitmap();

  // Stores a ready-made row-major bitmap.  Returns -1 and changes nothing
  // when any value is neither 0 nor 1; otherwise makes the bitmap valid and
  // the features stale and returns 0.  Needs no pixels.
  int SetBitmap(std::span<const int, kBitmapCells> bitmap);
  // Copies the bitmap out row-major; -1 with nothing written when the
  // bitmap is not valid (none yet, or new pixels stored since).
  int GetBitmap(std::span<int, kBitmapCells> bitmap) const;

  // Number of features, 336.
  int GetFeatureCount() const { return m_featureCount; }
  // Filters, stretches and pools the bitmap into the features.  Without a
  // valid bitmap, first builds one with kSeparationThreshold when there are
  // pixels.  Returns 0, or -1 with nothing changed when there is neither a
  // valid bitmap nor pixels to build one from.
  int ExtractFeatures();
  // Writes the 336 features: map 1's 16 x 16 blocks row-major, then map 2's
  // 8 x 8, then map 3's 4 x 4.  Returns 0, or -1 with nothing written when
  // the features are not valid or `features` holds fewer than 336 values.
  int GetFeatures(std::span<double> features) const;

  // t + trunc(2 (x - t)) with t = trunc(x): nearest integer, halves away
  // from zero.  Requires |x| < 2^31.
  static int RoundHalfUp(double x) { return lumiro::RoundHalfUp(x); }

  bool IsBitmapValid() const { return m_bitmapReady && m_separated; }
  bool AreFeaturesValid() const { return m_featuresReady && m_separated; }
  // Filter map t (1..3) as left by the last ExtractFeatures (stretched to
  // 0..255), row-major; undefined before the first one.
  std::span<const int, kBitmapCells> FilterMap(int t) const;

 private:
  // Two doubles that the compiler keeps in one SIMD register.
  using F64x2 = double __attribute__((vector_size(16)));

  // Source positions and weights of the 32 output cells of one resampling
  // pass over n source pixels, in the order the area loop visits them; each
  // cell padded to `per` terms with weight 0.
  struct ResampleTable {
    int n = -1;
    double s = 0.0;
    int per = 0;
    std::array<int, kBitmapSize> first{};  // source position of each cell's first term
    std::vector<F64x2>
        weight;  // cell j, term e (position first[j] + e) at j * per + e, in both lanes
    void Build(int count);
  };

  std::array<int, kBitmapCells> m_bitmap{};
  std::array<int, kBitmapCells> m_filterMap1{};
  std::array<int, kBitmapCells> m_filterMap2{};
  std::array<int, kBitmapCells> m_filterMap3{};
  int m_featureCount1 = kFeatureCount1;
  int m_featureCount2 = kFeatureCount2;
  int m_featureCount3 = kFeatureCount3;
  int m_featureCount = kFeatureCount1 + kFeatureCount2 + kFeatureCount3;
  static_assert(kFeatureCount1 + kFeatureCount2 + kFeatureCount3 == kFeatureCount);
  std::array<double, kFeatureCount1> m_features1{};
  std::array<double, kFeatureCount2> m_features2{};
  std::array<double, kFeatureCount3> m_features3{};
  bool m_bitmapReady = false;
  bool m_featuresReady = false;

  // The column pass of BuildBitmap: the bitmap from the row pass's rows.
  static void ColumnPass(const double* rowPass, const ResampleTable& t, int threshold,
                         int* bitmap);

  // The table for n source pixels: from the cache for the sides characters
  // have (up to kCachedTableSize), else built into `scratch` (kept while n
  // stays the same).
  static constexpr int kCachedTableSize = 128;
  const ResampleTable& Table(int n, ResampleTable& scratch);

  // Reused between characters: the tables are built once per size, the
  // H x 32 row-pass result and the row buffer grow to the largest character
  // seen.
  std::vector<ResampleTable> m_tableCache;  // entry n for n source pixels
  ResampleTable m_rowTable;                 // scratch for wider images
  ResampleTable m_colTable;                 // scratch for taller images
  std::vector<double> m_rowPass;
  std::vector<F64x2> m_lines;  // two source rows as doubles, one per lane
};

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_CHAR_IMAGE_H
