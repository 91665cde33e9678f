// glyph_joins.cc - chains of neighbours, and the best grouping of each.
#include "engine/adaptive/glyph_joins.h"

#include <cmath>
#include <utility>
#include <vector>

namespace lumiro {
namespace {

constexpr double kMarkJoinGap = 0.05;   // ... and a mark this far
constexpr size_t kJoinRun = 3;          // at most this many neighbours read as one
constexpr double kMarkSure = 0.9;

}  // namespace

void JoinGlyphs(CLineContext& ctx, std::vector<Glyph>& glyphs) {
  const double xh = ctx.Line().xHeight;
  const auto mark = [](const Glyph& g) { return g.rule == Rule::kMark && g.pieces.size() == 1; };
  const auto alone = [](const Glyph& g) { return g.network ? g.score : std::log(kMarkSure); };
  // Whether glyphs k and k + 1 may be read together.
  const auto linked = [&](size_t k) {
    const Glyph& a = glyphs[k];
    const Glyph& b = glyphs[k + 1];
    const bool withMark = (mark(a) && b.network) || (a.network && mark(b));
    if (!(a.network && b.network) && !withMark) return false;
    return b.box.left - a.box.right - 1 <= (withMark ? kMarkJoinGap : kJoinGap) * xh;
  };
  std::vector<Glyph> out;
  out.reserve(glyphs.size());
  for (size_t first = 0; first < glyphs.size();) {
    size_t last = first + 1;  // the chain is first .. last - 1
    while (last < glyphs.size() && linked(last - 1)) ++last;
    const size_t n = last - first;
    // best[i]: the best score of the chain's first i glyphs; group[i] the
    // glyph ending there when it is a joined one.
    std::vector<double> best(n + 1, -1e300);
    std::vector<size_t> from(n + 1, 0);
    std::vector<Glyph> group(n + 1);
    best[0] = 0.0;
    for (size_t i = 0; i < n; ++i) {
      // best[i] is final here: every grouping into i starts before it.
      // A glyph alone wins a tie with a group that ends where it does.
      if (best[i] + alone(glyphs[first + i]) >= best[i + 1]) {
        best[i + 1] = best[i] + alone(glyphs[first + i]);
        from[i + 1] = i;
      }
      bool doubtful = ctx.Doubtful(glyphs[first + i]);
      bool overlapping = false, sideBySide = false, network = glyphs[first + i].network;
      bool oneCut = true;  // every glyph of the group a piece cut from one glyph
      for (size_t j = i + 2; j <= n && j - i <= kJoinRun; ++j) {
        const Glyph& a = glyphs[first + j - 2];
        const Glyph& b = glyphs[first + j - 1];
        doubtful = doubtful || ctx.Doubtful(b);
        network = network && b.network;
        // Boxes that overlap side by side may be one glyph in two pieces
        // (the rings of "%"), whatever each reads as; the "not one
        // character" output keeps kerned letters ("To") apart.  Two pieces
        // cut from one glyph (the f and i of a ligature, the dot's box
        // reaching over the f) stand side by side however their boxes lie.
        const bool cutApart =
            a.repair == Repair::kCut && b.repair == Repair::kCut && a.pieces == b.pieces;
        const bool overlap = ctx.Traits().joinsOverlapping && b.box.left <= a.box.right && !cutApart;
        overlapping = overlapping || overlap;
        sideBySide = sideBySide || !overlap;
        oneCut = oneCut && cutApart;
        if (!doubtful && !overlapping) continue;
        // The cut search chose these pieces over every run of them, the
        // whole glyph among them: read together they are nothing new.
        if (oneCut) continue;
        Glyph joined = ctx.Joined(glyphs, first + i, first + j, network);
        if (joined.ink.box.Width() > kWidest * xh) break;
        const std::vector<Ranking> rank = ctx.Classify({&joined.ink});
        ctx.Settle(joined, rank[0]);
        // Glyphs side by side are not joined into an accented letter or a
        // rare sign: "r" and "i" look like "ñ", a broken letter does not;
        // nor into a letter whose size does not fit the line (a stem and
        // the "e" after it as a wide "e"): a broken letter's pieces make
        // the letter's own size.
        if (sideBySide && (ctx.RareReading(joined) || joined.misfit)) continue;
        const Glyph* before = first + i > 0 ? &glyphs[first + i - 1] : nullptr;
        if (ctx.CapitalInWord(joined, before)) joined.score -= kContextMisfit;
        if (best[i] + joined.score > best[j]) {
          best[j] = best[i] + joined.score;
          from[j] = i;
          joined.repair = Repair::kJoined;
          group[j] = std::move(joined);
        }
      }
    }
    std::vector<Glyph> chain;
    for (size_t j = n; j > 0; j = from[j]) {
      if (from[j] + 1 == j) chain.push_back(std::move(glyphs[first + j - 1]));
      else chain.push_back(std::move(group[j]));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(std::move(*it));
    first = last;
  }
  glyphs = std::move(out);
}

}  // namespace lumiro
