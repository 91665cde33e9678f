// text_blocks_test.cc - the adaptive layout on pages composed of rendered
// text (tools/training's renderer, Liberation Serif at 300 dpi): display
// headings read as lines of their own at the top, two columns around a
// picture read one after the other, paragraphs in the result and its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/adaptive/page_layout.h"
#include "engine/recognizer.h"
#include "image/threshold.h"
#include "tools/training/page_renderer.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;
const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

const std::vector<std::string> kBody = {
    "The council met on Monday evening in the village",
    "hall, where the clerk read the minutes of the last",
    "meeting and the members approved them as a true",
    "record of what had been decided about the roads.",
};

// A binary page under construction: 0 ink, 255 paper.
struct Sheet {
  int rows = 0, cols = 0;
  std::vector<uint8_t> px;
  Sheet(int r, int c)
      : rows(r), cols(c), px(static_cast<size_t>(r) * static_cast<size_t>(c), 255) {}
  uint8_t& At(int r, int c) { return px[static_cast<size_t>(r) * static_cast<size_t>(cols) + c]; }
  PageView View() const { return PageView::Of(std::span<const uint8_t>(px), rows, cols); }
};

class TextBlocksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_reader = std::make_unique<CRecognizer>();
    s_loaded =
        s_reader->LoadWeightsFor(Reading::kAdaptive, kData + "/adaptive.nn", nullptr, nullptr) == 0;
    s_face = std::make_unique<training::CTypeface>();
    std::string error;
    s_fontOk = std::filesystem::exists(kFont) && s_face->Open(kFont, error);
  }
  static void TearDownTestSuite() {
    s_reader.reset();
    s_face.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(s_loaded) << "data/adaptive.nn did not load";
    ASSERT_TRUE(s_fontOk) << kFont << " did not open (Debian package fonts-liberation2)";
  }

  // `lines` rendered at `points` pt (tracking 0, no margin to speak of),
  // binarised at half, and laid on the sheet with their box's top left corner at (top, left);
  // returns the rows the rendered page took.
  static int Lay(Sheet& sheet, const std::vector<std::string>& lines, double points, int top,
                 int left, int width) {
    training::PageLayout layout;
    layout.pointSize = points;
    layout.width = width;
    layout.margin = 10;
    layout.tracking = 0;
    training::RenderedPage page;
    std::string error;
    EXPECT_TRUE(training::RenderLines(lines, *s_face, layout, {}, 1, page, error)) << error;
    for (int r = 0; r < page.height && top + r < sheet.rows; ++r)
      for (int c = 0; c < page.width && left + c < sheet.cols; ++c)
        if (page.grey[static_cast<size_t>(r) * page.width + c] < 128)
          sheet.At(top + r, left + c) = 0;
    return page.height;
  }

  static PageResult Read(const Sheet& sheet) {
    ReadOptions options;
    options.reading = Reading::kAdaptive;
    return s_reader->Read(
        sheet.View(), ComputeThreshold(std::span<const uint8_t>(sheet.px), sheet.rows, sheet.cols),
        nullptr, options);
  }

  // The text of every line, without line breaks.
  static std::vector<std::string> Lines(const PageResult& r) {
    std::vector<std::string> lines(static_cast<size_t>(r.lineCount));
    for (const CharacterResult& c : r.characters)
      for (char ch : c.text)
        if (ch != '\n') lines[static_cast<size_t>(c.line)] += ch;
    return lines;
  }

  static std::unique_ptr<CRecognizer> s_reader;
  static std::unique_ptr<training::CTypeface> s_face;
  static bool s_loaded, s_fontOk;
};

std::unique_ptr<CRecognizer> TextBlocksTest::s_reader;
std::unique_ptr<training::CTypeface> TextBlocksTest::s_face;
bool TextBlocksTest::s_loaded = false;
bool TextBlocksTest::s_fontOk = false;

// A heading of display type (24 to 40 pt, its capitals over 3.2 times the
// 10 pt text's height at the larger sizes) over a paragraph: the heading is
// the page's first line, read whole, its own block; no piece of it is left
// out or written after the text.
TEST_F(TextBlocksTest, DisplayHeadingsAreLinesOfTheirOwn) {
  for (const double points : {24.0, 32.0, 40.0}) {
    SCOPED_TRACE(points);
    Sheet sheet(800, 2000);
    const int height = Lay(sheet, {"The Quarterly Report"}, points, 40, 60, 1900);
    Lay(sheet, kBody, 10, 60 + height, 60, 1900);
    const PageLayout layout = AnalysePage(sheet.View());
    EXPECT_TRUE(layout.skipped.empty());
    ASSERT_EQ(layout.lines.size(), 1 + kBody.size());
    EXPECT_GT(layout.lines[0].xHeight, 1.8 * layout.lines[1].xHeight);
    const PageResult r = Read(sheet);
    ASSERT_TRUE(r.Ok()) << r.reason;
    std::vector<std::string> expected = {"The Quarterly Report"};
    expected.insert(expected.end(), kBody.begin(), kBody.end());
    EXPECT_EQ(Lines(r), expected);
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks[0].paragraphs, (std::vector<ParagraphLines>{{0, 0}}));
  }
}

// A photo between two columns: a dark halftone mass over the gutter with
// letter-sized blots in its lighter part, and a fringe of fine dots.  No
// line runs across it (the blots inside it are its own), the left column
// is read, then the right.
TEST_F(TextBlocksTest, TwoColumnsAroundAPictureAreReadOneAfterTheOther) {
  const std::vector<std::string> left = {"The left column",  "begins the story", "and runs down",
                                         "the page beside",  "the photograph",   "to its very end",
                                         "before the right", "column is read."};
  const std::vector<std::string> right = {"The right column", "goes on with it",  "from the top",
                                          "of the page and",  "it ends the tale", "with its last",
                                          "words, after all", "the left ones."};
  Sheet sheet(900, 1800);
  Lay(sheet, left, 12, 60, 60, 620);
  Lay(sheet, right, 12, 60, 1100, 620);
  // The photo: rows 150 to 599, columns 450 to 1049, in the gutter beside
  // the lines of both columns.
  std::mt19937 random(3);
  for (int r = 140; r < 610; ++r)
    for (int c = 440; c < 1060; ++c) {
      const bool inside = r >= 150 && r < 600 && c >= 450 && c < 1050;
      const bool fringe = !inside && r % 4 == 0 && c % 4 == 0;
      sheet.At(r, c) = (inside && random() % 5 != 0) || fringe ? 0 : 255;
    }
  // Its light lower middle (open below, no hole of the mass) holds
  // letter-sized blots.
  for (int r = 300; r < 600; ++r)
    for (int c = 550; c < 950; ++c) sheet.At(r, c) = 255;
  for (int r = 320; r + 30 < 600; r += 60)
    for (int c = 570; c + 20 < 950; c += 70)
      for (int i = 0; i < 22; ++i)
        for (int k = 0; k < 14; ++k) sheet.At(r + i, c + k) = 0;
  const PageLayout layout = AnalysePage(sheet.View());
  ASSERT_GE(layout.lines.size(), left.size() + right.size());
  // Every line lies in one column, the left column's lines first.
  bool inRight = false;
  for (const TextLine& line : layout.lines) {
    if (line.box.top > 650) continue;  // below the columns: none expected
    const bool isLeft = line.box.right < 450;
    const bool isRight = line.box.left > 1050;
    EXPECT_TRUE(isLeft || isRight) << line.box.left << ".." << line.box.right;
    if (isRight) inRight = true;
    EXPECT_FALSE(inRight && isLeft) << "a left line after the right column's";
  }
  // Read: the columns' lines in order, a block each, the photo listed.
  const PageResult r = Read(sheet);
  ASSERT_TRUE(r.Ok()) << r.reason;
  std::vector<std::string> expected = left;
  expected.insert(expected.end(), right.begin(), right.end());
  EXPECT_EQ(Lines(r), expected);
  EXPECT_EQ(r.blocks.size(), 2u);
  EXPECT_FALSE(r.skipped.empty());
}

// A caption under a photo in the gutter, beside lines of both columns: read
// after the left column, before the right; no line runs across.
TEST_F(TextBlocksTest, ACaptionBetweenColumnsIsReadAfterTheLeftOne) {
  std::vector<std::string> left, right;
  for (int k = 0; k < 12; ++k) {
    left.push_back("the left side " + std::to_string(k + 1));
    right.push_back("the right one " + std::to_string(k + 1));
  }
  Sheet sheet(1000, 1800);
  Lay(sheet, left, 12, 60, 60, 620);
  Lay(sheet, right, 12, 60, 1100, 620);
  for (int r = 150; r < 450; ++r)
    for (int c = 500; c < 1000; ++c) sheet.At(r, c) = (r + c) % 3 == 0 ? 255 : 0;
  const std::vector<std::string> caption = {"A caption", "under it"};
  Lay(sheet, caption, 12, 480, 640, 400);
  const PageResult r = Read(sheet);
  ASSERT_TRUE(r.Ok()) << r.reason;
  std::vector<std::string> expected = left;
  expected.insert(expected.end(), caption.begin(), caption.end());
  expected.insert(expected.end(), right.begin(), right.end());
  EXPECT_EQ(Lines(r), expected);
}

// Paragraphs set in by their first line: one block of three paragraphs,
// a blank line between them in the text.
TEST_F(TextBlocksTest, ParagraphsAreToldByTheirFirstLines) {
  const std::vector<std::string> text = {
      "      The first paragraph opens the page with a line",
      "that is set in, and it ends with a short one.",
      "      The second paragraph follows it directly, with",
      "no blank line between them, but its first line is",
      "set in as well.",
      "      The third one closes the page.",
  };
  Sheet sheet(700, 2000);
  Lay(sheet, text, 10, 60, 60, 1900);
  const PageResult r = Read(sheet);
  ASSERT_TRUE(r.Ok()) << r.reason;
  ASSERT_EQ(r.lineCount, 6);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].paragraphs, (std::vector<ParagraphLines>{{0, 1}, {2, 4}, {5, 5}}));
  const std::string out = r.Text();
  EXPECT_NE(out.find("short one.\n\nThe second"), std::string::npos) << out;
  EXPECT_NE(out.find("as well.\n\nThe third"), std::string::npos) << out;
  EXPECT_EQ(out.find("directly, with\n\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace lumiro
