// ink_components.h - the 8-connected ink components of a binary page, as runs.
//
// Every row is cut into runs of ink; a run joins the runs of the row above it
// that touch it, diagonals included (union-find over run labels, with path
// halving).  The result keeps every component's runs, so a caller can copy a
// component's own pixels out of a page without the ink of neighbours whose
// boxes overlap it, count its pixels, or cut it.
#ifndef LUMIRO_IMAGE_INK_COMPONENTS_H
#define LUMIRO_IMAGE_INK_COMPONENTS_H

#include <cstdint>
#include <span>
#include <vector>

#include "image/component_box.h"

namespace lumiro {

// Columns left .. right (inclusive) of one row are ink.
struct InkRun {
  int32_t row = 0;
  int32_t left = 0;
  int32_t right = 0;
};

struct InkComponent {
  ComponentBox box;
  int64_t pixels = 0;
  uint32_t firstRun = 0;  // its runs: runs[firstRun .. firstRun + runCount), by row
  uint32_t runCount = 0;
};

struct InkComponents {
  std::vector<InkRun> runs;
  std::vector<InkComponent> components;  // ordered by their first pixel (top, then left)

  std::span<const InkRun> RunsOf(const InkComponent& c) const {
    return std::span<const InkRun>(runs).subspan(c.firstRun, c.runCount);
  }
};

// Labels a rows x cols page where ink[r * cols + c] != 0 is ink.  Requires
// ink.size() == rows * cols.
InkComponents LabelInk(std::span<const uint8_t> ink, int rows, int cols);

// Labels the runs given (any order, not overlapping); for pieces of a page.
InkComponents LabelRuns(std::vector<InkRun> runs);

// The components of runs already in order (by row, then column) without
// gathering their runs (firstRun is 0 in every one, runCount counts its
// runs), and the component of every run in `runLabels`.
std::vector<InkComponent> LabelEachRun(std::span<const InkRun> runs, std::vector<uint32_t>& runLabels);

// Labels runs already in order (by row, then column).  With `runLabels`,
// also gives the component of every run in that order (an index into
// components).
InkComponents LabelSortedRuns(std::span<const InkRun> runs, std::vector<uint32_t>* runLabels = nullptr);

}  // namespace lumiro

#endif  // LUMIRO_IMAGE_INK_COMPONENTS_H
