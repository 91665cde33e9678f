// page_layout.cc - skew, cleaning, blocks, lines and line models (see
// page_layout.h for the steps).  Every size is measured against the page's
// text height H (the median height of its plausible components) and its
// stroke width S, never a fixed number of pixels.
#include "engine/adaptive/page_layout.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <limits>
#include <numeric>

#include "engine/adaptive/paragraphs.h"
#include "engine/adaptive/text_blocks.h"
#include "engine/adaptive/two_classes.h"
#include "image/grey_image.h"
#include "image/ink_bits.h"
#include "image/ink_pix.h"
#include "image/quiet_leptonica.h"

namespace lumiro {
namespace {

// Skew: angles below this are not corrected, nor any found with a
// confidence below kMinSkewConfidence (Leptonica's score ratio).
constexpr double kMinSkewDegrees = 0.25;
constexpr double kMinSkewConfidence = 3.0;

// Cleaning, in units of the stroke width S and the text height H.
constexpr double kSpeckArea = 0.3;        // pixels below kSpeckArea * S^2: a speck
constexpr double kLargeHeight = 3.2;      // higher than kLargeHeight * H: not text
constexpr double kLargeWidth = 15.0;      // wider than kLargeWidth * H: not text
constexpr double kRuleMinWidth = 3.0;     // wider than this * H may hold a rule
constexpr double kRuleRowCover = 0.85;    // a row inked across this much of the width

// Display type: a component higher than kLargeHeight * H is a letter when
// it is no higher than kDisplayHeight * H, has strokes (its ink covers
// between kLeastInk and kMostInk of its box, its median run is at most
// kDisplayStroke of its height) and stands in a row of letters (a piece at
// least kRowHeight of its height whose middle shares rows with its middle,
// at most its height away).  Others are pictures; a picture whose ink
// covers kSolidInk of its box takes the pieces inside it (halftone dots).
constexpr double kDisplayHeight = 12.0;
constexpr double kLeastInk = 0.08;
constexpr double kMostInk = 0.7;
constexpr double kDisplayStroke = 0.3;
constexpr double kRowHeight = 0.4;
constexpr double kSolidInk = 0.15;

// Lines.
constexpr double kBodyHeight = 0.7;       // letter-sized: at least this * H high
constexpr double kTallHeight = 1.8;       // above this * H, not used for line cores
constexpr double kDefaultAscenderRatio = 1.45;  // ascender / x-height when unmeasured
constexpr double kLeastAscenderRatio = 1.36;    // below this the ascenders were not seen

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(mid), v.end());
  return v[mid];
}

InkPiece PieceOf(const InkComponents& all, const InkComponent& c) {
  InkPiece p;
  p.box = c.box;
  p.pixels = c.pixels;
  const auto runs = all.RunsOf(c);
  p.runs.assign(runs.begin(), runs.end());
  return p;
}

// The rows of a wide piece inked across most of its width (an underline or
// a rule), or none.
std::vector<int32_t> RuleRows(const InkPiece& p) {
  const int h = p.box.Height(), w = p.box.Width();
  std::vector<int32_t> ink(static_cast<size_t>(h), 0);
  for (const InkRun& r : p.runs) ink[static_cast<size_t>(r.row - p.box.top)] += r.right - r.left + 1;
  std::vector<int32_t> rows;
  for (int i = 0; i < h; ++i)
    if (ink[static_cast<size_t>(i)] >= kRuleRowCover * w) rows.push_back(p.box.top + i);
  return rows;
}

// The runs of `p` without the rows of a rule through it (`rows`,
// ascending), except where a stroke crosses the rule: a
// column inked just over the rule and just under it keeps its ink there
// (the loop of a g that an underline runs through).
std::vector<InkRun> WithoutRule(const InkPiece& p, const std::vector<int32_t>& rows) {
  const ComponentBox& b = p.box;
  std::vector<uint8_t> over(static_cast<size_t>(b.Width()), 0), under(over.size(), 0);
  for (const InkRun& r : p.runs) {
    std::vector<uint8_t>* mark = r.row == rows.front() - 1 ? &over
                                 : r.row == rows.back() + 1 ? &under : nullptr;
    if (mark != nullptr)  // widened by a column each way, for slanted strokes (a comma's tail)
      std::fill(mark->begin() + std::max(0, r.left - b.left - 1),
                mark->begin() + std::min(b.Width(), r.right - b.left + 2), 1);
  }
  std::vector<InkRun> kept;
  for (const InkRun& r : p.runs) {
    if (!std::binary_search(rows.begin(), rows.end(), r.row)) {
      kept.push_back(r);
      continue;
    }
    for (int x = r.left; x <= r.right; ++x) {
      const size_t k = static_cast<size_t>(x - b.left);
      if (over[k] == 0 || under[k] == 0) continue;
      if (!kept.empty() && kept.back().row == r.row && kept.back().right == x - 1)
        kept.back().right = x;
      else
        kept.push_back({r.row, x, x});
    }
  }
  return kept;
}

class CLayoutBuilder {
 public:
  CLayoutBuilder(PageLayout& layout) : m_layout(layout) {}

  void Build(const InkComponents& all) {
    if (!MeasureText(all)) return;
    for (const InkComponent& c : all.components) Clean(PieceOf(all, c), 0);
    SettlePictures();
    if (static_cast<int>(m_layout.pieces.size()) > kMaxLayoutPieces) {
      m_layout.pieces.clear();
      return;
    }
    FindLines();
  }

 private:
  // H and S from the plausible components; false when there are none.
  bool MeasureText(const InkComponents& all) {
    std::vector<double> heights;
    for (const InkComponent& c : all.components) {
      const int h = c.box.Height(), w = c.box.Width();
      const bool page = 2 * h > m_layout.rows && 2 * w > m_layout.cols;  // a border, a blot
      if (h >= 3 && c.pixels >= 6 && w <= 8 * h + 8 && !page)
        heights.push_back(h);
    }
    if (heights.empty()) return false;
    m_h = Median(heights);
    std::vector<double> runs;
    for (const InkComponent& c : all.components) {
      const int h = c.box.Height();
      if (h < 0.5 * m_h || h > 2.0 * m_h) continue;
      for (const InkRun& r : all.RunsOf(c)) {
        runs.push_back(r.right - r.left + 1);
        if (runs.size() >= 200000) break;
      }
      if (runs.size() >= 200000) break;
    }
    m_s = std::max(1.0, Median(runs));
    m_layout.textHeight = m_h;
    m_layout.strokeWidth = m_s;
    return true;
  }

  void Skip(const ComponentBox& box) { m_layout.skipped.push_back(m_layout.ToPage(box)); }

  void Clean(InkPiece p, int depth) {
    const int h = p.box.Height(), w = p.box.Width();
    if (static_cast<double>(p.pixels) < std::max(2.0, kSpeckArea * m_s * m_s)) return;
    if (w > kRuleMinWidth * m_h && h <= kLargeHeight * m_h && depth == 0) {
      const std::vector<int32_t> rows = RuleRows(p);
      // A rule line or an underline alone, none of its rows inked across.
      if (h <= std::max(0.5 * m_h, 3.0 * m_s) && rows.empty()) {
        Skip(p.box);
        return;
      }
      // A rule or an underline, perhaps touching letters or a comma: its
      // rows are cut away (slivers left of its edges are specks, or flat
      // pieces under the line that are left out with the underlines).
      if (!rows.empty() && rows.size() <= std::max<size_t>(2, static_cast<size_t>(0.5 * m_h))) {
        ComponentBox rule{rows.front(), rows.back(), p.box.left, p.box.right};
        Skip(rule);
        const InkComponents parts = LabelRuns(WithoutRule(p, rows));
        for (const InkComponent& c : parts.components) Clean(PieceOf(parts, c), depth + 1);
        return;
      }
    }
    if (h > kLargeHeight * m_h || w > kLargeWidth * m_h) {
      if (w <= kLargeWidth * m_h && HasStrokes(p)) {
        m_large.push_back(static_cast<int>(m_layout.pieces.size()));
        m_layout.pieces.push_back(std::move(p));
        return;
      }
      Skip(p.box);
      if (Solid(p)) m_pictures.push_back(p.box);
      return;
    }
    m_layout.pieces.push_back(std::move(p));
  }

  // Whether a picture is solid enough to hold dots of its own: not a frame
  // or the dark edge of a scan around the page.
  bool Solid(const InkPiece& p) const {
    const int h = p.box.Height(), w = p.box.Width();
    if (2 * h > m_layout.rows && 2 * w > m_layout.cols) return false;
    return static_cast<double>(p.pixels) >= kSolidInk * h * w;
  }

  // Whether a large piece is shaped as a letter of display type: strokes,
  // not a blot, a box or a photo.
  bool HasStrokes(const InkPiece& p) const {
    const int h = p.box.Height(), w = p.box.Width();
    if (h > kDisplayHeight * m_h) return false;
    const double ink = static_cast<double>(p.pixels) / (static_cast<double>(h) * w);
    if (ink < kLeastInk || ink > kMostInk) return false;
    std::vector<double> runs;
    for (const InkRun& r : p.runs) runs.push_back(r.right - r.left + 1);
    return Median(runs) <= kDisplayStroke * h;
  }

  // Whether piece `i` stands in a row of letters: another piece of at least
  // kRowHeight of its height beside it, their middle halves sharing rows.
  bool InRow(int i, const std::vector<int>& tall) const {
    const ComponentBox& b = Box(i);
    const int h = b.Height();
    for (int k : tall) {
      const ComponentBox& o = Box(k);
      if (k == i || o.Height() < kRowHeight * h) continue;
      const int gap = std::max(o.left - b.right, b.left - o.right) - 1;
      if (gap > h) continue;
      const int share = std::min(b.bottom - h / 4, o.bottom - o.Height() / 4) -
                        std::max(b.top + h / 4, o.top + o.Height() / 4);
      if (share >= 0) return true;
    }
    return false;
  }

  // Large pieces that stand in no row are pictures after all; the pieces
  // inside a solid picture are its dots.
  void SettlePictures() {
    std::vector<int> tall;
    for (int i = 0; i < static_cast<int>(m_layout.pieces.size()); ++i)
      if (Box(i).Height() >= kRowHeight * kLargeHeight * m_h) tall.push_back(i);
    std::vector<uint8_t> drop(m_layout.pieces.size(), 0);
    for (int i : m_large) {
      if (InRow(i, tall)) continue;
      drop[static_cast<size_t>(i)] = 1;
      const InkPiece& p = m_layout.pieces[static_cast<size_t>(i)];
      Skip(p.box);
      if (Solid(p)) m_pictures.push_back(p.box);
    }
    for (const ComponentBox& pic : m_pictures) {
      for (size_t i = 0; i < m_layout.pieces.size(); ++i) {
        const ComponentBox& b = m_layout.pieces[i].box;
        const int row = (b.top + b.bottom) / 2, col = (b.left + b.right) / 2;
        if (row >= pic.top && row <= pic.bottom && col >= pic.left && col <= pic.right) drop[i] = 1;
      }
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_layout.pieces.size(); ++i) {
      if (drop[i] != 0) continue;
      if (kept != i) m_layout.pieces[kept] = std::move(m_layout.pieces[i]);
      ++kept;
    }
    m_layout.pieces.resize(kept);
    m_large.clear();
  }

  const ComponentBox& Box(int i) const { return m_layout.pieces[static_cast<size_t>(i)].box; }
  bool IsBody(int i) const {
    const int h = Box(i).Height();
    return h >= kBodyHeight * m_h && h <= kTallHeight * m_h;
  }

  struct Core {
    int top, bottom;  // rows covered by the middle halves of its letters
    ComponentBox box;
    std::vector<int> pieces;
    int block = -1;   // the text block it was found in, -1 for none
  };

  bool Small(const Core& c) const {
    for (int i : c.pieces)
      if (Box(i).Height() >= 0.8 * m_h) return false;
    return true;
  }

  // Line cores of a set of pieces: runs of rows covered by the middle half
  // of some piece.
  std::vector<Core> Cores(const std::vector<int>& ids) {
    std::vector<std::pair<int, int>> spans;
    for (int i : ids) {
      const ComponentBox& b = Box(i);
      const int quarter = b.Height() / 4;
      spans.emplace_back(b.top + quarter, b.bottom - quarter);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<Core> cores;
    for (const auto& [top, bottom] : spans) {
      if (!cores.empty() && top <= cores.back().bottom + 1) {
        cores.back().bottom = std::max(cores.back().bottom, bottom);
      } else {
        cores.push_back({top, bottom, {}, {}});
      }
    }
    for (int i : ids) {
      const ComponentBox& b = Box(i);
      const int middle = (b.top + b.bottom) / 2;
      auto it = std::upper_bound(cores.begin(), cores.end(), middle,
                                 [](int row, const Core& c) { return row < c.top; });
      Core& core = it == cores.begin() ? cores.front() : *(it - 1);
      if (core.pieces.empty()) core.box = b;
      else core.box = BoxUnion(core.box, b);
      core.pieces.push_back(i);
    }
    // A core of small pieces only, lying within the rows of a neighbouring
    // line (a mark beside letters), joins that line.
    std::vector<Core> merged;
    for (Core& c : cores) {
      if (!merged.empty()) {
        Core& above = merged.back();
        const int middle = (c.box.top + c.box.bottom) / 2;
        const int aboveMiddle = (above.box.top + above.box.bottom) / 2;
        if ((Small(c) && middle <= above.box.bottom) ||
            (Small(above) && aboveMiddle >= c.box.top)) {
          above.top = std::min(above.top, c.top);
          above.bottom = std::max(above.bottom, c.bottom);
          above.box = BoxUnion(above.box, c.box);
          above.pieces.insert(above.pieces.end(), c.pieces.begin(), c.pieces.end());
          continue;
        }
      }
      merged.push_back(std::move(c));
    }
    return merged;
  }

  // The letters that make lines: letter-sized pieces, and taller ones
  // that stand in a row of such (display type); the rest (marks, dots, a
  // tall bracket beside letters) join the lines later.
  void FindLines() {
    const int n = static_cast<int>(m_layout.pieces.size());
    std::vector<int> body, rest, tall;
    for (int i = 0; i < n; ++i)
      if (Box(i).Height() > kTallHeight * m_h) tall.push_back(i);
    for (int i = 0; i < n; ++i) {
      const bool letter = IsBody(i) || (Box(i).Height() > kTallHeight * m_h && InRow(i, tall));
      (letter ? body : rest).push_back(i);
    }
    std::vector<ComponentBox> boxes;
    for (int i : body) boxes.push_back(Box(i));
    std::vector<std::vector<int>> blocks =
        FindTextBlocks(boxes, m_h, m_layout.rows, m_layout.cols);
    for (std::vector<int>& block : blocks)
      for (int& k : block) k = body[static_cast<size_t>(k)];
    std::vector<Core> lines;
    for (size_t b = 0; b < blocks.size(); ++b) {
      std::vector<Core> cores = Cores(blocks[b]);
      for (Core& c : cores) {
        c.block = static_cast<int>(b);
        if (!c.pieces.empty()) lines.push_back(std::move(c));
      }
    }
    // The other pieces go to the nearest core that spans their columns.
    std::vector<int> leftover;
    for (int i : rest) {
      const ComponentBox& b = Box(i);
      const double middle = 0.5 * (b.top + b.bottom);
      const double column = 0.5 * (b.left + b.right);
      double best = 1e300;
      Core* to = nullptr;
      for (Core& c : lines) {
        if (column < c.box.left - 2.0 * m_h || column > c.box.right + 2.0 * m_h) continue;
        const double d = middle < c.top ? c.top - middle : middle > c.bottom ? middle - c.bottom : 0.0;
        if (d < best) {
          best = d;
          to = &c;
        }
      }
      if (to != nullptr && best <= std::max(1.0 * m_h, 1.0 * (to->bottom - to->top + 1))) {
        to->box = BoxUnion(to->box, b);
        to->pieces.push_back(i);
      } else {
        leftover.push_back(i);
      }
    }
    // Lines of small marks only (a row of dots, a lone dash), in the block
    // whose box holds their middle, else after the blocks.
    if (!leftover.empty()) {
      std::vector<ComponentBox> areas(blocks.size());
      std::vector<uint8_t> seen(blocks.size(), 0);
      for (const Core& c : lines) {
        const size_t b = static_cast<size_t>(c.block);
        areas[b] = seen[b] != 0 ? BoxUnion(areas[b], c.box) : c.box;
        seen[b] = 1;
      }
      std::vector<Core> extra = Cores(leftover);
      for (Core& c : extra) {
        const int row = (c.box.top + c.box.bottom) / 2, col = (c.box.left + c.box.right) / 2;
        for (size_t b = 0; b < areas.size() && c.block < 0; ++b)
          if (seen[b] != 0 && row >= areas[b].top && row <= areas[b].bottom &&
              col >= areas[b].left && col <= areas[b].right)
            c.block = static_cast<int>(b);
        lines.push_back(std::move(c));
      }
    }
    // Reading order: blocks as cut, the lines of a block top to bottom;
    // lines in no block last, by their top.
    const auto order = [](const Core& c) {
      return c.block < 0 ? std::numeric_limits<int>::max() : c.block;
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const Core& a, const Core& b) {
      if (order(a) != order(b)) return order(a) < order(b);
      return a.block >= 0 ? a.top < b.top : a.box.top < b.box.top;
    });
    for (Core& c : lines) {
      TextLine line;
      std::sort(c.pieces.begin(), c.pieces.end(),
                [&](int a, int b) { return Box(a).left < Box(b).left; });
      line.pieces = std::move(c.pieces);
      line.box = c.box;
      line.block = c.block;
      Model(line);
      CutUnderlines(line);
      DropUnderlines(line);
      if (line.pieces.empty()) continue;
      m_layout.lines.push_back(std::move(line));
    }
    ShareProportions();
    std::vector<LineShape> shapes;
    for (const TextLine& l : m_layout.lines) shapes.push_back({l.box, l.xHeight, l.ascender, l.block});
    const std::vector<int> joined = JoinedBlocks(shapes);
    for (size_t i = 0; i < joined.size(); ++i) shapes[i].block = m_layout.lines[i].block = joined[i];
    const std::vector<bool> starts = ParagraphStarts(shapes);
    for (size_t i = 0; i < starts.size(); ++i) m_layout.lines[i].paragraph = starts[i];
  }

  // The row most letters stand on: the median bottom, unless letters with
  // descenders are the majority (a line such as "happy jogging"): when the
  // bottoms fall into two classes a quarter of the text height apart, the
  // lower one a majority of pieces clearly taller than the upper one's and
  // the upper one at least a quarter of the letters, the upper one stands
  // on the baseline.
  double StandingRow(const std::vector<int>& letters, const std::vector<double>& bottoms) const {
    const double m = Median(bottoms);
    if (letters.size() < 4) return m;
    std::vector<size_t> order(letters.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bottoms[a] < bottoms[b]; });
    std::vector<double> sorted;
    for (size_t k : order) sorted.push_back(bottoms[k]);
    const TwoClasses classes = SplitTwoClasses(sorted);
    const size_t split = classes.split, n = sorted.size();
    if (split == 0 || split * 4 < n || split * 2 > n) return m;
    if (classes.highMean - classes.lowMean < 0.25 * m_h) return m;
    std::vector<double> upper, lower;
    for (size_t k = 0; k < n; ++k)
      (k < split ? upper : lower).push_back(Box(letters[order[k]]).Height());
    if (Median(lower) < 1.2 * Median(upper)) return m;
    return Median(std::vector<double>(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(split)));
  }

  // Baseline and heights of one line; `m_sure` records whether both the
  // x-height and the ascender height were seen.
  void Model(TextLine& line) {
    std::vector<double> bottoms;
    std::vector<int> letters;
    for (int i : line.pieces) {
      if (Box(i).Height() >= 0.4 * m_h) {
        letters.push_back(i);
        bottoms.push_back(Box(i).bottom);
      }
    }
    if (letters.empty()) {
      for (int i : line.pieces) {
        letters.push_back(i);
        bottoms.push_back(Box(i).bottom);
      }
    }
    const double m = StandingRow(letters, bottoms);
    const double tolerance = std::max(2.0, 0.12 * m_h);
    std::vector<int> standing;
    for (int i : letters)
      if (std::abs(Box(i).bottom - m) <= tolerance) standing.push_back(i);
    // Least squares through the standing letters' bottoms.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i : standing) {
      const double x = 0.5 * (Box(i).left + Box(i).right) - line.box.left;
      const double y = Box(i).bottom;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
    const double k = static_cast<double>(standing.size());
    const double den = k * sxx - sx * sx;
    line.slope = 0.0;
    line.baseline = m;
    if (standing.size() >= 4 && den > 0 && line.box.Width() >= 4.0 * m_h) {
      line.slope = std::clamp((k * sxy - sx * sy) / den, -0.03, 0.03);
      line.baseline = (sy - line.slope * sx) / k;
    } else if (!standing.empty()) {
      line.baseline = sy / k;
    }
    // Heights above the baseline: two classes (x-height and ascender).
    std::vector<double> heights;
    for (int i : standing) {
      const double h = line.BaselineAt(0.5 * (Box(i).left + Box(i).right)) - Box(i).top + 1.0;
      if (h >= 0.4 * m_h) heights.push_back(h);  // not a low piece that reaches the baseline
    }
    std::sort(heights.begin(), heights.end());
    double lo = 0, hi = 0;
    bool two = false;
    if (heights.size() >= 2) {
      const size_t n = heights.size();
      const size_t split = std::max<size_t>(1, SplitTwoClasses(heights).split);
      lo = heights[split / 2];
      hi = heights[split + (3 * (n - split)) / 4];  // "t" stops short of the ascenders
      two = hi >= 1.18 * lo;
    }
    const double single = heights.empty() ? static_cast<double>(line.box.Height()) : Median(heights);
    if (two) {
      line.xHeight = lo;
      line.ascender = hi;
    } else {
      line.xHeight = 0.0;  // decided by ShareProportions
      line.ascender = single;
      line.oneHeight = single;
    }
  }

  // Underlines touching the descenders of their words (g, p, y): in a
  // piece wider than an x-height and a half that reaches below the
  // baseline, rows under the baseline inked across the piece's width are
  // cut away, and what is left of the piece takes its place on the line.
  void CutUnderlines(TextLine& line) {
    const double xh = line.xHeight > 0 ? line.xHeight : line.ascender / kDefaultAscenderRatio;
    std::vector<int> pieces;
    bool cut = false;
    for (int i : line.pieces) {
      const ComponentBox b = Box(i);
      const double base = line.BaselineAt(0.5 * (b.left + b.right));
      if (b.Width() < 1.5 * xh || b.bottom < base + 0.2 * xh) {
        pieces.push_back(i);
        continue;
      }
      std::vector<int32_t> rows;
      for (int32_t r : RuleRows(m_layout.pieces[static_cast<size_t>(i)]))
        if (r > base + 0.1 * xh) rows.push_back(r);
      if (rows.empty() || static_cast<double>(rows.size()) > std::max(2.0, 0.3 * xh)) {
        pieces.push_back(i);
        continue;
      }
      std::vector<InkRun> kept = WithoutRule(m_layout.pieces[static_cast<size_t>(i)], rows);
      Skip({rows.front(), rows.back(), b.left, b.right});
      // A loop the rule crossed (of a g) joins the letter over it again.
      const InkComponents parts = LabelRuns(std::move(kept));
      std::vector<InkPiece> above, below;
      for (const InkComponent& c : parts.components) {
        InkPiece p = PieceOf(parts, c);
        if (static_cast<double>(p.pixels) < std::max(2.0, kSpeckArea * m_s * m_s)) continue;
        (p.box.top > rows.back() ? below : above).push_back(std::move(p));
      }
      for (InkPiece& low : below) {
        InkPiece* over = nullptr;
        for (InkPiece& high : above) {
          const int overlap = std::min(high.box.right, low.box.right) -
                              std::max(high.box.left, low.box.left) + 1;
          if (high.box.bottom >= rows.front() - 1 && overlap * 2 >= low.box.Width()) over = &high;
        }
        if (over == nullptr) continue;  // a sliver of the rule's edge
        over->runs.insert(over->runs.end(), low.runs.begin(), low.runs.end());
        over->box = BoxUnion(over->box, low.box);
        over->pixels += low.pixels;
      }
      for (InkPiece& p : above) {
        pieces.push_back(static_cast<int>(m_layout.pieces.size()));
        m_layout.pieces.push_back(std::move(p));
      }
      cut = true;
    }
    if (!cut) return;
    std::sort(pieces.begin(), pieces.end(), [&](int a, int b) { return Box(a).left < Box(b).left; });
    line.pieces = std::move(pieces);
  }

  // Underlines apart from their words: flat pieces wholly below the
  // baseline, wider than a third of an x-height and three times their
  // height.  They are left out (listed as skipped), so that none is taken
  // for a fragment of the letter above it.
  void DropUnderlines(TextLine& line) {
    const double xh = line.xHeight > 0 ? line.xHeight : line.ascender / kDefaultAscenderRatio;
    std::vector<int> kept;
    for (int i : line.pieces) {
      const ComponentBox& b = Box(i);
      const double base = line.BaselineAt(0.5 * (b.left + b.right));
      const bool flat = b.Height() <= std::max(2.0, std::min(0.3 * xh, 3.0 * m_s));
      if (flat && b.top > base + 0.5 && b.Width() >= 0.5 * xh && b.Width() >= 3 * b.Height()) {
        Skip(b);
        continue;
      }
      kept.push_back(i);
    }
    if (kept.size() == line.pieces.size()) return;
    line.pieces = std::move(kept);
    line.box = Box(line.pieces.empty() ? 0 : line.pieces[0]);
    for (int i : line.pieces) line.box = BoxUnion(line.box, Box(i));
  }

  // Lines that showed only one class of heights take the page's
  // proportions: their height is the x-height or the ascender height,
  // whichever the page's measured lines make it nearer to.
  void ShareProportions() {
    std::vector<double> xs, as, ratios;
    for (const TextLine& l : m_layout.lines) {
      if (l.xHeight > 0) {
        xs.push_back(l.xHeight);
        as.push_back(l.ascender);
        ratios.push_back(l.ascender / l.xHeight);
      }
    }
    const double ratio = ratios.empty() ? kDefaultAscenderRatio : Median(ratios);
    // A line whose tallest letters are "t"s shows too low an ascender.
    for (TextLine& l : m_layout.lines)
      if (l.xHeight > 0 && l.ascender < kLeastAscenderRatio * l.xHeight)
        l.ascender = l.xHeight * std::max(ratio, kDefaultAscenderRatio);
    for (TextLine& l : m_layout.lines) l.proportionsSeen = !xs.empty();
    const double px = Median(xs), pa = Median(as);
    for (TextLine& l : m_layout.lines) {
      if (l.xHeight > 0) continue;
      const double v = std::max(1.0, l.ascender);
      const bool isX = !xs.empty() && std::abs(v - px) < std::abs(v - pa);
      if (isX) {
        l.xHeight = v;
        l.ascender = v * ratio;
      } else {
        l.xHeight = v / ratio;
        l.ascender = v;
      }
    }
  }

  PageLayout& m_layout;
  double m_h = 0.0, m_s = 1.0;
  std::vector<int> m_large;              // pieces taller than text, shaped as letters
  std::vector<ComponentBox> m_pictures;  // solid pictures, straightened page
};

// The angle in degrees (clockwise) that straightens the ink, with the ink
// as a 1-bit Pix; 0 when the page is not askew enough, or not surely so.
double FindSkew(const InkBits& ink, PixPtr& pix) {
  if (ink.rows < 64 || ink.cols < 64) return 0.0;
  SilenceLeptonica();
  pix = PixOfInk(ink);
  if (!pix) return 0.0;
  l_float32 angle = 0.0f, confidence = 0.0f;
  if (pixFindSkew(pix.get(), &angle, &confidence) != 0) return 0.0;
  if (confidence < kMinSkewConfidence || std::abs(angle) < kMinSkewDegrees) return 0.0;
  return angle;
}

// Straightens the ink in place when the page is askew; returns the angle
// turned in degrees (0 when not turned).
double Straighten(InkBits& ink) {
  PixPtr pix;
  const double angle = FindSkew(ink, pix);
  if (angle == 0.0) return 0.0;
  PixPtr turned(pixRotate(pix.get(), static_cast<l_float32>(angle * M_PI / 180.0),
                          L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
  if (!turned || pixGetWidth(turned.get()) != ink.cols || pixGetHeight(turned.get()) != ink.rows)
    return 0.0;
  ink = InkOfPix(turned.get());
  return angle;
}

}  // namespace

void PageLayout::PointToPage(double x, double y, double& px, double& py) const {
  if (angle == 0.0) {
    px = x;
    py = y;
    return;
  }
  // The pixel's middle is turned, as ToPage turns the corners of boxes.
  const double t = -angle * M_PI / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double cx = 0.5 * cols, cy = 0.5 * rows;
  const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
  px = cx + dx * c - dy * s - 0.5;
  py = cy + dx * s + dy * c - 0.5;
}

ComponentBox PageLayout::ToPage(const ComponentBox& box) const {
  if (angle == 0.0) return box;
  // The page was turned by `angle` (clockwise positive) about its centre;
  // turn the box's corners back.
  const double t = -angle * M_PI / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double cx = 0.5 * cols, cy = 0.5 * rows;
  double top = 1e300, bottom = -1e300, left = 1e300, right = -1e300;
  for (const double x : {box.left + 0.0, box.right + 1.0}) {
    for (const double y : {box.top + 0.0, box.bottom + 1.0}) {
      const double dx = x - cx, dy = y - cy;
      const double px = cx + dx * c - dy * s, py = cy + dx * s + dy * c;
      top = std::min(top, py);
      bottom = std::max(bottom, py);
      left = std::min(left, px);
      right = std::max(right, px);
    }
  }
  ComponentBox out;
  out.top = std::clamp(static_cast<int>(std::floor(top)), 0, rows - 1);
  out.bottom = std::clamp(static_cast<int>(std::ceil(bottom)) - 1, out.top, rows - 1);
  out.left = std::clamp(static_cast<int>(std::floor(left)), 0, cols - 1);
  out.right = std::clamp(static_cast<int>(std::ceil(right)) - 1, out.left, cols - 1);
  return out;
}

PageLayout AnalyseComponents(const InkComponents& components, int rows, int cols) {
  PageLayout layout;
  layout.rows = rows;
  layout.cols = cols;
  CLayoutBuilder(layout).Build(components);
  return layout;
}

double MeasureSkew(const PageView& page) {
  PixPtr pix;
  return FindSkew(page.Ink(kSeparationThreshold), pix);
}

PageLayout AnalysePage(const PageView& page) { return AnalyseInk(page.Ink(kSeparationThreshold)); }

PageLayout AnalyseInk(InkBits ink) {
  const double angle = Straighten(ink);
  PageLayout layout;
  layout.rows = ink.rows;
  layout.cols = ink.cols;
  layout.angle = angle;
  // Each plane is let go as soon as the next is made: the bits once their
  // runs are found, the runs once labelled.
  std::vector<InkRun> runs = InkRunsOf(ink);
  ink = {};
  const InkComponents components = LabelSortedRuns(runs);
  runs = {};
  CLayoutBuilder(layout).Build(components);
  return layout;
}

}  // namespace lumiro
