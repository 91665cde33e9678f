// glyph_line_steps_test.cc - steps of reading a line glyph by glyph, each
// alone on glyphs placed by hand on a line whose model is known: grouping
// pieces into glyphs (and judging them), the spaces between words, and the
// word rules.  The line: baseline at row 80, x-height 20, ascender 29.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adaptive/glyph_grouping.h"
#include "engine/adaptive/line_context.h"
#include "engine/adaptive/word_rules.h"
#include "engine/adaptive/word_spaces.h"
#include "engine/core/ranking.h"
#include "image/char_image.h"

namespace lumiro {
namespace {

constexpr int kBase = 80;  // the baseline's row
constexpr int kX = 20;     // the x-height

class GlyphLineStepsTest : public ::testing::Test {
 protected:
  GlyphLineStepsTest() : m_net(kFeatureCount, 1, kClassCount), m_ctx(m_net, m_layout, 128) {
    m_line.box = {40, 100, 0, 1000};
    m_line.baseline = kBase;
    m_line.xHeight = kX;
    m_line.ascender = 29;
    m_ctx.SetLine(m_line);
  }

  // A glyph read by the network as `text`, columns left..right, standing on
  // the baseline with a small letter's height.
  static Glyph Read(const std::string& text, int left, int right) {
    Glyph g;
    g.text = text;
    g.network = true;
    g.pieces = {0};
    g.box = {kBase - kX, kBase, left, right};
    g.ink.box = g.box;
    return g;
  }

  // Glyphs of the texts, each 10 columns wide, after the gaps (columns).
  static std::vector<Glyph> Line(const std::vector<std::string>& texts, const std::vector<int>& gaps) {
    std::vector<Glyph> glyphs;
    int left = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
      if (k > 0) left += gaps[k - 1];
      glyphs.push_back(Read(texts[k], left, left + 9));
      left += 10;
    }
    return glyphs;
  }

  static std::string Spaced(const std::vector<Glyph>& glyphs) {
    std::string s;
    for (const Glyph& g : glyphs) s += g.text + (g.space ? " " : "");
    return s;
  }

  CNeuralNet m_net;
  PageLayout m_layout;
  TextLine m_line;
  CLineContext m_ctx;
};

TEST_F(GlyphLineStepsTest, SpacesFollowTheLinesOwnGaps) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    std::vector<int> gaps;  // columns between neighbours
    std::string spaced;
  };
  const std::vector<Case> cases = {
      // Letter gaps of 0.1 x-height, a word gap of 0.6: the split between.
      {"two words", {"t", "h", "e", "c", "a", "t"}, {2, 2, 12, 2, 2}, "the cat"},
      // Gaps all alike show no split: 0.4 x-height decides.
      {"even narrow gaps", {"a", "b", "c"}, {6, 6}, "abc"},
      {"even wide gaps", {"a", "b", "c"}, {9, 9}, "a b c"},
      // A gap of 0.6 x-height before a full stop is not wide enough.
      {"closing punctuation", {"a", "."}, {12}, "a."},
      {"wide gap before punctuation", {"a", "."}, {18}, "a ."},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> glyphs = Line(c.texts, c.gaps);
    MarkSpaces(m_ctx, glyphs);
    EXPECT_EQ(Spaced(glyphs), c.spaced) << c.what;
  }
}

// An f as Times prints it: a stem (4 columns), a crossbar at the x-height
// to column 7 and a hook over the ascender rows to column 12; the glyphs
// after it are solid boxes.  The gap after an f is its ink's, not its
// box's, when the boxes stand apart at least as far as the narrowest word
// gap: "of the" keeps its space though the hook leaves a letter gap
// between the boxes.
TEST_F(GlyphLineStepsTest, GapAfterAnFIsMeasuredOnItsInk) {
  const auto solid = [](Glyph g) {
    for (int r = g.box.top; r <= g.box.bottom; ++r) g.ink.runs.push_back({r, g.box.left, g.box.right});
    return g;
  };
  const auto f = [](int left) {
    Glyph g = Read("f", left, left + 12);
    g.box.top = kBase - 29;
    g.ink.box = g.box;
    for (int r = kBase - 29; r <= kBase; ++r) {
      const int right = r <= kBase - 27 ? left + 12 : r <= kBase - 18 && r >= kBase - 20 ? left + 7 : left + 3;
      g.ink.runs.push_back({r, left, right});
    }
    return g;
  };
  struct Case {
    const char* what;
    int afterF;        // columns between the f's box and the next glyph
    std::string next;  // the glyph after the f
    std::string spaced;
  };
  const std::vector<Case> cases = {
      {"a word space under the hook", 5, "t", "of the cat"},
      {"a letter beside the hook", 1, "t", "ofthe cat"},
      {"a hyphen below the x-height", 5, "-", "of-he cat"},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> glyphs;
    glyphs.push_back(solid(Read("o", 0, 9)));
    glyphs.push_back(f(11));
    int left = 11 + 13 + c.afterF;
    Glyph next = Read(c.next, left, left + 9);
    if (c.next == "-") next.box.top = kBase - 10, next.box.bottom = kBase - 7;
    glyphs.push_back(solid(next));
    left += 12;
    for (const char* t : {"h", "e"}) {
      glyphs.push_back(solid(Read(t, left, left + 9)));
      left += 12;
    }
    left += 10;  // a word gap of 12 columns
    for (const char* t : {"c", "a", "t"}) {
      glyphs.push_back(solid(Read(t, left, left + 9)));
      left += 12;
    }
    MarkSpaces(m_ctx, glyphs);
    EXPECT_EQ(Spaced(glyphs), c.spaced) << c.what;
  }
}

TEST_F(GlyphLineStepsTest, FiguresAreApartByTheirCentres) {
  // Two figures 12 columns apart (0.6 x-height) whose centres are less than
  // 1.4 x-heights apart are one number; 30 columns apart, two.
  for (const auto& [gap, spaced] : {std::pair{12, "12"}, std::pair{30, "1 2"}}) {
    std::vector<Glyph> glyphs = Line({"1", "2"}, {gap});
    MarkSpaces(m_ctx, glyphs);
    EXPECT_EQ(Spaced(glyphs), spaced) << gap;
  }
}

TEST_F(GlyphLineStepsTest, WordRulesSettleLookAlikesByTheirWord) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    std::vector<int> gaps;
    std::string read;
  };
  const std::vector<Case> cases = {
      {"a stem among figures", {"2", "l", "5"}, {2, 2}, "215"},
      {"a one among small letters", {"a", "1", "e"}, {2, 2}, "ale"},
      {"a stem among capitals", {"W", "1", "N"}, {2, 2}, "WIN"},
      // A bar is a stem too: sans-serif l and I are read as one.
      {"a bar among small letters", {"|", "o", "t"}, {2, 2}, "lot"},
      {"bars among small letters", {"a", "|", "|"}, {2, 2}, "all"},
      {"a bar among capitals", {"W", "|", "N"}, {2, 2}, "WIN"},
      {"a bar among figures", {"2", "|", "5"}, {2, 2}, "215"},
      // The point of an abbreviation ends the word: "Vol" keeps its l.
      {"an abbreviation before a number", {"V", "o", "l", ".", "1", "4"}, {2, 2, 2, 2, 2}, "Vol.14"},
      {"two apostrophes side by side", {"'", "'", "a"}, {2, 2}, "\"a"},
      {"two apostrophes apart", {"'", "'", "a"}, {9, 2}, "''a"},
      {"two commas side by side", {",", ",", "a"}, {2, 2}, "\u201Ea"},
      {"guillemets", {"<", "<", "a", ">", ">"}, {2, 2, 2, 2}, "\u00ABa\u00BB"},
      {"two angle brackets apart", {"<", "<", "a"}, {9, 2}, "<<a"},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> glyphs = Line(c.texts, c.gaps);
    ApplyWordRules(m_ctx, glyphs);
    std::string read;
    for (const Glyph& g : glyphs) read += g.text;
    EXPECT_EQ(read, c.read) << c.what;
  }
  // A bar standing between words is a bar.
  std::vector<Glyph> bar = Line({"a", "|", "b"}, {30, 30});
  MarkSpaces(m_ctx, bar);
  ApplyWordRules(m_ctx, bar);
  EXPECT_EQ(Spaced(bar), "a | b");
}

TEST_F(GlyphLineStepsTest, StackedPiecesAreOneGlyphAndJudgedTogether) {
  // The dot and stem of an "i", then a stem alone further right.
  const auto piece = [](ComponentBox box) {
    InkPiece p;
    p.box = box;
    p.pixels = static_cast<int64_t>(box.Height()) * box.Width();
    for (int r = box.top; r <= box.bottom; ++r) p.runs.push_back({r, box.left, box.right});
    return p;
  };
  m_layout.pieces = {piece({kBase - kX, kBase, 10, 14}), piece({kBase - 27, kBase - 23, 10, 14}),
                     piece({kBase - kX, kBase, 30, 34})};
  m_line.pieces = {0, 1, 2};
  const std::vector<Glyph> glyphs = GroupGlyphs(m_ctx, m_line);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].pieces, (std::vector<int>{1, 0}));  // by top: the dot first
  EXPECT_EQ(glyphs[0].box, (ComponentBox{kBase - 27, kBase, 10, 14}));
  EXPECT_EQ(glyphs[1].pieces, (std::vector<int>{2}));

  Glyph i = glyphs[0];
  JudgeGlyph(m_ctx, i);
  EXPECT_EQ(i.text, "i");
  EXPECT_EQ(i.rule, Rule::kStacked);
  EXPECT_FALSE(i.network);
  Glyph stem = glyphs[1];
  JudgeGlyph(m_ctx, stem);
  EXPECT_TRUE(stem.network);  // a stem alone is the network's to read
  EXPECT_EQ(stem.ink.box, m_layout.pieces[2].box);
}

}  // namespace
}  // namespace lumiro
