// word_spelling.h - step 7 of reading a line glyph by glyph
// (glyph_line_reader.h), with adaptive reading's own network: the lexicon's
// corrections.
//
// A run of letters that is not a word of the lexicon (lexicon.h) takes up
// to two of its letters' runners-up when that spells a word and the
// network's outputs make it cheap (the winning outputs at most e^3 times the
// runners-up's, all taken together): "thc" becomes "the", a confidently read
// name stays.  A word of at least four glyphs still unknown is read again
// with one glyph cut however confidently it was read, or two neighbours
// joined (read as one, or cut afresh), and with one runner-up taken as
// well; of the readings that spell a word in plain case (small, capitals, or
// a capital and small letters), the one whose score falls least, by at most
// 3, is kept: "leaming" is "learning", "uying" "trying".  The halves of a
// word hyphenated across lines are left as read.
#ifndef LUMIRO_ENGINE_ADAPTIVE_WORD_SPELLING_H
#define LUMIRO_ENGINE_ADAPTIVE_WORD_SPELLING_H

#include <vector>

#include "engine/adaptive/line_context.h"

namespace lumiro {

// The lexicon's corrections of a line read with the context's line model:
// first the runners-up that spell a word, then, for a word still unknown,
// one of its glyphs cut or two of them joined.  `continued`: the line
// before ended with a hyphen, so its first word is the second half of one.
void CorrectSpelling(CLineContext& ctx, std::vector<Glyph>& glyphs, bool continued);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_WORD_SPELLING_H
