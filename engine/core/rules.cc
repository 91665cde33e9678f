// rules.cc - the rules' names.
#include "engine/core/rules.h"

namespace lumiro {

// Maps each rule to a fixed name with static lifetime, so callers may keep the pointer and need
// not free it.
const char* RuleName(Rule rule) {
  switch (rule) {
    case Rule::kNone: return "none";
    case Rule::kKToL: return "k-to-L";
    case Rule::kQuestionToT: return "question-to-T";
    case Rule::kNToF: return "N-to-F";
    case Rule::kWideLowToF: return "wide-low-to-f";
    case Rule::kFullStopSize: return "full-stop-size";
    case Rule::kHyphenSize: return "hyphen-size";
    case Rule::kCommaSize: return "comma-size";
    case Rule::kPToU: return "p-to-U";
    case Rule::kSmallAfterSmall: return "small-after-small";
    case Rule::kDotted: return "dotted";
    case Rule::kDoubled: return "doubled";
    case Rule::kMark: return "mark";
    case Rule::kStacked: return "stacked";
    case Rule::kLineHeight: return "line-height";
    case Rule::kWordContext: return "word-context";
    case Rule::kLexicon: return "lexicon";
  }
  // Reached only by a value without a case above. As the switch has no default, a compiler can
  // warn when a new rule lacks its name.
  return "none";
}

}  // namespace lumiro
