// Tests of the output formats: words and lines grouped from a page result
// (spaces, line breaks, merged dots, malformed text), the confidence of
// words, the baseline estimate, tesseract's TSV rows, hOCR documents checked
// by a strict XML reader (tests/hocr_check.py), and the bundled example page
// read by the engine and written in both formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_import.h"
#include "engine/recognizer.h"
#include "output/baseline.h"
#include "output/hocr_writer.h"
#include "output/tsv_writer.h"
#include "output/word_grouping.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;

// An inclusive box from its corners.
ComponentBox Box(int left, int top, int right, int bottom) { return {top, bottom, left, right}; }

// One component of a hand-made page.
struct Part {
  std::string text;
  ComponentBox box;
  double winner = 0.99;
  double runnerUp = 0.01;
  Rule rule = Rule::kNone;
  bool merged = false;
};

// Component k of a plain line: columns 10k .. 10k + 7, rows 20 l .. 20 l + 9.
ComponentBox Slot(int k, int line = 0) { return Box(10 * k, 20 * line, 10 * k + 7, 20 * line + 9); }

PageResult MakePage(const std::vector<Part>& parts) {
  PageResult page;
  int line = 0;
  for (const Part& p : parts) {
    CharacterResult c;
    c.text = p.text;
    c.box = p.box;
    c.line = line;
    c.winnerValue = p.winner;
    c.runnerUpValue = p.runnerUp;
    c.rule = p.rule;
    c.merged = p.merged;
    page.characters.push_back(c);
    for (char ch : p.text) line += ch == '\n';
  }
  page.lineCount = line;
  return page;
}

std::string Corners(const ComponentBox& b) {
  return std::to_string(b.left) + ' ' + std::to_string(b.top) + ' ' + std::to_string(b.right) +
         ' ' + std::to_string(b.bottom);
}

// Lines as "text[l t r b] text[...]", one per line; also checks what holds
// for every word: one box per code point, the word's box their union, the
// line's box the union of its words'.
std::string Describe(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    ComponentBox lineUnion = line.words.at(0).box;
    for (const Word& w : line.words) {
      size_t codePoints = 0;
      for (unsigned char c : w.text) codePoints += (c & 0xC0u) != 0x80u;
      EXPECT_EQ(w.charBoxes.size(), codePoints) << w.text;
      ComponentBox charUnion = w.charBoxes.empty() ? ComponentBox{} : w.charBoxes[0];
      for (const ComponentBox& b : w.charBoxes) charUnion = BoxUnion(charUnion, b);
      EXPECT_EQ(charUnion, w.box) << w.text;
      lineUnion = BoxUnion(lineUnion, w.box);
      out += (out.empty() || out.back() == '\n' ? "" : " ") + w.text + '[' + Corners(w.box) + ']';
    }
    EXPECT_EQ(lineUnion, line.box);
    out += '\n';
  }
  return out;
}

TEST(GroupWordsTest, WordsAndLinesFollowTheWrittenText) {
  const Part dot{"", Box(2, 0, 4, 2), 0.7, 0.01, Rule::kFullStopSize, true};
  const struct {
    const char* name;
    std::vector<Part> parts;
    std::string expected;
  } cases[] = {
      {"words split by spaces", {{"a", Slot(0)}, {"b ", Slot(1)}, {"c", Slot(2)}},
       "ab[0 0 17 9] c[20 0 27 9]\n"},
      {"two lines", {{"a", Slot(0)}, {"b\n", Slot(1)}, {"c ", Slot(0, 1)}, {"d", Slot(1, 1)}},
       "ab[0 0 17 9]\nc[0 20 7 29] d[10 20 17 29]\n"},
      // The stem is written "i"; its dot, above it, is merged into it.
      {"merged dot of an i",
       {{"i", Box(2, 4, 4, 9), 0.9, 0.1, Rule::kDotted}, dot, {"t", Slot(1)}},
       "it[2 0 17 9]\n"},
      // A dotted pair's line break is written with its first component.
      {"merged dot after the line break",
       {{"i\n", Box(2, 4, 4, 9)}, dot, {"x", Slot(0, 1)}}, "i[2 0 4 9]\nx[0 20 7 29]\n"},
      {"empty page", {}, ""},
      {"empty lines and runs of spaces",
       {{"a \n", Slot(0)}, {"\n", Slot(1)}, {"  b\t", Slot(0, 2)}, {"c", Slot(1, 2)}},
       "a[0 0 7 9]\nb[0 40 7 49] c[10 40 17 49]\n"},
      {"merged component first on the page", {dot, {"a", Slot(1)}}, "a[10 0 17 9]\n"},
      {"two-byte and malformed text", {{"\xC3\xA9", Slot(0)}, {"\xFF", Slot(1)}},
       "\xC3\xA9\xEF\xBF\xBD[0 0 17 9]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(GroupWords(MakePage(c.parts))), c.expected);
  }

  // The glyph written for a dotted pair covers its dot.
  const std::vector<Line> lines = GroupWords(MakePage(cases[2].parts));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].words[0].charBoxes[0], Box(2, 0, 4, 9));

  PageResult failed;
  failed.status = ReadStatus::kCharacterFailed;
  EXPECT_TRUE(GroupWords(failed).empty());
}

TEST(GroupWordsTest, WordConfidenceIsTheLeastMarginOfTheNetworksChoices) {
  const struct {
    const char* name;
    std::vector<Part> parts;
    double expected;
  } cases[] = {
      {"clear reading", {{"a", Slot(0), 0.99, 0.01}}, 98.0},
      {"least of the word", {{"a", Slot(0), 0.9, 0.1}, {"b", Slot(1), 0.6, 0.3}}, 30.0},
      {"runner-up below zero", {{"a", Slot(0), 0.5, -0.2}}, 50.0},
      {"no output above zero", {{"0", Slot(0), 0.0, -0.1}}, 0.0},
      // The size rules wrote the hyphen whatever the network said.
      {"hyphen by size",
       {{"8", Slot(0), 0.99, 0.01},
        {"-", Slot(1), 0.005, 0.0, Rule::kHyphenSize},
        {"b", Slot(2), 0.95, 0.05}},
       90.0},
      {"only a mark by size", {{".", Slot(0), 0.3, 0.1, Rule::kFullStopSize}}, 20.0},
      {"merged dot", {{"i", Slot(0), 0.9, 0.1}, {"", Slot(1), 0.1, 0.09, Rule::kNone, true}}, 80.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> lines = GroupWords(MakePage(c.parts));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 1u);
    EXPECT_NEAR(lines[0].words[0].confidence, c.expected, 1e-9);
  }
  // Each word its own least.
  const std::vector<Line> two =
      GroupWords(MakePage({{"a ", Slot(0), 0.7, 0.2}, {"b", Slot(1), 0.99, 0.0}}));
  ASSERT_EQ(two.at(0).words.size(), 2u);
  EXPECT_NEAR(two[0].words[0].confidence, 50.0, 1e-9);
  EXPECT_NEAR(two[0].words[1].confidence, 99.0, 1e-9);
}

TEST(BaselineTest, FitsTheLowerEdgesOfGlyphsStandingOnTheLine) {
  // "ap": the a ends on row 9, the p's descender on row 13; the line box
  // ends on row 13, so the baseline is 4 pixels above its lower edge.
  std::vector<Line> lines =
      GroupWords(MakePage({{"a", Box(0, 2, 7, 9)}, {"p", Box(10, 2, 17, 13)}}));
  std::optional<Baseline> b = EstimateBaseline(lines.at(0));
  ASSERT_TRUE(b.has_value());
  EXPECT_DOUBLE_EQ(b->slope, 0.0);
  EXPECT_DOUBLE_EQ(b->offset, -4.0);

  // A line falling one row every ten columns.
  lines = GroupWords(MakePage({{"x", Box(0, 0, 9, 9)}, {"x", Box(10, 1, 19, 10)},
                               {"x", Box(20, 2, 29, 11)}}));
  b = EstimateBaseline(lines.at(0));
  ASSERT_TRUE(b.has_value());
  EXPECT_NEAR(b->slope, 0.1, 1e-12);
  // Lower edges 10, 11, 12 at centres 5, 15, 25: at x = 0 the line is at
  // 9.5, 2.5 above the line box's lower edge (12).
  EXPECT_NEAR(b->offset, -2.5, 1e-12);

  // Descenders and marks alone say nothing.
  lines = GroupWords(MakePage({{"p", Slot(0)}, {",", Slot(1)}, {"y", Slot(2)}}));
  EXPECT_FALSE(EstimateBaseline(lines.at(0)).has_value());
}

// A reading that measured its lines gives their baseline from its model;
// one that did not, the fit; each written line its own model, lines without
// words counted.
TEST(BaselineTest, TheReadingsLineModelWhenItMeasuredOne) {
  PageResult page = MakePage({{"ap\n", Box(0, 2, 7, 9)}, {"\n", Box(8, 2, 9, 9)},
                              {"x", Box(20, 30, 29, 39)}});
  std::vector<Line> lines = GroupWords(page);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].pageLine, 2);  // the empty line between counts
  EXPECT_DOUBLE_EQ(LineBaseline(page, lines[0])->offset, EstimateBaseline(lines[0])->offset);

  // Models: the first line's letters stand on row 8 at its middle, falling
  // one row in twenty columns; the third's on row 37.
  LineGeometry first, empty, third;
  first.box = Box(0, 2, 7, 9);
  first.baseline = 8.0;
  first.slope = 0.05;
  third.box = Box(20, 30, 29, 39);
  third.baseline = 37.0;
  page.lines = {first, empty, third};
  lines = GroupWords(page);
  std::optional<Baseline> b = LineBaseline(page, lines[0]);
  ASSERT_TRUE(b.has_value());
  EXPECT_DOUBLE_EQ(b->slope, 0.05);
  // At the line box's left column (0) the model is at 8 - 0.05 * 3.5; its
  // lower edge one row below, against the box's lower edge at 10.
  EXPECT_DOUBLE_EQ(b->offset, 8.0 - 0.05 * 3.5 + 1.0 - 10.0);
  b = LineBaseline(page, lines[1]);
  EXPECT_DOUBLE_EQ(b->slope, 0.0);
  EXPECT_DOUBLE_EQ(b->offset, 37.0 + 1.0 - 40.0);
}

TEST(TsvWriterTest, HeaderAndRowsInTesseractsShape) {
  EXPECT_EQ(TsvHeader(),
            "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\t"
            "conf\ttext\n");
  // Page 2 of a document, an image 35 x 45 pixels: the last component
  // reaches into the white enlargement and is clipped.
  const PageResult page = MakePage({{"a", Slot(0), 0.9, 0.1},
                                    {"b ", Slot(1), 0.999, 0.0},
                                    {"c\n", Box(30, 0, 37, 9), 0.875, 0.25},
                                    {"d", Slot(0, 1), 0.5, 0.4}});
  const PageInfo info{"scan.png", 35, 45, 2};
  EXPECT_EQ(WriteTsv(page, info),
            "1\t2\t0\t0\t0\t0\t0\t0\t35\t45\t-1\t\n"
            "2\t2\t1\t0\t0\t0\t0\t0\t35\t30\t-1\t\n"
            "3\t2\t1\t1\t0\t0\t0\t0\t35\t30\t-1\t\n"
            "4\t2\t1\t1\t1\t0\t0\t0\t35\t10\t-1\t\n"
            "5\t2\t1\t1\t1\t1\t0\t0\t18\t10\t80.000000\tab\n"
            "5\t2\t1\t1\t1\t2\t30\t0\t5\t10\t62.500000\tc\n"
            "4\t2\t1\t1\t2\t0\t0\t20\t8\t10\t-1\t\n"
            "5\t2\t1\t1\t2\t1\t0\t20\t8\t10\t10.000000\td\n");

  // Nothing to write but the page.
  const std::string pageRow = "1\t1\t0\t0\t0\t0\t0\t0\t35\t45\t-1\t\n";
  EXPECT_EQ(WriteTsv(PageResult{}, PageInfo{"", 35, 45, 1}), pageRow);
  PageResult failed;
  failed.status = ReadStatus::kSeparationFailed;
  EXPECT_EQ(WriteTsv(failed, PageInfo{"", 35, 45, 1}), pageRow);
}

// Runs the hOCR checker on `hocr`; its word lines, or "FAILED: ..." with
// what it said.
std::string CheckHocr(const test::TempDir& dir, const std::string& hocr) {
  const std::string path = dir.File("page.hocr");
  test::WriteFile(path, hocr);
  const std::string command = std::string(LUMIRO_PYTHON) + " " + LUMIRO_HOCR_CHECK + " " + path +
                              " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "FAILED: cannot run " + command;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return status == 0 ? out : "FAILED: " + out;
}

TEST(HocrWriterTest, ParsesAsXmlAndHoldsTheWordsBoxes) {
  test::TempDir dir;
  // Markup characters in words and in the image name, a second page that
  // failed, and a code point XML forbids.
  const PageResult first = MakePage({{"a", Slot(0), 0.9, 0.1},
                                     {"& ", Slot(1)},
                                     {"<", Slot(2), 0.8, 0.3},
                                     {">\n", Slot(3)},
                                     {"\"", Slot(0, 1)},
                                     {"' ", Slot(1, 1)},
                                     {"\x01", Slot(2, 1), 0.5, 0.25}});
  PageResult failed;
  failed.status = ReadStatus::kCharacterFailed;
  const std::vector<std::pair<PageResult, PageInfo>> pages = {
      {first, PageInfo{"R&D <1>.png", 40, 50, 1}}, {failed, PageInfo{"two\".png", 60, 70, 2}}};
  const std::string hocr = WriteHocr(pages);
  // Corners on pixel boundaries: columns 0 .. 7 are "0 .. 8".
  EXPECT_EQ(CheckHocr(dir, hocr),
            "1 1 0 0 18 10 80 a&\n"
            "1 1 20 0 38 10 50 <>\n"
            "1 2 0 20 18 30 98 \"'\n"
            "1 2 20 20 28 30 25 \xEF\xBF\xBD\n");
  EXPECT_NE(hocr.find("title=\"image &quot;R&amp;D &lt;1&gt;.png&quot;; bbox 0 0 40 50; "
                      "ppageno 0\""),
            std::string::npos);
  // A name that cannot be quoted is left out; the failed page is empty.
  EXPECT_NE(hocr.find("<div class=\"ocr_page\" id=\"page_2\" title=\"bbox 0 0 60 70; ppageno 1\">\n"
                      "  </div>"),
            std::string::npos);
  EXPECT_NE(hocr.find("content=\"2\""), std::string::npos);

  // The pieces make the whole.
  EXPECT_EQ(HocrDocumentStart(2) + WriteHocrPage(pages[0].first, pages[0].second) +
                WriteHocrPage(pages[1].first, pages[1].second) + HocrDocumentEnd(),
            hocr);
  // No pages: still well-formed.  A page count not known in advance is
  // left out.
  EXPECT_EQ(CheckHocr(dir, WriteHocr({})), "");
  const std::string streamed = HocrDocumentStart(-1) +
                               WriteHocrPage(pages[0].first, pages[0].second) + HocrDocumentEnd();
  EXPECT_EQ(streamed.find("ocr-number-of-pages"), std::string::npos);
  EXPECT_EQ(CheckHocr(dir, streamed).rfind("FAILED", 0), std::string::npos);
}

// The example page read by the engine: the words of both formats are the
// words of the page's text, every word's box holds its characters' boxes,
// and every box lies on the input image.
TEST(OutputExamplePageTest, WordsAndBoxesOfTheExamplePage) {
  const std::string bitmapPath = kData + "/example.bmp";
  const std::string bytes = test::ReadFile(bitmapPath);
  GreyPage input;
  std::string error;
  ASSERT_EQ(DecodeBmp(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                             input, error),
            0)
      << error;
  ImportedPage page;
  ASSERT_EQ(LoadPage(bitmapPath, page, error), 0) << error;
  BinarisePage(page);
  CRecognizer reader;
  ASSERT_EQ(reader.LoadWeights(kData + "/weights.nn", &error, nullptr), 0) << error;
  const PageResult result = reader.Read(
      PageView::Of(std::span<const uint8_t>(page.grey), page.height, page.width), page.threshold);
  ASSERT_TRUE(result.Ok()) << result.reason;
  const PageInfo info{"example.bmp", input.width, input.height, 1};

  std::vector<std::string> textWords;
  {
    std::istringstream text(result.Text());
    for (std::string w; text >> w;) textWords.push_back(w);
  }
  ASSERT_GT(textWords.size(), 100u);

  // TSV: the word rows, in order.
  std::vector<std::string> tsvWords;
  std::istringstream rows(WriteTsv(result, info));
  int lines = 0;
  for (std::string row; std::getline(rows, row);) {
    std::vector<std::string> cols;
    std::istringstream fields(row);
    for (std::string f; std::getline(fields, f, '\t');) cols.push_back(f);
    if (row.back() == '\t') cols.push_back("");
    ASSERT_EQ(cols.size(), 12u) << row;
    const int left = std::stoi(cols[6]), top = std::stoi(cols[7]);
    const int width = std::stoi(cols[8]), height = std::stoi(cols[9]);
    EXPECT_TRUE(left >= 0 && top >= 0 && width > 0 && height > 0 && left + width <= info.width &&
                top + height <= info.height)
        << row;
    lines += cols[0] == "4";
    if (cols[0] == "5") {
      const double conf = std::stod(cols[10]);
      EXPECT_TRUE(conf >= 0.0 && conf <= 100.0) << row;
      tsvWords.push_back(cols[11]);
    }
  }
  EXPECT_EQ(tsvWords, textWords);
  EXPECT_EQ(lines, result.lineCount);

  for (const Line& line : GroupWords(result))
    for (const Word& word : line.words)
      for (const ComponentBox& b : word.charBoxes)
        EXPECT_TRUE(b.left >= word.box.left && b.right <= word.box.right &&
                    b.top >= word.box.top && b.bottom <= word.box.bottom)
            << word.text;

  // hOCR: the checker holds each character box inside its word; the words
  // are the same.
  test::TempDir dir;
  const std::string checked = CheckHocr(dir, WriteHocr({{result, info}}));
  ASSERT_EQ(checked.rfind("FAILED", 0), std::string::npos) << checked;
  // Lines "PAGE LINE x0 y0 x1 y1 CONF TEXT".
  std::vector<std::string> hocrWords;
  std::istringstream words(checked);
  for (std::string line; std::getline(words, line);) {
    size_t at = 0;
    for (int s = 0; s < 7; ++s) at = line.find(' ', at) + 1;
    hocrWords.push_back(line.substr(at));
  }
  EXPECT_EQ(hocrWords, textWords);
}

}  // namespace
}  // namespace lumiro
