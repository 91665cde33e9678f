// baseline.h - a line's baseline estimated from the glyphs that stand on it.
//
// Letters and digits without descenders (all but g j p q y, J and Q) end on
// the baseline; their lower edges are fitted by least squares with a straight
// line y = slope * x + offset against their centres.  Other glyphs (marks,
// descenders) tell nothing certain and are left out; a line without any
// glyph that stands on the baseline has no estimate.
#ifndef LUMIRO_OUTPUT_BASELINE_H
#define LUMIRO_OUTPUT_BASELINE_H

#include <optional>

#include "output/word_grouping.h"

namespace lumiro {

// In the line's own coordinates as hOCR gives them: x from the left edge of
// the line's box, y downwards from the lower edge of its box (so an offset
// of -11 is 11 pixels above the lowest ink of the line), boxes' edges at
// pixel boundaries.
struct Baseline {
  double slope = 0.0;
  double offset = 0.0;
};

// The baseline of `line` of the page `result`: the reading's own line model
// when it measured one (PageResult::lines, the adaptive reading), else
// EstimateBaseline's.
std::optional<Baseline> LineBaseline(const PageResult& result, const Line& line);

// The baseline of `line` fitted to its glyphs, or nothing when no glyph of
// it stands on the baseline.  One such glyph (or several over the same centre) gives a level
// line through their lower edges.
std::optional<Baseline> EstimateBaseline(const Line& line);

}  // namespace lumiro

#endif  // LUMIRO_OUTPUT_BASELINE_H
