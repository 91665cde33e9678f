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
constexpr double kContinued = 1.5;
constexpr double kUnseenPitch = 2.8;  // x-heights from line to line, when no block shows it
constexpr double kFirstIndent = 4.0;  // x-heights a first line may be set in

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

// How far line `b` stands below line `a`: the nearer of the distances
// between their tops and between their bottoms (a line with descenders
// and one without).
double Below(const LineShape& a, const LineShape& b) {
  return std::min(b.box.top - a.box.top, b.box.bottom - a.box.bottom);
}

// The median spacing of the lines [from, to) (tops and bottoms), 0 for a
// single line.
double Pitch(const std::vector<LineShape>& lines, size_t from, size_t to) {
  std::vector<double> pitches;
  for (size_t i = from + 1; i < to; ++i) {
    pitches.push_back(lines[i].box.top - lines[i - 1].box.top);
    pitches.push_back(lines[i].box.bottom - lines[i - 1].box.bottom);
  }
  return Median(pitches);
}

// The end of the block of lines starting at `from`.
size_t BlockEnd(const std::vector<LineShape>& lines, size_t from) {
  size_t to = from + 1;
  if (lines[from].block >= 0)
    while (to < lines.size() && lines[to].block == lines[from].block) ++to;
  return to;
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

std::vector<int> JoinedBlocks(const std::vector<LineShape>& lines) {
  std::vector<int> blocks;
  size_t lastFrom = 0, lastTo = 0;
  for (size_t from = 0; from < lines.size();) {
    const size_t to = BlockEnd(lines, from);
    int block = lines[from].block;
    if (lastTo > lastFrom && block >= 0 && lines[lastFrom].block >= 0) {
      const LineShape& last = lines[lastTo - 1];
      const LineShape& first = lines[from];
      const double xh = std::max(1.0, std::max(last.xHeight, first.xHeight));
      double pitch = std::max(Pitch(lines, lastFrom, lastTo), Pitch(lines, from, to));
      if (pitch <= 0) pitch = kUnseenPitch * xh;
      const double ratio = std::max(first.ascender, last.ascender) /
                           std::max(1.0, std::min(first.ascender, last.ascender));
      const double setIn = first.box.left - last.box.left;
      if (first.box.top > last.box.top && Below(last, first) <= kContinued * pitch &&
          setIn >= -kIndent * xh && setIn <= kFirstIndent * xh && ratio < kHeightChange)
        block = blocks.back();
    }
    for (size_t i = from; i < to; ++i) blocks.push_back(block);
    lastFrom = from;
    lastTo = to;
    from = to;
  }
  return blocks;
}

std::vector<bool> ParagraphStarts(const std::vector<LineShape>& lines) {
  std::vector<bool> starts(lines.size(), false);
  for (size_t from = 0; from < lines.size();) {
    const size_t to = BlockEnd(lines, from);
    MarkBlock(lines, from, to, starts);
    from = to;
  }
  return starts;
}

}  // namespace lumiro
