// paragraphs.cc - paragraph starts from indents, short lines, heights and
// spacing (see paragraphs.h).
#include "engine/adaptive/paragraphs.h"

#include <algorithm>
#include <cmath>

namespace lumiro {
namespace {

constexpr double kIndent = 1.0;  // x-heights set in from the left edge
constexpr double kShort = 2.0;   // x-heights short of the right edge
constexpr double kHeightChange = 1.3;
constexpr double kGap = 1.6;

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

void MarkBlock(const std::vector<LineShape>& lines, size_t from, size_t to,
               std::vector<bool>& starts) {
  starts[from] = true;
  std::vector<double> pitches;
  for (size_t i = from + 1; i < to; ++i)
    pitches.push_back(lines[i].box.bottom - lines[i - 1].box.bottom);
  const double pitch = Median(pitches);
  for (size_t i = from + 1; i < to; ++i) {
    const LineShape& last = lines[i - 1];
    const LineShape& line = lines[i];
    const double xh = std::max(1.0, line.xHeight);
    // Set in from the lines on both sides, after a line that stops short.
    const bool setIn = line.box.left - last.box.left >= kIndent * xh &&
                       (i + 1 == to || line.box.left - lines[i + 1].box.left >= kIndent * xh) &&
                       last.box.right < line.box.right - kShort * xh;
    const double ratio = std::max(line.ascender, last.ascender) /
                         std::max(1.0, std::min(line.ascender, last.ascender));
    starts[i] = setIn || ratio >= kHeightChange || line.box.bottom - last.box.bottom > kGap * pitch;
  }
}

}  // namespace

std::vector<bool> ParagraphStarts(const std::vector<LineShape>& lines) {
  std::vector<bool> starts(lines.size(), false);
  for (size_t from = 0; from < lines.size();) {
    size_t to = from + 1;
    if (lines[from].block >= 0)
      while (to < lines.size() && lines[to].block == lines[from].block) ++to;
    MarkBlock(lines, from, to, starts);
    from = to;
  }
  return starts;
}

}  // namespace lumiro
