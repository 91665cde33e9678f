// glyph_cuts.cc - candidate cuts, the best cutting by dynamic programming,
// and the line's doubtful glyphs cut.
#include "engine/adaptive/glyph_cuts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/adaptive/lexicon.h"

namespace lumiro {
namespace {

constexpr double kNarrowest = 0.15;     // nor a cut piece narrower

// Leaves out of a piece cut from a glyph (columns left..right) the small
// bits of its neighbours that reach over the cut: parts of the piece that
// touch a cut and hold less than a fifth of the ink of its largest part
// (the top serif of an "h" over the "t" before it).
void DropOverhangs(Ink& ink, int left, int right) {
  const InkComponents parts = LabelRuns(ink.runs);
  if (parts.components.size() < 2) return;
  int64_t largest = 0;
  for (const InkComponent& c : parts.components) largest = std::max(largest, c.pixels);
  std::vector<InkRun> kept;
  for (const InkComponent& c : parts.components) {
    const bool atCut = c.box.left == left || c.box.right == right;
    if (atCut && c.pixels * 5 < largest) continue;
    const auto runs = parts.RunsOf(c);
    kept.insert(kept.end(), runs.begin(), runs.end());
  }
  if (kept.empty() || kept.size() == ink.runs.size()) return;
  ink.runs = std::move(kept);
  ink.box = {ink.runs[0].row, ink.runs[0].row, ink.runs[0].left, ink.runs[0].right};
  for (const InkRun& r : ink.runs) ink.box = BoxUnion(ink.box, {r.row, r.row, r.left, r.right});
}

// The runs of `ink` within columns left..right, and their box; false when
// none is left.
bool Clip(const Ink& ink, int left, int right, Ink& out) {
  out.runs.clear();
  bool any = false;
  for (const InkRun& r : ink.runs) {
    const int l = std::max(r.left, left), rr = std::min(r.right, right);
    if (l > rr) continue;
    out.runs.push_back({r.row, l, rr});
    if (!any) out.box = {r.row, r.row, l, rr};
    out.box = BoxUnion(out.box, {r.row, r.row, l, rr});
    any = true;
  }
  return any;
}

// Candidate cut columns of a glyph: where its ink is thinnest.
std::vector<int> Cuts(const CLineContext& ctx, const Ink& ink, int maxCuts) {
  const ComponentBox& b = ink.box;
  const double xh = ctx.Line().xHeight;
  std::vector<int> column(static_cast<size_t>(b.Width()), 0);
  for (const InkRun& r : ink.runs)
    for (int x = r.left; x <= r.right; ++x) ++column[static_cast<size_t>(x - b.left)];
  const int margin = std::max(1, static_cast<int>(kNarrowest * xh));
  std::vector<std::pair<int, int>> minima;  // (ink, column)
  for (int x = margin; x < b.Width() - margin; ++x) {
    const int v = column[static_cast<size_t>(x)];
    if (v > 0.35 * xh) continue;
    if (v > column[static_cast<size_t>(x - 1)] || v > column[static_cast<size_t>(x + 1)]) continue;
    minima.emplace_back(v, x);
  }
  std::sort(minima.begin(), minima.end());
  std::vector<int> cuts;
  for (const auto& [v, x] : minima) {
    bool apart = true;
    for (int c : cuts)
      if (std::abs(c - x) < margin) apart = false;
    if (apart) cuts.push_back(x + b.left);
    if (static_cast<int>(cuts.size()) >= maxCuts) break;
  }
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

}  // namespace

std::vector<Glyph> BestCut(CLineContext& ctx, const Glyph& whole, double wholeScore, int maxCuts) {
  const std::vector<int> cuts = Cuts(ctx, whole.ink, maxCuts);
  if (cuts.empty()) return {};
  // Bounds: a cut column's own ink goes to neither side.
  std::vector<int> from{whole.ink.box.left}, to;
  for (int c : cuts) {
    to.push_back(c - 1);
    from.push_back(c + 1);
  }
  to.push_back(whole.ink.box.right);
  const size_t n = from.size();  // pieces between consecutive bounds
  const double xh = ctx.Line().xHeight;
  struct Segment {
    size_t i, j;  // from[i] .. to[j - 1]
    Glyph glyph;
  };
  // The piece from bound i to bound j, when it may be a character.
  const auto segment = [&](size_t i, size_t j, Segment& s) {
    s = Segment{i, j, {}};
    if (!Clip(whole.ink, from[i], to[j - 1], s.glyph.ink)) return false;
    DropOverhangs(s.glyph.ink, from[i], to[j - 1]);
    if (s.glyph.ink.box.Width() < kNarrowest * xh) return false;
    s.glyph.box = s.glyph.ink.box;
    s.glyph.network = true;
    s.glyph.repair = Repair::kCut;
    s.glyph.pieces = whole.pieces;
    if (whole.dotted) {
      const ComponentBox& dot = ctx.Piece(whole.pieces[0]).box;
      const int middle = (dot.left + dot.right) / 2;
      s.glyph.dotted = middle >= s.glyph.box.left && middle <= s.glyph.box.right;
      if (s.glyph.dotted) s.glyph.box = BoxUnion(s.glyph.box, dot);
    }
    return true;
  };
  // Best first: a segment's score is the log of an output of at most 1
  // less its misfits, never above 0, so the bound with the best score not
  // yet taken has its final score, and the search ends when that bound is
  // the last one (the best cutting) or scores no better than the whole
  // glyph (no cutting beats it).  Only the segments starting at a bound
  // taken are classified: on a word whose letters all touch, about half
  // of all the segments the bounds allow.
  std::vector<Segment> segments;
  std::vector<double> best(n + 1, -1e300);
  std::vector<int> via(n + 1, -1);
  std::vector<uint8_t> taken(n + 1, 0);
  // The best cutting up to a bound ends in a dash: the next piece is none
  // (a dash cut in two reads as two dashes that score better than one).
  std::vector<uint8_t> dash(n + 1, 0);
  best[0] = 0.0;
  while (true) {
    size_t i = n + 1;
    for (size_t b = 0; b <= n; ++b)
      if (!taken[b] && best[b] > -1e299 && (i > n || best[b] > best[i])) i = b;
    if (i > n || i == n || best[i] <= wholeScore) break;
    taken[i] = 1;
    const size_t first = segments.size();
    for (size_t j = i + 1; j <= n; ++j) {
      if (i == 0 && j == n) continue;
      if (to[j - 1] - from[i] + 1 > kWidest * xh) break;
      Segment s;
      if (segment(i, j, s)) segments.push_back(std::move(s));
    }
    std::vector<const Ink*> inks;
    for (size_t k = first; k < segments.size(); ++k) inks.push_back(&segments[k].glyph.ink);
    const std::vector<Ranking> ranks = ctx.Classify(inks);
    for (size_t k = first; k < segments.size(); ++k) {
      Segment& s = segments[k];
      ctx.Settle(s.glyph, ranks[k - first]);
      const bool isDash = IsHyphen(s.glyph.text);
      if (isDash && dash[i]) continue;
      const double score = best[i] + s.glyph.score;
      if (score > best[s.j]) {
        best[s.j] = score;
        via[s.j] = static_cast<int>(k);
        dash[s.j] = isDash ? 1 : 0;
      }
    }
  }
  if (via[n] < 0 || best[n] <= wholeScore) return {};
  std::vector<Glyph> out;
  for (size_t j = n; j > 0;) {
    const Segment& s = segments[static_cast<size_t>(via[j])];
    out.push_back(s.glyph);
    out.back().repair = Repair::kCut;
    j = s.i;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Glyph> SplitGlyphs(CLineContext& ctx, std::vector<Glyph> glyphs) {
  std::vector<Glyph> out;
  for (Glyph& g : glyphs) {
    const bool capital = ctx.CapitalInWord(g, out.empty() ? nullptr : &out.back());
    const bool rare = ctx.RareReading(g);
    if (ctx.Doubtful(g) || capital || rare) {
      std::vector<Glyph> cut = BestCut(ctx, g, g.score - (capital ? kContextMisfit : 0.0));
      if (!cut.empty()) {
        for (Glyph& c : cut) out.push_back(std::move(c));
        continue;
      }
    }
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace lumiro
