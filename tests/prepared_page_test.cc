// prepared_page_test.cc - white print on black turned over, small text
// scaled up before adaptive reading, and the ink gaps that word spaces
// after an "f" are measured with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/adaptive/prepared_page.h"
#include "engine/adaptive/word_spaces.h"

namespace lumiro {
namespace {

// A binary page under construction: 0 ink, 255 paper.
struct Sheet {
  int rows, cols;
  std::vector<uint8_t> px;
  Sheet(int r, int c, uint8_t level = 255)
      : rows(r), cols(c), px(static_cast<size_t>(r) * static_cast<size_t>(c), level) {}
  // Clipped to the sheet.
  void Fill(int top, int left, int height, int width, uint8_t level) {
    for (int r = std::max(top, 0); r < std::min(top + height, rows); ++r)
      for (int c = std::max(left, 0); c < std::min(left + width, cols); ++c)
        px[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = level;
  }
  // A ring `size` pixels square with strokes of `stroke`: an "o".
  void Ring(int top, int left, int size, int stroke, uint8_t level) {
    Fill(top, left, size, size, level);
    Fill(top + stroke, left + stroke, size - 2 * stroke, size - 2 * stroke, level == 0 ? 255 : 0);
  }
  // Lines of rings of `size`, a gap of size / 2 between them.
  void Text(int top, int left, int lines, int perLine, int size, uint8_t level) {
    for (int l = 0; l < lines; ++l)
      for (int k = 0; k < perLine; ++k)
        Ring(top + l * 2 * size, left + k * (size + size / 2), size, std::max(1, size / 5), level);
  }
  PageView View() const { return PageView::Of(std::span<const uint8_t>(px), rows, cols); }
};

TEST(PreparedPage, PageOfTextAtReadableSizeIsReadAsItIs) {
  Sheet sheet(400, 600);
  sheet.Text(40, 40, 5, 12, 24, 0);
  const CPreparedPage prepared(sheet.View(), 128);
  EXPECT_EQ(prepared.View().narrow.data(), sheet.px.data());
  EXPECT_EQ(prepared.Scale(), 1);
  EXPECT_EQ(prepared.InvertedRegions(), 0);
}

TEST(PreparedPage, PagePrintedWhiteOnBlackIsTurnedOver) {
  Sheet sheet(400, 600, 0);
  sheet.Text(40, 40, 5, 12, 24, 255);
  const CPreparedPage prepared(sheet.View(), 128);
  EXPECT_EQ(prepared.InvertedRegions(), 1);
  EXPECT_EQ(prepared.Scale(), 1);
  const PageView v = prepared.View();
  ASSERT_EQ(v.rows, 400);
  // The margin is paper again, the rings' strokes ink.
  EXPECT_EQ(v.narrow[5 * 600 + 5], 255);
  EXPECT_EQ(v.narrow[41 * 600 + 41], 0);
}

// A dark box of white letters on a white page is turned over inside its
// box; a dark picture (solid, or its holes no letters) is left as it is.
TEST(PreparedPage, DarkBoxOfLettersIsTurnedOverAndPicturesAreNot) {
  struct Case {
    const char* name;
    bool letters;     // white rings inside the box
    bool specks;      // else: a few white specks only
    int inverted;
  };
  for (const Case& c : {Case{"letters", true, false, 1}, Case{"solid", false, false, 0},
                        Case{"specks", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    Sheet sheet(600, 800);
    sheet.Text(20, 40, 2, 20, 24, 0);         // text on the paper
    sheet.Fill(200, 100, 300, 600, 0);        // the dark box
    if (c.letters) sheet.Text(240, 140, 4, 14, 24, 255);
    if (c.specks)
      for (int k = 0; k < 8; ++k) sheet.Fill(220 + 30 * k, 120 + 60 * k, 2, 2, 255);
    const CPreparedPage prepared(sheet.View(), 128);
    EXPECT_EQ(prepared.InvertedRegions(), c.inverted);
    const PageView v = prepared.View();
    // Outside the box nothing changed.
    EXPECT_EQ(v.narrow[21 * 800 + 41], 0);
    EXPECT_EQ(v.narrow[150 * 800 + 50], 255);
    // Inside, the box's background is paper when it was turned over.
    EXPECT_EQ(v.narrow[205 * 800 + 105], c.inverted ? 255 : 0);
  }
}

// Text whose components measure under kSmallText is scaled up by a whole
// factor to reach kReadableText; boxes read on it come back in the input's
// pixels.
TEST(PreparedPage, SmallTextIsScaledUpAndBoxesComeBack) {
  struct Case {
    int size;
    int scale;
  };
  for (const Case& c : {Case{8, 4}, Case{10, 3}, Case{16, 2}, Case{20, 1}}) {
    SCOPED_TRACE(c.size);
    Sheet sheet(240, 640);
    sheet.Text(20, 20, 5, 15, c.size, 0);
    const CPreparedPage prepared(sheet.View(), 128);
    EXPECT_EQ(prepared.Scale(), c.scale);
    EXPECT_EQ(prepared.View().rows, 240 * c.scale);
    EXPECT_EQ(prepared.View().cols, 640 * c.scale);
    if (c.scale == 1) continue;
    // The middle of the first ring's top stroke, scaled, stays ink.
    const int s = c.scale;
    const size_t row = static_cast<size_t>(20 * s + s / 2), col = static_cast<size_t>((20 + c.size / 2) * s);
    EXPECT_EQ(prepared.View().narrow[row * static_cast<size_t>(640 * s) + col], 0);
    const ComponentBox scaled{20 * s, (20 + c.size) * s - 1, 20 * s, (20 + c.size) * s - 1};
    EXPECT_EQ(prepared.ToInput(scaled), (ComponentBox{20, 20 + c.size - 1, 20, 20 + c.size - 1}));
    PageResult result;
    result.lines.push_back({scaled, 30.0 * s + (s - 1) / 2.0, 0.0, 5.0 * s, 8.0 * s});
    prepared.ToInput(result);
    EXPECT_EQ(result.lines[0].box, (ComponentBox{20, 20 + c.size - 1, 20, 20 + c.size - 1}));
    EXPECT_NEAR(result.lines[0].baseline, 30.0, 1e-9);
    EXPECT_NEAR(result.lines[0].xHeight, 5.0, 1e-9);
  }
}

// A grey page on even paper is binarised with its own threshold, as the
// import binarises a page (ink below it); a page whose paper falls below
// that threshold across part of it gets a local threshold instead, and its
// dark side's paper stays paper.
TEST(PreparedPage, GreyPagesAreBinarisedLocallyWhereThePaperIsUneven) {
  struct Case {
    const char* name;
    int darkest;  // the paper's level at the right edge (it is 230 at the left)
    bool local;
  };
  for (const Case& c : {Case{"even", 230, false}, Case{"shaded", 70, true}}) {
    SCOPED_TRACE(c.name);
    Sheet sheet(300, 640);
    sheet.Text(20, 20, 6, 20, 22, 0);
    // The paper falls from 230 to `darkest` left to right, the ink stays a
    // quarter of the paper's level.
    for (int r = 0; r < sheet.rows; ++r)
      for (int col = 0; col < sheet.cols; ++col) {
        uint8_t& v = sheet.px[static_cast<size_t>(r) * 640 + static_cast<size_t>(col)];
        const double paper = 230.0 + (c.darkest - 230.0) * col / 639.0;
        v = static_cast<uint8_t>(v == 0 ? paper / 4 : paper);
      }
    const int threshold = 100;  // between the bright side's ink and paper
    const CPreparedPage prepared(sheet.View(), threshold);
    EXPECT_EQ(prepared.LocalThreshold(), c.local);
    const PageView v = prepared.View();
    ASSERT_EQ(v.cols, 640);
    // Paper between the rings on the dark side stays paper; a stroke is ink.
    EXPECT_EQ(v.narrow[static_cast<size_t>(20 + 11) * 640 + 640 - 30], 255);
    EXPECT_EQ(v.narrow[static_cast<size_t>(20 + 1) * 640 + 20 + 11], 0);
    if (!c.local) {
      for (size_t i = 0; i < sheet.px.size(); ++i)
        ASSERT_EQ(v.narrow[i], sheet.px[i] < threshold ? 0 : 255) << i;
    }
  }
}

// The text's size is the letters', on a line cut tight from a page (its
// letters nearly as high as it) and among specks of broken print as many
// as the letters: such text is not scaled up.
TEST(PreparedPage, TextSizeIsTheLettersOnALineAndAmongSpecks) {
  struct Case {
    const char* name;
    int rows;
    int specks;  // 2 x 2 specks between the lines
  };
  for (const Case& c : {Case{"a line cut tight", 44, 0}, Case{"a page with specks", 300, 60}}) {
    SCOPED_TRACE(c.name);
    Sheet sheet(c.rows, 640);
    sheet.Text(12, 20, c.rows > 100 ? 5 : 1, 20, 20, 0);
    for (int k = 0; k < c.specks; ++k) sheet.Fill(35 + 40 * (k % 5), 20 + 10 * (k / 5), 2, 2, 0);
    EXPECT_EQ(TextSizeOf(sheet.View()), 20.0);
    EXPECT_EQ(CPreparedPage(sheet.View(), 128).Scale(), 1);
  }
}

TEST(PreparedPage, ThirtyTwoBitPagesAndBlankPagesAreReadAsTheyAre) {
  const std::vector<int32_t> wide(100 * 100, 0);
  const CPreparedPage fromWide(PageView::Of(std::span<const int32_t>(wide), 100, 100), 0);
  EXPECT_EQ(fromWide.View().wide.data(), wide.data());
  Sheet blank(100, 100);
  const CPreparedPage fromBlank(blank.View(), 128);
  EXPECT_EQ(fromBlank.View().narrow.data(), blank.px.data());
  EXPECT_EQ(TextSizeOf(blank.View()), 0.0);
}

// InkGap: the least gap between a's rightmost and b's leftmost ink in the
// rows both have ink, within the rows asked.
TEST(InkGap, LeastGapInTheRowsBothHaveInk) {
  // An "f"-like left glyph: a stem at columns 0-2 on rows 0-9, a hook at
  // columns 0-8 on row 0.
  std::vector<InkRun> f{{0, 0, 8}};
  for (int r = 1; r < 10; ++r) f.push_back({r, 0, 2});
  struct Case {
    const char* name;
    std::vector<InkRun> b;
    int top, bottom;
    double gap;
  };
  const std::vector<Case> cases = {
      {"beside the stem", {{4, 10, 12}, {5, 10, 12}}, 0, 9, 7},
      {"under the hook, the stem's rows only", {{2, 10, 12}}, 1, 9, 7},
      {"the hook's row counts when asked", {{0, 10, 12}, {5, 10, 12}}, 0, 9, 1},
      {"touching", {{3, 3, 5}}, 0, 9, 0},
      {"crossing", {{3, 1, 5}}, 0, 9, 0},
      {"no shared row", {{12, 10, 12}}, 0, 9, -1},
      {"rows outside the band", {{4, 10, 12}}, 5, 9, -1},
      {"empty band", {{4, 10, 12}}, 5, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InkGap(f, c.b, c.top, c.bottom), c.gap);
  }
}

}  // namespace
}  // namespace lumiro
