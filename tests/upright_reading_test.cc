// upright_reading_test.cc - adaptive reading of a page turned a quarter, a
// half and three quarters round: read turned upright, the same text as the
// page upright, every box on the same ink of the turned page, the turn in
// the result; the exact reading reads the page as it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/bmp_import.h"
#include "engine/recognizer.h"
#include "engine/adaptive/upright_page.h"
#include "tests/turned_grid.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;

using test::Turned;

struct Grey : test::Grid {
  // The ink pixels (level 0: the page is binarised) inside `box`.
  int InkIn(const ComponentBox& box) const {
    int n = 0;
    for (int r = box.top; r <= box.bottom; ++r)
      for (int c = box.left; c <= box.right; ++c) n += At(r, c) == 0;
    return n;
  }
};

class UprightReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_EQ(LoadPage(kData + "/example.bmp", s_imported, error), 0) << error;
    BinarisePage(s_imported);
    s_page.rows = s_imported.height;
    s_page.cols = s_imported.width;
    s_page.levels = s_imported.grey;
    ASSERT_EQ(s_reader.LoadWeightsFor(Reading::kAdaptive, kData + "/adaptive.nn", &error, nullptr),
              0)
        << error;
    ASSERT_EQ(s_exact.LoadWeights(kData + "/weights.nn", &error, nullptr), 0) << error;
  }
  static PageResult Adaptive(const Grey& page) {
    ReadOptions options;
    options.reading = Reading::kAdaptive;
    return s_reader.Read(page.View(), s_imported.threshold, nullptr, options);
  }
  static inline ImportedPage s_imported;
  static inline Grey s_page;
  static inline CRecognizer s_reader, s_exact;
};

TEST_F(UprightReadingTest, ATurnedPageIsReadUpright) {
  const PageResult upright = Adaptive(s_page);
  ASSERT_TRUE(upright.Ok());
  EXPECT_EQ(upright.textAngle, 0.0);
  EXPECT_GE(upright.orientationConfidence, 14.0);
  for (int quarters = 1; quarters < 4; ++quarters) {
    SCOPED_TRACE("turned " + std::to_string(90 * quarters) + " clockwise");
    const Grey turned{Turned(s_page, quarters)};
    const PageResult read = Adaptive(turned);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Text(), upright.Text());
    EXPECT_EQ(read.textAngle, 360 - 90 * quarters);  // anticlockwise
    EXPECT_GE(read.orientationConfidence, 14.0);
    // Every character's box lies on the turned page, over as much ink as
    // the same character's box on the upright page.
    ASSERT_EQ(read.characters.size(), upright.characters.size());
    for (size_t k = 0; k < read.characters.size(); ++k) {
      const ComponentBox& b = read.characters[k].box;
      ASSERT_TRUE(b.top >= 0 && b.left >= 0 && b.bottom < turned.rows && b.right < turned.cols);
      ASSERT_EQ(b.Height() * b.Width(),
                upright.characters[k].box.Height() * upright.characters[k].box.Width());
      ASSERT_EQ(turned.InkIn(b), s_page.InkIn(upright.characters[k].box)) << k;
    }
    ASSERT_EQ(read.lines.size(), upright.lines.size());
    for (size_t l = 0; l < read.lines.size(); ++l)
      EXPECT_EQ(turned.InkIn(read.lines[l].box), s_page.InkIn(upright.lines[l].box));
  }
}

TEST_F(UprightReadingTest, TheExactReadingReadsThePageAsItStands) {
  const Grey turned{Turned(s_page, 2)};
  const PageResult read = s_exact.Read(turned.View(), s_imported.threshold);
  EXPECT_EQ(read.textAngle, 0.0);
  EXPECT_EQ(read.orientationConfidence, 0.0);
  EXPECT_NE(read.Text(), s_exact.Read(s_page.View(), s_imported.threshold).Text());
}

TEST(UprightPageTest, TurnsWideLevelsAsBytes) {
  // A 2 x 3 page: turned upright from 90 clockwise, its first row is its
  // last column read downwards.
  const std::vector<uint8_t> narrow = {1, 2, 3, 4, 5, 6};
  const std::vector<int32_t> wide(narrow.begin(), narrow.end());
  const CUprightPage fromBytes(PageView::Of(std::span<const uint8_t>(narrow), 2, 3), 90);
  const CUprightPage fromWide(PageView::Of(std::span<const int32_t>(wide), 2, 3), 90);
  const PageView a = fromBytes.View(), b = fromWide.View();
  ASSERT_EQ(a.rows, 3);
  ASSERT_EQ(a.cols, 2);
  EXPECT_EQ(std::vector<uint8_t>(a.narrow.begin(), a.narrow.end()),
            (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  EXPECT_EQ(std::vector<int32_t>(b.wide.begin(), b.wide.end()),
            (std::vector<int32_t>{3, 6, 2, 5, 1, 4}));
  // The upright page's pixel (0, 1) (level 6) is the input's (1, 2).
  EXPECT_EQ(fromBytes.ToInput(ComponentBox{0, 0, 1, 1}), (ComponentBox{1, 1, 2, 2}));
}

}  // namespace
}  // namespace lumiro
