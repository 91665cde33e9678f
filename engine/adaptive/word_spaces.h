// word_spaces.h - step 5 of reading a line glyph by glyph
// (glyph_line_reader.h): the spaces between words.
//
// The gaps between neighbouring glyphs, in x-heights, fall into letter gaps
// and word gaps: the split that best separates the two classes (Otsu's
// criterion over the line's gaps) when they are clearly apart, kept within
// 0.22 .. 0.6 x-height; otherwise 0.4 x-height.  Figures stand in cells of
// equal width, so two figures are apart when their centres are; no space
// comes before closing punctuation unless the gap is wide.
#ifndef LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H
#define LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

// Sets every glyph's `space` (the last glyph's is left as it is).
void MarkSpaces(const CLineContext& ctx, std::vector<Glyph>& glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H
