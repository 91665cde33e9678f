// error_rates.h - how far a recognised text is from its truth.
//
// All three rates are a Levenshtein edit distance (unit costs for insertion,
// deletion and substitution) over the length of the truth:
//  - glyph error rate: over the characters, with all white space removed
//    from both texts, so that only what the classifier decides counts;
//  - character error rate: over the characters, after each line's runs of
//    spaces and tabs became one space, spaces at line ends were trimmed and
//    blank lines were dropped;
//  - word error rate: over the words (runs of non-white characters).
// A rate is kept as its two counts, so that pages add up before dividing.
// Both texts are first normalised alike (NormaliseForScoring), whatever
// engine made them, and the rates count Unicode characters (code points of
// the UTF-8 text), not bytes.
#ifndef LUMIRO_TOOLS_TRAINING_ERROR_RATES_H
#define LUMIRO_TOOLS_TRAINING_ERROR_RATES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumiro::training {

struct ErrorCount {
  size_t errors = 0;  // edit distance
  size_t length = 0;  // length of the truth
  // errors / length; 0 for an empty truth without errors, 1 per error otherwise.
  double Rate() const;
  ErrorCount& operator+=(const ErrorCount& other);
};

struct TextErrors {
  ErrorCount glyphs;
  ErrorCount characters;
  ErrorCount words;
  TextErrors& operator+=(const TextErrors& other);
};

// Levenshtein distance between two sequences.
size_t EditDistance(std::string_view a, std::string_view b);
size_t EditDistance(std::u32string_view a, std::u32string_view b);
size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The text without any white space.
std::string RemoveWhiteSpace(std::string_view text);
// Runs of spaces and tabs as one space, no spaces at line ends or starts,
// no blank lines; lines joined with '\n'.
std::string NormaliseSpacing(std::string_view text);
// The words of a text.
std::vector<std::string> SplitWords(std::string_view text);

// The typographic forms that say nothing about recognition, as plain ASCII:
// curly and low quotes (U+2018..U+201B -> ', U+201C..U+201F -> ") and the
// typewriter's doubled quotes `` and '' (-> "), figure, en and em dashes
// and the minus sign (U+2012..U+2014, U+2212 -> -), the ligatures ff fi fl
// ffi ffl (U+FB00..U+FB04 -> their letters), the no-break space (U+00A0 ->
// space).  Everything else, invalid UTF-8 included, is kept as it is.
std::string NormaliseForScoring(std::string_view text);

// The code points of UTF-8 text; a byte that starts no valid sequence
// stands for itself.
std::u32string CodePoints(std::string_view text);

TextErrors CompareTexts(std::string_view truth, std::string_view recognised);

// One step of an optimal alignment of truth and recognised glyphs.
struct GlyphEdit {
  char32_t truth = 0;       // 0 for an insertion
  char32_t recognised = 0;  // 0 for a deletion
};
// The edits (no matches) of one optimal alignment of the two texts,
// normalised for scoring, with white space removed; code points, as the
// rates count them; ties prefer substitution, then deletion.
std::vector<GlyphEdit> GlyphEdits(std::string_view truth, std::string_view recognised);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_ERROR_RATES_H
