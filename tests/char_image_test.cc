// Tests of the character image: the area resampling to 32 x 32 with its
// two roundings and <= threshold, the validity of bitmap and features, the
// Mexican-hat kernels, the stretch and the pooling.  A direct, cell-by-cell
// version of both stages below is the reference the fast code must match
// exactly on random inputs.
#include "image/char_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>


namespace lumiro {
namespace {

using Bitmap = std::array<int, kBitmapCells>;

// ---- Reference: every step spelled out, one cell at a time. ----

int RefRound(double x) {
  const int t = static_cast<int>(x);
  const int u = static_cast<int>(2 * (x - t));
  return t + u;
}

// The mean of the source interval of output cell j along n source values.
template <typename Get>
double RefCell(int n, int j, Get get) {
  const double s = n / 32.0;
  const double a = j * s;
  const double b = j == 31 ? n : a + s;
  double acc = 0.0;
  double x = a;
  while (x < b) {
    const int k = static_cast<int>(std::floor(x));
    const double w = k + 1 < b ? (k + 1) - x : b - x;
    acc += get(k) * w;
    x = std::floor(x) + 1;
  }
  return acc / s;
}

Bitmap RefBitmap(const std::vector<int32_t>& px, int h, int w, int threshold) {
  std::vector<int> t(static_cast<size_t>(h) * 32);
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < 32; ++j)
      t[static_cast<size_t>(r * 32 + j)] =
          RefRound(RefCell(w, j, [&](int k) { return px[static_cast<size_t>(r * w + k)]; }));
  Bitmap out{};
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) {
      const int v =
          RefRound(RefCell(h, i, [&](int k) { return t[static_cast<size_t>(k * 32 + j)]; }));
      out[static_cast<size_t>(i * 32 + j)] = v <= threshold ? 1 : 0;
    }
  return out;
}

int RefKernel(int t, int k, int l) {
  const double sigma = t == 1 ? 2 : t == 2 ? 4 : 8;
  const double d2 = (k - 8) * (k - 8) + (l - 8) * (l - 8);
  return static_cast<int>(50 * (1 - d2 / (sigma * sigma)) * std::exp(-d2 / (2 * sigma * sigma)));
}

struct RefResult {
  std::array<Bitmap, 3> maps;  // stretched
  std::vector<double> features;
};

RefResult RefFeatures(const Bitmap& bm) {
  RefResult res;
  for (int t = 1; t <= 3; ++t) {
    Bitmap& m = res.maps[static_cast<size_t>(t - 1)];
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        int sum = 0;
        for (int k = 0; k < 16; ++k)
          for (int l = 0; l < 16; ++l) {
            const int y = i - 8 + k, x = j - 8 + l;
            if (y < 0 || y > 31 || x < 0 || x > 31) continue;
            sum += bm[static_cast<size_t>(y * 32 + x)] * RefKernel(t, k, l);
          }
        m[static_cast<size_t>(i * 32 + j)] = sum;
      }
    int mn = m[0], mx = m[0];
    for (int v : m) {
      if (v < mn) mn = v;
      if (v > mx) mx = v;
    }
    for (int& v : m) v = mx == mn ? 0 : RefRound(static_cast<double>(v - mn) / (mx - mn) * 255);
  }
  std::vector<double> f1(256, 0.0), f2(64, 0.0), f3(16, 0.0);
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      const size_t c = static_cast<size_t>(i * 32 + j);
      f1[static_cast<size_t>(16 * (i / 2) + j / 2)] += res.maps[0][c] / 4.0;
      f2[static_cast<size_t>(8 * (i / 4) + j / 4)] += res.maps[1][c] / 16.0;
      f3[static_cast<size_t>(4 * (i / 8) + j / 8)] += res.maps[2][c] / 64.0;
    }
  for (auto* f : {&f1, &f2, &f3})
    for (double v : *f) res.features.push_back(v / 255.0);
  return res;
}

// ---- Helpers ----

Bitmap BitmapOf(const CCharImage& img) {
  Bitmap bm;
  bm.fill(-7);
  EXPECT_EQ(img.GetBitmap(bm), 0);
  return bm;
}

Bitmap FromMap(std::span<const int, kBitmapCells> m) {
  Bitmap b;
  std::copy(m.begin(), m.end(), b.begin());
  return b;
}

std::vector<double> Features(const CCharImage& img) {
  std::vector<double> f(static_cast<size_t>(img.GetFeatureCount()), -1.0);
  EXPECT_EQ(img.GetFeatures(f), 0);
  return f;
}

// ---- Rounding ----

TEST(RoundHalfUpTest, HalvesGoAwayFromZero) {
  const struct {
    double x;
    int expected;
  } cases[] = {{0.0, 0},     {0.5, 1},      {0.4999, 0}, {2.5, 3},      {2.4999, 2}, {3.0, 3},
               {127.5, 128}, {254.99, 255}, {-2.5, -3},  {-2.4999, -2}, {-0.5, -1},  {-0.4, 0}};
  for (const auto& c : cases) EXPECT_EQ(CCharImage::RoundHalfUp(c.x), c.expected) << c.x;
}

// ---- Bitmap construction ----

TEST(BuildBitmapTest, IdentityAt32x32) {
  std::mt19937 rng(5);
  std::vector<int32_t> px(1024);
  for (auto& v : px) v = static_cast<int32_t>(rng() % 256);
  CCharImage img(px, 32, 32);
  ASSERT_EQ(img.BuildBitmap(128), 0);
  const Bitmap bm = BitmapOf(img);
  for (int c = 0; c < 1024; ++c)
    EXPECT_EQ(bm[static_cast<size_t>(c)], px[static_cast<size_t>(c)] <= 128 ? 1 : 0) << c;
}

// 64 x 64: each cell is the 2 x 2 mean, rounded after the row pass and again
// after the column pass; a single rounding would differ on these blocks.
TEST(BuildBitmapTest, TwoByTwoMeansRoundedTwice) {
  std::mt19937 rng(9);
  std::vector<int32_t> px(64 * 64);
  for (auto& v : px) v = static_cast<int32_t>(rng() % 8);  // small values: many halves
  // Block (0, 0) = {0, 1; 0, 0}: rows 0.5 -> 1 and 0; column 0.5 -> 1, not ink
  // at threshold 0, although the plain mean 0.25 would round to 0.
  px[0] = 0, px[1] = 1, px[64] = 0, px[65] = 0;
  CCharImage img(px, 64, 64);
  for (int threshold : {0, 1, 2, 3, 4}) {
    ASSERT_EQ(img.BuildBitmap(threshold), 0);
    const Bitmap bm = BitmapOf(img);
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        auto p = [&](int r, int c) {
          return px[static_cast<size_t>((2 * i + r) * 64 + 2 * j + c)];
        };
        const int top = RefRound((p(0, 0) + p(0, 1)) / 2.0);
        const int bottom = RefRound((p(1, 0) + p(1, 1)) / 2.0);
        const int v = RefRound((top + bottom) / 2.0);
        ASSERT_EQ(bm[static_cast<size_t>(i * 32 + j)], v <= threshold ? 1 : 0)
            << "threshold " << threshold << " cell " << i << "," << j;
      }
    if (threshold == 0) {
      EXPECT_EQ(bm[0], 0);
    }
  }
}

TEST(BuildBitmapTest, OnePixelFillsTheSquareAndThresholdIsInclusive) {
  const std::vector<int32_t> px = {100};
  CCharImage img(px, 1, 1);
  for (const auto& [threshold, expected] :
       {std::pair{100, 1}, std::pair{99, 0}, std::pair{255, 1}}) {
    ASSERT_EQ(img.BuildBitmap(threshold), 0);
    const Bitmap bm = BitmapOf(img);
    for (int v : bm) ASSERT_EQ(v, expected) << "threshold " << threshold;
  }
}

// One row 0, 255, 0: the row pass gives ten 0s, 85, ten 255s, 85, ten 0s
// (cells 10 and 21 straddle two pixels).  The column pass over one row keeps
// these values, so thresholds on either side of each one reveal them.
TEST(BuildBitmapTest, ZeroWhiteZeroRow) {
  std::array<int, 32> rowPass{};
  for (int j = 0; j < 32; ++j)
    rowPass[static_cast<size_t>(j)] = j < 10 ? 0 : j == 10 ? 85 : j < 21 ? 255 : j == 21 ? 85 : 0;
  const std::vector<int32_t> px = {0, 255, 0};
  CCharImage img(px, 1, 3);
  for (int threshold : {0, 84, 85, 254, 255}) {
    ASSERT_EQ(img.BuildBitmap(threshold), 0);
    const Bitmap bm = BitmapOf(img);
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j)
        ASSERT_EQ(bm[static_cast<size_t>(i * 32 + j)],
                  rowPass[static_cast<size_t>(j)] <= threshold ? 1 : 0)
            << "threshold " << threshold << " cell " << i << "," << j;
  }
}

struct ShapeCase {
  const char* name;
  int rows, cols;
  std::vector<int32_t> pixels;
  int threshold;
  // expected(i, j) of the bitmap
  int (*expected)(int i, int j);
};

class BitmapShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BitmapShapeTest, Cells) {
  const ShapeCase& c = GetParam();
  CCharImage img(c.pixels, c.rows, c.cols);
  ASSERT_EQ(img.BuildBitmap(c.threshold), 0);
  const Bitmap bm = BitmapOf(img);
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j)
      ASSERT_EQ(bm[static_cast<size_t>(i * 32 + j)], c.expected(i, j)) << i << "," << j;
}

std::vector<int32_t> TallStem() {
  // 40 rows by 5 columns, ink in column 0 only.
  std::vector<int32_t> px(40 * 5, 255);
  for (int r = 0; r < 40; ++r) px[static_cast<size_t>(r * 5)] = 0;
  return px;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BitmapShapeTest,
                         ::testing::Values(
                             // Each source pixel becomes one 16 x 16 block.
                             ShapeCase{"twoByTwoBlocks",
                                       2,
                                       2,
                                       {10, 200, 200, 10},
                                       100,
                                       [](int i, int j) { return (i < 16) == (j < 16) ? 1 : 0; }},
                             // Stretched to the full square: the stem covers every row and the
                             // first 6.4 columns (cell 6 has mean 153).
                             ShapeCase{"aspectNotPreserved", 40, 5, TallStem(), 128,
                                       [](int, int j) { return j < 6 ? 1 : 0; }},
                             ShapeCase{"allInkWide", 3, 100, std::vector<int32_t>(300, 0), 0,
                                       [](int, int) { return 1; }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Random images of every size from 1 to 128 in each direction against the
// reference loop: grey levels with random thresholds and 0/255 ink, stored
// one after another in the same image as the character stage does.
TEST(BuildBitmapTest, MatchesReferenceOnRandomImages) {
  std::mt19937 rng(2024);
  CCharImage img;
  for (int trial = 0; trial < 600; ++trial) {
    const int h = 1 + static_cast<int>(rng() % 128);
    const int w = 1 + static_cast<int>(rng() % 128);
    const bool binary = trial % 2 == 1;
    std::vector<int32_t> px(static_cast<size_t>(h * w));
    for (auto& v : px) v = binary ? (rng() % 3 == 0 ? 0 : 255) : static_cast<int32_t>(rng() % 256);
    const int threshold =
        binary ? static_cast<int>(rng() % 256) : 64 + static_cast<int>(rng() % 128);
    ASSERT_EQ(img.SetImage(px, h, w), 0);
    ASSERT_EQ(img.BuildBitmap(threshold), 0);
    ASSERT_EQ(BitmapOf(img), RefBitmap(px, h, w, threshold))
        << h << " x " << w << " threshold " << threshold;
  }
}

// Outside the driver's range: boxes up to 300 pixels, and through the
// unchecked constructor grey levels below 0 and above 255 with negative
// thresholds (halves round away from zero on both sides).
TEST(BuildBitmapTest, MatchesReferenceBeyondTheUsualRange) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 120; ++trial) {
    const bool large = trial % 2 == 0;
    const int h = 1 + static_cast<int>(rng() % (large ? 300 : 40));
    const int w = 1 + static_cast<int>(rng() % (large ? 300 : 40));
    std::vector<int32_t> px(static_cast<size_t>(h * w));
    for (auto& v : px)
      v = large ? static_cast<int32_t>(rng() % 256) : static_cast<int32_t>(rng() % 1201) - 600;
    CCharImage img(px, h, w);
    for (const int threshold : {-301, -3, 0, 2, 127, 128, 400}) {
      ASSERT_EQ(img.BuildBitmap(threshold), 0);
      ASSERT_EQ(BitmapOf(img), RefBitmap(px, h, w, threshold))
          << h << " x " << w << " threshold " << threshold;
    }
  }
}

TEST(BuildBitmapTest, DefaultThresholdIsTheSeparationThreshold) {
  std::vector<int32_t> px(48 * 20);
  std::mt19937 rng(3);
  for (auto& v : px) v = rng() % 2 ? 0 : static_cast<int32_t>(rng() % 40);
  CCharImage img(px, 48, 20);
  ASSERT_EQ(img.BuildBitmap(), 0);
  EXPECT_EQ(BitmapOf(img), RefBitmap(px, 48, 20, kSeparationThreshold));
}

// ---- Validity and states ----

Bitmap Checkerboard() {
  Bitmap b;
  for (int c = 0; c < 1024; ++c) b[static_cast<size_t>(c)] = ((c / 32) + c) % 2;
  return b;
}

TEST(CharImageStateTest, EmptyImageRefusesEverything) {
  CCharImage img;
  EXPECT_EQ(img.GetFeatureCount(), 336);
  Bitmap bm;
  bm.fill(-7);
  std::vector<double> f(336, -1.0);
  EXPECT_EQ(img.BuildBitmap(128), -1);
  EXPECT_EQ(img.BuildBitmap(), -1);
  EXPECT_EQ(img.GetBitmap(bm), -1);
  EXPECT_EQ(img.ExtractFeatures(), -1);
  EXPECT_EQ(img.GetFeatures(f), -1);
  for (int v : bm) ASSERT_EQ(v, -7);
  for (double v : f) ASSERT_EQ(v, -1.0);
}

TEST(CharImageStateTest, ImageWithoutAreaHasNoBitmap) {
  CCharImage img;
  ASSERT_EQ(img.SetImage({}, 0, 5), 0);
  EXPECT_EQ(img.BuildBitmap(128), -1);
  EXPECT_EQ(img.ExtractFeatures(), -1);
  EXPECT_FALSE(img.IsBitmapValid());
}

TEST(CharImageStateTest, SetBitmapValidatesEveryValueFirst) {
  CCharImage img;  // no pixels needed
  const Bitmap first = Checkerboard();
  ASSERT_EQ(img.SetBitmap(first), 0);
  ASSERT_EQ(img.ExtractFeatures(), 0);
  const std::vector<double> features = Features(img);
  for (const int bad : {2, -1}) {
    for (const int pos : {0, 517, 1023}) {
      Bitmap b{};  // all 0, valid
      b[static_cast<size_t>(pos)] = bad;
      EXPECT_EQ(img.SetBitmap(b), -1);
      EXPECT_EQ(BitmapOf(img), first);
      EXPECT_EQ(Features(img), features);  // flags untouched: still valid
    }
  }
  // A good one replaces the bitmap and makes the features stale.
  Bitmap ones;
  ones.fill(1);
  ASSERT_EQ(img.SetBitmap(ones), 0);
  EXPECT_EQ(BitmapOf(img), ones);
  std::vector<double> f(336, -1.0);
  EXPECT_EQ(img.GetFeatures(f), -1);
  EXPECT_EQ(f[0], -1.0);
}

TEST(CharImageStateTest, NewPixelsMakeBitmapAndFeaturesStale) {
  std::vector<int32_t> px(30 * 20, 255);
  for (int r = 5; r < 25; ++r) px[static_cast<size_t>(r * 20 + 7)] = 0;
  CCharImage img;
  ASSERT_EQ(img.SetImage(px, 30, 20), 0);
  Bitmap bm;
  bm.fill(-7);
  EXPECT_EQ(img.GetBitmap(bm), -1);  // pixels, no bitmap yet
  ASSERT_EQ(img.BuildBitmap(128), 0);
  std::vector<double> f(336, -1.0);
  EXPECT_EQ(img.GetFeatures(f), -1);  // bitmap, features not extracted yet
  ASSERT_EQ(img.ExtractFeatures(), 0);
  const Bitmap built = BitmapOf(img);
  const std::vector<double> features = Features(img);

  ASSERT_EQ(img.SetImage(px, 30, 20), 0);  // same pixels, still new ones
  EXPECT_EQ(img.GetBitmap(bm), -1);
  EXPECT_EQ(img.GetFeatures(f), -1);
  for (int v : bm) ASSERT_EQ(v, -7);
  for (double v : f) ASSERT_EQ(v, -1.0);

  ASSERT_EQ(img.BuildBitmap(128), 0);
  EXPECT_EQ(BitmapOf(img), built);
  EXPECT_EQ(img.GetFeatures(f), -1);  // a new bitmap needs new features
  ASSERT_EQ(img.ExtractFeatures(), 0);
  EXPECT_EQ(Features(img), features);

  // Too small an output array is refused, untouched.
  std::vector<double> small(335, -1.0);
  EXPECT_EQ(img.GetFeatures(small), -1);
  for (double v : small) ASSERT_EQ(v, -1.0);
}

// Bytes stored by SetBytes out of a wider page read as the same levels
// stored by SetImage: the same pixels, bitmap and features, and new bytes
// make bitmap and features stale.
TEST(CharImageStateTest, SetBytesStoresTheLevelsSetImageDoes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> level(0, 255);
  const int rows = 37, cols = 23, stride = 41;
  std::vector<uint8_t> page(static_cast<size_t>(rows * stride));
  for (uint8_t& b : page) b = static_cast<uint8_t>(level(rng));
  std::vector<int32_t> levels;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) levels.push_back(page[static_cast<size_t>(r * stride + c)]);
  CCharImage bytes, wide;
  ASSERT_EQ(wide.SetImage(levels, rows, cols), 0);
  ASSERT_EQ(wide.BuildBitmap(128), 0);
  ASSERT_EQ(wide.ExtractFeatures(), 0);
  ASSERT_EQ(bytes.SetImage(std::vector<int32_t>(4, 0), 2, 2), 0);
  ASSERT_EQ(bytes.BuildBitmap(128), 0);
  ASSERT_EQ(bytes.ExtractFeatures(), 0);
  bytes.SetBytes(page.data(), rows, cols, stride);
  EXPECT_FALSE(bytes.IsBitmapValid());
  EXPECT_FALSE(bytes.AreFeaturesValid());
  ASSERT_EQ(bytes.Rows(), rows);
  ASSERT_EQ(bytes.Cols(), cols);
  EXPECT_TRUE(std::equal(levels.begin(), levels.end(), bytes.Pixels().begin(), bytes.Pixels().end()));
  ASSERT_EQ(bytes.BuildBitmap(128), 0);
  ASSERT_EQ(bytes.ExtractFeatures(), 0);
  EXPECT_EQ(BitmapOf(bytes), BitmapOf(wide));
  EXPECT_EQ(Features(bytes), Features(wide));
}

TEST(CharImageStateTest, ExtractFeaturesBuildsAMissingBitmapWithSeparationThreshold) {
  std::vector<int32_t> px(35 * 25, 255);
  for (int r = 0; r < 35; ++r)
    for (int c = 3; c < 7; ++c) px[static_cast<size_t>(r * 25 + c)] = 0;
  CCharImage img(px, 35, 25);
  ASSERT_EQ(img.ExtractFeatures(), 0);
  const Bitmap bm = BitmapOf(img);
  EXPECT_EQ(bm, RefBitmap(px, 35, 25, 0));
  EXPECT_EQ(Features(img), RefFeatures(bm).features);
}

// ---- Kernels ----

struct KernelCase {
  int t;
  std::array<int, 16> row8;
  std::array<int, 16> row0;
  int sum;
};

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, RowsAndSum) {
  const KernelCase& c = GetParam();
  const auto k = MexicanHatKernel(c.t);
  int sum = 0, absSum = 0;
  for (int v : k) sum += v, absSum += std::abs(v);
  EXPECT_EQ(sum, c.sum);
  // The fast filter accumulates in 16 bits.
  EXPECT_LT(absSum, 32768);
  for (int l = 0; l < 16; ++l) {
    EXPECT_EQ(k[static_cast<size_t>(8 * 16 + l)], c.row8[static_cast<size_t>(l)])
        << "row 8 column " << l;
    EXPECT_EQ(k[static_cast<size_t>(l)], c.row0[static_cast<size_t>(l)]) << "row 0 column " << l;
  }
  EXPECT_EQ(k[8 * 16 + 8], 50);
  for (int r = 0; r < 16; ++r)
    for (int l = 0; l < 16; ++l)
      EXPECT_EQ(k[static_cast<size_t>(r * 16 + l)], RefKernel(c.t, r, l));
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, KernelTest,
    ::testing::Values(
        KernelCase{
            1, {0, -1, -4, -11, -20, -20, 0, 33, 50, 33, 0, -20, -20, -11, -4, -1}, {}, -1170},
        KernelCase{2,
                   {-20, -22, -20, -12, 0, 16, 33, 45, 50, 45, 33, 16, 0, -12, -20, -22},
                   {-6, -8, -11, -14, -16, -18, -19, -20, -20, -20, -19, -18, -16, -14, -11, -8},
                   -2404},
        KernelCase{3,
                   {0, 7, 16, 25, 33, 40, 45, 48, 50, 48, 45, 40, 33, 25, 16, 7},
                   {-18, -15, -12, -9, -6, -3, -1, 0, 0, 0, -1, -3, -6, -9, -12, -15},
                   3832}),
    [](const auto& info) { return "sigma" + std::to_string(1 << info.param.t); });

// ---- Features ----

TEST(FeatureTest, SingleInkCellAtTheCentre) {
  Bitmap b{};
  b[16 * 32 + 16] = 1;
  CCharImage img;
  ASSERT_EQ(img.SetBitmap(b), 0);
  ASSERT_EQ(img.ExtractFeatures(), 0);

  // Map 1: raw range -22..50; out of the kernel's reach 78; column 16 from
  // row 9 to row 24.
  const auto m1 = img.FilterMap(1);
  const int column16[16] = {74, 64, 39, 7, 7, 78, 195, 255, 195, 78, 7, 7, 39, 64, 74, 78};
  for (int i = 9; i <= 24; ++i)
    EXPECT_EQ(m1[static_cast<size_t>(i * 32 + 16)], column16[i - 9]) << "row " << i;
  EXPECT_EQ(m1[0], 78);
  EXPECT_EQ(m1[31 * 32 + 31], 78);
  EXPECT_EQ(m1[16 * 32 + 8], 78);  // column 8 is kernel column 16: beyond the kernel

  // Every map is its kernel, flipped onto (16, 16), stretched: the
  // kernel's minimum cells 0, the centre 255.
  for (int t = 1; t <= 3; ++t) {
    const auto k = MexicanHatKernel(t);
    int mn = 0, mx = 0;  // cells out of reach are 0
    for (int v : k) mn = std::min(mn, v), mx = std::max(mx, v);
    const auto m = img.FilterMap(t);
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        const int kr = 16 - i + 8, kc = 16 - j + 8;
        const int raw =
            kr >= 0 && kr < 16 && kc >= 0 && kc < 16 ? k[static_cast<size_t>(kr * 16 + kc)] : 0;
        ASSERT_EQ(m[static_cast<size_t>(i * 32 + j)],
                  RefRound(static_cast<double>(raw - mn) / (mx - mn) * 255))
            << "map " << t << " cell " << i << "," << j;
      }
    EXPECT_EQ(m[16 * 32 + 16], 255);
  }
}

TEST(FeatureTest, EmptyBitmapGivesZeroEverywhere) {
  CCharImage img;
  ASSERT_EQ(img.SetBitmap(Bitmap{}), 0);
  ASSERT_EQ(img.ExtractFeatures(), 0);
  for (int t = 1; t <= 3; ++t)
    for (int v : img.FilterMap(t)) ASSERT_EQ(v, 0);
  for (double v : Features(img)) ASSERT_EQ(v, 0.0);
}

struct StretchCase {
  const char* name;
  int first, lo, hi;                        // cell [0][0], and the map's other extreme values
  std::vector<std::pair<int, int>> probes;  // raw value -> stretched
};

class StretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, ToByteRange) {
  const StretchCase& c = GetParam();
  Bitmap m;
  for (int i = 0; i < 1024; ++i) m[static_cast<size_t>(i)] = c.lo + i % (c.hi - c.lo + 1);
  m[0] = c.first;
  m[1023] = c.hi;
  const Bitmap raw = m;
  StretchMap(raw, m);
  for (int i = 0; i < 1024; ++i)
    for (const auto& [from, to] : c.probes)
      if (raw[static_cast<size_t>(i)] == from) {
        ASSERT_EQ(m[static_cast<size_t>(i)], to) << c.name << " cell " << i;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchTest,
    ::testing::Values(
        StretchCase{"rangeTwo", -41, -41, -39, {{-41, 0}, {-40, 128}, {-39, 255}}},
        StretchCase{"firstCellIsMax", 300, 100, 300, {{100, 0}, {200, 128}, {300, 255}, {101, 1}}},
        StretchCase{"rangeFour", 7, 7, 11, {{7, 0}, {8, 64}, {9, 128}, {10, 191}, {11, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every numerator of every range up to 3000 (all 255 exact halves occur,
// e.g. with range 510), and samples of larger ranges, against the division.
TEST(FeatureTest, StretchEqualsTheDivisionForEveryValue) {
  std::mt19937 rng(11);
  auto check = [&](int64_t range, const std::vector<int64_t>& values) {
    const int lo = -static_cast<int>(range / 3) - 5;
    Bitmap raw, out;
    size_t next = 0;
    while (next < values.size()) {
      raw.fill(lo);
      raw[1] = static_cast<int>(lo + range);
      for (size_t c = 2; c < 1024 && next < values.size(); ++c)
        raw[c] = static_cast<int>(lo + values[next++]);
      StretchMap(raw, out);
      for (size_t c = 0; c < 1024; ++c)
        ASSERT_EQ(out[c], RefRound(static_cast<double>(raw[c] - static_cast<int64_t>(lo)) /
                                   static_cast<double>(range) * 255))
            << "range " << range << " value " << raw[c] - lo;
    }
  };
  for (int64_t range = 1; range <= 3000; ++range) {
    std::vector<int64_t> all(static_cast<size_t>(range + 1));
    for (int64_t n = 0; n <= range; ++n) all[static_cast<size_t>(n)] = n;
    check(range, all);
  }
  for (const int64_t range :
       {12800LL, 25500LL, 32766LL, 65535LL, 1LL << 20, (1LL << 20) + 2, 1LL << 30}) {
    std::vector<int64_t> some;
    for (int m = 1; m <= 255; ++m)  // the exact halves, where there are any
      if ((range * (2 * m - 1)) % 510 == 0) some.push_back(range * (2 * m - 1) / 510);
    for (int i = 0; i < 3000; ++i)
      some.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(range + 1)));
    check(range, some);
  }
}

TEST(FeatureTest, FlatMapBecomesZero) {
  Bitmap raw, m;
  raw.fill(-123);
  m.fill(9);
  StretchMap(raw, m);
  for (int v : m) ASSERT_EQ(v, 0);
}

TEST(FeatureTest, PositionsOfTheBlocks) {
  std::mt19937 rng(17);
  Bitmap b;
  for (auto& v : b) v = rng() % 3 == 0;
  CCharImage img;
  ASSERT_EQ(img.SetBitmap(b), 0);
  ASSERT_EQ(img.ExtractFeatures(), 0);
  const std::vector<double> f = Features(img);
  const auto m1 = img.FilterMap(1);
  const auto m2 = img.FilterMap(2);
  const auto m3 = img.FilterMap(3);
  EXPECT_EQ(f[0], (m1[0] / 4.0 + m1[1] / 4.0 + m1[32] / 4.0 + m1[33] / 4.0) / 255.0);
  EXPECT_EQ(f[255], (m1[30 * 32 + 30] / 4.0 + m1[30 * 32 + 31] / 4.0 + m1[31 * 32 + 30] / 4.0 +
                     m1[31 * 32 + 31] / 4.0) /
                        255.0);
  double s2 = 0.0, s3 = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      s2 += m2[static_cast<size_t>(i * 32 + 4 + j)] / 16.0;  // block (0, 1)
  for (int i = 24; i < 32; ++i)
    for (int j = 24; j < 32; ++j) s3 += m3[static_cast<size_t>(i * 32 + j)] / 64.0;
  EXPECT_EQ(f[257], s2 / 255.0);
  EXPECT_EQ(f[335], s3 / 255.0);
  for (double v : f) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

// Random bitmaps of every density, with ink on the borders, against the
// direct correlation, stretch and pooling.
TEST(FeatureTest, MatchesReferenceOnRandomBitmaps) {
  std::mt19937 rng(77);
  CCharImage img;
  for (int trial = 0; trial < 60; ++trial) {
    Bitmap b;
    const unsigned density = trial % 10;  // 0/9 .. 9/9 ink
    for (auto& v : b) v = rng() % 9 < density ? 1 : 0;
    if (trial % 7 == 3)  // a single cell anywhere, often on a border
      b.fill(0), b[static_cast<size_t>(rng() % 32 * 32 + (trial % 2 ? 0 : 31))] = 1;
    ASSERT_EQ(img.SetBitmap(b), 0);
    ASSERT_EQ(img.ExtractFeatures(), 0);
    const RefResult ref = RefFeatures(b);
    for (int t = 1; t <= 3; ++t)
      ASSERT_EQ(FromMap(img.FilterMap(t)), ref.maps[static_cast<size_t>(t - 1)])
          << "trial " << trial << " map " << t;
    ASSERT_EQ(Features(img), ref.features) << "trial " << trial;
  }
}

}  // namespace
}  // namespace lumiro
