// Tests of character separation: labelling, reading order, space and
// line-break marks on small hand-made pages, a literal slow separation as
// the reference for random pages, growth past 1000 and 2000 components, and
// the pending stack's limit.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/grey_image.h"

namespace lumiro {

void PrintTo(const ComponentBox& b, std::ostream* os) {
  *os << "{t" << b.top << " b" << b.bottom << " l" << b.left << " r" << b.right << "}";
}

namespace {

constexpr int32_t kInk = 0;
constexpr int32_t kPaper = 255;

// A page under construction: grey levels, row-major.
struct Sheet {
  int rows = 0;
  int cols = 0;
  std::vector<int32_t> pixels;

  Sheet(int r, int c) : rows(r), cols(c), pixels(static_cast<size_t>(r) * c, kPaper) {}
  int32_t& At(int r, int c) { return pixels[static_cast<size_t>(r) * cols + c]; }
  int32_t At(int r, int c) const { return pixels[static_cast<size_t>(r) * cols + c]; }
  // Fills the rectangle's part inside the page.
  void Fill(int top, int left, int height, int width, int32_t value = kInk) {
    for (int r = std::max(top, 0); r < std::min(top + height, rows); ++r)
      for (int c = std::max(left, 0); c < std::min(left + width, cols); ++c) At(r, c) = value;
  }
};

// '#' ink, anything else paper.
Sheet SheetFromArt(const std::vector<std::string>& art) {
  Sheet sheet(static_cast<int>(art.size()), art.empty() ? 0 : static_cast<int>(art[0].size()));
  for (int r = 0; r < sheet.rows; ++r)
    for (int c = 0; c < sheet.cols; ++c)
      if (art[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#') sheet.At(r, c) = kInk;
  return sheet;
}

// What a separation produced: the boxes in final order and the component
// numbers that carry a space mark (1..count) or a line-break mark (0..count).
struct Separated {
  int count = 0;
  std::vector<ComponentBox> boxes;
  std::vector<int> spaces;
  std::vector<int> breaks;
};

void ExpectSame(const Separated& got, const Separated& want) {
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.boxes, want.boxes);
  EXPECT_EQ(got.spaces, want.spaces);
  EXPECT_EQ(got.breaks, want.breaks);
}

// Separates the sheet and reads everything back, through the page image and
// through the byte-page road (which must agree with it).
Separated Separate(const Sheet& sheet, int threshold = 0) {
  CPageImage page(sheet.pixels, sheet.rows, sheet.cols);
  Separated out;
  out.count = page.SeparateCharacters(threshold);
  EXPECT_TRUE(page.IsSeparated());
  EXPECT_EQ(page.ComponentCount(), out.count);
  const Separation& s = page.GetSeparation();
  EXPECT_EQ(s.Count(), out.count);
  for (int k = 1; k <= out.count; ++k) {
    out.boxes.push_back(page.Box(k));
    if (s.SpaceAfter(k)) out.spaces.push_back(k);
  }
  for (int k = 1; k <= out.count; ++k)
    if (s.LineBreakAfter(k)) out.breaks.push_back(k);
  // Marks outside the components read as absent.
  EXPECT_FALSE(s.SpaceAfter(0));
  EXPECT_FALSE(s.SpaceAfter(out.count + 1));
  EXPECT_FALSE(s.LineBreakAfter(out.count + 1));

  // Levels clamped to bytes keep which side of the threshold they lie on
  // when the threshold is a byte.
  if (threshold >= 0 && threshold <= 255) {
    std::vector<uint8_t> bytes(sheet.pixels.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>(std::clamp(sheet.pixels[i], 0, 255));
    const Separation b = SeparatePage(bytes, sheet.rows, sheet.cols, threshold);
    EXPECT_EQ(b.boxes, s.boxes);
    EXPECT_EQ(b.spaceAfter, s.spaceAfter);
    EXPECT_EQ(b.lineBreakAfter, s.lineBreakAfter);
  }
  return out;
}

// The separation done the slow, literal way: integer planes, the band of the
// line check rescanned after every component, an exchanging insertion sort
// that carries the space marks along.  The reference for the fast one.
Separated ReferenceSeparate(const Sheet& sheet, int threshold = 0) {
  const int rows = sheet.rows, cols = sheet.cols;
  std::vector<std::vector<int>> work(rows, std::vector<int>(cols)), reference = work;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      work[r][c] = reference[r][c] = sheet.At(r, c) <= threshold ? 1 : 0;

  std::vector<ComponentBox> boxes;
  std::vector<int> spaceMark(1, 0), breakMark(1, 0);
  std::vector<std::pair<int, int>> stack;
  int count = 0, lineTop = 4000, lineBottom = 0, lineStart = 1;
  bool spaceFlag = false, lineEndFlag = false;

  auto expand = [&](int row, int col, ComponentBox& box) {
    for (int r = row - 1; r <= row + 1; ++r)
      for (int c = col - 1; c <= col + 1; ++c) {
        if (r < 0 || r >= rows || c < 0 || c >= cols || work[r][c] == 0) continue;
        if (r < box.top) box.top = r;
        if (r > box.bottom) {
          box.bottom = r;
          if (r > lineBottom) lineBottom = r;
        }
        if (c < box.left) box.left = c;
        if (c > box.right) box.right = c;
        work[r][c] = 0;
        stack.emplace_back(r, c);
      }
  };
  auto endLine = [&] {
    lineTop = 4000;
    breakMark[count] = 1;
    for (int i = lineStart + 1; i <= count; ++i)
      for (int j = i; j > lineStart && boxes[j - 1].left < boxes[j - 2].left; --j) {
        std::swap(boxes[j - 1], boxes[j - 2]);
        std::swap(spaceMark[j], spaceMark[j - 1]);
      }
    lineStart = count + 1;
  };

  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (work[r][c] == 0) continue;
      ComponentBox box{r, r, c, c};
      if (r < lineTop) lineTop = r;
      work[r][c] = 0;
      expand(r, c, box);
      while (!stack.empty()) {
        const auto [pr, pc] = stack.back();
        stack.pop_back();
        expand(pr, pc, box);
      }
      ++count;
      boxes.push_back(box);
      spaceMark.push_back(0);
      breakMark.push_back(0);
      if (lineTop < lineBottom) {
        spaceFlag = true;
        for (int br = lineTop; br < lineBottom && spaceFlag; ++br)
          for (int bc = box.right + 1; bc <= box.right + 4; ++bc)
            if (bc < cols && reference[br][bc] == 1) {
              spaceFlag = false;
              break;
            }
      }
      if (spaceFlag) spaceMark[count] = 1;
      if (lineTop < lineBottom) {
        lineEndFlag = true;
        for (int br = lineTop; br < lineBottom && lineEndFlag; ++br)
          for (int bc = 0; bc < cols; ++bc)
            if (work[br][bc] == 1) {
              lineEndFlag = false;
              break;
            }
      }
      if (lineEndFlag) {
        endLine();
        break;
      }
    }
  }
  endLine();

  Separated out;
  out.count = count;
  out.boxes = boxes;
  for (int k = 1; k <= count; ++k)
    if (spaceMark[k] == 1) out.spaces.push_back(k);
  for (int k = 1; k <= count; ++k)
    if (breakMark[k] == 1) out.breaks.push_back(k);
  return out;
}

class SeparationTest : public ::testing::Test {};

TEST_F(SeparationTest, PageWithoutImageFailsAndChangesNothing) {
  CPageImage page;
  EXPECT_EQ(page.SeparateCharacters(), -1);
  EXPECT_FALSE(page.IsSeparated());
  EXPECT_EQ(page.ComponentCount(), 0);
  EXPECT_EQ(page.GetSeparation().Count(), 0);
}

TEST_F(SeparationTest, PageWithoutInkHasNoComponents) {
  const Sheet sheet = SheetFromArt({".....", ".....", "....."});
  CPageImage page(sheet.pixels, sheet.rows, sheet.cols);
  EXPECT_EQ(page.SeparateCharacters(), 0);
  EXPECT_TRUE(page.IsSeparated());
  EXPECT_EQ(page.ComponentCount(), 0);
  int h = 0, w = 0;
  EXPECT_EQ(page.GetComponentSize(1, h, w), -1);
  EXPECT_FALSE(page.GetSeparation().SpaceAfter(1));
}

TEST_F(SeparationTest, InkIsAtOrBelowTheThreshold) {
  Sheet sheet(1, 12);
  sheet.At(0, 0) = 0;
  sheet.At(0, 5) = 1;
  sheet.At(0, 10) = 2;
  CPageImage page(sheet.pixels, sheet.rows, sheet.cols);
  EXPECT_EQ(page.SeparateCharacters(), 1);  // kSeparationThreshold is 0
  EXPECT_EQ(page.SeparateCharacters(1), 2);
  EXPECT_EQ(page.Box(2).left, 5);
  EXPECT_EQ(page.SeparateCharacters(2), 3);
}

// A hand-made page and what its separation must give.
struct ArtCase {
  const char* name;
  std::vector<std::string> art;
  std::vector<ComponentBox> boxes;  // {top, bottom, left, right}
  std::vector<int> spaces;
  std::vector<int> breaks;
};

void PrintTo(const ArtCase& c, std::ostream* os) {
  *os << c.name;
}

class SeparationArtTest : public ::testing::TestWithParam<ArtCase> {};

TEST_P(SeparationArtTest, BoxesAndMarks) {
  const ArtCase& c = GetParam();
  const Sheet sheet = SheetFromArt(c.art);
  Separated want;
  want.count = static_cast<int>(c.boxes.size());
  want.boxes = c.boxes;
  want.spaces = c.spaces;
  want.breaks = c.breaks;
  {
    SCOPED_TRACE("separation");
    ExpectSame(Separate(sheet), want);
  }
  {
    SCOPED_TRACE("reference");  // the reference must agree with the hand-made result
    ExpectSame(ReferenceSeparate(sheet), want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SeparationArtTest,
    ::testing::Values(
        // The first component's band has no row and the flags start false:
        // no space despite the blank strip; the final line end breaks.
        ArtCase{"OnePixel", {".....", "..#..", "....."}, {{1, 1, 2, 2}}, {}, {1}},
        ArtCase{"CornerTouchingPixels", {"#...", ".#..", "..#.", "...."}, {{0, 2, 0, 2}}, {1}, {1}},
        // Seeded at its top-right pixel, the box still grows to the left.
        ArtCase{"CornerTouchingLeftwards", {"..#", ".#.", "#.."}, {{0, 2, 0, 2}}, {1}, {1}},
        ArtCase{"OnePixelWideF",
                {"#####.", "#.....", "###...", "#.....", "#....."},
                {{0, 4, 0, 4}},
                {1},
                {1}},
        // Four blank columns over the band make a space; the strip of the
        // right one lies inside the page and is blank too, so the line's
        // last component carries both marks.
        ArtCase{"FourBlankColumns",
                {"##....##.....", "##....##.....", "##....##....."},
                {{0, 2, 0, 1}, {0, 2, 6, 7}},
                {1, 2},
                {2}},
        ArtCase{"ThreeBlankColumns",
                {"##...##.....", "##...##.....", "##...##....."},
                {{0, 2, 0, 1}, {0, 2, 5, 6}},
                {2},
                {2}},
        // The bottom row of the line is outside the band: ink there does not
        // prevent the space.
        ArtCase{"InkOnlyBelowTheBand",
                {"##.......", "##.......", "##...##..", ".....##.."},
                {{0, 2, 0, 1}, {2, 3, 5, 6}},
                {1, 2},
                {1, 2}},
        // Columns past the right edge count as background.
        ArtCase{"StripPastTheRightEdge",
                {"##....##", "##....##", "##....##"},
                {{0, 2, 0, 1}, {0, 2, 6, 7}},
                {1, 2},
                {2}},
        // Discovery: A (tall bar, with a space), B, C (with a space), D.
        // Final: B and D (equal left, discovery order), C, A; the space
        // marks move with their boxes, the line break stays at 4.
        ArtCase{"OrderByLeftTiesInDiscoveryOrder",
                {"............#.", "............#.", "..##........#.", "..##..##....#.",
                 "......##....#.", "..##........#.", "..##........#."},
                {{2, 3, 2, 3}, {5, 6, 2, 3}, {3, 4, 6, 7}, {0, 6, 12, 12}},
                {3, 4},
                {4}},
        // Two-row i dots are the topmost ink: once the last dot is taken the
        // band (row 0) holds no unassigned ink and the dots form a line.
        ArtCase{"IDotsFormTheirOwnLine",
                {".##........##...", ".##........##...", "................", ".##..####..##...",
                 ".##..####..##...", ".##..####..##...", ".##..####..##..."},
                {{0, 1, 1, 2}, {0, 1, 11, 12}, {3, 6, 1, 2}, {3, 6, 5, 8}, {3, 6, 11, 12}},
                {1, 2, 5},
                {2, 5}},
        // An l reaching into the rows of the dots keeps everything in one
        // line: dot and stem of each i tie on left and keep scan order.
        ArtCase{
            "LetterReachingTheDotsJoinsThem",
            {".##........##.##..", ".##........##.##..", "..............##..", ".##..####..##.##..",
             ".##..####..##.##..", ".##..####..##.##..", ".##..####..##.##.."},
            {{0, 1, 1, 2},
             {3, 6, 1, 2},
             {3, 6, 5, 8},
             {0, 1, 11, 12},
             {3, 6, 11, 12},
             {0, 6, 14, 15}},
            {1, 6},
            {6}},
        // The dash after a line end has a band of no row: it keeps the space
        // flag (despite the pixel two columns on) and the line-end flag, so it
        // is a line of its own and the rest of its row is not scanned.  The
        // lone pixel at (3, 4) is never found; the pixel at (3, 6) is found
        // from the row below, with the box's top above its seed.
        ArtCase{"OneRowDashIsALine",
                {"##......", "##......", "........", "###.#.#.", "......##"},
                {{0, 1, 0, 1}, {3, 3, 0, 2}, {3, 4, 6, 7}},
                {1, 2, 3},
                {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeparationTest, LineTopStaysAt4000OnTallPages) {
  // X and Z form a line at rows 4001-4002; Y below starts a line whose top
  // stays 4000, so its band reaches up to Z's ink, which prevents its space.
  Sheet sheet(4010, 10);
  sheet.Fill(4001, 0, 2, 2);  // X
  sheet.Fill(4001, 3, 2, 2);  // Z
  sheet.Fill(4005, 0, 2, 2);  // Y
  Separated want;
  want.count = 3;
  want.boxes = {{4001, 4002, 0, 1}, {4001, 4002, 3, 4}, {4005, 4006, 0, 1}};
  want.spaces = {2};
  want.breaks = {2, 3};
  ExpectSame(Separate(sheet), want);
}

TEST_F(SeparationTest, TablesGrowPast1000And2000Components) {
  // 50 lines of 50 squares; within a line the even squares (three rows high)
  // are found before the odd ones (two rows, a row lower), so every line is
  // reordered.  Squares stand 4 columns apart: all carry a space mark.
  constexpr int kLines = 50, kPerLine = 50;
  Sheet sheet(kLines * 5, kPerLine * 6);
  for (int i = 0; i < kLines; ++i)
    for (int j = 0; j < kPerLine; ++j) sheet.Fill(i * 5 + j % 2, j * 6, 3 - j % 2, 2);
  const Separated got = Separate(sheet);
  ASSERT_EQ(got.count, kLines * kPerLine);
  for (int i = 0; i < kLines; ++i)
    for (int j = 0; j < kPerLine; ++j) {
      const ComponentBox want{i * 5 + j % 2, i * 5 + 2, j * 6, j * 6 + 1};
      ASSERT_EQ(got.boxes[static_cast<size_t>(i * kPerLine + j)], want) << i << " " << j;
    }
  EXPECT_EQ(got.spaces.size(), static_cast<size_t>(got.count));
  std::vector<int> breaks;
  for (int i = 1; i <= kLines; ++i) breaks.push_back(i * kPerLine);
  EXPECT_EQ(got.breaks, breaks);
  ExpectSame(got, ReferenceSeparate(sheet));
}

// The fast line check must give exactly the literal result.
TEST_F(SeparationTest, MatchesTheLiteralSeparationOnRandomPages) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    const int rows = pick(6, 70);
    const int cols = pick(6, 90);
    Sheet sheet(rows, cols);
    if (seed % 2 == 0) {
      // Text-like lines: glyphs of varying height, some with dots or
      // ascenders, gaps of 1 to 6 columns, the odd dash.
      for (int base = pick(0, 4); base + 8 < sheet.rows; base += pick(8, 14)) {
        for (int c = pick(0, 3); c < sheet.cols; c += pick(1, 6)) {
          const int w = pick(1, 5), h = pick(3, 6);
          switch (pick(0, 5)) {
            case 0:
              sheet.Fill(base - 3, c, 2, w);
              sheet.Fill(base, c, h, w);
              break;  // i
            case 1:
              sheet.Fill(base - pick(1, 4), c, h + 4, 1);
              break;  // l
            case 2:
              sheet.Fill(base + h / 2, c, 1, w + 2);
              break;  // dash
            case 3:
              sheet.Fill(base, c, h, w);
              sheet.Fill(base + 1, c + 1, h - 2, std::max(w - 2, 0), kPaper);
              break;
            default:
              sheet.Fill(base + 6 - h, c, h, w);
              break;
          }
          c += w;
        }
      }
    } else {
      // Scattered rectangles, bars, dashes and stray pixels.
      const int shapes = pick(0, 30);
      for (int s = 0; s < shapes; ++s) {
        const int r = pick(-2, sheet.rows), c = pick(-2, sheet.cols);
        switch (pick(0, 4)) {
          case 0:
            sheet.Fill(r, c, pick(1, 8), pick(1, 8));
            break;
          case 1:
            sheet.Fill(r, c, 1, pick(2, 12));
            break;
          case 2:
            sheet.Fill(r, c, pick(2, 15), 1);
            break;
          case 3: {
            const int length = pick(2, 8);  // a diagonal stroke
            for (int d = 0; d < length; ++d) sheet.Fill(r + d, c + d, 1, 1);
            break;
          }
          default:
            sheet.Fill(r, c, 1, 1);
            break;
        }
      }
    }
    // Grey levels on both sides of a random threshold.
    const int threshold = pick(0, 200);
    for (int32_t& v : sheet.pixels) v = v == kInk ? pick(0, threshold) : pick(threshold + 1, 255);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSame(Separate(sheet, threshold), ReferenceSeparate(sheet, threshold));
    if (HasFailure()) break;
  }
}

TEST_F(SeparationTest, PendingStackLimitFailsWithoutEndingTheProcess) {
  auto squarePage = [](int side) {
    Sheet sheet(side + 2, side + 2);
    sheet.Fill(1, 1, side, side);
    return sheet;
  };

  const Sheet fits = squarePage(627);
  CPageImage page(fits.pixels, fits.rows, fits.cols);
  ASSERT_EQ(page.SeparateCharacters(), 1);
  EXPECT_EQ(page.Box(1), (ComponentBox{1, 627, 1, 627}));
  EXPECT_EQ(page.LastSeparationStatus(), SeparationStatus::kOk);

  const Sheet tooLarge = squarePage(628);
  CPageImage big(tooLarge.pixels, tooLarge.rows, tooLarge.cols);
  EXPECT_EQ(big.SeparateCharacters(), -1);
  EXPECT_EQ(big.LastSeparationStatus(), SeparationStatus::kStackOverflow);
  EXPECT_FALSE(big.IsSeparated());
  EXPECT_EQ(big.ComponentCount(), 0);
  int h = 0, w = 0;
  EXPECT_EQ(big.GetComponentSize(1, h, w), -1);
  EXPECT_EQ(big.GetSeparation().Count(), 0);
  const Separation value = SeparatePage(tooLarge.pixels, tooLarge.rows, tooLarge.cols, 0);
  EXPECT_EQ(value.status, SeparationStatus::kStackOverflow);
  EXPECT_TRUE(value.boxes.empty());

  // The process goes on and separates the next page normally.
  const Sheet next = SheetFromArt({"#..#"});
  CPageImage after(next.pixels, next.rows, next.cols);
  EXPECT_EQ(after.SeparateCharacters(), 2);
}

// A page of more specks than kMaxComponents is refused as soon as the count
// passes it, instead of costing the character stage minutes.
TEST_F(SeparationTest, TooManyComponentsIsRefused) {
  const int side = 1000;  // 500 x 500 specks on every other row and column
  std::vector<uint8_t> specks(static_cast<size_t>(side) * side, 255);
  for (int r = 0; r < side; r += 2)
    for (int c = 0; c < side; c += 2) specks[static_cast<size_t>(r) * side + c] = 0;
  static_assert(500 * 500 > kMaxComponents);
  const Separation s = SeparatePage(specks, side, side, 0);
  EXPECT_EQ(s.status, SeparationStatus::kTooManyComponents);
  EXPECT_TRUE(s.boxes.empty());

  // One row fewer of specks every other row stays within the limit.
  const int rows = 2 * (kMaxComponents / 500);
  const Separation fits = SeparatePage(std::span<const uint8_t>(specks).first(
                                           static_cast<size_t>(rows) * side),
                                       rows, side, 0);
  EXPECT_EQ(fits.status, SeparationStatus::kOk);
  EXPECT_EQ(fits.Count(), kMaxComponents);
}

}  // namespace
}  // namespace lumiro
