// alto_writer.h - a document's pages as ALTO 4.4 XML, the layout format of
// libraries' digitisation (and of many OCR readers).
//
// The Description names the unit (pixel), the source image when every page
// comes from one input, and the processing software (lumiro and its
// version).  Each page is a <Page> (PHYSICAL_IMG_NR its number in the
// document, WIDTH and HEIGHT the input image's) whose <PrintSpace> covers the
// image and holds the page's blocks as <TextBlock>s (page_blocks.h; LANG
// "eng", ROTATION when the page result says the text stands turned), their
// lines as <TextLine>s and each word as a <String> with its CONTENT and WC
// (its confidence, word_grouping.h, over 100), an <SP> between words.  A
// line ending in a hyphenated word (letters, then "-", with a line after it
// in the block) writes the word's part before the hyphen as a String with
// SUBS_TYPE HypPart1, the hyphen as <HYP>, and the next line's first word as
// HypPart2; SUBS_CONTENT is the whole word on both.  A paragraph boundary
// inside a block is not written (ALTO has no paragraph element).
//
// Positions are HPOS VPOS WIDTH HEIGHT in the input image's pixels, origin
// at the top-left corner, WIDTH and HEIGHT counted in pixels.  A failed read
// or a page without words gives an empty PrintSpace.  Ids (page_P, block_P_B,
// line_P_L, string_P_W) are unique when the pages' numbers differ.
#ifndef LUMIRO_OUTPUT_ALTO_WRITER_H
#define LUMIRO_OUTPUT_ALTO_WRITER_H

#include <string>
#include <utility>
#include <vector>

#include "engine/core/page_result.h"
#include "output/page_info.h"

namespace lumiro {

// The whole document, pages in the order given (ALTO requires at least one).
std::string WriteAlto(const std::vector<std::pair<PageResult, PageInfo>>& pages);

// The same in pieces: AltoDocumentStart with the source's name (empty: none
// named), WriteAltoPage for each page, then AltoDocumentEnd().
std::string AltoDocumentStart(const std::string& sourceName);
std::string WriteAltoPage(const PageResult& result, const PageInfo& page);
std::string AltoDocumentEnd();

// The input's name shared by all the pages ("scan.tif" for "scan.tif[1]",
// "scan.tif[2]"), or empty when they come from different inputs.
std::string AltoSourceName(const std::vector<PageInfo>& pages);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_ALTO_WRITER_H
