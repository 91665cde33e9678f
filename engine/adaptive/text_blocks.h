// text_blocks.h - the blocks of a page's text in reading order, found from
// the whitespace between them.
//
//  1. Gutters: the page is seen as cells a quarter of the text height H
//     wide; the cells no letter covers (a picture is no letter: white) are
//     opened with a rectangle kGutterWidth H wide and kGutterHeight H high,
//     so that what is left is whitespace tall and wide enough to part
//     columns, and the pictures; the gaps between words, which do not line
//     up over several lines, are gone.
//  2. Line pieces: letters side by side whose middle halves share rows are
//     joined from left to right into pieces of lines, unless a gutter lies
//     between them or the gap is wider than kJoinGap text heights (or than
//     the letters themselves, for display type).
//  3. Blocks: the line pieces are cut recursively: first at an empty
//     vertical band kGutterWidth H wide through the whole region (columns),
//     then at horizontal gaps of kBlockGap H that no gutter crosses (under
//     a heading over two columns, over and under a picture across the page;
//     a gutter crosses a gap when letters of both sides bound it above the
//     gap and below it), then at a gutter that a few line pieces cross which
//     stand enclosed in the text of both sides (a caption over the gutter
//     under a photo: read after the left side, before the right), then at
//     every horizontal gap.  The regions that cannot be cut are the blocks,
//     top to bottom, left side before right.
#ifndef LUMIRO_ENGINE_ADAPTIVE_TEXT_BLOCKS_H
#define LUMIRO_ENGINE_ADAPTIVE_TEXT_BLOCKS_H

#include <vector>

#include "image/component_box.h"

namespace lumiro {

// The blocks of the page's letters (boxes of a rows x cols page, letters of
// text height `textHeight` or larger display type), as indexes into
// `letters`, in reading order; every letter is in exactly one block.
std::vector<std::vector<int>> FindTextBlocks(const std::vector<ComponentBox>& letters,
                                             double textHeight, int rows, int cols);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_TEXT_BLOCKS_H
