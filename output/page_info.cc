// page_info.cc - clipping boxes to the input image.
#include "output/page_info.h"

#include <algorithm>

namespace lumiro {

ComponentBox ClipToPage(const ComponentBox& box, const PageInfo& page) {
  ComponentBox clipped = box;
  // An unknown (non-positive) size leaves its axis unclipped; std::clamp needs its upper bound not
  // below the lower.
  if (page.width > 0) {
    clipped.left = std::clamp(box.left, 0, page.width - 1);
    // Starting from the clipped left keeps the box from inverting: on width 100, columns 120 to
    // 130 become 99 to 99.
    clipped.right = std::clamp(box.right, clipped.left, page.width - 1);
  }
  if (page.height > 0) {
    clipped.top = std::clamp(box.top, 0, page.height - 1);
    clipped.bottom = std::clamp(box.bottom, clipped.top, page.height - 1);
  }
  return clipped;
}

std::vector<Line> PageLines(const PageResult& result, const PageInfo& page) {
  // Grouping comes first, so it works on the unclipped boxes.
  std::vector<Line> lines = GroupWords(result);
  for (Line& line : lines) {
    line.box = ClipToPage(line.box, page);
    for (Word& word : line.words) {
      word.box = ClipToPage(word.box, page);
      for (ComponentBox& box : word.charBoxes) box = ClipToPage(box, page);
    }
  }
  return lines;
}

}  // namespace lumiro
