// paragraphs.h - where the lines of a text block start paragraphs.
//
// The block's first line starts one.  Within a block (consecutive lines of
// one block), measured in the x-heights of the lines, so does
//  - a first line set in: kIndent or more to the right of the lines before
//    and after it (or of the line before, at the block's end), after a line
//    that stops kShort short of its right end;
//  - a line whose capitals' height differs from the last line's by
//    kHeightChange times (a heading over its text), or that stands more
//    than kGap times the block's usual line spacing below the last.
// Lines set in beside a picture run on (the line after them is set in as
// well), and so does a hanging indent (a bulleted item wrapped under its
// first line, which runs to the right end).
#ifndef LUMIRO_ENGINE_ADAPTIVE_PARAGRAPHS_H
#define LUMIRO_ENGINE_ADAPTIVE_PARAGRAPHS_H

#include <vector>

#include "image/component_box.h"

namespace lumiro {

// What paragraphs are told from: a line's box, heights and block.
struct LineShape {
  ComponentBox box;
  double xHeight = 0.0;
  double ascender = 0.0;
  int block = -1;  // -1: a line of no block
};

// Whether each of `lines` (in reading order, every block's lines together)
// starts a paragraph.  Lines of no block each start one.
std::vector<bool> ParagraphStarts(const std::vector<LineShape>& lines);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_PARAGRAPHS_H
