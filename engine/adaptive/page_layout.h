// page_layout.h - the text lines of a page, measured from the page itself.
//
// The layout analysis of adaptive reading:
//  1. Ink is every level <= kSeparationThreshold.  A page scanned askew (up to
//     about 7 degrees) is turned straight first (Leptonica's sweep and
//     binary search over projection-profile variance).
//  2. The 8-connected components are labelled as runs.  The page's text
//     height is the median height of its plausible components, its stroke
//     width the median horizontal run of those.
//  3. Cleaning: specks far smaller than a stroke are dropped; a wide
//     component with rows of ink across most of its width (a word touching
//     its underline) loses those rows and is labelled again; components far
//     larger than the text (rule lines, boxes, borders, pictures) are left
//     out and listed.
//  4. Display type: a component over 3.2 text heights is a letter when it
//     has strokes and stands in a row of letters; other large ones are
//     pictures, and a solid picture takes the pieces inside it (its dots).
//     Letter-sized pieces and display type in rows make the lines.
//  5. Blocks (text_blocks.h): gutters of whitespace, pieces of lines that
//     cross none, and recursive cuts into blocks in reading order; every
//     block's lines are read top to bottom, then the next block's.
//  6. Lines: within a block, the middle half of every letter-sized
//     component covers rows of a profile; each run of covered rows is a line
//     core, and every component goes to the line whose core it is nearest
//     (dots, accents and commas stay with their line).
//  7. A model of every line: the baseline (a robust straight fit through
//     the bottoms of the components standing on it), the x-height and
//     ascender height (two classes of heights above the baseline), taking
//     the page's proportions where one line alone cannot tell.
//  8. Paragraphs (paragraphs.h): where a block's lines start one.
#ifndef LUMIRO_ENGINE_ADAPTIVE_PAGE_LAYOUT_H
#define LUMIRO_ENGINE_ADAPTIVE_PAGE_LAYOUT_H

#include <cstdint>
#include <vector>

#include "engine/core/page_result.h"
#include "image/ink_bits.h"
#include "image/ink_components.h"
#include "image/page_view.h"

namespace lumiro {

// One connected piece of ink, in the straightened page's coordinates.
struct InkPiece {
  ComponentBox box;
  int64_t pixels = 0;
  std::vector<InkRun> runs;
};

struct TextLine {
  std::vector<int> pieces;  // indexes into PageLayout::pieces, by left column
  ComponentBox box;
  double baseline = 0.0;    // the baseline's row at column box.left
  double slope = 0.0;       // rows per column
  double xHeight = 0.0;
  double ascender = 0.0;    // height of capitals and ascenders
  // The one height the line's letters showed when they did not show both
  // (0 when they did): the x-height or the ascender height, as the page's
  // other lines suggest; a page without such lines cannot tell.
  double oneHeight = 0.0;
  bool proportionsSeen = true;  // the page showed both heights somewhere
  int block = -1;               // its text block (PageLayout::lines in block order), -1: none
  bool paragraph = false;       // it starts a paragraph of its block

  double BaselineAt(double column) const { return baseline + slope * (column - box.left); }
};

struct PageLayout {
  int rows = 0, cols = 0;
  double angle = 0.0;        // degrees the page was turned (0: not turned)
  double textHeight = 0.0;   // median component height, 0 when no text
  double strokeWidth = 0.0;
  std::vector<InkPiece> pieces;
  std::vector<TextLine> lines;        // in reading order
  std::vector<ComponentBox> skipped;  // left out as larger than the text, page coordinates

  // A box of the straightened page in the input page's coordinates (clipped).
  ComponentBox ToPage(const ComponentBox& box) const;
  // A point (column x, row y) of the straightened page in the input page's
  // coordinates, turned back as ToPage turns a box.
  void PointToPage(double x, double y, double& px, double& py) const;
};

// Pages with more components than this after cleaning are not text (a page
// of noise): no lines are found on them.
inline constexpr int kMaxLayoutPieces = 100000;

// Analyses the page.  Never fails: a page without text gives no lines.
PageLayout AnalysePage(const PageView& page);
// The same from the page's ink plane (its levels <= kSeparationThreshold),
// for a caller that has it already.
PageLayout AnalyseInk(InkBits ink);

// The page's skew as AnalysePage measures it (Leptonica's pixFindSkew on the
// ink): the angle in degrees, clockwise positive, that turns the page
// straight; 0 for a page not askew by at least a quarter of a degree, or
// not surely so.
double MeasureSkew(const PageView& page);

// The layout of a page already straightened and labelled (the steps after
// the skew); exposed for tests.
PageLayout AnalyseComponents(const InkComponents& components, int rows, int cols);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_PAGE_LAYOUT_H
