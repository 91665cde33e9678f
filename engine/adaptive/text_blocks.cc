// text_blocks.cc - gutters, line pieces and the recursive cuts (see
// text_blocks.h).  Every size is measured in text heights H.
#include "engine/adaptive/text_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace lumiro {
namespace {

constexpr double kCellSize = 0.25;     // a cell is this * H wide and high
constexpr double kGutterWidth = 1.5;   // whitespace parting columns: this * H wide
constexpr double kGutterHeight = 6.0;  // and this * H high
constexpr double kJoinGap = 1.5;       // letters further apart than this * H are not joined
constexpr double kBlockGap = 1.0;      // an empty horizontal band this * H high parts blocks
constexpr double kCrossReach = 2.0;    // a gutter crosses a gap between letters this * H from it
constexpr double kFloatShare = 0.4;    // a gutter under line pieces: this much of the region's rows
constexpr int kMaxDepth = 64;

// The whitespace of the page opened with a rectangle: 1 where a cell lies in
// an empty rectangle of at least `w` x `h` cells.
class CGutters {
 public:
  CGutters(const std::vector<ComponentBox>& letters, double textHeight, int rows, int cols)
      : m_cell(std::max(1, static_cast<int>(std::lround(kCellSize * textHeight)))),
        m_rows((rows + m_cell - 1) / m_cell),
        m_cols((cols + m_cell - 1) / m_cell),
        m_mask(static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols), 0),
        m_full(m_mask.size(), 0) {
    std::vector<uint8_t>& full = m_full;
    for (const ComponentBox& b : letters)
      for (int r = b.top / m_cell; r <= b.bottom / m_cell; ++r)
        std::fill_n(full.begin() + Index(r, b.left / m_cell),
                    b.right / m_cell - b.left / m_cell + 1, 1);
    const int w = std::max(1, static_cast<int>(std::ceil(kGutterWidth * textHeight / m_cell)));
    const int h = std::max(1, static_cast<int>(std::ceil(kGutterHeight * textHeight / m_cell)));
    // Erosion: the cells where an empty w x h rectangle has its top left
    // corner; then dilation back over the rectangles.
    std::vector<int32_t> across(m_mask.size(), 0), down(m_mask.size(), 0);
    for (int r = 0; r < m_rows; ++r)
      for (int c = m_cols - 1, run = 0; c >= 0; --c) {
        run = full[Index(r, c)] != 0 ? 0 : run + 1;
        across[Index(r, c)] = run;
      }
    for (int c = 0; c < m_cols; ++c)
      for (int r = m_rows - 1, run = 0; r >= 0; --r) {
        run = across[Index(r, c)] >= w ? run + 1 : 0;
        down[Index(r, c)] = run;
      }
    std::vector<uint8_t> tall(m_mask.size(), 0);
    for (int c = 0; c < m_cols; ++c)
      for (int r = 0, last = -h; r < m_rows; ++r) {
        if (down[Index(r, c)] >= h) last = r;
        tall[Index(r, c)] = r - last < h ? 1 : 0;
      }
    for (int r = 0; r < m_rows; ++r)
      for (int c = 0, last = -w; c < m_cols; ++c) {
        if (tall[Index(r, c)] != 0) last = c;
        m_mask[Index(r, c)] = c - last < w ? 1 : 0;
      }
  }

  // Whether the page's pixel (row, col) lies in a gutter; outside the page
  // is not.
  bool At(int row, int col) const {
    if (row < 0 || col < 0) return false;
    const int r = row / m_cell, c = col / m_cell;
    return r < m_rows && c < m_cols && m_mask[Index(r, c)] != 0;
  }
  // Whether a letter covers the cell of pixel (row, col).
  bool Letter(int row, int col) const {
    if (row < 0 || col < 0) return false;
    const int r = row / m_cell, c = col / m_cell;
    return r < m_rows && c < m_cols && m_full[Index(r, c)] != 0;
  }
  // Whether a gutter lies between columns `from` and `to` (exclusive) in
  // the cells of `row`.
  bool Between(int row, int from, int to) const {
    const int r = row / m_cell;
    if (r < 0 || r >= m_rows) return false;
    for (int c = from / m_cell + 1; c < to / m_cell && c < m_cols; ++c)
      if (c >= 0 && m_mask[Index(r, c)] != 0) return true;
    return false;
  }
  int Cell() const { return m_cell; }

 private:
  size_t Index(int r, int c) const {
    return static_cast<size_t>(r) * static_cast<size_t>(m_cols) + static_cast<size_t>(c);
  }

  int m_cell, m_rows, m_cols;
  std::vector<uint8_t> m_mask;  // the gutters
  std::vector<uint8_t> m_full;  // the cells letters cover
};

struct LinePiece {
  ComponentBox box;
  int coreTop = 0, coreBottom = 0;  // rows of its letters' middle halves
  std::vector<int> letters;
  int letterHeight = 0;  // its letters' median height
};

// Letters joined from left to right into pieces of lines.
std::vector<LinePiece> JoinLetters(const std::vector<ComponentBox>& letters,
                                   const CGutters& gutters, double textHeight) {
  std::vector<int> order(letters.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return letters[static_cast<size_t>(a)].left < letters[static_cast<size_t>(b)].left;
  });
  std::vector<LinePiece> pieces;
  std::vector<size_t> open;  // pieces that may still take a letter
  for (int i : order) {
    const ComponentBox& b = letters[static_cast<size_t>(i)];
    const int quarter = b.Height() / 4;
    const int top = b.top + quarter, bottom = b.bottom - quarter;
    size_t best = pieces.size();
    int bestShare = 0;
    size_t kept = 0;
    for (size_t k : open) {
      const LinePiece& p = pieces[k];
      const int gap = b.left - p.box.right - 1;
      // Letters further right are further away still (display type as far
      // as its own height).
      if (gap > std::max(kJoinGap * textHeight, 1.0 * p.box.Height())) continue;
      open[kept++] = k;
      const int share = std::min(bottom, p.coreBottom) - std::max(top, p.coreTop) + 1;
      if (share <= bestShare ||
          gap > std::max(kJoinGap * textHeight, 1.0 * std::min(b.Height(), p.box.Height())))
        continue;
      const int row = (std::max(top, p.coreTop) + std::min(bottom, p.coreBottom)) / 2;
      if (gutters.Between(row, p.box.right, b.left)) continue;
      best = k;
      bestShare = share;
    }
    open.resize(kept);
    if (best == pieces.size()) {
      pieces.push_back({b, top, bottom, {i}});
      open.push_back(best);
      continue;
    }
    LinePiece& p = pieces[best];
    p.box = BoxUnion(p.box, b);
    p.coreTop = std::min(p.coreTop, top);
    p.coreBottom = std::max(p.coreBottom, bottom);
    p.letters.push_back(i);
  }
  return pieces;
}

class CBlockCutter {
 public:
  CBlockCutter(const std::vector<LinePiece>& pieces, const CGutters& gutters, double textHeight)
      : m_pieces(pieces), m_gutters(gutters), m_h(textHeight) {}

  void Cut(std::vector<int> ids, int depth, std::vector<std::vector<int>>& blocks) const {
    if (ids.size() < 2 || depth > kMaxDepth) {
      if (!ids.empty()) blocks.push_back(std::move(ids));
      return;
    }
    ComponentBox region = Box(ids[0]);
    for (int i : ids) region = BoxUnion(region, Box(i));
    std::vector<std::vector<int>> parts = Columns(ids, region);
    if (parts.size() < 2) parts = Bands(ids, region, false);
    if (parts.size() < 2) parts = AroundFloats(ids, region);
    if (parts.size() < 2) parts = Bands(ids, region, true);
    if (parts.size() < 2) {
      blocks.push_back(std::move(ids));
      return;
    }
    for (std::vector<int>& part : parts) Cut(std::move(part), depth + 1, blocks);
  }

 private:
  const ComponentBox& Box(int i) const { return m_pieces[static_cast<size_t>(i)].box; }

  // Whether column `col` of `row` lies in a gutter with letters of the
  // region on both sides in that row; [from, to) are the columns of its
  // whitespace.
  bool Bounded(const ComponentBox& region, int row, int col, int& from, int& to) const {
    const int cell = m_gutters.Cell();
    from = to = col;
    if (!m_gutters.At(row, col)) return false;
    while (from - cell >= region.left && !m_gutters.Letter(row, from - cell)) from -= cell;
    while (to <= region.right && !m_gutters.Letter(row, to)) to += cell;
    return from - cell >= region.left && to <= region.right;
  }

  // Whether a gutter of the region runs through the gap between rows `top`
  // and `bottom`: within kCrossReach H above the gap a gutter between
  // letters of both sides, which runs on through the gap to a row within
  // kCrossReach H below it where letters bound it on both sides again (two
  // columns, each with a gap at the same height).
  bool Crossed(const ComponentBox& region, int top, int bottom) const {
    const int cell = m_gutters.Cell(), reach = static_cast<int>(kCrossReach * m_h);
    for (int row = std::max(region.top, top - reach); row < top; row += cell) {
      for (int col = region.left; col <= region.right; col += cell) {
        int from = 0, to = 0;
        if (!Bounded(region, row, col, from, to)) {
          col = std::max(col, to - cell);
          continue;
        }
        const int middle = (from + to) / 2;
        col = to;
        for (int down = row + cell; down <= std::min(region.bottom, bottom + reach); down += cell) {
          int f = 0, t = 0;
          const bool bounded = Bounded(region, down, middle, f, t);
          if (!m_gutters.At(down, middle)) break;
          if (bounded && down > bottom) return true;
        }
      }
    }
    return false;
  }

  // The region cut at its empty horizontal bands (those no gutter crosses,
  // unless `all`).
  std::vector<std::vector<int>> Bands(std::vector<int> ids, const ComponentBox& region,
                                      bool all) const {
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return Box(a).top < Box(b).top; });
    std::vector<std::vector<int>> bands(1);
    int reach = Box(ids[0]).bottom;
    for (int i : ids) {
      const int gap = Box(i).top - reach - 1;
      if (gap >= kBlockGap * m_h && (all || !Crossed(region, reach + 1, Box(i).top - 1)))
        bands.emplace_back();
      bands.back().push_back(i);
      reach = std::max(reach, Box(i).bottom);
    }
    return bands;
  }

  // The text height of a region: H, or its letters' height when they are
  // display type (so that the gaps between words of a heading are no
  // gutters).
  double RegionHeight(const std::vector<int>& ids) const {
    std::vector<int> heights;
    for (int i : ids) heights.push_back(m_pieces[static_cast<size_t>(i)].letterHeight);
    std::nth_element(heights.begin(),
                     heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                     heights.end());
    return std::max(m_h, static_cast<double>(heights[heights.size() / 2]));
  }

  // The region cut at the widest empty vertical band, when it is a gutter.
  std::vector<std::vector<int>> Columns(std::vector<int> ids, const ComponentBox& region) const {
    const double h = RegionHeight(ids);
    if (region.Height() < kGutterHeight * h) return {};
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return Box(a).left < Box(b).left; });
    int reach = Box(ids[0]).right, bestGap = 0;
    size_t bestAt = 0;
    for (size_t k = 1; k < ids.size(); ++k) {
      const int gap = Box(ids[k]).left - reach - 1;
      if (gap > bestGap) {
        bestGap = gap;
        bestAt = k;
      }
      reach = std::max(reach, Box(ids[k]).right);
    }
    if (bestGap < kGutterWidth * h) return {};
    std::vector<int> left(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(bestAt));
    std::vector<int> right(ids.begin() + static_cast<std::ptrdiff_t>(bestAt), ids.end());
    // Both sides stand beside each other for kGutterHeight of their text
    // heights (not a word of a heading that reaches past the text under it).
    const auto rows = [&](const std::vector<int>& side) {
      std::pair<int, int> span{Box(side[0]).top, Box(side[0]).bottom};
      for (int i : side)
        span = {std::min(span.first, Box(i).top), std::max(span.second, Box(i).bottom)};
      return span;
    };
    const auto [leftTop, leftBottom] = rows(left);
    const auto [rightTop, rightBottom] = rows(right);
    const int beside = std::min(leftBottom, rightBottom) - std::max(leftTop, rightTop) + 1;
    if (beside < kGutterHeight * std::max(RegionHeight(left), RegionHeight(right))) return {};
    return {std::move(left), std::move(right)};
  }

  // The region cut at a gutter under a few line pieces that stand enclosed
  // in the text of both sides: the left side, the pieces over the gutter,
  // the right side.
  std::vector<std::vector<int>> AroundFloats(const std::vector<int>& ids,
                                             const ComponentBox& region) const {
    if (region.Height() < kGutterHeight * RegionHeight(ids)) return {};
    const int cell = m_gutters.Cell();
    // The column of the region most of whose rows are gutter.
    int bestCol = -1, bestRows = 0;
    for (int col = region.left + cell; col < region.right - cell; col += cell) {
      int rows = 0;
      for (int row = region.top; row <= region.bottom; row += cell) rows += m_gutters.At(row, col);
      if (rows > bestRows) {
        bestRows = rows;
        bestCol = col;
      }
    }
    if (bestCol < 0 || bestRows * cell < kFloatShare * region.Height()) return {};
    // The middle of the run of such columns around it.
    int from = bestCol, to = bestCol;
    const auto share = [&](int col) {
      int rows = 0;
      for (int row = region.top; row <= region.bottom; row += cell) rows += m_gutters.At(row, col);
      return rows;
    };
    while (from - cell > region.left && share(from - cell) == bestRows) from -= cell;
    while (to + cell < region.right && share(to + cell) == bestRows) to += cell;
    const int cut = (from + to) / 2;
    std::vector<int> left, over, right;
    for (int i : ids) {
      if (Box(i).right < cut)
        left.push_back(i);
      else if (Box(i).left > cut)
        right.push_back(i);
      else
        over.push_back(i);
    }
    if (left.empty() || right.empty()) return {};
    const auto encloses = [&](const std::vector<int>& side, const ComponentBox& b) {
      bool up = false, down = false;
      for (int i : side) {
        up = up || Box(i).bottom < b.top;
        down = down || Box(i).top > b.bottom;
      }
      return up && down;
    };
    for (int i : over)
      if (!encloses(left, Box(i)) || !encloses(right, Box(i))) return {};
    std::vector<std::vector<int>> parts{std::move(left)};
    if (!over.empty()) parts.push_back(std::move(over));
    parts.push_back(std::move(right));
    return parts;
  }

  const std::vector<LinePiece>& m_pieces;
  const CGutters& m_gutters;
  double m_h;
};

}  // namespace

std::vector<std::vector<int>> FindTextBlocks(const std::vector<ComponentBox>& letters,
                                             double textHeight, int rows, int cols) {
  if (letters.empty()) return {};
  const CGutters gutters(letters, textHeight, rows, cols);
  std::vector<LinePiece> pieces = JoinLetters(letters, gutters, textHeight);
  for (LinePiece& p : pieces) {
    std::vector<int> heights;
    for (int i : p.letters) heights.push_back(letters[static_cast<size_t>(i)].Height());
    std::nth_element(heights.begin(),
                     heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                     heights.end());
    p.letterHeight = heights[heights.size() / 2];
  }
  std::vector<int> ids(pieces.size());
  std::iota(ids.begin(), ids.end(), 0);
  std::vector<std::vector<int>> cut;
  CBlockCutter(pieces, gutters, textHeight).Cut(std::move(ids), 0, cut);
  std::vector<std::vector<int>> blocks;
  for (const std::vector<int>& block : cut) {
    std::vector<int> out;
    for (int p : block) {
      const std::vector<int>& l = pieces[static_cast<size_t>(p)].letters;
      out.insert(out.end(), l.begin(), l.end());
    }
    blocks.push_back(std::move(out));
  }
  return blocks;
}

}  // namespace lumiro
