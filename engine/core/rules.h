// rules.h - the rules of both glyph roads that may change the network's
// answer: the fixed rules (engine/exact/fixed_rules.h) and the adaptive
// ones, measured against the line (engine/adaptive/).
#ifndef LUMIRO_ENGINE_CORE_RULES_H
#define LUMIRO_ENGINE_CORE_RULES_H

#include <cstdint>

namespace lumiro {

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
  // Adaptive reading's rules (engine/adaptive/), measured against the line:
  kMark,            // a mark told by its size and place: . , ' " - _
  kStacked,         // pieces stacked in one column judged together: i j : ; ! ? =
  kLineHeight,      // case (c/C, o/O, ...) or t/f told by the height above the baseline
  kWordContext,     // l/I/1 or o/O/0 told by the other characters of the word
  kLexicon,         // the network's runner-up taken to spell a word of the lexicon
};
// A short name of the rule ("none", "k-to-L", ...), for reports.
const char* RuleName(Rule rule);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_CORE_RULES_H
