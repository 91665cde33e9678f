// hocr_writer.h - a document's pages as hOCR 1.2: XHTML whose elements carry
// the layout in their class and title attributes.
//
// The document declares its generator (ocr-system), the elements and
// properties it can hold (ocr-capabilities: ocr_page ocr_carea ocr_par
// ocr_line ocrx_word ocrp_wconf ocrp_lang) and its number of pages.  Each
// page is a <div class="ocr_page"> with "bbox 0 0 W H" (the input image's
// size), "ppageno N" (from 0), "image" naming its input when the name can be
// quoted there and "scan_res D D" when its resolution is known; it holds its
// blocks (<div class="ocr_carea">) and their paragraphs (<p class="ocr_par">
// with lang="eng"), as page_blocks.h gathers them: one of each for a page
// result without blocks.  Each line is a <span class="ocr_line"> with its
// bbox, when it can be estimated (baseline.h) its baseline, and "textangle
// A" when the page result says the text stands turned; each word a <span
// class="ocrx_word"> with its bbox, "x_wconf" (its confidence,
// word_grouping.h, rounded down to a whole number) and "x_bboxes" (one box
// per code point of its text).
//
// Coordinates are the input image's pixels with the origin at the top-left
// corner; as the page's "bbox 0 0 W H" shows, box corners lie on pixel
// boundaries: "x0 y0 x1 y1" covers columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
// Text is UTF-8 with & < > " ' escaped; code points that XML forbids become
// U+FFFD.
#ifndef LUMIRO_OUTPUT_HOCR_WRITER_H
#define LUMIRO_OUTPUT_HOCR_WRITER_H

#include <string>
#include <utility>
#include <vector>

#include "engine/core/page_result.h"
#include "output/page_info.h"

namespace lumiro {

// The whole document, pages in the order given.  A failed read or a page
// without characters gives an empty ocr_page.  Element ids are unique in the
// document when the pages' numbers differ: page_P, block_P_B, par_P_N,
// line_P_L and word_P_W with P the page's pageNumber.  With no pages the
// document is well-formed XML but holds no ocr_page.
std::string WriteHocr(const std::vector<std::pair<PageResult, PageInfo>>& pages);

// The same in pieces, for a writer that sends each page as it is read:
// HocrDocumentStart(n), then WriteHocrPage for each of the n pages, then
// HocrDocumentEnd() make what WriteHocr makes.  A negative pageCount leaves
// the (optional) ocr-number-of-pages out, for a writer that does not know it
// before the last page.  These functions keep no state.
std::string HocrDocumentStart(int pageCount);
std::string WriteHocrPage(const PageResult& result, const PageInfo& page);
std::string HocrDocumentEnd();

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_HOCR_WRITER_H
