// line_image.h - one text line of a page as the line reader sees it.
//
// The line reader reads a whole line at once from its grey levels.  Every
// line it reads, in training and in recognition alike, is cut from its page
// by CutLineImage, so that both see the same normalisation:
//   - the line's box, widened by a margin of a fraction of its x-height on
//     each side;
//   - deskewed: each output column samples the page along the line's
//     baseline (its slope), and a page the layout turned straight is
//     sampled through the same turn, so the baseline is one row of the image;
//   - scaled by the x-height alone, the same factor both ways: the line's
//     x-height becomes `xHeight` rows and its baseline row `baselineRow`
//     (the image is `height` rows), whatever the print's size and
//     resolution; an image shrunk averages the page over each output
//     pixel's footprint, one enlarged interpolates bilinearly;
//   - grey levels kept (0 ink .. 255 paper), stretched so that the line's
//     paper is 255 and its darkest ink 0 when they differ by enough.
// Outside the page is paper.
#ifndef LUMIRO_ENGINE_LINES_LINE_IMAGE_H
#define LUMIRO_ENGINE_LINES_LINE_IMAGE_H

#include <cstdint>
#include <vector>

#include "image/component_box.h"
#include "image/page_view.h"

namespace lumiro {

// The shape every line image has.  The line network's file records the
// shape it was trained with (nn/line_network.h).
struct LineImageShape {
  int height = 36;          // rows of the image
  double xHeight = 12.0;    // rows the line's x-height becomes
  double baselineRow = 25.0;  // the baseline (the lower edge of the lowest row of ink standing
                              // on it) becomes the upper edge of this row
  double margin = 0.5;      // x-heights of the page kept left and right of the box
  int maxWidth = 4096;      // columns at most; a longer line is cut short on the right
};

// A line as the layout measured it (engine/adaptive/page_layout.h's
// TextLine), in the coordinates of the page as laid out: `angle` is the
// degrees the layout turned the page clockwise about its centre to
// straighten it (0: not turned).
struct LineFrame {
  ComponentBox box;
  double baseline = 0.0;  // the baseline's row at column box.left (the lowest row of ink
                          // standing on it)
  double slope = 0.0;     // rows per column
  double xHeight = 0.0;
  double angle = 0.0;
};

struct LineImage {
  int height = 0, width = 0;       // width 0: nothing could be cut
  std::vector<uint8_t> grey;       // row-major, height x width
  // Column c of the image is centred on the laid-out page's column
  // left + (c + 0.5) / scale.
  double left = 0.0;
  double scale = 0.0;              // image pixels per page pixel
  // Row r of the image, at the laid-out page's column x, begins at row
  // baselineEdge + slope (x - slopeFrom) + (r - baselineRow) / scale.
  double baselineEdge = 0.0, slope = 0.0, slopeFrom = 0.0, baselineRow = 0.0;
  double xHeight = 0.0;  // rows the line's x-height is in the image
  bool Empty() const { return width == 0; }
};

// The laid-out page's box (rows and columns, inclusive) under the image's
// columns c0 .. c1 and rows r0 .. r1 (inclusive).
ComponentBox PageBoxOf(const LineImage& image, int c0, int c1, int r0, int r1);

// Cuts the line from the grey page.  An empty image when the frame cannot
// be read: an x-height that is not a positive finite number of rows (or
// under 2 or over 2000), a box that is empty or lies outside the page, or a
// shape that is not sensible (height 8 to 256, xHeight 2 to height,
// baselineRow within the image, margin 0 to 4, maxWidth 1 to 65536).
LineImage CutLineImage(const PageView& page, const LineFrame& frame,
                       const LineImageShape& shape = {});

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_LINES_LINE_IMAGE_H
