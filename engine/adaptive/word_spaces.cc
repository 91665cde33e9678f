// word_spaces.cc - letter gaps and word gaps told apart on each line.
#include "engine/adaptive/word_spaces.h"

#include <algorithm>
#include <cctype>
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

bool Closing(const Glyph& g) {
  return g.text.size() == 1 && std::strchr(".,;:!?)]}", g.text[0]) != nullptr;
}
bool Point(const Glyph& g) { return g.text == "." || g.text == ","; }
bool Figure(const Glyph& g) {
  return g.text.size() == 1 && std::isdigit(static_cast<unsigned char>(g.text[0])) != 0;
}

}  // namespace

void MarkSpaces(const CLineContext& ctx, std::vector<Glyph>& glyphs) {
  if (glyphs.size() < 2) return;
  const double xh = ctx.Line().xHeight;
  std::vector<double> gaps;
  int reach = glyphs[0].box.right;
  for (size_t k = 1; k < glyphs.size(); ++k) {
    gaps.push_back((glyphs[k].box.left - reach - 1) / xh);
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
