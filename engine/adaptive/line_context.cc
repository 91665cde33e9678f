// line_context.cc - the line context's measures of glyphs against the line.
#include "engine/adaptive/line_context.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/adaptive/adaptive_classes.h"

namespace lumiro {

// Gathers the ink of glyphs and measures them against the current line. SetLine must come before
// Shape, Doubtful or CapitalInWord, which reach the line's model through a pointer that starts
// null. Joined builds a candidate from neighbouring glyphs through UseInk or Together, leaving its
// text and score at their defaults until it is read. The three tests at the end answer false for a
// glyph the network did not read.
Ink Together(const Ink& a, const Ink& b) {
  Ink both{BoxUnion(a.box, b.box), a.runs};
  both.runs.insert(both.runs.end(), b.runs.begin(), b.runs.end());
  return both;
}

NetworkTraits NetworkTraits::Of(const CNeuralNet& net) {
  const bool own = IsAdaptiveNetwork(net);
  NetworkTraits t;
  t.ownClasses = own;
  t.seesGeometry = own;
  t.shapesTellMarks = !own;
  t.cutsRareReadings = own;
  t.joinsOverlapping = own;
  t.readsLookAlikeWords = own;
  t.spells = own;
  return t;
}

CLineContext::CLineContext(const CNeuralNet& net, const PageLayout& layout, int threshold)
    : m_net(net),
      m_layout(layout),
      m_threshold(std::clamp(threshold, 1, 254)),
      m_traits(NetworkTraits::Of(net)) {}

void CLineContext::SetLine(const TextLine& line) {
  m_line = &line;
  m_ascender = line.ascender / line.xHeight;
}

GlyphShape CLineContext::Shape(const ComponentBox& b) const {
  // The line may slope, so the baseline is taken under the middle of the box.
  const double base = m_line->BaselineAt(0.5 * (b.left + b.right));
  return ShapeOf(b.top, b.bottom, b.Width(), base, m_line->xHeight);
}

void CLineContext::UseInk(Glyph& g, const std::vector<int>& pieces) const {
  g.ink.runs.clear();
  // `pieces` must not be empty: the box starts from the first one.
  g.ink.box = Piece(pieces[0]).box;
  for (int p : pieces) {
    g.ink.box = BoxUnion(g.ink.box, Piece(p).box);
    g.ink.runs.insert(g.ink.runs.end(), Piece(p).runs.begin(), Piece(p).runs.end());
  }
}

Glyph CLineContext::Joined(const std::vector<Glyph>& glyphs, size_t from, size_t to, bool network) const {
  Glyph joined;
  joined.network = true;
  for (size_t k = from; k < to; ++k)
    joined.pieces.insert(joined.pieces.end(), glyphs[k].pieces.begin(), glyphs[k].pieces.end());
  UseInk(joined, joined.pieces);
  if (network) {
    joined.ink = glyphs[from].ink;
    for (size_t k = from + 1; k < to; ++k) joined.ink = Together(joined.ink, glyphs[k].ink);
  }
  // The box joins the glyphs' own boxes, which may differ from the box of the ink.
  joined.box = glyphs[from].box;
  for (size_t k = from + 1; k < to; ++k) joined.box = BoxUnion(joined.box, glyphs[k].box);
  return joined;
}

// Scores are logs, so the bound is log(0.6), about -0.51; a penalty of 1.0 makes even an output of
// 0.9 doubtful (-0.11 - 1.0 = -1.11).
bool CLineContext::Doubtful(const Glyph& g) const {
  return g.network && (g.score < std::log(kSure) ||
                       g.ink.box.Width() > kWidest * m_line->xHeight);
}

bool CLineContext::CapitalInWord(const Glyph& g, const Glyph* previous) const {
  if (!g.network || g.text.size() != 1 || previous == nullptr) return false;
  const Glyph& p = *previous;
  // Box edges are inclusive: right 30 and left 34 leave 3 blank columns, under the limit of 4 at
  // x-height 20. Overlapping boxes give a negative gap and pass too.
  return std::isupper(static_cast<unsigned char>(g.text[0])) != 0 && p.text.size() == 1 &&
         std::islower(static_cast<unsigned char>(p.text[0])) != 0 &&
         g.box.left - p.box.right - 1 < kMinSpace * m_line->xHeight;
}

bool CLineContext::RareReading(const Glyph& g) const {
  if (!m_traits.cutsRareReadings || !g.network || g.text.empty()) return false;
  if (g.text.size() == 1) return std::strchr("#%&*+<=>@[\\]^_`{|}~", g.text[0]) != nullptr;
  // Text longer than one byte counts as rare unless it is a quote or dash.
  return !IsQuoteOrDash(g.text);
}

}  // namespace lumiro
