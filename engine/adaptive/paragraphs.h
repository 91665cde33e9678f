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

// The blocks of `lines` (in reading order, every block's lines together)
// with a block that goes on from the one before joined to it: its first
// line stands under the other's last at most kContinued times their line
// spacing below it (the nearer of the distances of their tops and of their
// bottoms; 2.8 x-heights where neither block shows a spacing), within
// kIndent of its left edge or set in further by a first line's indent, and
// of the same height.  (The cuts between blocks part lines whose boxes
// leave a text height between them, as lines without ascenders over lines
// without descenders may.)  Returns every line's block.
std::vector<int> JoinedBlocks(const std::vector<LineShape>& lines);

// Whether each of `lines` (in reading order, every block's lines together)
// starts a paragraph.  Lines of no block each start one.
std::vector<bool> ParagraphStarts(const std::vector<LineShape>& lines);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_PARAGRAPHS_H
