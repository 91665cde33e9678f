// tsv_writer.h - the page's words as tab-separated rows in the columns of
// tesseract's TSV output, so that programs reading that format read Lumiro's.
//
// Columns: level page_num block_num par_num line_num word_num left top width
// height conf text.  Each page gives a page row (level 1: the input image's
// size), then for each of its blocks (page_blocks.h) a block row (level 2),
// for each of the block's paragraphs a paragraph row (level 3), then a row
// per line (level 4, line_num from 1 in its paragraph, as tesseract counts)
// followed by a row per word of it (level 5).  Lumiro finds no blocks or
// paragraphs yet, so a page with words has one block and one paragraph that
// cover all its lines: they are written because readers that rebuild the
// page's hierarchy from the rows (as tesseract's own readers do) expect every
// line inside one, and because tesseract writes them.  Rows other than
// words have conf -1 and empty text.  Boxes are in the input image's pixels,
// left and top the first column and row, width and height counted in pixels,
// clipped to the image.  A word's conf is its confidence (word_grouping.h)
// with six decimals.
#ifndef LUMIRO_OUTPUT_TSV_WRITER_H
#define LUMIRO_OUTPUT_TSV_WRITER_H

#include <string>

#include "engine/core/page_result.h"
#include "output/page_info.h"

namespace lumiro {

// The header row, with its line break; written once, before the first page.
std::string TsvHeader();

// The rows of one page, each ended by a line break.  A failed read or a page
// without characters gives the page row alone.
std::string WriteTsv(const PageResult& result, const PageInfo& page);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_TSV_WRITER_H
