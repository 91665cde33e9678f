// word_spaces.h - step 5 of reading a line glyph by glyph
// (glyph_line_reader.h): the spaces between words.
//
// The gaps between neighbouring glyphs, in x-heights, fall into letter gaps
// and word gaps: the split that best separates the two classes (Otsu's
// criterion over the line's gaps) when they are clearly apart, kept within
// 0.22 .. 0.6 x-height; otherwise 0.4 x-height.  Figures stand in cells of
// equal width, so two figures are apart when their centres are; no space
// comes before closing punctuation unless the gap is wide.  After an "f"
// between letters, whose hook overhangs the gap that follows, the gap is
// measured on the ink (between the strokes in the rows of the x-height
// band), not between the boxes.
#ifndef LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H
#define LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

// The least gap, in pixels, between the ink of `a` and the ink of `b` to its
// right over rows top .. bottom: in each row where both have ink, the
// columns between a's rightmost and b's leftmost ink (0 where they touch or
// cross); -1 when no row holds ink of both.
double InkGap(const std::vector<InkRun>& a, const std::vector<InkRun>& b, int top, int bottom);

// Sets every glyph's `space` (the last glyph's is left as it is).
void MarkSpaces(const CLineContext& ctx, std::vector<Glyph>& glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_WORD_SPACES_H
