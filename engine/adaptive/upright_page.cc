// upright_page.cc - a page turned upright by quarter turns (see
// upright_page.h).
#include "engine/adaptive/upright_page.h"

#include <cstddef>
#include <span>

namespace lumiro {
namespace {

// The level of the upright page at (r, c) is the input's at Source(r, c).
struct Source {
  int turn, rows, cols;  // the input's size
  size_t operator()(int r, int c) const {
    int inRow = r, inCol = c;
    switch (turn) {
      // For an input of 2 rows and 3 columns, the upright page has 3 rows and 2 columns; its (0,
      // 0) gives inRow 0 and inCol 3 - 1 - 0 = 2, the input's top right corner.
      case 90: inRow = c; inCol = cols - 1 - r; break;               // text's tops to the right
      case 180: inRow = rows - 1 - r; inCol = cols - 1 - c; break;
      case 270: inRow = rows - 1 - c; inCol = r; break;              // text's tops to the left
      default: break;
    }
    // The stride is the input's column count, not the upright page's; both factors are widened
    // first so that the product is not formed in int.
    return static_cast<size_t>(inRow) * static_cast<size_t>(cols) + static_cast<size_t>(inCol);
  }
};

template <typename Level>
std::vector<Level> Turned(std::span<const Level> input, const Source& source, int rows, int cols) {
  // rows and cols are the upright page's, already swapped for a sideways turn; their product must
  // equal input.size(), or k and the source index leave the buffers.
  std::vector<Level> out(input.size());
  size_t k = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) out[k++] = input[source(r, c)];
  return out;
}

}  // namespace

CUprightPage::CUprightPage(const PageView& input, int turn)
    : m_turn(turn), m_inputRows(input.rows), m_inputCols(input.cols) {
  const bool sideways = turn == 90 || turn == 270;
  m_rows = sideways ? input.cols : input.rows;
  m_cols = sideways ? input.rows : input.cols;
  const Source source{turn, input.rows, input.cols};
  // Only one of the two vectors is filled, and View() picks by the same test.
  if (input.narrow.empty()) {
    m_wide = Turned(input.wide, source, m_rows, m_cols);
  } else {
    m_narrow = Turned(input.narrow, source, m_rows, m_cols);
  }
}

PageView CUprightPage::View() const {
  return m_narrow.empty() ? PageView::Of(std::span<const int32_t>(m_wide), m_rows, m_cols)
                          : PageView::Of(std::span<const uint8_t>(m_narrow), m_rows, m_cols);
}

ComponentBox CUprightPage::ToInput(const ComponentBox& b) const {
  const int rows = m_inputRows, cols = m_inputCols;
  ComponentBox out = b;
  switch (m_turn) {
    case 90:
      // Box edges are inclusive, and upright rows run against input columns, so bottom and top
      // trade places as left and right. With cols 3, upright rows 0 to 1 become input columns 1 to
      // 2.
      out.top = b.left;
      out.bottom = b.right;
      out.left = cols - 1 - b.bottom;
      out.right = cols - 1 - b.top;
      break;
    case 180:
      out.top = rows - 1 - b.bottom;
      out.bottom = rows - 1 - b.top;
      out.left = cols - 1 - b.right;
      out.right = cols - 1 - b.left;
      break;
    case 270:
      out.top = rows - 1 - b.right;
      out.bottom = rows - 1 - b.left;
      out.left = b.top;
      out.right = b.bottom;
      break;
    default: break;
  }
  return out;
}

// Boxes are overwritten in place, so a second call on the same result would turn them again.
void CUprightPage::ToInput(PageResult& result) const {
  for (CharacterResult& c : result.characters) c.box = ToInput(c.box);
  for (ComponentBox& b : result.skipped) b = ToInput(b);
  for (LineGeometry& l : result.lines) l.box = ToInput(l.box);
}

}  // namespace lumiro
