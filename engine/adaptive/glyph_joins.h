// glyph_joins.h - step 4 of reading a line glyph by glyph
// (glyph_line_reader.h): neighbouring glyphs read together.
//
// Chains of neighbouring glyphs (closer than a letter gap; a mark only when
// nearly touching) are read in groups of up to three that hold a glyph read
// without confidence or not fitting the line, or two whose columns overlap,
// and are no wider than a character may be.  Dynamic programming over each
// chain keeps the partition into single glyphs and joined groups that
// scores best, ties kept apart (the two halves of a broken "m", the three
// pieces of an "e" without its bar).  A join of glyphs that stand side by
// side is refused when it reads as a rare sign or does not fit the line.
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_JOINS_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_JOINS_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

inline constexpr double kJoinGap = 0.15;       // glyphs joined are at most this far apart

// Neighbours read together.  Glyphs closer than a letter gap (a mark
// touching a letter: a bit broken off it that the shape rules took for a
// full stop) make chains; in a chain every run of up to kJoinRun
// neighbours no wider than a character, holding a doubtful glyph (or two
// whose boxes overlap side by side), is read as one, and dynamic
// programming over the chain keeps the grouping whose glyphs score best.
// A grouping that a greedy pass would miss wins this way: the stem of a
// broken "n" joins the arch after it, not the "a" before it (which two
// read as "m").  Ties stay apart.
void JoinGlyphs(CLineContext& ctx, std::vector<Glyph>& glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_JOINS_H
