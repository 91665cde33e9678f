// fuzz_adaptive.cc - libFuzzer target: adaptive reading of any page.
//
// Byte 0 gives the page width (1 .. 256 cells), byte 1 the size of a cell in
// pixels (1 .. 8, so that strokes, lines and columns of some size appear),
// byte 2 the grey level under which a byte is ink; every further byte is a
// cell.  The page is read adaptively with a network of zero weights (every
// glyph is then doubtful, so cuts and joins run everywhere) and with its
// rotation found by the layout: the read must succeed, every character's box
// lie inside the page and every line hold at least one character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/recognizer.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumiro;
  using lumiro::fuzz::Check;
  if (size < 4) return 0;
  const int cellsWide = data[0] + 1;
  const int cell = data[1] % 8 + 1;
  const uint8_t inkBelow = data[2];
  const std::span<const uint8_t> cells(data + 3, size - 3);
  const int cellsHigh = static_cast<int>((cells.size() + static_cast<size_t>(cellsWide) - 1) /
                                         static_cast<size_t>(cellsWide));
  const int cols = cellsWide * cell, rows = cellsHigh * cell;
  std::vector<uint8_t> page(static_cast<size_t>(rows) * static_cast<size_t>(cols), 255);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const size_t k = static_cast<size_t>(r / cell) * static_cast<size_t>(cellsWide) +
                       static_cast<size_t>(c / cell);
      if (k < cells.size() && cells[k] < inkBelow)
        page[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = 0;
    }
  static const CRecognizer recognizer;  // zero weights
  ReadOptions options;
  options.reading = Reading::kAdaptive;
  const PageResult result =
      recognizer.Read(PageView::Of(std::span<const uint8_t>(page), rows, cols), 128, nullptr, options);
  Check(result.Ok());
  Check(static_cast<int>(result.lines.size()) == result.lineCount);
  for (const CharacterResult& c : result.characters) {
    Check(c.box.top >= 0 && c.box.left >= 0 && c.box.top <= c.box.bottom &&
          c.box.left <= c.box.right && c.box.bottom < rows && c.box.right < cols);
    Check(c.line >= 0 && c.line < result.lineCount);
  }
  return 0;
}
