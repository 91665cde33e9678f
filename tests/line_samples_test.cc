// Tests of the rendered training lines: every sample is a line image of the
// shape with the text as set, the same whatever the thread count, and a
// scanned line cut as recognition cuts it.
#include "tools/lines/line_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/training/page_renderer.h"

namespace lumiro::lines {
namespace {

std::vector<LineSample> Render(const std::vector<std::string>& texts, int threads) {
  RenderOptions o;
  o.fontPaths = TrainingFontPaths();
  o.pages = 6;
  o.linesPerPage = 3;
  o.maxSize = 12.0;
  o.dpis = {200, 300};
  o.threads = threads;
  o.seed = 3;
  std::vector<LineSample> samples;
  RenderStats stats;
  std::string error;
  EXPECT_TRUE(RenderLineSamples(texts, o, [&](LineSample&& s) { samples.push_back(std::move(s)); },
                                stats, error))
      << error;
  EXPECT_EQ(stats.pages + stats.skippedPages, 6);
  return samples;
}

TEST(LineSamplesTest, RenderedLinesAreImagesOfTheShapeWithTheirTexts) {
  ASSERT_FALSE(TrainingFontPaths().empty());
  for (const std::string& f : TrainingFontPaths())
    EXPECT_EQ(f.find("Liberation"), std::string::npos) << f;  // the unseen face stays unseen
  const std::vector<std::string> texts = {"The quick brown fox", "jumps over 1,234 lazy dogs.",
                                          "Pack my box with", "five dozen liquor jugs!"};
  const std::vector<LineSample> one = Render(texts, 1);
  ASSERT_GE(one.size(), 6u);
  for (const LineSample& s : one) {
    EXPECT_EQ(s.image.height, LineImageShape{}.height);
    EXPECT_EQ(s.image.grey.size(), static_cast<size_t>(s.image.width) * s.image.height);
    bool known = false;  // the text is one of the texts, perhaps in small capitals (as capitals)
    for (const std::string& t : texts) {
      std::string upper = t;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string got = s.text;
      for (char& c : got) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      known = known || got == upper;
    }
    EXPECT_TRUE(known) << s.text;
  }
  const std::vector<LineSample> three = Render(texts, 3);
  ASSERT_EQ(three.size(), one.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(three[i].text, one[i].text);
    EXPECT_EQ(three[i].image.grey, one[i].image.grey);
  }
}

TEST(LineSamplesTest, ATightlyCroppedLineIsCutAsOneLine) {
  // A rendered line, cropped to its ink as the real-scan lines are.
  training::CTypeface face;
  std::string error;
  ASSERT_TRUE(face.Open(TrainingFontPaths().front(), error)) << error;
  training::PageLayout layout;
  layout.width = 1400;
  training::RenderedPage page;
  ASSERT_TRUE(training::RenderLines({"Quietly, the jury agreed."}, face, layout, {}, 1, page, error))
      << error;
  int top = page.height, bottom = 0, left = page.width, right = 0;
  for (const auto& g : page.glyphs) {
    if (g.left > g.right) continue;
    top = std::min(top, g.top), bottom = std::max(bottom, g.bottom);
    left = std::min(left, g.left), right = std::max(right, g.right);
  }
  GreyPage crop;
  crop.width = right - left + 1;
  crop.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) crop.grey.push_back(page.grey[static_cast<size_t>(y) * page.width + x]);
  const std::vector<LineImage> lines = CutPageLines(crop, 30, true, {});
  ASSERT_EQ(lines.size(), 1u);
  // 12 pt at 300 dpi: an x-height of about 23 pixels, so about half size.
  EXPECT_NEAR(lines[0].scale, 0.52, 0.08);
  EXPECT_NEAR(lines[0].width, (crop.width + 23) * lines[0].scale, 8);
  GreyPage blank;
  blank.width = 40;
  blank.height = 20;
  blank.grey.assign(800, 255);
  EXPECT_TRUE(CutPageLines(blank, 30, true, {}).empty());
}

}  // namespace
}  // namespace lumiro::lines
