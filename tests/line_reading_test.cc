// Tests of reading a page's lines: with a network that answers "x" in
// every frame whose image column holds ink and the blank elsewhere, each
// blot of a line reads as one "x" whose box is the blot's (refined to its
// ink), in reading order, on a straight page and on one the layout turned;
// the page result of the line reading: written texts with their spaces and
// line breaks, boxes, lines, adaptive classes and confidences.
#include "engine/lines/line_reading.h"

#include "engine/adaptive/adaptive_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lumiro {
namespace {

// conv 1x1 (ink as it is), max over all 36 rows of a column, then blank
// 5 - 10 ink, space -100, "x" 10 ink - 5.
CLineNetwork InkNetwork() {
  const std::string header =
      "lumiro-line-network 1\nheight 36\nx-height 12\nbaseline-row 25\nmargin 0.5\nclasses 3\n"
      "class blank\nclass 20\nclass 78\nlayer conv 1 1 1 1\nlayer maxpool 36 1\nlayer columns\n"
      "layer linear 1 3\nvalues 8\n";
  const float values[8] = {1.0f, 0.0f, -10.0f, 0.0f, 10.0f, 5.0f, -100.0f, -5.0f};
  std::vector<uint8_t> bytes(header.begin(), header.end());
  const auto* v = reinterpret_cast<const uint8_t*>(values);
  bytes.insert(bytes.end(), v, v + sizeof values);
  CLineNetwork net;
  std::string error;
  EXPECT_TRUE(net.Parse(bytes, error)) << error;
  return net;
}

struct Blot {
  int top, bottom, left, right;
};

// A white page with black blots; `turn` degrees turns the whole page
// clockwise about its centre (nearest pixel).
GreyPage PageOf(int rows, int cols, const std::vector<Blot>& blots, double turn = 0.0) {
  GreyPage page;
  page.width = cols;
  page.height = rows;
  page.grey.assign(static_cast<size_t>(rows) * cols, 255);
  const double t = turn * M_PI / 180.0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // The point of the straight page that lands on (c, r).
      const double dx = c + 0.5 - cols / 2.0, dy = r + 0.5 - rows / 2.0;
      const double sx = cols / 2.0 + dx * std::cos(t) + dy * std::sin(t);
      const double sy = rows / 2.0 - dx * std::sin(t) + dy * std::cos(t);
      for (const Blot& b : blots)
        if (sy >= b.top && sy < b.bottom + 1 && sx >= b.left && sx < b.right + 1)
          page.grey[static_cast<size_t>(r) * cols + c] = 0;
    }
  }
  return page;
}

TEST(LineReadingTest, EachBlotReadsAsOneCharacterOverItsColumns) {
  const CLineNetwork net = InkNetwork();
  ASSERT_TRUE(net.Loaded());
  // Two lines of blots 24 pixels high standing on rows 139 and 239.
  std::vector<Blot> blots;
  for (int line = 0; line < 2; ++line)
    for (int k = 0; k < 8; ++k) blots.push_back({116 + 100 * line, 139 + 100 * line, 100 + 60 * k, 123 + 60 * k});
  for (const double turn : {0.0, 2.0}) {
    SCOPED_TRACE(turn);
    const PageLines page = LayOutPageLines(PageOf(400, 700, blots, turn));
    EXPECT_EQ(page.layout.angle != 0.0, turn != 0.0) << page.layout.angle;
    const std::vector<LineReading> lines = ReadPageLines(net, page);
    ASSERT_EQ(lines.size(), 2u);
    for (int line = 0; line < 2; ++line) {
      const LineReading& reading = lines[static_cast<size_t>(line)];
      EXPECT_EQ(reading.text, "xxxxxxxx");
      ASSERT_EQ(reading.characters.size(), 8u);
      for (int k = 0; k < 8; ++k) {
        const LineCharacter& c = reading.characters[static_cast<size_t>(k)];
        EXPECT_EQ(c.text, "x");
        EXPECT_GT(c.confidence, 0.99);
        // The blot's box, to within a pixel of the image (two of the page
        // at this scale) and the turn's slant.
        const double slack = turn == 0.0 ? 2.5 : 6.0;
        EXPECT_NEAR(c.box.left, 100 + 60 * k, slack) << k;
        EXPECT_NEAR(c.box.right, 123 + 60 * k, slack) << k;
        EXPECT_NEAR(c.box.top, 116 + 100 * line, turn == 0.0 ? 2.5 : 12.0) << k;
        EXPECT_NEAR(c.box.bottom, 139 + 100 * line, turn == 0.0 ? 2.5 : 12.0) << k;
      }
    }
  }
}

TEST(LineReadingTest, APageWithoutInkHasNoLines) {
  const CLineNetwork net = InkNetwork();
  EXPECT_TRUE(ReadPageLines(net, LayOutPageLines(PageOf(200, 300, {}))).empty());
}

TEST(LineReadingTest, ThePageResultWritesTheLinesCharactersWithBoxesAndClasses) {
  const CLineNetwork net = InkNetwork();
  // Two lines of three blots each; the grey page, ink below the threshold.
  std::vector<Blot> blots;
  for (int line = 0; line < 2; ++line)
    for (int k = 0; k < 3; ++k) blots.push_back({116 + 100 * line, 139 + 100 * line, 100 + 60 * k, 123 + 60 * k});
  const ImportedPage page = PrepareGreyPage(PageOf(400, 700, blots));
  const PageView view = PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width);
  const PageResult result = ReadLines(net, view, page.threshold);
  ASSERT_TRUE(result.Ok());
  EXPECT_TRUE(result.adaptiveClasses);
  EXPECT_EQ(result.lineCount, 2);
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_NEAR(result.lines[1].baseline, 239.0, 1.5);
  std::string written;
  for (const CharacterResult& c : result.characters) written += c.text;
  EXPECT_EQ(written, "xxx\nxxx\n");
  // Every line in a paragraph of a block, in order.
  int next = 0;
  for (const TextBlockLines& b : result.blocks)
    for (const ParagraphLines& p : b.paragraphs) {
      EXPECT_EQ(p.firstLine, next);
      next = p.lastLine + 1;
    }
  EXPECT_EQ(next, 2);
  ASSERT_EQ(result.characters.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    const CharacterResult& c = result.characters[k];
    EXPECT_EQ(c.line, static_cast<int>(k / 3));
    EXPECT_EQ(c.text, k % 3 == 2 ? "x\n" : "x");
    EXPECT_EQ(AdaptiveClassText(c.winner), "x");
    EXPECT_GT(c.winnerValue, 0.99);
    EXPECT_LT(c.runnerUpValue, 0.01);
    EXPECT_NEAR(c.box.left, 100 + 60 * static_cast<int>(k % 3), 2.5);
    EXPECT_NEAR(c.box.top, 116 + 100 * static_cast<int>(k / 3), 2.5);
  }
  // The same page binarised reads the same text.
  ImportedPage binary = page;
  BinarisePage(binary);
  EXPECT_EQ(ReadLines(net, PageView::Of(std::span<const uint8_t>(binary.grey), binary.height, binary.width),
                      binary.threshold)
                .Text(),
            result.Text());
}

TEST(LineReadingTest, PlacingSplitsTouchingCharactersAtTheirLeastInk) {
  // A line image of two blots joined by a thin bridge, and two characters
  // whose frames lie inside either blot: the split falls on the bridge.
  LineImage image;
  image.height = 36;
  image.width = 40;
  image.scale = 1.0;
  image.baselineEdge = 25.0;
  image.baselineRow = 25.0;
  image.xHeight = 12.0;
  image.grey.assign(36 * 40, 255);
  const auto ink = [&](int r0, int r1, int c0, int c1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) image.grey[static_cast<size_t>(r * 40 + c)] = 0;
  };
  ink(13, 24, 4, 15);   // the first blot
  ink(20, 21, 16, 21);  // the bridge, two rows
  ink(10, 24, 22, 33);  // the second, taller
  DecodedLine decoded;
  decoded.characters = {{2, 2, 2, 0.9, 0, 0.0}, {2, 6, 6, 0.9, 0, 0.0}};  // frames of 4 columns
  const std::vector<std::string> classes = {"", " ", "x"};
  const PageLayout layout;
  const std::vector<LineCharacter> placed = PlaceCharacters(decoded, image, 4, classes, layout);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].box.left, 4);
  EXPECT_GE(placed[0].box.right, 15);
  EXPECT_LE(placed[0].box.right, 21);
  EXPECT_GE(placed[1].box.left, 16);
  EXPECT_LE(placed[1].box.left, 22);
  EXPECT_EQ(placed[1].box.right, 33);
  EXPECT_EQ(placed[0].box.top, 13);
  EXPECT_EQ(placed[1].box.top, 10);
  EXPECT_EQ(placed[0].box.bottom, 24);
}

}  // namespace
}  // namespace lumiro
