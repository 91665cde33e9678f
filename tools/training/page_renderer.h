// page_renderer.h - renders lines of text into an 8-bit grey page as a
// 300 dpi print or scan of it would look, and records where every glyph's
// ink lies.
//
// Glyphs come from FreeType outlines, unhinted, placed at fractional pen
// positions (each glyph is shifted by the pen's sub-pixel phase before it is
// rasterised), advanced by the font's own linear advance widths, kerned by
// the font's kern table when asked, plus a whole-pixel tracking.  The
// default tracking is the least (0, 1, 2, ...) at which no two glyphs of the
// page touch, since Lumiro reads pages whose characters do not touch.
// Coverages add up (capped at full ink); the grey level of a pixel is paper
// minus coverage times (paper - ink).  Scan-like degradation: stroke
// thickening or thinning of the outlines, Gaussian blur of the coverage,
// Gaussian noise on the grey levels, and pure black-and-white pages.
//
// Conditions of real pages, each off by default: text set in columns (the
// lines of a column follow the previous column's in reading order), words
// underlined at the font's underline position, thin rules across a column
// at paragraph breaks (underlines and rules are ink of no glyph), faded
// print that breaks strokes (coverage multiplied by a smooth random field
// of the page, bilinear between cells a few pixels apart) and a page
// scanned askew (the composed page turned about its centre, coverage
// bilinear and ownership nearest, onto a canvas that holds all of it,
// before blur and noise as a scanner would add them).
//
// Text is UTF-8.  The page draws printable ASCII and the characters of
// kExtraCharacters; every other code point, and every byte that is not
// UTF-8, is set as a space.  Small capitals are asked for in the text by
// code points of a private-use range (SmallCapital): each is drawn as its
// capital, scaled so that its height is about the face's x-height, a little
// wider and heavier, and stands in the page's glyphs and lines as the
// capital itself.
//
// Every random choice comes from the page's own seed (SplitMix64), so a page
// is a pure function of its text, layout, degradation and seed.
#ifndef LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H
#define LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/training/drawn_text.h"

namespace lumiro::training {

// Small capitals in a line's text: SmallCapital(c) for a capital c from "A"
// to "Z" asks for c set as a small capital (PageLayout::smallCapHeight and
// the fields after it).  The code points lie in the Supplementary
// Private Use Area-A, which no text of the tools holds.
inline constexpr char32_t kSmallCapitalBase = 0xF0000;
constexpr char32_t SmallCapital(char32_t capital) { return kSmallCapitalBase + capital; }
constexpr bool IsSmallCapital(char32_t c) {
  return c >= kSmallCapitalBase + U'A' && c <= kSmallCapitalBase + U'Z';
}
// The capital a small capital is drawn from; any other code point itself.
constexpr char32_t FullCapital(char32_t c) { return IsSmallCapital(c) ? c - kSmallCapitalBase : c; }

// The text with every word of two capitals or more ("SEMENOV", "AND";
// words are runs of letters) set as documents set names and headings: its
// first letter a full-size capital, the others small capitals.
std::string CapitalWordsInSmallCapitals(std::string_view text);

// A glyph's character for the tools whose classes are ASCII: any code point
// above 127 becomes 0, a character of no class.
inline char AsciiCharacter(char32_t c) {
  return c < 128 ? static_cast<char>(c) : '\0';
}

// A small deterministic generator (SplitMix64) for everything the tools
// draw; independent of the network's generator.
class CSplitMix {
 public:
  explicit CSplitMix(uint64_t seed) : m_state(seed) {}
  uint64_t Next();
  double Uniform();                      // [0, 1)
  double Uniform(double lo, double hi);  // [lo, hi)
  int Below(int n);                      // 0 .. n - 1, n > 0
  double Normal();                       // mean 0, deviation 1 (Box-Muller)

 private:
  uint64_t m_state;
};

// Mixes a seed with a number into a new, well spread seed.
uint64_t MixSeed(uint64_t seed, uint64_t value);

// PageLayout::tracking's value for "the least tracking that avoids touching".
inline constexpr int kAutoTracking = -1000;

struct PageLayout {
  double pointSize = 12.0;
  int dpi = 300;
  bool kerning = false;
  int tracking = kAutoTracking;  // extra pixels after every glyph (negative: closer)
  int maxAutoTracking = 6;       // the search for the least tracking stops here
  double lineSpacing = 1.2;      // baseline to baseline, in ems
  int width = 2480;              // page width in pixels
  int height = 0;                // page height in pixels; 0: just enough for the lines
  int margin = 150;              // left, right and top margin in pixels
  int columns = 1;               // text columns, filled one after the other, balanced
  int gutter = 75;               // pixels between columns
  double underline = 0.0;        // fraction of words underlined (each drawn from the seed)
  bool paragraphRules = false;   // a rule across the column at some paragraph breaks
  double widthScale = 1.0;       // glyphs and advances this much wider (a face set
                                 // condensed or extended)
  double slant = 0.0;            // glyphs sheared right by this many columns a row
  // Small capitals (only where the text asks for them with SmallCapital):
  double smallCapHeight = 1.0;   // their height in the face's x-heights (the capital
                                 // scaled by this times x-height / cap height, kept
                                 // within 0.55 to 0.85 of the capital)
  double smallCapWidth = 1.0;    // this much wider than the scaled capital
  double smallCapWeight = 0.0;   // stems this many ems heavier (horizontal strokes
                                 // half as much), the advance as much wider
};

struct Degradation {
  double embolden = 0.0;       // stroke width change in pixels (negative thins)
  double blurSigma = 0.0;      // Gaussian blur of the coverage, in pixels
  double noiseSigma = 0.0;     // Gaussian noise on the grey levels
  int paper = 255;             // grey level of the paper
  int ink = 0;                 // grey level of full ink
  bool blackAndWhite = false;  // the page ends as 0 and 255 only (split at splitLevel)
  int splitLevel = 128;        // where a black-and-white scanner splits the levels
  double paperShade = 0.0;     // uneven paper: up to this many levels darker, in a
                               // smooth field across the page
  double fade = 0.0;           // 0..1: how deeply faded print breaks the strokes
  double skewDegrees = 0.0;    // the page turned clockwise by this much (|skew| <= 45)
};

// One glyph on the page.  The box is the inclusive box of the pixels the
// glyph covers with at least `kInkCoverage` of a pixel; a glyph without such
// pixels (a space) has left > right.
struct PlacedGlyph {
  char32_t ch = U' ';  // the code point (U+0020 for one the page does not draw; a
                       // small capital's capital)
  int line = 0;
  int top = 0, bottom = -1, left = 0, right = -1;
  bool smallCapital = false;  // drawn as a small capital
};

struct RenderedPage {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;        // row-major, row 0 at the top
  std::vector<PlacedGlyph> glyphs;  // every character of every line, in order
  std::vector<int32_t> owner;       // per pixel: the glyph with most coverage, -1 none
                                    // (paper, underlines and rules)
  std::vector<std::string> lines;   // the text of each line as laid out (UTF-8, one
                                    // code point a glyph, small capitals as capitals)
  int tracking = 0;                 // the tracking used
  bool touching = false;            // glyphs of the page touch once binarised
};

// Coverage (of 1) from which a pixel counts as a glyph's ink for the glyph
// boxes; a little under one half, the usual import threshold.
inline constexpr double kInkCoverage = 0.4;

class CFontFace;

// A FreeType face of one font file.  Not thread-safe: one per thread.
class CTypeface {
 public:
  CTypeface();
  ~CTypeface();
  CTypeface(const CTypeface&) = delete;
  CTypeface& operator=(const CTypeface&) = delete;

  // Opens a font file; false with a message in `error` when it cannot.
  bool Open(const std::string& path, std::string& error);
  const std::string& Path() const { return m_path; }
  // The family name the font gives itself.
  std::string FamilyName() const;

  // Horizontal advance of `c` at the layout's size, in pixels, without
  // tracking or kerning; a code point above 127 that pages do not draw
  // advances as a space.
  double Advance(char32_t c, const PageLayout& layout);
  // Kerning between `a` and `b` in pixels (0 unless layout.kerning).
  double Kerning(char32_t a, char32_t b, const PageLayout& layout);
  // True when the font has a glyph for `c`.
  bool HasGlyph(char32_t c);
  // The scale of a small capital against its capital at this layout: the
  // face's x-height over its cap height (measured on the outlines of "x"
  // and "H") times layout.smallCapHeight, kept within 0.55 to 0.85.
  double SmallCapitalScale(const PageLayout& layout);

  CFontFace& Face() { return *m_face; }

 private:
  std::unique_ptr<CFontFace> m_face;
  std::string m_path;
};

// Splits text into paragraphs (blank lines between them) and fills lines of
// at most the layout's column width with whole words.  A paragraph break gives
// an empty line.  Characters the page does not draw (see IsDrawnCharacter)
// become spaces.
std::vector<std::string> WrapText(std::string_view text, CTypeface& face, const PageLayout& layout,
                                  int tracking);

// Renders the lines (each a line of the page; empty lines leave a gap, or
// are passed over at the head of a column) and fills `out`.  With
// layout.tracking = kAutoTracking the page is laid out with tracking 0, 1,
// ... until no two glyphs touch (at most layout.maxAutoTracking) and,
// when `text` is given instead of lines, re-wrapped at each tracking.
// The page's lines hold the lines as set: code points above 127 that pages
// do not draw, and bytes that are not UTF-8, become spaces; small capitals
// stand as their capitals.
// Returns false with a message when the font cannot render (or has no glyph
// for one of kExtraCharacters that the text holds) or the page would be
// larger than 20000 pixels in a direction.
bool RenderLines(const std::vector<std::string>& lines, CTypeface& face, const PageLayout& layout,
                 const Degradation& degradation, uint64_t seed, RenderedPage& out,
                 std::string& error);
bool RenderText(std::string_view text, CTypeface& face, const PageLayout& layout,
                const Degradation& degradation, uint64_t seed, RenderedPage& out,
                std::string& error);

// Width in pixels of one column of text: the text width less the gutters,
// shared between the columns.
double ColumnWidth(const PageLayout& layout);

// The threshold the import will give the page: its grey levels enlarged
// with white to multiples of 16, as the import enlarges them.
int ImportThreshold(const RenderedPage& page);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H
