// page_info.h - what the output formats say about a page besides its words:
// its name, the input image's size and its place in the document, and the
// clipping of boxes to that image.
//
// The engine reads a page enlarged with white at the bottom and on the right
// to multiples of 16 pixels; its boxes keep the input image's rows and
// columns, so the output formats only clip them to the input image.
#ifndef LUMIRO_OUTPUT_PAGE_INFO_H
#define LUMIRO_OUTPUT_PAGE_INFO_H

#include <string>
#include <vector>

#include "engine/core/page_result.h"
#include "image/component_box.h"
#include "output/word_grouping.h"

namespace lumiro {

struct PageInfo {
  std::string name;  // the input's name, as the user gave it (may be empty)
  int width = 0;     // the input image's size in pixels, before the page was
  int height = 0;    // enlarged to multiples of 16
  int pageNumber = 1;  // 1-based, in the whole document
  // What was missing when the page could be decoded only in part (a file cut
  // short); empty for a whole page.
  std::string damage;
  int dpi = 0;       // the image's resolution in dots per inch; 0 when unknown
};

// The language of the text Lumiro reads (ISO 639-2, as tesseract and
// OCRmyPDF name it).
inline constexpr const char* kTextLanguage = "eng";

// `box` (inclusive, page coordinates) clipped to the page's input image:
// every coordinate is clamped to 0 .. width - 1 and 0 .. height - 1, so a
// box wholly outside the image (only the white enlargement lies there, so a
// read never makes one) shrinks onto the image's edge.  A page whose width or
// height is not positive clips nothing in that direction.
ComponentBox ClipToPage(const ComponentBox& box, const PageInfo& page);

// The page's lines and words (GroupWords) with every box clipped to the
// page's input image.
std::vector<Line> PageLines(const PageResult& result, const PageInfo& page);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_PAGE_INFO_H
