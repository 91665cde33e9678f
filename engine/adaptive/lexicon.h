// lexicon.h - the English words adaptive reading knows, and the choice
// between a word as the network read it and its look-alikes.
//
// The words are the SCOWL word lists Debian ships as wamerican and wbritish
// (every entry of letters, with an apostrophe between two of them or not,
// in small letters; about 104 000), built into
// the program so that a reading never depends on what a machine has
// installed.  A word read with a letter the network was unsure of ("thc",
// its "c" nearly an "e") becomes the word the runners-up spell when that is
// a word and the reading is not, and only when the network's outputs make
// the swap cheap: a confidently read name or a technical term that the
// lists lack stays as read.
#ifndef LUMIRO_ENGINE_ADAPTIVE_LEXICON_H
#define LUMIRO_ENGINE_ADAPTIVE_LEXICON_H

#include <string>
#include <string_view>
#include <vector>

namespace lumiro {

// Whether `word` (ASCII letters in either case, with an apostrophe, ' or
// U+2019, between two of them or not) is a word of the lexicon.
// Thread-safe; the index is built on the first call.
bool InLexicon(std::string_view word);

// One letter of a word as read: the text written and what the network
// offers instead (its runner-up), with the cost of taking that (the log of
// the winning output over the runner-up's; never below 0).  A glyph with
// no alternative has an empty `other`.
struct LetterChoice {
  std::string text;
  std::string other;
  double cost = 0.0;
};

// The cheapest spelling of the word that the lexicon holds, taking each
// letter's alternative at its cost, at most `maxSwaps` of them with a total
// cost of at most `maxCost`; the index of every letter swapped in `swapped`
// (ascending).  Empty `swapped` when the word as read is in the lexicon,
// is not letters alone in every spelling tried, or no spelling qualifies.
// Of spellings that cost the same, the one with fewer swaps.
void ChooseSpelling(const std::vector<LetterChoice>& letters, int maxSwaps, double maxCost,
                    std::vector<size_t>& swapped);

// A glyph of a line as adaptive reading wrote it, for SpellLine: its text,
// whether a space follows it, and its letter's alternative (LetterChoice).
struct LineLetter {
  std::string text;
  bool spaceAfter = false;
  std::string other;
  double cost = 0.0;
};

struct SpellingLimits {
  size_t shortest = 2;   // runs of fewer letters are left as read
  int maxSwaps = 2;      // alternatives taken in one run
  double maxCost = 2.0;  // their costs summed
};

// Spells the runs of letters of one line that the lexicon does not hold
// with their alternatives (ChooseSpelling): a run is a maximal stretch of
// ASCII letters (an apostrophe between two of them included: "we've")
// inside a word whose ends are the word's ends or hyphens,
// apostrophes, quotes, dashes, brackets and punctuation (never a figure or
// another sign: "3rd" and "x2b" are left alone).  The halves of a word
// hyphenated across lines are not words: the run before a hyphen that ends
// the line is left as read, and so is the line's first run when the line
// before ended with a hyphen (`continued`).  An alternative is taken only
// in the letter's own case, so a capital stays a capital.  Returns the
// indices, ascending, of the glyphs whose alternative is taken.
std::vector<size_t> SpellLine(const std::vector<LineLetter>& line, bool continued,
                              const SpellingLimits& limits = {});

// A stretch [begin, end) of a line's glyphs.
struct GlyphSpan {
  size_t begin = 0, end = 0;
  bool operator==(const GlyphSpan&) const = default;
};

// The words of a line that the lexicon does not hold, as their cores: a
// word (the glyphs between spaces, split at hyphens and dashes) without
// the quotes and brackets before it and the quotes, brackets and
// punctuation after it.  Only cores of at least two glyphs that hold a
// letter and no figure are given, and, as in SpellLine, neither half of a
// word hyphenated across lines.  Signs inside a core stay in it
// ("prodt|cts"): touching or broken letters are often read as signs.
std::vector<GlyphSpan> UnknownWords(const std::vector<LineLetter>& line, bool continued);

// Whether some word of the lexicon is `prefix`, then `minMiddle` to
// `maxMiddle` characters, then `suffix` (case and apostrophes as in
// InLexicon): a cheap test before reading glyphs again to fill the middle.
bool WordsFit(std::string_view prefix, std::string_view suffix, size_t minMiddle, size_t maxMiddle);

// Whether the text of glyphs, concatenated, is a word of the lexicon.
bool SpellsWord(const std::vector<std::string>& texts);

// Whether the text is one ASCII letter.
bool IsLetter(std::string_view text);

// Whether the text is a hyphen (or a dash read in its place).
bool IsHyphen(std::string_view text);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_ADAPTIVE_LEXICON_H
