// baseline.cc - least-squares fit of the lower edges of baseline glyphs.
#include "output/baseline.h"

#include <string_view>

#include "output/utf8.h"

namespace lumiro {
namespace {

bool StandsOnBaseline(std::string_view glyph) {
  // Glyphs are UTF-8 bytes, so anything longer than one byte, such as an accented letter, is left
  // out of the fit.
  if (glyph.size() != 1) return false;
  const char c = glyph[0];
  const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return alnum && std::string_view("gjpqyJQ").find(c) == std::string_view::npos;
}

}  // namespace

std::optional<Baseline> EstimateBaseline(const Line& line) {
  const double x0 = line.box.left, y1 = line.box.bottom + 1.0;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Word& word : line.words) {
    size_t pos = 0;
    for (size_t glyph = 0; pos < word.text.size() && glyph < word.charBoxes.size(); ++glyph) {
      // Decoding advances pos even for a skipped glyph, which keeps the text in step with
      // charBoxes.
      if (!StandsOnBaseline(NextCodePoint(word.text, pos).bytes)) continue;
      const ComponentBox& box = word.charBoxes[glyph];
      const double x = (box.left + box.right + 1) / 2.0 - x0;
      const double y = box.bottom + 1.0 - y1;
      n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
  }
  if (n == 0) return std::nullopt;
  const double spread = n * sxx - sx * sx;
  Baseline b;
  // Spread is zero when all centres coincide, so the slope falls back to level. Points (10, 0) and
  // (30, -1) give spread 400, slope -20 / 400 = -0.05 and offset 0.5.
  b.slope = spread > 0 ? (n * sxy - sx * sy) / spread : 0.0;
  b.offset = (sy - b.slope * sx) / n;
  return b;
}

std::optional<Baseline> LineBaseline(const PageResult& result, const Line& line) {
  if (line.pageLine < 0 || static_cast<size_t>(line.pageLine) >= result.lines.size())
    return EstimateBaseline(line);
  // The model's row is the lowest ink row of the letters standing on it:
  // their lower edge lies one row further down.
  const LineGeometry& model = result.lines[static_cast<size_t>(line.pageLine)];
  Baseline b;
  b.slope = model.slope;
  b.offset = model.BaselineAt(line.box.left) + 1.0 - (line.box.bottom + 1.0);
  return b;
}

}  // namespace lumiro
