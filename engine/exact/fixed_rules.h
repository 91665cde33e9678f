// fixed_rules.h - the fixed rules that correct the network's character.
//
// The size and confidence rules repair characters whose box or confidence
// betrays a confusion, and the context rules, applied while the text is
// written, look at the neighbouring characters and merge dotted and doubled
// pairs.  The rules themselves are named in engine/core/rules.h.
#ifndef LUMIRO_ENGINE_EXACT_FIXED_RULES_H
#define LUMIRO_ENGINE_EXACT_FIXED_RULES_H

#include <cstddef>
#include <string>

#include "engine/core/rules.h"

namespace lumiro {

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

#endif  // LUMIRO_ENGINE_EXACT_FIXED_RULES_H
