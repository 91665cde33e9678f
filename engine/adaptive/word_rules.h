// word_rules.h - step 6 of reading a line glyph by glyph
// (glyph_line_reader.h): the characters of a word told by the others.
//
// Inside a word, a stem read as l, I, 1 or | (and an o read as 0) takes
// the kind of its neighbours: figures make "1" and "0", small letters "l",
// capitals "I" (the point of an abbreviation ends a word: "Vol.1473"); two
// apostrophes side by side are one '"' (two curly ones one curly double
// quote), two commas one low double quote and two angle brackets one
// guillemet.  With adaptive reading's own network, a word of capitals whose
// small capitals were read as the small letters they look like ("SEMENov")
// is read in capitals, and a number read partly as look-alike letters
// ("$S,000.OO") is read as figures.
#ifndef LUMIRO_ENGINE_ADAPTIVE_WORD_RULES_H
#define LUMIRO_ENGINE_ADAPTIVE_WORD_RULES_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

// Applies the word rules to a line whose spaces are marked.
void ApplyWordRules(const CLineContext& ctx, std::vector<Glyph>& glyphs);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_WORD_RULES_H
