// page_ink.h - a rendered page's ink as a recognition will see it, and its
// text as the truth of one.
#ifndef LUMIRO_TOOLS_TRAINING_PAGE_INK_H
#define LUMIRO_TOOLS_TRAINING_PAGE_INK_H

#include <string>

#include "tools/training/page_renderer.h"

namespace lumiro::training {

// How the page's ink falls apart when it is read: 8-connected components of
// the page binarised at the import's threshold, against the glyphs that own
// their pixels.
struct InkStats {
  int glyphs = 0;    // glyphs with ink
  int touching = 0;  // glyphs sharing a component with another glyph's ink
  int broken = 0;    // glyphs in more pieces (of 2 pixels or more) than their
                     // character has (i, j, !, ?, :, ;, =, ", “, ”, ©, ®, é, è,
                     // ê, à, â, ô, ñ, É two; %, ü, ö, ä three; the rest one)
};
InkStats MeasureInk(const RenderedPage& page);

// The page's text as the truth of a recognition: its lines joined with line
// feeds, ending with one.
std::string PageText(const RenderedPage& page);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_PAGE_INK_H
