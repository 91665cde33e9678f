// classification.h - from the network's 75 outputs to one corrected character.
//
// Class j (0..74) stands for the character with code 48 + j, "0" to "z".
// Classification takes the strictly greatest output (the lowest class on
// ties; "0" with confidence 0.0 when no output is above 0.0).  The size and
// confidence rules then repair characters whose box or confidence betrays a
// confusion, and the context rules, applied while the text is written, look
// at the neighbouring characters and merge dotted and doubled pairs.
#ifndef LUMIRO_ENGINE_CLASSIFICATION_H
#define LUMIRO_ENGINE_CLASSIFICATION_H

#include <cstdint>
#include <span>
#include <string>

namespace lumiro {

inline constexpr int kClassCount = 75;

// The character of class j.  Requires 0 <= j < kClassCount.
constexpr char ClassCharacter(int j) { return static_cast<char>('0' + j); }

struct Classification {
  char character = '0';
  double confidence = 0.0;
};

// The winner and the runner-up among the outputs.  The winner is the class
// of Classify; the runner-up is the greatest of the other outputs (lowest
// class on ties), whatever its sign.
struct Ranking {
  int winner = 0;
  double winnerValue = 0.0;  // 0.0 when no output is above 0.0
  int runnerUp = 1;
  double runnerUpValue = 0.0;
};
// Any number of outputs (at least two): the recognition network has
// kClassCount, adaptive reading's own network more.
Ranking RankOutputs(std::span<const double> outputs);

// Picks the winning class.  Writes every output as "%.3f " to the diagnostic
// stream, in class order.  Requires outputs.size() == kClassCount.
Classification Classify(std::span<const double> outputs);
// Writes every output as "%.3f " to the diagnostic stream, in class order.
void ReportOutputs(std::span<const double> outputs);

// The rules that may change the network's answer, in the order they apply.
enum class Rule : uint8_t {
  kNone,
  kKToL,            // "k" below 0.04 becomes "L"
  kQuestionToT,     // "?" below 0.02 becomes "T"
  kNToF,            // "N" below 0.02 becomes "F"
  kWideLowToF,      // below 0.065 and 12 to 16 columns wide: "f"
  kFullStopSize,    // at most 6 x 6: "."
  kHyphenSize,      // at most 6 rows, wider: "-"
  kCommaSize,       // 8 to 13 rows: ","
  kPToU,            // "p" below 0.05 becomes "U"
  kSmallAfterSmall, // a capital or zero right after a small letter
  kDotted,          // i, 1, l, I, J or j and the full stop after it: "i" or "j"
  kDoubled,         // two full stops, commas or hyphens: ":", '"' or "="
  // Adaptive reading's rules (adaptive_reading.h), measured against the line:
  kMark,            // a mark told by its size and place: . , ' " - _
  kStacked,         // pieces stacked in one column judged together: i j : ; ! ? =
  kLineHeight,      // case (c/C, o/O, ...) or t/f told by the height above the baseline
  kWordContext,     // l/I/1 or o/O/0 told by the other characters of the word
  kLexicon,         // the network's runner-up taken to spell a word of the lexicon
};
// A short name of the rule ("none", "k-to-L", ...), for reports.
const char* RuleName(Rule rule);

// Heights (and widths) the size rules decide whatever the network says: a
// box of at most kDotMaxSide in both is a full stop, of at most kDotMaxSide
// rows but wider a hyphen, of kCommaMinHeight to kCommaMaxHeight rows a
// comma.
inline constexpr int kDotMaxSide = 6;
inline constexpr int kCommaMinHeight = 8;
inline constexpr int kCommaMaxHeight = 13;
constexpr bool SizeRulesDecide(int height) {
  return (height >= 1 && height <= kDotMaxSide) ||
         (height >= kCommaMinHeight && height <= kCommaMaxHeight);
}

// The eight size and confidence rules, in order, for a character whose box is
// `height` rows by `width` columns.  `changedBy`, when given, receives the
// last rule that changed the character (kNone when none did).
char ApplySizeRules(char character, double confidence, int height, int width,
                    Rule* changedBy = nullptr);

// Merge groups of the pair rules: which marks follow the written character.
enum class MergeGroup { kNone, kDotted, kDoubled };

struct ContextResult {
  char written;  // the character to write at position k
  MergeGroup group;  // kNone: position k + 1 was not consumed
  Rule rule = Rule::kNone;  // the last context rule that changed the character
};

// The context rules at position k (1..count) of the result buffer `slots`
// (slot 0 a space, slots 1..count the characters, slot count + 1 zero).
// Rewrites slot k with the written character; prevHasSpace is the space
// mark of character k - 1.  Requires 1 <= k and k + 1 < slots.size().
ContextResult ApplyContextRules(std::string& slots, size_t k, bool prevHasSpace);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CLASSIFICATION_H
