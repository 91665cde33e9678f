// turned_grid.h - a grid of grey levels and its quarter turns, for the tests
// of pages scanned turned.
#ifndef LUMIRO_TESTS_TURNED_GRID_H
#define LUMIRO_TESTS_TURNED_GRID_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/page_view.h"

namespace lumiro::test {

struct Grid {
  int rows = 0, cols = 0;
  std::vector<uint8_t> levels;  // row-major

  uint8_t At(int r, int c) const {
    return levels[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
  }
  PageView View() const { return PageView::Of(std::span<const uint8_t>(levels), rows, cols); }
};

// `grid` turned a quarter clockwise `quarters` times, pixel by pixel.
inline Grid Turned(const Grid& grid, int quarters) {
  Grid out = grid;
  for (int q = 0; q < quarters; ++q) {
    const Grid from = out;
    out.rows = from.cols;
    out.cols = from.rows;
    // Row r of the turned grid is column r of the one before, read upwards.
    for (int r = 0; r < out.rows; ++r)
      for (int c = 0; c < out.cols; ++c)
        out.levels[static_cast<size_t>(r) * static_cast<size_t>(out.cols) + static_cast<size_t>(c)] =
            from.At(from.rows - 1 - c, r);
  }
  return out;
}

}  // namespace lumiro::test

#endif  // LUMIRO_TESTS_TURNED_GRID_H
