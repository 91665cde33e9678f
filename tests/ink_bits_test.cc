// ink_bits_test.cc - the page binarised into bits (both level widths, every
// width of row against the 32-bit words, thresholds off the byte range),
// its runs against the labelling of a plane of bytes, the copy to and from a
// Leptonica Pix, and the separation from runs against the flood fill on
// pages whose rows cross words.
#include "image/ink_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/ink_pix.h"
#include "image/page_view.h"
#include "image/separation.h"

namespace lumiro {
namespace {

std::vector<uint8_t> RandomLevels(std::mt19937& rng, int rows, int cols) {
  std::vector<uint8_t> levels(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (uint8_t& v : levels) v = static_cast<uint8_t>(rng() % 256);
  return levels;
}

TEST(InkBitsTest, EveryPixelAtOrBelowTheLevelIsInkAndThePaddingIsClear) {
  std::mt19937 rng(7);
  for (const int cols : {1, 15, 16, 31, 32, 33, 47, 64, 65, 100}) {
    for (const int level : {-1, 0, 127, 254, 255, 300}) {
      SCOPED_TRACE("cols " + std::to_string(cols) + " level " + std::to_string(level));
      const int rows = 3;
      const std::vector<uint8_t> bytes = RandomLevels(rng, rows, cols);
      const std::vector<int32_t> wide(bytes.begin(), bytes.end());
      const InkBits narrow = BinariseInk(bytes, rows, cols, level);
      const InkBits fromWide = PageView::Of(std::span<const int32_t>(wide), rows, cols).Ink(level);
      EXPECT_EQ(narrow.wpl, (cols + 31) / 32);
      EXPECT_EQ(narrow.words, fromWide.words);
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
          ASSERT_EQ(narrow.At(r, c), bytes[static_cast<size_t>(r * cols + c)] <= level) << r << "," << c;
        for (int c = cols; c < narrow.wpl * 32; ++c) ASSERT_FALSE(narrow.At(r, c)) << "padding " << c;
      }
    }
  }
}

TEST(InkBitsTest, WideLevelsBeyondBytesCompareAsThemselves) {
  const std::vector<int32_t> wide = {-5, 0, 256, 1000, 300, 299};
  const InkBits ink = BinariseInk(wide, 1, 6, 299);
  const std::vector<bool> want = {true, true, true, false, false, true};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(ink.At(0, c), want[static_cast<size_t>(c)]) << c;
}

TEST(InkBitsTest, RunsAreThoseOfTheBytePlaneAndIgnoreSetPadding) {
  std::mt19937 rng(11);
  for (const int cols : {1, 31, 32, 33, 63, 64, 65, 96, 130}) {
    SCOPED_TRACE("cols " + std::to_string(cols));
    const int rows = 9;
    // Long runs of ink and paper, so that runs start and end on word edges.
    std::vector<uint8_t> mask(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (size_t i = 0; i < mask.size();) {
      const size_t length = 1 + rng() % 40;
      const uint8_t v = static_cast<uint8_t>(rng() % 2);
      for (size_t k = 0; k < length && i < mask.size(); ++k) mask[i++] = v;
    }
    std::vector<uint8_t> levels(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) levels[i] = mask[i] != 0 ? 0 : 255;
    InkBits ink = BinariseInk(levels, rows, cols, 0);
    // A plane from elsewhere may leave the padding set.
    if (cols % 32 != 0)
      for (int r = 0; r < rows; ++r) ink.Row(r)[ink.wpl - 1] |= ~0u >> (cols % 32);

    const InkComponents bytes = LabelInk(mask, rows, cols);
    const InkComponents bits = LabelInk(ink);
    ASSERT_EQ(bits.components.size(), bytes.components.size());
    for (size_t k = 0; k < bytes.components.size(); ++k) {
      EXPECT_EQ(bits.components[k].box, bytes.components[k].box);
      EXPECT_EQ(bits.components[k].pixels, bytes.components[k].pixels);
    }
    ASSERT_EQ(bits.runs.size(), bytes.runs.size());
    for (size_t k = 0; k < bytes.runs.size(); ++k) {
      EXPECT_EQ(bits.runs[k].row, bytes.runs[k].row);
      EXPECT_EQ(bits.runs[k].left, bytes.runs[k].left);
      EXPECT_EQ(bits.runs[k].right, bytes.runs[k].right);
    }
  }
}

TEST(InkBitsTest, APixHoldsTheSameBitsAndComesBackClearedPastTheEdge) {
  std::mt19937 rng(3);
  const int rows = 5, cols = 45;
  const std::vector<uint8_t> levels = RandomLevels(rng, rows, cols);
  const InkBits ink = BinariseInk(levels, rows, cols, 100);
  const PixPtr pix = PixOfInk(ink);
  ASSERT_TRUE(pix);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      l_uint32 v = 0;
      pixGetPixel(pix.get(), c, r, &v);
      ASSERT_EQ(v != 0, ink.At(r, c)) << r << "," << c;
    }
  pixSetAll(pix.get());  // the padding too
  const InkBits back = InkOfPix(pix.get());
  EXPECT_EQ(back.rows, rows);
  EXPECT_EQ(back.cols, cols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) ASSERT_TRUE(back.At(r, c));
    for (int c = cols; c < back.wpl * 32; ++c) ASSERT_FALSE(back.At(r, c));
  }
}

// The separation's two roads on text-like random pages as wide as several
// words, with lines that end before the scan reaches their row's end.
TEST(InkBitsTest, SeparationFromRunsIsTheFloodFills) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    const int rows = pick(20, 90), cols = pick(30, 200);
    std::vector<int32_t> page(static_cast<size_t>(rows) * static_cast<size_t>(cols), 255);
    const int shapes = pick(5, 80);
    for (int s = 0; s < shapes; ++s) {
      const int top = pick(0, rows - 1), left = pick(0, cols - 1);
      const int h = pick(1, 12), w = pick(1, 40);
      for (int r = top; r < std::min(rows, top + h); ++r)
        for (int c = left; c < std::min(cols, left + w); ++c)
          if (pick(0, 9) != 0) page[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = pick(0, 100);
    }
    const int threshold = pick(0, 100);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Separation runs = SeparatePage(page, rows, cols, threshold);
    const Separation flood = SeparatePageByFlood(page, rows, cols, threshold);
    ASSERT_EQ(runs.status, flood.status);
    ASSERT_EQ(runs.boxes, flood.boxes);
    ASSERT_EQ(runs.spaceAfter, flood.spaceAfter);
    ASSERT_EQ(runs.lineBreakAfter, flood.lineBreakAfter);
  }
}

}  // namespace
}  // namespace lumiro
