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
// Every random choice comes from the page's own seed (SplitMix64), so a page
// is a pure function of its text, layout, degradation and seed.
#ifndef LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H
#define LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumiro::training {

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

struct PageLayout {
  double pointSize = 12.0;
  int dpi = 300;
  bool kerning = false;
  int tracking = -1;         // extra pixels after every glyph; -1: the least that avoids touching
  int maxAutoTracking = 6;   // the search for the least tracking stops here
  double lineSpacing = 1.2;  // baseline to baseline, in ems
  int width = 2480;          // page width in pixels
  int height = 0;            // page height in pixels; 0: just enough for the lines
  int margin = 150;          // left, right and top margin in pixels
};

struct Degradation {
  double embolden = 0.0;       // stroke width change in pixels (negative thins)
  double blurSigma = 0.0;      // Gaussian blur of the coverage, in pixels
  double noiseSigma = 0.0;     // Gaussian noise on the grey levels
  int paper = 255;             // grey level of the paper
  int ink = 0;                 // grey level of full ink
  bool blackAndWhite = false;  // the page ends as 0 and 255 only (split at 128)
};

// One glyph on the page.  The box is the inclusive box of the pixels the
// glyph covers with at least `kInkCoverage` of a pixel; a glyph without such
// pixels (a space) has left > right.
struct PlacedGlyph {
  char ch = ' ';
  int line = 0;
  int top = 0, bottom = -1, left = 0, right = -1;
};

struct RenderedPage {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;        // row-major, row 0 at the top
  std::vector<PlacedGlyph> glyphs;  // every character of every line, in order
  std::vector<int32_t> owner;       // per pixel: the glyph with most coverage, -1 none
  std::vector<std::string> lines;   // the text of each line as laid out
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
  // tracking or kerning.
  double Advance(char c, const PageLayout& layout);
  // Kerning between `a` and `b` in pixels (0 unless layout.kerning).
  double Kerning(char a, char b, const PageLayout& layout);

  CFontFace& Face() { return *m_face; }

 private:
  std::unique_ptr<CFontFace> m_face;
  std::string m_path;
};

// Splits text into paragraphs (blank lines between them) and fills lines of
// at most the layout's text width with whole words.  A paragraph break gives
// an empty line.  Characters outside printable ASCII become spaces.
std::vector<std::string> WrapText(std::string_view text, CTypeface& face, const PageLayout& layout,
                                  int tracking);

// Renders the lines (each a line of the page; empty lines leave a gap) and
// fills `out`.  With layout.tracking = -1 the page is laid out with tracking
// 0, 1, ... until no two glyphs touch (at most layout.maxAutoTracking) and,
// when `text` is given instead of lines, re-wrapped at each tracking.
// Returns false with a message when the font cannot render or the page
// would be larger than 20000 pixels in a direction.
bool RenderLines(const std::vector<std::string>& lines, CTypeface& face, const PageLayout& layout,
                 const Degradation& degradation, uint64_t seed, RenderedPage& out,
                 std::string& error);
bool RenderText(std::string_view text, CTypeface& face, const PageLayout& layout,
                const Degradation& degradation, uint64_t seed, RenderedPage& out,
                std::string& error);

// The page's text as the truth of a recognition: its lines joined with line
// feeds, ending with one.
std::string PageText(const RenderedPage& page);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_PAGE_RENDERER_H
