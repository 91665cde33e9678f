// page_layout_test.cc - the ink's 8-connected components (LabelInk,
// LabelRuns) on small drawn pages, and the layout found from the components
// of a page of block letters (lines, baseline, cleaning).
#include "engine/adaptive/page_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/ink_components.h"

namespace lumiro {
namespace {

// A page drawn as rows of '#' (ink) and '.'.
struct Art {
  int rows = 0, cols = 0;
  std::vector<uint8_t> ink;
  explicit Art(const std::vector<std::string>& lines)
      : rows(static_cast<int>(lines.size())), cols(static_cast<int>(lines[0].size())) {
    for (const std::string& l : lines)
      for (char ch : l) ink.push_back(ch == '#');
  }
};

struct Expected {
  ComponentBox box;
  int64_t pixels;
};

TEST(InkComponentsTest, LabelsEightConnectedComponents) {
  struct Case {
    const char* what;
    std::vector<std::string> art;
    std::vector<Expected> components;  // in order of their first pixel
  };
  const std::vector<Case> cases = {
      {"empty page", {"....", "...."}, {}},
      {"diagonal touch joins", {"#...", ".#..", "..#."}, {{{0, 2, 0, 2}, 3}}},
      {"anti-diagonal touch joins", {"..#", ".#.", "#.."}, {{{0, 2, 0, 2}, 3}}},
      {"a blank column parts", {"#.#", "#.#"}, {{{0, 1, 0, 0}, 2}, {{0, 1, 2, 2}, 2}}},
      {"arms meeting below are one", {"#..#..#", "#..#..#", "#######"}, {{{0, 2, 0, 6}, 13}}},
      {"a ring with its hole", {"###", "#.#", "###"}, {{{0, 2, 0, 2}, 8}}},
      {"first pixel orders: top, then left",
       {"....#", "#...#", "#...."},
       {{{0, 1, 4, 4}, 2}, {{1, 2, 0, 0}, 2}}},
      {"a spiral",
       {"#####", "#....", "#.###", "#...#", "#####"},
       {{{0, 4, 0, 4}, 17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Art art(c.art);
    const InkComponents found = LabelInk(art.ink, art.rows, art.cols);
    ASSERT_EQ(found.components.size(), c.components.size());
    int64_t total = 0;
    for (size_t k = 0; k < c.components.size(); ++k) {
      const InkComponent& got = found.components[k];
      EXPECT_EQ(got.box, c.components[k].box) << k;
      EXPECT_EQ(got.pixels, c.components[k].pixels) << k;
      // Its runs: by row, inside its box, adding up to its pixels.
      int64_t sum = 0;
      int lastRow = got.box.top;
      for (const InkRun& r : found.RunsOf(got)) {
        EXPECT_GE(r.row, lastRow);
        lastRow = r.row;
        EXPECT_GE(r.left, got.box.left);
        EXPECT_LE(r.right, got.box.right);
        EXPECT_LE(r.row, got.box.bottom);
        sum += r.right - r.left + 1;
      }
      EXPECT_EQ(sum, got.pixels) << k;
      total += sum;
    }
    EXPECT_EQ(total, std::count(art.ink.begin(), art.ink.end(), 1));
  }
}

// Runs given in any order label as the page they came from.
TEST(InkComponentsTest, RunsInAnyOrder) {
  const Art art({"##..#", "..#.#", "#...#"});
  const InkComponents fromPage = LabelInk(art.ink, art.rows, art.cols);
  std::vector<InkRun> runs(fromPage.runs.rbegin(), fromPage.runs.rend());
  const InkComponents fromRuns = LabelRuns(runs);
  ASSERT_EQ(fromRuns.components.size(), fromPage.components.size());
  ASSERT_EQ(fromPage.components.size(), 3u);
  for (size_t k = 0; k < fromPage.components.size(); ++k) {
    EXPECT_EQ(fromRuns.components[k].box, fromPage.components[k].box);
    EXPECT_EQ(fromRuns.components[k].pixels, fromPage.components[k].pixels);
  }
}

// A page of block "letters": two lines of x-height boxes (20 rows) with
// some ascenders (29 rows), a speck, a rule line and a large box.
class LayoutTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 400, kCols = 900;
  std::vector<uint8_t> ink = std::vector<uint8_t>(kRows * kCols, 0);

  void Fill(int top, int left, int height, int width) {
    for (int r = top; r < top + height; ++r)
      for (int c = left; c < left + width; ++c) ink[static_cast<size_t>(r * kCols + c)] = 1;
  }
  // Letters standing on row `baseline`, every third one tall.
  void Line(int baseline, int count) {
    for (int k = 0; k < count; ++k) {
      const int height = k % 3 == 0 ? 29 : 20;
      Fill(baseline - height + 1, 40 + 22 * k, height, 16);
    }
  }
  PageLayout Analyse() const { return AnalyseComponents(LabelInk(ink, kRows, kCols), kRows, kCols); }
};

TEST_F(LayoutTest, LinesAndTheirModels) {
  Line(100, 12);
  Line(160, 9);
  const PageLayout layout = Analyse();
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].pieces.size(), 12u);
  EXPECT_EQ(layout.lines[1].pieces.size(), 9u);
  for (size_t k = 0; k < 2; ++k) {
    const TextLine& line = layout.lines[k];
    EXPECT_NEAR(line.BaselineAt(line.box.left), k == 0 ? 100 : 160, 0.5);
    EXPECT_NEAR(line.slope, 0.0, 1e-9);
    EXPECT_NEAR(line.xHeight, 20, 1.0);
    EXPECT_NEAR(line.ascender, 29, 1.0);
    // By left column.
    for (size_t i = 1; i < line.pieces.size(); ++i)
      EXPECT_LT(layout.pieces[static_cast<size_t>(line.pieces[i - 1])].box.left,
                layout.pieces[static_cast<size_t>(line.pieces[i])].box.left);
  }
  EXPECT_TRUE(layout.skipped.empty());
}

TEST_F(LayoutTest, CleaningDropsSpecksAndSkipsRulesAndLargeInk) {
  Line(100, 12);
  Fill(130, 300, 1, 1);     // a speck between the lines
  Fill(200, 40, 3, 600);    // a rule line
  Fill(240, 400, 150, 150); // a picture
  const PageLayout layout = Analyse();
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.pieces.size(), 12u);
  ASSERT_EQ(layout.skipped.size(), 2u);
  EXPECT_EQ(layout.skipped[0], (ComponentBox{200, 202, 40, 639}));
  EXPECT_EQ(layout.skipped[1], (ComponentBox{240, 389, 400, 549}));
}

TEST_F(LayoutTest, PageWithoutInkHasNoLines) {
  const PageLayout layout = Analyse();
  EXPECT_TRUE(layout.lines.empty());
  EXPECT_TRUE(layout.pieces.empty());
  EXPECT_EQ(layout.textHeight, 0.0);
}

}  // namespace
}  // namespace lumiro
