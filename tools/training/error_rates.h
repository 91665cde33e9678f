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
size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The text without any white space.
std::string RemoveWhiteSpace(std::string_view text);
// Runs of spaces and tabs as one space, no spaces at line ends or starts,
// no blank lines; lines joined with '\n'.
std::string NormaliseSpacing(std::string_view text);
// The words of a text.
std::vector<std::string> SplitWords(std::string_view text);

TextErrors CompareTexts(std::string_view truth, std::string_view recognised);

// One step of an optimal alignment of truth and recognised glyphs.
struct GlyphEdit {
  char truth = 0;       // 0 for an insertion
  char recognised = 0;  // 0 for a deletion
};
// The edits (no matches) of one optimal alignment of the two texts with
// white space removed; ties prefer substitution, then deletion.
std::vector<GlyphEdit> GlyphEdits(std::string_view truth, std::string_view recognised);

}  // namespace lumiro::training

#endif  // LUMIRO_TOOLS_TRAINING_ERROR_RATES_H
