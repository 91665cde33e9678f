// separation.cc - character separation of a page image.
//
// Algorithm: the page is binarised into a working and a reference ink plane
// (two bits of one byte per pixel).  A raster scan seeds an 8-connected flood fill at
// every pixel that is still ink in the working plane; the fill runs on an
// explicit last-in first-out stack of pending pixels, clears what it takes
// from the working plane and grows the component's box.  After each
// component a space check (the four columns right of its box, over the
// line's band of rows, in the reference plane) and a line check (ink left
// unassigned anywhere in the band, in the working plane) run; a line end
// orders the line's components by `left`, keeping equal ones in discovery
// order, and puts a line break after the last one.  Components are thus
// numbered in reading order.
//
// The line check reads per-row counts of unassigned ink instead of
// rescanning the band after every component: the counts only fall, so a row
// that runs dry is linked to the row below for good and the first row with
// ink left is found by following (and shortening) these links.
//
// The flood fill is the reference; pages are separated from their runs of
// ink instead, with the same result.  The fill takes whole 8-connected
// components, so the scan is replayed over labelled runs: a row's next seed
// is its first run at or right of the scan's column whose component is not
// taken yet, and taking it lowers the per-row counts by the component's
// runs.  Only a component too large to be sure the pending stack holds it
// (more pixels than the stack's capacity) sends the page to the fill, which
// tells whether the stack overflows.
//
// The space check reads, for each of the four columns, the first ink row at
// or below the line's top, found once per line and column by scanning down
// no further than the band reaches so far (and continued as the band grows).
// The check costs a few reads per component however tall the band is: a
// page with a rule down its whole height puts every component in one band.
#include "image/separation.h"

#include "image/huge_pages.h"
#include "image/ink_bits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>


namespace lumiro {
namespace {

constexpr size_t kPendingCapacity = 100000;  // (row, column) pairs
constexpr int kNoLineTop = 4000;             // line top while no line is open
constexpr int kSpaceColumns = 4;             // blank columns that make a space

struct PendingPixel {
  int32_t row;
  int32_t col;
};

struct FoundComponent {
  ComponentBox box;
  bool space;  // a space follows the component
};

// Per-row counts of ink that belongs to no component yet, with "first row at
// or below r that still has such ink" in near-constant amortised time.
class CUnassignedRows {
 public:
  explicit CUnassignedRows(std::vector<int32_t> counts)
      : m_counts(std::move(counts)), m_next(m_counts.size() + 1) {
    const int rows = static_cast<int>(m_counts.size());
    for (int r = 0; r <= rows; ++r)
      m_next[static_cast<size_t>(r)] = r < rows && Count(r) == 0 ? r + 1 : r;
  }

  int Count(int row) const { return m_counts[static_cast<size_t>(row)]; }

  // `n` unassigned ink pixels of `row` have been taken.
  void Take(int row, int32_t n = 1) {
    if ((m_counts[static_cast<size_t>(row)] -= n) == 0) m_next[static_cast<size_t>(row)] = row + 1;
  }

  // The first row >= row with unassigned ink, or the number of rows if none.
  int FirstInkRow(int row) {
    const int rows = static_cast<int>(m_counts.size());
    if (row >= rows) return rows;
    int root = row;
    while (m_next[static_cast<size_t>(root)] != root) root = m_next[static_cast<size_t>(root)];
    while (row != root) {
      const int next = m_next[static_cast<size_t>(row)];
      m_next[static_cast<size_t>(row)] = root;
      row = next;
    }
    return root;
  }

 private:
  std::vector<int32_t> m_counts;
  std::vector<int32_t> m_next;  // row itself while it has ink; rows = sentinel
};

// The reading order and the two marks, as the components are found one by
// one (by the fill or from the runs): the line's band, the space check, the
// line check and the ordering of each line.
class CLineMarks {
 public:
  CLineMarks(int rows, int cols, std::vector<int32_t> counts)
      : m_rows(rows), m_unassigned(std::move(counts)), m_columns(static_cast<size_t>(cols)), m_cols(cols) {}

  CUnassignedRows& Unassigned() { return m_unassigned; }

  // A component is seeded in `row`.
  void Seed(int row) {
    if (row < m_lineTop) m_lineTop = row;
  }
  // The component being taken has reached down to `row`, below its seed.
  void Reach(int row) {
    if (row > m_lineBottom) m_lineBottom = row;
  }

  // The component is taken whole: the space and line checks, then it is
  // stored.  inkAt(r, c) reads the reference plane.
  template <typename InkAt>
  void Found(const ComponentBox& box, const InkAt& inkAt) {
    CheckSpace(box, inkAt);
    CheckLine();
    m_found.push_back({box, m_space});
  }

  bool LineEnd() const { return m_lineEnd; }
  size_t Count() const { return m_found.size(); }

  // Orders the open line by `left`; the stable sort gives the same order as
  // exchanging each component with its predecessor while its `left` is
  // strictly less.  Space flags travel with their boxes, while the line
  // break stays at the line's last number.
  void EndLine() {
    const int count = static_cast<int>(m_found.size());
    m_lineTop = kNoLineTop;
    ++m_lineNumber;
    m_lineBreaks.push_back(count);
    std::stable_sort(
        m_found.begin() + (m_lineStart - 1), m_found.end(),
        [](const FoundComponent& a, const FoundComponent& b) { return a.box.left < b.box.left; });
    m_lineStart = count + 1;
  }

  Separation Result() const {
    Separation result;
    result.boxes.resize(m_found.size());
    result.spaceAfter.resize(m_found.size());
    result.lineBreakAfter.assign(m_found.size(), 0);
    for (size_t i = 0; i < m_found.size(); ++i) {
      result.boxes[i] = m_found[i].box;
      result.spaceAfter[i] = m_found[i].space ? 1 : 0;
    }
    for (const int k : m_lineBreaks) {
      if (k >= 1) result.lineBreakAfter[static_cast<size_t>(k - 1)] = 1;
    }
    return result;
  }

 private:
  // With a band of no row the flag keeps its value from the last component.
  // Columns past the right edge of the page are background.  A space needs
  // the reference plane blank in the four columns over rows lineTop ..
  // lineBottom - 1: each column's first ink row at or below lineTop must lie
  // at or below lineBottom.
  template <typename InkAt>
  void CheckSpace(const ComponentBox& box, const InkAt& inkAt) {
    if (m_lineTop >= m_lineBottom) return;
    const int first = box.right + 1;
    const int last = std::min(box.right + kSpaceColumns, m_cols - 1);
    for (int c = first; c <= last; ++c) {
      if (FirstInkRow(c, inkAt) < m_lineBottom) {
        m_space = false;
        return;
      }
    }
    m_space = true;
  }

  // The first row >= m_lineTop with ink in column c of the reference plane,
  // looked for no further than m_lineBottom; m_lineBottom when none is
  // there (or the page's end when it comes first).
  template <typename InkAt>
  int FirstInkRow(int c, const InkAt& inkAt) {
    ColumnScan& s = m_columns[static_cast<size_t>(c)];
    if (s.line != m_lineNumber || s.top != m_lineTop) {
      s.line = m_lineNumber;
      s.top = m_lineTop;
      s.row = m_lineTop;
      s.found = false;
    }
    if (s.found) return s.row;
    const int end = std::min(m_lineBottom, m_rows);
    for (; s.row < end; ++s.row) {
      if (inkAt(s.row, c)) {
        s.found = true;
        return s.row;
      }
    }
    return m_lineBottom;
  }

  // The line ends when no row of the band holds unassigned ink; with a band
  // of no row the flag keeps its value from the last component.
  void CheckLine() {
    if (m_lineTop >= m_lineBottom) return;
    m_lineEnd = m_unassigned.FirstInkRow(m_lineTop) >= m_lineBottom;
  }

  const int m_rows;
  CUnassignedRows m_unassigned;  // per-row counts of the working plane

  // Per column: how far the space check has looked down for ink, for the
  // line m_lineNumber with top `top` (scanned rows top .. row - 1 hold none,
  // or row holds the first when `found`).
  struct ColumnScan {
    int line = -1;
    int top = 0;
    int row = 0;
    bool found = false;
  };
  std::vector<ColumnScan> m_columns;
  const int m_cols;
  int m_lineNumber = 0;

  std::vector<FoundComponent> m_found;  // component k in entry k - 1
  std::vector<int> m_lineBreaks;        // numbers followed by a line break
  int m_lineTop = kNoLineTop;
  int m_lineBottom = 0;  // exclusive end of the band
  bool m_space = false;
  bool m_lineEnd = false;
  int m_lineStart = 1;
};

// One separation run by flood fill: the planes, the pending stack and the
// marks.
//
// The two ink planes share one byte per pixel: kWorking is the working
// plane, kReference the reference plane.  The byte array has a border of one
// background pixel on every side, so the 3 x 3 block of any page pixel lies
// inside it.
class CFloodSeparation {
 public:
  template <typename Pixel>
  CFloodSeparation(std::span<const Pixel> pixels, int rows, int cols, int threshold)
      : m_rows(rows),
        m_cols(cols),
        m_stride(static_cast<size_t>(cols) + 2),
        m_planes(AllocatePlanes(m_stride * (static_cast<size_t>(rows) + 2))),
        m_marks(rows, cols, Binarise(pixels, threshold)),
        m_pending(kPendingCapacity) {}

  // The planes are advised onto huge pages before Binarise first writes
  // them (see the constructor's member order).
  static std::unique_ptr<uint8_t[]> AllocatePlanes(size_t bytes) {
    auto planes = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    AdviseHugePages(planes.get(), bytes);
    return planes;
  }

  // Labels the whole page.  kOk, or the reason it stopped; the results are
  // then incomplete and must not be used.
  SeparationStatus Run() {
    for (int r = 0; r < m_rows; ++r) {
      const uint8_t* const row = &Cell(r, 0);
      int c = 0;
      // The scan has taken or passed every ink pixel of row r left of c, so
      // the row's unassigned ink lies at or right of c.
      while (m_marks.Unassigned().Count(r) > 0) {
        // Unassigned ink is the only byte with both bits set.
        const void* hit =
            std::memchr(row + c, kWorking | kReference, static_cast<size_t>(m_cols - c));
        if (hit == nullptr) break;
        c = static_cast<int>(static_cast<const uint8_t*>(hit) - row);
        if (!LabelFrom(r, c)) return SeparationStatus::kStackOverflow;
        if (m_marks.Count() > static_cast<size_t>(kMaxComponents))
          return SeparationStatus::kTooManyComponents;
        if (m_marks.LineEnd()) {
          m_marks.EndLine();
          break;  // the rest of the seed's row is not scanned
        }
        ++c;
      }
    }
    m_marks.EndLine();
    return SeparationStatus::kOk;
  }

  const CLineMarks& Marks() const { return m_marks; }

 private:
  static constexpr uint8_t kWorking = 1;    // ink not yet taken
  static constexpr uint8_t kReference = 2;  // ink

  uint8_t& Cell(int r, int c) {
    return m_planes[(static_cast<size_t>(r) + 1) * m_stride + static_cast<size_t>(c) + 1];
  }

  // Fills both planes (and the border) and returns the ink count of every row.
  template <typename Pixel>
  std::vector<int32_t> Binarise(std::span<const Pixel> pixels, int threshold) {
    std::memset(m_planes.get(), 0, m_stride);
    std::memset(m_planes.get() + (static_cast<size_t>(m_rows) + 1) * m_stride, 0, m_stride);
    std::vector<int32_t> counts(static_cast<size_t>(m_rows), 0);
    for (int r = 0; r < m_rows; ++r) {
      const Pixel* from = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(m_cols);
      uint8_t* const to = &Cell(r, 0);
      to[-1] = 0;
      to[m_cols] = 0;
      int32_t count = 0;
      for (int c = 0; c < m_cols; ++c) {
        const uint8_t ink = static_cast<int32_t>(from[c]) <= threshold ? 1 : 0;
        to[c] = static_cast<uint8_t>(ink * (kWorking | kReference));
        count += ink;
      }
      counts[static_cast<size_t>(r)] = count;
    }
    return counts;
  }

  // Takes the component seeded at (row, col), stores it and runs the space
  // and line checks.  False when the pending stack overflowed.
  bool LabelFrom(int row, int col) {
    ComponentBox box{row, row, col, col};
    m_marks.Seed(row);
    Cell(row, col) = kReference;
    m_marks.Unassigned().Take(row);
    if (!Expand(row, col, box)) return false;
    while (m_pendingCount > 0) {
      const PendingPixel p = m_pending[--m_pendingCount];
      if (!Expand(p.row, p.col, box)) return false;
    }
    m_marks.Found(box, [this](int r, int c) { return (Cell(r, c) & kReference) != 0; });
    return true;
  }

  // Takes the unassigned ink of the 3 x 3 block around (row, col), rows and
  // then columns in increasing order, and pushes it.  The order decides how
  // deep the stack grows, so it must not change.  The centre has been taken
  // already and is skipped.
  bool Expand(int row, int col, ComponentBox& box) {
    return Visit<-1, -1>(row, col, box) && Visit<-1, 0>(row, col, box) &&
           Visit<-1, 1>(row, col, box) && Visit<0, -1>(row, col, box) &&
           Visit<0, 1>(row, col, box) && Visit<1, -1>(row, col, box) &&
           Visit<1, 0>(row, col, box) && Visit<1, 1>(row, col, box);
  }

  // One neighbour of Expand.  A taken pixel lies in its box, so only the
  // sides the neighbour moves towards can grow.
  template <int kDr, int kDc>
  bool Visit(int row, int col, ComponentBox& box) {
    const int r = row + kDr;
    const int c = col + kDc;
    uint8_t& cell = Cell(r, c);
    if ((cell & kWorking) == 0) return true;
    if constexpr (kDr < 0) {
      if (r < box.top) box.top = r;
    }
    if constexpr (kDr > 0) {
      if (r > box.bottom) {
        box.bottom = r;
        m_marks.Reach(r);
      }
    }
    if constexpr (kDc < 0) {
      if (c < box.left) box.left = c;
    }
    if constexpr (kDc > 0) {
      if (c > box.right) box.right = c;
    }
    cell = kReference;
    m_marks.Unassigned().Take(r);
    if (m_pendingCount == kPendingCapacity) return false;
    m_pending[m_pendingCount++] = {r, c};
    return true;
  }

  const int m_rows;
  const int m_cols;
  const size_t m_stride;                // bytes per plane row, border included
  std::unique_ptr<uint8_t[]> m_planes;  // kWorking | kReference per pixel
  CLineMarks m_marks;
  std::vector<PendingPixel> m_pending;  // fixed capacity, m_pendingCount used
  size_t m_pendingCount = 0;
};

template <typename Pixel>
Separation SeparateByFlood(std::span<const Pixel> pixels, int rows, int cols, int threshold) {
  CFloodSeparation run(pixels, rows, cols, threshold);
  const SeparationStatus status = run.Run();
  if (status != SeparationStatus::kOk) return Separation{status, {}, {}, {}};
  return run.Marks().Result();
}

// The fill's scan replayed over the page's labelled runs (see the top of
// the file).  Empty when a component is too large for this road.
std::optional<Separation> SeparateByRuns(const InkBits& ink) {
  const std::vector<InkRun> runs = InkRunsOf(ink);
  std::vector<uint32_t> labels;
  const std::vector<InkComponent> components = LabelEachRun(runs, labels);
  // The fill pushes every pixel but its seed at most once.
  for (const InkComponent& c : components)
    if (c.pixels > static_cast<int64_t>(kPendingCapacity)) return std::nullopt;
  // Each component's runs as a list through the runs: its first, and the
  // next of each.
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> first(components.size(), kNone), next(runs.size(), kNone);
  for (size_t k = runs.size(); k-- > 0;) {
    next[k] = first[labels[k]];
    first[labels[k]] = static_cast<uint32_t>(k);
  }

  std::vector<int32_t> counts(static_cast<size_t>(ink.rows), 0);
  std::vector<size_t> rowStart(static_cast<size_t>(ink.rows) + 1, runs.size());
  for (size_t k = runs.size(); k-- > 0;) {
    counts[static_cast<size_t>(runs[k].row)] += runs[k].right - runs[k].left + 1;
    rowStart[static_cast<size_t>(runs[k].row)] = k;
  }
  for (size_t r = static_cast<size_t>(ink.rows); r-- > 0;)
    rowStart[r] = std::min(rowStart[r], rowStart[r + 1]);

  CLineMarks marks(ink.rows, ink.cols, std::move(counts));
  std::vector<uint8_t> taken(components.size(), 0);
  const auto inkAt = [&ink](int r, int c) { return ink.At(r, c); };
  for (int r = 0; r < ink.rows; ++r) {
    size_t k = rowStart[static_cast<size_t>(r)];
    const size_t end = rowStart[static_cast<size_t>(r) + 1];
    int c = 0;
    while (marks.Unassigned().Count(r) > 0) {
      // The first pixel at or right of c of a component not taken.
      while (k < end && (runs[k].right < c || taken[labels[k]] != 0)) ++k;
      if (k == end) break;
      const int col = std::max(runs[k].left, c);
      const InkComponent& component = components[labels[k]];
      taken[labels[k]] = 1;
      marks.Seed(r);
      for (uint32_t q = first[labels[k]]; q != kNone; q = next[q])
        marks.Unassigned().Take(runs[q].row, runs[q].right - runs[q].left + 1);
      if (component.box.bottom > r) marks.Reach(component.box.bottom);
      marks.Found(component.box, inkAt);
      if (marks.Count() > static_cast<size_t>(kMaxComponents))
        return Separation{SeparationStatus::kTooManyComponents, {}, {}, {}};
      if (marks.LineEnd()) {
        marks.EndLine();
        break;  // the rest of the seed's row is not scanned
      }
      c = col + 1;
    }
  }
  marks.EndLine();
  return marks.Result();
}

template <typename Pixel>
Separation Separate(std::span<const Pixel> pixels, int rows, int cols, int threshold) {
  std::optional<Separation> byRuns = SeparateByRuns(BinariseInk(pixels, rows, cols, threshold));
  if (byRuns.has_value()) return std::move(*byRuns);
  return SeparateByFlood(pixels, rows, cols, threshold);
}

}  // namespace

Separation SeparatePage(std::span<const int32_t> pixels, int rows, int cols, int threshold) {
  return Separate(pixels, rows, cols, threshold);
}

Separation SeparatePage(std::span<const uint8_t> pixels, int rows, int cols, int threshold) {
  return Separate(pixels, rows, cols, threshold);
}

Separation SeparatePageByFlood(std::span<const int32_t> pixels, int rows, int cols, int threshold) {
  return SeparateByFlood(pixels, rows, cols, threshold);
}

}  // namespace lumiro
