// word_spaces.cc - letter gaps and word gaps told apart on each line.
#include "engine/adaptive/word_spaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/adaptive/two_classes.h"

namespace lumiro {
namespace {

constexpr double kDefaultSpace = 0.4;   // x-heights, when a line's gaps show no split
constexpr double kMaxSpace = 0.6;
constexpr double kFigureCell = 1.4;     // figures whose centres are this far apart
constexpr double kPunctuationSpace = 0.8;  // a space before closing punctuation
constexpr double kDecimalCell = 1.9;    // figures this far apart around a point: one number
constexpr double kMostOverhang = 0.5;   // x-heights an f's hook may reach past its stem
constexpr double kCrossbarBand = 0.6;  // the rows of an f's crossbar: the x-height band's top
constexpr double kReachesXHeight = 0.8; // a glyph this high stands beside the hook, not under it

bool Closing(const Glyph& g) {
  return g.text.size() == 1 && std::strchr(".,;:!?)]}", g.text[0]) != nullptr;
}
bool Point(const Glyph& g) { return g.text == "." || g.text == ","; }
bool Figure(const Glyph& g) {
  return g.text.size() == 1 && std::isdigit(static_cast<unsigned char>(g.text[0])) != 0;
}

bool Letter(const Glyph& g) {
  return g.text.size() == 1 && std::isalpha(static_cast<unsigned char>(g.text[0])) != 0;
}

// An f that ends a word ("of", "if", "self") before a word: its hook
// reaches right over the gap after it, so its box's edge stands far from
// its stem and the gap is the ink's.  An f read among figures ("2f5", a
// pound sign misread) is no such f.
bool Overhangs(const std::vector<Glyph>& glyphs, size_t k) {
  return k >= 1 && k + 1 < glyphs.size() && glyphs[k].text == "f" && Letter(glyphs[k - 1]) &&
         Letter(glyphs[k + 1]);
}

// The glyph's ink: what the network read, or its pieces'.
std::vector<InkRun> RunsOf(const CLineContext& ctx, const Glyph& g) {
  if (g.network && !g.ink.runs.empty()) return g.ink.runs;
  std::vector<InkRun> runs;
  for (const int p : g.pieces) {
    const std::vector<InkRun>& own = ctx.Piece(p).runs;
    runs.insert(runs.end(), own.begin(), own.end());
  }
  return runs;
}

}  // namespace

double InkGap(const std::vector<InkRun>& a, const std::vector<InkRun>& b, int top, int bottom) {
  if (bottom < top) return -1.0;
  const size_t rows = static_cast<size_t>(bottom - top + 1);
  constexpr int kNone = -1;
  std::vector<int> right(rows, kNone), left(rows, kNone);
  for (const InkRun& r : a) {
    if (r.row < top || r.row > bottom) continue;
    int& v = right[static_cast<size_t>(r.row - top)];
    v = std::max(v, static_cast<int>(r.right));
  }
  for (const InkRun& r : b) {
    if (r.row < top || r.row > bottom) continue;
    int& v = left[static_cast<size_t>(r.row - top)];
    v = v == kNone ? static_cast<int>(r.left) : std::min(v, static_cast<int>(r.left));
  }
  int gap = -1;
  for (size_t i = 0; i < rows; ++i) {
    if (right[i] == kNone || left[i] == kNone) continue;
    const int g = left[i] - right[i] - 1;
    if (gap < 0 || g < gap) gap = std::max(g, 0);
  }
  return gap;
}

namespace {

// The gap between the two glyphs' strokes in the rows of the line's
// x-height band (between its baseline and its x-height, where both have
// ink, down to kCrossbarBand above the baseline), in x-heights, at most
// kMostOverhang more than their boxes' gap; below 0 when they share no row
// there, `b` does not reach the x-height or the boxes' gap is narrower than
// any word gap.
double GapOnInk(const CLineContext& ctx, const Glyph& a, const Glyph& b) {
  const TextLine& line = ctx.Line();
  const double column = 0.5 * (a.box.right + b.box.left);
  const double base = line.BaselineAt(column);
  const int top = static_cast<int>(std::ceil(base - line.xHeight));
  const int bottom = static_cast<int>(std::floor(base - kCrossbarBand * line.xHeight));
  // A mark below the x-height (a hyphen, a point) tucks under the hook.
  if (b.box.top > base - kReachesXHeight * line.xHeight) return -1.0;
  const double ink = InkGap(RunsOf(ctx, a), RunsOf(ctx, b), top, bottom);
  if (ink < 0) return -1.0;
  const double boxes = (b.box.left - a.box.right - 1) / line.xHeight;
  // Narrower than any word gap: a letter of the same word, close to the
  // f or under its hook.
  if (boxes < kMinSpace) return -1.0;
  return std::min(ink / line.xHeight, boxes + kMostOverhang);
}

}  // namespace

void MarkSpaces(const CLineContext& ctx, std::vector<Glyph>& glyphs) {
  if (glyphs.size() < 2) return;
  const double xh = ctx.Line().xHeight;
  std::vector<double> gaps;
  int reach = glyphs[0].box.right;
  for (size_t k = 1; k < glyphs.size(); ++k) {
    double gap = (glyphs[k].box.left - reach - 1) / xh;
    if (Overhangs(glyphs, k - 1) && reach == glyphs[k - 1].box.right)
      gap = std::max(gap, GapOnInk(ctx, glyphs[k - 1], glyphs[k]));
    gaps.push_back(gap);
    reach = std::max(reach, glyphs[k].box.right);
  }
  double threshold = kDefaultSpace;
  // Gaps wider than an x-height are spaces whatever the split; they
  // count as one x-height so that one wide gap does not pull the split.
  std::vector<double> sorted = gaps;
  for (double& v : sorted) v = std::min(v, 1.0);
  std::sort(sorted.begin(), sorted.end());
  const TwoClasses classes = SplitTwoClasses(sorted);
  if (classes.split > 0) {
    const double low = sorted[classes.split - 1], high = sorted[classes.split];
    if (classes.highMean >= 0.25 && classes.highMean >= 1.8 * std::max(classes.lowMean, 0.05))
      threshold = std::clamp(0.5 * (low + high), kMinSpace, kMaxSpace);
  }
  for (size_t k = 1; k < glyphs.size(); ++k) {
    const Glyph& a = glyphs[k - 1];
    const Glyph& b = glyphs[k];
    bool space = gaps[k - 1] >= threshold;
    if (Figure(a) && Figure(b)) {
      const double centres = 0.5 * ((b.box.left + b.box.right) - (a.box.left + a.box.right));
      space = centres >= kFigureCell * xh && gaps[k - 1] >= kMinSpace;
    } else if (k >= 2 && Point(a) && Figure(glyphs[k - 2]) && Figure(b)) {
      // "6.15", "5,000": the figures either side of a point, as cells,
      // and the gap after the point no wider than the line's letter gaps.
      const Glyph& f = glyphs[k - 2];
      const double centres = 0.5 * ((b.box.left + b.box.right) - (f.box.left + f.box.right));
      space = centres >= kDecimalCell * xh && gaps[k - 1] >= threshold;
    } else if (Closing(b) && !Closing(a)) {
      space = gaps[k - 1] >= std::max(threshold, kPunctuationSpace);
    }
    glyphs[k - 1].space = space;
  }
}

}  // namespace lumiro
