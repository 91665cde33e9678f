// glyph_confidence.h - the confidence of every glyph a page's words hold.
//
// The words (output/word_grouping.h) give one box per glyph; a glyph's
// confidence is that of the component that wrote it (CharacterConfidence:
// the margin between the network's two greatest outputs), merged components
// writing none.  In writing order, the glyphs are the non-white code points
// of the unmerged components' texts, exactly the glyphs GroupWords puts in
// words, line after line.
#ifndef LUMIRO_PYTHON_GLYPH_CONFIDENCE_H
#define LUMIRO_PYTHON_GLYPH_CONFIDENCE_H

#include <vector>

#include "engine/core/page_result.h"

namespace lumiro::python {

// One confidence (0 .. 100) per glyph of the page's words, in writing order.
std::vector<double> GlyphConfidences(const PageResult& page);

}  // namespace lumiro::python

#endif  // LUMIRO_PYTHON_GLYPH_CONFIDENCE_H
