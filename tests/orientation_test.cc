// orientation_test.cc - the page's orientation (MeasureOrientation): the
// bundled page at 300 dpi, and scaled to 150 and 600 dpi (measured at full
// size and reduced), turned every quarter; pages without text.
#include "image/orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/bmp_import.h"
#include "tests/turned_grid.h"

namespace lumiro {
namespace {

constexpr double kThreshold = 14.0;  // OCRmyPDF's default --rotate-pages-threshold

using test::Grid;
using test::Turned;

// `page` scaled by 2 (each pixel 2 x 2) or by 1/2 (each 2 x 2 block its mean).
Grid Doubled(const Grid& page) {
  Grid out{page.rows * 2, page.cols * 2, {}};
  out.levels.resize(static_cast<size_t>(out.rows) * out.cols);
  for (int r = 0; r < out.rows; ++r)
    for (int c = 0; c < out.cols; ++c)
      out.levels[static_cast<size_t>(r) * out.cols + c] = page.At(r / 2, c / 2);
  return out;
}
Grid Halved(const Grid& page) {
  Grid out{page.rows / 2, page.cols / 2, {}};
  out.levels.resize(static_cast<size_t>(out.rows) * out.cols);
  for (int r = 0; r < out.rows; ++r)
    for (int c = 0; c < out.cols; ++c)
      out.levels[static_cast<size_t>(r) * out.cols + c] = static_cast<uint8_t>(
          (page.At(2 * r, 2 * c) + page.At(2 * r, 2 * c + 1) + page.At(2 * r + 1, 2 * c) +
           page.At(2 * r + 1, 2 * c + 1) + 2) / 4);
  return out;
}

// The bundled page (300 dpi) and its ink level (darker than the import's
// threshold).
const Grid& ExamplePage(int* inkLevel) {
  static int level = 0;
  static const Grid page = [] {
    ImportedPage imported;
    std::string error;
    EXPECT_EQ(LoadPage(std::string(LUMIRO_SOURCE_DATA_DIR) + "/example.bmp", imported, error), 0)
        << error;
    level = imported.threshold - 1;
    return Grid{imported.height, imported.width, std::move(imported.grey)};
  }();
  *inkLevel = level;
  return page;
}

TEST(OrientationTest, TellsHowFarATurnedPageIsTurned) {
  int ink = 0;
  const Grid& page = ExamplePage(&ink);
  ASSERT_GT(page.rows, 0);
  const struct {
    const char* what;
    Grid page;
  } sizes[] = {{"300 dpi", page}, {"150 dpi", Halved(page)}, {"600 dpi", Doubled(page)}};
  for (const auto& size : sizes) {
    for (int quarters = 0; quarters < 4; ++quarters) {
      SCOPED_TRACE(std::string(size.what) + ", turned " + std::to_string(quarters * 90));
      const Grid turned = Turned(size.page, quarters);
      const PageOrientation o = MeasureOrientation(turned.View(), ink);
      EXPECT_EQ(o.angle, quarters * 90);
      EXPECT_GE(o.confidence, kThreshold);
      // The reader's measure turns the same pages by the same angle.
      const PageOrientation toTurn = MeasureOrientationToTurn(turned.View(), ink);
      EXPECT_EQ(toTurn.angle, quarters * 90);
      if (quarters != 0) EXPECT_GE(toTurn.confidence, kThreshold);
    }
  }
}

TEST(OrientationTest, APageWithoutTextHasNoConfidence) {
  Grid blank{1000, 800, std::vector<uint8_t>(800000, 255)};
  EXPECT_EQ(MeasureOrientation(blank.View(), 127).confidence, 0.0);

  // A few specks and a rule: ink, but no letters.
  Grid specks = blank;
  for (int k = 0; k < 12; ++k)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        specks.levels[static_cast<size_t>(100 + 70 * k + r) * 800 + 90 + 50 * k + c] = 0;
  for (int c = 100; c < 700; ++c) specks.levels[static_cast<size_t>(900) * 800 + c] = 0;
  EXPECT_EQ(MeasureOrientation(specks.View(), 127).confidence, 0.0);

  // A strip of text too small to count: left unmeasured.
  int ink = 0;
  const Grid& page = ExamplePage(&ink);
  Grid strip{40, page.cols, {page.levels.begin() + static_cast<ptrdiff_t>(200) * page.cols,
                             page.levels.begin() + static_cast<ptrdiff_t>(240) * page.cols}};
  EXPECT_EQ(MeasureOrientation(strip.View(), ink).confidence, 0.0);
}

TEST(OrientationTest, ReadsWideLevelsAsBytes) {
  int ink = 0;
  const Grid turned = Turned(ExamplePage(&ink), 3);
  const std::vector<int32_t> wide(turned.levels.begin(), turned.levels.end());
  const PageOrientation fromBytes = MeasureOrientation(turned.View(), ink);
  const PageOrientation fromWide = MeasureOrientation(
      PageView::Of(std::span<const int32_t>(wide), turned.rows, turned.cols), ink);
  EXPECT_EQ(fromWide.angle, 270);
  EXPECT_EQ(fromWide.angle, fromBytes.angle);
  EXPECT_EQ(fromWide.confidence, fromBytes.confidence);
}

}  // namespace
}  // namespace lumiro
