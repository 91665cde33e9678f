// glyph_grouping.cc - pieces into glyphs, and each glyph judged.
#include "engine/adaptive/glyph_grouping.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace lumiro {
namespace {

constexpr double kCrack = 0.1;          // stacked pieces this close are one broken letter

int Find(std::vector<int>& parent, int x) {
  while (parent[static_cast<size_t>(x)] != x) {
    parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    x = parent[static_cast<size_t>(x)];
  }
  return x;
}

// Whether `inner` stands in the middle of `outer`'s box, as the letter in
// the ring of "©" and "®".
bool Enclosed(const ComponentBox& inner, const ComponentBox& outer) {
  if (inner.top < outer.top || inner.bottom > outer.bottom || inner.left < outer.left ||
      inner.right > outer.right)
    return false;
  const int row = inner.top + inner.bottom - 2 * outer.top;  // twice the centre's offset
  const int col = inner.left + inner.right - 2 * outer.left;
  return 3 * row >= 2 * outer.Height() && 3 * row <= 4 * outer.Height() &&
         3 * col >= 2 * outer.Width() && 3 * col <= 4 * outer.Width();
}

}  // namespace

std::vector<Glyph> GroupGlyphs(const CLineContext& ctx, const TextLine& line) {
  const std::vector<int>& ids = line.pieces;  // by left column
  const int n = static_cast<int>(ids.size());
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<uint8_t> fragments(static_cast<size_t>(n), 0);  // joined as a broken-off piece
  // A smaller piece stacked over (or under) several others joins only the
  // one its columns overlap most: the dot of an "i" that reaches over the
  // arm of the "r" before it belongs to the i.
  std::vector<int> bestOver(static_cast<size_t>(n), -1);
  std::vector<double> bestShare(static_cast<size_t>(n), 0.0);
  const auto unite = [&](int a, int b) {
    const int ra = Find(parent, a), rb = Find(parent, b);
    if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
  };
  for (int a = 0; a < n; ++a) {
    const ComponentBox& A = ctx.Piece(ids[static_cast<size_t>(a)]).box;
    for (int b = a + 1; b < n; ++b) {
      const ComponentBox& B = ctx.Piece(ids[static_cast<size_t>(b)]).box;
      if (B.left > A.right) break;
      const int overlap = std::min(A.right, B.right) - std::max(A.left, B.left) + 1;
      if (overlap * 2 < std::min(A.Width(), B.Width())) continue;
      const int vertical = std::min(A.bottom, B.bottom) - std::max(A.top, B.top) + 1;
      const bool stacked = vertical * 4 <= std::min(A.Height(), B.Height());
      const int64_t pa = ctx.Piece(ids[static_cast<size_t>(a)]).pixels;
      const int64_t pb = ctx.Piece(ids[static_cast<size_t>(b)]).pixels;
      const bool fragment = (std::min(pa, pb) * 100 < std::max(pa, pb) * 35 &&
                             overlap * 10 >= std::min(A.Width(), B.Width()) * 8) ||
                            Enclosed(A, B) || Enclosed(B, A);
      if (stacked && pa != pb) {
        const int small = pa < pb ? a : b, large = pa < pb ? b : a;
        const double share = static_cast<double>(overlap) /
                             ctx.Piece(ids[static_cast<size_t>(small)]).box.Width();
        if (share > bestShare[static_cast<size_t>(small)]) {
          bestShare[static_cast<size_t>(small)] = share;
          bestOver[static_cast<size_t>(small)] = large;
        }
      } else if (stacked || fragment) {
        if (!stacked) fragments[static_cast<size_t>(a)] = fragments[static_cast<size_t>(b)] = 1;
        unite(a, b);
      }
    }
  }
  for (int a = 0; a < n; ++a)
    if (bestOver[static_cast<size_t>(a)] >= 0) unite(a, bestOver[static_cast<size_t>(a)]);
  std::vector<Glyph> glyphs;
  std::vector<int> slot(static_cast<size_t>(n), -1);
  for (int a = 0; a < n; ++a) {
    const int root = Find(parent, a);
    if (slot[static_cast<size_t>(root)] < 0) {
      slot[static_cast<size_t>(root)] = static_cast<int>(glyphs.size());
      glyphs.emplace_back();
      glyphs.back().box = ctx.Piece(ids[static_cast<size_t>(a)]).box;
    }
    Glyph& g = glyphs[static_cast<size_t>(slot[static_cast<size_t>(root)])];
    g.pieces.push_back(ids[static_cast<size_t>(a)]);
    g.box = BoxUnion(g.box, ctx.Piece(ids[static_cast<size_t>(a)]).box);
    if (fragments[static_cast<size_t>(a)] != 0) g.repair = Repair::kJoined;
  }
  for (Glyph& g : glyphs)
    std::sort(g.pieces.begin(), g.pieces.end(),
              [&](int x, int y) { return ctx.Piece(x).box.top < ctx.Piece(y).box.top; });
  return glyphs;
}

void JudgeGlyph(const CLineContext& ctx, Glyph& g) {
  if (!ctx.Traits().shapesTellMarks) {
    // The network sees the glyph's geometry: marks, stacked pieces and
    // accented letters are read whole.
    g.network = true;
    ctx.UseInk(g, g.pieces);
    return;
  }
  if (g.pieces.size() == 1) {
    const std::string mark = MarkOf(ctx.Shape(g.box));
    if (!mark.empty()) {
      g.text = mark;
      g.rule = Rule::kMark;
      return;
    }
    g.network = true;
    ctx.UseInk(g, g.pieces);
    return;
  }
  if (g.pieces.size() == 2) {
    const ComponentBox& upper = ctx.Piece(g.pieces[0]).box;
    const ComponentBox& lower = ctx.Piece(g.pieces[1]).box;
    // Pieces a crack apart are a letter broken across (light print), not
    // a mark over or under a stem: read whole.
    const int crack = lower.top - upper.bottom - 1;
    const double xh = ctx.Line().xHeight;
    const bool dot = upper.Height() <= 0.45 * xh && upper.Width() <= 0.45 * xh;  // of an i
    const bool cracked = !dot && crack >= 0 && crack <= kCrack * xh;
    if (cracked) {
      g.network = true;
      g.repair = Repair::kJoined;
      ctx.UseInk(g, g.pieces);
      return;
    }
    if (upper.bottom < lower.top + (lower.Height() + 3) / 4) {
      const std::string stacked = StackedOf(ctx.Shape(upper), ctx.Shape(lower));
      if (!stacked.empty()) {
        g.text = stacked;
        g.rule = Rule::kStacked;
        return;
      }
    }
  }
  // Accents (and the dots of a diaeresis) over a letter: the letter is read.
  const auto body = std::max_element(g.pieces.begin(), g.pieces.end(), [&](int x, int y) {
    return ctx.Piece(x).pixels < ctx.Piece(y).pixels;
  });
  bool accents = true;
  for (int p : g.pieces)
    if (p != *body && !AccentOver(ctx.Shape(ctx.Piece(p).box), ctx.Shape(ctx.Piece(*body).box))) accents = false;
  g.network = true;
  if (accents) ctx.UseInk(g, {*body});
  else ctx.UseInk(g, g.pieces);
  if (accents && g.pieces.size() == 2) {
    const GlyphShape dot = ctx.Shape(ctx.Piece(g.pieces[0]).box);
    g.dotted = dot.Height() <= 0.4 && dot.width <= 0.4;
  }
}

}  // namespace lumiro
