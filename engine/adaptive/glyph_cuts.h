// glyph_cuts.h - step 3 of reading a line glyph by glyph
// (glyph_line_reader.h): glyphs cut where their ink is thinnest.
//
// A glyph that the network reads without confidence, as a character its
// shape cannot have on the line (FitsLine) or that is wider than any
// character may be cut: candidate cuts are the columns where its ink is
// thinnest, every run of pieces between two cuts is read, and dynamic
// programming over the cuts keeps the sequence whose pieces score best (the
// sum of the logarithms of their winning outputs, less a penalty for a piece
// that does not fit the line).  The glyph is cut only when that beats
// reading it whole.  No cutting puts two dashes side by side: the
// pieces of one hyphen (a short slanted one, or one touching a letter) each
// read as a hyphen more surely than the whole, but they are one hyphen.
#ifndef LUMIRO_ENGINE_ADAPTIVE_GLYPH_CUTS_H
#define LUMIRO_ENGINE_ADAPTIVE_GLYPH_CUTS_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

inline constexpr int kMaxCuts = 8;

// The best cutting of a glyph into pieces among at most `maxCuts` candidate
// cuts, or nothing when no cutting scores better than `wholeScore`.
std::vector<Glyph> BestCut(CLineContext& ctx, const Glyph& whole, double wholeScore,
                           int maxCuts = kMaxCuts);

// The line's glyphs with every doubtful one (a capital inside a small word,
// a rare reading) replaced by its pieces where cutting it scores better.
std::vector<Glyph> SplitGlyphs(CLineContext& ctx, std::vector<Glyph> glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_GLYPH_CUTS_H
