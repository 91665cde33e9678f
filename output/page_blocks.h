// page_blocks.h - a page's lines gathered into its blocks of text and their
// paragraphs, for the formats that nest lines in them (hOCR, ALTO).
//
// When the page result names its blocks and paragraphs (PageResult::blocks,
// ranges of the page's lines), each line goes to the paragraph whose range
// holds the line of its first glyph; lines that no paragraph holds make one
// more block of one paragraph, after the others.  A page result without
// blocks is one block of one paragraph of all its lines.  Blocks and
// paragraphs without lines are left out, so a page without words (or a
// failed read) has no block.
#ifndef LUMIRO_OUTPUT_PAGE_BLOCKS_H
#define LUMIRO_OUTPUT_PAGE_BLOCKS_H

#include <vector>

#include "engine/core/page_result.h"
#include "output/page_info.h"
#include "output/word_grouping.h"

namespace lumiro {

struct Paragraph {
  ComponentBox box;         // union of its lines' boxes
  std::vector<Line> lines;  // at least one
};

struct Block {
  ComponentBox box;                 // union of its paragraphs' boxes
  std::vector<Paragraph> paragraphs;  // at least one
};

// The page's lines (PageLines: boxes clipped to the input image) in their
// blocks and paragraphs.
std::vector<Block> PageBlocks(const PageResult& result, const PageInfo& page);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_PAGE_BLOCKS_H
