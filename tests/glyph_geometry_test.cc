// glyph_geometry_test.cc - the rules a glyph's box on its line decides, on
// tables of boxes measured against a line whose baseline is row 100 and
// whose x-height is 20 rows (so a box's rows and columns read directly as
// x-heights: 20 rows are 1.0), and the split into two classes.
#include "engine/adaptive/glyph_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/adaptive/two_classes.h"

namespace lumiro {
namespace {

constexpr double kBaseline = 100, kX = 20, kAscender = 1.45;

// A box's top and bottom rows and its width in columns.
struct Box {
  int top, bottom, width;
};

GlyphShape On(const Box& b, double baseline = kBaseline, double x = kX) {
  return ShapeOf(b.top, b.bottom, b.width, baseline, x);
}

TEST(GlyphGeometryTest, ShapeIsMeasuredInXHeights) {
  const GlyphShape x = On({81, 100, 20});  // a letter "x"
  EXPECT_DOUBLE_EQ(x.top, 1.0);
  EXPECT_DOUBLE_EQ(x.bottom, 0.0);
  EXPECT_DOUBLE_EQ(x.width, 1.0);
  const GlyphShape p = On({81, 108, 20});  // "p" hangs 8 rows below
  EXPECT_DOUBLE_EQ(p.bottom, -0.4);
  EXPECT_DOUBLE_EQ(p.Height(), 1.4);
}

TEST(GlyphGeometryTest, MarksByShapeAndPlace) {
  struct Case {
    const char* what;
    Box box;
    double baseline, x;
    const char* mark;
  };
  const Case cases[] = {
      {"full stop", {96, 100, 5}, kBaseline, kX, "."},
      {"full stop at twice the size", {192, 200, 10}, 200, 40, "."},
      {"comma hanging below", {96, 106, 5}, kBaseline, kX, ","},
      {"apostrophe high in the line", {70, 82, 4}, kBaseline, kX, "'"},
      {"hyphen in the middle", {88, 90, 14}, kBaseline, kX, "-"},
      {"underscore on the baseline", {100, 101, 20}, kBaseline, kX, "_"},
      {"a letter", {81, 100, 20}, kBaseline, kX, ""},
      {"a speck high within the x-height", {82, 86, 4}, kBaseline, kX, ""},
      {"a dot in the middle of the line", {88, 92, 5}, kBaseline, kX, ""},
      {"a bar at the ascender height", {70, 72, 14}, kBaseline, kX, ""},
      {"a short stem on the baseline", {90, 100, 5}, kBaseline, kX, ""},
      {"a blob as high as a letter", {81, 100, 8}, kBaseline, kX, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkOf(On(c.box, c.baseline, c.x)), c.mark) << c.what;
  }
}

TEST(GlyphGeometryTest, StackedPieces) {
  struct Case {
    const char* what;
    Box upper, lower;
    const char* made;
  };
  const Case cases[] = {
      {"dot over a short stem", {74, 78, 5}, {81, 100, 5}, "i"},
      {"dot over a descending stem", {74, 78, 5}, {81, 106, 5}, "j"},
      {"two dots", {83, 87, 5}, {96, 100, 5}, ":"},
      {"dot over a comma", {83, 87, 5}, {96, 106, 5}, ";"},
      {"thin stroke over a dot", {70, 92, 5}, {96, 100, 5}, "!"},
      {"wide hook over a dot", {70, 92, 12}, {96, 100, 5}, "?"},
      {"two bars", {86, 88, 14}, {93, 95, 14}, "="},
      {"dot over a stem as tall as an ascender", {66, 70, 5}, {71, 100, 5}, ""},
      {"a letter over a letter", {60, 79, 20}, {81, 100, 20}, ""},
      {"a full stop broken in two", {93, 95, 5}, {96, 100, 5}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StackedOf(On(c.upper), On(c.lower)), c.made) << c.what;
  }
}

TEST(GlyphGeometryTest, AccentOverALetter) {
  EXPECT_TRUE(AccentOver(On({74, 78, 8}), On({81, 100, 18})));    // acute over "e"
  EXPECT_TRUE(AccentOver(On({60, 64, 8}), On({66, 100, 28})));    // over a capital
  EXPECT_FALSE(AccentOver(On({74, 78, 8}), On({96, 100, 5})));    // over a full stop
  EXPECT_FALSE(AccentOver(On({86, 88, 14}), On({93, 95, 14})));   // a bar low in the line
  EXPECT_FALSE(AccentOver(On({50, 64, 8}), On({81, 100, 18})));   // far above the letter
}

TEST(GlyphGeometryTest, CaseAndTfByHeight) {
  struct Case {
    char read;
    Box box;
    double ascender;
    char settled;
  };
  const Case cases[] = {
      {'c', {81, 100, 16}, kAscender, 'c'}, {'C', {81, 100, 16}, kAscender, 'c'},
      {'c', {72, 100, 24}, kAscender, 'C'}, {'O', {81, 100, 19}, kAscender, 'o'},
      {'x', {72, 100, 28}, kAscender, 'X'}, {'S', {81, 100, 13}, kAscender, 's'},
      {'p', {81, 109, 20}, kAscender, 'p'}, {'P', {81, 109, 20}, kAscender, 'p'},
      {'P', {72, 100, 22}, kAscender, 'P'}, {'y', {72, 109, 20}, kAscender, 'y'},
      {'f', {75, 100, 11}, kAscender, 't'}, {'t', {72, 100, 13}, kAscender, 'f'},
      {'t', {75, 100, 11}, kAscender, 't'}, {'0', {81, 100, 19}, kAscender, 'o'},
      {'0', {72, 100, 19}, kAscender, '0'}, {'i', {72, 100, 5}, kAscender, 'l'},
      {'a', {72, 100, 17}, kAscender, 'a'},
      // Tall ascenders (1.6): "C" needs 1.3, "f" 1.45.
      {'c', {76, 100, 16}, 1.6, 'c'},       {'c', {74, 100, 16}, 1.6, 'C'},
      {'t', {73, 100, 11}, 1.6, 't'},       {'t', {70, 100, 13}, 1.6, 'f'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByHeight(c.read, On(c.box), c.ascender), c.settled)
        << "read " << c.read << " rows " << c.box.top << ".." << c.box.bottom;
  }
}

TEST(GlyphGeometryTest, FitsTheLine) {
  struct Case {
    char c;
    Box box;
    bool fits;
  };
  const Case cases[] = {
      {'n', {81, 100, 20}, true},  {'n', {72, 100, 20}, false},  // a small letter as tall as "d"
      {'b', {72, 100, 20}, true},  {'b', {81, 100, 20}, false},  // an ascender that does not rise
      {'7', {81, 100, 17}, false}, {'H', {72, 100, 28}, true},
      {'g', {81, 100, 20}, false}, {'g', {81, 108, 20}, true},   // a descender that does not descend
      {'a', {81, 108, 17}, false}, {'Q', {72, 106, 28}, true},   // only Q, J and the italic f
      {'f', {72, 109, 25}, true},  {'t', {75, 109, 25}, false},  // may hang below
      {',', {72, 120, 30}, true},  {'.', {50, 60, 2}, true},     // marks always fit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsLine(c.c, On(c.box), kAscender), c.fits)
        << c.c << " rows " << c.box.top << ".." << c.box.bottom;
  }
}

TEST(GlyphGeometryTest, FitsWidth) {
  struct Case {
    char c;
    double width;
    bool fits;
    double bottom = 0.0, top = 1.45;
  };
  const Case cases[] = {
      {'m', 1.6, true}, {'m', 0.9, false},  // "m" cut in two
      {'l', 0.5, true}, {'l', 1.6, false},  // two letters read as "l"
      {'W', 2.0, true}, {'n', 2.0, false},  {'?', 5.0, true}, {'-', 0.1, true},
      // The roman f, and the italic f hanging below the baseline with its
      // hook and tail over its neighbours; "ff" read as one is too wide
      // either way.
      {'f', 0.7, true}, {'f', 1.3, false}, {'f', 1.3, true, -0.45}, {'f', 0.9, true, -0.45},
      {'f', 2.2, false, -0.45}, {'f', 0.5, false, -0.45},
      // A small capital M, 1.05 x-heights high, is as much narrower than M
      // as it is lower; at full height that width is a capital cut short.
      {'M', 1.3, true, 0.0, 1.05}, {'M', 1.3, false}, {'M', 0.8, false, 0.0, 1.05},
  };
  for (const Case& c : cases) {
    const GlyphShape g{.top = c.top, .bottom = c.bottom, .width = c.width};
    EXPECT_EQ(FitsWidth(c.c, g), c.fits) << c.c << " " << c.width << " bottom " << c.bottom;
  }
}

TEST(GlyphGeometryTest, CapitalsAtTheXHeightFitAsSmallCapitals) {
  struct Case {
    char c;
    Box box;
    bool fits;
  };
  const Case cases[] = {
      {'E', {80, 100, 15}, true},  {'T', {78, 100, 15}, true},   // 1.05 and 1.15 x-heights
      {'E', {72, 100, 15}, false},                              // a capital, not small
      {'E', {86, 100, 15}, false},                              // lower than small letters
      {'E', {80, 106, 15}, false},                              // hanging below the line
      {'S', {80, 100, 12}, false}, {'O', {80, 100, 18}, false},  // shaped as s and o
      {'e', {80, 100, 15}, false}, {'4', {80, 100, 15}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsAsSmallCapital(c.c, On(c.box)), c.fits)
        << c.c << " rows " << c.box.top << ".." << c.box.bottom;
  }
}

TEST(TwoClassesTest, SplitsWhereTheClassesAreFurthestApart) {
  const std::vector<double> gaps = {1, 1, 2, 2, 10, 11};
  const TwoClasses t = SplitTwoClasses(gaps);
  EXPECT_EQ(t.split, 4u);
  EXPECT_DOUBLE_EQ(t.lowMean, 1.5);
  EXPECT_DOUBLE_EQ(t.highMean, 10.5);
  // Never between equal values; nothing to split in one value or none.
  const std::vector<double> equal = {3, 3, 3}, one = {4}, none;
  EXPECT_EQ(SplitTwoClasses(equal).split, 0u);
  EXPECT_EQ(SplitTwoClasses(one).split, 0u);
  EXPECT_EQ(SplitTwoClasses(none).split, 0u);
  const std::vector<double> runs = {2, 2, 2, 3, 3, 3};
  EXPECT_EQ(SplitTwoClasses(runs).split, 3u);
}

// A line's glyphs from a string: each character one glyph, a space marks
// a space after the glyph before it; "^" before a glyph: the rules may not
// change it (not read by the network).
std::vector<WordGlyph> GlyphsOf(const std::string& line) {
  std::vector<WordGlyph> glyphs;
  bool fixed = false;
  for (const char c : line) {
    if (c == ' ') {
      if (!glyphs.empty()) glyphs.back().spaceAfter = true;
    } else if (c == '^') {
      fixed = true;
    } else {
      glyphs.push_back({std::string(1, c), false, !fixed});
      fixed = false;
    }
  }
  return glyphs;
}

std::string TextOf(const std::vector<WordGlyph>& glyphs) {
  std::string text;
  for (const WordGlyph& g : glyphs) text += g.text + (g.spaceAfter ? " " : "");
  return text;
}

TEST(FiguresAmongLookAlikesTest, NumbersReadAsLettersBecomeFigures) {
  struct Case {
    const char* read;
    const char* figures;
  };
  const Case cases[] = {
      {"$S,000.OO paid", "$5,000.00 paid"},          // money before the run
      {"$ISO.OO", "$150.00"},                        // no figure 2 to 9 needed after "$"
      {"Case 24-CV-0B17 filed", "Case 24-CV-0817 filed"},  // runs split at "-"
      {"GO-7S% of", "60-75% of"},                    // a range: the runs joined by "-"
      {"room 3B, then", "room 3B, then"},            // a capital ending the run stays
      {"1S%", "15%"},                                // ... unless "%" follows
      {"SO BIG", "SO BIG"},                          // no figure, money or percentage
      {"B2G sales", "82G sales"},                    // only the last capital is kept
      {"B2C sales", "B2C sales"},                    // C looks like no figure: a word
      {"4 Bob", "4 Bob"},                            // other letters: a word
      {"B 2", "B 2"},                                // a space ends the run
      {"2^S0", "2S0"},                               // a glyph the network did not read
  };
  for (const Case& c : cases) {
    std::vector<WordGlyph> glyphs = GlyphsOf(c.read);
    FiguresAmongLookAlikes(glyphs);
    EXPECT_EQ(TextOf(glyphs), c.figures) << c.read;
  }
  std::vector<WordGlyph> glyphs = GlyphsOf("$S,0O0");
  EXPECT_EQ(FiguresAmongLookAlikes(glyphs), (std::vector<size_t>{1, 4}));
}

TEST(CapitalsAmongLookAlikesTest, SmallCapitalsReadAsSmallLettersBecomeCapitals) {
  struct Case {
    const char* read;
    const char* capitals;
  };
  const Case cases[] = {
      {"B. N. SEMENov, A. I. AMIRov", "B. N. SEMENOV, A. I. AMIROV"},  // names in small capitals
      {"RATE. SuBJECT wAS EXPOSED", "RATE. SUBJECT WAS EXPOSED"},       // a heading
      {"KuLIK AND MARENNIKovA", "KULIK AND MARENNIKOVA"},
      {"URLs and PCs", "URLs and PCs"},        // an abbreviation's plural keeps its s
      {"JONEs", "JONEs"},                      // ... so does a name's final s
      {"ZOOs ZOoS", "ZOOs ZOOS"},              // a look-alike s not last becomes S
      {"Sow Ox vow", "Sow Ox vow"},            // one capital or none: small letters
      {"McCoy iOS OKay", "McCoy iOS OKay"},    // other small letters: as read
      {"NASA's cox", "NASA's cox"},            // only letters of the word count
      {"AB^cD", "AB^cD"},                      // a glyph the network did not read
  };
  for (const Case& c : cases) {
    std::vector<WordGlyph> glyphs = GlyphsOf(c.read);
    CapitalsAmongLookAlikes(glyphs);
    std::string want = c.capitals;
    want.erase(std::remove(want.begin(), want.end(), '^'), want.end());
    EXPECT_EQ(TextOf(glyphs), want) << c.read;
  }
  std::vector<WordGlyph> glyphs = GlyphsOf("go SEMENov");
  EXPECT_EQ(CapitalsAmongLookAlikes(glyphs), (std::vector<size_t>{7, 8}));
  // A heading's final s is a capital when the word holds small capitals
  // (here its N, standing at the x-height); "JONEs" set in full capitals
  // keeps it.
  glyphs = GlyphsOf("ACCOUNTs JONEs");
  glyphs[5].smallCapital = true;
  CapitalsAmongLookAlikes(glyphs);
  EXPECT_EQ(TextOf(glyphs), "ACCOUNTS JONEs");
}

}  // namespace
}  // namespace lumiro
