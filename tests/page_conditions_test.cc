// page_conditions_test.cc - adaptive reading of rendered pages under the
// conditions of real documents: a box printed white on black, a page
// printed inverted, text in a shadow (paper falling from light to dark
// across the page), a 150-dpi page, each read as the same page plainly
// printed; and a hyphen turned with the page and cut from the letter it
// touches, which stays one hyphen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/recognizer.h"
#include "image/threshold.h"
#include "tools/training/page_renderer.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;
const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

const std::vector<std::string> kLines = {
    "Most of the town came to the end of the road,",
    "where the rest of them had waited for the boat",
    "since the start of the day, with bread and fruit.",
    "The story of the river is one of the oldest here.",
    "Half of the houses stand on the far side of it.",
};

struct Page {
  int rows = 0, cols = 0;
  std::vector<uint8_t> grey;
  std::vector<int> tops, bottoms;  // of every line's ink
  PageView View() const { return PageView::Of(std::span<const uint8_t>(grey), rows, cols); }
  uint8_t& At(int r, int c) { return grey[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)]; }
};

// The share of the truth's words the text holds (bag of words, as
// bench/word_f1.py counts recall).
double WordsFound(const std::string& text, const std::vector<std::string>& truth) {
  std::map<std::string, int> want;
  for (const std::string& line : truth) {
    std::istringstream in(line);
    for (std::string w; in >> w;) ++want[w];
  }
  int total = 0, found = 0;
  for (const auto& [w, n] : want) total += n;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (auto it = want.find(w); it != want.end() && it->second > 0) {
      --it->second;
      ++found;
    }
  return total == 0 ? 0.0 : static_cast<double>(found) / total;
}

class PageConditionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    s_loaded = s_reader.LoadWeightsFor(Reading::kAdaptive, kData + "/adaptive.nn", &error, nullptr) == 0;
    s_fontOk = std::filesystem::exists(kFont) && s_face.Open(kFont, error);
  }
  void SetUp() override {
    ASSERT_TRUE(s_loaded) << "data/adaptive.nn did not load";
    ASSERT_TRUE(s_fontOk) << kFont << " did not open (Debian package fonts-liberation2)";
  }

  // The lines rendered at `points` pt, `dpi`, a light scan's blur and noise.
  static Page Render(int dpi, double skew = 0.0, double embolden = 0.0,
                     const std::vector<std::string>& lines = kLines, double points = 11) {
    training::PageLayout layout;
    layout.pointSize = points;
    layout.dpi = dpi;
    layout.width = 1700 * dpi / 300;
    layout.margin = 120 * dpi / 300;
    layout.height = (2 * 120 + 90 * static_cast<int>(lines.size())) * dpi / 300;
    layout.tracking = 0;
    training::Degradation d;
    d.blurSigma = 0.6;
    d.noiseSigma = 4;
    d.skewDegrees = skew;
    d.embolden = embolden;
    training::RenderedPage rendered;
    std::string error;
    EXPECT_TRUE(training::RenderLines(lines, s_face, layout, d, 7, rendered, error)) << error;
    Page page{rendered.height, rendered.width, std::move(rendered.grey), {}, {}};
    for (const training::PlacedGlyph& g : rendered.glyphs) {
      if (g.left > g.right) continue;
      if (static_cast<size_t>(g.line) >= page.tops.size()) {
        page.tops.resize(static_cast<size_t>(g.line) + 1, rendered.height);
        page.bottoms.resize(static_cast<size_t>(g.line) + 1, 0);
      }
      page.tops[static_cast<size_t>(g.line)] = std::min(page.tops[static_cast<size_t>(g.line)], g.top);
      page.bottoms[static_cast<size_t>(g.line)] = std::max(page.bottoms[static_cast<size_t>(g.line)], g.bottom);
    }
    return page;
  }

  static PageResult Read(const Page& page) {
    ReadOptions options;
    options.reading = Reading::kAdaptive;
    const int threshold = ComputeThreshold(page.grey, page.rows, page.cols);
    return s_reader.Read(page.View(), threshold, nullptr, options);
  }
  // Every character's box inside the page.
  static void ExpectBoxesInside(const PageResult& r, const Page& page) {
    for (const CharacterResult& c : r.characters)
      ASSERT_TRUE(c.box.top >= 0 && c.box.left >= 0 && c.box.bottom < page.rows &&
                  c.box.right < page.cols && c.box.top <= c.box.bottom && c.box.left <= c.box.right);
  }

  static inline CRecognizer s_reader;
  static inline training::CTypeface s_face;
  static inline bool s_loaded = false, s_fontOk = false;
};

TEST_F(PageConditionsTest, InvertedPrintReadsAsPlainPrint) {
  const Page plain = Render(300);
  const PageResult upright = Read(plain);
  ASSERT_TRUE(upright.Ok());
  EXPECT_GE(WordsFound(upright.Text(), kLines), 0.95) << upright.Text();
  ASSERT_EQ(plain.tops.size(), kLines.size());
  struct Case {
    const char* name;
    bool whole;  // else a box from between lines 2 and 3 to between lines 4 and 5
  };
  for (const Case& c : {Case{"the whole page", true}, Case{"a box around the middle lines", false}}) {
    SCOPED_TRACE(c.name);
    Page page = plain;
    const int top = c.whole ? 0 : (plain.bottoms[1] + plain.tops[2]) / 2;
    const int bottom = c.whole ? page.rows : (plain.bottoms[3] + plain.tops[4]) / 2;
    const int left = c.whole ? 0 : 40, right = c.whole ? page.cols : page.cols - 40;
    for (int r = top; r < bottom; ++r)
      for (int col = left; col < right; ++col) page.At(r, col) = static_cast<uint8_t>(255 - page.At(r, col));
    const PageResult read = Read(page);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Text(), upright.Text());
    ExpectBoxesInside(read, page);
  }
}

TEST_F(PageConditionsTest, TextInAShadowReadsAsPlainPrint) {
  const Page plain = Render(300);
  const PageResult upright = Read(plain);
  ASSERT_TRUE(upright.Ok());
  // The paper falls from 235 to 60 left to right; the ink is a quarter of
  // the paper's level: the page's one threshold makes the dark side ink.
  Page page = plain;
  for (int r = 0; r < page.rows; ++r)
    for (int col = 0; col < page.cols; ++col) {
      const double paper = 235.0 - 175.0 * col / (page.cols - 1);
      uint8_t& v = page.At(r, col);
      v = static_cast<uint8_t>(std::lround(paper * (0.25 + 0.75 * v / 255.0)));
    }
  const PageResult read = Read(page);
  ASSERT_TRUE(read.Ok());
  EXPECT_GE(WordsFound(read.Text(), kLines), WordsFound(upright.Text(), kLines) - 0.05) << read.Text();
}

// A 300-dpi black-and-white page of 9 pt print scanned again at 150 dpi
// (every 2 x 2 pixels mixed into one): its text measures under the size
// the glyphs read well at, so it is scaled up first (read as it stands, a
// tenth of its words are lost); its boxes come back in the page's own
// pixels.
TEST_F(PageConditionsTest, PageAt150DpiReadsAsAt300) {
  const Page plain = Render(300, 0.0, 0.0, kLines, 9);
  const PageResult upright = Read(plain);
  ASSERT_TRUE(upright.Ok());
  Page mixed{plain.rows / 2, plain.cols / 2, {}, {}, {}};
  mixed.grey.resize(static_cast<size_t>(mixed.rows) * static_cast<size_t>(mixed.cols));
  for (int r = 0; r < mixed.rows; ++r)
    for (int c = 0; c < mixed.cols; ++c) {
      int sum = 0;
      for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) sum += plain.grey[static_cast<size_t>(2 * r + dr) * static_cast<size_t>(plain.cols) +
                                                           static_cast<size_t>(2 * c + dc)] < 128 ? 0 : 255;
      mixed.At(r, c) = static_cast<uint8_t>(sum / 4);
    }
  const PageResult read = Read(mixed);
  ASSERT_TRUE(read.Ok());
  EXPECT_GE(WordsFound(read.Text(), kLines), WordsFound(upright.Text(), kLines) - 0.03) << read.Text();
  ExpectBoxesInside(read, mixed);
  ASSERT_FALSE(read.lines.empty());
  // The line models are in the page's pixels: a 9 pt x-height at 150 dpi
  // is about 8 of them.
  EXPECT_NEAR(read.lines[0].xHeight, 8.5, 2.0);
}

// Hyphens in bold print on a page turned 0.7 degrees at 200 dpi touch the
// letters beside them; the touching-letter search cuts them out, and its
// pieces of one hyphen would each read as a hyphen: "state--of--the--art".
TEST_F(PageConditionsTest, AHyphenCutFromItsLetterStaysOneHyphen) {
  const std::vector<std::string> lines = {
      "the Greco-Roman city of state-of-the-art well-known",
      "black-robed red-tiled a set-up of long-term and",
      "short-lived self-made mid-century co-operative",
  };
  int hyphens = 0, doubled = 0;
  for (const int dpi : {200, 300}) {
    const Page page = Render(dpi, 0.7, 1.5, lines);
    const PageResult read = Read(page);
    ASSERT_TRUE(read.Ok());
    const std::string text = read.Text();
    hyphens += static_cast<int>(std::count(text.begin(), text.end(), '-'));
    for (size_t k = text.find("--"); k != std::string::npos; k = text.find("--", k + 1)) ++doubled;
  }
  EXPECT_GE(hyphens, 16);  // of 32
  EXPECT_EQ(doubled, 0);
}

}  // namespace
}  // namespace lumiro
