// Tests of the grey image model: SetImage's checks and the component
// accessors' refusals, and the process-wide thresholds.
#include <gtest/gtest.h>

#include <vector>

#include "image/grey_image.h"

namespace lumiro {
namespace {

// A page whose boxes are set directly, standing in for a separation.
class TestPage : public CPageImage {
 public:
  using CPageImage::CPageImage;
  void SetBoxes(std::vector<ComponentBox> boxes) {
    m_boxes = std::move(boxes);
    m_componentCount = static_cast<int>(m_boxes.size());
    m_separated = true;
  }
};

TEST(GreyImageTest, ConstructorsAndDefaults) {
  CGreyImage empty;
  EXPECT_EQ(empty.Rows(), 0);
  EXPECT_EQ(empty.Cols(), 0);
  EXPECT_FALSE(empty.HasImage());
  EXPECT_FALSE(empty.IsSeparated());

  // The matrix constructor copies without a range check, honouring a stride.
  const std::vector<int32_t> src = {1, 2, 99, 3, 400, 99};
  CGreyImage img(src, 2, 2, 3);
  EXPECT_TRUE(img.HasImage());
  EXPECT_EQ(img.Pixel(0, 1), 2);
  EXPECT_EQ(img.Pixel(1, 0), 3);
  EXPECT_EQ(img.Pixel(1, 1), 400);
}

struct SetImageCase {
  const char* name;
  std::vector<int32_t> values;
  int rows, cols;
  int expected;
};

class SetImageTest : public ::testing::TestWithParam<SetImageCase> {};

TEST_P(SetImageTest, ValidatesBeforeStoring) {
  const SetImageCase& c = GetParam();
  const std::vector<int32_t> before = {7, 8, 9, 10};
  CGreyImage img(before, 2, 2);
  EXPECT_EQ(img.SetImage(c.values, c.rows, c.cols), c.expected);
  if (c.expected == 0) {
    EXPECT_EQ(img.Rows(), c.rows);
    EXPECT_EQ(img.Cols(), c.cols);
    EXPECT_TRUE(img.HasImage());
    EXPECT_FALSE(img.IsSeparated());
    for (int i = 0; i < c.rows * c.cols; ++i) EXPECT_EQ(img.Pixels()[i], c.values[i]);
  } else {
    EXPECT_EQ(img.Rows(), 2);
    EXPECT_EQ(img.Cols(), 2);
    EXPECT_EQ(std::vector<int32_t>(img.Pixels().begin(), img.Pixels().end()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetImageTest,
    ::testing::Values(SetImageCase{"bounds", {0, 255, 128}, 1, 3, 0},
                      SetImageCase{"v256", {0, 0, 0, 256, 0, 0}, 2, 3, -1},
                      SetImageCase{"minus1", {-1, 0, 0, 0}, 2, 2, -1},
                      SetImageCase{"lastValue", {0, 0, 0, 1000}, 2, 2, -1},
                      SetImageCase{"zeroRows", {}, 0, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageImageTest, AccessorsRefuseWhenNotSeparatedOrOutOfRange) {
  const std::vector<int32_t> px = {0, 255, 255, 255, 10, 20, 255, 30, 40};
  TestPage page(px, 3, 3);
  int h = -5, w = -5;
  std::vector<int32_t> dest(4, -7);
  EXPECT_EQ(page.GetComponentSize(1, h, w), -1);  // never separated
  EXPECT_EQ(page.CopyComponent(1, dest, 2), -1);

  page.SetBoxes({{0, 0, 0, 0}, {1, 2, 1, 2}});
  for (int k : {0, 3, -1}) {
    EXPECT_EQ(page.GetComponentSize(k, h, w), -1) << k;
    EXPECT_EQ(page.CopyComponent(k, dest, 2), -1) << k;
  }
  EXPECT_EQ(h, -5);
  EXPECT_EQ(w, -5);
  EXPECT_EQ(dest, std::vector<int32_t>(4, -7));

  // New pixels make the boxes stale.
  ASSERT_EQ(page.SetImage(px, 3, 3), 0);
  EXPECT_EQ(page.GetComponentSize(1, h, w), -1);
}

TEST(PageImageTest, SizeAndCopyOfBoxes) {
  // One pixel at (0,0), and a box over rows 1-2 and columns 1-2 whose grey
  // levels (including those of any neighbour reaching in) are copied as is.
  const std::vector<int32_t> px = {0, 255, 255, 255, 10, 20, 255, 30, 40};
  TestPage page(px, 3, 3);
  page.SetBoxes({{0, 0, 0, 0}, {1, 2, 1, 2}});
  int h = 0, w = 0;
  ASSERT_EQ(page.GetComponentSize(1, h, w), 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(w, 1);
  std::vector<int32_t> dest(128 * 128, -1);
  ASSERT_EQ(page.CopyComponent(1, dest, 128), 0);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(dest[1], -1);
  ASSERT_EQ(page.GetComponentSize(2, h, w), 0);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(w, 2);
  ASSERT_EQ(page.CopyComponent(2, dest, 128), 0);
  EXPECT_EQ(dest[0], 10);
  EXPECT_EQ(dest[1], 20);
  EXPECT_EQ(dest[128], 30);
  EXPECT_EQ(dest[129], 40);
  EXPECT_EQ(dest[2], -1);  // nothing written outside the box
}

}  // namespace
}  // namespace lumiro
