// Tests of the line images the line reader reads: where the baseline and
// x-height land, deskewing along the baseline and through the layout's
// turn, shrinking and enlarging, the contrast, and the frames refused.
#include "engine/lines/line_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lumiro {
namespace {

// A page of paper with a band of ink standing on a baseline: rows from
// baseline - xHeight + 1 to baseline (inclusive) at column `left` to
// `right`, the baseline rising `slope` rows a column.
struct Page {
  int rows = 0, cols = 0;
  std::vector<uint8_t> grey;
  PageView View() const { return PageView::Of(std::span<const uint8_t>(grey), rows, cols); }
};
Page BandPage(int rows, int cols, double baseline, double slope, double xHeight, int left, int right,
              uint8_t paper = 255, uint8_t ink = 0) {
  Page p{rows, cols, std::vector<uint8_t>(static_cast<size_t>(rows) * cols, paper)};
  for (int c = left; c <= right; ++c) {
    const double base = baseline + slope * (c - left);
    for (int r = 0; r < rows; ++r)
      if (r <= base + 1e-9 && r > base - xHeight + 1e-9) p.grey[static_cast<size_t>(r) * cols + c] = ink;
  }
  return p;
}

int At(const LineImage& im, int r, int c) { return im.grey[static_cast<size_t>(r) * im.width + c]; }

// The image's ink rows in column c: first and last row darker than mid-grey.
std::pair<int, int> InkRows(const LineImage& im, int c) {
  int first = -1, last = -1;
  for (int r = 0; r < im.height; ++r) {
    if (At(im, r, c) < 128) {
      if (first < 0) first = r;
      last = r;
    }
  }
  return {first, last};
}

TEST(LineImageTest, TheXHeightAndBaselineLandOnTheirRowsAtEveryScale) {
  const LineImageShape shape;  // x-height 12 rows, baseline at row 25
  // x-heights of 48 (shrunk by 4), 12 (as it is) and 6 (enlarged twice).
  for (const double xh : {48.0, 12.0, 6.0}) {
    SCOPED_TRACE(xh);
    const int baseline = static_cast<int>(3 * xh);
    const Page page = BandPage(static_cast<int>(5 * xh), static_cast<int>(40 * xh), baseline, 0.0, xh,
                               static_cast<int>(2 * xh), static_cast<int>(30 * xh));
    LineFrame f;
    f.box = {static_cast<int>(baseline - xh + 1), baseline, static_cast<int>(2 * xh),
             static_cast<int>(30 * xh)};
    f.baseline = baseline;
    f.xHeight = xh;
    const LineImage im = CutLineImage(page.View(), f, shape);
    ASSERT_FALSE(im.Empty());
    EXPECT_EQ(im.height, 36);
    EXPECT_DOUBLE_EQ(im.scale, 12.0 / xh);
    // The box and half an x-height each side: 28 + 1 x-heights at 12 columns each.
    EXPECT_NEAR(im.width, (28 * xh + 1 + xh) * 12.0 / xh, 1.0);
    const int middle = im.width / 2;
    EXPECT_EQ(InkRows(im, middle), std::make_pair(13, 24));
    EXPECT_EQ(At(im, 18, 2), 255);  // the margin is paper
    EXPECT_EQ(At(im, 18, im.width - 3), 255);
    EXPECT_LT(At(im, 18, 7), 128);  // the band starts after the margin (6 columns)
  }
}

TEST(LineImageTest, SlopedBaselinesAndTurnedPagesComeOutLevel) {
  const LineImageShape shape;
  // The baseline falls 1 row in 20 across 600 columns.
  const Page sloped = BandPage(140, 700, 60.0, 0.05, 24.0, 40, 640);
  LineFrame f;
  f.box = {37, 90, 40, 640};
  f.baseline = 60.0;
  f.slope = 0.05;
  f.xHeight = 24.0;
  const LineImage im = CutLineImage(sloped.View(), f, shape);
  ASSERT_FALSE(im.Empty());
  for (const int c : {10, im.width / 3, im.width / 2, im.width - 12})
    EXPECT_EQ(InkRows(im, c), std::make_pair(13, 24)) << c;

  // A level band on a page turned 2 degrees clockwise about its centre; the
  // layout straightened it back, so the frame is the level band's.
  const int rows = 200, cols = 800;
  const Page level = BandPage(rows, cols, 100.0, 0.0, 24.0, 100, 700);
  Page turned{rows, cols, std::vector<uint8_t>(level.grey.size(), 255)};
  const double t = -2.0 * M_PI / 180.0;  // the page given is the straight one turned back
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // Where (c, r) of the turned page lies on the straight one.
      const double dx = c + 0.5 - cols / 2.0, dy = r + 0.5 - rows / 2.0;
      const int sc = static_cast<int>(std::floor(cols / 2.0 + dx * std::cos(t) + dy * std::sin(t)));
      const int sr = static_cast<int>(std::floor(rows / 2.0 - dx * std::sin(t) + dy * std::cos(t)));
      if (sr >= 0 && sr < rows && sc >= 0 && sc < cols)
        turned.grey[static_cast<size_t>(r) * cols + c] = level.grey[static_cast<size_t>(sr) * cols + sc];
    }
  }
  LineFrame g;
  g.box = {77, 100, 100, 700};
  g.baseline = 100.0;
  g.xHeight = 24.0;
  g.angle = 2.0;
  const LineImage straight = CutLineImage(turned.View(), g, shape);
  ASSERT_FALSE(straight.Empty());
  for (const int c : {10, straight.width / 2, straight.width - 12}) {
    const auto [first, last] = InkRows(straight, c);
    EXPECT_NEAR(first, 13, 1) << c;
    EXPECT_NEAR(last, 24, 1) << c;
  }
  g.angle = 0.0;  // read without the turn, the band runs off its rows
  const LineImage askew = CutLineImage(turned.View(), g, shape);
  EXPECT_NE(InkRows(askew, 10), InkRows(askew, askew.width - 12));
}

TEST(LineImageTest, GreyLevelsAreKeptAndStretchedToPaperAndInk) {
  // Paper 200, ink 80, and one column of a middle level at 140.
  Page page = BandPage(80, 400, 40.0, 0.0, 12.0, 20, 380, 200, 80);
  for (int r = 29; r <= 40; ++r) page.grey[static_cast<size_t>(r) * 400 + 200] = 140;
  LineFrame f;
  f.box = {29, 40, 20, 380};
  f.baseline = 40.0;
  f.xHeight = 12.0;
  const LineImage im = CutLineImage(page.View(), f, {});
  ASSERT_FALSE(im.Empty());
  EXPECT_EQ(At(im, 2, 50), 255);
  EXPECT_EQ(At(im, 18, 50), 0);
  // 140 is halfway between 80 and 200: about 128 (the column lands at 186).
  const int c = static_cast<int>(std::lround((200 - im.left) * im.scale - 0.5));
  EXPECT_NEAR(At(im, 18, c), 128, 3);
}

TEST(LineImageTest, FramesItCannotReadGiveAnEmptyImage) {
  const Page page = BandPage(80, 400, 40.0, 0.0, 12.0, 20, 380);
  LineFrame good;
  good.box = {29, 40, 20, 380};
  good.baseline = 40.0;
  good.xHeight = 12.0;
  ASSERT_FALSE(CutLineImage(page.View(), good).Empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    LineFrame frame;
    LineImageShape shape;
  };
  std::vector<Case> cases;
  const auto with = [&](const char* what, auto change, LineImageShape shape = {}) {
    LineFrame f = good;
    change(f);
    cases.push_back({what, f, shape});
  };
  with("x-height 0", [](LineFrame& f) { f.xHeight = 0.0; });
  with("x-height NaN", [&](LineFrame& f) { f.xHeight = nan; });
  with("x-height 1", [](LineFrame& f) { f.xHeight = 1.0; });
  with("baseline NaN", [&](LineFrame& f) { f.baseline = nan; });
  with("steep slope", [](LineFrame& f) { f.slope = 3.0; });
  with("angle of 90", [](LineFrame& f) { f.angle = 90.0; });
  with("empty box", [](LineFrame& f) { f.box.left = 300, f.box.right = 200; });
  with("box right of the page", [](LineFrame& f) { f.box.left = 500, f.box.right = 600; });
  with("box above the page", [](LineFrame& f) { f.box.top = -50, f.box.bottom = -10; });
  LineImageShape flat;
  flat.height = 4;
  with("image 4 rows high", [](LineFrame&) {}, flat);
  LineImageShape low;
  low.baselineRow = 40.0;
  with("baseline below the image", [](LineFrame&) {}, low);
  for (const Case& c : cases) EXPECT_TRUE(CutLineImage(page.View(), c.frame, c.shape).Empty()) << c.what;

  LineImageShape capped;
  capped.maxWidth = 100;
  EXPECT_EQ(CutLineImage(page.View(), good, capped).width, 100);
}

}  // namespace
}  // namespace lumiro
