// Tests of the page renderer's conditions of real pages: resolution, skew,
// underlines and paragraph rules, columns, close tracking and faded print,
// small capitals.
// Pages are a few short lines of Liberation Serif so that each renders in
// milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/training/page_ink.h"
#include "tools/training/page_renderer.h"

namespace lumiro::training {
namespace {

const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// The box of the page's ink (grey below 128), inclusive.
struct Box {
  int top = 0, bottom = -1, left = 0, right = -1;
  int Height() const { return bottom - top + 1; }
  int Width() const { return right - left + 1; }
};

Box InkBox(const RenderedPage& page) {
  Box b{page.height, -1, page.width, -1};
  for (int r = 0; r < page.height; ++r) {
    for (int c = 0; c < page.width; ++c) {
      if (page.grey[static_cast<size_t>(r) * page.width + c] >= 128) continue;
      b.top = std::min(b.top, r);
      b.bottom = std::max(b.bottom, r);
      b.left = std::min(b.left, c);
      b.right = std::max(b.right, c);
    }
  }
  return b;
}

class RenderConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kFont))
        << kFont << " is missing (Debian package fonts-liberation2)";
    std::string error;
    ASSERT_TRUE(m_face.Open(kFont, error)) << error;
  }

  static PageLayout Small() {
    PageLayout l;
    l.width = 900;
    l.margin = 40;
    l.tracking = 2;
    return l;
  }

  RenderedPage Text(const std::string& text, const PageLayout& l, const Degradation& d = {},
                    uint64_t seed = 7) {
    RenderedPage page;
    std::string error;
    EXPECT_TRUE(RenderText(text, m_face, l, d, seed, page, error)) << error;
    return page;
  }

  CTypeface m_face;
};

const char* kTwoParagraphs =
    "Quick brown foxes jump over the lazy dog by the gate.\n"
    "\n"
    "Paper and ink: a page of type, set in columns or not.\n";

TEST_F(RenderConditionsTest, GlyphsAndLineSpacingScaleWithTheResolution) {
  PageLayout l = Small();
  l.width = 2000;
  const std::string text = "xxxx\n\nxxxx\n";
  l.dpi = 200;
  const RenderedPage low = Text(text, l);
  l.dpi = 400;
  const RenderedPage high = Text(text, l);
  ASSERT_EQ(low.glyphs.size(), high.glyphs.size());
  const PlacedGlyph& a = low.glyphs[0];
  const PlacedGlyph& b = high.glyphs[0];
  const double heightRatio = (b.bottom - b.top + 1.0) / (a.bottom - a.top + 1.0);
  const double widthRatio = (b.right - b.left + 1.0) / (a.right - a.left + 1.0);
  EXPECT_NEAR(heightRatio, 2.0, 0.15);
  EXPECT_NEAR(widthRatio, 2.0, 0.2);
  // The second paragraph's x: the line spacing doubles too.
  const PlacedGlyph& a2 = low.glyphs[4];
  const PlacedGlyph& b2 = high.glyphs[4];
  ASSERT_EQ(a2.line, 2);
  EXPECT_NEAR((b2.top - b.top) / static_cast<double>(a2.top - a.top), 2.0, 0.05);
}

TEST_F(RenderConditionsTest, SkewTurnsThePageClockwiseAndKeepsTheTruth) {
  const std::string text = "Lumiro reads the printed page line by line and word by word.";
  PageLayout l = Small();
  l.width = 1600;
  const RenderedPage straight = Text(text, l);
  for (const double degrees : {3.0, -3.0}) {
    Degradation d;
    d.skewDegrees = degrees;
    const RenderedPage turned = Text(text, l, d);
    EXPECT_EQ(PageText(turned), PageText(straight));
    ASSERT_EQ(turned.glyphs.size(), straight.glyphs.size());
    // The canvas holds the whole turned page.
    const double a = std::abs(degrees) * 3.141592653589793 / 180.0;
    EXPECT_EQ(turned.width,
              static_cast<int>(std::ceil(l.width * std::cos(a) + straight.height * std::sin(a))));
    // The line's ink box grows by its length times the sine of the angle
    // (less where the turned box's corners hold no ink: up to a descender).
    const Box s = InkBox(straight), t = InkBox(turned);
    ASSERT_EQ(straight.lines.size(), 1u);
    EXPECT_NEAR(t.Height(), s.Height() * std::cos(a) + s.Width() * std::sin(a), 12.0);
    // Clockwise: the line's last glyph lies lower than its first (both
    // stand on the baseline).
    const PlacedGlyph& first = turned.glyphs.front();
    const PlacedGlyph& last = turned.glyphs.back();
    const double drop = last.bottom - first.bottom;
    const double expected =
        std::tan(degrees * 3.141592653589793 / 180.0) * (last.left - first.left);
    EXPECT_NEAR(drop, expected, 6.0) << degrees;
  }
  // A black-and-white page stays black and white.
  Degradation bw;
  bw.blackAndWhite = true;
  bw.skewDegrees = 2.0;
  const RenderedPage page = Text(text, l, bw);
  EXPECT_TRUE(std::all_of(page.grey.begin(), page.grey.end(),
                          [](uint8_t g) { return g == 0 || g == 255; }));
}

TEST_F(RenderConditionsTest, UnderlinesAddInkJustBelowTheBaselineAndNoText) {
  const std::string text = "happy words, every one underlined";
  PageLayout l = Small();
  l.width = 1400;
  const RenderedPage plain = Text(text, l);
  ASSERT_EQ(plain.lines.size(), 1u);
  l.underline = 1.0;
  const RenderedPage lined = Text(text, l);
  EXPECT_EQ(PageText(lined), PageText(plain));
  ASSERT_EQ(lined.grey.size(), plain.grey.size());
  // The glyphs are where they were; the new ink lies in a band a little
  // below the x-height letters' feet, above the descenders' ends.
  int baseline = 0;  // the lowest row of 'l', at the baseline
  int descender = 0;
  for (size_t i = 0; i < plain.glyphs.size(); ++i) {
    EXPECT_EQ(lined.glyphs[i].top, plain.glyphs[i].top);
    EXPECT_EQ(lined.glyphs[i].left, plain.glyphs[i].left);
    if (plain.glyphs[i].ch == 'h') baseline = plain.glyphs[i].bottom;
    if (plain.glyphs[i].ch == 'p') descender = plain.glyphs[i].bottom;
  }
  int added = 0, outside = 0;
  for (size_t p = 0; p < plain.grey.size(); ++p) {
    if (lined.grey[p] >= 128 || plain.grey[p] < 128) continue;
    ++added;
    const int row = static_cast<int>(p / static_cast<size_t>(plain.width));
    if (row <= baseline || row >= descender) ++outside;
    EXPECT_EQ(lined.owner[p], -1);
  }
  EXPECT_GT(added, 400);
  EXPECT_EQ(outside, 0);
  // The underline meets the descenders: "happy"'s p, p and y and the rule
  // are one component.
  EXPECT_GT(MeasureInk(lined).touching, 0);
  EXPECT_EQ(MeasureInk(plain).touching, 0);
}

TEST_F(RenderConditionsTest, ParagraphRulesCrossTheColumnBetweenParagraphs) {
  PageLayout l = Small();
  const RenderedPage plain = Text(kTwoParagraphs, l);
  l.paragraphRules = true;
  const RenderedPage ruled = Text(kTwoParagraphs, l);
  EXPECT_EQ(PageText(ruled), PageText(plain));
  // The rule: rows of ink across the text width, below the first
  // paragraph's glyphs and above the second's.
  const int gap = static_cast<int>(
      std::find(ruled.lines.begin(), ruled.lines.end(), std::string()) - ruled.lines.begin());
  ASSERT_LT(gap, static_cast<int>(ruled.lines.size()));
  int lastOfFirst = 0, firstOfSecond = ruled.height;
  for (const PlacedGlyph& g : ruled.glyphs) {
    if (g.left > g.right) continue;
    if (g.line < gap) lastOfFirst = std::max(lastOfFirst, g.bottom);
    if (g.line > gap) firstOfSecond = std::min(firstOfSecond, g.top);
  }
  int ruleRows = 0;
  for (int r = 0; r < ruled.height; ++r) {
    int ink = 0;
    for (int c = 0; c < ruled.width; ++c)
      ink += ruled.grey[static_cast<size_t>(r) * ruled.width + c] < 128;
    if (ink < 0.95 * ColumnWidth(l)) continue;
    ++ruleRows;
    EXPECT_GT(r, lastOfFirst);
    EXPECT_LT(r, firstOfSecond);
  }
  EXPECT_GE(ruleRows, 1);
  EXPECT_LE(ruleRows, 3);
}

TEST_F(RenderConditionsTest, ColumnsAreFilledInReadingOrder) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "word" + std::to_string(i) + " ";
  PageLayout l = Small();
  l.width = 700;
  l.columns = 3;
  l.gutter = 50;
  const RenderedPage page = Text(text, l);
  // The truth holds the words in order, line after line.
  std::string words;
  for (const std::string& line : page.lines) words += line + " ";
  EXPECT_EQ(words, text);
  ASSERT_GE(page.lines.size(), 3u);
  // Line k of each column: consecutive lines go down a column, then to the
  // top of the next, each column right of the gutter after the previous.
  const size_t per = (page.lines.size() + 2) / 3;
  std::vector<int> lineTop(page.lines.size(), page.height), lineLeft(page.lines.size(), page.width),
      lineRight(page.lines.size(), -1);
  for (const PlacedGlyph& g : page.glyphs) {
    if (g.left > g.right) continue;
    const size_t i = static_cast<size_t>(g.line);
    lineTop[i] = std::min(lineTop[i], g.top);
    lineLeft[i] = std::min(lineLeft[i], g.left);
    lineRight[i] = std::max(lineRight[i], g.right);
  }
  const double step = ColumnWidth(l) + l.gutter;
  for (size_t i = 0; i < page.lines.size(); ++i) {
    const int column = static_cast<int>(i / per);
    EXPECT_GE(lineLeft[i], l.margin + column * step) << i;
    EXPECT_LE(lineRight[i], l.margin + column * step + ColumnWidth(l)) << i;
    if (i % per != 0) {
      EXPECT_GT(lineTop[i], lineTop[i - 1]) << i;
    }
  }
  EXPECT_NEAR(lineTop[per], lineTop[0], 12);
}

TEST_F(RenderConditionsTest, AColumnDoesNotStartWithAParagraphBreak) {
  // Three lines: the break would head the second column; it is passed over
  // there (kept in the truth) and the second column starts with text.
  PageLayout l = Small();
  l.width = 1400;
  l.columns = 2;
  const RenderedPage page = Text("First paragraph.\n\nSecond one.\n\nThird.\n", l);
  ASSERT_EQ(page.lines.size(), 5u);
  EXPECT_EQ(PageText(page), "First paragraph.\n\nSecond one.\n\nThird.\n");
  int topOfSecondColumn = page.height, topOfFirst = page.height;
  for (const PlacedGlyph& g : page.glyphs) {
    if (g.left > g.right) continue;
    if (g.line == 0) topOfFirst = std::min(topOfFirst, g.top);
    if (g.line == 4) topOfSecondColumn = std::min(topOfSecondColumn, g.top);
  }
  EXPECT_NEAR(topOfSecondColumn, topOfFirst, 12);
}

TEST_F(RenderConditionsTest, CloseTrackingMakesGlyphsTouchAndFadedPrintBreaksThem) {
  const std::string text = "Minutes of the meeting held in the village hall, with nine members.";
  struct Case {
    const char* what;
    int tracking;
    double fade;
    double embolden;
    bool touching, broken;
  };
  const Case cases[] = {
      {"set apart", 2, 0.0, 0.0, false, false},
      {"one pixel closer", -1, 0.0, 0.0, true, false},
      {"two pixels closer", -2, 0.0, 0.0, true, false},
      {"faded", 2, 1.0, -0.2, false, true},
  };
  int touchingAtMinus1 = 0;
  for (const Case& c : cases) {
    PageLayout l = Small();
    l.tracking = c.tracking;
    Degradation d;
    d.fade = c.fade;
    d.embolden = c.embolden;
    d.blurSigma = 0.4;
    const RenderedPage page = Text(text, l, d);
    const InkStats ink = MeasureInk(page);
    EXPECT_EQ(page.tracking, c.tracking) << c.what;
    EXPECT_GT(ink.glyphs, 50) << c.what;
    EXPECT_EQ(ink.touching > 0, c.touching) << c.what;
    EXPECT_EQ(page.touching, c.touching) << c.what;
    EXPECT_EQ(ink.broken > 0, c.broken) << c.what;
    if (c.tracking == -1) touchingAtMinus1 = ink.touching;
    if (c.tracking == -2) {
      EXPECT_GT(ink.touching, touchingAtMinus1);
    }
  }
}

TEST_F(RenderConditionsTest, UnevenPaperAndTheSplitLevelChangeOnlyTheLevels) {
  const std::string text = "Paper darkens towards one corner of an old page.";
  Degradation plain;
  plain.paper = 240;
  Degradation shaded = plain;
  shaded.paperShade = 40.0;
  const RenderedPage a = Text(text, Small(), plain);
  const RenderedPage b = Text(text, Small(), shaded);
  ASSERT_EQ(a.grey.size(), b.grey.size());
  EXPECT_EQ(a.owner, b.owner);  // the glyphs stand where they stood
  int lightest = 0, darkest = 255;
  for (size_t p = 0; p < b.grey.size(); ++p) {
    if (a.grey[p] != 240) continue;  // paper
    lightest = std::max<int>(lightest, b.grey[p]);
    darkest = std::min<int>(darkest, b.grey[p]);
    EXPECT_LE(b.grey[p], 240);
  }
  EXPECT_GE(lightest - darkest, 10) << "the shade varies across the page";
  // A black-and-white scanner that splits higher keeps more of the edges.
  Degradation low, high;
  low.blackAndWhite = high.blackAndWhite = true;
  low.blurSigma = high.blurSigma = 0.8;
  low.splitLevel = 90;
  high.splitLevel = 170;
  const auto inkOf = [](const RenderedPage& page) {
    return std::count(page.grey.begin(), page.grey.end(), uint8_t{0});
  };
  EXPECT_LT(inkOf(Text(text, Small(), low)) * 5, inkOf(Text(text, Small(), high)) * 4);
}

TEST_F(RenderConditionsTest, ExtraCharactersAreDrawnWholeAndOthersBecomeSpaces) {
  // “Café” – §12 ¶3 © Müller’s 21°C • señor garçon a→b
  const std::string text =
      "\u201CCaf\u00E9\u201D \u2013 \u00A712 \u00B63 \u00A9 M\u00FCller\u2019s 21\u00B0C "
      "\u2022 se\u00F1or gar\u00E7on a\u2192b\n";
  PageLayout l = Small();
  l.width = 2400;
  const RenderedPage page = Text(text, l);
  const std::string expected = text.substr(0, text.find("\u2192")) + " b\n";
  EXPECT_EQ(PageText(page), expected);
  const std::u32string codePoints = DecodeUtf8(expected.substr(0, expected.size() - 1));
  ASSERT_EQ(page.glyphs.size(), codePoints.size());
  for (size_t i = 0; i < codePoints.size(); ++i) {
    EXPECT_EQ(page.glyphs[i].ch, codePoints[i]) << i;
    const bool inked = page.glyphs[i].left <= page.glyphs[i].right;
    EXPECT_EQ(inked, codePoints[i] != U' ') << i;
  }

  // Every extra character in a few sizes: each glyph in as many pieces as
  // its character has, none broken.
  std::string all;
  for (const char32_t c : kExtraCharacters) all += EncodeUtf8(std::u32string{c, U' '});
  for (const double size : {9.0, 12.0, 16.0}) {
    l.pointSize = size;
    const RenderedPage extras = Text(all, l);
    EXPECT_EQ(PageText(extras), all.substr(0, all.size() - 1) + "\n");
    const InkStats ink = MeasureInk(extras);
    EXPECT_EQ(ink.glyphs, 24) << size;
    EXPECT_EQ(ink.broken, 0) << size;
  }

  // Lines given as they are: bytes that are not UTF-8 and undrawn code
  // points are set as spaces, one glyph each.
  RenderedPage lines;
  std::string error;
  ASSERT_TRUE(
      RenderLines({"x\xff\xc3y", "\u00C9t\u00E9\u2603"}, m_face, Small(), {}, 3, lines, error))
      << error;
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"x  y", "\u00C9t\u00E9 "}));
  ASSERT_EQ(lines.glyphs.size(), 8u);
  EXPECT_EQ(lines.glyphs[4].ch, U'\u00C9');
  EXPECT_EQ(lines.glyphs[7].ch, U' ');
}

// The text in small capitals: every capital of `capitals` as SmallCapital.
std::string SmallCapitals(std::string_view capitals) {
  std::u32string out;
  for (const char c : capitals) out += c >= 'A' && c <= 'Z' ? SmallCapital(c) : char32_t(c);
  return EncodeUtf8(out);
}

TEST(SmallCapitalWordsTest, WordsOfCapitalsKeepTheirFirstLetterFullSize) {
  struct Case {
    const char* text;
    std::string set;
  };
  const Case cases[] = {
      {"By MARGARET and J. R. FENWICK.", "By M" + SmallCapitals("ARGARET") + " and J. R. F" +
                                             SmallCapitals("ENWICK") + "."},
      {"OXLEY (1954), CAF\u00C9 Dr. OK", "O" + SmallCapitals("XLEY") + " (1954), C" +
                                            SmallCapitals("AF") + "\u00C9 Dr. O" + SmallCapitals("K")},
      {"A I Ab aBC", "A I Ab aBC"},  // one capital, or small letters among them
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalWordsInSmallCapitals(c.text), c.set) << c.text;
}

TEST_F(RenderConditionsTest, SmallCapitalsStandAtTheXHeightAndReadAsTheirCapitals) {
  // x, then E O V T at full size, then in small capitals.
  const std::string line = "x EOVT " + SmallCapitals("EOVT");
  struct Case {
    double height, width, weight;
  };
  for (const Case c : {Case{1.0, 1.0, 0.0}, Case{1.15, 1.12, 0.0}, Case{0.95, 1.0, 0.02}}) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.width << " " << c.weight);
    PageLayout l = Small();
    l.width = 1400;
    l.smallCapHeight = c.height;
    l.smallCapWidth = c.width;
    l.smallCapWeight = c.weight;
    RenderedPage page;
    std::string error;
    ASSERT_TRUE(RenderLines({line}, m_face, l, {}, 5, page, error)) << error;
    // The truth holds the capitals, one glyph a code point.
    EXPECT_EQ(page.lines, std::vector<std::string>{"x EOVT EOVT"});
    ASSERT_EQ(page.glyphs.size(), 11u);
    const auto height = [&](size_t i) { return page.glyphs[i].bottom - page.glyphs[i].top + 1.0; };
    const auto width = [&](size_t i) { return page.glyphs[i].right - page.glyphs[i].left + 1.0; };
    const double x = height(0);
    // The scale itself: Liberation Serif's x-height is 0.70 of its cap height.
    EXPECT_NEAR(m_face.SmallCapitalScale(l), 0.70 * c.height, 0.03);
    for (size_t i = 0; i < 4; ++i) {
      const PlacedGlyph& full = page.glyphs[2 + i];
      const PlacedGlyph& small = page.glyphs[7 + i];
      SCOPED_TRACE(std::string(1, static_cast<char>(full.ch)));
      EXPECT_EQ(small.ch, full.ch);
      EXPECT_TRUE(small.smallCapital);
      EXPECT_FALSE(full.smallCapital);
      // About the x-height times smallCapHeight (O overshoots both ways),
      // well below the capital, on the same baseline.
      EXPECT_NEAR(height(7 + i), c.height * x, full.ch == 'O' ? 3.0 : 1.5);
      EXPECT_LT(height(7 + i), 0.85 * height(2 + i));
      EXPECT_NEAR(small.bottom, full.bottom, 1);
      // As wide as the scaled capital times smallCapWidth, and more with weight.
      const double scale = m_face.SmallCapitalScale(l);
      EXPECT_NEAR(width(7 + i), width(2 + i) * scale * c.width + c.weight * 50.0, 2.0);
    }
    // The owner map gives the small capitals' pixels to them alone.
    for (size_t i = 7; i < 11; ++i) {
      const PlacedGlyph& g = page.glyphs[i];
      int owned = 0, others = 0;
      for (int r = g.top; r <= g.bottom; ++r) {
        for (int col = g.left; col <= g.right; ++col) {
          const size_t p = static_cast<size_t>(r) * page.width + col;
          if (page.grey[p] >= 128) continue;
          (page.owner[p] == static_cast<int>(i) ? owned : others) += 1;
        }
      }
      EXPECT_GT(owned, 20) << i;
      EXPECT_EQ(others, 0) << i;
    }
  }

  // Weight widens the advance by as much as the stems, so the gap to the
  // next letter stays; the letters after the small capitals move right.
  PageLayout l = Small();
  l.width = 1400;
  RenderedPage light, heavy;
  std::string error;
  ASSERT_TRUE(RenderLines({SmallCapitals("HH") + "x"}, m_face, l, {}, 5, light, error)) << error;
  l.smallCapWeight = 0.08;  // 4 pixels at 12 pt and 300 dpi
  ASSERT_TRUE(RenderLines({SmallCapitals("HH") + "x"}, m_face, l, {}, 5, heavy, error)) << error;
  const auto gap = [](const RenderedPage& p) { return p.glyphs[1].left - p.glyphs[0].right; };
  EXPECT_NEAR(gap(heavy), gap(light), 1);
  EXPECT_NEAR(heavy.glyphs[0].left, light.glyphs[0].left, 1);
  EXPECT_NEAR(heavy.glyphs[2].left - light.glyphs[2].left, 8, 1);
}

TEST_F(RenderConditionsTest, EachConditionIsAFunctionOfTheSeed) {
  struct Case {
    const char* what;
    double underline = 0.0;
    bool rules = false;
    double fade = 0.0, skew = 0.0;
    bool smallCapitals = false;
  };
  const Case cases[] = {
      {.what = "underline", .underline = 0.5},
      {.what = "rules", .rules = true},
      {.what = "fade", .fade = 1.0},
      {.what = "skew", .skew = -1.5},
      {.what = "small capitals", .smallCapitals = true},
  };
  Degradation noisy;
  noisy.noiseSigma = 3.0;
  const RenderedPage plain = Text(kTwoParagraphs, Small(), noisy, 11);
  for (const Case& c : cases) {
    PageLayout l = Small();
    l.underline = c.underline;
    l.paragraphRules = c.rules;
    Degradation d = noisy;
    d.fade = c.fade;
    d.skewDegrees = c.skew;
    std::string text = kTwoParagraphs;
    if (c.smallCapitals) {
      // "Quick brown" in small capitals with a full-size Q.
      text = "Q" + SmallCapitals("UICK BROWN") + text.substr(11);
      l.smallCapHeight = 1.08;
      l.smallCapWidth = 1.05;
      l.smallCapWeight = 0.01;
    }
    const RenderedPage a = Text(text, l, d, 11);
    const RenderedPage b = Text(text, l, d, 11);
    EXPECT_EQ(a.grey, b.grey) << c.what;
    EXPECT_EQ(a.owner, b.owner) << c.what;
    EXPECT_NE(a.grey, plain.grey) << c.what;
    if (c.smallCapitals) {
      EXPECT_EQ(PageText(a).rfind("QUICK BROWN foxes", 0), 0u) << PageText(a);
    } else {
      EXPECT_EQ(PageText(a), PageText(plain)) << c.what;
    }
  }
}

}  // namespace
}  // namespace lumiro::training
