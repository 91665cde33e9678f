// ink_components.cc - run-based 8-connected labelling with union-find.
//
// Runs are found row by row.  Two runs of consecutive rows belong together
// when their columns overlap after widening by one (a diagonal step).  The
// runs of the previous row are sorted by column, so each run is compared
// with a window of them only.  Labels are then made dense in the order of
// each component's first run, and the runs are bucketed by component
// (counting sort), keeping their row order.
#include "image/ink_components.h"

#include <algorithm>
#include <numeric>

namespace lumiro {
namespace {

uint32_t Find(std::vector<uint32_t>& parent, uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

void Unite(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
  a = Find(parent, a);
  b = Find(parent, b);
  if (a == b) return;
  if (a < b) parent[b] = a;
  else parent[a] = b;
}

}  // namespace

std::vector<InkComponent> LabelEachRun(std::span<const InkRun> runs, std::vector<uint32_t>& runLabels) {
  std::vector<InkComponent> components;
  const size_t n = runs.size();
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  size_t prevBegin = 0, prevEnd = 0;  // the runs of the row above
  size_t i = 0;
  while (i < n) {
    const int32_t row = runs[i].row;
    size_t j = i;
    while (j < n && runs[j].row == row) ++j;
    const bool adjacent = prevEnd > prevBegin && runs[prevBegin].row == row - 1;
    if (adjacent) {
      size_t p = prevBegin;
      for (size_t k = i; k < j; ++k) {
        while (p < prevEnd && runs[p].right < runs[k].left - 1) ++p;
        for (size_t q = p; q < prevEnd && runs[q].left <= runs[k].right + 1; ++q)
          Unite(parent, static_cast<uint32_t>(k), static_cast<uint32_t>(q));
      }
    }
    prevBegin = i;
    prevEnd = j;
    i = j;
  }
  // Dense labels in the order of first runs (top, then left).
  std::vector<uint32_t>& label = runLabels;
  label.assign(n, UINT32_MAX);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t root = Find(parent, static_cast<uint32_t>(k));
    if (label[root] == UINT32_MAX) {
      label[root] = static_cast<uint32_t>(components.size());
      InkComponent c;
      c.box = {runs[k].row, runs[k].row, runs[k].left, runs[k].right};
      components.push_back(c);
    }
    const uint32_t l = label[root];
    label[k] = l;
    InkComponent& c = components[l];
    ++c.runCount;
    c.box.top = std::min(c.box.top, runs[k].row);
    c.box.bottom = std::max(c.box.bottom, runs[k].row);
    c.box.left = std::min(c.box.left, runs[k].left);
    c.box.right = std::max(c.box.right, runs[k].right);
    c.pixels += runs[k].right - runs[k].left + 1;
  }
  return components;
}

InkComponents LabelSortedRuns(std::span<const InkRun> runs, std::vector<uint32_t>* runLabels) {
  InkComponents out;
  std::vector<uint32_t> label;
  out.components = LabelEachRun(runs, label);
  uint32_t start = 0;
  for (InkComponent& c : out.components) {
    c.firstRun = start;
    start += c.runCount;
  }
  out.runs.resize(runs.size());
  std::vector<uint32_t> next(out.components.size());
  for (size_t l = 0; l < next.size(); ++l) next[l] = out.components[l].firstRun;
  for (size_t k = 0; k < runs.size(); ++k) out.runs[next[label[k]]++] = runs[k];
  if (runLabels != nullptr) *runLabels = std::move(label);
  return out;
}

InkComponents LabelInk(std::span<const uint8_t> ink, int rows, int cols) {
  std::vector<InkRun> runs;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* row = ink.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
    int c = 0;
    while (c < cols) {
      while (c < cols && row[c] == 0) ++c;
      if (c >= cols) break;
      const int left = c;
      while (c < cols && row[c] != 0) ++c;
      runs.push_back({r, left, c - 1});
    }
  }
  return LabelSortedRuns(runs);
}

InkComponents LabelRuns(std::vector<InkRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const InkRun& a, const InkRun& b) {
    return a.row != b.row ? a.row < b.row : a.left < b.left;
  });
  return LabelSortedRuns(runs);
}

}  // namespace lumiro
