// upright_page.h - a page turned upright by quarter turns, and the way back
// for what was read on it.
//
// A page whose text stands turned (image/orientation.h) is read turned
// upright: its levels copied turned, read, and every box of the result
// turned back into the input page's rows and columns.
#ifndef LUMIRO_ENGINE_ADAPTIVE_UPRIGHT_PAGE_H
#define LUMIRO_ENGINE_ADAPTIVE_UPRIGHT_PAGE_H

#include <cstdint>
#include <vector>

#include "engine/core/page_result.h"
#include "image/component_box.h"
#include "image/page_view.h"

namespace lumiro {

// The input page turned `turn` degrees anticlockwise (90, 180 or 270): text
// that stood turned that far clockwise stands upright in it.  It holds
// levels of the input's kind (bytes or 32-bit).
class CUprightPage {
 public:
  CUprightPage(const PageView& input, int turn);

  PageView View() const;
  // A box of the upright page in the input page's rows and columns.
  ComponentBox ToInput(const ComponentBox& box) const;
  // Every box of `result` (characters, skipped components, lines) into the
  // input page's rows and columns; the lines' baselines and heights stay
  // the upright page's (rows of it, as the text was read).
  void ToInput(PageResult& result) const;

 private:
  int m_turn = 0;
  int m_inputRows = 0, m_inputCols = 0;
  int m_rows = 0, m_cols = 0;
  std::vector<int32_t> m_wide;
  std::vector<uint8_t> m_narrow;
};

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_UPRIGHT_PAGE_H
