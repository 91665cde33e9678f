// line_reading.h - a page's lines cut and read by the line network.
//
// A page is imported as a scan is (its grey levels enlarged to multiples of
// 16, its threshold), laid out on its binarised levels (AnalysePage: the
// turn, the blocks, the lines and their models), and each line cut from
// the grey levels by CutLineImage in the shape the network was trained
// with.  The network's per-frame scores are decoded by best path; each
// character's box spans the image columns of its frames, taken back to the
// page.
#ifndef LUMIRO_ENGINE_LINES_LINE_READING_H
#define LUMIRO_ENGINE_LINES_LINE_READING_H

#include <string>
#include <vector>

#include "engine/adaptive/page_layout.h"
#include "engine/lines/line_image.h"
#include "io/grey_page.h"
#include "nn/line_network.h"

namespace lumiro {

struct PageLines {
  ImportedPage grey;  // the imported page, not binarised
  PageLayout layout;  // its lines, from its binarised levels
};

// Imports and lays out the page.  Never fails: a page without text has no
// lines.
PageLines LayOutPageLines(GreyPage&& page);

// A layout line's frame (its coordinates are those of the page as laid out).
LineFrame FrameOf(const TextLine& line, double angle);

// Every line of the page cut in the shape (empty images left out).
std::vector<LineImage> CutLines(const PageLines& page, const LineImageShape& shape);

// The shape of the line images the network reads.
LineImageShape ShapeOf(const CLineNetwork& net);

struct LineCharacter {
  std::string text;    // a class's text (" " for a space)
  ComponentBox box;    // page rows and columns: the columns of its frames, the line's rows
  double confidence = 0.0;
};

struct LineReading {
  std::string text;
  ComponentBox box;  // the line's box on the page
  std::vector<LineCharacter> characters;
};

// Reads every line of the page with the network, in the layout's reading
// order.  Requires net.Loaded().
std::vector<LineReading> ReadPageLines(const CLineNetwork& net, const PageLines& page);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_LINES_LINE_READING_H
