// glyph_grouping.h - step 1 of reading a line glyph by glyph
// (glyph_line_reader.h): the line's pieces grouped into glyphs, and how
// each glyph is read.
//
// Pieces whose columns overlap by at least half the narrower one are one
// glyph when they are stacked (the dot and stem of "i", the parts of ":" ";"
// "!" "?" "=", an accent over its letter) or when the smaller is a fragment
// of the larger (a broken terminal).  A glyph of one piece that the shape
// rules make a mark (glyph_geometry.h) is that mark; stacked pieces are
// judged together; every other glyph's own pixels (without the ink of
// neighbours whose boxes overlap it) go to the network (step 2).
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_GROUPING_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_GROUPING_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

// The glyphs of `line`, left to right, not yet read.
std::vector<Glyph> GroupGlyphs(const CLineContext& ctx, const TextLine& line);

// Decides how `g` is read: a mark or stacked pieces told by their shapes
// (text and rule set), or the ink the network is to read (`network` set).
void JudgeGlyph(const CLineContext& ctx, Glyph& g);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_GROUPING_H
