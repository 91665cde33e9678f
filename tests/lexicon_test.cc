// The lexicon and the choice of a spelling from the network's runners-up.
#include "engine/adaptive/lexicon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumiro {
namespace {

// The word must match whole. A trailing space, a digit or the empty string puts it out, and an
// apostrophe, straight or curly, counts only singly and between letters, so "cat's" is in while
// "cats'" and "we''ve" are out.
TEST(LexiconTest, HoldsWordsOfLettersInAnyCase) {
  const struct {
    const char* word;
    bool in;
  } cases[] = {
      {"the", true},   {"The", true},     {"THE", true},      {"between", true}, {"a", true},
      {"zyrtec", true}, {"thc", false},   {"bctwcen", false}, {"", false},       {"don't", true},
      {"caf\xC3\xA9", false}, {"3rd", false}, {"the ", false}, {"we\u2019ve", true},
      {"cat's", true}, {"'tis", false}, {"cats'", false}, {"we''ve", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InLexicon(c.word), c.in) << c.word;
}

TEST(LexiconTest, FindsWordsByTheirEnds) {
  const struct {
    const char* prefix;
    const char* suffix;
    // Both bounds are inclusive and count the letters missing between the ends: "lea" + "rn" +
    // "ing" has a middle of 2, and "lea" + "v" + "ing" fits when both bounds are 1.
    size_t minMiddle, maxMiddle;
    bool fits;
  } cases[] = {
      {"lea", "ing", 2, 4, true},     // learning
      {"lea", "ing", 1, 1, true},     // leaving
      {"lea", "ing", 12, 20, false},
      {"", "ying", 2, 2, true},       // trying, by its ending alone
      {"", "qzxj", 1, 4, false},
      {"Pro", "osed", 1, 1, true},    // proposed, whatever the case
      {"we\u2019", "", 2, 2, true},  // we've, with a curly apostrophe
      {"zzq", "", 0, 9, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordsFit(c.prefix, c.suffix, c.minMiddle, c.maxMiddle), c.fits)
        << c.prefix << " ... " << c.suffix;
}

// The letters of `read`, each with the alternative and cost given for it
// (none where `others` has a space).
std::vector<LetterChoice> Letters(const std::string& read, const std::string& others,
                                  const std::vector<double>& costs) {
  // `others` and `costs` are indexed by the position in `read` without a check, so they must be at
  // least as long. Each byte becomes one letter, which limits `read` to ASCII.
  std::vector<LetterChoice> letters;
  for (size_t i = 0; i < read.size(); ++i) {
    LetterChoice c;
    c.text = std::string(1, read[i]);
    if (others[i] != ' ') c.other = std::string(1, others[i]);
    c.cost = costs[i];
    letters.push_back(c);
  }
  return letters;
}

TEST(LexiconTest, TakesTheCheapestRunnersUpThatSpellAWord) {
  const struct {
    const char* what;
    const char* read;
    const char* others;
    std::vector<double> costs;
    int maxSwaps;
    // The limit is on the sum over all swaps, not on each one: 0.5 + 0.7 = 1.2 passes a limit of
    // 2.0, but 1.2 + 1.2 = 2.4 does not, though either swap alone would.
    double maxCost;
    // Positions in `read` of the letters replaced. For "arca", swapping 3 gives "arch" at 0.4 and
    // swapping 2 gives "area" at 0.9, so the first wins; with the costs exchanged the second does.
    std::vector<size_t> swapped;
  } cases[] = {
      {"one cheap swap", "thc", "  e", {0, 0, 0.5}, 2, 2.0, {2}},
      {"a word as read stays", "cat", "bou", {0.1, 0.1, 0.1}, 2, 2.0, {}},
      {"too costly a swap", "thc", "  e", {0, 0, 2.5}, 2, 2.0, {}},
      {"two swaps", "bctwcen", " e  e  ", {0, 0.5, 0, 0, 0.7, 0, 0}, 2, 2.0, {1, 4}},
      {"two swaps but one allowed", "bctwcen", " e  e  ", {0, 0.5, 0, 0, 0.7, 0, 0}, 1, 2.0, {}},
      {"two swaps dearer together than allowed", "bctwcen", " e  e  ", {0, 1.2, 0, 0, 1.2, 0, 0}, 2, 2.0, {}},
      {"the cheaper of two words", "arca", "  eh", {0, 0, 0.9, 0.4}, 2, 2.0, {3}},
      {"... either way round", "arca", "  eh", {0, 0, 0.4, 0.9}, 2, 2.0, {2}},
      {"no alternative that spells a word", "xqzv", "yjkw", {0.1, 0.1, 0.1, 0.1}, 2, 2.0, {}},
      {"a spelling that is not letters", "thc", "  3", {0, 0, 0.1}, 2, 2.0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a position no case expects, so the cases that swap nothing also prove that the
    // call clears what the vector held.
    std::vector<size_t> swapped{99};
    ChooseSpelling(Letters(c.read, c.others, c.costs), c.maxSwaps, c.maxCost, swapped);
    EXPECT_EQ(swapped, c.swapped);
  }
}

// A line from its glyphs' texts, separated by "|" within a word and by " "
// between words; every "c" offers "e" and every "C" offers "E" at `cost`.
std::vector<LineLetter> Line(const std::string& glyphs, double cost = 0.5) {
  std::vector<LineLetter> line;
  std::string text;
  const auto flush = [&](bool space) {
    // Nothing gathered means no glyph, so a separator that follows another one, or ends the
    // string, adds no empty letter to the line.
    if (text.empty()) return;
    LineLetter l;
    l.text = text;
    l.spaceAfter = space;
    if (text == "c" || text == "C") {
      l.other = text == "c" ? "e" : "E";
      l.cost = cost;
    }
    line.push_back(l);
    text.clear();
  };
  for (const char ch : glyphs) {
    if (ch == '|' || ch == ' ') flush(ch == ' ');
    else text += ch;
  }
  // The last glyph has no separator after it and would be lost without this call.
  flush(false);
  return line;
}

TEST(LexiconTest, SpellsRunsOfLettersBetweenTheWordsEndsAndMarks) {
  const struct {
    const char* what;
    const char* line;
    bool continued;
    // Glyph positions in the whole line, where signs count and spaces do not: in "thc cat thc" the
    // two "c" to swap are 2 and 8.
    std::vector<size_t> swapped;
  } cases[] = {
      {"words of a line", "t|h|c c|a|t t|h|c", false, {2, 8}},
      {"between quotes and punctuation", "\u201C|t|h|c|\u201D t|h|c|,", false, {3, 7}},
      {"either side of a hyphen", "t|h|c|-|o|n|c", false, {2, 6}},
      {"beside a figure", "3|t|h|c t|h|c|2", false, {}},
      {"beside another sign", "t|h|c|+ $|t|h|c", false, {}},
      {"before a hyphen ending the line", "w|a|s t|h|c|-", false, {}},
      {"a hyphen with a space is a dash", "t|h|c - t|h|c", false, {2, 6}},
      {"the first run after a hyphenated line", "t|h|c w|o|r|d t|h|c", true, {9}},
      {"a capital stays a capital", "T|H|C", false, {2}},
      {"an apostrophe inside a word", "w|c|\u2019|v|c I|'|v|c", false, {1, 4, 8}},
      {"a word in quotes", "'|t|h|c|'", false, {3}},
      {"one letter", "c", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SpellLine(Line(c.line), c.continued), c.swapped);
  }
  // An alternative in the other case is not taken.
  std::vector<LineLetter> mixed = Line("t|h|c");
  // The cost stays at 0.5, which the cases above accept, so only the case of the letter can rule
  // this swap out.
  mixed[2].other = "E";
  EXPECT_TRUE(SpellLine(mixed, false).empty());
  // The limits are the caller's.
  EXPECT_TRUE(SpellLine(Line("t|h|c", 1.5), false, {.maxCost = 1.0}).empty());
  EXPECT_EQ(SpellLine(Line("t|h|c", 1.5), false, {.maxCost = 2.0}), std::vector<size_t>{2});
}

TEST(LexiconTest, UnknownWordsAreTheirCoresWithSignsInside) {
  const struct {
    const char* what;
    const char* line;
    bool continued;
    // Each span is the first glyph and the one past the last: in the quoted "uying," the opening
    // quote is glyph 0, so the word is {1, 6}, without the comma at 6.
    std::vector<GlyphSpan> words;
  } cases[] = {
      {"known words", "t|h|e c|a|t|.", false, {}},
      {"quotes and punctuation trimmed", "\u201C|u|y|i|n|g|,|\u201D", false, {{1, 6}}},
      {"signs inside stay", "p|r|o|d|t|;|c|t|s", false, {{0, 9}}},
      {"split at a hyphen", "p|m|e|-|a|s|s|e|m|b|l|y p|m|-|w|o|r|d", false, {{0, 3}}},
      {"figures are not words", "2|n|d|x q|3", false, {}},
      {"one glyph is no word", "x q z", false, {}},
      {"the half before a hyphen ending the line", "t|h|e p|m|e|-", false, {}},
      {"the half after a hyphenated line", "u|y|i|n|g p|m|e", true, {{5, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnknownWords(Line(c.line), c.continued), c.words);
  }
}

}  // namespace
}  // namespace lumiro
